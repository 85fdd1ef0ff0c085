/*
 * Shows the analogue input settings a board offers in a dialog, keeps the edited values in members
 * and writes them back to the control. GetFeatureSupport fills the members from the control and
 * ShowFeatures fills the dialog from the members, so a reload runs the two in that order. Command
 * and slider handlers change the members and mark the page edited; Apply then sends the members
 * through WriteValues. The support flags and masks read at load time decide both which controls
 * are enabled and which values Apply writes. Control calls are chained on one HRESULT, so the
 * first failure skips the calls after it.
 */
#include "CKvaqnInputPage.h"
#include <commctrl.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "KvaqnResource.h"
#include "KvaqnInputPageResource.h"

namespace {

// Device types with rules of their own.
const long kType4464 = 32;
const long kType4461 = 42;
const long kType4465 = 43;
const long kType4462 = 44;
const long kType4463 = 45;
const long kType4461QS = 46;
const long kType447X = 112;
const long kType4470 = 32896;

// Capabilities the page reads.
const long kCapFilterSupport = 256;
const long kCapFilterMask = 257;
const long kCapAnalogue = 272;
const long kCapOffsetRange = 275;
const long kCapReferenceRange = 277;
const long kCapVideoTypes = 289;
const long kCapClockGroup = 352;
const long kCapClockBits = 354;
const long kCapClock = 519;

// Bits of the capability 354 answer. The source value in m_source uses the same numbers, 1 for
// internal and 2 for external, but is compared as a value and not tested as a bit.
const long kClockInternal = 1;  // clock bit: internal clock with a frequency
const long kClockExternal = 2;  // clock bit: external clock with a transition

// The control's changes after which the page reads everything again.
const DISPID kReloadDispids[] = {203, 209, 1105};

struct ListItem {
    const char* text;
    long data;
};
// The data is the video type as the control takes it, not a bit of m_videoMask: YC is 3, which as
// a mask would mean Composite plus Variable Scan.
const ListItem kVideoTypes[] = {{"Composite", 1}, {"Variable Scan", 2}, {"YC", 3}, {"RGB", 4}};
// Here the data serves twice: as the bit tested in m_filterMask and as the value handed to
// SetInputFilter.
const ListItem kFilters[] = {
    {"AC Coupled, None", 1}, {"AC Coupled, 50Hz", 2}, {"AC Coupled, 60Hz", 4}, {"DC Coupled, None", 8}};
// Gain in hundredths. ShowAnalogue computes the list position from the gain, so the order of these
// entries has to match its formula.
const ListItem kGains[] = {{"0.5", 50}, {"1", 100}, {"2", 200}, {"4", 400}};
// The position in this array is the transition value itself: m_transition is used as the list
// index and written to the control unchanged.
const char* const kTransitions[] = {"On Low To High", "On High To Low"};

const int kVideoControls[] = {IDC_INPUT_VIDEO_LABEL, IDC_INPUT_VIDEO};
const int kFilterControls[] = {IDC_INPUT_FILTER_LABEL, IDC_INPUT_FILTER};
// The gain list is left out of this group because ShowAnalogue enables it under a narrower
// condition, by device type.
const int kAnalogueGroup[] = {IDC_INPUT_AD_GROUP, IDC_INPUT_GAIN_LABEL};
const int kAnalogueValues[] = {IDC_INPUT_REFERENCE_LABEL, IDC_INPUT_REFERENCE, IDC_INPUT_REFERENCE_UNIT,
                               IDC_INPUT_REFERENCE_SLIDER, IDC_INPUT_OFFSET_LABEL, IDC_INPUT_OFFSET,
                               IDC_INPUT_OFFSET_UNIT, IDC_INPUT_OFFSET_SLIDER};
const int kLutControls[] = {IDC_INPUT_LUT_GROUP, IDC_INPUT_LUT_LABEL, IDC_INPUT_LUT, IDC_INPUT_LUT_IDENTITY,
                            IDC_INPUT_LUT_INVERSE, IDC_INPUT_LUT_GRAPH, IDC_INPUT_LUT_INPUT_LABEL,
                            IDC_INPUT_LUT_OUTPUT_LABEL, IDC_INPUT_LUT_ORIGIN};
const int kClockGroup[] = {IDC_INPUT_CLOCK_GROUP, IDC_INPUT_SOURCE_LABEL, IDC_INPUT_SOURCE};
const int kFrequencyControls[] = {IDC_INPUT_FREQUENCY_LABEL, IDC_INPUT_FREQUENCY_UNIT, IDC_INPUT_FREQUENCY};
const int kTransitionControls[] = {IDC_INPUT_TRANSITION_LABEL, IDC_INPUT_TRANSITION};

// The control's answers are used as they come: a step below 1 counts as 1
// (a division by 0, or LONG_MIN by -1, would trap), and every product is
// computed in 64 bits and kept within a long.
long StepOf(long step)
{
    return step < 1 ? 1 : step;
}

// Clamps to the range of long instead of wrapping, so an extreme answer from the control ends at
// LONG_MIN or LONG_MAX with its sign kept.
long ToLong(long long v)
{
    return v > LONG_MAX ? LONG_MAX : v < LONG_MIN ? LONG_MIN : static_cast<long>(v);
}

// The smallest multiple of step at or above value, and the multiple of step
// nearest to value toward zero.
long long CeilToStep(long long value, long step)
{
    // Rounds up for negative values too: -1000 with step 300 gives ceil(-3.33) = -3, so -900.
    return static_cast<long long>(std::ceil(static_cast<double>(value) / step)) * step;
}
long long TruncToStep(long long value, long step)
{
    // Integer division cuts toward zero, so 1000 with step 300 gives 900 and -1000 gives -900.
    return value / step * step;
}

// The offset range from capability 275 {a, b, c}: ceil(-b / c) x c to
// (-a / c) x c in steps of c.
CKvaqnInputPage::Range OffsetRange(const long answer[4])
{
    // The limits swap places and change sign: the second answer gives the minimum, the first the
    // maximum. For {-1000, 1000, 300} the range is -900 to 900 in steps of 300.
    const long c = StepOf(answer[2]);
    return {ToLong(CeilToStep(-static_cast<long long>(answer[1]), c)),
            ToLong(TruncToStep(-static_cast<long long>(answer[0]), c)), c};
}

// The reference range from its base {minimum, maximum, step}.
CKvaqnInputPage::Range ReferenceRange(long long minimum, long long maximum, long step)
{
    // Both limits are pulled inward onto multiples of the step: 10 to 1000 with step 300 becomes
    // 300 to 900.
    const long g = StepOf(step);
    return {ToLong(CeilToStep(minimum, g)), ToLong(TruncToStep(maximum, g)), g};
}

// Millivolts with two decimals in a field of six.
std::string MillivoltText(long microvolts)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%6.2f", microvolts * 0.001);
    return buf;
}

