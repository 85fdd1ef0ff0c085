/*
 * Runs a property page whose two values live in different places: the time-out is read from and
 * written to the grabber control, while the image type passes through a proxy that the plug-in
 * fills before it shows the pages and reads back afterwards. OnInitDialog obtains both objects and
 * fills the page, Apply writes the values back, and the control's change notifications refresh
 * what is shown.
 */
#include "CKvclnGeneralPage.h"
#include "KvclnResource.h"
#include "Bstr.h"

namespace {
const PageResources kGeneralPage = {IDD_KVCLN_GENERAL, IDS_GENERAL_TITLE, IDS_PAGE_HELPFILE, 0, 3};

// Controls a board opens again (after a closed board disabled them).
const int kBoardControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT, IDC_IMAGE_TYPE_GROUP,
                              IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE};
const int kClosedBoardControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT, IDC_IMAGE_TYPE_GROUP,
                                    IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE};
// Adds the device group, which stays enabled while a board is merely closed.
const int kAllControls[] = {IDC_TIMEOUT, IDC_TIMEOUT_LABEL, IDC_TIMEOUT_UNIT, IDC_IMAGE_TYPE_GROUP,
                            IDC_IMAGE_TYPE_LABEL, IDC_IMAGE_TYPE, IDC_DEVICE_GROUP};
// The same id the plug-in watches in OnPropertyChanged.
const DISPID kDataFormat = 203;
}  // namespace

CKvclnGeneralPage::CKvclnGeneralPage() : CGrabberPage(kGeneralPage) {}

BOOL CKvclnGeneralPage::OnInitDialog()
{
    m_imageTypeCombo = Item(IDC_IMAGE_TYPE);
    FirstObjectAs(IID_ICameraLinkGrabberControl, m_control);
    // The proxy class has one instance per process, so this yields the object that ShowSettings
    // filled, not an empty one.
    if (FAILED(CoCreateInstance(CLSID_KvclnPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGenPageProps,
                                m_proxy.PutVoid())))
        m_proxy.Reset();
    if (!m_control || !m_proxy) {
        EnableItems(kAllControls, false);
        return TRUE;
    }
    // The list must be filled first: UpdateControls selects the current type among its items.
    FillImageTypeCombo();
    UpdateControls(m_control.Get());
    return TRUE;
}

void CKvclnGeneralPage::FillImageTypeCombo()
{
    long mask = 0;
    m_proxy->get_SupImageTypes(&mask);
    FillImageTypes(m_imageTypeCombo, mask);
}

void CKvclnGeneralPage::SelectCurrentType()
{
    long type = 0;
    m_proxy->get_CurImageType(&type);
    SelectData(m_imageTypeCombo, type);
}

void CKvclnGeneralPage::RefillImageTypeCombo()
{
    // Emptying the list also drops the selection, so the current type is selected again after the
    // refill.
    SendMessageA(m_imageTypeCombo, CB_RESETCONTENT, 0, 0);
    FillImageTypeCombo();
    SelectCurrentType();
}

void CKvclnGeneralPage::UpdateControls(ICameraLinkGrabberControl* control)
{
    Bstr name;
    HRESULT hr = control->get_CurrentDeviceName(name.Put());
    if (FAILED(hr)) {
        ReportComError(hr);
        return;
    }
    if (!name.Empty()) {
        EnableItems(kBoardControls, true);
        if (!ShowTimeout(control, IDC_TIMEOUT)) return;
        SelectCurrentType();
    } else {
        EnableItems(kClosedBoardControls, false);
        SetDlgItemTextA(m_hwnd, IDC_TIMEOUT, "");
    }
    // Comes last because setting the time-out text raises EN_CHANGE, which OnCommand takes for an
    // edit.
    SetDirty(false);
}

void CKvclnGeneralPage::ApplyValues(ICameraLinkGrabberControl* control)
{
    // A time-out that cannot be applied ends the step here, and the proxy keeps its old image
    // type.
    if (!ApplyTimeout(control, IDC_TIMEOUT)) return;
    long type = 0;
    if (SelectedData(m_imageTypeCombo, &type)) m_proxy->put_CurImageType(type);
}

STDMETHODIMP CKvclnGeneralPage::Apply()
{
    ComPtr<ICameraLinkGrabberControl> control;
    FirstObjectAs(IID_ICameraLinkGrabberControl, control);
    if (control && m_proxy && m_hwnd) ApplyValues(control.Get());
    ClearDirtySilently();
    return S_OK;
}

bool CKvclnGeneralPage::OnCommand(WORD id, WORD code)
{
    if (id == IDC_TIMEOUT && code == EN_CHANGE) {
        SetDirty(true);
        return true;
    }
    return false;
}

STDMETHODIMP CKvclnGeneralPage::OnChanged(DISPID dispid)
{
    if (!m_hwnd || !m_control || !m_proxy) return S_OK;
    if (dispid == DISPID_GRABBER_RELOADALL) {
        UpdateControls(m_control.Get());
    } else if (dispid == DISPID_GRABBER_TIMEOUT) {
        long timeout = 0;
        if (SUCCEEDED(m_control->get_Timeout(&timeout)))
            SetDlgItemInt(m_hwnd, IDC_TIMEOUT, static_cast<UINT>(timeout), TRUE);
    } else if (dispid == kDataFormat) {
        // The new mask and default type come from the proxy, where the plug-in's own handler for
        // this id puts them.
        RefillImageTypeCombo();
    }
    return S_OK;
}
