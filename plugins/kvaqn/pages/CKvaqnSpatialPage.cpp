/*
 * Moves two groups of numbers between the dialog and their stores: the active video area to and
 * from the control, the frame geometry to and from the proxy. Loading fills m_video and m_frame,
 * OnCommand updates them with each edit, and Apply writes from these copies, not from the dialog.
 * Tables drive the work: kVideo and kFrame tie an array index to its edit and accessors, and a
 * DeviceRule chosen by device type limits what is enabled, read and written. Apply writes the
 * video area first and stores the frame only if that succeeded.
 */
#include "CKvaqnSpatialPage.h"
#include "FrameTypeNames.h"
#include "KvaqnResource.h"
#include "KvaqnSpatialResource.h"
#include <cstdio>

namespace {

// Control properties the page reloads on when they change.
const DISPID kReloadDispids[] = {203, 209, 1105};

// Capability of a board whose active video area can be set (4 bytes).
const long kCapActiveVideo = 304;

// The active video area, in the order of CKvaqnSpatialPage::VideoValue.
struct VideoField {
    int edit;
    HRESULT (STDMETHODCALLTYPE IKvaqnControl::*get)(long*);
    HRESULT (STDMETHODCALLTYPE IKvaqnControl::*put)(long);
};
// The row number is also the index into m_video and the bit number in the reads and writes masks,
// so a new or moved row needs the same change in VideoValue.
const VideoField kVideo[] = {
    {IDC_TOTAL_PIXELS, &IKvaqnControl::GetTotalPixelsPerLine, &IKvaqnControl::SetTotalPixelsPerLine},
    {IDC_TOTAL_LINES, &IKvaqnControl::GetTotalLinesPerField, &IKvaqnControl::SetTotalLinesPerField},
    {IDC_FIRST_PIXEL, &IKvaqnControl::GetFirstActivePixel, &IKvaqnControl::SetFirstActivePixel},
    {IDC_FIRST_LINE, &IKvaqnControl::GetFirstActiveLine, &IKvaqnControl::SetFirstActiveLine},
    {IDC_PIXEL_COUNT, &IKvaqnControl::GetActivePixelCount, &IKvaqnControl::SetActivePixelCount},
    {IDC_LINE_COUNT, &IKvaqnControl::GetActiveLineCount, &IKvaqnControl::SetActiveLineCount},
    {IDC_CLAMP_START, &IKvaqnControl::GetClampStart, &IKvaqnControl::SetClampStart},
    {IDC_CLAMP_END, &IKvaqnControl::GetClampEnd, &IKvaqnControl::SetClampEnd},
    {IDC_BACK_PORCH, &IKvaqnControl::GetBackPorchStart, &IKvaqnControl::SetBackPorchStart},
};
// This catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(kVideo) / sizeof(kVideo[0]) == CKvaqnSpatialPage::kVideoValues, "one field per value");

// The order the values are shown in.
const int kShowOrder[] = {CKvaqnSpatialPage::kLineCount,  CKvaqnSpatialPage::kPixelCount,
                          CKvaqnSpatialPage::kFirstLine,  CKvaqnSpatialPage::kFirstPixel,
                          CKvaqnSpatialPage::kTotalLines, CKvaqnSpatialPage::kTotalPixels,
                          CKvaqnSpatialPage::kClampStart, CKvaqnSpatialPage::kClampEnd,
                          CKvaqnSpatialPage::kBackPorch};

// Every control of the Active Video Area group.
const int kAreaControls[] = {IDC_ACTIVE_VIDEO_GROUP, IDC_TOTAL_PIXELS_LABEL, IDC_TOTAL_PIXELS, IDC_TOTAL_LINES_LABEL,
                             IDC_TOTAL_LINES, IDC_FIRST_PIXEL_LABEL, IDC_FIRST_PIXEL, IDC_FIRST_LINE_LABEL,
                             IDC_FIRST_LINE, IDC_PIXEL_COUNT_LABEL, IDC_PIXEL_COUNT, IDC_LINE_COUNT_LABEL,
                             IDC_LINE_COUNT, IDC_CLAMP_START_LABEL, IDC_CLAMP_START, IDC_CLAMP_END_LABEL,
                             IDC_CLAMP_END, IDC_BACK_PORCH_LABEL, IDC_BACK_PORCH};

constexpr unsigned Bit(int value) { return 1u << value; }
// With nine values this is (1 << 9) - 1 = 511, bits 0 to 8 set.
constexpr unsigned kAllValues = Bit(CKvaqnSpatialPage::kVideoValues) - 1;
// Bits 6, 7 and 8, or 448; kAllValues without them is 63, the first six values.
constexpr unsigned kClampAndPorch =
    Bit(CKvaqnSpatialPage::kClampStart) | Bit(CKvaqnSpatialPage::kClampEnd) | Bit(CKvaqnSpatialPage::kBackPorch);
constexpr unsigned kTotalsAndFirsts = Bit(CKvaqnSpatialPage::kTotalPixels) | Bit(CKvaqnSpatialPage::kTotalLines) |
                                      Bit(CKvaqnSpatialPage::kFirstPixel) | Bit(CKvaqnSpatialPage::kFirstLine);
// Bits 2, 6 and 7, or 196: the three values that stay editable under the scan mode rule.
constexpr unsigned kScanModeValues =
    Bit(CKvaqnSpatialPage::kFirstPixel) | Bit(CKvaqnSpatialPage::kClampStart) | Bit(CKvaqnSpatialPage::kClampEnd);

// Clamp and back porch with their labels.
const int kClampControls[] = {IDC_CLAMP_START_LABEL, IDC_CLAMP_START, IDC_CLAMP_END_LABEL,
                              IDC_CLAMP_END,         IDC_BACK_PORCH_LABEL, IDC_BACK_PORCH};
const int kClampEdits[] = {IDC_CLAMP_START, IDC_CLAMP_END, IDC_BACK_PORCH};
// The nine edits (their labels stay enabled).
const int kAllEdits[] = {IDC_CLAMP_START, IDC_CLAMP_END,  IDC_BACK_PORCH,  IDC_PIXEL_COUNT, IDC_LINE_COUNT,
                         IDC_TOTAL_PIXELS, IDC_TOTAL_LINES, IDC_FIRST_PIXEL, IDC_FIRST_LINE};
// Everything but First Active Pixel, Clamp Start and Clamp End with their labels.
const int kScanModeDisabled[] = {IDC_ACTIVE_VIDEO_GROUP, IDC_TOTAL_PIXELS_LABEL, IDC_TOTAL_PIXELS,
                                 IDC_TOTAL_LINES_LABEL,  IDC_TOTAL_LINES,        IDC_FIRST_LINE_LABEL,
                                 IDC_FIRST_LINE,         IDC_PIXEL_COUNT_LABEL,  IDC_PIXEL_COUNT,
                                 IDC_LINE_COUNT_LABEL,   IDC_LINE_COUNT,         IDC_BACK_PORCH_LABEL,
                                 IDC_BACK_PORCH};
const int kScanModeEmptied[] = {IDC_LINE_COUNT,  IDC_PIXEL_COUNT,  IDC_FIRST_LINE,
                                IDC_TOTAL_LINES, IDC_TOTAL_PIXELS, IDC_BACK_PORCH};

// What a device type allows of the active video area: the controls disabled
// and emptied after a load, the values read and written, and whether the
// write guard brackets the writes of the two totals.
enum class ScanMode { Any, Off, On };
// An edit listed in emptied must not have its bit in writes, because an empty edit reads as 0 and
// that 0 would reach the board. Disabled edits may still be written: the rule for type 112
// disables all nine edits and writes four of the values back.
struct DeviceRule {
    long deviceType;
    ScanMode scanMode;  // VariableScanMode, read on type 46 only
    const int* disabled;
    size_t disabledCount;
    const int* emptied;
    size_t emptiedCount;
    // Masks of Bit(VideoValue). A value left out of reads keeps what m_video held before the load.
    unsigned reads;
    unsigned writes;
    // A rule that sets this must have both totals in writes: the guard is cleared at kTotalPixels
    // and normally restored at kTotalLines, so without the second it would stay cleared.
    bool guardTotals;
};
// Fills a pointer field and the count field after it. It needs a real array, since sizeof on a
// pointer would give a wrong count.
#define KV_IDS(a) a, sizeof(a) / sizeof(a[0])
const DeviceRule kDeviceRules[] = {
    {43, ScanMode::Any, KV_IDS(kClampControls), KV_IDS(kClampEdits), kAllValues & ~kClampAndPorch,
     kAllValues & ~kClampAndPorch, true},
    {112, ScanMode::Any, KV_IDS(kAllEdits), nullptr, 0, kAllValues, kTotalsAndFirsts, false},
    {44, ScanMode::Any, KV_IDS(kClampControls), nullptr, 0, kAllValues, kAllValues & ~kClampAndPorch, false},
    {32, ScanMode::Any, KV_IDS(kClampControls), nullptr, 0, kAllValues, kAllValues & ~kClampAndPorch, false},
    {46, ScanMode::On, KV_IDS(kScanModeDisabled), KV_IDS(kScanModeEmptied), kAllValues, kScanModeValues, false},
};
#undef KV_IDS
// Every other type, and 46 with VariableScanMode 0.
const DeviceRule kAnyDevice = {0, ScanMode::Any, nullptr, 0, nullptr, 0, kAllValues, kAllValues, false};

// Answers the first row that fits both the type and the scan mode. Type 46 with scanMode 1
// compares true with true and gets its row; with scanMode 0 it compares true with false, the loop
// runs out and kAnyDevice applies. The reference stays valid because the rules are constants of
// static lifetime.
const DeviceRule& RuleFor(long deviceType, short scanMode)
{
    for (const DeviceRule& r : kDeviceRules) {
        if (r.deviceType != deviceType) continue;
        if (r.scanMode == ScanMode::Any || (r.scanMode == ScanMode::On) == (scanMode != 0)) return r;
    }
    return kAnyDevice;
}

bool Contains(const int* ids, size_t count, int id)
{
    // With a count of 0 the pointer is not touched, so the rules may pass nullptr for an empty
    // list.
    for (size_t i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// The frame values in the order of CKvaqnSpatialPage::FrameValue, without
// the frame type.
struct FrameField {
    // The bit of FrameProps() that says whether the current source has this value; without it the
    // edit is disabled and the value is neither checked nor stored.
    long flag;
    int edit;
    HRESULT (STDMETHODCALLTYPE IKVSpatialPageProps::*get)(long*);
    HRESULT (STDMETHODCALLTYPE IKVSpatialPageProps::*put)(long);
    long KV_FRAME_BOUNDS::*min;
    long KV_FRAME_BOUNDS::*max;
    long KV_FRAME_BOUNDS::*inc;
    // A printf format that StoreFrame fills with min, max and inc in this order, each as an int.
    const char* message;
};
const FrameField kFrame[] = {
    {PROP_FRAME_LEFT, IDC_FRAME_LEFT, &IKVSpatialPageProps::get_FrameLeft, &IKVSpatialPageProps::put_FrameLeft,
     &KV_FRAME_BOUNDS::nFrameLeftMin, &KV_FRAME_BOUNDS::nFrameLeftMax, &KV_FRAME_BOUNDS::nFrameLeftInc,
     "Invalid Frame Left value. Please enter a value between %d and %d with a granularity of %d."},
    {PROP_FRAME_TOP, IDC_FRAME_TOP, &IKVSpatialPageProps::get_FrameTop, &IKVSpatialPageProps::put_FrameTop,
     &KV_FRAME_BOUNDS::nFrameTopMin, &KV_FRAME_BOUNDS::nFrameTopMax, &KV_FRAME_BOUNDS::nFrameTopInc,
     "Invalid Frame Top value. Please enter a value between %d and %d with a granularity of %d."},
    {PROP_FRAME_WIDTH, IDC_FRAME_WIDTH, &IKVSpatialPageProps::get_FrameWidth, &IKVSpatialPageProps::put_FrameWidth,
     &KV_FRAME_BOUNDS::nFrameWidthMin, &KV_FRAME_BOUNDS::nFrameWidthMax, &KV_FRAME_BOUNDS::nFrameWidthInc,
     "Invalid Frame Width value. Please enter a value between %d and %d with a granularity of %d."},
    {PROP_FRAME_HEIGHT, IDC_FRAME_HEIGHT, &IKVSpatialPageProps::get_FrameHeight,
     &IKVSpatialPageProps::put_FrameHeight, &KV_FRAME_BOUNDS::nFrameHeightMin, &KV_FRAME_BOUNDS::nFrameHeightMax,
     &KV_FRAME_BOUNDS::nFrameHeightInc,
     "Invalid Frame Height value. Please enter a value between %d and %d with a granularity of %d."},
    {PROP_FRAME_HSCALE, IDC_FRAME_HSCALE, &IKVSpatialPageProps::get_FrameHScale,
     &IKVSpatialPageProps::put_FrameHScale, &KV_FRAME_BOUNDS::nFrameHScaleMin, &KV_FRAME_BOUNDS::nFrameHScaleMax,
     &KV_FRAME_BOUNDS::nFrameHScaleInc,
     "Invalid Horizontal Scale value. Please enter a value between %d and %d with a granularity of %d."},
    {PROP_FRAME_VSCALE, IDC_FRAME_VSCALE, &IKVSpatialPageProps::get_FrameVScale,
     &IKVSpatialPageProps::put_FrameVScale, &KV_FRAME_BOUNDS::nFrameVScaleMin, &KV_FRAME_BOUNDS::nFrameVScaleMax,
     &KV_FRAME_BOUNDS::nFrameVScaleInc,
     "Invalid Vertical Scale value. Please enter a value between %d and %d with a granularity of %d."},
};
// kFrameType is 6 and comes after the six numeric values, so it serves as their count here and in
// the loops below.
static_assert(sizeof(kFrame) / sizeof(kFrame[0]) == CKvaqnSpatialPage::kFrameType, "one field per frame value");

// A value within min and max and a multiple of inc; an increment of 0 sets
// no granularity.
bool FrameValueValid(long value, long min, long max, long inc)
{
    // Multiples count from 0, not from min: with 0 to 640 and inc 4, 642 fails here (remainder 2),
    // 644 fails the range and 640 passes. The wider type keeps the smallest long divided by -1
    // from overflowing.
    if (inc != 0 && static_cast<long long>(value) % inc != 0) return false;
    return value >= min && value <= max;
}

// Text that is not a number reads as 0.
long EditNumber(HWND dlg, int id, bool isSigned)
{
    BOOL ok = FALSE;
    // In the unsigned case a text such as "-5" fails to convert and gives 0; in the signed case
    // the cast turns the returned UINT back into -5.
    UINT v = GetDlgItemInt(dlg, id, &ok, isSigned ? TRUE : FALSE);
    return ok ? static_cast<long>(v) : 0;
}

}  // namespace

CKvaqnSpatialPage::CKvaqnSpatialPage() : CKvaqnNotifyPage(kSpatialPageResources, kSpatialInputErrorBox) {}

void CKvaqnSpatialPage::FinalRelease()
{
    // The base goes first, so the sink has lost its owner before the proxy that a reload would use
    // is released.
    CKvaqnNotifyPage::FinalRelease();
    m_proxy.Reset();
}

BOOL CKvaqnSpatialPage::OnInitDialog()
{
    ComPtr<IUnknown> first;
    // The result is not needed: without a connection the page still loads and applies, it just
    // does not reload on changes. If the dialog is created again for the same object, AdviseSink
    // keeps the existing connection.
    if (SUCCEEDED(FirstObjectAs(IID_IUnknown, first))) AdviseSink(first.Get());
    m_frameTypeList = Item(IDC_FRAME_TYPE);
    m_proxy.Reset();
    // Zeroed bounds offer no properties, so nothing of an earlier dialog's bounds survives if the
    // proxy cannot be had.
    m_bounds = KV_FRAME_BOUNDS();
    // The proxy class has one instance per process, so this request reaches the object in which
    // the plug-in left its values and bounds.
    if (SUCCEEDED(CoCreateInstance(CLSID_KvaqnPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVSpatialPageProps,
                                   m_proxy.PutVoid())) &&
        m_proxy)
        m_proxy->get_FrameBounds(&m_bounds);
    else
        m_proxy.Reset();
    // The list must be filled before LoadFrame, which selects the current type in it by name.
    FillFrameTypes();
    UpdateActiveVideoControls();
    LoadFrame();
    return FALSE;
}

void CKvaqnSpatialPage::FillFrameTypes()
{
    // A mask of frame type bits; without a proxy only the default entry is listed.
    const long offered = m_proxy ? m_bounds.nFrameTypes : 0;
    // The value travels with the entry as item data, so KeepFrameType can read it without knowing
    // the list's order.
    auto insert = [this](int index, const FrameTypeName& t) {
        SendMessageA(m_frameTypeList, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.name));
        SendMessageA(m_frameTypeList, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(t.value));
    };
    // The default first at index 0; the offered ones then go in before it.
    insert(0, FrameTypeNames[0]);
    // Each offered type goes in at n and pushes the default down. If two types are offered, the
    // list goes from default to first, default and then to first, second, default.
    int n = 0;
    // The table must end with an entry whose value is -1, as there is no other bound.
    for (const FrameTypeName* t = FrameTypeNames + 1; t->value != -1; ++t)
        if (t->value & offered) insert(n++, *t);
}

// Loads in two steps: all values the rule allows are read into m_video, and only then are the
// edits filled, so a failed read leaves their text alone. The caller must set *scanMode to 0
// beforehand, because it is written for type 46 only but passed to RuleFor for every type.
HRESULT CKvaqnSpatialPage::ReadActiveVideo(const KvaqnControlUse& control, long* type, short* scanMode)
{
    HRESULT hr = control.Call(&IKvaqnControl::GetDeviceType, type);
    long flag = 0;
    if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::QueryCapability, kCapActiveVideo, &flag, 4L);
    if (FAILED(hr)) return hr;
    // Apply skips the control when this is 0. It is set before the remaining reads, so the caller
    // has to clear it again if one of them fails.
    m_activeVideo = flag;
    if (!flag) {
        EnableItems(kAreaControls, false);
        return S_OK;
    }
    if (*type == 46) hr = control.Call(&IKvaqnControl::GetVariableScanMode, scanMode);
    if (FAILED(hr)) return hr;
    const DeviceRule& rule = RuleFor(*type, *scanMode);
    // Everything is enabled first, because an earlier load under another rule may have disabled
    // controls that this rule allows.
    EnableItems(kAreaControls, true);
    EnableItems(rule.disabled, rule.disabledCount, false);
    for (int i = 0; i < kVideoValues; ++i) {
        if (!(rule.reads & Bit(i))) continue;
        long value = 0;
        hr = control.Call(kVideo[i].get, &value);
        if (FAILED(hr)) return hr;
        m_video[i] = static_cast<DWORD>(value);
    }
    for (int i : kShowOrder) {
        // The edit is emptied even if the value was read: the scan mode rule reads all nine values
        // but shows only three of them.
        if (Contains(rule.emptied, rule.emptiedCount, kVideo[i].edit))
            SetDlgItemTextA(m_hwnd, kVideo[i].edit, "");
        else
            SetDlgItemInt(m_hwnd, kVideo[i].edit, m_video[i], FALSE);
    }
    return S_OK;
}

