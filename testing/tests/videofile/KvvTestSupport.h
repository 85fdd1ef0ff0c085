// Shared helpers of the video-file tests: media paths, file bytes, the
// plug-in created and opened in the host's call order, settings streams.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "PluginHost.h"
#include "MemoryStream.h"
#include "FileBytes.h"
#include "HeapCheck.h"

namespace kvvtest {

// {293A5718-0B23-4c6a-A51D-4FDF07275583}
const CLSID CLSID_Kvkvv = {0x293A5718, 0x0B23, 0x4c6a, {0xA5, 0x1D, 0x4F, 0xDF, 0x07, 0x27, 0x55, 0x83}};
// {F01938C7-4138-40cd-9051-DF1E655F3758}
const GUID LIBID_Kvkvv = {0xF01938C7, 0x4138, 0x40cd, {0x90, 0x51, 0xDF, 0x1E, 0x65, 0x5F, 0x37, 0x58}};

inline HRESULT Itf(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }

// Test media written by kvv_files.py make-media, relative to the test folder.
inline std::string Media(const std::string& name) { return "videofile-media\\" + name; }

// The frames of a raw media file (each frameSize bytes, bottom row first).
inline std::vector<std::vector<uint8_t>> Frames(const std::string& rawName, size_t frameSize)
{
    std::vector<uint8_t> raw = ReadFileBytes(Media(rawName));
    std::vector<std::vector<uint8_t>> out;
    for (size_t off = 0; frameSize && off + frameSize <= raw.size(); off += frameSize)
        out.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(off),
                         raw.begin() + static_cast<std::ptrdiff_t>(off + frameSize));
    return out;
}

// The settings stream form: 100-byte tag, int32 version, 260-byte path, int32 loop.
inline std::vector<uint8_t> SettingsBytes(const std::string& path, int32_t loop, const char* tag = "KVV File",
                                          int32_t version = 1)
{
    std::vector<uint8_t> out(368, 0);
    memcpy(out.data(), tag, strlen(tag));
    memcpy(out.data() + 100, &version, 4);
    memcpy(out.data() + 104, path.data(), path.size() < 260 ? path.size() : 260);
    memcpy(out.data() + 364, &loop, 4);
    return out;
}

// The plug-in as the host drives it: created, initialised, device listed and opened.
struct Plugin {
    ComPtr<IDevicePlugin> dev;
    ComPtr<IImageSource> src;
    ComPtr<IPluginErrorText> err;

    HRESULT Create(bool initialize = true, bool open = true)
    {
        HRESULT hr = host::Create(CLSID_Kvkvv, dev);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = dev.As(IID_IImageSource, src))) return hr;
        if (FAILED(hr = dev.As(IID_IPluginErrorText, err))) return hr;
        if (initialize && FAILED(hr = dev->Initialize(0))) return hr;
        if (!open) return S_OK;
        Bstr name;
        if (FAILED(hr = dev->GetDeviceName(name.Put(), 0))) return hr;
        return dev->OpenDevice(name.Get());
    }
    std::string Text() { return host::LastText(dev.Get()); }
    // Loads settings naming path (relative to the test folder) through a stream.
    HRESULT Load(const std::string& path, int32_t loop = 0)
    {
        MemoryStream* s = MemoryStream::Create(SettingsBytes(path, loop));
        HRESULT hr = src->LoadSettings(s);
        s->Release();
        return hr;
    }
    std::vector<uint8_t> Save(HRESULT* result = nullptr)
    {
        MemoryStream* s = MemoryStream::Create();
        HRESULT hr = src->SaveSettings(s);
        if (result) *result = hr;
        std::vector<uint8_t> out = s->Data();
        s->Release();
        return out;
    }
    HRESULT Grab(std::vector<uint8_t>& buffer, size_t size)
    {
        buffer.assign(size, 0xCD);
        SYSTEMTIME t;
        return src->GrabFrame(buffer.data(), &t);
    }
};

// Ends the process with a failure when a scope takes longer than its limit
// (a hang must fail the test, not stall the run).
class Watchdog {
public:
    Watchdog(DWORD ms, const char* what) : m_ms(ms), m_what(what)
    {
        m_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
    }
    ~Watchdog()
    {
        SetEvent(m_done);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_done);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Run(LPVOID p)
    {
        Watchdog* w = static_cast<Watchdog*>(p);
        if (WaitForSingleObject(w->m_done, w->m_ms) == WAIT_TIMEOUT) {
            fprintf(stderr, "WATCHDOG: %s did not finish within %lu ms\n", w->m_what, w->m_ms);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 99);
        }
        return 0;
    }
    DWORD m_ms;
    const char* m_what;
    HANDLE m_done = nullptr;
    HANDLE m_thread = nullptr;
};

}  // namespace kvvtest
