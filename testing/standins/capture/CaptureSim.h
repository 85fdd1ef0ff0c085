// Test controls of the test capture device KvTestCapture.dll: the set of
// video capture devices under the system's category, the pictures its
// samples carry, delivery of samples, and what the test observes (the graph
// a device joined, live filters, delivered samples, streaming threads).
#pragma once
#include <windows.h>
#include <strmif.h>

#ifdef CAPSIM_BUILDING
#define CAPSIM_API extern "C"
#else
#define CAPSIM_API extern "C" __declspec(dllimport)
#endif

// {6C1E0C71-3A57-4D2B-9E39-3F3C2C2B7D10}: the capture filter class.
static const CLSID CLSID_KvTestCaptureFilter =
    {0x6c1e0c71, 0x3a57, 0x4d2b, {0x9e, 0x39, 0x3f, 0x3c, 0x2c, 0x2b, 0x7d, 0x10}};
// {6C1E0C72-3A57-4D2B-9E39-3F3C2C2B7D10}: a class no one registers.
static const CLSID CLSID_KvTestUnregistered =
    {0x6c1e0c72, 0x3a57, 0x4d2b, {0x9e, 0x39, 0x3f, 0x3c, 0x2c, 0x2b, 0x7d, 0x10}};

// Flags of a device (the "Flags" text of its instance key holds their names).
enum : int {
    CAPSIM_REFUSE_CONNECTED = 0x1,  // SetFormat refused while the pin is connected
    CAPSIM_UNREGISTERED = 0x2,      // the instance names a class that is not registered
    CAPSIM_NO_FRIENDLY_NAME = 0x4,  // the instance key has no FriendlyName
    CAPSIM_FREE_RUN = 0x8,          // delivers 30 samples a second by itself until a
                                    // test control decides (CapSimReset, CapSimSetFreeRun)
    CAPSIM_NO_CONNECT = 0x10,       // the pin connects to nothing
    CAPSIM_LARGE_CAPS = 0x20,       // capability structures of 1024 bytes, all written
    CAPSIM_NO_PAGES = 0x40,         // neither filter nor pin offers ISpecifyPropertyPages
    CAPSIM_HUGE_CAPS = 0x80,        // reports capability structures of 0x7FFFFFFF bytes
    CAPSIM_UNSETTLED = 0x100,       // never settles in a state: GetState waits out its
                                    // time (100 ms at most) and answers VFW_S_STATE_INTERMEDIATE
                                    // (until CapSimSettle)
};

// The bytes of the probe samples (CapSimSetProbes).
enum : BYTE { CAPSIM_PROBE_BYTE = 0xA5, CAPSIM_STOP_PROBE_BYTE = 0x5A };

// {6C1E0C73-...}, {6C1E0C74-...}: the first and second property page of the
// capture pin; {6C1E0C75-...}: the filter's page.
static const CLSID CLSID_KvTestPinPage1 =
    {0x6c1e0c73, 0x3a57, 0x4d2b, {0x9e, 0x39, 0x3f, 0x3c, 0x2c, 0x2b, 0x7d, 0x10}};
static const CLSID CLSID_KvTestPinPage2 =
    {0x6c1e0c74, 0x3a57, 0x4d2b, {0x9e, 0x39, 0x3f, 0x3c, 0x2c, 0x2b, 0x7d, 0x10}};
static const CLSID CLSID_KvTestFilterPage =
    {0x6c1e0c75, 0x3a57, 0x4d2b, {0x9e, 0x39, 0x3f, 0x3c, 0x2c, 0x2b, 0x7d, 0x10}};

// What the device's property pages do. The pages are titled "Pin Page 1",
// "Pin Page 2" and "Filter Page"; their log names are pin1, pin2, filter.
struct CAPSIM_PAGES {
    long pinPages;            // 0 to 2 pages of the capture pin
    long filterPages;         // 0 or 1 page of the filter
    SIZE pinSize;             // size in pixels the pin's pages report
    SIZE filterSize;          // size in pixels the filter's page reports
    BOOL dirtyOnActivate;     // a page turns dirty (and tells its site) when activated
    long applyFormat;         // >= 0: Apply of a pin page sets that capability as the format
    BOOL uncreatableFilter;   // the filter names a page class no one registers
    BOOL uncreatablePin;      // the pin names a page class no one registers
};
// Back to the defaults (one pin page, one filter page, 200 x 150 pixels,
// nothing dirty, no format) and an empty log.
CAPSIM_API void CapSimResetPages();
CAPSIM_API void CapSimSetPages(const CAPSIM_PAGES* pages);
// Every call the pages received since the last reset, one "name:Call" line
// each ("pin1:Activate", "filter:Show 5", "pin1:Locale 800" as Activate reads
// its site's locale in hex).
CAPSIM_API long CapSimPageLog(char* buffer, long size);

