// Module of the stand-in controls: shared state, the test hooks, the class
// factory and self-registration of both ProgIDs.
#include <cstring>
#include <deque>
#include "CStandinControl.h"
#include "GrabSim.h"
#include "SimState.h"

// {3E1F7A10-5B2C-4D8E-9A61-0C2B7E4F1A01} and {...02}
const CLSID CLSID_StandinMono = {0x3e1f7a10, 0x5b2c, 0x4d8e, {0x9a, 0x61, 0x0c, 0x2b, 0x7e, 0x4f, 0x1a, 0x01}};
// External linkage comes from the extern declaration in CStandinControl.h; a const without it
// would be local to this file.
const CLSID CLSID_StandinCameraLink = {0x3e1f7a10, 0x5b2c, 0x4d8e, {0x9a, 0x61, 0x0c, 0x2b, 0x7e, 0x4f, 0x1a, 0x02}};

namespace sim {

// Guards the per-kind state and the graveyard. DllMain initialises it, so nothing may take it
// earlier.
CRITICAL_SECTION g_lock;
// Indexed directly by kind, so both kind constants must stay within 0 and 1.
SimKind g_kind[2];
// Newest searches from the back, so a new control has to be added at the end.
std::vector<CStandinControl*> g_controls;
// Changed by interlocked operations and read without the lock.
LONG g_framesAlive = 0;
LONG g_controlsAlive = 0;
// Released frames' buffers, oldest first, and the bytes they hold.
struct Grave {
    void* buffer;
    size_t bytes;
    bool region;  // from VirtualAlloc (a guarded frame), else from the process heap
};
static std::deque<Grave> g_graveyard;
// Has to equal the sum of the entries' bytes; Keep and FreeGraveyard change both under one lock.
static size_t g_graveyardBytes = 0;
static LONG g_locks = 0;
static HINSTANCE g_instance = nullptr;

// Assigns a whole new SimKind, so whatever is not set here, such as logs, planned failures and
// hostile mode, returns to its default. Controls already alive are not touched.
void ResetKind(int kind)
{
    SimKind fresh;
    if (kind == GRABSIM_MONO) {
        fresh.boards = {L"MonoBoard-0", L"MonoBoard-1"};
        // The fields are minimum, maximum, increment and count, as in GrabSimSetRange: 64 to 1024
        // in steps of 8.
        fresh.ranges[277] = {64, 1024, 8, 3};
        fresh.ranges[278] = {48, 1024, 2, 3};
        fresh.ranges[151] = {0, 2, 1, 3};
    } else {
        fresh.boards = {L"ClinkBoard-0"};
        fresh.ranges[252] = {64, 4096, 8, 3};
        fresh.ranges[253] = {1, 4096, 1, 3};
        fresh.ranges[176] = {64, 8192, 8, 3};
        fresh.ranges[177] = {1, 4096, 1, 3};
        fresh.ranges[203] = {0, 8, 1, 3};
    }
    g_kind[kind] = fresh;
}

// Two generators per kind, so that draws made with ownThread set do not shift the other sequence,
// whatever the thread timing. The low 8 bits are dropped because they repeat soonest in such a
// generator, which leaves 0 to 16777215. State 1 becomes 1103527590 and returns 4310654.
unsigned Random(int kind, bool ownThread)
{
    unsigned& r = ownThread ? g_kind[kind].eventRng : g_kind[kind].rng;
    r = r * 1103515245u + 12345u;
    return (r >> 8) & 0xFFFFFF;
}

// Both lists grow together, so a line and its thread share one index; GrabSimLogThread depends on
// that.
void Log(int kind, const std::string& line)
{
    g_kind[kind].log.push_back(line);
    g_kind[kind].logThreads.push_back(GetCurrentThreadId());
}

// A plan with skip 2 lets two calls pass, fails the third and is then erased, so the fourth passes
// again. The text is written only when the answer is true.
bool ShouldFail(int kind, const std::string& op, std::string* text)
{
    auto it = g_kind[kind].failures.find(op);
    if (it == g_kind[kind].failures.end()) return false;
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    *text = it->second.text;
    g_kind[kind].failures.erase(it);
    return true;
}

// Returns a bare pointer without a reference; a caller that goes on after the lock is released
// should use Hold.
CStandinControl* Newest(int kind)
{
    for (auto it = g_controls.rbegin(); it != g_controls.rend(); ++it)
        if ((*it)->Kind() == kind) return *it;
    return nullptr;
}

// MEM_RELEASE demands size 0 and the base address, so a region's byte count serves the budget
// only.
static void FreeGrave(const Grave& g)
{
    if (g.region)
        VirtualFree(g.buffer, 0, MEM_RELEASE);
    else
        HeapFree(GetProcessHeap(), 0, g.buffer);
}

// Keeps the buffer; the oldest ones go once the graveyard holds more than its
// budget, but the newest always stays, however large.
static void Keep(void* buffer, size_t bytes, bool region)
{
    if (!buffer) return;
    Lock lock;
    g_graveyard.push_back({buffer, bytes, region});
    g_graveyardBytes += bytes;
    // With a budget of 100 and buffers of 60 and 30 kept, a new one of 50 makes 140; the 60 goes
    // and 80 remain.
    while (g_graveyardBytes > kGraveyardBudget && g_graveyard.size() > 1) {
        FreeGrave(g_graveyard.front());
        g_graveyardBytes -= g_graveyard.front().bytes;
        g_graveyard.pop_front();
    }
}

// Takes ownership; the buffer must come from the process heap, because HeapFree releases it there.
void Bury(BYTE* buffer, size_t bytes) { Keep(buffer, bytes, false); }

// Takes ownership of the whole allocation, and its bytes include the guard page.
void BuryRegion(void* region, size_t bytes) { Keep(region, bytes, true); }

void FreeGraveyard()
{
    Lock lock;
    for (const Grave& g : g_graveyard) FreeGrave(g);
    g_graveyard.clear();
    g_graveyardBytes = 0;
}

// The length -1 makes the first call count the terminator: "ab" gives 3, hence a string of 2. The
// second call writes 3 characters, the last a null onto the string's own terminator. A failed
// conversion gives an empty string.
std::string Narrow(const wchar_t* s)
{
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The reverse of Narrow, with the same counting of the terminator.
std::wstring Widen(const char* s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, &out[0], n);
    return out;
}

// A control of the kind with a reference held, or null.
static CStandinControl* Hold(int kind)
{
    // Search and AddRef share one lock, so the list cannot change between them. The caller must
    // Release.
    Lock lock;
    CStandinControl* c = Newest(kind);
    if (c) c->AddRef();
    return c;
}

}  // namespace sim

