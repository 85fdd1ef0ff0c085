/*
 * Presents one frame grabber board, driven through an in-process COM control, as the host's device
 * and image source. Initialize creates the control, OpenDevice opens a board, reads its limits and
 * builds one record per input, and CloseDevice ends live video and drops the records. m_current
 * points at the record of the selected input, and the getters and setters for image type, size and
 * scale work on that record alone, while input selection and time-out go straight to the control.
 * Guards run before the work, and a failed control call is reported through ControlFailure.
 */
#include "CKvaqnPluginImpl.h"
#include "DeviceImageTypeTable.h"
#include "KvaqnResource.h"
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const StatusIds kIds = {
    MSG_SUCCEEDED, MSG_NOT_SUPPORTED, MSG_NULL_POINTER, MSG_BAD_DEVICE_ID, MSG_ALREADY_OPEN, MSG_NOT_OPEN,
    0,  // no bad-image-type text
    MSG_BAD_WINDOW, MSG_STREAM_WRITE, MSG_STREAM_READ, MSG_OUT_OF_RANGE, MSG_BAD_GRANULARITY,
    MSG_LIVE_RUNNING, MSG_LIVE_NOT_RUNNING,
    0,  // no resources text
    MSG_NO_MEMORY, MSG_WRONG_DEVICE_CONFIG, MSG_NO_PROXY, MSG_BAD_PROPERTY_ID,
    0, 0, 0,
    E_NOTIMPL,
};

// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID CLSID_KvaqnControl = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};

const wchar_t kFamilyName[] = L"KV-ZEPH/MV PCI Frame Grabbers";
const int kDeviceNameRoom = 260;

// Capability and feature ids the control answers.
const long kCapSourceCount = 1;
const long kCapFrameTypes = 32;
const long kCapVariableSize = 336;
const long kCapWidth = 339;
const long kCapHeight = 340;
const long kFeatureProperties = 256;
const long kFeatureHardwareScaling = 4;
// Selectors for GetScaleLimit, each answering a horizontal and a vertical value in one call.
enum { kScaleMin = 0, kScaleMax = 1, kScaleInc = 2, kScaleDefault = 3 };
// The four longs of a 16-byte capability answer.
enum { kAnswerMin = 0, kAnswerMax = 1, kAnswerInc = 2, kAnswerDefault = 3 };
const long kVariableSizeMinimum = 16;
const long kVariableWidthIncrement = 4;
const long kFixedWidthIncrement = 4;

// Source capability bits set for every board: time-out, frame size and the
// two bits only the host reads.
const long kBaseSourceCaps = 0x1C1;
// The most inputs a board may report.
const long kMaxSources = 256;
// Added when at least one line is in both the input and the output mask.
const long kSharedLineCaps = 0x70;

// Whether value is a multiple of the control's increment; an increment below
// 1 sets no granularity (a division by 0, or LONG_MIN by -1, would trap).
bool Granular(long value, long increment)
{
    // The increment test must come first, as it keeps the remainder from being computed with 0 or
    // -1. With increment 4, 640 passes and 642 leaves 2 and fails.
    return increment < 1 || value % increment == 0;
}

}  // namespace

CKvaqnPluginImpl::CKvaqnPluginImpl() : PluginFrame(kIds) {}

CKvaqnPluginImpl::~CKvaqnPluginImpl()
{
    // Does nothing after FinalRelease, which has already set the pointer to null.
    FreeRecords();
}

HRESULT CKvaqnPluginImpl::FinalConstruct()
{
    // Boards found before a registry error stay listed; creation never fails.
    ScanDevices();
    return S_OK;
}

void CKvaqnPluginImpl::FinalRelease()
{
    // A host that releases the object with a board open leaves nothing open.
    if (m_open && m_control) {
        // Live video has to end while the board is still open, so this comes before Close.
        if (m_live) StopLiveVideo();
        m_control->Close();
    }
    FreeRecords();
    m_open = 0;
    m_control.Reset();
}

HRESULT CKvaqnPluginImpl::NeedControl()
{
    // The guards return S_OK without setting a status text; only a refusal goes through Finish.
    return m_control ? S_OK : Finish(MSG_CONTROL_NOT_CREATED);
}