void CKvaqnSpatialPage::UpdateActiveVideoControls()
{
    long type = 0;
    short scanMode = 0;
    HRESULT hr = ReadActiveVideo(Control(), &type, &scanMode);
    if (FAILED(hr)) {
        // Nothing of a half-read area is written back.
        m_activeVideo = 0;
        EnableItems(kAreaControls, false);
        // With askHelp false no box opens, which matters because a load can also be started by a
        // property notification.
        ReportControlError(hr, false);
    }
}

void CKvaqnSpatialPage::LoadFrame()
{
    // Without a proxy this is 0, so the branches that use m_proxy are not entered and all frame
    // fields end up disabled.
    const long props = FrameProps();
    for (int i = 0; i < kFrameType; ++i) {
        const FrameField& f = kFrame[i];
        if (props & f.flag) {
            (m_proxy.Get()->*f.get)(&m_frame[i]);
            SetDlgItemInt(m_hwnd, f.edit, static_cast<UINT>(m_frame[i]), TRUE);
        }
        EnableWindow(Item(f.edit), (props & f.flag) ? TRUE : FALSE);
    }
    if (props & PROP_FRAME_TYPE) {
        m_proxy->get_FrameType(&m_frame[kFrameType]);
        // The search starts at the top of the list. If the stored type is not listed, the
        // selection stays as it was.
        if (const FrameTypeName* t = FindFrameType(m_frame[kFrameType]))
            SendMessageA(m_frameTypeList, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t->name));
        // Reads the selection back, so that the page's copy holds what the list really shows, or
        // m_frameTypeChosen turns false when nothing is selected.
        KeepFrameType();
    }
    EnableWindow(m_frameTypeList, (props & PROP_FRAME_TYPE) ? TRUE : FALSE);
}

