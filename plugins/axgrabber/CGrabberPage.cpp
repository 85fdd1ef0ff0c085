#include "CGrabberPage.h"
#include "GrabberControls.h"
#include "Bstr.h"

namespace {
PageOptions GrabberPageOptions()
{
    PageOptions o;
    o.notifyLink = PageNotifyLink::Required;
    o.keepCursor = true;
    return o;
}

const ErrorBoxStyle kGrabberErrorBox = {" Would you like to see additional help?", MB_ICONWARNING};

// A VARIANT cleared when it goes out of scope.
struct VariantValue {
    VARIANT v;
    VariantValue() { VariantInit(&v); }
    ~VariantValue() { VariantClear(&v); }
    VariantValue(const VariantValue&) = delete;
    VariantValue& operator=(const VariantValue&) = delete;
};
}  // namespace

CGrabberPage::CGrabberPage(const PageResources& res) : PropertyPageBase(res, GrabberPageOptions()) {}

HRESULT CGrabberPage::ReportComError(HRESULT hr)
{
    return PropertyPageBase::ReportComError(hr, kGrabberErrorBox);
}

HRESULT CGrabberPage::FillValueNames(IPropertyValueList* list, DISPID dispid, HWND combo)
{
    if (!list) return E_POINTER;
    VariantValue names;
    HRESULT hr = list->GetValueNames(dispid, &names.v);
    if (FAILED(hr)) return hr;
    if (V_VT(&names.v) != (VT_ARRAY | VT_BSTR) || !V_ARRAY(&names.v) || SafeArrayGetDim(V_ARRAY(&names.v)) != 1)
        return S_FALSE;
    SAFEARRAY* array = V_ARRAY(&names.v);
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high))) return S_FALSE;
    for (LONG i = low; i <= high; ++i) {
        Bstr name;
        if (FAILED(SafeArrayGetElement(array, &i, name.Put()))) name.Reset();
        std::string text = AnsiText(name.Get(), static_cast<int>(name.Length()));
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return S_OK;
}

void CGrabberPage::SelectIndex(HWND combo, long index)
{
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) index = -1;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

long CGrabberPage::SelectedIndex(HWND combo)
{
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<long>(sel);
}
