// Module of the test capture device: class factory, registration of the
// filter class and its default device, and the test controls.
#include "CaptureFilter.h"
#include "CaptureSim.h"
#include "SimState.h"
#include "ClassFactory.h"
#include <uuids.h>
#include <olectl.h>
#include <map>
#include <string>
#include <tuple>

namespace {

// Keeps the state that the capture filters and the test's controls share, and serves the COM entry
// points and registry entries of the module. Code running in the filters reports through the sim
// functions and asks them for pictures, pacing and probing; the CapSim exports set those answers
// and read the reports back. g_lock guards the compound state, while the counters that filters
// bump are interlocked. DllMain creates the lock and the gate, so it must have run before anything
// else here. Devices exist only as marked registry keys, which lets them be found and removed
// again.
HINSTANCE g_instance = nullptr;
LONG g_moduleRefs = 0;
CRITICAL_SECTION g_lock;

struct PictureKey {
    long width, height, bits;
    // Orders by width, then height, then bits, so 640x480x16 sorts before 640x480x24. Height is
    // compared as given: -480 and 480 are different keys.
    bool operator<(const PictureKey& o) const
    {
        return std::tie(width, height, bits) < std::tie(o.width, o.height, o.bits);
    }
};

std::map<PictureKey, std::vector<BYTE>> g_pictures;
// Plain pointers without a reference, in order of AddFilter. A filter has to be taken out with
// RemoveFilter before its memory goes.
std::vector<CaptureFilter*> g_filters;
// -1 until a test control decides: each device's own flag counts.
int g_freeRun = -1;
DWORD g_period = 0;
LONG g_samples = 0;
LONG g_threads = 0;
LONG g_setFormatCalls = 0;
LONG g_stateQueries = 0;
CAPSIM_LEAVE g_leave = {};
bool g_probing = false;
// The hold on state queries: armed by the test's thread, engaged by that
// thread's next Stop of a filter; the gate is set while nothing is held.
HANDLE g_stateGate = nullptr;
bool g_holdArmed = false;
bool g_holding = false;
DWORD g_holdThread = 0;
LONG g_heldQueries = 0;
bool g_settled = false;
LONG g_freedInUse = 0;

const wchar_t kCategoryInstance[] =
    L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance";
const wchar_t kMarker[] = L"KvTestDevice";
const wchar_t kDefaultDevice[] = L"KV Test Camera";

std::wstring GuidText(REFGUID g)
{
    wchar_t text[64];
    StringFromGUID2(g, text, 64);
    return text;
}

// The byte count includes the terminating null, as REG_SZ data requires: L"1" is stored as (1 + 1)
// * 2 = 4 bytes.
bool SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

class Lock {
public:
    Lock() { EnterCriticalSection(&g_lock); }
    ~Lock() { LeaveCriticalSection(&g_lock); }
};

// CaptureFilter reaches IUnknown through several bases, so the cast picks one to make the
// conversion unambiguous. The new object starts with a count of 1, which passes to the caller.
IUnknown* MakeFilter(const void*) { return static_cast<IBaseFilter*>(new CaptureFilter()); }

ClassFactory g_factory(MakeFilter, nullptr);

}  // namespace