void ShowMillivolts(HWND text, long microvolts)
{
    SetWindowTextA(text, MillivoltText(microvolts).c_str());
}

// The offset as its label shows it, read back and cut toward zero to whole
// microvolts.
long ShownOffset(long microvolts)
{
    // The value written is thereby the one the user sees, to a hundredth of a millivolt: 1236
    // microvolts shows as 1.24 and comes back as 1240.
    return ToLong(static_cast<long long>(strtod(MillivoltText(microvolts).c_str(), nullptr) * 1000.0));
}

void InsertItem(HWND combo, int index, const char* text, long data)
{
    // CB_INSERTSTRING does not sort, so the item stays at the given index and the data set next
    // lands on the same item. Callers must pass indexes without gaps.
    SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

void SelectText(HWND combo, const char* text)
{
    // CB_SELECTSTRING matches by prefix and -1 makes it search the whole list. A null text, as
    // TextOf returns for an unknown value, or a text not in the list clears the selection.
    if (!text || SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) ==
                     CB_ERR)
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

const char* TextOf(const ListItem* items, size_t count, long data)
{
    for (size_t i = 0; i < count; ++i)
        if (items[i].data == data) return items[i].text;
    return nullptr;
}

// Item data of the selection; CB_ERR without one.
long SelectedData(HWND combo)
{
    // Without a selection the caller gets CB_ERR, which is -1, and the selection handlers store
    // that in the member like any other value.
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return CB_ERR;
    return static_cast<long>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

long SelectedIndex(HWND combo)
{
    return static_cast<long>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

// Trackbar range 0 ... max (passed as a 16-bit value) and position.
void SetSlider(HWND slider, const CKvaqnInputPage::Range& r, long value)
{
    // Positions count steps from the minimum. For -900 to 900 in steps of 300 the slider runs from
    // 0 to 6, and the value 300 sits at (300 + 900) / 300 = 4. OnSlider does the reverse.
    const long step = StepOf(r.step);
    const long max = ToLong((static_cast<long long>(r.maximum) - r.minimum) / step);
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, static_cast<WORD>(max)));
    SendMessageA(slider, TBM_SETPOS, TRUE, ToLong((static_cast<long long>(value) - r.minimum) / step));
}

void EnsureTrackbars()
{
    // The trackbar window class must be registered before a dialog containing trackbars is
    // created, hence the call from the constructor.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
}

}  // namespace