HRESULT CKvaqnPluginImpl::NeedOpen()
{
    return m_open ? S_OK : Finish(m_ids.notOpen);
}

HRESULT CKvaqnPluginImpl::NeedControlAndOpen()
{
    // A missing control is reported ahead of a closed device, so code after this guard may use
    // m_control and m_current.
    HRESULT hr = NeedControl();
    return FAILED(hr) ? hr : NeedOpen();
}

HRESULT CKvaqnPluginImpl::NeedCaps(long bit)
{
    return (m_sourceCaps & bit) ? S_OK : NotSupported();
}

HRESULT CKvaqnPluginImpl::ControlFailure()
{
    Bstr text;
    // The text belongs to the control's latest failure, so call this right after the failed call,
    // before the control is used again. If the text cannot be read, an empty one is passed on.
    if (m_control && FAILED(m_control->GetErrorText(text.Put()))) text.Reset();
    return PassThrough(StatusResult(MSG_CONTROL_ERROR), std::move(text));
}

// ---------------------------------------------------------------- IDevicePlugin

STDMETHODIMP CKvaqnPluginImpl::Initialize(long)
{
    // A repeated call keeps the control it already has, and with it any open board.
    if (!m_control) {
        HRESULT hr = CoCreateInstance(CLSID_KvaqnControl, nullptr, CLSCTX_INPROC_SERVER, IID_IKvaqnControl,
                                      m_control.PutVoid());
        if (FAILED(hr)) {
            m_control.Reset();
            return Finish(MSG_CONTROL_CREATE_FAILED);
        }
    }
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::Uninitialize(long)
{
    // The control is kept here; FinalRelease lets go of it.
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(m_ids.nullPointer);
    return HandOutText(name, kFamilyName);
}

STDMETHODIMP CKvaqnPluginImpl::get_DeviceCount(long* count)
{
    // The names come from the scan made at construction, so neither the control nor an open board
    // is needed.
    if (!count) return Finish(m_ids.nullPointer);
    *count = m_deviceNames.GetCount();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(m_ids.nullPointer);
    char buffer[kDeviceNameRoom];
    // GetName refuses an index outside the list, which is what turns into the bad-device text.
    if (m_deviceNames.GetName(index, buffer, kDeviceNameRoom) != 0) return Finish(m_ids.badDeviceId);
    // A name that fills the buffer has no terminator: take the buffer's length.
    Bstr out = Bstr::FromAnsi(buffer, static_cast<int>(strnlen(buffer, kDeviceNameRoom)));
    if (!out) return Finish(m_ids.noMemory);
    *name = out.Detach();
    return Succeeded();
}

HRESULT CKvaqnPluginImpl::FailOpen(HRESULT hr)
{
    // For failures after the control has opened the board but before m_open is set. The caller's
    // hr is worked out before this body runs, so a ControlFailure() passed as the argument reads
    // the error text before Close can disturb it.
    m_control->Close();
    FreeRecords();
    m_sourceCaps = 0;
    m_sourceCount = 0;
    return hr;
}

STDMETHODIMP CKvaqnPluginImpl::OpenDevice(BSTR name)
{
    HRESULT hr = NeedControl();
    if (FAILED(hr)) return hr;
    // Checked before the control is touched, so a second open leaves the running session as it is.
    if (m_open) return Finish(m_ids.alreadyOpen);
    if (!name) return Finish(m_ids.nullPointer);

    if (FAILED(m_control->Open(name))) return ControlFailure();

    // Values of the previous board must go first: the source capabilities and supported types
    // below are built up with |= and would otherwise keep old bits.
    m_supportedTypes = 0;
    m_defaultType = 0;
    m_frameLimits = FRAME_LIMITS{};
    m_scaleLimits = SCALE_LIMITS{};
    m_sourceCaps = 0;
    m_dioCaps = 0;
    m_inputLineMask = 0;
    m_outputLineMask = 0;

    long frameTypes = 0, propertiesFlag = 0, variableSize = 0;
    // The chain stops at the first failure, so the error text read afterwards belongs to that
    // call.
    if (FAILED(m_control->GetDeviceType(&m_deviceType)) || FAILED(m_control->GetInput(&m_currentSource)) ||
        FAILED(m_control->QueryCapability(kCapSourceCount, &m_sourceCount, sizeof(long))) ||
        FAILED(m_control->QueryCapability(kCapFrameTypes, &frameTypes, sizeof(long))) ||
        FAILED(m_control->QueryFeatureFlag(kFeatureProperties, &propertiesFlag, sizeof(long))) ||
        FAILED(m_control->QueryCapability(kCapVariableSize, &variableSize, sizeof(long))))
        return FailOpen(ControlFailure());
    if (propertiesFlag == 1) m_sourceCaps |= SRCCAP_PROPERTIES;
    m_sourceCaps |= kBaseSourceCaps;

    // Must follow the reset of m_sourceCaps, because ReadScaleLimits adds the scaling bit to it.
    if (FAILED(ReadFrameLimits()) || FAILED(ReadScaleLimits())) return FailOpen(E_FAIL);

    int row = 0;
    hr = DIT_GetDeviceIndex(m_deviceType, &row);
    if (FAILED(hr)) {
        SetLastErrorText(hr);
        return FailOpen(E_FAIL);
    }
    // Running from the highest column down leaves the lowest supported one as the default. With
    // columns 0 and 3 supported, the mask becomes 8 + 1 = 9 and the default ends as 1.
    for (int column = DIT_IMAGE_COUNT - 1; column >= 0; --column) {
        if (DeviceImageTypeTable[row][column].supported) {
            m_supportedTypes |= 1L << column;
            m_defaultType = 1L << column;
        }
    }
    // Lets put_ImageType accept the default type, which it then replaces with m_defaultType.
    m_supportedTypes |= IMAGE_TYPE_DEFAULT;

    // One record per input; the board must report at least one, and no more
    // than a board can carry (each is selected and applied at open).
    if (m_sourceCount < 1 || m_sourceCount > kMaxSources) return FailOpen(Finish(m_ids.outOfRange));
    if (static_cast<unsigned long>(m_sourceCount) > SIZE_MAX / sizeof(SOURCE_RECORD))
        return FailOpen(Finish(m_ids.noMemory));
    m_records = new (std::nothrow) SOURCE_RECORD[static_cast<size_t>(m_sourceCount)];
    if (!m_records) return FailOpen(Finish(m_ids.noMemory));
    for (long i = 0; i < m_sourceCount; ++i) {
        SOURCE_RECORD& r = m_records[i];
        // No frame is defined on the control yet; the record starts with the board's default size
        // and scale at position 0, 0.
        r.frameId = -1;
        r.values = FRAME_VALUES{0, 0, m_frameLimits.WidthDefault, m_frameLimits.HeightDefault,
                                m_scaleLimits.HScaleDefault, m_scaleLimits.VScaleDefault, m_defaultType, 0};
        r.applied = FRAME_VALUES{};
        r.routine = nullptr;
    }
    // An input number the records do not cover falls back to input 0, so m_current always points
    // into the array.
    if (m_currentSource < 0 || m_currentSource >= m_sourceCount) m_currentSource = 0;
    m_current = &m_records[m_currentSource];

    m_deviceCaps = DEVCAP_IMAGE_SOURCE;
    // Nothing after this point fails the open: the results of the remaining control calls are not
    // examined.
    m_open = 1;
    // Counted up at open and at close, so a number kept from an earlier session no longer matches.
    ++m_openGeneration;

    ReadLineCaps();
    if (m_dioCaps) m_deviceCaps |= DEVCAP_DIGITAL_IO;

    // Every input gets its frame defined once, with the write guard off.
    for (long i = 0; i < m_sourceCount; ++i) {
        m_control->SelectInput(i);
        m_control->SetBoardValue132(0);
        // The control's selected input and m_current are moved together, so each input is applied
        // with its own record.
        m_current = &m_records[i];
        ApplyFrameSettings();
    }
    // The loop leaves the last input selected, so the one that was current at open is selected
    // again and its frame activated.
    m_control->SelectInput(m_currentSource);
    m_current = &m_records[m_currentSource];
    m_control->ActivateFrame(m_current->frameId);
    return Succeeded();
}

HRESULT CKvaqnPluginImpl::ReadFrameLimits()
{
    long variableSize = 0;
    if (FAILED(m_control->QueryCapability(kCapVariableSize, &variableSize, sizeof(long)))) return ControlFailure();
    FRAME_LIMITS& f = m_frameLimits;
    if (variableSize) {
        long width[4] = {}, height[4] = {};
        if (FAILED(m_control->QueryCapability(kCapWidth, width, sizeof(width)))) return ControlFailure();
        // The host sees a minimum of 16 and a width step of 4 whatever the board answers; the
        // board's own width step is kept in m_boardWidthIncrement.
        f.WidthMin = kVariableSizeMinimum;
        f.WidthMax = width[kAnswerMax];
        f.WidthInc = kVariableWidthIncrement;
        f.WidthDefault = width[kAnswerDefault];
        m_boardWidthIncrement = width[kAnswerInc];
        if (FAILED(m_control->QueryCapability(kCapHeight, height, sizeof(height)))) return ControlFailure();
        f.HeightMin = kVariableSizeMinimum;
        f.HeightMax = height[kAnswerMax];
        f.HeightInc = height[kAnswerInc];
        f.HeightDefault = height[kAnswerDefault];
        // The smaller of the two minimums: a board minimum of 1 gives 1, a board minimum of 32
        // gives 16. FrameValuesFit uses it as the lower bound for heights.
        m_heightFloor = height[kAnswerMin] < f.HeightMin ? height[kAnswerMin] : f.HeightMin;
    } else {
        long width = 0, height = 0;
        m_control->GetNativeWidth(&width);
        m_control->GetNativeHeight(&height);
        // With all four values equal only the native size gets through put_FrameWidth: for 640 the
        // range is 640 to 640 in steps of 640.
        f.WidthMin = f.WidthMax = f.WidthInc = f.WidthDefault = width;
        f.HeightMin = f.HeightMax = f.HeightInc = f.HeightDefault = height;
        m_boardWidthIncrement = kFixedWidthIncrement;
        m_heightFloor = f.HeightMin;
    }
    return S_OK;
}

HRESULT CKvaqnPluginImpl::ReadScaleLimits()
{
    VARIANT_BOOL scaling = VARIANT_FALSE;
    if (FAILED(m_control->IsFeatureSupported(kFeatureHardwareScaling, &scaling))) return ControlFailure();
    SCALE_LIMITS& s = m_scaleLimits;
    if (scaling) {
        if (FAILED(m_control->GetScaleLimit(kScaleMin, &s.HScaleMin, &s.VScaleMin)) ||
            FAILED(m_control->GetScaleLimit(kScaleMax, &s.HScaleMax, &s.VScaleMax)) ||
            FAILED(m_control->GetScaleLimit(kScaleDefault, &s.HScaleDefault, &s.VScaleDefault)) ||
            FAILED(m_control->GetScaleLimit(kScaleInc, &s.HScaleInc, &s.VScaleInc)))
            return ControlFailure();
        // The bit is set only after all four limits were read, and it is what opens the scale
        // methods to the host.
        m_sourceCaps |= SRCCAP_SCALING;
        return S_OK;
    }
    long variableSize = 0;
    if (FAILED(m_control->QueryCapability(kCapVariableSize, &variableSize, sizeof(long)))) return ControlFailure();
    if (variableSize) {
        // A variable-size board without hardware scaling still offers scaling, with fixed limits
        // of 50 and 100 percent.
        s = SCALE_LIMITS{50, 100, 50, 100, 50, 100, 50, 100};
        m_sourceCaps |= SRCCAP_SCALING;
    } else {
        // Every limit is 100 and SRCCAP_SCALING stays clear, so NeedCaps refuses a new scale.
        s = SCALE_LIMITS{100, 100, 100, 100, 100, 100, 100, 100};
    }
    return S_OK;
}

void CKvaqnPluginImpl::ReadLineCaps()
{
    // A board whose masks cannot be read is used without digital I/O.
    if (FAILED(m_control->GetInputLineMask(&m_inputLineMask)) ||
        FAILED(m_control->GetOutputLineMask(&m_outputLineMask))) {
        // Both masks are cleared even if only the second read failed, so half an answer is never
        // used.
        m_inputLineMask = 0;
        m_outputLineMask = 0;
    }
    m_dioCaps = 0;
    if (m_inputLineMask) m_dioCaps |= DIOCAP_INPUTS;
    if (m_outputLineMask) m_dioCaps |= DIOCAP_OUTPUTS;
    // Input mask 0x0F and output mask 0x0C share 0x0C, so the board gets the input, output and
    // shared-line bits.
    if (m_inputLineMask & m_outputLineMask) m_dioCaps |= kSharedLineCaps;
}

void CKvaqnPluginImpl::FreeRecords()
{
    delete[] m_records;
    m_records = nullptr;
    // m_current points into the array just freed, so the two pointers are cleared together.
    m_current = nullptr;
}

STDMETHODIMP CKvaqnPluginImpl::CloseDevice()
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (m_live) StopLiveVideo();
    // If the control refuses to close, the records and m_open stay, so the device still counts as
    // open and the host can call again. Live video has been stopped by then.
    if (FAILED(m_control->Close())) return ControlFailure();
    FreeRecords();
    // Whatever stopping live video answered, nothing runs on a closed board.
    m_live = 0;
    m_open = 0;
    ++m_openGeneration;
    m_sourceCaps = 0;
    m_sourceCount = 0;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::get_DeviceCaps(long* caps)
{
    return Answer(false, 0, caps, [&] { return m_deviceCaps; });
}

// ---------------------------------------------------------------- IImageSource

STDMETHODIMP CKvaqnPluginImpl::get_SourceCaps(long* caps)
{
    return Answer(false, 0, caps, [&] { return m_sourceCaps; });
}

STDMETHODIMP CKvaqnPluginImpl::get_ImageType(long* type)
{
    // m_current is null while no board is open, so there is a value to read only on an open
    // device.
    return Answer(true, 0, type, [&] { return m_current->values.imageType; });
}

STDMETHODIMP CKvaqnPluginImpl::get_SourceCount(long* count)
{
    return Answer(true, 0, count, [&] { return m_sourceCount; });
}

STDMETHODIMP CKvaqnPluginImpl::get_Source(long* index)
{
    return Answer(true, 0, index, [&] { return m_currentSource; });
}

STDMETHODIMP CKvaqnPluginImpl::get_FrameWidth(long* width)
{
    return Answer(true, 0, width, [&] { return m_current->values.width; });
}

STDMETHODIMP CKvaqnPluginImpl::get_FrameHeight(long* height)
{
    return Answer(true, 0, height, [&] { return m_current->values.height; });
}

STDMETHODIMP CKvaqnPluginImpl::put_ImageType(long type)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!(type & m_supportedTypes)) return NotSupported();
    // The default type is stored as the type it stands for, so the record never holds the
    // placeholder itself. The control is not told here.
    m_current->values.imageType = type == IMAGE_TYPE_DEFAULT ? m_defaultType : type;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::GetImageTypes(IMAGE_TYPE_INFO* info)
{
    return Answer(false, 0, info, [&] { return IMAGE_TYPE_INFO{m_supportedTypes, m_defaultType}; });
}

