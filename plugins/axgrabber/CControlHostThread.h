// The worker thread that hosts a frame-grabber control: it creates the control
// inside a hidden container window in an apartment of its own, hands the
// control's dual interface back and pumps the thread's messages until it is
// told to quit. A member of the plug-in object, not a COM object.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include "CEventHandle.h"
#include "CThreadHandle.h"

// The block the thread receives.
struct CONTROL_HOST_PARAMS {
    HANDLE creationEvent;   // signalled once creation succeeded or failed
    void** control;         // receives the control's dual interface
    int success;            // written before the event is signalled
    const wchar_t* progId;  // the control the container creates
    const IID* iid;         // the dual interface asked for
    HMODULE module;         // the DLL reference the thread drops when it ends
};

DWORD WINAPI ControlHostThreadProc(LPVOID params);

class CControlHostThread {
public:
    CControlHostThread(const wchar_t* progId, const IID& iid);
    virtual ~CControlHostThread();
    CControlHostThread(const CControlHostThread&) = delete;
    CControlHostThread& operator=(const CControlHostThread&) = delete;

    // Starts the thread and waits until it has created the control (true, and
    // *control set) or failed (false; the thread has ended).
    int Start(void** control);
    // Ends a started thread: the control's window goes and the thread leaves
    // its apartment. 1 when a running thread was stopped, 0 when none runs.
    int Stop();

private:
    // Waits for the creation event, handling messages sent to this thread.
    void WaitForCreation();

    int m_started = 0;
    CEventHandle m_creationEvent;
    CThreadHandle m_thread;
    DWORD m_threadId = static_cast<DWORD>(-1);
    CONTROL_HOST_PARAMS m_params = {};
};
