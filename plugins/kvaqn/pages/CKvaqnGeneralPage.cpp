/*
 * Shows and edits the time-out, image type, fixed source and streaming switch. The time-out is
 * read from and written to the control, while the other values go through the proxy that the
 * settings frame also uses. OnInitDialog gets the proxy, fills the type list and loads the page;
 * after that each edit is copied from the windows into m_values by a Keep method. Apply writes
 * from m_values alone, so it needs no dialog window, and flags there mark which values are known.
 */
#include "CKvaqnGeneralPage.h"
#include "KvaqnResource.h"
#include "PlexaneConst.h"
#include "Bstr.h"
#include "StatusText.h"

namespace {
// Controls a board enables, and those a page without a board disables.
const int kBoardControls[] = {IDC_GENERAL_TIMEOUT, IDC_GENERAL_TIMEOUT_LABEL, IDC_GENERAL_TIMEOUT_UNIT};
const int kNoBoardControls[] = {IDC_GENERAL_TIMEOUT, IDC_GENERAL_TIMEOUT_LABEL, IDC_GENERAL_TIMEOUT_UNIT,
                                IDC_GENERAL_STREAMING_GROUP, IDC_GENERAL_STREAMING, IDC_GENERAL_SOURCE_LABEL,
                                IDC_GENERAL_SOURCE, IDC_GENERAL_TYPE_GROUP, IDC_GENERAL_TYPE_LABEL,
                                IDC_GENERAL_TYPE};

long SelectedIndex(HWND list)
{
    LRESULT sel = SendMessageA(list, CB_GETCURSEL, 0, 0);
    return sel == CB_ERR ? -1 : static_cast<long>(sel);
}
}  // namespace

CKvaqnGeneralPage::CKvaqnGeneralPage() : CKvaqnPage(kGeneralPageResources, kGeneralErrorBox) {}

BOOL CKvaqnGeneralPage::OnInitDialog()
{
    KvaqnControlUse control = Control();
    // Without the proxy the page still opens, but ShowBoard and ApplyValues then stop after the
    // time-out.
    if (FAILED(CoCreateInstance(CLSID_KvaqnPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGeneralPageProps,
                                m_proxy.PutVoid())))
        m_proxy.Reset();
    // Has to come before Load, because ShowBoard looks for the current type among the items
    // inserted here.
    FillImageTypes();
    Load(control);
    return FALSE;
}

void CKvaqnGeneralPage::FillImageTypes()
{
    // The handles are taken before the early return, since KeepSelections and OnStreamingClicked
    // use them even when there is no proxy.
    m_sourceLabel = Item(IDC_GENERAL_SOURCE_LABEL);
    m_sourceList = Item(IDC_GENERAL_SOURCE);
    m_typeList = Item(IDC_GENERAL_TYPE);
    long mask = 0;
    if (!m_proxy || FAILED(m_proxy->get_SupImageTypes(&mask))) return;
    // Inserted by position, so the list keeps bit order whatever its style.
    WPARAM n = 0;
    // A mask of 5 has bits 0 and 2 set, so the list gets two items with item data 1 and 4. The
    // data is the type's own bit, which is the form the proxy's image type is compared with and
    // written back in.
    for (int bit = 0; bit < 7; ++bit) {
        if (!(mask & (1L << bit))) continue;
        LRESULT item = SendMessageA(m_typeList, CB_INSERTSTRING, n, reinterpret_cast<LPARAM>(ImageTypeNames[bit]));
        // A failed insert leaves n alone, so the next type takes this position and the list has no
        // gap.
        if (item < 0) continue;
        SendMessageA(m_typeList, CB_SETITEMDATA, static_cast<WPARAM>(item), 1L << bit);
        ++n;
    }
}

void CKvaqnGeneralPage::Load(const KvaqnControlUse& control)
{
    m_noBoard = false;
    // Values kept from an earlier load are dropped, so Apply can't write them to a board that is
    // loaded now.
    m_values = Values();
    Bstr name;
    HRESULT hr = control.Call(&IKvaqnControl::GetCurrentDeviceName, name.Put());
    if (FAILED(hr)) {
        ReportControlError(hr);
    } else if (name.Empty()) {
        ShowNoBoard();
    } else {
        ShowBoard(control);
    }
    // Filling the time-out marked the page; a freshly loaded page is not modified.
    SetDirty(false);
}