// Adds a device instance key named key under the video capture category:
// friendly name, catalogue of formats ("standard", "empty", "one", "three",
// "hundred", "hundredone", "nomatch", "gray16", "badblock", "bench",
// "videoinfo2", "other", "y800", "hugeframe", or "hostile:<seed>": random
// formats, blocks, capability structure size and sample lengths from seed).
CAPSIM_API HRESULT CapSimAddDevice(const wchar_t* key, const wchar_t* friendlyName, const wchar_t* catalogue,
                                   int flags);
// Removes every device instance this DLL added (default device included).
CAPSIM_API void CapSimRemoveDevices();
// Back to the registered state: the one default device "KV Test Camera",
// free-running.
CAPSIM_API void CapSimRestoreDevices();

// Manual delivery for every device (the devices' own free-run flag no longer
// counts), no pictures, counters zero.
CAPSIM_API void CapSimReset();
// The bytes every sample of a format of that geometry carries (DIB layout
// of the format: rows padded to 4 bytes, bottom-up unless height < 0). Formats
// without a picture carry a counting pattern. size must equal the format's
// image size to be used.
CAPSIM_API void CapSimSetPicture(long width, long height, long bitCount, const void* data, long size);
// Running filters deliver samples by themselves (on), as fast as they can
// (period 0) or one every period ms, or only through CapSimDeliver (off),
// whatever their devices' flags; applies from the next Run.
CAPSIM_API void CapSimSetFreeRun(BOOL on, DWORD periodMs);
// Delivers exactly n samples now from the calling thread through the running
// filter created last; the number delivered.
CAPSIM_API long CapSimDeliver(long n);

// The graph the last created filter still alive has joined (a new
// reference; null when none).
CAPSIM_API IFilterGraph* CapSimJoinedGraph();
CAPSIM_API long CapSimLiveFilters();
CAPSIM_API long CapSimSamplesDelivered();
CAPSIM_API long CapSimStreamingThreads();
CAPSIM_API long CapSimSetFormatCalls();
// GetState calls the filters received since the last reset.
CAPSIM_API long CapSimStateQueries();

// Turned on, the hold engages at the next Stop a filter receives on the
// thread that turned it on (the host stopping its graph); from then on a
// GetState call made on any other thread (a worker of the graph's own)
// waits at its start until the hold is turned off (CapSimReset turns it off
// as well). The graph's own lock stays free until the hold engages, so the
// host's stop gets through first. The number of calls waiting there now.
CAPSIM_API void CapSimHoldStateQueries(BOOL on);
CAPSIM_API long CapSimHeldStateQueries();
// From now on (until CapSimReset) filters of unsettled devices settle: their
// GetState answers as any other filter's does.
CAPSIM_API void CapSimSettle();
// Filters whose last reference went while a GetState call was still inside
// them, since the process started (never reset). Such a filter is not freed
// under the call: it is kept until the call has left, so the fault is
// counted here instead of bringing the process down.
CAPSIM_API long CapSimFiltersFreedInUse();

// Probes (off after CapSimReset): while on, a filter that is stopped from a
// running or paused state first offers downstream a sample of its current
// format's size filled with CAPSIM_STOP_PROBE_BYTE, and a filter whose pin is
// disconnected from the graph's chain notes its state and offers one filled
// with CAPSIM_PROBE_BYTE. A test tells from the bytes its listener received
// which of them got through.
CAPSIM_API void CapSimSetProbes(BOOL on);
// What the device saw at the last disconnection of its pin while probes were
// on (cleared by CapSimReset): its state, whether its streaming thread still
// ran, the downstream pin's answers to the probes.
struct CAPSIM_LEAVE {
    long recorded;
    long state;       // FILTER_STATE
    long streaming;
    HRESULT probe;
    long stopProbes;  // stop probes offered since the reset
};
CAPSIM_API void CapSimLastLeave(CAPSIM_LEAVE* leave);
