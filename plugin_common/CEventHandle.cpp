/*
 * Creates, signals and closes one Win32 event; Set and Reset return false without one.
 */
#include "CEventHandle.h"

CEventHandle::~CEventHandle()
{
    Close();
}

bool CEventHandle::CreateManualReset()
{
    // A repeated call would otherwise leak the earlier handle.
    Close();
    m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return m_event != nullptr;
}

void CEventHandle::Close()
{
    if (m_event) {
        CloseHandle(m_event);
        m_event = nullptr;
    }
}

bool CEventHandle::Set()
{
    return m_event && SetEvent(m_event);
}

bool CEventHandle::Reset()
{
    return m_event && ResetEvent(m_event);
}
