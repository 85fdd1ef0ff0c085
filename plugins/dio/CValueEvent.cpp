/*
 * Wraps a manual-reset event; when its creation fails, Signal does nothing and Wait returns
 * WAIT_FAILED.
 */
#include "CValueEvent.h"

CValueEvent::CValueEvent() : m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void CValueEvent::Signal()
{
    if (m_event) SetEvent(m_event.Get());
}

DWORD CValueEvent::Wait(DWORD ms)
{
    if (!m_event) return WAIT_FAILED;
    return WaitForSingleObject(m_event.Get(), ms);
}
