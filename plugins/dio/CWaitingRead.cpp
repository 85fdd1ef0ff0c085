/*
 * Routes the library's input-change notification to the read now waiting. A CWaitingRead publishes
 * its event on construction, replacing one already there, and the shared lock keeps the callback
 * off a withdrawn event.
 */
#include "CWaitingRead.h"
#include "Qndaapi32.h"

namespace {
SRWLOCK g_waitingLock = SRWLOCK_INIT;
CValueEvent* g_pWaitingEvent = nullptr;  // guarded by g_waitingLock
}

LRESULT __stdcall InputNotifyCallback(UINT message, WPARAM, LPARAM lParam)
{
    if (message != DAQ_MSG_INPUT_CHANGE) return 0;
    AcquireSRWLockExclusive(&g_waitingLock);
    if (g_pWaitingEvent) {
        // Stored before the signal so the woken read finds it; lParam 0x00A50000 gives 0xA5.
        g_pWaitingEvent->SetValue(static_cast<long>((lParam >> 16) & 0xFF));
        g_pWaitingEvent->Signal();
    }
    ReleaseSRWLockExclusive(&g_waitingLock);
    return 0;
}

CWaitingRead::CWaitingRead(CValueEvent& event) : m_event(event)
{
    AcquireSRWLockExclusive(&g_waitingLock);
    g_pWaitingEvent = &m_event;
    ReleaseSRWLockExclusive(&g_waitingLock);
}

CWaitingRead::~CWaitingRead()
{
    AcquireSRWLockExclusive(&g_waitingLock);
    if (g_pWaitingEvent == &m_event) g_pWaitingEvent = nullptr;
    ReleaseSRWLockExclusive(&g_waitingLock);
}
