#include "CGrabberCallback.h"

void CGrabberCallback::Attach(ISampleGrabberCB* target)
{
    CCriticalSection::Lock lock(m_lock);
    m_target = target;
}

STDMETHODIMP CGrabberCallback::SampleCB(double, IMediaSample*)
{
    return S_OK;
}

STDMETHODIMP CGrabberCallback::BufferCB(double time, BYTE* buffer, long length)
{
    // Held for the call, so Detach returns only after a running call ended.
    CCriticalSection::Lock lock(m_lock);
    if (m_target) m_target->BufferCB(time, buffer, length);
    return S_OK;
}