STDMETHODIMP CKvaqnPluginImpl::put_Source(long index)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (index < 0 || index >= m_sourceCount) return Finish(m_ids.outOfRange);
    // Selecting the current input again succeeds without any call to the control.
    if (index == m_currentSource) return Succeeded();
    if (FAILED(m_control->SelectInput(index))) return ControlFailure();
    // Changed only after the control has switched, so a failed selection keeps the old input. If
    // activating the frame then fails, the new input stays current and the failure is returned.
    m_currentSource = index;
    m_current = &m_records[index];
    if (FAILED(m_control->ActivateFrame(m_current->frameId))) return ControlFailure();
    return Succeeded();
}

HRESULT CKvaqnPluginImpl::PutFrameSize(long value, long minimum, long maximum, long increment,
                                       long FRAME_VALUES::*field)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    // Shared by width and height, with the member pointer naming the value to set. Range is tested
    // before granularity: with limits 16 to 768 and step 4, 800 is out of range, 642 has bad
    // granularity and 640 is stored. Only the record changes.
    if (value < minimum || value > maximum) return Finish(m_ids.outOfRange);
    if (!Granular(value, increment)) return Finish(m_ids.badGranularity);
    m_current->values.*field = value;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::put_FrameWidth(long width)
{
    const FRAME_LIMITS& f = m_frameLimits;
    return PutFrameSize(width, f.WidthMin, f.WidthMax, f.WidthInc, &FRAME_VALUES::width);
}

