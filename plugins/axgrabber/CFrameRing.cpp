#include "CFrameRing.h"

void CFrameRing::Empty(bool taking)
{
    // The frames are released after the lock: a control may do work when its frame goes.
    ComPtr<IDispatch> old[kSlots];
    CCriticalSection::Lock lock(m_lock);
    for (int i = 0; i < kSlots; ++i) old[i].Swap(m_slots[i]);
    m_index = 0;
    m_error = FALSE;
    m_taking = taking;
}

void CFrameRing::Start()
{
    Empty(true);
}

void CFrameRing::Stop()
{
    CCriticalSection::Lock lock(m_lock);
    m_taking = false;
}

void CFrameRing::Clear()
{
    Empty(false);
}

bool CFrameRing::Put(IDispatch* frame)
{
    // A frame raised as the acquisition ended comes late: it is dropped.
    ComPtr<IDispatch> incoming(frame);
    CCriticalSection::Lock lock(m_lock);
    if (!m_taking) return false;
    m_index = (m_index + 1) % kSlots;
    m_slots[m_index].Swap(incoming);
    return true;
}

void CFrameRing::SetError(Bstr text)
{
    CCriticalSection::Lock lock(m_lock);
    m_errorText = std::move(text);
    m_error = TRUE;
}

bool CFrameRing::Take(ComPtr<IDispatch>& frame)
{
    CCriticalSection::Lock lock(m_lock);
    if (m_error) return true;
    frame = m_slots[m_index];
    return false;
}

Bstr CFrameRing::ErrorText()
{
    CCriticalSection::Lock lock(m_lock);
    return m_errorText;
}
