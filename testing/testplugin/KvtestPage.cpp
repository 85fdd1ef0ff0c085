/*
 * Moves one integer between a page control and the first object the page is given, through
 * late-bound IDispatch calls. OnInitDialog reads property 1 into the edit, OnCommand turns user
 * edits into the dirty state, and Apply writes the number back and clears that state. A failed
 * property call is shown in an error box, while both methods still report success to their caller.
 */
#include "KvtestPage.h"
#include "KvtestResource.h"

const CLSID CLSID_KvtestPage = {0x6D1F0C52, 0x3A8E, 0x4B7D, {0x9C, 0x21, 0x5E, 0x0A, 0x7B, 0x3F, 0x8D, 0x44}};

namespace {
const PageResources kPage = {IDD_KVTESTPAGE, IDS_TESTPAGE_TITLE, IDS_TESTPAGE_HELPFILE, IDS_TESTPAGE_DOC, 7};
PageOptions Options()
{
    PageOptions o;
    o.notifyLink = PageNotifyLink::Required;
    o.keepCursor = true;
    return o;
}
const ErrorBoxStyle kErrorBox = {" Would you like to see additional help?", MB_ICONWARNING};
const DISPID kValueId = 1;
}  // namespace

KvtestPage::KvtestPage() : PropertyPageBase(kPage, Options()) {}

BOOL KvtestPage::OnInitDialog()
{
    ComPtr<IDispatch> object;
    HRESULT hr = FirstObjectAs(IID_IDispatch, object);
    if (SUCCEEDED(hr)) {
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        hr = object->Invoke(kValueId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                            nullptr);
        // Converts in place, so a property that arrives as a string or a short is accepted as long
        // as it converts to a 32-bit integer.
        if (SUCCEEDED(hr)) hr = VariantChangeType(&value, &value, 0, VT_I4);
        if (SUCCEEDED(hr)) SetDlgItemInt(m_hwnd, IDC_TESTPAGE_VALUE, static_cast<UINT>(V_I4(&value)), TRUE);
        VariantClear(&value);
        if (FAILED(hr)) ReportComError(hr, kErrorBox);
    }
    // Comes last because filling the edit can raise EN_CHANGE, which OnCommand would record as a
    // user edit.
    SetDirty(false);
    return TRUE;
}

bool KvtestPage::OnCommand(WORD id, WORD code)
{
    if (id == IDC_TESTPAGE_VALUE && code == EN_CHANGE) {
        SetDirty(true);
        return true;
    }
    if (id == IDC_TESTPAGE_CHECK && code == BN_CLICKED) {
        MarkEdited();
        return true;
    }
    return false;
}

STDMETHODIMP KvtestPage::Apply()
{
    ComPtr<IDispatch> object;
    HRESULT hr = FirstObjectAs(IID_IDispatch, object);
    if (SUCCEEDED(hr)) {
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = static_cast<LONG>(GetDlgItemInt(m_hwnd, IDC_TESTPAGE_VALUE, nullptr, TRUE));
        // A property put must name its value argument DISPID_PROPERTYPUT, hence one argument and
        // one named argument below.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {&arg, &named, 1, 1};
        hr = object->Invoke(kValueId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                            nullptr);
        if (FAILED(hr)) ReportComError(hr, kErrorBox);
    }
    ClearDirtySilently();
    return S_OK;
}

STDMETHODIMP KvtestPage::OnChanged(DISPID dispid)
{
    // A notification can arrive while no window exists. TRUE prints the id as signed, so -1 shows
    // as -1.
    if (m_hwnd) SetDlgItemInt(m_hwnd, IDC_TESTPAGE_NOTIFIED, static_cast<UINT>(dispid), TRUE);
    return S_OK;
}