using namespace sim;

// Any number but the Camera Link one means mono, so the hooks cannot index outside g_kind.
static int ValidKind(int kind) { return kind == GRABSIM_CAMERALINK ? GRABSIM_CAMERALINK : GRABSIM_MONO; }

extern "C" void GrabSimReset()
{
    {
        Lock lock;
        ResetKind(GRABSIM_MONO);
        ResetKind(GRABSIM_CAMERALINK);
    }
    // Pointers into released frames are invalid from here on; until now they could still read the
    // poisoned bytes.
    FreeGraveyard();
}

// Names are separated by newlines. A trailing newline adds no board, but two in a row add one with
// an empty name: "A\n\nB" makes three. Null or empty text leaves no boards.
extern "C" void GrabSimSetBoards(int kind, const char* names)
{
    Lock lock;
    auto& boards = g_kind[ValidKind(kind)].boards;
    boards.clear();
    std::string all = names ? names : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        boards.push_back(Widen(all.substr(start, end - start).c_str()));
        start = end + 1;
    }
}

extern "C" void GrabSimSetFramePadding(int kind, long extraStride, long missingRows)
{
    Lock lock;
    g_kind[ValidKind(kind)].extraStride = extraStride;
    g_kind[ValidKind(kind)].missingRows = missingRows;
}

extern "C" void GrabSimSetTimeStamps(int kind, int enabled)
{
    Lock lock;
    g_kind[ValidKind(kind)].timeStamps = enabled;
}

extern "C" void GrabSimSetFramePeriod(int kind, DWORD ms)
{
    Lock lock;
    g_kind[ValidKind(kind)].periodMs = ms;
}

extern "C" void GrabSimSetRange(int kind, long dispid, long min, long max, long inc, int count)
{
    Lock lock;
    g_kind[ValidKind(kind)].ranges[dispid] = {min, max, inc, count};
}

