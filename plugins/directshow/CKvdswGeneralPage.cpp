/*
 * Shows the time-out and image type of the first object given to the page and writes them back on
 * Apply. OnInitDialog fills the combo box before it selects the current type, because the
 * selection is found by the type bit kept as each entry's item data. Edits by the user only mark
 * the page dirty; the object stays unchanged until Apply.
 */
#include "CKvdswGeneralPage.h"
#include "KvdswResource.h"
#include "PlexaneConst.h"
#include "StatusText.h"
#include "Bstr.h"

namespace {
// Title from the string table; no document string, no help file in the page
// information, help context -1.
const PageResources kGeneralPage = {IDD_GENERAL, IDS_GENERAL_TITLE, 0, 0, static_cast<DWORD>(-1)};

PageOptions GeneralPageOptions()
{
    PageOptions options;
    options.notifyLink = PageNotifyLink::IfOffered;
    return options;
}
}  // namespace

CKvdswGeneralPage::CKvdswGeneralPage() : PropertyPageBase(kGeneralPage, GeneralPageOptions()) {}

std::string CKvdswGeneralPage::HelpFile() const
{
    Bstr file = LoadStatusText(IDS_HELPFILE);
    return AnsiText(file.Get(), static_cast<int>(file.Length()));
}

BOOL CKvdswGeneralPage::OnInitDialog()
{
    m_imageTypeCombo = Item(IDC_IMAGE_TYPE);
    m_timeoutEdit = Item(IDC_TIMEOUT);
    ComPtr<IImageSource> source;
    // Without an object the page stays empty.
    if (FAILED(FirstObjectAs(IID_IImageSource, source)) || !source) return TRUE;
    FillImageTypeCombo(source.Get());
    UpdateControls(source.Get());
    return TRUE;
}

void CKvdswGeneralPage::FillImageTypeCombo(IImageSource* source)
{
    IMAGE_TYPE_INFO types = {0, 0};
    if (FAILED(source->GetImageTypes(&types))) return;
    WPARAM position = 0;
    for (int bit = 0; bit < 7; ++bit) {
        // Types 0x5, for example, give two entries at positions 0 and 1, with item data 1 and 4.
        if (!(types.SupportedTypes & (1L << bit))) continue;
        const LRESULT item = SendMessageA(m_imageTypeCombo, CB_INSERTSTRING, position,
                                          reinterpret_cast<LPARAM>(ImageTypeNames[bit]));
        // Covers CB_ERR and CB_ERRSPACE; the position does not advance, so the next entry leaves
        // no gap.
        if (item < 0) continue;
        SendMessageA(m_imageTypeCombo, CB_SETITEMDATA, static_cast<WPARAM>(item), 1L << bit);
        ++position;
    }
}

void CKvdswGeneralPage::UpdateControls(IImageSource* source)
{
    long timeout = 0;
    source->get_Timeout(&timeout);
    SetDlgItemInt(m_hwnd, IDC_TIMEOUT, static_cast<UINT>(timeout), TRUE);
    long type = 0;
    if (SUCCEEDED(source->get_ImageType(&type))) {
        const LRESULT count = SendMessageA(m_imageTypeCombo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // If no entry matches, nothing gets selected here, and ApplyValues leaves the image
            // type alone while there is no selection.
            if (SendMessageA(m_imageTypeCombo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == type) {
                SendMessageA(m_imageTypeCombo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                break;
            }
        }
    }
    // Setting the edit text above raises EN_CHANGE, which OnCommand takes for an edit; this undoes
    // that mark.
    if (Dirty()) SetDirty(false);
}

void CKvdswGeneralPage::ApplyValues(IImageSource* source)
{
    BOOL ok = FALSE;
    // Read as signed so that a negative time-out can be entered, which GrabFrame treats as waiting
    // without limit.
    const int timeout = static_cast<int>(GetDlgItemInt(m_hwnd, IDC_TIMEOUT, &ok, TRUE));
    // Text that is not a valid number is stored as 0, with which GrabFrame does not wait for a
    // sample.
    source->put_Timeout(ok ? timeout : 0);
    const LRESULT sel = SendMessageA(m_imageTypeCombo, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR)
        source->put_ImageType(
            static_cast<long>(SendMessageA(m_imageTypeCombo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0)));
}

void CKvdswGeneralPage::OnControlChange()
{
    if (!Dirty()) SetDirty(true);
}

bool CKvdswGeneralPage::OnCommand(WORD id, WORD code)
{
    if ((id == IDC_TIMEOUT && code == EN_CHANGE) || (id == IDC_IMAGE_TYPE && code == CBN_SELCHANGE)) {
        OnControlChange();
        return true;
    }
    return false;
}

STDMETHODIMP CKvdswGeneralPage::Apply()
{
    ComPtr<IImageSource> source;
    // Without a window there are no controls to read, so the object keeps its values.
    if (SUCCEEDED(FirstObjectAs(IID_IImageSource, source)) && source && m_hwnd) ApplyValues(source.Get());
    ClearDirtySilently();
    return S_OK;
}
