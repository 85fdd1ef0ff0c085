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

namespace {

bool InSingleThreadedApartment()
{
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return true;
    case APTTYPE_NA:
        // The neutral apartment runs on the thread of the apartment it was
        // entered from.
        return qualifier == APTTYPEQUALIFIER_NA_ON_STA || qualifier == APTTYPEQUALIFIER_NA_ON_MAINSTA;
    default:
        return false;
    }
}

}  // namespace

void CThreadHandle::WaitPumpingCom() const
{
    if (!m_thread) return;
    // Only a single-threaded apartment has calls to serve while it waits. In
    // the multithreaded apartment (entered by this thread or only the
    // process's implicit one) and outside any apartment the COM wait handles
    // no messages at all: a message sent to this thread would stay unanswered
    // until the thread ends.
    if (!InSingleThreadedApartment()) {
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