CKvaqnInputPage::CKvaqnInputPage() : CKvaqnNotifyPage(kInputPageResources, kSpatialInputErrorBox)
{
    EnsureTrackbars();
}

CKvaqnInputPage::~CKvaqnInputPage() = default;

// ------------------------------------------------------------ notifications

STDMETHODIMP CKvaqnInputPage::OnChanged(DISPID dispid)
{
    // Without its dialog the page shows nothing and keeps what it holds: the
    // next activation reads the board again.
    if (!m_hwnd) return S_OK;
    for (DISPID reload : kReloadDispids) {
        if (dispid != reload) continue;
        // Reads first, then shows, since ShowFeatures works from the members alone. Values read
        // from the board replace edits not yet applied.
        GetFeatureSupport();
        ShowFeatures();
        break;
    }
    return S_OK;
}

// ------------------------------------------------------------ dialog

BOOL CKvaqnInputPage::OnInitDialog()
{
    // Connected to each of its objects, once.
    for (ULONG i = 0; i < ObjectCount(); ++i) AdviseSink(ObjectAt(i));
    GetFeatureSupport();
    ShowFeatures();
    return FALSE;
}

// Reads what the board offers and the current values; a control failure
// ends the reading with the error box, keeping what was read.
void CKvaqnInputPage::GetFeatureSupport()
{
    // Everything that says a feature exists goes to 0 first, so after a failed read the features
    // not reached appear as not offered, and Apply does not write them. The values themselves,
    // such as gain or offset, are not reset here.
    m_videoMask = m_filterSupport = m_adSupport = m_filterMask = 0;
    m_clockGroup = m_clockFlag = m_clockBits = 0;
    m_lut.Clear();
    KvaqnControlUse control = Control();
    long type = 0;
    HRESULT hr = control.Call(&IKvaqnControl::GetDeviceType, &type);
    // A failed call leaves the device type of the previous load in place. Type 0 stands for no
    // board: nothing more is read, and Apply writes nothing.
    if (SUCCEEDED(hr)) m_deviceType = type;
    if (SUCCEEDED(hr) && m_deviceType) hr = ReadValues(control);
    if (FAILED(hr)) ReportControlError(hr);
}

