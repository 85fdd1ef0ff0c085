// Stand-in for the data-acquisition library QNDAAPI32: configurable boards with
// one digital input and one digital output subsystem, a library thread that
// delivers input-change notifications, and test controls (QnSim.h).
#define QNDAAPI32_BUILDING
#include "QnSim.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

// An open board handle. It keeps the board's name, not a pointer to its BoardConfig, because
// g_boards can grow or be cleared while handles are open; calls that need the configuration look
// it up again by name.
struct DaqBoard_ {
    std::string name;
};

// An acquired subsystem. board becomes null when its board is closed first, so calls that need the
// board test it as well as the handle. DaqSelectMode changes only selectedMode; the operation and
// port calls check committedMode, which DaqCommitSettings copies from it.
struct DaqSubsystem_ {
    DaqBoard_* board;
    UINT kind;
    UINT selectedMode;
    UINT committedMode;
    DAQ_NOTIFY_HANDLER handler;
    bool running;
};

namespace {

// A configured board and its port state. The values belong to the name, not to a handle: two
// handles of one board share them, and they outlast DaqCloseBoard.
struct BoardConfig {
    std::string name;
    long inputLines;
    long outputLines;
    int subsystems;
    long inputs;
    long outputs;
    long boardValue;
};

struct Failure {
    std::string function;
    int skip;
    DAQ_ERROR code;
};

// A queued message. target may be dereferenced only after it is found in g_subsystems;
// StopOperation removes the entries of a subsystem before it is deleted.
struct Notification {
    DaqSubsystem_* target;
    UINT message;
    LPARAM lParam;
};

// Everything below is guarded by g_lock. Handlers run on the library thread
// without the lock (other calls go on meanwhile); DaqEndOperation and
// DaqFreeSubsystem wait until a handler call to their subsystem has returned,
// so once they return no handler call of that operation is under way or can start.
CRITICAL_SECTION g_lock;
CONDITION_VARIABLE g_queued = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE g_handlerDone = CONDITION_VARIABLE_INIT;
// Set and cleared under g_lock, though the handler itself runs unlocked; this is how waiting
// threads know that a call is still under way.
DaqSubsystem_* g_delivering = nullptr;  // the subsystem whose handler runs now
std::vector<BoardConfig> g_boards;
std::set<DaqBoard_*> g_openBoards;
std::set<DaqSubsystem_*> g_subsystems;
std::vector<Failure> g_failures;
std::map<DAQ_ERROR, std::string> g_texts;
int g_describeMode = QNSIM_DESCRIBE_NORMAL;
std::string g_log;
std::deque<Notification> g_queue;
long g_delivered = 0;
HANDLE g_thread = nullptr;
// Bounds the memory used when notifications are queued faster than the handler takes them; Queue
// then drops the oldest.
const size_t kQueueLimit = 4096;

class Lock {
public:
    Lock() { EnterCriticalSection(&g_lock); }
    ~Lock() { LeaveCriticalSection(&g_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// Takes no lock itself: DllMain calls it while loading, QnSimReset with g_lock held. It leaves the
// open handles alone, so QnSimReset has to delete them as well.
void DefaultState()
{
    g_boards = {
        {"DIO-Alpha", 8, 8, QNSIM_HAS_INPUT | QNSIM_HAS_OUTPUT, 0, 0, 0},
        {"DIO-Beta", 16, 4, QNSIM_HAS_INPUT | QNSIM_HAS_OUTPUT, 0, 0, 0},
    };
    g_failures.clear();
    g_texts = {
        {QNSIM_ERR_NO_BOARD, "The board name is not recognised."},
        {QNSIM_ERR_BAD_HANDLE, "The handle is not valid."},
        {QNSIM_ERR_NO_SUBSYSTEM, "The board has no subsystem of that kind."},
        {QNSIM_ERR_BAD_MODE, "The mode is not valid."},
        {QNSIM_ERR_WRONG_MODE, "The call is not valid in the committed mode."},
        {QNSIM_ERR_RUNNING, "An operation is running on the subsystem."},
        {QNSIM_ERR_NOT_RUNNING, "No operation is running on the subsystem."},
        {QNSIM_ERR_BAD_ARGUMENT, "An argument is not valid."},
    };
    g_describeMode = QNSIM_DESCRIBE_NORMAL;
    g_log.clear();
    g_queue.clear();
    g_delivered = 0;
}

// The first board of that name wins, so a later duplicate is never found. The pointer is good only
// while g_lock is held and g_boards is unchanged.
BoardConfig* FindBoard(const std::string& name)
{
    for (BoardConfig& b : g_boards)
        if (b.name == name) return &b;
    return nullptr;
}

const char* KindName(UINT kind)
{
    return kind == DAQ_KIND_DIGITAL_INPUT ? "in" : kind == DAQ_KIND_DIGITAL_OUTPUT ? "out" : "?";
}

std::string Format(const char* fmt, ...)
{
    // Longer text is cut to 511 characters; vsnprintf terminates it.
    char text[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// Logs the call and answers the injected failure for it, if one is due.
DAQ_ERROR Enter(const char* function, const std::string& args)
{
    // Needs g_lock held. The library calls come here before they check their arguments, so
    // rejected calls are logged too and an injected failure wins over any argument error.
    std::string line = function;
    if (!args.empty()) line += " " + args;
    DAQ_ERROR code = 0;
    // Entries are tried in the order they were added. With skips 1 and 0 for one function, the
    // first call lowers the first entry to 0 and fails by the second; the next call fails by the
    // first. An entry behind the one that fires does not count that call.
    for (size_t i = 0; i < g_failures.size(); ++i) {
        if (g_failures[i].function != function) continue;
        if (g_failures[i].skip > 0) {
            --g_failures[i].skip;
            continue;
        }
        code = g_failures[i].code;
        g_failures.erase(g_failures.begin() + static_cast<long>(i));
        break;
    }
    // Only injected failures are marked, for example "DaqOpenBoard DIO-Alpha !1001"; an error the
    // call finds by itself leaves no mark in the log.
    if (code) line += Format(" !%u", code);
    g_log += line + "\n";
    return code;
}

// Looks the pointer up without dereferencing it, so a freed or made-up handle is answered with an
// error instead of being read.
bool ValidBoard(DAQ_BOARD b) { return b && g_openBoards.count(b); }
bool ValidSubsystem(DAQ_SUBSYSTEM s) { return s && g_subsystems.count(s); }

std::string SubName(DAQ_SUBSYSTEM s) { return ValidSubsystem(s) ? KindName(s->kind) : "bad"; }

DWORD WINAPI LibraryThread(void*)
{
    // The lock is held throughout, except while sleeping on g_queued and while a handler runs.
    // Taking an entry and setting g_delivering therefore look like one step to other threads.
    EnterCriticalSection(&g_lock);
    for (;;) {
        while (g_queue.empty()) SleepConditionVariableCS(&g_queued, &g_lock, INFINITE);
        Notification n = g_queue.front();
        g_queue.pop_front();
        // Only an operation that still runs with a handler hears it.
        if (g_subsystems.count(n.target) && n.target->running && n.target->handler) {
            // Copied while the lock is held, because the subsystem's fields may not be read once
            // it is released.
            DAQ_NOTIFY_HANDLER handler = n.target->handler;
            // Must be set before the lock is released: otherwise StopOperation could find nothing
            // under way and let the subsystem be freed just as its handler starts.
            g_delivering = n.target;
            LeaveCriticalSection(&g_lock);
            handler(n.message, 0, n.lParam);
            EnterCriticalSection(&g_lock);
            g_delivering = nullptr;
            // Counted after the handler has returned, so a handler that asks QnSimDelivered does
            // not find its own call included.
            ++g_delivered;
            // Wakes all waiters, since several threads may wait here for different subsystems;
            // each checks its own condition again.
            WakeAllConditionVariable(&g_handlerDone);
        }
    }
}

void StartLibraryThread()
{
    // Callers hold g_lock, so two operations beginning together cannot create two threads.
    if (g_thread) return;
    // The thread lives as long as the process: keep the module loaded for it.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&LibraryThread), &self);
    g_thread = CreateThread(nullptr, 0, LibraryThread, nullptr, 0, nullptr);
}

// The running input subsystem with a handler of the named board, if any.
DaqSubsystem_* ListeningInput(const std::string& board)
{
    // A subsystem whose board was closed has a null board and is passed over, even if its
    // operation still runs. If several inputs of one board are listening, only the first in the
    // set's order is answered.
    for (DaqSubsystem_* s : g_subsystems)
        if (s->kind == DAQ_KIND_DIGITAL_INPUT && s->board && s->board->name == board && s->running && s->handler)
            return s;
    return nullptr;
}

bool Queue(DaqSubsystem_* target, UINT message, LPARAM lParam)
{
    // Lets callers pass the result of ListeningInput straight in: no listener means nothing is
    // queued.
    if (!target) return false;
    // With 4096 entries waiting, the next one pushes out the oldest, so the latest input state
    // still gets through.
    if (g_queue.size() >= kQueueLimit) g_queue.pop_front();
    g_queue.push_back({target, message, lParam});
    // Waking one thread is enough, as only the library thread waits on g_queued.
    WakeConditionVariable(&g_queued);
    return true;
}

// Stops the operation; returns once no handler call for it runs any more.
void StopOperation(DaqSubsystem_* s)
{
    // Cleared before waiting, so that no new handler call can start while the wait below gives up
    // the lock. Must not be called from the subsystem's own handler, which would wait for itself
    // to return.
    s->running = false;
    // Entries left behind could reach a later operation of the same subsystem, or a new subsystem
    // allocated at the same address.
    for (auto it = g_queue.begin(); it != g_queue.end();)
        it = it->target == s ? g_queue.erase(it) : it + 1;
    while (g_delivering == s) SleepConditionVariableCS(&g_handlerDone, &g_lock, INFINITE);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Comes first because every exported call enters g_lock; unlike the condition variables, a
        // critical section has no static initialiser.
        InitializeCriticalSection(&g_lock);
        DefaultState();
    }
    return TRUE;
}

// The library.

DAQ_ERROR __stdcall DaqListBoards(DAQ_BOARD_LIST_CALLBACK callback, LPARAM context)
{
    // The names are copied so that callbacks run without the lock: a callback may change the
    // boards without disturbing this loop, and other threads are not held up.
    std::vector<std::string> names;
    {
        Lock lock;
        if (DAQ_ERROR e = Enter("DaqListBoards", "")) return e;
        if (!callback) return QNSIM_ERR_BAD_ARGUMENT;
        for (const BoardConfig& b : g_boards) names.push_back(b.name);
    }
    for (const std::string& n : names)
        if (!callback(n.c_str(), "qnsim", context)) break;
    return 0;
}

DAQ_ERROR __stdcall DaqDescribeError(DAQ_ERROR code, char* buffer, UINT size)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqDescribeError", Format("%u %u", code, size))) return e;
    if (!buffer || size == 0) return QNSIM_ERR_BAD_ARGUMENT;
    // Both special modes come after Enter, so the call is still logged and can still be made to
    // fail by QnSimFailCall.
    if (g_describeMode == QNSIM_DESCRIBE_NOTHING) return QNSIM_ERR_BAD_ARGUMENT;
    if (g_describeMode == QNSIM_DESCRIBE_UNTERMINATED) {
        std::memset(buffer, 'E', size);
        return 0;
    }
    auto it = g_texts.find(code);
    std::string text = it != g_texts.end() ? it->second : Format("Unknown error code %u.", code);
    // Cuts to size - 1 characters and terminates: a size of 8 gives "The boa" for "The board name
    // is not recognised."
    std::snprintf(buffer, size, "%s", text.c_str());
    return 0;
}

DAQ_ERROR __stdcall DaqOpenBoard(const char* name, DAQ_BOARD* board)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqOpenBoard", name ? name : "(null)")) return e;
    if (!name || !board) return QNSIM_ERR_BAD_ARGUMENT;
    if (!FindBoard(name)) return QNSIM_ERR_NO_BOARD;
    // Each open makes a new handle, also for a board that is already open; each has to be closed
    // on its own.
    DaqBoard_* b = new DaqBoard_{name};
    g_openBoards.insert(b);
    *board = b;
    return 0;
}

DAQ_ERROR __stdcall DaqCloseBoard(DAQ_BOARD board)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqCloseBoard", ValidBoard(board) ? board->name : "bad")) return e;
    if (!ValidBoard(board)) return QNSIM_ERR_BAD_HANDLE;
    // Taken out of the set before the delete, so that no call can find a handle whose memory is
    // gone.
    g_openBoards.erase(board);
    // Subsystems still acquired stay counted as open: freeing them is the caller's job.
    for (DaqSubsystem_* s : g_subsystems)
        if (s->board == board) s->board = nullptr;
    delete board;
    return 0;
}

DAQ_ERROR __stdcall DaqAcquireSubsystem(DAQ_BOARD board, UINT kind, UINT element, DAQ_SUBSYSTEM* subsystem)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqAcquireSubsystem", Format("%s %u %u", ValidBoard(board) ? board->name.c_str() : "bad",
                                                         kind, element)))
        return e;
    if (!subsystem) return QNSIM_ERR_BAD_ARGUMENT;
    if (!ValidBoard(board)) return QNSIM_ERR_BAD_HANDLE;
    const BoardConfig* cfg = FindBoard(board->name);
    // An unknown kind gives 0 and is refused below. A board with only QNSIM_HAS_OUTPUT (2) asked
    // for input gives 2 & 1 = 0 and is refused too.
    const int need = kind == DAQ_KIND_DIGITAL_INPUT ? QNSIM_HAS_INPUT : kind == DAQ_KIND_DIGITAL_OUTPUT ? QNSIM_HAS_OUTPUT : 0;
    if (!cfg || !need || !(cfg->subsystems & need) || element != 0) return QNSIM_ERR_NO_SUBSYSTEM;
    // Starts in single-value mode, so ports can be used at once, while DaqBeginOperation first
    // needs continuous mode selected and committed.
    DaqSubsystem_* s = new DaqSubsystem_{board, kind, DAQ_MODE_SINGLE_VALUE, DAQ_MODE_SINGLE_VALUE, nullptr, false};
    g_subsystems.insert(s);
    *subsystem = s;
    return 0;
}