namespace sim {

void AddFilter(CaptureFilter* f)
{
    Lock lock;
    g_filters.push_back(f);
}

void RemoveFilter(CaptureFilter* f)
{
    Lock lock;
    for (size_t i = 0; i < g_filters.size(); ++i)
        if (g_filters[i] == f) {
            g_filters.erase(g_filters.begin() + static_cast<long>(i));
            break;
        }
}

// Succeeds only if a picture is stored under exactly these dimensions and its byte count equals
// the format's image size. On false, out is left untouched; on true it is a copy, so a later
// CapSimSetPicture cannot change it.
bool Picture(const TestFormat& f, std::vector<BYTE>& out)
{
    Lock lock;
    auto it = g_pictures.find(PictureKey{f.width, f.height, f.bitCount});
    if (it == g_pictures.end() || static_cast<long>(it->second.size()) != FormatImageSize(f)) return false;
    out = it->second;
    return true;
}

bool FreeRun(int deviceFlags, DWORD* periodMs)
{
    Lock lock;
    // While no control has decided, the device's own flag counts and the period is 33 ms, about 30
    // samples a second. Afterwards the flag is ignored. The period is written even when the answer
    // is false.
    if (g_freeRun < 0) {
        *periodMs = 33;
        return (deviceFlags & CAPSIM_FREE_RUN) != 0;
    }
    *periodMs = g_period;
    return g_freeRun != 0;
}

void CountSample() { InterlockedIncrement(&g_samples); }
void CountThread(int delta) { InterlockedExchangeAdd(&g_threads, delta); }
void CountSetFormat() { InterlockedIncrement(&g_setFormatCalls); }
void CountStateQuery() { InterlockedIncrement(&g_stateQueries); }

void WaitStateQueryHold()
{
    {
        Lock lock;
        // The arming thread passes even during a hold; otherwise it could block itself on a gate
        // that it is expected to open.
        if (!g_holding || GetCurrentThreadId() == g_holdThread) return;
    }
    InterlockedIncrement(&g_heldQueries);
    // Waits with g_lock already released, because CapSimHoldStateQueries needs that lock to open
    // the gate. The counter around the wait lets a test see how many queries are stuck at this
    // moment.
    WaitForSingleObject(g_stateGate, INFINITE);
    InterlockedDecrement(&g_heldQueries);
}

void NoteStop()
{
    Lock lock;
    // Engages once per arming, and only for a Stop on the arming thread. A Stop from another
    // thread, or a second one during the hold, changes nothing.
    if (!g_holdArmed || g_holding || GetCurrentThreadId() != g_holdThread) return;
    g_holding = true;
    ResetEvent(g_stateGate);
}

bool Settled()
{
    Lock lock;
    return g_settled;
}

void CountFreedInUse() { InterlockedIncrement(&g_freedInUse); }

bool Probing()
{
    Lock lock;
    return g_probing;
}

// Each call overwrites the previous record but leaves stopProbes alone, which adds up until
// CapSimReset.
void RecordLeave(FILTER_STATE state, bool streaming, HRESULT probe)
{
    Lock lock;
    g_leave.recorded = 1;
    g_leave.state = static_cast<long>(state);
    g_leave.streaming = streaming ? 1 : 0;
    g_leave.probe = probe;
}

void RecordStopProbe(HRESULT)
{
    Lock lock;
    ++g_leave.stopProbes;
}
void ModuleAddRef() { InterlockedIncrement(&g_moduleRefs); }
void ModuleRelease() { InterlockedDecrement(&g_moduleRefs); }

}  // namespace sim

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        InitializeCriticalSection(&g_lock);
        // Manual-reset and initially signalled: queries run freely until NoteStop resets it, and
        // one SetEvent releases all the waiting threads.
        g_stateGate = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return g_moduleRefs == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Page classes have factories of their own, so they are sorted out before the filter's class
    // is compared.
    if (sim::IsPageClass(clsid)) return sim::PageClassObject(clsid, iid, out);
    if (clsid != CLSID_KvTestCaptureFilter) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_instance, path, MAX_PATH);
    const std::wstring key = L"CLSID\\" + GuidText(CLSID_KvTestCaptureFilter);
    HKEY h;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
        return SELFREG_E_CLASS;
    SetString(h, nullptr, L"KV Test Capture Filter");
    RegCloseKey(h);
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &h, nullptr))
        return SELFREG_E_CLASS;
    SetString(h, nullptr, path);
    // "Both" lets the filter be created directly in a single-threaded or a multithreaded
    // apartment.
    SetString(h, L"ThreadingModel", L"Both");
    RegCloseKey(h);
    sim::RegisterPages(path);
    CapSimRestoreDevices();
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    CapSimRemoveDevices();
    sim::UnregisterPages();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(CLSID_KvTestCaptureFilter)).c_str());
    return S_OK;
}

CAPSIM_API HRESULT CapSimAddDevice(const wchar_t* key, const wchar_t* friendlyName, const wchar_t* catalogue,
                                   int flags)
{
    if (!key) return E_POINTER;
    HKEY h;
    const std::wstring path = std::wstring(kCategoryInstance) + L"\\" + key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr))
        return E_FAIL;
    // An unregistered device is listed in the category, but its CLSID is one that
    // DllRegisterServer writes no class key for, so creating the filter fails.
    const CLSID& clsid = (flags & CAPSIM_UNREGISTERED) ? CLSID_KvTestUnregistered : CLSID_KvTestCaptureFilter;
    bool ok = SetString(h, L"CLSID", GuidText(clsid)) && SetString(h, kMarker, L"1");
    // A device registered again is what this registration says, nothing of
    // an earlier one: the values it does not set go.
    for (const wchar_t* value : {L"FriendlyName", L"Catalogue", L"Flags"}) RegDeleteValueW(h, value);
    if (friendlyName && !(flags & CAPSIM_NO_FRIENDLY_NAME)) ok = ok && SetString(h, L"FriendlyName", friendlyName);
    if (catalogue) ok = ok && SetString(h, L"Catalogue", catalogue);
    // Flags become words, each followed by a space: free-run with no-pages gives "free-run
    // no-pages ". CAPSIM_UNREGISTERED and CAPSIM_NO_FRIENDLY_NAME get no word, since they take
    // effect in this function.
    std::wstring names;
    if (flags & CAPSIM_REFUSE_CONNECTED) names += L"refuse-connected ";
    if (flags & CAPSIM_FREE_RUN) names += L"free-run ";
    if (flags & CAPSIM_NO_CONNECT) names += L"no-connect ";
    if (flags & CAPSIM_LARGE_CAPS) names += L"large-caps ";
    if (flags & CAPSIM_NO_PAGES) names += L"no-pages ";
    if (flags & CAPSIM_HUGE_CAPS) names += L"huge-caps ";
    if (flags & CAPSIM_UNSETTLED) names += L"unsettled ";
    if (!names.empty()) ok = ok && SetString(h, L"Flags", names);
    RegCloseKey(h);
    return ok ? S_OK : E_FAIL;
}

