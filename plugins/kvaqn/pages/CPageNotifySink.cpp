#include "CPageNotifySink.h"
#include "ModuleLock.h"

CPageNotifySink::CPageNotifySink(IPageNotifyTarget* owner) : m_owner(owner)
{
    ModuleLock::Lock();
}

CPageNotifySink::~CPageNotifySink()
{
    ModuleLock::Unlock();
}

STDMETHODIMP CPageNotifySink::QueryInterface(REFIID iid, void** out)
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

STDMETHODIMP_(ULONG) CPageNotifySink::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CPageNotifySink::Release()
{
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP CPageNotifySink::OnChanged(DISPID dispid)
{
    if (!m_owner) return S_OK;
    try {
        return m_owner->OnChanged(dispid);
    } catch (...) {
        return S_OK;
    }
}

STDMETHODIMP CPageNotifySink::OnRequestEdit(DISPID dispid)
{
    if (!m_owner) return S_OK;
    try {
        return m_owner->OnRequestEdit(dispid);
    } catch (...) {
        return S_OK;
    }
}
