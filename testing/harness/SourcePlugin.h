// What the tests of the file-source plug-ins share: whole-file helpers, a
// watchdog that fails a hanging run, the heap check, and an image-source
// plug-in created and opened in the host's call order.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "PluginHost.h"
#include "MemoryStream.h"
#include "HeapCheck.h"

namespace host {

inline HRESULT Itf(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(h, nullptr);
    out.resize(size);
    DWORD got = 0;
    if (size) ReadFile(h, out.data(), size, &got, nullptr);
    out.resize(got);
    CloseHandle(h);
    return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& data)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = data.empty() || WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
    CloseHandle(h);
    return ok && done == data.size();
}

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

// An image-source plug-in as the host drives it: created, initialised,
// device listed and opened.
struct SourcePlugin {
    ComPtr<IDevicePlugin> dev;
    ComPtr<IImageSource> src;
    ComPtr<IPluginErrorText> err;

    HRESULT CreateSource(REFCLSID clsid, bool initialize, bool open)
    {
        HRESULT hr = host::Create(clsid, dev);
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
    HRESULT LoadBytes(const std::vector<uint8_t>& bytes)
    {
        MemoryStream* s = MemoryStream::Create(bytes);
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

}  // namespace host
