// Shared set-up of the KVAQN plug-in tests: the registered plug-in created
// through COM over the registered stand-in control, the stand-in's boards
// and call log, and the ids and texts of the plug-in's status table.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "CallLog.h"
#include "ComEnvironment.h"
#include "HeapCheck.h"
#include "PluginHost.h"
#include "SourcePlugin.h"
#include "KvqSim.h"

namespace kvaqn {

// {782C823D-F9B7-11D3-8ADA-00A0C9A580D6}
const CLSID CLSID_Kvaqn = {0x782C823D, 0xF9B7, 0x11D3, {0x8A, 0xDA, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};
// {782C8230-F9B7-11D3-8ADA-00A0C9A580D6}
const GUID LIBID_Kvaqn = {0x782C8230, 0xF9B7, 0x11D3, {0x8A, 0xDA, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};

inline HRESULT Itf(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }

const HRESULT kNullPointer = Itf(402);
const HRESULT kBadDeviceId = Itf(403);
const HRESULT kNoControl = Itf(404);
const HRESULT kNotOpen = Itf(405);
const HRESULT kAlreadyOpen = Itf(406);
const HRESULT kCreateFailed = Itf(407);
const HRESULT kBadWindow = Itf(408);
const HRESULT kNoMemory = Itf(411);
const HRESULT kOutOfRange = Itf(412);
const HRESULT kBadGranularity = Itf(413);
const HRESULT kLiveRunning = Itf(414);
const HRESULT kLiveNotRunning = Itf(415);
const HRESULT kControlError = Itf(417);
const HRESULT kNeed16 = Itf(418);
const HRESULT kNeed8 = Itf(419);

const char kSucceeded[] = "The operation succeeded.";
const char kNotSupportedText[] = "The invoked method is not supported.";
const char kNullPointerText[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadDeviceIdText[] = "The supplied device id is invalid.";
const char kNoControlText[] = "KVAQN object not created. Please make sure that KV-Active Ostrane is installed.";
const char kNotOpenText[] = "A device is not currently open.";
const char kAlreadyOpenText[] = "A device is already open. Please close the open device.";
const char kCreateFailedText[] =
    "Could not create KV-Active Ostrane object. Please make sure that KV-Active Ostrane is installed.";
const char kBadWindowText[] = "The supplied window handle is invalid.";
const char kOutOfRangeText[] = "The value of the argument is out of range.";
const char kBadGranularityText[] = "The granularity of the argument is invalid.";
const char kLiveRunningText[] = "Live video is currently running.";
const char kLiveNotRunningText[] = "Live video is not currently runing.";
const char kNeed16Text[] =
    "The current digital camera settings require a 16-bit grayscale output image. Please change the image type.";
const char kNeed8Text[] =
    "The current digital camera settings require a 8-bit grayscale output image. Please change the image type.";
const char kBadDeviceIndexText[] = "Internal error: DIT_GetDeviceIndex(): Unrecognized device index.";
const char kBadImageIndexText[] = "Internal error: DIT_GetImageIndex(): Unrecognized image index.";

// A read past a frame hits the no-access page after it: the test program
// then ends at once with a message instead of waiting for a debugger.
inline LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e)
{
    fprintf(stderr, "CRASH: exception 0x%08lx at %p\n", e->ExceptionRecord->ExceptionCode,
            e->ExceptionRecord->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 98);
    return EXCEPTION_EXECUTE_HANDLER;
}
inline const LPTOP_LEVEL_EXCEPTION_FILTER previousCrashFilter = SetUnhandledExceptionFilter(ReportCrash);

// Vtable slots of the control, for failure injection.
enum Slot {
    kOpen = 14, kClose = 15, kGetTimeout = 20, kSetTimeout = 21, kGetDeviceType = 22, kGetErrorText = 23,
    kSetFrameFormat = 24, kReleaseFrame = 25, kActivateFrame = 30, kGetBytesPerPixel = 34, kGetFrameBuffer = 41,
    kQueryCapability = 42, kAcquire = 44, kGetInput = 109, kSelectInput = 110, kQueryFeatureFlag = 123,
    kStartPassthrough = 124, kStopPassthrough = 125, kGetInputLineMask = 130, kGetOutputLineMask = 131,
    kIsFeatureSupported = 149, kGetCameraDepth = 188, kGetScaleLimit = 222,
};

using Lines = std::vector<std::string>;

// The stand-in's call log as lines; clears it.
inline Lines TakeLog()
{
    return host::TakeCallLog(KvqSimLog, KvqSimClearLog);
}

inline KvqBoardProfile Profile(long deviceType)
{
    KvqBoardProfile p;
    KvqSimDefaultProfile(deviceType, &p);
    return p;
}

// A fixed-size 64 x 48 board of the type that scales in hardware, 25 to
// 200 % across and 25 to 100 % down.
inline KvqBoardProfile ScalingBoard64x48(long deviceType)
{
    KvqBoardProfile b = Profile(deviceType);
    b.nativeWidth = 64;
    b.nativeHeight = 48;
    b.hardwareScaling = 1;
    const long limits[4] = {25, 200, 25, 100};
    memcpy(b.hScale, limits, sizeof(limits));
    memcpy(b.vScale, limits, sizeof(limits));
    return b;
}

inline void AddBoard(const char* name, const KvqBoardProfile& profile)
{
    KvqSimAddBoard(name, &profile);
}

// The plug-in as the host drives it.
struct Plugin : host::SourcePlugin {
    HRESULT Create(bool initialize = true)
    {
        HRESULT hr = host::Create(CLSID_Kvaqn, dev);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = dev.As(IID_IImageSource, src))) return hr;
        if (FAILED(hr = dev.As(IID_IPluginErrorText, err))) return hr;
        return initialize ? dev->Initialize(0) : S_OK;
    }
    HRESULT Open(const char* name) { return dev->OpenDevice(Bstr(host::Widen(name).c_str()).Get()); }
    long Get(HRESULT (STDMETHODCALLTYPE IImageSource::*getter)(long*))
    {
        long v = -12345;
        EXPECT_EQ((src.Get()->*getter)(&v), S_OK);
        return v;
    }
    void Release()
    {
        err.Reset();
        src.Reset();
        dev.Reset();
    }
};

// Each test starts from a stand-in with no boards and a fresh, initialised
// plug-in object, and ends with the object released and the board closed.
class KvaqnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        watchdog = std::make_unique<host::Watchdog>(60000, "a KVAQN test");
        KvqSimReset();
        ASSERT_EQ(p.Create(), S_OK);
        KvqSimClearLog();
    }
    void TearDown() override
    {
        p.Release();
        EXPECT_EQ(KvqSimBoardOpen(), 0) << "board left open";
        EXPECT_EQ(KvqSimObjects(), 0) << "control object leaked";
        EXPECT_TRUE(host::HeapsValid());
        KvqSimReset();
        watchdog.reset();
    }
    // Adds board name of deviceType and opens it; the log is cleared after.
    void OpenBoard(const char* name, const KvqBoardProfile& profile)
    {
        KvqSimAddBoard(name, &profile);
        ASSERT_EQ(p.Open(name), S_OK) << p.Text();
        KvqSimClearLog();
    }

    std::unique_ptr<host::Watchdog> watchdog;
    Plugin p;
};

}  // namespace kvaqn