HRESULT CKvaqnInputPage::ReadValues(const KvaqnControlUse& control)
{
    HRESULT hr = control.Call(&IKvaqnControl::QueryCapability, kCapFilterSupport, &m_filterSupport, 4L);
    if (SUCCEEDED(hr) && m_filterSupport == 1) {
        hr = control.Call(&IKvaqnControl::QueryCapability, kCapFilterMask, &m_filterMask, 4L);
        if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::GetInputFilter, &m_filter);
    }
    // Reset on each load, because only one device type is asked for the mode; for the others the
    // value has to be 0 so that the video types are queried.
    m_variableScan = 0;
    if (SUCCEEDED(hr) && m_deviceType == kType4461QS)
        hr = control.Call(&IKvaqnControl::GetVariableScanMode, &m_variableScan);
    // In variable scan mode the mask stays 0. That disables the video type list, and WriteValues
    // then leaves the video type alone.
    if (SUCCEEDED(hr) && !m_variableScan)
        hr = control.Call(&IKvaqnControl::QueryCapability, kCapVideoTypes, &m_videoMask, 4L);
    if (SUCCEEDED(hr)) hr = ReadAnalogue(control);
    if (SUCCEEDED(hr)) hr = m_lut.ReadCounts(control);
    // This read reports its own failure and does not touch hr, so a table that cannot be read does
    // not keep the video type and the pixel clock from being read.
    if (SUCCEEDED(hr) && m_lut.Count()) ReadTableReporting(control);
    if (SUCCEEDED(hr)) {
        // With variable scan active the type is fixed at 2, the Variable Scan entry, without
        // asking the control.
        if (m_deviceType == kType4461QS && m_variableScan) m_videoType = 2;
        else hr = control.Call(&IKvaqnControl::GetVideoType, &m_videoType);
    }
    if (SUCCEEDED(hr)) hr = ReadPixelClock(control);
    return hr;
}

// A/D support, gain, reference and offset with their ranges.
HRESULT CKvaqnInputPage::ReadAnalogue(const KvaqnControlUse& control)
{
    HRESULT hr = control.Call(&IKvaqnControl::QueryCapability, kCapAnalogue, &m_adSupport, 4L);
    // Without A/D support this returns the success code, so that ReadValues goes on with the
    // lookup table and the clock.
    if (FAILED(hr) || m_adSupport != 1) return hr;
    // This type's gain is not read but taken as 100, shown as "1"; WriteValues skips the gain for
    // the same type.
    if (m_deviceType == kType4464) m_gain = 100;
    else hr = control.Call(&IKvaqnControl::GetInputGain, &m_gain);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::GetInputReference, &m_reference);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::GetInputOffset, &m_offset);
    long offset[4] = {0, 0, 0, 0}, reference[4] = {0, 0, 0, 0};
    // The size is in bytes: 16 for the four longs of the array, as 4 is for a single long
    // elsewhere.
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::QueryCapability, kCapOffsetRange, offset, 16L);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::QueryCapability, kCapReferenceRange, reference, 16L);
    if (FAILED(hr)) return hr;
    m_offsetRange = OffsetRange(offset);
    // Puts the value on the same grid as the slider. The range minimum is itself a multiple of the
    // step, so value minus minimum divides evenly.
    m_offset = ToLong(TruncToStep(m_offset, m_offsetRange.step));
    // For this type the reference limits are shifted by the raw offset answer, not by the rounded
    // m_offsetRange. A reference of 1000 to 5000 with offset answers -500 and 500 gives 1500 to
    // 4500 before rounding to the step.
    if (m_deviceType == kType4464)
        m_referenceRange = ReferenceRange(static_cast<long long>(reference[0]) - offset[0],
                                          static_cast<long long>(reference[1]) - offset[1], reference[2]);
    else
        m_referenceRange = ReferenceRange(reference[0], reference[1], reference[2]);
    m_reference = ToLong(TruncToStep(m_reference, m_referenceRange.step));
    return S_OK;
}

HRESULT CKvaqnInputPage::ReadPixelClock(const KvaqnControlUse& control)
{
    HRESULT hr = control.Call(&IKvaqnControl::QueryCapability, kCapClockGroup, &m_clockGroup, 4L);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::QueryCapability, kCapClock, &m_clockFlag, 4L);
    // Without the clock capability the source is not read and m_clockBits stays 0, as
    // GetFeatureSupport set it, so neither frequency nor transition is read here or written on
    // Apply.
    if (FAILED(hr) || !m_clockFlag) return hr;
    hr = control.Call(&IKvaqnControl::GetPixelClockSource, &m_source);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::QueryCapability, kCapClockBits, &m_clockBits, 4L);
    if (SUCCEEDED(hr) && (m_clockBits & kClockInternal)) {
        // The control hands the frequency over as a signed long while the page holds it unsigned;
        // WriteValues casts it back.
        long frequency = 0;
        hr = control.Call(&IKvaqnControl::GetPixelClockFrequency, &frequency);
        if (SUCCEEDED(hr)) m_frequency = static_cast<unsigned long>(frequency);
    }
    if (SUCCEEDED(hr) && (m_clockBits & kClockExternal))
        hr = control.Call(&IKvaqnControl::GetPixelClockTransition, &m_transition);
    return hr;
}

