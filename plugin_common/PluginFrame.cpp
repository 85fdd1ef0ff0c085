/*
 * Turns status ids into the HRESULT and kept text a host sees; GetLastErrorText hands that text
 * out and then returns it to the success text.
 */
#include "PluginFrame.h"

HRESULT PluginFrame::SetLastErrorText(HRESULT hr)
{
    const UINT id = StatusId(hr);
    SetStatusText(m_lastError, id);
    if (id == m_ids.succeeded) return S_OK;
    if (id == m_ids.notSupported) return m_ids.notSupportedResult;
    return hr;
}

STDMETHODIMP PluginFrame::GetLastErrorText(BSTR* text)
{
    if (!text) return Finish(m_ids.nullPointer);
    *text = nullptr;
    // Copied before the reset below; if the copy fails, the kept text stays for another call.
    BSTR out = m_lastError.Copy();
    if (!out) return E_OUTOFMEMORY;
    *text = out;
    ResetToSuccessText();
    return S_OK;
}

STDMETHODIMP PluginFrame::Reserved4(void*)
{
    return NotSupported();
}

STDMETHODIMP PluginFrame::Reserved5(void*)
{
    return NotSupported();
}

HRESULT PluginFrame::HandOutText(BSTR* out, const wchar_t* text)
{
    *out = SysAllocString(text);
    if (*out) return Succeeded();
    if (m_ids.noMemory) return Finish(m_ids.noMemory);
    SetStatusText(m_lastError, m_ids.noResources);
    return E_OUTOFMEMORY;
}
