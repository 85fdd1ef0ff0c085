#include "CKvmonPluginImpl.h"
#include "DispatchProperty.h"

namespace {

const DISPID kVideoInputSource = 151;
const long kSourceCount = 3;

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
};

}  // namespace

CKvmonPluginImpl::CKvmonPluginImpl() : CGrabberPlugin(kMonoTraits) {}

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
    return ControlResult(GetDispatchLong(m_control.Get(), kVideoInputSource, source));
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
    return AnswerOpen(modes, m_streamingEnabled ? ACQMODE_SNAP | ACQMODE_STREAMING : ACQMODE_SNAP);
}

STDMETHODIMP CKvmonPluginImpl::get_FixedSource(long* source)
{
    return AnswerOpen(source, m_fixedSource);
}