void CKvaqnGeneralPage::ShowBoard(const KvaqnControlUse& control)
{
    EnableItems(kBoardControls, true);
    long timeout = 0;
    HRESULT hr = control.Call(&IKvaqnControl::GetTimeout, &timeout);
    if (FAILED(hr)) {
        ReportControlError(hr);
        return;
    }
    SetDlgItemInt(m_hwnd, IDC_GENERAL_TIMEOUT, static_cast<UINT>(timeout), TRUE);
    KeepTimeout();
    if (!m_proxy) return;

    long type = 0, source = 0, streaming = 0;
    m_proxy->get_CurImageType(&type);
    LRESULT count = SendMessageA(m_typeList, CB_GETCOUNT, 0, 0);
    // If no item carries the current type, match stays CB_ERR and CB_SETCURSEL clears the
    // selection. KeepSelections then records that no type is selected, and Apply leaves the
    // proxy's type alone.
    LRESULT match = CB_ERR;
    for (LRESULT i = 0; i < count && match == CB_ERR; ++i)
        if (SendMessageA(m_typeList, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == type) match = i;
    SendMessageA(m_typeList, CB_SETCURSEL, static_cast<WPARAM>(match), 0);

    m_proxy->get_FixedSource(&source);
    SendMessageA(m_sourceList, CB_SETCURSEL, static_cast<WPARAM>(source), 0);

    m_proxy->get_StreamingEnabled(&streaming);
    CheckDlgButton(m_hwnd, IDC_GENERAL_STREAMING, streaming ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(m_sourceLabel, streaming ? TRUE : FALSE);
    EnableWindow(m_sourceList, streaming ? TRUE : FALSE);
    // Setting a selection or a check mark from code sends no CBN_SELCHANGE or BN_CLICKED, so
    // OnCommand does not run and the values have to be kept here.
    KeepSelections();
    KeepStreaming();
}

void CKvaqnGeneralPage::KeepTimeout()
{
    // GetDlgItemInt returns a UINT even for signed text; the cast to int brings the sign back, so
    // 4294967295 becomes -1. Empty text reads as 0.
    m_values.timeout = static_cast<long>(static_cast<int>(GetDlgItemInt(m_hwnd, IDC_GENERAL_TIMEOUT, nullptr, TRUE)));
    m_values.timeoutKnown = true;
}

void CKvaqnGeneralPage::KeepStreaming()
{
    m_values.streaming = IsDlgButtonChecked(m_hwnd, IDC_GENERAL_STREAMING) == BST_CHECKED ? 1 : 0;
    m_values.streamingKnown = true;
}

void CKvaqnGeneralPage::KeepSelections()
{
    m_values.source = SelectedIndex(m_sourceList);
    const long type = SelectedIndex(m_typeList);
    m_values.typeSelected = type >= 0;
    if (m_values.typeSelected)
        m_values.type = static_cast<long>(SendMessageA(m_typeList, CB_GETITEMDATA, static_cast<WPARAM>(type), 0));
}

void CKvaqnGeneralPage::ShowNoBoard()
{
    // Clearing the text below sends EN_CHANGE, and KeepTimeout then records a known time-out of 0;
    // this flag is what stops Apply from writing it.
    m_noBoard = true;
    EnableItems(kNoBoardControls, false);
    SetDlgItemTextA(m_hwnd, IDC_GENERAL_TIMEOUT, "");
}

// The source list can be used only while streaming is checked, the same rule ShowBoard applies on
// loading.
void CKvaqnGeneralPage::OnStreamingClicked()
{
    BOOL checked = IsDlgButtonChecked(m_hwnd, IDC_GENERAL_STREAMING) == BST_CHECKED;
    EnableWindow(m_sourceLabel, checked);
    EnableWindow(m_sourceList, checked);
    KeepStreaming();
    SetDirty(true);
}

// Returns true only for the notifications handled here. EN_CHANGE also arrives when the page
// itself sets the time-out text, which is why Load clears the modified mark last.
bool CKvaqnGeneralPage::OnCommand(WORD id, WORD code)
{
    if ((id == IDC_GENERAL_TYPE || id == IDC_GENERAL_SOURCE) && code == CBN_SELCHANGE) {
        KeepSelections();
        SetDirty(true);
        return true;
    }
    if (id == IDC_GENERAL_TIMEOUT && code == EN_CHANGE) {
        KeepTimeout();
        SetDirty(true);
        return true;
    }
    if (id == IDC_GENERAL_STREAMING && code == BN_CLICKED) {
        OnStreamingClicked();
        return true;
    }
    return false;
}

// The time-out goes first, and if the control refuses it the proxy gets none of the other values.
// A source of -1 means nothing is selected and is not written.
void CKvaqnGeneralPage::ApplyValues(const KvaqnControlUse& control)
{
    const Values& v = m_values;
    if (v.timeoutKnown) {
        HRESULT hr = control.Call(&IKvaqnControl::SetTimeout, v.timeout);
        if (FAILED(hr)) {
            ReportControlError(hr);
            return;
        }
    }
    if (!m_proxy) return;
    if (v.streamingKnown) m_proxy->put_StreamingEnabled(v.streaming);
    if (v.source >= 0) m_proxy->put_FixedSource(v.source);
    if (v.typeSelected) m_proxy->put_CurImageType(v.type);
}

STDMETHODIMP CKvaqnGeneralPage::Apply()
{
    // The values as loaded and edited, whether the dialog still exists or
    // not. With no board open the page holds nothing to write (its empty
    // time-out would reach the control as 0).
    if (!m_noBoard) ApplyValues(Control());
    ClearDirtySilently();
    return S_OK;
}

STDMETHODIMP CKvaqnGeneralPage::Help(LPCOLESTR helpDir)
{
    // With no help directory the path is the bare file name, and WinHelp looks for the file
    // itself.
    std::string path;
    if (helpDir) path = AnsiText(helpDir) + "\\";
    path += HelpFile();
    CallWinHelp(path, HELP_CONTEXTPOPUP, 0);
    return S_OK;
}
