/*
 * Gives the grabber property pages their combo box and time-out helpers. The fill methods store a
 * value as item data beside each text, SelectData finds an item by that value and SelectedData
 * reads it back, so pages can work with values and not with list positions. The time-out pair
 * moves one number between an edit and the control and shows the error box when the control call
 * fails.
 */
#include "CGrabberPage.h"
#include "PlexaneConst.h"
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
    // Clearing here frees the name array on every return path of FillValueNames.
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
    // S_FALSE is a success code, so a caller that tests with FAILED carries on with nothing added.
    if (V_VT(&names.v) != (VT_ARRAY | VT_BSTR) || !V_ARRAY(&names.v) || SafeArrayGetDim(V_ARRAY(&names.v)) != 1)
        return S_FALSE;
    SAFEARRAY* array = V_ARRAY(&names.v);
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high))) return S_FALSE;
    for (LONG i = low; i <= high; ++i) {
        Bstr name;
        // An unreadable element is added as an empty text, so its value still has an item.
        if (FAILED(SafeArrayGetElement(array, &i, name.Put()))) name.Reset();
        std::string text = AnsiText(name.Get(), static_cast<int>(name.Length()));
        LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // CB_ADDSTRING answers the item's position, or a negative number on failure. The data is
        // the array index: bounds 1 to 3 give data 1, 2 and 3 at positions 0, 1 and 2 of an empty
        // unsorted list.
        if (item >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), i);
    }
    return S_OK;
}

void CGrabberPage::SelectIndex(HWND combo, long index)
{
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // CB_SETCURSEL with -1 clears the selection.
    if (index < 0 || index >= count) index = -1;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CGrabberPage::SelectData(HWND combo, long value)
{
    const long count = static_cast<long>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    long match = -1;
    for (long i = 0; i < count && match < 0; ++i)
        if (static_cast<long>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) match = i;
    SelectIndex(combo, match);
}

long CGrabberPage::SelectedIndex(HWND combo)
{
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<long>(sel);
}

void CGrabberPage::FillImageTypes(HWND combo, long mask)
{
    for (int bit = 0; bit < 7; ++bit) {
        // A mask of 5 has bits 0 and 2 set, so it adds names 0 and 2 with item data 1 and 4.
        if (!(mask & (1L << bit))) continue;
        LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ImageTypeNames[bit]));
        if (item >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), 1L << bit);
    }
}

bool CGrabberPage::SelectedData(HWND combo, long* data)
{
    long index = SelectedIndex(combo);
    if (index < 0) return false;
    *data = static_cast<long>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    return true;
}

bool CGrabberPage::ShowTimeout(IGrabberControl* control, int edit)
{
    long timeout = 0;
    HRESULT hr = control->get_Timeout(&timeout);
    if (FAILED(hr)) {
        ReportComError(hr);
        return false;
    }
    SetDlgItemInt(m_hwnd, edit, static_cast<UINT>(timeout), TRUE);
    return true;
}

bool CGrabberPage::ApplyTimeout(IGrabberControl* control, int edit)
{
    // GetDlgItemInt returns an unsigned number even for signed reading; the cast through int
    // brings the sign back, so 4294967295 becomes -1.
    long timeout = static_cast<long>(static_cast<int>(GetDlgItemInt(m_hwnd, edit, nullptr, TRUE)));
    HRESULT hr = control->put_Timeout(timeout);
    if (FAILED(hr)) {
        ReportComError(hr);
        return false;
    }
    return true;
}