// Copies a changed field into m_video or m_frame and marks the page edited; true means the message
// belonged to one of the page's fields. Each edit id occurs in just one of the two tables, so the
// order of the searches does not matter.
bool CKvaqnSpatialPage::OnCommand(WORD id, WORD code)
{
    if (id == IDC_FRAME_TYPE && code == CBN_SELCHANGE) {
        KeepFrameType();
        MarkEdited();
        return true;
    }
    if (code != EN_CHANGE) return false;
    for (int i = 0; i < kVideoValues; ++i) {
        if (kVideo[i].edit != id) continue;
        m_video[i] = static_cast<DWORD>(EditNumber(m_hwnd, id, false));
        MarkEdited();
        return true;
    }
    for (int i = 0; i < kFrameType; ++i) {
        if (kFrame[i].edit != id) continue;
        // Kept as typed, so that an Apply after the dialog is gone stores it.
        m_frame[i] = EditNumber(m_hwnd, id, true);
        MarkEdited();
        return true;
    }
    return false;
}

// Writes the values in table order and stops at the first failure; values written before it stay
// on the board. The type and scan mode are asked for again, so the rule fits the device as it is
// now and not as it was at the last load.
HRESULT CKvaqnSpatialPage::WriteActiveVideo(const KvaqnControlUse& control)
{
    long type = 0;
    short scanMode = 0;
    HRESULT hr = control.Call(&IKvaqnControl::GetDeviceType, &type);
    if (SUCCEEDED(hr) && type == 46) hr = control.Call(&IKvaqnControl::GetVariableScanMode, &scanMode);
    if (FAILED(hr)) return hr;
    const DeviceRule& rule = RuleFor(type, scanMode);
    short guard = 0;
    bool guardCleared = false;
    for (int i = 0; i < kVideoValues; ++i) {
        if (!(rule.writes & Bit(i))) continue;
        // For type 43 the path is: save the guard, set it to 0, write total pixels, write total
        // lines, restore the guard, then write the next four values without it. This relies on
        // kTotalPixels and kTotalLines being neighbours at the start of the order.
        if (rule.guardTotals && i == kTotalPixels) {
            hr = control.Call(&IKvaqnControl::GetWriteGuardFlag, &guard);
            if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::SetWriteGuardFlag, static_cast<short>(0));
            // If the guard could not be read or cleared, this stays false: the total is not
            // written, nothing is restored and the failure is returned.
            guardCleared = SUCCEEDED(hr);
        }
        if (SUCCEEDED(hr)) hr = control.Call(kVideo[i].put, static_cast<long>(m_video[i]));
        // The guard gets its saved value back after the totals, also when
        // the board refused one of them.
        if (guardCleared && (i == kTotalLines || FAILED(hr))) {
            // After good writes hr becomes the result of the restore, so a guard that cannot be
            // put back also ends the loop.
            hr = RestoreWriteGuard(control, guard, hr);
            guardCleared = false;
        }
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void CKvaqnSpatialPage::KeepFrameType()
{
    LRESULT sel = SendMessageA(m_frameTypeList, CB_GETCURSEL, 0, 0);
    // Without a selection m_frame keeps its old type, and this flag is what makes StoreFrame
    // refuse it.
    m_frameTypeChosen = sel != CB_ERR;
    if (m_frameTypeChosen)
        m_frame[kFrameType] =
            static_cast<long>(SendMessageA(m_frameTypeList, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

// Works in two passes, all checks before the first put, so that a refused value leaves the proxy
// with its old and consistent set. Only the first bad value is reported.
HRESULT CKvaqnSpatialPage::StoreFrame()
{
    const long props = FrameProps();
    for (int i = 0; i < kFrameType; ++i) {
        const FrameField& f = kFrame[i];
        if (!(props & f.flag)) continue;
        const long min = m_bounds.*f.min, max = m_bounds.*f.max, inc = m_bounds.*f.inc;
        if (FrameValueValid(m_frame[i], min, max, inc)) continue;
        // The longest message with three numbers of 11 characters each takes 123 characters, so
        // the text is not cut.
        char text[200];
        snprintf(text, sizeof(text), f.message, static_cast<int>(min), static_cast<int>(max), static_cast<int>(inc));
        MessageBoxA(nullptr, text, "Error", MB_ICONEXCLAMATION);
        return E_FAIL;
    }
    // A frame type is required if the source has that property; this refusal shows no message.
    if ((props & PROP_FRAME_TYPE) && !m_frameTypeChosen) return E_FAIL;
    for (int i = 0; i < kFrameType; ++i)
        if (props & kFrame[i].flag) (m_proxy.Get()->*kFrame[i].put)(m_frame[i]);
    if (props & PROP_FRAME_TYPE) m_proxy->put_FrameType(m_frame[kFrameType]);
    return S_OK;
}

STDMETHODIMP CKvaqnSpatialPage::Apply()
{
    if (!Dirty()) return S_OK;
    HRESULT hr = S_OK;
    // Also skipped when the last load failed, since UpdateActiveVideoControls then cleared
    // m_activeVideo.
    if (m_activeVideo) hr = WriteActiveVideo(Control());
    if (FAILED(hr)) {
        ReportControlError(hr);
    } else if (FAILED(StoreFrame())) {
        // Returning before the flag is cleared keeps the page dirty, so the next Apply tries again
        // with the corrected values.
        return E_FAIL;
    }
    ClearDirtySilently();
    return S_OK;
}

STDMETHODIMP CKvaqnSpatialPage::OnChanged(DISPID dispid)
{
    for (DISPID d : kReloadDispids) {
        if (d != dispid) continue;
        // The connection lasts longer than the dialog, so a notification can arrive when there is
        // no window to fill. The reload takes fresh values from the control and the proxy, while
        // m_bounds stays as read in OnInitDialog.
        if (m_hwnd) {
            UpdateActiveVideoControls();
            LoadFrame();
        }
        break;
    }
    return S_OK;
}
