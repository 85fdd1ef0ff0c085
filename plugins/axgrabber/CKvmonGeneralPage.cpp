/*
 * Runs a property page that takes the time-out from the grabber control and the image type,
 * streaming switch and fixed source from a proxy object. OnInitDialog obtains both, fills the
 * lists and then shows the current values; without either object the whole page is disabled. Edits
 * stay in the dialog until Apply writes the time-out to the control and, if that succeeds, the
 * rest to the proxy.
 */
#include "CKvmonGeneralPage.h"
#include "KvmonResource.h"
#include "PlexaneConst.h"
#include "Bstr.h"

namespace {
const PageResources kGeneralPage = {IDD_KVMON_GENERAL, IDS_GENERAL_TITLE, IDS_PAGE_HELPFILE, 0, 3};

// Controls that a closed board disables, and those a board opens again.
const int kBoardControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT};
const int kClosedBoardControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT, IDC_IMAGE_TYPE_GROUP,
                                    IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE, IDC_STREAMING_GROUP, IDC_STREAMING,
                                    IDC_FIXED_SOURCE_LABEL, IDC_FIXED_SOURCE};
const int kOutputControls[] = {IDC_IMAGE_TYPE_GROUP, IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE, IDC_STREAMING_GROUP,
                               IDC_STREAMING};
// Kept apart from the other lists because these two follow the streaming check box, not just the
// open board.
const int kSourceControls[] = {IDC_FIXED_SOURCE_LABEL, IDC_FIXED_SOURCE};
const int kAllControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT, IDC_IMAGE_TYPE_GROUP,
                            IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE, IDC_DEVICE_GROUP, IDC_STREAMING_GROUP,
                            IDC_STREAMING, IDC_FIXED_SOURCE_LABEL, IDC_FIXED_SOURCE};
// Selects the value names that fill the fixed-source list.
const DISPID kVideoInputSource = 151;

// Position of the lowest set bit, -1 for none.
long LowestBit(long value)
{
    // Tests from bit 0 upward, so 4 (binary 100) gives 2 and 6 (binary 110) gives 1; the unsigned
    // cast keeps the test of bit 31 free of the sign.
    for (long i = 0; i < 32; ++i)
        if (static_cast<unsigned long>(value) & (1ul << i)) return i;
    return -1;
}
}  // namespace

CKvmonGeneralPage::CKvmonGeneralPage() : CGrabberPage(kGeneralPage) {}

BOOL CKvmonGeneralPage::OnInitDialog()
{
    m_imageTypeCombo = Item(IDC_IMAGE_TYPE);
    m_sourceCombo = Item(IDC_FIXED_SOURCE);
    FirstObjectAs(IID_IMonoGrabberControl, m_control);
    if (FAILED(CoCreateInstance(CLSID_KvmonPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGenPageProps,
                                m_proxy.PutVoid())))
        m_proxy.Reset();
    if (!m_control || !m_proxy) {
        DisableAll();
        return TRUE;
    }
    FillComboBoxes();
    UpdateControls(m_control.Get());
    return TRUE;
}

void CKvmonGeneralPage::DisableAll()
{
    EnableItems(kAllControls, false);
}

void CKvmonGeneralPage::FillComboBoxes()
{
    ComPtr<IPropertyValueList> values;
    // Without a value list the source list stays unfilled, but the image types below are still
    // added.
    if (SUCCEEDED(FirstObjectAs(IID_IPropertyValueList, values)))
        FillValueNames(values.Get(), kVideoInputSource, m_sourceCombo);
    long mask = 0;
    m_proxy->get_SupImageTypes(&mask);
    FillImageTypes(m_imageTypeCombo, mask);
}

void CKvmonGeneralPage::UpdateControls(IGrabberControl* control)
{
    Bstr name;
    HRESULT hr = control->get_CurrentDeviceName(name.Put());
    if (FAILED(hr)) {
        ReportComError(hr);
        return;
    }
    if (!name.Empty()) {
        EnableItems(kBoardControls, true);
        EnableItems(kOutputControls, true);
        if (!ShowTimeout(control, IDC_TIMEOUT)) return;
        long type = 0, source = 0, streaming = 0;
        m_proxy->get_CurImageType(&type);
        m_proxy->get_FixedSource(&source);
        m_proxy->get_StreamingEnabled(&streaming);
        // The bit position serves as the list index: type 4 selects index 2. This relies on the
        // list holding the types in bit order from bit 0 without a gap, whereas the source below
        // is found by its item data.
        SelectIndex(m_imageTypeCombo, LowestBit(type));
        SelectData(m_sourceCombo, source);
        CheckDlgButton(m_hwnd, IDC_STREAMING, streaming ? BST_CHECKED : BST_UNCHECKED);
        // Needed here because CheckDlgButton raises no BN_CLICKED, so OnStreamingClicked does not
        // run for a state set by code.
        EnableItems(kSourceControls, streaming != 0);
    } else {
        EnableItems(kClosedBoardControls, false);
        SetDlgItemTextA(m_hwnd, IDC_TIMEOUT, "");
    }
    // Setting the time-out text raises EN_CHANGE and thereby marks the page dirty, so the flag is
    // cleared after the fields are filled.
    SetDirty(false);
}

void CKvmonGeneralPage::ApplyValues(IGrabberControl* control)
{
    // Goes first: when the time-out cannot be applied, nothing is written to the proxy.
    if (!ApplyTimeout(control, IDC_TIMEOUT)) return;
    m_proxy->put_StreamingEnabled(IsDlgButtonChecked(m_hwnd, IDC_STREAMING) == BST_CHECKED ? 1 : 0);
    long source = 0;
    // With no entry selected, the proxy keeps its present source; the image type below is treated
    // likewise.
    if (SelectedData(m_sourceCombo, &source)) m_proxy->put_FixedSource(source);
    long type = 0;
    if (SelectedData(m_imageTypeCombo, &type)) m_proxy->put_CurImageType(type);
}

STDMETHODIMP CKvmonGeneralPage::Apply()
{
    ComPtr<IGrabberControl> control;
    FirstObjectAs(IID_IMonoGrabberControl, control);
    if (control && m_proxy && m_hwnd) ApplyValues(control.Get());
    ClearDirtySilently();
    return S_OK;
}

void CKvmonGeneralPage::OnStreamingClicked()
{
    // Only the dialog changes at the click; the proxy learns of the new state in ApplyValues.
    EnableItems(kSourceControls, IsDlgButtonChecked(m_hwnd, IDC_STREAMING) == BST_CHECKED);
    SetDirty(true);
}

bool CKvmonGeneralPage::OnCommand(WORD id, WORD code)
{
    if (id == IDC_STREAMING && code == BN_CLICKED) {
        OnStreamingClicked();
        return true;
    }
    if (id == IDC_TIMEOUT && code == EN_CHANGE) {
        OnControlChange();
        return true;
    }
    return false;
}

STDMETHODIMP CKvmonGeneralPage::OnChanged(DISPID dispid)
{
    if (!m_hwnd || !m_control || !m_proxy) return S_OK;
    if (dispid == DISPID_GRABBER_RELOADALL) {
        // The values held by the proxy are reread only on this full reload; the time-out also has
        // a notification of its own.
        UpdateControls(m_control.Get());
    } else if (dispid == DISPID_GRABBER_TIMEOUT) {
        long timeout = 0;
        if (SUCCEEDED(m_control->get_Timeout(&timeout)))
            SetDlgItemInt(m_hwnd, IDC_TIMEOUT, static_cast<UINT>(timeout), TRUE);
    }
    return S_OK;
}