DAQ_ERROR __stdcall DaqFreeSubsystem(DAQ_SUBSYSTEM subsystem)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqFreeSubsystem", SubName(subsystem))) return e;
    if (!ValidSubsystem(subsystem)) return QNSIM_ERR_BAD_HANDLE;
    // Ends a running operation as well, so freeing does not need DaqEndOperation first. It has to
    // come before the delete, because it waits for a handler call under way.
    StopOperation(subsystem);
    g_subsystems.erase(subsystem);
    delete subsystem;
    return 0;
}

DAQ_ERROR __stdcall DaqSelectMode(DAQ_SUBSYSTEM subsystem, UINT mode)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqSelectMode", Format("%s %u", SubName(subsystem).c_str(), mode))) return e;
    if (!ValidSubsystem(subsystem)) return QNSIM_ERR_BAD_HANDLE;
    if (mode != DAQ_MODE_SINGLE_VALUE && mode != DAQ_MODE_CONTINUOUS) return QNSIM_ERR_BAD_MODE;
    // The mode cannot change while running; together with the same test in DaqCommitSettings this
    // means a running subsystem is always committed to continuous mode.
    if (subsystem->running) return QNSIM_ERR_RUNNING;
    subsystem->selectedMode = mode;
    return 0;
}

DAQ_ERROR __stdcall DaqCommitSettings(DAQ_SUBSYSTEM subsystem)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqCommitSettings", SubName(subsystem))) return e;
    if (!ValidSubsystem(subsystem)) return QNSIM_ERR_BAD_HANDLE;
    if (subsystem->running) return QNSIM_ERR_RUNNING;
    subsystem->committedMode = subsystem->selectedMode;
    return 0;
}

