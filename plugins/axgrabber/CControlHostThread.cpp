#include "CControlHostThread.h"
#include <ole2.h>
#include "ModuleLock.h"

namespace {

typedef BOOL(WINAPI* AtlAxWinInitFn)();
typedef HRESULT(WINAPI* AtlAxGetControlFn)(HWND, IUnknown**);

// The container window class and its control lookup, from the class
// library's run-time DLL by ordinal. The DLL stays loaded for the process:
// the window class it registers keeps pointing into it.
struct AtlAxEntries {
    AtlAxWinInitFn init = nullptr;
    AtlAxGetControlFn getControl = nullptr;
};

AtlAxEntries LoadAtlAx()
{
    AtlAxEntries e;
    HMODULE atl = LoadLibraryA("atl.dll");
    if (!atl) return e;
    e.init = reinterpret_cast<AtlAxWinInitFn>(reinterpret_cast<void*>(GetProcAddress(atl, MAKEINTRESOURCEA(42))));
    e.getControl =
        reinterpret_cast<AtlAxGetControlFn>(reinterpret_cast<void*>(GetProcAddress(atl, MAKEINTRESOURCEA(47))));
    return e;
}

// Registers the container class. A class that exists already (every call
// after the first in a process) is as good as a new one.
bool RegisterContainerClass(const AtlAxEntries& atl)
{
    if (!atl.init || !atl.getControl) return false;
    if (atl.init()) return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Creation and message loop; the apartment is entered and left by the caller.
DWORD HostControl(CONTROL_HOST_PARAMS* params)
{
    const AtlAxEntries atl = LoadAtlAx();
    if (!RegisterContainerClass(atl)) return 0;
    HWND window = CreateWindowExW(0, L"AtlAxWin", params->progId, 0, 0, 0, 10, 10, nullptr, nullptr,
                                  ModuleLock::Instance(), nullptr);
    if (!window) return 0;
    IUnknown* container = nullptr;
    HRESULT hr = atl.getControl(window, &container);
    if (SUCCEEDED(hr) && container) {
        hr = container->QueryInterface(*params->iid, params->control);
        container->Release();
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        DestroyWindow(window);
        return 0;
    }

    params->success = 1;
    SetEvent(params->creationEvent);

    MSG msg;
    for (;;) {
        BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        if (r == 0) break;
        if (r == -1) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The container releases the control from its site.
    DestroyWindow(window);
    return 1;
}

}  // namespace

DWORD WINAPI ControlHostThreadProc(LPVOID p)
{
    CONTROL_HOST_PARAMS* params = static_cast<CONTROL_HOST_PARAMS*>(p);
    HMODULE module = params->module;
    params->success = 0;
    DWORD result = 0;
    if (SUCCEEDED(CoInitialize(nullptr))) {
        result = HostControl(params);
        CoUninitialize();
    }
    // After a failure the creator waits for this thread; after a success it
    // was signalled before the loop.
    if (!result) SetEvent(params->creationEvent);
    // The thread keeps the DLL loaded until its very last instruction.
    if (module) FreeLibraryAndExitThread(module, result);
    return result;
}

CControlHostThread::CControlHostThread(const wchar_t* progId, const IID& iid)
{
    m_params.progId = progId;
    m_params.iid = &iid;
}

CControlHostThread::~CControlHostThread()
{
    Stop();
}

void CControlHostThread::WaitForCreation()
{
    // The creation may send to this thread's windows (a control that tells
    // every top-level window of itself): the wait handles sent messages, as
    // the wait for the thread's end does. A duplicate of the event is waited
    // on and closed by the same waiter.
    HANDLE event = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), m_creationEvent.Get(), GetCurrentProcess(), &event, SYNCHRONIZE,
                         FALSE, 0)) {
        WaitForSingleObject(m_creationEvent.Get(), INFINITE);
        return;
    }
    CThreadHandle waiter;
    waiter.Attach(event);
    waiter.Wait();
}

int CControlHostThread::Start(void** control)
{
    if (m_started) return 0;
    if (!m_creationEvent.CreateManualReset()) return 0;
    m_params.creationEvent = m_creationEvent.Get();
    m_params.control = control;
    m_params.success = 0;
    m_params.module = CThreadHandle::HoldModule();
    HANDLE thread = CreateThread(nullptr, 0, &ControlHostThreadProc, &m_params, 0, &m_threadId);
    if (!thread) {
        if (m_params.module) FreeLibrary(m_params.module);
        m_creationEvent.Close();
        m_threadId = static_cast<DWORD>(-1);
        return 0;
    }
    m_thread.Attach(thread);
    WaitForCreation();
    if (!m_params.success) {
        // The thread has left its apartment; it ends now.
        m_thread.Wait();
        m_thread.Close();
        m_creationEvent.Close();
        m_threadId = static_cast<DWORD>(-1);
        return 0;
    }
    m_started = 1;
    return 1;
}

int CControlHostThread::Stop()
{
    if (!m_started) return 0;
    PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    m_thread.Wait();
    m_thread.Close();
    m_creationEvent.Close();
    m_threadId = static_cast<DWORD>(-1);
    m_started = 0;
    return 1;
}