STDMETHODIMP CKvaqnPluginImpl::put_FrameHeight(long height)
{
    const FRAME_LIMITS& f = m_frameLimits;
    return PutFrameSize(height, f.HeightMin, f.HeightMax, f.HeightInc, &FRAME_VALUES::height);
}

STDMETHODIMP CKvaqnPluginImpl::GetFrameLimits(FRAME_LIMITS* limits)
{
    return Answer(false, 0, limits, [&] { return m_frameLimits; });
}

STDMETHODIMP CKvaqnPluginImpl::get_Timeout(long* value)
{
    HRESULT hr = NeedControl();
    if (FAILED(hr)) return hr;
    // The null test sits between the control and open guards, so a null pointer is reported even
    // when no board is open.
    if (!value) return Finish(m_ids.nullPointer);
    if (FAILED(hr = NeedOpen()) || FAILED(hr = NeedCaps(SRCCAP_TIMEOUT))) return hr;
    // Read into a local so that the caller's value is untouched when the control fails.
    long ms = 0;
    if (FAILED(m_control->GetTimeout(&ms))) return ControlFailure();
    *value = ms;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::put_Timeout(long value)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr) || FAILED(hr = NeedCaps(SRCCAP_TIMEOUT))) return hr;
    // The value is passed on as it is; the control decides whether to accept it.
    if (FAILED(m_control->SetTimeout(value))) return ControlFailure();
    return Succeeded();
}