DAQ_ERROR __stdcall DaqBeginOperation(DAQ_SUBSYSTEM subsystem)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqBeginOperation", SubName(subsystem))) return e;
    if (!ValidSubsystem(subsystem) || !subsystem->board) return QNSIM_ERR_BAD_HANDLE;
    if (subsystem->running) return QNSIM_ERR_RUNNING;
    // A handler is not required here, but it can only be installed while nothing runs; without one
    // the operation runs and no notification is queued.
    if (subsystem->committedMode != DAQ_MODE_CONTINUOUS) return QNSIM_ERR_WRONG_MODE;
    StartLibraryThread();
    subsystem->running = true;
    return 0;
}

DAQ_ERROR __stdcall DaqEndOperation(DAQ_SUBSYSTEM subsystem)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqEndOperation", SubName(subsystem))) return e;
    if (!ValidSubsystem(subsystem)) return QNSIM_ERR_BAD_HANDLE;
    if (!subsystem->running) return QNSIM_ERR_NOT_RUNNING;
    // committedMode stays continuous, so DaqReadPort is refused until single-value mode is
    // selected and committed again.
    StopOperation(subsystem);
    return 0;
}

DAQ_ERROR __stdcall DaqInstallNotifyHandler(DAQ_SUBSYSTEM subsystem, DAQ_NOTIFY_HANDLER handler, LPARAM context)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqInstallNotifyHandler",
                            Format("%s %s %lld", SubName(subsystem).c_str(), handler ? "handler" : "none",
                                   static_cast<long long>(context))))
        return e;
    if (!ValidSubsystem(subsystem)) return QNSIM_ERR_BAD_HANDLE;
    if (subsystem->running) return QNSIM_ERR_RUNNING;
    // A null handler removes the installed one. The context goes into the log only; it is not
    // kept.
    subsystem->handler = handler;
    return 0;
}

