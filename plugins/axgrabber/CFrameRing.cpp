#include "CFrameRing.h"

void CFrameRing::Clear()
{
    ComPtr<IDispatch> old[kSlots];
    {
        CCriticalSection::Lock lock(m_lock);
        for (int i = 0; i < kSlots; ++i) old[i].Swap(m_slots[i]);
        m_index = 0;
        m_error = FALSE;
    }
    // The frames are released outside the lock: a control may do work then.
}

void CFrameRing::Put(IDispatch* frame)
{
    ComPtr<IDispatch> incoming(frame);
    {
        CCriticalSection::Lock lock(m_lock);
        m_index = (m_index + 1) % kSlots;
        m_slots[m_index].Swap(incoming);
    }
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