// The table of the current index; a failure shows its error box at once and
// leaves the entries as they were.
void CKvaqnInputPage::ReadTableReporting(const KvaqnControlUse& control)
{
    // Reads for the index set in m_lut, so a caller that changes tables must set the index first.
    HRESULT hr = m_lut.ReadTable(control);
    if (FAILED(hr)) {
        ReportControlError(hr);
        return;
    }
    PaintCurve();
}

// Shows the page's state; no control calls.
void CKvaqnInputPage::ShowFeatures()
{
    EnableWindow(Item(IDC_INPUT_GROUP), m_deviceType != 0);
    ShowVideoAndFilter();
    ShowLookupTable();
    ShowAnalogue();
    ShowPixelClock();
}

void CKvaqnInputPage::ShowVideoAndFilter()
{
    HWND video = Item(IDC_INPUT_VIDEO);
    EnableItems(kVideoControls, m_videoMask != 0);
    SendMessageA(video, CB_RESETCONTENT, 0, 0);
    int n = 0;
    if (m_videoMask & 1) InsertItem(video, n++, "Composite", 1);
    if (m_videoMask & 2) InsertItem(video, n++, "Variable Scan", 2);
    // RGB and YC depend on the device type, not on the mask. Type 44 with mask 1, for example,
    // lists Composite and YC.
    if (m_deviceType == kType4463) InsertItem(video, n++, "RGB", 4);
    if (m_deviceType == kType4462 || m_deviceType == kType447X || m_deviceType == kType4470)
        InsertItem(video, n++, "YC", 3);
    SelectText(video, TextOf(kVideoTypes, 4, m_videoType));

    HWND filter = Item(IDC_INPUT_FILTER);
    EnableItems(kFilterControls, m_filterSupport != 0);
    SendMessageA(filter, CB_RESETCONTENT, 0, 0);
    n = 0;
    // A mask of 9, for example, lists the two "None" entries, with data 1 and 8, at indexes 0 and
    // 1.
    for (const ListItem& f : kFilters)
        if (m_filterMask & f.data) InsertItem(filter, n++, f.text, f.data);
    SelectText(filter, TextOf(kFilters, 4, m_filter));
}

void CKvaqnInputPage::ShowLookupTable()
{
    EnableItems(kLutControls, m_lut.Count() != 0);
    if (m_lut.Count() <= 0) return;
    HWND list = Item(IDC_INPUT_LUT);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (long i = 0; i < m_lut.Count(); ++i) {
        char text[16];
        snprintf(text, sizeof(text), "%ld", i);
        SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(m_lut.Index()), 0);
    PaintCurve();
}

void CKvaqnInputPage::ShowAnalogue()
{
    const bool ad = m_adSupport != 0;
    EnableItems(kAnalogueGroup, ad);
    // Only two device types let the user change the gain. For the others with A/D support the list
    // still shows the current gain, but disabled.
    EnableWindow(Item(IDC_INPUT_GAIN), ad && (m_deviceType == kType4461 || m_deviceType == kType4461QS));
    EnableItems(kAnalogueValues, ad);
    HWND gain = Item(IDC_INPUT_GAIN);
    SendMessageA(gain, CB_RESETCONTENT, 0, 0);
    if (m_adSupport != 1) return;
    for (int i = 0; i < 4; ++i) InsertItem(gain, i, kGains[i].text, kGains[i].data);
    // Turns the gain into an index of kGains: 50, 100 and 200 divide to 0, 1 and 2, but 400 would
    // give 4, past the end of the list, and is mapped to 3 by hand.
    SendMessageA(gain, CB_SETCURSEL, static_cast<WPARAM>(m_gain == 400 ? 3 : m_gain / 100), 0);
    ShowMillivolts(Item(IDC_INPUT_REFERENCE), m_reference);
    ShowMillivolts(Item(IDC_INPUT_OFFSET), m_offset);
    SetSlider(Item(IDC_INPUT_REFERENCE_SLIDER), m_referenceRange, m_reference);
    SetSlider(Item(IDC_INPUT_OFFSET_SLIDER), m_offsetRange, m_offset);
}