DAQ_ERROR __stdcall DaqGetLineCount(DAQ_SUBSYSTEM subsystem, long* count)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqGetLineCount", SubName(subsystem))) return e;
    if (!count) return QNSIM_ERR_BAD_ARGUMENT;
    if (!ValidSubsystem(subsystem) || !subsystem->board) return QNSIM_ERR_BAD_HANDLE;
    const BoardConfig* cfg = FindBoard(subsystem->board->name);
    if (!cfg) return QNSIM_ERR_NO_BOARD;
    *count = subsystem->kind == DAQ_KIND_DIGITAL_INPUT ? cfg->inputLines : cfg->outputLines;
    return 0;
}

DAQ_ERROR __stdcall DaqReadPort(DAQ_SUBSYSTEM subsystem, long* value, UINT channel, double gain)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqReadPort", Format("%s %u %.1f", SubName(subsystem).c_str(), channel, gain))) return e;
    if (!value) return QNSIM_ERR_BAD_ARGUMENT;
    if (!ValidSubsystem(subsystem) || !subsystem->board) return QNSIM_ERR_BAD_HANDLE;
    if (subsystem->kind != DAQ_KIND_DIGITAL_INPUT || channel != 0) return QNSIM_ERR_NO_SUBSYSTEM;
    // Inputs cannot be polled while an operation runs; the value then arrives through the
    // notifications.
    if (subsystem->running || subsystem->committedMode != DAQ_MODE_SINGLE_VALUE) return QNSIM_ERR_WRONG_MODE;
    const BoardConfig* cfg = FindBoard(subsystem->board->name);
    if (!cfg) return QNSIM_ERR_NO_BOARD;
    *value = cfg->inputs;
    return 0;
}

