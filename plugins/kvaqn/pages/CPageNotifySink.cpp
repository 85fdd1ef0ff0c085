/*
 * Hands each property notification to the owner page and returns its answer, letting no C++
 * exception out into the notifying object.
 */
#include "CPageNotifySink.h"

STDMETHODIMP CPageNotifySink::OnChanged(DISPID dispid)
{
    try {
        return m_owner ? m_owner->OnChanged(dispid) : S_OK;
    } catch (...) {
        return S_OK;
    }
}

STDMETHODIMP CPageNotifySink::OnRequestEdit(DISPID dispid)
{
    try {
        return m_owner ? m_owner->OnRequestEdit(dispid) : S_OK;
    } catch (...) {
        return S_OK;
    }
}