void CKvaqnInputPage::ShowPixelClock()
{
    HWND source = Item(IDC_INPUT_SOURCE), transition = Item(IDC_INPUT_TRANSITION);
    SendMessageA(source, CB_RESETCONTENT, 0, 0);
    // Two answers are at work here: m_clockFlag decides what the lists contain, m_clockGroup
    // whether the controls are enabled.
    if (m_clockFlag) {
        int n = 0;
        if (m_clockBits & kClockInternal) {
            InsertItem(source, n++, "Internal", 1);
            char text[16];
            snprintf(text, sizeof(text), "%lu", m_frequency);
            SetDlgItemTextA(m_hwnd, IDC_INPUT_FREQUENCY, text);
        }
        if (m_clockBits & kClockExternal) {
            InsertItem(source, n++, "External", 2);
            SendMessageA(transition, CB_RESETCONTENT, 0, 0);
            for (int i = 0; i < 2; ++i)
                SendMessageA(transition, CB_INSERTSTRING, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(kTransitions[i]));
            SendMessageA(transition, CB_SETCURSEL, static_cast<WPARAM>(m_transition), 0);
        }
        // The item that stands for the source, wherever it was inserted.
        int select = -1;
        // Compares item data because the index depends on what was inserted: with the external bit
        // alone, External has data 2 but index 0. If no item matches, select stays -1 and the list
        // shows no selection.
        for (int i = 0; i < n; ++i)
            if (SendMessageA(source, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == m_source) select = i;
        SendMessageA(source, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    } else {
        SendMessageA(source, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(""));
        SendMessageA(transition, CB_RESETCONTENT, 0, 0);
        SendMessageA(transition, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(""));
        SetDlgItemTextA(m_hwnd, IDC_INPUT_FREQUENCY, "");
    }
    if (m_clockGroup) {
        EnableItems(kClockGroup, true);
        // Exactly one of the two groups is enabled, the one belonging to the source. With any
        // other source value, such as -1 for no selection, both keep the state they had.
        if (m_source == 1 || m_source == 2) {
            EnableItems(kFrequencyControls, m_source == 1);
            EnableItems(kTransitionControls, m_source == 2);
        }
    } else {
        EnableItems(kClockGroup, false);
        EnableItems(kFrequencyControls, false);
        EnableItems(kTransitionControls, false);
    }
}

bool CKvaqnInputPage::OnCommand(WORD id, WORD code)
{
    switch (id) {
    case IDC_INPUT_FILTER:
    case IDC_INPUT_VIDEO:
    case IDC_INPUT_LUT:
    case IDC_INPUT_GAIN:
    case IDC_INPUT_SOURCE:
    case IDC_INPUT_TRANSITION:
        // Windows sends CBN_SELCHANGE for the user's choices and not for CB_SETCURSEL, so filling
        // the lists in ShowFeatures does not come back here as an edit.
        if (code != CBN_SELCHANGE) return false;
        OnSelectionChanged(id);
        return true;
    case IDC_INPUT_FREQUENCY: {
        if (code != EN_CHANGE) return false;
        // Kept as typed, so that an Apply after the dialog is gone writes it.
        char text[32] = {};
        GetDlgItemTextA(m_hwnd, IDC_INPUT_FREQUENCY, text, sizeof(text));
        // Reads the leading digits: an empty box gives 0, and a number too large for the type
        // gives ULONG_MAX.
        m_frequency = strtoul(text, nullptr, 10);
        MarkEdited();
        return true;
    }
    case IDC_INPUT_LUT_IDENTITY:
    case IDC_INPUT_LUT_INVERSE:
        if (code != BN_CLICKED) return false;
        // Both buttons change the table in memory. It reaches the board on Apply, which writes the
        // table only when it is marked changed.
        if (id == IDC_INPUT_LUT_IDENTITY) m_lut.Identity();
        else m_lut.Inverse();
        PaintCurve();
        m_lut.SetChanged(true);
        MarkEdited();
        return true;
    default:
        return false;
    }
}

void CKvaqnInputPage::OnSelectionChanged(WORD id)
{
    switch (id) {
    case IDC_INPUT_SOURCE:
        // The source has to be stored before ShowFeatures runs, because ShowPixelClock selects the
        // item and enables the frequency or transition controls from m_source.
        m_source = SelectedData(Item(IDC_INPUT_SOURCE));
        ShowFeatures();
        // The refresh may have refilled the transition list, so the member is taken again from
        // what the list now shows.
        m_transition = SelectedIndex(Item(IDC_INPUT_TRANSITION));
        break;
    case IDC_INPUT_TRANSITION: m_transition = SelectedIndex(Item(IDC_INPUT_TRANSITION)); break;
    case IDC_INPUT_FILTER: m_filter = SelectedData(Item(IDC_INPUT_FILTER)); break;
    case IDC_INPUT_VIDEO: m_videoType = SelectedData(Item(IDC_INPUT_VIDEO)); break;
    case IDC_INPUT_LUT: OnLookupTableSelected(); break;
    case IDC_INPUT_GAIN: m_gain = SelectedData(Item(IDC_INPUT_GAIN)); break;
    default: break;
    }
    MarkEdited();
}

void CKvaqnInputPage::OnLookupTableSelected()
{
    // Choosing another table counts as a change too, so Apply writes the table just selected even
    // if its entries were not edited.
    m_lut.SetChanged(true);
    m_lut.SetIndex(SelectedIndex(Item(IDC_INPUT_LUT)));
    ReadTableReporting(Control());
    // ReadTableReporting paints only after a successful read; this call redraws the curve after a
    // failed one as well.
    PaintCurve();
}

void CKvaqnInputPage::OnSlider(HWND slider)
{
    const bool reference = slider == Item(IDC_INPUT_REFERENCE_SLIDER);
    // Scroll messages from anything but the two sliders are ignored and do not mark the page
    // edited.
    if (!reference && slider != Item(IDC_INPUT_OFFSET_SLIDER)) return;
    const long position = static_cast<long>(SendMessageA(slider, TBM_GETPOS, 0, 0));
    if (reference) {
        // Position times step plus minimum, in 64 bits: position 4 in a range from -900 with step
        // 300 gives 300 microvolts.
        m_reference = ToLong(static_cast<long long>(position) * m_referenceRange.step + m_referenceRange.minimum);
        ShowMillivolts(Item(IDC_INPUT_REFERENCE), m_reference);
    } else {
        m_offset = ToLong(static_cast<long long>(position) * m_offsetRange.step + m_offsetRange.minimum);
        ShowMillivolts(Item(IDC_INPUT_OFFSET), m_offset);
    }
    MarkEdited();
}

bool CKvaqnInputPage::OnOtherMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR& result)
{
    switch (msg) {
    case WM_HSCROLL:
        OnSlider(reinterpret_cast<HWND>(lp));
        result = TRUE;
        return true;
    // The curve is no control of its own, so it is drawn again whenever the page's frame is
    // repainted.
    case WM_NCPAINT:
        PaintCurve();
        result = TRUE;
        return true;
    default:
        return false;
    }
}

// The table's curve over the graph area, drawn on the page itself.
void CKvaqnInputPage::PaintCurve()
{
    // BeginPaint can itself send WM_NCPAINT, which leads back here through OnOtherMessage;
    // m_painting stops that recursion and must stay set until EndPaint.
    if (!m_hwnd || m_painting) return;
    // BeginPaint clips drawing to the invalid region, so the whole page is invalidated first;
    // otherwise a call outside a repaint would draw nothing. With no table loaded, the
    // invalidation alone gets the page redrawn without a curve.
    InvalidateRect(m_hwnd, nullptr, TRUE);
    if (m_lut.Length() == 0) return;
    m_painting = true;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT page, graph;
    // Both rectangles are in screen coordinates, while LineTo draws in those of the page;
    // CurvePoints gets the two so that it can relate the graph to the page.
    GetWindowRect(m_hwnd, &page);
    GetWindowRect(Item(IDC_INPUT_LUT_GRAPH), &graph);
    std::vector<POINT> points = m_lut.CurvePoints(page, graph);
    if (dc && !points.empty()) {
        MoveToEx(dc, points[0].x, points[0].y, nullptr);
        for (size_t i = 1; i < points.size(); ++i) LineTo(dc, points[i].x, points[i].y);
    }
    EndPaint(m_hwnd, &ps);
    m_painting = false;
}

// ------------------------------------------------------------ apply

STDMETHODIMP CKvaqnInputPage::Apply()
{
    if (!Dirty()) return S_OK;
    KvaqnControlUse control = Control();
    // With no board there is nothing to write to, so the edits are dropped and the call succeeds.
    if (!m_deviceType) {
        ClearDirtySilently();
        return S_OK;
    }
    HRESULT hr = WriteValues(control);
    // The user learns of the failure from the error box, not from the return value. The edited
    // mark stays, so the next Apply sends all values again; those written before the failure
    // remain on the board.
    if (FAILED(hr)) {
        ReportControlError(hr);
        return S_OK;
    }
    // Refreshing comes before clearing: setting the frequency text can raise EN_CHANGE, which
    // OnCommand takes as an edit, and the clearing afterwards removes that mark.
    ShowFeatures();
    ClearDirtySilently();
    return S_OK;
}

HRESULT CKvaqnInputPage::WriteValues(const KvaqnControlUse& control)
{
    HRESULT hr = S_OK;
    // Each group is written under the flag or mask that enabled its controls, so a feature the
    // board does not offer gets no call.
    if (m_filterSupport) hr = control.Call(&IKvaqnControl::SetInputFilter, m_filter);
    if (SUCCEEDED(hr) && m_videoMask) hr = control.Call(&IKvaqnControl::SetVideoType, m_videoType);
    if (SUCCEEDED(hr) && m_lut.Changed()) hr = m_lut.Write(control, m_deviceType);
    if (SUCCEEDED(hr) && m_adSupport) {
        // The offset as its label shows it; the reference as the page holds it.
        const long offset = ShownOffset(m_offset);
        if (m_deviceType != kType4464) hr = control.Call(&IKvaqnControl::SetInputGain, m_gain);
        if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::SetInputReference, m_reference);
        if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::SetInputOffset, offset);
    }
    if (SUCCEEDED(hr) && m_clockGroup) {
        hr = control.Call(&IKvaqnControl::SetPixelClockSource, m_source);
        // The source goes first. Frequency and transition then follow by what the board offers,
        // not by which source is selected, so both are written when both bits are set.
        if (SUCCEEDED(hr) && (m_clockBits & kClockInternal))
            hr = WriteFrequency(control, static_cast<long>(m_frequency));
        if (SUCCEEDED(hr) && (m_clockBits & kClockExternal))
            hr = control.Call(&IKvaqnControl::SetPixelClockTransition, m_transition);
    }
    return hr;
}

// The frequency; type 43 takes it only with its write guard cleared, which
// gets its saved value back afterwards, also when the frequency is refused.
HRESULT CKvaqnInputPage::WriteFrequency(const KvaqnControlUse& control, long frequency)
{
    if (m_deviceType != kType4465) return control.Call(&IKvaqnControl::SetPixelClockFrequency, frequency);
    short guard = 0;
    HRESULT hr = control.Call(&IKvaqnControl::GetWriteGuardFlag, &guard);
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::SetWriteGuardFlag, static_cast<short>(0));
    if (FAILED(hr)) return hr;
    // The frequency call is an argument, so it has run before RestoreWriteGuard starts; its result
    // is passed along so that a refusal is not lost behind the restoring.
    return RestoreWriteGuard(control, guard, control.Call(&IKvaqnControl::SetPixelClockFrequency, frequency));
}
