/*
 * Runs a property page of six drop-down lists, each tied by one table row to a property of the
 * grabber control. The same table drives filling the lists, showing the values, applying them and
 * answering change notifications, so the values pass directly between dialog and control. Two of
 * the lists, sync source and trigger type, also decide whether their dependent lists are enabled.
 */
#include "CKvmonInputPage.h"
#include "KvmonResource.h"
#include "Bstr.h"

namespace {
const PageResources kInputPage = {IDD_KVMON_INPUT, IDS_INPUT_TITLE, IDS_PAGE_HELPFILE, 0, 4};

// The six lists in the order they are filled, shown and applied.
struct InputList {
    int list;
    // Used twice: to look up the value names for the list and to match the id of a change
    // notification.
    DISPID dispid;
    // Pointers to the interface's methods, called with ->* on whichever control pointer the caller
    // holds.
    HRESULT (STDMETHODCALLTYPE IMonoGrabberControl::*get)(long*);
    HRESULT (STDMETHODCALLTYPE IMonoGrabberControl::*put)(long);
};
// ApplyValues stops at the first failure, so the order decides which properties have already been
// written by then.
const InputList kLists[] = {
    {IDC_SYNC_SOURCE, 125, &IMonoGrabberControl::get_SyncInSource, &IMonoGrabberControl::put_SyncInSource},
    {IDC_HSYNC_POLARITY, 126, &IMonoGrabberControl::get_HSyncInPolarity, &IMonoGrabberControl::put_HSyncInPolarity},
    {IDC_VSYNC_POLARITY, 127, &IMonoGrabberControl::get_VSyncInPolarity, &IMonoGrabberControl::put_VSyncInPolarity},
    {IDC_TRIGGER_TYPE, 175, &IMonoGrabberControl::get_TriggerType, &IMonoGrabberControl::put_TriggerType},
    {IDC_TRIGGER_TRANSITION, 176, &IMonoGrabberControl::get_TriggerTransition,
     &IMonoGrabberControl::put_TriggerTransition},
    {IDC_CLOCK_SOURCE, 150, &IMonoGrabberControl::get_PixelClockSource, &IMonoGrabberControl::put_PixelClockSource},
};

const int kAlwaysWithBoard[] = {IDC_SYNC_GROUP,  IDC_TRIGGER_GROUP, IDC_CLOCK_GROUP,       IDC_CLOCK_SOURCE,
                                IDC_CLOCK_LABEL, IDC_SYNC_SOURCE,   IDC_SYNC_SOURCE_LABEL, IDC_TRIGGER_TYPE,
                                IDC_TRIGGER_TYPE_LABEL};
// Enabled only while the sync source is not 0.
const int kPolarity[] = {IDC_HSYNC_LABEL, IDC_HSYNC_POLARITY, IDC_VSYNC_LABEL, IDC_VSYNC_POLARITY};
// Enabled only while the trigger type is not 0.
const int kTransition[] = {IDC_TRIGGER_TRANSITION_LABEL, IDC_TRIGGER_TRANSITION};
}  // namespace

CKvmonInputPage::CKvmonInputPage() : CGrabberPage(kInputPage) {}

BOOL CKvmonInputPage::OnInitDialog()
{
    FirstObjectAs(IID_IMonoGrabberControl, m_control);
    if (!m_control) {
        // Walks the ids as one range, so the page's control ids must stay consecutive, with
        // IDC_SYNC_SOURCE the lowest and IDC_CLOCK_GROUP the highest.
        for (int id = IDC_SYNC_SOURCE; id <= IDC_CLOCK_GROUP; ++id) EnableWindow(Item(id), FALSE);
        return TRUE;
    }
    FillComboBoxes();
    UpdateControls(m_control.Get());
    return TRUE;
}

void CKvmonInputPage::FillComboBoxes()
{
    ComPtr<IPropertyValueList> values;
    if (FAILED(FirstObjectAs(IID_IPropertyValueList, values))) return;
    for (const InputList& l : kLists) FillValueNames(values.Get(), l.dispid, Item(l.list));
}

