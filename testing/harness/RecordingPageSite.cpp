/*
 * Answers IUnknown and IPropertyPageSite with the same counted pointer; other interfaces get null
 * and E_NOINTERFACE.
 */
#include "RecordingPageSite.h"

STDMETHODIMP RecordingPageSite::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPageSite)) {
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
