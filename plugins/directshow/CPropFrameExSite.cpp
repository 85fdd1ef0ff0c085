/*
 * Answers a property page's calls to its site, passing status changes on to the frame and
 * returning the locale it was given.
 */
#include "CPropFrameExSite.h"
#include "CPropFrameEx.h"

STDMETHODIMP CPropFrameExSite::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // No AddRef here, as the frame's page entry alone decides the site's lifetime.
    if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
        *out = static_cast<IPropertyPageSite*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CPropFrameExSite::OnStatusChange(DWORD flags)
{
    m_frame->OnPageStatusChange(flags, m_index);
    return S_OK;
}

STDMETHODIMP CPropFrameExSite::GetLocaleID(LCID* locale)
{
    if (!locale) return E_POINTER;
    *locale = m_locale;
    return S_OK;
}

STDMETHODIMP CPropFrameExSite::GetPageContainer(IUnknown** out)
{
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CPropFrameExSite::TranslateAccelerator(MSG*) { return E_NOTIMPL; }