DAQ_ERROR __stdcall DaqWritePort(DAQ_SUBSYSTEM subsystem, long value, UINT channel, double gain)
{
    Lock lock;
    if (DAQ_ERROR e = Enter("DaqWritePort", Format("%s %ld %u %.1f", SubName(subsystem).c_str(), value, channel, gain)))
        return e;
    if (!ValidSubsystem(subsystem) || !subsystem->board) return QNSIM_ERR_BAD_HANDLE;
    if (subsystem->kind != DAQ_KIND_DIGITAL_OUTPUT || channel != 0) return QNSIM_ERR_NO_SUBSYSTEM;
    if (subsystem->committedMode != DAQ_MODE_SINGLE_VALUE) return QNSIM_ERR_WRONG_MODE;
    BoardConfig* cfg = FindBoard(subsystem->board->name);
    if (!cfg) return QNSIM_ERR_NO_BOARD;
    // Stored as given, without masking to outputLines, so QnSimGetOutputs shows exactly what the
    // caller wrote. gain is logged but does not scale the value.
    cfg->outputs = value;
    return 0;
}

DAQ_ERROR __stdcall DaqQueryBoardValue(DAQ_BOARD board, UINT a, UINT b, UINT c, UINT d, UINT e, UINT f, long* block)
{
    Lock lock;
    if (DAQ_ERROR err = Enter("DaqQueryBoardValue", Format("%u %u %u %u %u %u", a, b, c, d, e, f))) return err;
    if (!block || a || b || c || d || e || f) return QNSIM_ERR_BAD_ARGUMENT;
    if (!ValidBoard(board)) return QNSIM_ERR_BAD_HANDLE;
    const BoardConfig* cfg = FindBoard(board->name);
    if (!cfg) return QNSIM_ERR_NO_BOARD;
    // Only the first element is written; the rest of the caller's block stays as it was.
    block[0] = cfg->boardValue;
    return 0;
}

DAQ_ERROR __stdcall DaqAssignBoardValue(DAQ_BOARD board, UINT a, UINT b, UINT c, UINT d, UINT e, long* block)
{
    Lock lock;
    // The value is logged before the arguments are checked, so a null block has to be caught here
    // and is logged as 0.
    if (DAQ_ERROR err = Enter("DaqAssignBoardValue",
                              Format("%u %u %u %u %u %ld", a, b, c, d, e, block ? block[0] : 0L)))
        return err;
    if (!block || a || b || c || d || e) return QNSIM_ERR_BAD_ARGUMENT;
    if (!ValidBoard(board)) return QNSIM_ERR_BAD_HANDLE;
    BoardConfig* cfg = FindBoard(board->name);
    if (!cfg) return QNSIM_ERR_NO_BOARD;
    cfg->boardValue = block[0];
    return 0;
}

