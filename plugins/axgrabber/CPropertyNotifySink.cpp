/*
 * Passes property changes of a control on to a target that can be cut off at any moment. OnChanged
 * and Detach share m_lock, which guards m_target.
 */
#include "CPropertyNotifySink.h"

void CPropertyNotifySink::Detach()
{
    CCriticalSection::Lock lock(m_lock);
    m_target = nullptr;
}

STDMETHODIMP CPropertyNotifySink::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyNotifySink)) {
        *out = static_cast<IPropertyNotifySink*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CPropertyNotifySink::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CPropertyNotifySink::Release()
{
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP CPropertyNotifySink::OnChanged(DISPID id)
{
    // The lock is held during the forwarded call, so Detach waits for a running notification to
    // end.
    CCriticalSection::Lock lock(m_lock);
    return m_target ? m_target->OnPropertyChanged(id) : S_OK;
}
