// What the capture plug-in's tests share: the device set of the scope, the
// plug-in created and opened as the host does, the ffmpeg-made pictures and
// small helpers over the test capture device.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <dshow.h>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>
#include "CaptureSim.h"
#include "ComEnvironment.h"
#include "CrashExit.h"
#include "SourcePlugin.h"
#include "TestWindow.h"

namespace dsw {

// Samples come only when a test delivers them or turns free-running on. No
// test may leave a capture filter freed under a call still inside it (the
// test device keeps such a filter and counts it instead of crashing).
struct ManualDelivery : ::testing::Environment {
    void SetUp() override { CapSimReset(); }
    void TearDown() override
    {
        EXPECT_EQ(CapSimFiltersFreedInUse(), 0) << "a capture filter was freed while a thread was still inside it";
    }
};
inline ::testing::Environment* const manualDelivery = ::testing::AddGlobalTestEnvironment(new ManualDelivery);

// {4af13c37-d19e-40bd-841a-d650cbc9837f}
const CLSID CLSID_KvdswPluginImpl = {0x4af13c37, 0xd19e, 0x40bd, {0x84, 0x1a, 0xd6, 0x50, 0xcb, 0xc9, 0x83, 0x7f}};

// Status results of the plug-in.
inline HRESULT Itf(unsigned id) { return host::Itf(id); }
const char kSucceeded[] = "The operation succeeded.";
const char kNotOpen[] = "A device is not currently open.";
const char kNullPointer[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadDevice[] = "The supplied device id is invalid.";

// Format indexes of the "standard" catalogue.
enum StandardFormat : long {
    kRgb30x20 = 0,      // 24-bit, rows padded from 90 to 92 bytes
    kPalette32x24 = 1,  // 8-bit with a colour table
    kGray30x20 = 2,     // 8-bit without a colour table, rows padded to 32 bytes
    kRgb16 = 3,         // 16-bit
    kNv12 = 4,          // 12-bit
    kTopDown32x24 = 5,  // 24-bit, negative height
    kRgb640x480 = 6,
    kStandardCount = 7,
};

struct Device {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* catalogue;
    int flags;
};

// The devices of a scope; the default device comes back at its end.
class DeviceSet {
public:
    DeviceSet(std::initializer_list<Device> devices)
    {
        CapSimReset();
        CapSimRemoveDevices();
        for (const Device& d : devices) EXPECT_EQ(CapSimAddDevice(d.key, d.name, d.catalogue, d.flags), S_OK);
    }
    ~DeviceSet()
    {
        CapSimRestoreDevices();
        CapSimReset();
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
};

// The plug-in as the host drives it.
struct Plugin : host::SourcePlugin {
    HRESULT Create() { return CreateSource(CLSID_KvdswPluginImpl, true, false); }
    HRESULT Open(const wchar_t* name)
    {
        Bstr n(name);
        return dev->OpenDevice(n.Get());
    }
    // Created and the named device opened; fails the test otherwise.
    static void CreateOpen(Plugin& p, const wchar_t* name)
    {
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Open(name), S_OK) << p.Text();
    }
    std::string Description(long index)
    {
        Bstr text;
        if (FAILED(src->GetMediaTypeDescription(index, text.Put()))) return "<failed>";
        return host::Narrow(text);
    }
    long Active()
    {
        long index = -99;
        src->get_ActiveMediaType(&index);
        return index;
    }
    // Grabs into a buffer of size bytes followed by guard bytes; false when
    // a guard byte changed.
    HRESULT GrabGuarded(std::vector<uint8_t>& out, size_t size, bool* guardsIntact)
    {
        std::vector<uint8_t> buffer(size + 64, 0xCD);
        SYSTEMTIME t;
        HRESULT hr = src->GrabFrame(buffer.data(), &t);
        bool intact = true;
        for (size_t i = size; i < buffer.size(); ++i) intact = intact && buffer[i] == 0xCD;
        *guardsIntact = intact;
        buffer.resize(size);
        out = buffer;
        return hr;
    }
};

// A file of the ffmpeg-made test media.
inline std::vector<uint8_t> Media(const char* name)
{
    return host::ReadBytes(host::ExeDir() + "dswplugin-media\\" + name);
}

// The pixel block of a BMP file (from its bfOffBits to the end).
inline std::vector<uint8_t> BmpPixels(const char* name)
{
    std::vector<uint8_t> file = Media(name);
    if (file.size() < 14) return {};
    const uint32_t offset = file[10] | file[11] << 8 | file[12] << 16 | static_cast<uint32_t>(file[13]) << 24;
    if (offset > file.size()) return {};
    return std::vector<uint8_t>(file.begin() + offset, file.end());
}

// The state of the graph the device joined (State_Stopped when there is none).
inline FILTER_STATE GraphState()
{
    IFilterGraph* graph = CapSimJoinedGraph();
    if (!graph) return State_Stopped;
    IMediaControl* control = nullptr;
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
        control->GetState(100, &state);
        control->Release();
    }
    graph->Release();
    return static_cast<FILTER_STATE>(state);
}

// Waits (bounded) until the graph has come to a stop after StopWhenReady.
inline bool WaitGraphStopped(DWORD ms = 5000)
{
    const DWORD start = GetTickCount();
    while (GraphState() != State_Stopped) {
        if (GetTickCount() - start > ms) return false;
        Sleep(10);
    }
    return true;
}

using host::CrashExit;

// Ids of the threads of this process.
inline std::set<DWORD> ProcessThreads()
{
    std::set<DWORD> ids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e = {};
    e.dwSize = sizeof(e);
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(e.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

inline bool ThreadAlive(DWORD id)
{
    HANDLE h = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!h) return false;
    const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

}  // namespace dsw