void CKvmonInputPage::UpdateControls(IMonoGrabberControl* control)
{
    Bstr name;
    HRESULT hr = control->get_CurrentDeviceName(name.Put());
    if (FAILED(hr)) {
        ReportComError(hr);
        return;
    }
    if (name.Empty()) {
        // With no board open there are no values to show, so the selections are cleared before the
        // page is disabled.
        for (const InputList& l : kLists) SelectIndex(Item(l.list), -1);
        for (int id = IDC_SYNC_SOURCE; id <= IDC_CLOCK_GROUP; ++id) EnableWindow(Item(id), FALSE);
        return;
    }
    for (const InputList& l : kLists) {
        long value = 0;
        hr = (control->*l.get)(&value);
        if (FAILED(hr)) {
            ReportComError(hr);
            return;
        }
        SelectData(Item(l.list), value);
    }
    // Reached only when all six values were read; after a failed read the controls keep the
    // enabled state they had.
    EnableItems(kAlwaysWithBoard, true);
    long sync = 0, trigger = 0;
    hr = control->get_SyncInSource(&sync);
    if (SUCCEEDED(hr)) {
        EnableItems(kPolarity, sync != 0);
        // Read only when the sync source was, so hr holds the first failure of the two and the
        // check below serves both.
        hr = control->get_TriggerType(&trigger);
    }
    if (FAILED(hr)) {
        ReportComError(hr);
        return;
    }
    EnableItems(kTransition, trigger != 0);
}

void CKvmonInputPage::ApplyValues(IMonoGrabberControl* control)
{
    for (const InputList& l : kLists) {
        long value = 0;
        // A list without a selection is skipped, and the control keeps its value for that
        // property.
        if (!SelectedData(Item(l.list), &value)) continue;
        HRESULT hr = (control->*l.put)(value);
        if (FAILED(hr)) {
            ReportComError(hr);
            return;
        }
    }
}

STDMETHODIMP CKvmonInputPage::Apply()
{
    ComPtr<IMonoGrabberControl> control;
    FirstObjectAs(IID_IMonoGrabberControl, control);
    if (control && m_hwnd) ApplyValues(control.Get());
    ClearDirtySilently();
    return S_OK;
}

void CKvmonInputPage::OnSyncSourceChange()
{
    long value = 0;
    if (!SelectedData(Item(IDC_SYNC_SOURCE), &value)) return;
    // Follows the choice in the list at once, before Apply has written it to the control.
    EnableItems(kPolarity, value != 0);
    SetDirty(true);
}

void CKvmonInputPage::OnTriggerTypeChange()
{
    long value = 0;
    if (!SelectedData(Item(IDC_TRIGGER_TYPE), &value)) return;
    EnableItems(kTransition, value != 0);
    SetDirty(true);
}

bool CKvmonInputPage::OnCommand(WORD id, WORD code)
{
    // CBN_SELCHANGE comes from the user's choice, not from a selection set by code, so
    // UpdateControls can fill the lists without marking the page dirty.
    if (code != CBN_SELCHANGE) return false;
    switch (id) {
    case IDC_SYNC_SOURCE: OnSyncSourceChange(); return true;
    case IDC_TRIGGER_TYPE: OnTriggerTypeChange(); return true;
    case IDC_HSYNC_POLARITY:
    case IDC_VSYNC_POLARITY:
    case IDC_TRIGGER_TRANSITION:
    case IDC_CLOCK_SOURCE: SetDirty(true); return true;
    default: return false;
    }
}

STDMETHODIMP CKvmonInputPage::OnChanged(DISPID dispid)
{
    if (!m_hwnd || !m_control) return S_OK;
    if (dispid == DISPID_GRABBER_RELOADALL) {
        UpdateControls(m_control.Get());
        return S_OK;
    }
    for (const InputList& l : kLists) {
        // An id that matches no row falls through the loop and changes nothing.
        if (l.dispid != dispid) continue;
        long value = 0;
        if (SUCCEEDED((m_control.Get()->*l.get)(&value))) SelectData(Item(l.list), value);
    }
    return S_OK;
}
