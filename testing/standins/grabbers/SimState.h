// Shared state of the stand-in controls: the per-kind configuration the test
// hooks set, the call log, counters, and the list of live controls.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

struct SimRange {
    long min, max, inc;
    int count;
};

struct SimFailure {
    int skip;
    std::string text;
};

struct SimKind {
    std::vector<std::wstring> boards;
    long extraStride = 12;
    long missingRows = 0;
    int timeStamps = 1;
    DWORD periodMs = 5;
    std::map<long, SimRange> ranges;
    std::map<std::string, SimFailure> failures;
    std::vector<std::string> log;
    std::vector<DWORD> logThreads;
    long framesMade = 0;
    long painted = 0;
    DWORD createdOn = 0;
    DWORD releasedOn = 0;
    std::vector<BYTE> lastFrame;
    long lastStride = 0;
    long lastRows = 0;
    long lastNumber = 0;
    long forcedFormat = -1;
    // Property-change notifications still to hold between their snapshot of
    // the sinks and the call, until the control is closed; and how many were held.
    int holdChanged = 0;
    long heldChanges = 0;
    // Hostile mode: values, frames, events and failures drawn from a seeded
    // generator (GrabSimSetHostile).
    // A window each new control sends to while it is created, and whether
    // the last such send was handled (GrabSimSendOnCreation).
    HWND sendOnCreation = nullptr;
    int sentOnCreation = -1;
    int hostile = 0;
    int failPercent = 0;
    unsigned rng = 1;
    // The generator of the controls' own threads (events and streamed
    // frames), apart so that their timing leaves the host's draws alone.
    unsigned eventRng = 1;
};

class CStandinControl;

namespace sim {

extern CRITICAL_SECTION g_lock;
extern SimKind g_kind[2];
extern std::vector<CStandinControl*> g_controls;
extern LONG g_framesAlive;
extern LONG g_controlsAlive;

struct Lock {
    Lock() { EnterCriticalSection(&g_lock); }
    ~Lock() { LeaveCriticalSection(&g_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

void ResetKind(int kind);
// The next number of the kind's generator (under g_lock).
unsigned Random(int kind, bool ownThread = false);
void Log(int kind, const std::string& line);
// Consumes one planned failure of the operation; true (and its text) when this call fails.
bool ShouldFail(int kind, const std::string& op, std::string* text);
// The newest live control of the kind (under g_lock), or null.
CStandinControl* Newest(int kind);
// Released frames' poisoned buffers are kept (so that a late reader meets
// the poison, not freed memory) until the next reset, or until the buffers
// kept hold more than this many bytes: then the oldest go first.
constexpr size_t kGraveyardBudget = 64u << 20;
// Keeps a released frame's poisoned buffer of the given size.
void Bury(BYTE* buffer, size_t bytes);
// The same for a buffer from VirtualAlloc (a guarded frame's region).
void BuryRegion(void* region, size_t bytes);
void FreeGraveyard();
std::string Narrow(const wchar_t* s);
std::wstring Widen(const char* s);

}  // namespace sim