// Keeps one plan per operation, so a second call replaces the first. Skip 0 fails the very next
// call of that name, and the name must match the one given to ShouldFail exactly.
extern "C" void GrabSimFailCall(int kind, const char* operation, int skip, const char* text)
{
    Lock lock;
    g_kind[ValidKind(kind)].failures[operation] = {skip, text ? text : ""};
}

// Hold has released the lock before Fire runs, and its reference keeps the control alive
// meanwhile. The result is 0 when no control of the kind exists or Fire reports false.
static int FireOn(int kind, int what, long arg, const char* text)
{
    CStandinControl* c = Hold(ValidKind(kind));
    if (!c) return 0;
    const bool ok = c->Fire(what, arg, Widen(text ? text : ""));
    c->Release();
    return ok ? 1 : 0;
}

// The second argument is the request code of CStandinControl::Fire and must agree with it: 0
// error, 1 input line, 2 malformed, 4 frame, 5 property change, 6 and 7 the other input line
// forms.
extern "C" int GrabSimFireError(int kind, const char* text) { return FireOn(kind, 0, 0, text); }
extern "C" int GrabSimFireInputLine(int kind, long lines) { return FireOn(kind, 1, lines, nullptr); }
extern "C" int GrabSimFireMalformed(int kind, int which) { return FireOn(kind, 2, which, nullptr); }
extern "C" int GrabSimFireFrame(int kind) { return FireOn(kind, 4, 0, nullptr); }
extern "C" int GrabSimFireInputLineAs(int kind, long lines, int how)
{
    // How 0 is the ordinary event, 1 sends code 6, and every other value sends code 7.
    return how == 0 ? GrabSimFireInputLine(kind, lines) : FireOn(kind, how == 1 ? 6 : 7, lines, nullptr);
}

// Goes through the request path of Fire, or notifies directly on the calling thread. The direct
// path returns 1 whenever a control exists, whether or not it has sinks.
extern "C" int GrabSimFireChanged(int kind, long dispid, int onControlThread)
{
    if (onControlThread) return FireOn(kind, 5, dispid, nullptr);
    CStandinControl* c = Hold(ValidKind(kind));
    if (!c) return 0;
    c->FireChanged(dispid);
    c->Release();
    return 1;
}

extern "C" void GrabSimSetHostile(int kind, unsigned seed, int failPercent)
{
    Lock lock;
    SimKind& k = g_kind[ValidKind(kind)];
    k.hostile = 1;
    // Seed 0 is replaced by 1, so both give the same run. The event generator starts from a
    // different state, 0x5A5A5A5B for seed 1, so the two sequences do not run in step, and one
    // seed repeats both.
    k.rng = seed ? seed : 1;
    k.eventRng = k.rng ^ 0x5A5A5A5Au;
    k.failPercent = failPercent;
}

extern "C" void GrabSimSendOnCreation(int kind, HWND window)
{
    Lock lock;
    g_kind[ValidKind(kind)].sendOnCreation = window;
}

extern "C" int GrabSimSentOnCreation(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].sentOnCreation;
}

extern "C" void GrabSimHoldChanged(int kind)
{
    Lock lock;
    g_kind[ValidKind(kind)].holdChanged = 1;
}

extern "C" long GrabSimHeldChanges(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].heldChanges;
}

extern "C" void GrabSimForceFrameFormat(int kind, long format)
{
    Lock lock;
    g_kind[ValidKind(kind)].forcedFormat = format;
}

extern "C" void GrabSimPauseStreaming(int kind, int paused)
{
    CStandinControl* c = Hold(ValidKind(kind));
    if (!c) return;
    c->SetPaused(paused != 0);
    c->Release();
}

// Returns the full size however little was copied, so a call with a null buffer tells how much to
// allocate. The pixels and the geometry are read under one lock, and each output may be null.
extern "C" long GrabSimLastFrame(int kind, BYTE* buffer, long size, long* stride, long* rows, long* number)
{
    Lock lock;
    const SimKind& k = g_kind[ValidKind(kind)];
    const long bytes = static_cast<long>(k.lastFrame.size());
    if (buffer && size > 0) memcpy(buffer, k.lastFrame.data(), static_cast<size_t>(size < bytes ? size : bytes));
    if (stride) *stride = k.lastStride;
    if (rows) *rows = k.lastRows;
    if (number) *number = k.lastNumber;
    return bytes;
}

