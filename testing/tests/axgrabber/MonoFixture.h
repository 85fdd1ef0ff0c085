// Shared set-up of the monochrome frame-grabber plug-in tests: the registered
// plug-in created through COM, hosting the stand-in control registered beside
// it, driven in the host's call order; a watchdog bounds every test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include <vector>
#include "ComEnvironment.h"
#include "GrabSim.h"
#include "SourcePlugin.h"
#include "LogLines.h"

namespace mono {

// {BF6505AD-69EF-4093-926A-A26822B12CC5}
const CLSID CLSID_Kvmon = {0xBF6505AD, 0x69EF, 0x4093, {0x92, 0x6A, 0xA2, 0x68, 0x22, 0xB1, 0x2C, 0xC5}};
// {0C6C71DD-2A66-46b3-9F84-AF3BA2E1A618}
const GUID LIBID_Kvmon = {0x0C6C71DD, 0x2A66, 0x46b3, {0x9F, 0x84, 0xAF, 0x3B, 0xA2, 0xE1, 0xA6, 0x18}};

const HRESULT kNullPointer = host::Itf(502);
const HRESULT kBadDeviceId = host::Itf(503);
const HRESULT kNoControl = host::Itf(504);
const HRESULT kNotOpen = host::Itf(505);
const HRESULT kAlreadyOpen = host::Itf(506);
const HRESULT kBadWindow = host::Itf(508);
const HRESULT kOutOfRange = host::Itf(512);
const HRESULT kBadGranularity = host::Itf(513);
const HRESULT kLiveRunning = host::Itf(514);
const HRESULT kLiveNotRunning = host::Itf(515);
const HRESULT kControlError = host::Itf(517);
const HRESULT kAcquireError = host::Itf(518);
const HRESULT kQueryFailed = host::Itf(519);
const HRESULT kReadTimeout = host::Itf(520);
const HRESULT kStreamingRunning = host::Itf(524);
const HRESULT kStreamingNotRunning = host::Itf(525);

const char kSucceeded[] = "The operation succeeded.";
const char kNotSupportedText[] = "The invoked method is not supported.";
const char kNullPointerText[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadDeviceIdText[] = "The supplied device id is invalid.";
const char kNotOpenText[] = "A device is not currently open.";
const char kAlreadyOpenText[] = "A device is already open. Please close the open device.";
const char kBadWindowText[] = "The supplied window handle is invalid.";
const char kOutOfRangeText[] = "The value of the argument is out of range.";
const char kBadGranularityText[] = "The granularity of the argument is invalid.";
const char kLiveRunningText[] = "Live video is currently running.";
const char kLiveNotRunningText[] = "Live video is not currently runing.";
const char kQueryFailedText[] = "Internal error: QueryInterface failed.";
const char kReadTimeoutText[] = "The read operation timed out.";
const char kStreamingRunningText[] = "Streaming is already in progress.";
const char kStreamingNotRunningText[] = "Streaming is not currently in progress.";

const DISPID kRoiWidth = 277;
const DISPID kRoiHeight = 278;

// The stand-in's call log as lines; clears it.
inline std::vector<std::string> TakeLog()
{
    int n = GrabSimLog(GRABSIM_MONO, nullptr, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GrabSimLog(GRABSIM_MONO, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    GrabSimClearLog(GRABSIM_MONO);
    return host::SplitLines(text);
}

// Threads of this process now.
inline int ThreadCount()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 e;
    e.dwSize = sizeof(e);
    int n = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == self) ++n;
    CloseHandle(snap);
    return n;
}

// Threads of this process once the platform's own lasting threads exist: the
// first control hosted in a process starts some of the platform's helper
// threads, which stay to the end of the process.
inline int SettledThreadCount(REFCLSID clsid)
{
    ComPtr<IDevicePlugin> dev;
    host::Create(clsid, dev);
    dev.Reset();
    return ThreadCount();
}

// The stored bytes of the stand-in's last frame with its geometry.
struct RawFrame {
    std::vector<BYTE> bytes;
    long stride = 0, rows = 0, number = 0;
};

inline RawFrame LastFrame()
{
    RawFrame f;
    long n = GrabSimLastFrame(GRABSIM_MONO, nullptr, 0, nullptr, nullptr, nullptr);
    f.bytes.resize(static_cast<size_t>(n));
    GrabSimLastFrame(GRABSIM_MONO, f.bytes.data(), n, &f.stride, &f.rows, &f.number);
    return f;
}

// Whether t lies between the local times before and after (inclusive).
inline bool Between(const SYSTEMTIME& before, const SYSTEMTIME& t, const SYSTEMTIME& after)
{
    FILETIME a, x, b;
    if (!SystemTimeToFileTime(&before, &a) || !SystemTimeToFileTime(&t, &x) || !SystemTimeToFileTime(&after, &b))
        return false;
    return CompareFileTime(&a, &x) <= 0 && CompareFileTime(&x, &b) <= 0;
}

// A host buffer with guard bytes on both sides.
struct GuardedBuffer {
    static const size_t kGuard = 64;
    std::vector<BYTE> all;
    size_t size;
    explicit GuardedBuffer(size_t n, BYTE fill = 0xCD) : all(n + 2 * kGuard, 0xA5), size(n)
    {
        std::fill(all.begin() + kGuard, all.begin() + kGuard + n, fill);
    }
    BYTE* data() { return all.data() + kGuard; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (all[i] != 0xA5 || all[kGuard + size + i] != 0xA5) return false;
        return true;
    }
    bool AllEqual(BYTE v) const
    {
        for (size_t i = 0; i < size; ++i)
            if (all[kGuard + i] != v) return false;
        return true;
    }
};

struct MonoPlugin : host::SourcePlugin {
    HRESULT Grab(void* buffer, SYSTEMTIME* time = nullptr)
    {
        SYSTEMTIME t;
        return src->GrabFrame(buffer, time ? time : &t);
    }
    // A grab whose time stamp must be the local time of the call.
    HRESULT GrabStampedNow(void* buffer, bool* stampedNow)
    {
        SYSTEMTIME before, t = {}, after;
        GetLocalTime(&before);
        HRESULT hr = src->GrabFrame(buffer, &t);
        GetLocalTime(&after);
        *stampedNow = Between(before, t, after);
        return hr;
    }
    long Get(HRESULT (STDMETHODCALLTYPE IImageSource::*getter)(long*))
    {
        long v = -12345;
        EXPECT_EQ((src.Get()->*getter)(&v), S_OK);
        return v;
    }
};

class MonoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GrabSimReset();
        GrabSimClearLog(GRABSIM_MONO);
    }
    void TearDown() override
    {
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
        // The object took its control, thread and frames with it.
        EXPECT_EQ(GrabSimControlsAlive(), 0);
        EXPECT_EQ(GrabSimFramesAlive(), 0);
        EXPECT_TRUE(host::HeapsValid());
    }
    // Created, initialised and (when open) the first board opened.
    void Make(bool open = true)
    {
        ASSERT_EQ(p.CreateSource(CLSID_Kvmon, true, open), S_OK);
        TakeLog();
    }
    // Streaming started and paused once `frames` frames went out; the newest
    // frame delivered is then the stand-in's last frame.
    void StreamFrames(long frames)
    {
        GrabSimSetFramePeriod(GRABSIM_MONO, 1);
        ASSERT_EQ(p.src->StartStreaming(), S_OK);
        const long start = GrabSimFramesMade(GRABSIM_MONO);
        while (GrabSimFramesMade(GRABSIM_MONO) < start + frames) Sleep(1);
        Settle();
    }
    // A grab that is a single acquisition of the control (not streaming).
    void ExpectSingleAcquisition()
    {
        GuardedBuffer buffer(static_cast<size_t>(GrabSimProperty(GRABSIM_MONO, kRoiWidth)) *
                             static_cast<size_t>(GrabSimProperty(GRABSIM_MONO, kRoiHeight)));
        TakeLog();
        EXPECT_EQ(p.Grab(buffer.data()), S_OK);
        const std::vector<std::string> log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "Acquire(-1,1,0)");
        EXPECT_TRUE(buffer.GuardsIntact());
    }
    // Pauses streaming and waits until the control's thread has finished the
    // frame it was making (a fired event is handled after it).
    void Settle()
    {
        GrabSimPauseStreaming(GRABSIM_MONO, 1);
        GrabSimFireMalformed(GRABSIM_MONO, 4);
    }

    host::Watchdog m_watchdog{60000, "mono plug-in test"};
    MonoPlugin p;
};

}  // namespace mono
