#include "CPageNotifySink.h"

CPageNotifySink* CPageNotifySink::Create(IPageNotifyTarget* owner)
{
    ComObject<CPageNotifySink>* sink = nullptr;
    if (FAILED(ComObject<CPageNotifySink>::Create(&sink))) return nullptr;
    sink->SetOwner(owner);
    sink->AddRef();
    return sink;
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