namespace {
// Size after scaling by percent (integer division), kept within a long.
long Scaled(long size, long percent)
{
    // The product is formed in 64 bits because long has 32 on Windows: 30000000 * 100 would
    // already overflow it. Division drops the fraction, so 641 at 50 percent gives 320.
    const long long v = static_cast<long long>(size) * percent / 100;
    return v > LONG_MAX ? LONG_MAX : v < LONG_MIN ? LONG_MIN : static_cast<long>(v);
}

bool SizeFits(long value, long minimum, long maximum, long increment)
{
    return value >= minimum && value <= maximum && Granular(value, increment);
}

// The sizes of one frame dimension a record can hold: the board's default,
// or one within minimum..maximum on the increment.
struct SizeRule {
    long minimum, maximum, increment, byDefault;
};

bool SizeHeld(long value, const SizeRule& rule)
{
    // The default is accepted even off the increment, because OpenDevice puts it into the records
    // without a check.
    return value == rule.byDefault || SizeFits(value, rule.minimum, rule.maximum, rule.increment);
}

// Whether some size a record can hold takes the scale percent, that is
// scales to at least sizeMinimum. The scaled size grows with the size for a
// positive scale and shrinks for a negative one, so the default and the
// smallest and largest sizes on the increment decide it.
bool SomeSizeTakes(long percent, const SizeRule& rule, long sizeMinimum)
{
    if (Scaled(rule.byDefault, percent) >= sizeMinimum) return true;
    // An empty range leaves the default as the only size, and that has just been tried.
    if (rule.minimum > rule.maximum) return false;
    long long lowest = rule.minimum, highest = rule.maximum;
    if (rule.increment > 1) {
        const long long step = rule.increment;
        // Moves the minimum up to a multiple of the step: 18 with step 4 becomes 16, then 20.
        // Division rounds toward zero, so a negative minimum is already rounded up.
        lowest = lowest / step * step;
        if (lowest < rule.minimum) lowest += step;
        highest = highest / step * step;
        // Needed for a negative maximum only, where rounding toward zero goes past it: -5 with
        // step 4 becomes -4, then -8.
        if (highest > rule.maximum) highest -= step;
        // The range may contain no multiple at all: 17 to 19 with step 4 gives 20 and 16, both
        // outside.
        if (lowest > rule.maximum || highest < rule.minimum) return false;
    }
    return Scaled(static_cast<long>(lowest), percent) >= sizeMinimum ||
           Scaled(static_cast<long>(highest), percent) >= sizeMinimum;
}
}  // namespace

