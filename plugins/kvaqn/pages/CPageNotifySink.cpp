#include "CPageNotifySink.h"

CPageNotifySink* CPageNotifySink::Create(IPageNotifyTarget* owner)
{
    ComObject<CPageNotifySink>* sink = nullptr;
    if (FAILED(ComObject<CPageNotifySink>::Create(&sink))) return nullptr;
    sink->SetOwner(owner);
    sink->AddRef();
    return sink;
}

HRESULT CPageNotifySink::Forward(HRESULT (STDMETHODCALLTYPE IPageNotifyTarget::*call)(DISPID), DISPID dispid)
{
    if (!m_owner) return S_OK;
    try {
        return (m_owner->*call)(dispid);
    } catch (...) {
        return S_OK;
    }
}

STDMETHODIMP CPageNotifySink::OnChanged(DISPID dispid)
{
    return Forward(&IPageNotifyTarget::OnChanged, dispid);
}

STDMETHODIMP CPageNotifySink::OnRequestEdit(DISPID dispid)
{
    return Forward(&IPageNotifyTarget::OnRequestEdit, dispid);
}
