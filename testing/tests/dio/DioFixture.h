// Shared set-up of the digital-I/O plug-in tests: the registered plug-in
// created through COM over the stand-in QNDAAPI32 loaded beside it.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "CallLog.h"
#include "ComEnvironment.h"
#include "PluginHost.h"
#include "LogLines.h"
#include "QnSim.h"

namespace dio {

// {fac63549-c5b2-4f6d-9ec1-941e0d5c6b00}
const CLSID CLSID_Kvdio = {0xfac63549, 0xc5b2, 0x4f6d, {0x9e, 0xc1, 0x94, 0x1e, 0x0d, 0x5c, 0x6b, 0x00}};
// {50A7CC52-75FB-4012-8166-B368E4B340D2}
const GUID LIBID_Kvdio = {0x50A7CC52, 0x75FB, 0x4012, {0x81, 0x66, 0xB3, 0x68, 0xE4, 0xB3, 0x40, 0xD2}};

const HRESULT kNullPointer = static_cast<HRESULT>(0x80040201);
const HRESULT kBadDeviceId = static_cast<HRESULT>(0x80040202);
const HRESULT kAlreadyOpen = static_cast<HRESULT>(0x80040203);
const HRESULT kNotOpen = static_cast<HRESULT>(0x80040204);
const HRESULT kNotSupported = static_cast<HRESULT>(0x80040205);
const HRESULT kTimedOut = static_cast<HRESULT>(0x80040206);

const char kSucceeded[] = "The operation succeeded.";
const char kNullPointerText[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadDeviceIdText[] = "The supplied device id is invalid.";
const char kAlreadyOpenText[] = "A device is already open. Please close the open device.";
const char kNotOpenText[] = "A device is not currently open.";
const char kNotSupportedText[] = "The invoked method is not supported.";
const char kTimedOutText[] = "The read operation timed out.";

// The stand-in's call log as lines; clears it.
inline std::vector<std::string> TakeLog()
{
    return host::TakeCallLog(QnSimLog, QnSimClearLog);
}

inline double NowMs()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Waits (up to ms) until the named board's input operation runs with a handler.
inline bool WaitUntilRunning(const char* board, DWORD ms = 10000)
{
    const double end = NowMs() + ms;
    while (!QnSimOperationRunning(board)) {
        if (NowMs() > end) return false;
        Sleep(1);
    }
    return true;
}

// One plug-in object with its three interfaces.
struct Plugin {
    ComPtr<IDevicePlugin> dev;
    ComPtr<IDigitalIO> io;
    ComPtr<IPluginErrorText> err;

    HRESULT Create()
    {
        HRESULT hr = host::Create(CLSID_Kvdio, dev);
        if (FAILED(hr)) return hr;
        hr = dev.As(IID_IDigitalIO, io);
        if (FAILED(hr)) return hr;
        return dev.As(IID_IPluginErrorText, err);
    }
    HRESULT Open(const wchar_t* name) { return dev->OpenDevice(Bstr(name).Get()); }
    std::string Text() { return host::LastText(dev.Get()); }
    void Release()
    {
        err.Reset();
        io.Reset();
        dev.Reset();
    }
};

// COM for the test thread, for the whole run.
// Each test starts from the stand-in's default boards with a fresh object
// and ends with every library handle given back.
class DioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QnSimReset();
        ASSERT_EQ(p.Create(), S_OK);
        QnSimClearLog();
    }
    void TearDown() override
    {
        p.Release();
        EXPECT_EQ(QnSimOpenHandles(), 0) << "library handles left open";
        QnSimReset();
    }

    Plugin p;
};

}  // namespace dio