CAPSIM_API void CapSimRemoveDevices()
{
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kCategoryInstance, 0, KEY_READ | KEY_WRITE, &h)) return;
    // Names are collected first and deleted after the loop, because deleting a key during
    // enumeration would shift the indexes and skip entries.
    std::vector<std::wstring> ours;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites len with the length of the name found, so it must be set back
        // to the full buffer size on every pass.
        DWORD len = 256;
        if (RegEnumKeyExW(h, i, name, &len, nullptr, nullptr, nullptr, nullptr)) break;
        HKEY sub;
        if (RegOpenKeyExW(h, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            // Only keys bearing the marker are ours; other devices in the same category stay.
            if (RegQueryValueExW(sub, kMarker, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                ours.push_back(name);
            RegCloseKey(sub);
        }
    }
    for (const std::wstring& n : ours) RegDeleteTreeW(h, n.c_str());
    RegCloseKey(h);
}

CAPSIM_API void CapSimRestoreDevices()
{
    CapSimRemoveDevices();
    CapSimAddDevice(kDefaultDevice, kDefaultDevice, L"standard", CAPSIM_FREE_RUN);
}

CAPSIM_API void CapSimReset()
{
    // Opens the gate first, so that queries still waiting from an earlier test go on.
    CapSimHoldStateQueries(FALSE);
    Lock lock;
    g_settled = false;
    g_pictures.clear();
    // Zero, not -1: after a reset no device runs freely, whatever its flag, until CapSimSetFreeRun
    // turns it on. g_threads and g_heldQueries are not reset, as they count what is going on now.
    g_freeRun = 0;
    g_period = 0;
    g_samples = 0;
    g_setFormatCalls = 0;
    g_stateQueries = 0;
    g_leave = CAPSIM_LEAVE{};
    g_probing = false;
}

CAPSIM_API void CapSimSetProbes(BOOL on)
{
    Lock lock;
    g_probing = on != FALSE;
}

CAPSIM_API void CapSimSetPicture(long width, long height, long bitCount, const void* data, long size)
{
    Lock lock;
    std::vector<BYTE>& p = g_pictures[PictureKey{width, height, bitCount}];
    // Replaces any earlier picture of the same key. A zero or negative size stores an empty one.
    p.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + (size > 0 ? size : 0));
}

CAPSIM_API void CapSimSetFreeRun(BOOL on, DWORD periodMs)
{
    Lock lock;
    g_freeRun = on ? 1 : 0;
    g_period = periodMs;
}

CAPSIM_API long CapSimDeliver(long n)
{
    CaptureFilter* f = nullptr;
    {
        Lock lock;
        if (g_filters.empty()) return 0;
        f = g_filters.back();
        // The list holds no reference, so this one keeps the newest filter through the loop.
        // Delivery runs outside g_lock so that other threads can still report meanwhile.
        f->AddRef();
    }
    long done = 0;
    for (long i = 0; i < n; ++i)
        if (f->DeliverOne() == S_OK) ++done;
    f->Release();
    return done;
}

CAPSIM_API IFilterGraph* CapSimJoinedGraph()
{
    Lock lock;
    for (size_t i = g_filters.size(); i-- > 0;) {
        IFilterGraph* g = g_filters[i]->Graph();
        if (g) {
            g->AddRef();
            return g;
        }
        return nullptr;
    }
    return nullptr;
}

CAPSIM_API long CapSimLiveFilters()
{
    Lock lock;
    return static_cast<long>(g_filters.size());
}

CAPSIM_API long CapSimSamplesDelivered() { return g_samples; }
CAPSIM_API long CapSimStreamingThreads() { return g_threads; }
CAPSIM_API long CapSimSetFormatCalls() { return g_setFormatCalls; }
CAPSIM_API long CapSimStateQueries() { return g_stateQueries; }

CAPSIM_API void CapSimHoldStateQueries(BOOL on)
{
    Lock lock;
    g_holdArmed = on != FALSE;
    g_holdThread = on ? GetCurrentThreadId() : 0;
    g_holding = false;
    // Opens the gate when arming too: a new arming ends any hold in progress and waits for the
    // next Stop.
    SetEvent(g_stateGate);
}

CAPSIM_API long CapSimHeldStateQueries() { return g_heldQueries; }

CAPSIM_API void CapSimSettle()
{
    Lock lock;
    g_settled = true;
}

CAPSIM_API long CapSimFiltersFreedInUse() { return g_freedInUse; }

CAPSIM_API void CapSimLastLeave(CAPSIM_LEAVE* leave)
{
    Lock lock;
    if (leave) *leave = g_leave;
}
