#include "CThreadHandle.h"
#include <objbase.h>
#include "ModuleLock.h"

CThreadHandle::~CThreadHandle()
{
    Close();
}

void CThreadHandle::Attach(HANDLE thread)
{
    if (thread == m_thread) return;
    Close();
    m_thread = thread;
}

void CThreadHandle::Close()
{
    if (m_thread) {
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

void CThreadHandle::Wait() const
{
    if (!m_thread) return;
    HANDLE thread = m_thread;
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void CThreadHandle::WaitPumpingCom() const
{
    if (!m_thread) return;
    // Outside any apartment (no CoInitialize on this thread, or only the
    // process's implicit MTA) the COM wait handles no messages at all: a
    // message sent to this thread would stay unanswered until the thread ends.
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    if (FAILED(CoGetApartmentType(&type, &qualifier)) || qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) {
        Wait();
        return;
    }
    HANDLE thread = m_thread;
    DWORD index = 0;
    if (FAILED(CoWaitForMultipleHandles(0, INFINITE, 1, &thread, &index))) Wait();
}

HMODULE CThreadHandle::HoldModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(ModuleLock::Instance()), &module))
        return nullptr;
    return module;
}