// Returns the full length without the terminator; a result of size or more means the text was cut.
// With "open\n" and size 4 the buffer gets "ope" and a null, and the result is 5.
extern "C" int GrabSimLog(int kind, char* buffer, int size)
{
    Lock lock;
    std::string all;
    for (const std::string& line : g_kind[ValidKind(kind)].log) all += line + "\n";
    if (buffer && size > 0) {
        const size_t n = all.size() < static_cast<size_t>(size - 1) ? all.size() : static_cast<size_t>(size - 1);
        memcpy(buffer, all.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(all.size());
}

// Both lists must be cleared together, or lines and threads would no longer pair up.
extern "C" void GrabSimClearLog(int kind)
{
    Lock lock;
    g_kind[ValidKind(kind)].log.clear();
    g_kind[ValidKind(kind)].logThreads.clear();
}

// The index counts lines since the last clear or reset. Outside the log the answer is 0, which is
// no valid thread id on Windows.
extern "C" DWORD GrabSimLogThread(int kind, int index)
{
    Lock lock;
    const auto& t = g_kind[ValidKind(kind)].logThreads;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : 0;
}

extern "C" unsigned long long GrabSimGraveyardBytes()
{
    Lock lock;
    return g_graveyardBytes;
}

extern "C" unsigned long long GrabSimGraveyardBudget() { return kGraveyardBudget; }

extern "C" long GrabSimControlsAlive() { return g_controlsAlive; }
extern "C" long GrabSimFramesAlive() { return g_framesAlive; }

extern "C" long GrabSimFramesMade(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].framesMade;
}

// A result of 0 can also mean that no control of the kind exists; the same holds for the
// notification sinks, the client site and the running state below.
extern "C" long GrabSimEventSinks(int kind)
{
    CStandinControl* c = Hold(ValidKind(kind));
    long n = c ? c->EventSinkCount() : 0;
    if (c) c->Release();
    return n;
}

extern "C" long GrabSimNotifySinks(int kind)
{
    CStandinControl* c = Hold(ValidKind(kind));
    long n = c ? c->NotifySinkCount() : 0;
    if (c) c->Release();
    return n;
}

extern "C" long GrabSimClientSiteHeld(int kind)
{
    CStandinControl* c = Hold(ValidKind(kind));
    long n = c && c->HoldsSite() ? 1 : 0;
    if (c) c->Release();
    return n;
}

// Kept per kind and not in the control, so the answer is still there after the control has gone.
extern "C" DWORD GrabSimCreatedOnThread(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].createdOn;
}

extern "C" DWORD GrabSimReleasedOnThread(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].releasedOn;
}

extern "C" long GrabSimFramesPainted(int kind)
{
    Lock lock;
    return g_kind[ValidKind(kind)].painted;
}

extern "C" int GrabSimRunning(int kind)
{
    CStandinControl* c = Hold(ValidKind(kind));
    int running = c && c->Running() ? 1 : 0;
    if (c) c->Release();
    return running;
}

extern "C" long GrabSimProperty(int kind, long dispid)
{
    CStandinControl* c = Hold(ValidKind(kind));
    long v = c ? c->PropertyValue(dispid) : 0;
    if (c) c->Release();
    return v;
}

// Needs a living control: a value set before one is created is dropped, unlike the settings kept
// in g_kind.
extern "C" void GrabSimSetProperty(int kind, long dispid, long value)
{
    CStandinControl* c = Hold(ValidKind(kind));
    if (c) {
        c->SetPropertyValue(dispid, value);
        c->Release();
    }
}

// The control stores a copy, so the variant stays the caller's to clear.
static void SetVariant(int kind, long dispid, const VARIANT& value)
{
    CStandinControl* c = Hold(ValidKind(kind));
    if (c) {
        c->SetPropertyVariant(dispid, value);
        c->Release();
    }
}

extern "C" void GrabSimSetPropertyWideText(int kind, long dispid, const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(text ? text : L"");
    SetVariant(kind, dispid, v);
    // Frees the string allocated above; the control has its own copy by now.
    VariantClear(&v);
}

extern "C" void GrabSimSetPropertyText(int kind, long dispid, const char* text)
{
    // The temporary wide string lives until the end of the full expression, so its pointer holds
    // for the whole call.
    GrabSimSetPropertyWideText(kind, dispid, Widen(text ? text : "").c_str());
}