bool CKvaqnPluginImpl::FrameValuesFit(const FRAME_VALUES& v) const
{
    // Checks size and scale only; position, image type and frame type are not looked at, and
    // nothing is changed.
    const FRAME_LIMITS& f = m_frameLimits;
    const SCALE_LIMITS& s = m_scaleLimits;
    const SizeRule width = {f.WidthMin, f.WidthMax, f.WidthInc, f.WidthDefault};
    // The Spatial page takes heights down to the board's own minimum.
    const SizeRule height = {m_heightFloor, f.HeightMax, f.HeightInc, f.HeightDefault};
    // A scale is the default, or one put_HScale/put_VScale takes at some size
    // the record can hold, or one the Spatial page takes (within the scale
    // limits, on the increment). A scale the control's frame or the host's
    // buffer cannot hold (a board without scaling has no output beyond its
    // frame) is refused at the grab, before anything is written.
    auto scaleHeld = [&](long percent, long minimum, long maximum, long increment, long byDefault,
                         const SizeRule& size, long sizeMinimum) {
        // Tested before granularity, so a default that is off the increment still passes.
        if (percent == byDefault) return true;
        if (!Granular(percent, increment)) return false;
        // A scale outside the limits can still pass: with limits 50 to 100, increment 1 and widths
        // up to 640, 25 percent gives 160, which is above a minimum of 16.
        return (percent >= minimum && percent <= maximum) || SomeSizeTakes(percent, size, sizeMinimum);
    };
    return SizeHeld(v.width, width) && SizeHeld(v.height, height) &&
           scaleHeld(v.hScale, s.HScaleMin, s.HScaleMax, s.HScaleInc, s.HScaleDefault, width, f.WidthMin) &&
           scaleHeld(v.vScale, s.VScaleMin, s.VScaleMax, s.VScaleInc, s.VScaleDefault, height, f.HeightMin);
}