// Test controls.

void QnSimReset()
{
    Lock lock;
    while (g_delivering) SleepConditionVariableCS(&g_handlerDone, &g_lock, INFINITE);
    // The sets and the queue are emptied under the same lock, so the library thread never meets a
    // deleted subsystem. The thread itself keeps running and serves later operations.
    for (DaqSubsystem_* s : g_subsystems) delete s;
    for (DaqBoard_* b : g_openBoards) delete b;
    g_subsystems.clear();
    g_openBoards.clear();
    DefaultState();
}

void QnSimClearBoards()
{
    Lock lock;
    // Open handles stay valid, but calls that need the configuration answer QNSIM_ERR_NO_BOARD
    // until a board of the same name is added again.
    g_boards.clear();
}

void QnSimAddBoard(const char* name, long inputLines, long outputLines, int subsystems)
{
    Lock lock;
    g_boards.push_back({name ? name : "", inputLines, outputLines, subsystems, 0, 0, 0});
}

void QnSimFailCall(const char* function, int skip, DAQ_ERROR code)
{
    Lock lock;
    // The name is compared exactly and case counts; an entry whose name matches no call stays
    // until QnSimReset.
    g_failures.push_back({function ? function : "", skip, code});
}

void QnSimSetErrorText(DAQ_ERROR code, const char* text)
{
    Lock lock;
    g_texts[code] = text ? text : "";
}

void QnSimSetDescribeMode(int mode)
{
    Lock lock;
    // Any value other than the two special modes behaves as QNSIM_DESCRIBE_NORMAL.
    g_describeMode = mode;
}

int QnSimLog(char* buffer, int size)
{
    Lock lock;
    // A null buffer or a size of 0 copies nothing, so the length can be asked for first.
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", g_log.c_str());
    return static_cast<int>(g_log.size());
}

void QnSimClearLog()
{
    Lock lock;
    g_log.clear();
}

int QnSimOpenHandles()
{
    Lock lock;
    // A board with both subsystems acquired counts 3; closing only the board leaves 2, which shows
    // a forgotten DaqFreeSubsystem.
    return static_cast<int>(g_openBoards.size() + g_subsystems.size());
}

void QnSimSetInputs(const char* board, long value)
{
    Lock lock;
    BoardConfig* cfg = board ? FindBoard(board) : nullptr;
    if (!cfg) return;
    cfg->inputs = value;
    // Sent even if the value did not change, and with the low 8 bits only: 0x1A5 is stored whole
    // but goes out as 0x00A50000.
    Queue(ListeningInput(board), DAQ_MSG_INPUT_CHANGE, static_cast<LPARAM>((value & 0xFF) << 16));
}

long QnSimGetOutputs(const char* board)
{
    Lock lock;
    const BoardConfig* cfg = board ? FindBoard(board) : nullptr;
    // -1 stands for an unknown board, but is also what a board answers after -1 was written to it.
    return cfg ? cfg->outputs : -1;
}

long QnSimGetBoardValue(const char* board)
{
    Lock lock;
    const BoardConfig* cfg = board ? FindBoard(board) : nullptr;
    return cfg ? cfg->boardValue : -1;
}

void QnSimSetBoardValue(const char* board, long value)
{
    Lock lock;
    BoardConfig* cfg = board ? FindBoard(board) : nullptr;
    if (cfg) cfg->boardValue = value;
}

int QnSimOperationRunning(const char* board)
{
    Lock lock;
    return board && ListeningInput(board) ? 1 : 0;
}

int QnSimPostNotification(const char* board, UINT message, LPARAM lParam)
{
    Lock lock;
    return board && Queue(ListeningInput(board), message, lParam) ? 1 : 0;
}

void QnSimFlush()
{
    for (;;) {
        {
            Lock lock;
            // Both tests are needed: during the last handler call the queue is already empty.
            // Called from a handler this would never return, since g_delivering stays set until
            // that handler ends.
            if (g_queue.empty() && !g_delivering) return;
        }
        // Sleeps outside the lock's scope, so the library thread can take it and go on.
        Sleep(1);
    }
}

long QnSimDelivered()
{
    Lock lock;
    return g_delivered;
}