extern "C" void GrabSimSetPropertyDouble(int kind, long dispid, double value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_R8;
    V_R8(&v) = value;
    SetVariant(kind, dispid, v);
}

// ------------------------------------------------------------ class factory

namespace {

// Serves one kind from a static object. Its reference counts are fixed numbers, so a client's last
// Release destroys nothing.
class CStandinFactory final : public IClassFactory {
public:
    explicit CStandinFactory(int kind) : m_kind(kind) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Aggregation is refused because the control answers IUnknown for itself and has no outer
        // object to delegate to.
        if (outer) return CLASS_E_NOAGGREGATION;
        return CreateStandinControl(m_kind, iid, out);
    }
    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock) InterlockedIncrement(&g_locks); else InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
    int m_kind;
};

CStandinFactory g_monoFactory(GRABSIM_MONO);
CStandinFactory g_cameraLinkFactory(GRABSIM_CAMERALINK);

// A GUID in braces takes 38 characters and a terminator, so 64 is ample.
std::wstring ClsidText(REFCLSID clsid)
{
    wchar_t text[64];
    StringFromGUID2(clsid, text, 64);
    return text;
}

// A null name sets the key's default value. The size is in bytes with the terminator: "ab" takes
// (2 + 1) * 2 = 6. An existing key is opened and its value overwritten.
bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY h;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// COM follows the ProgID to the class id and from there to InprocServer32 for the path. Apartment
// threading makes COM create the control in a single-threaded apartment. The chain stops at the
// first key that cannot be written, leaving the earlier ones in place.
bool RegisterOne(REFCLSID clsid, const wchar_t* progId, const wchar_t* description, const std::wstring& path)
{
    const std::wstring id = ClsidText(clsid);
    const std::wstring key = L"CLSID\\" + id;
    return SetKey(progId, nullptr, description) && SetKey(std::wstring(progId) + L"\\CLSID", nullptr, id) &&
           SetKey(key, nullptr, description) && SetKey(key + L"\\ProgID", nullptr, progId) &&
           SetKey(key + L"\\InprocServer32", nullptr, path) &&
           SetKey(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment") && SetKey(key + L"\\Control", nullptr, L"");
}

// Removes each key with its subkeys, which undoes everything RegisterOne wrote for the class.
void UnregisterOne(REFCLSID clsid, const wchar_t* progId)
{
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + ClsidText(clsid)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, progId);
}

}  // namespace

extern "C" HRESULT GrabSimRegister()
{
    wchar_t path[MAX_PATH];
    // Uses the DLL's own handle, because a null one would give the path of the host program.
    if (!GetModuleFileNameW(g_instance, path, MAX_PATH)) return E_FAIL;
    const bool ok =
        RegisterOne(CLSID_StandinMono, L"KVFGCTLS.KVAFGMON", L"KV-Active Monochrome Frame Grabber (stand-in)", path) &&
        RegisterOne(CLSID_StandinCameraLink, L"KVFGCLNK.KVAFGCL", L"KV-Active Camera Link Frame Grabber (stand-in)",
                    path);
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT GrabSimUnregister()
{
    UnregisterOne(CLSID_StandinMono, L"KVFGCTLS.KVAFGMON");
    UnregisterOne(CLSID_StandinCameraLink, L"KVFGCLNK.KVAFGCL");
    return S_OK;
}

extern "C" HRESULT WINAPI DllRegisterServer() { return GrabSimRegister(); }
extern "C" HRESULT WINAPI DllUnregisterServer() { return GrabSimUnregister(); }

// Compares the two known class ids and leaves the interface choice to the factory. An unknown
// class nulls the output before it fails.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (IsEqualCLSID(clsid, CLSID_StandinMono)) return g_monoFactory.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, CLSID_StandinCameraLink)) return g_cameraLinkFactory.QueryInterface(iid, out);
    if (out) *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    // The test process links the DLL: it never unloads before the process ends.
    return S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        // Has to come before any hook or control runs, since they enter this lock. ResetKind does
        // not take it and needs no lock here, as no other code uses the state yet.
        InitializeCriticalSection(&g_lock);
        ResetKind(GRABSIM_MONO);
        ResetKind(GRABSIM_CAMERALINK);
        // Spares the DLL a call for each thread started or ended; the controls start threads of
        // their own.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
