/*
 * Fits the shared grabber core to a control that delivers 8-bit gray samples. The constructor
 * hands the core kMonoTraits, which holds the control's dispatch ids and Acquire arguments, and
 * the overrides add row copiers, image types and settings keys. Source calls pass Check first and
 * then reach the control by dispatch id. ShowSettings trades the image type, the streaming flag
 * and the fixed source with the property pages through a proxy, and the same three values are
 * saved and restored as settings keys.
 */
#include "CKvmonPluginImpl.h"
#include "DispatchProperty.h"

namespace {

const DISPID kVideoInputSource = 151;
const long kSourceCount = 3;

// Host property ids 0-35 (the property names in alphabetical order) to the
// control's dispatch ids.
const DISPID PropertyIndexTable[] = {
    209, 208, 26, 205, 226, 202, 201, 225, 75, 78, 76, 77,    // AcquireType .. ExposeStopLine
    207, 204, 126, 102, 200, 150, 278, 275, 276, 277, 50, 53,  // FirstActiveLine .. StrobePolarity
    51, 52, 125, 100, 101, 206, 203, 176, 175, 79, 127, 103,   // StrobeStartLine .. VSyncOutPulseWidth
    -1,
};
// The position in the table is the host's id, so order matters: id 0 gives 209 and id 12 gives
// 207. The check counts 36 ids and the closing -1, but two swapped entries would still compile.
static_assert(sizeof(PropertyIndexTable) / sizeof(PropertyIndexTable[0]) == 37, "36 property ids");

// Filled by position: a member added to GrabberTraits needs its value here at the same place, or
// the values after it shift.
const GrabberTraits kMonoTraits = {
    L"KVFGCTLS.KVAFGMON",
    &IID_IMonoGrabberControl,
    &DIID_IMonoGrabberEvents,
    &IID_IPropertyValueList,
    L"KV-Active Mono PCI Frame Grabbers",
    277,                 // RoiWidth
    278,                 // RoiHeight
    251,                 // InputEventMask
    { -1, 1, 0 },        // single frame
    { -1, 4, 2 },        // continuous
    { -1, 1, 0 },        // live video, first call
    4, 2,                // live video into the window
    SRCCAP_TIMEOUT | SRCCAP_STREAMING | SRCCAP_PROPERTIES | 0x40 | SRCCAP_FRAME_SIZE,
    DEVCAP_IMAGE_SOURCE | DEVCAP_DIGITAL_IO,
    PropertyIndexTable,
    KvmonControlPropertyTable,
};

// Pages of the property frame: the plug-in's own two, then the control's three.
const CLSID kSettingsPages[] = {
    CLSID_KvmonGeneralPage,
    CLSID_KvmonInputPage,
    {0x145D4135, 0xF987, 0x456D, {0x9F, 0x73, 0xF7, 0x1A, 0xCD, 0x20, 0x7E, 0x84}},
    {0xA19FBECA, 0x8326, 0x4CE9, {0xB6, 0x3D, 0xAE, 0x8C, 0xA6, 0x01, 0x17, 0x32}},
    {0xA0405A4F, 0xC166, 0x45B0, {0xBF, 0x6C, 0xF9, 0xF5, 0x82, 0x98, 0xEF, 0xF9}},
};

}  // namespace

CKvmonPluginImpl::CKvmonPluginImpl() : CGrabberPlugin(kMonoTraits) {}

// The image type alone picks the copier, since the source format does not vary. A type not listed
// gives nullptr, so a type newly offered in SetImageTypes needs a case here too.
RowCopyFn CKvmonPluginImpl::SelectCopy(long, long type, int* sampleBytes)
{
    // The control delivers 8-bit samples.
    *sampleBytes = 1;
    switch (type) {
    case IMAGE_TYPE_GRAY8: return &CopyRows8To8;
    case IMAGE_TYPE_GRAY16: return &CopyRows8To16;
    case IMAGE_TYPE_GRAY32: return &CopyRows8To32;
    case IMAGE_TYPE_GRAYFLOAT: return &CopyRows8ToFloat;
    default: return nullptr;
    }
}

void CKvmonPluginImpl::SetImageTypes()
{
    m_typeMask = IMAGE_TYPES_GRAY;
    m_defaultType = IMAGE_TYPE_GRAY8;
}

STDMETHODIMP CKvmonPluginImpl::get_Source(long* source)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, source)) return hr;
    return ReadResult(GetDispatchLong(m_control.Get(), kVideoInputSource, source));
}

STDMETHODIMP CKvmonPluginImpl::put_Source(long source)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    return ControlResult(PutDispatchLong(m_control.Get(), kVideoInputSource, source));
}

STDMETHODIMP CKvmonPluginImpl::get_SourceCount(long* count)
{
    return AnswerOpen(count, kSourceCount);
}

STDMETHODIMP CKvmonPluginImpl::get_AcquireModes(long* modes)
{
    // A nonzero m_streamingEnabled adds ACQMODE_STREAMING to the snap mode, so a change made in
    // the settings alters what the host is told next.
    return AnswerOpen(modes, m_streamingEnabled ? ACQMODE_SNAP | ACQMODE_STREAMING : ACQMODE_SNAP);
}

STDMETHODIMP CKvmonPluginImpl::get_FixedSource(long* source)
{
    return AnswerOpen(source, m_fixedSource);
}

STDMETHODIMP CKvmonPluginImpl::ShowSettings(HWND owner)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!IsWindow(owner)) return Finish(MSG_BAD_WINDOW);
    ComPtr<IKVGenPageProps> proxy;
    if (FAILED(CoCreateInstance(CLSID_KvmonPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGenPageProps,
                                proxy.PutVoid())) ||
        !proxy)
        return Finish(MSG_NO_PROXY);
    // The proxy is one object per process, so the values have to be in it before the frame opens
    // and the pages look for them.
    proxy->put_SupImageTypes(m_typeMask);
    proxy->put_CurImageType(m_imageType);
    proxy->put_StreamingEnabled(m_streamingEnabled);
    proxy->put_FixedSource(m_fixedSource);

    // The frame's result is not looked at: the values the pages applied come
    // back through the proxy whichever way the frame was left.
    ShowPropertyFrame(owner, kSettingsPages, sizeof(kSettingsPages) / sizeof(kSettingsPages[0]));

    // The type mask is not fetched again, because the pages choose among the types and do not
    // change which ones exist.
    proxy->get_CurImageType(&m_imageType);
    proxy->get_StreamingEnabled(&m_streamingEnabled);
    proxy->get_FixedSource(&m_fixedSource);
    return Succeeded();
}

bool CKvmonPluginImpl::AddSettingsKeys(CControlConfig& config)
{
    return config.SetInt(L"ImageType", m_imageType) && config.SetInt(L"StreamEnabled", m_streamingEnabled) &&
           config.SetInt(L"FixedSource", m_fixedSource);
}

bool CKvmonPluginImpl::ApplySettingsKeys(const CControlConfig& config)
{
    // Key names must match AddSettingsKeys letter for letter. Reading stops at the first key that
    // fails, and the members after it keep their values.
    return config.GetInt(L"ImageType", &m_imageType) && config.GetInt(L"StreamEnabled", &m_streamingEnabled) &&
           config.GetInt(L"FixedSource", &m_fixedSource);
}