STDMETHODIMP CKvaqnPluginImpl::get_HScale(long* percent)
{
    return Answer(true, SRCCAP_SCALING, percent, [&] { return m_current->values.hScale; });
}

STDMETHODIMP CKvaqnPluginImpl::get_VScale(long* percent)
{
    return Answer(true, SRCCAP_SCALING, percent, [&] { return m_current->values.vScale; });
}

STDMETHODIMP CKvaqnPluginImpl::get_OutputWidth(long* width)
{
    // The width is rounded down to a multiple of 4 after scaling: 642 at 50 percent is 321 and is
    // reported as 320.
    return Answer(true, SRCCAP_SCALING, width,
                  [&] { return Scaled(m_current->values.width, m_current->values.hScale) & ~3L; });
}

STDMETHODIMP CKvaqnPluginImpl::get_OutputHeight(long* height)
{
    // Unlike the width, the scaled height is not rounded to a multiple of 4.
    return Answer(true, SRCCAP_SCALING, height,
                  [&] { return Scaled(m_current->values.height, m_current->values.vScale); });
}

HRESULT CKvaqnPluginImpl::PutScale(long percent, long increment, long FRAME_VALUES::*size, long sizeMinimum,
                                   long FRAME_VALUES::*scale)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr) || FAILED(hr = NeedCaps(SRCCAP_SCALING))) return hr;
    if (!Granular(percent, increment)) return Finish(m_ids.badGranularity);
    // A scale that would take the frame below its minimum size changes
    // nothing. The board's scale limits are not checked: what the control's
    // frame cannot hold is refused at the grab.
    if (Scaled(m_current->values.*size, percent) < sizeMinimum) return Finish(m_ids.outOfRange);
    m_current->values.*scale = percent;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::put_HScale(long percent)
{
    // Each scale is tested against its own dimension: the horizontal one with the width and its
    // minimum, the vertical one with the height.
    return PutScale(percent, m_scaleLimits.HScaleInc, &FRAME_VALUES::width, m_frameLimits.WidthMin,
                    &FRAME_VALUES::hScale);
}

STDMETHODIMP CKvaqnPluginImpl::put_VScale(long percent)
{
    return PutScale(percent, m_scaleLimits.VScaleInc, &FRAME_VALUES::height, m_frameLimits.HeightMin,
                    &FRAME_VALUES::vScale);
}

STDMETHODIMP CKvaqnPluginImpl::GetScaleLimits(SCALE_LIMITS* limits)
{
    // The limits are those ReadScaleLimits stored at open; the control is not asked again.
    return Answer(false, SRCCAP_SCALING, limits, [&] { return m_scaleLimits; });
}
