#include "CKvclnPluginImpl.h"
#include <new>
#include "DispatchProperty.h"

namespace {

const DISPID kAcquireType = 202;
const DISPID kDataFormat = 203;
const DISPID kLineScanWidth = 176;
const DISPID kLineScanFrameHeight = 177;

// Host property ids 0-18 to the control's dispatch ids.
const DISPID PropertyIndexTable[] = {
    202, 26, 201, 200, 125, 126, 127, 128, 203, 53,  // AcquireType .. ExposePolarity
    51, 103, 253, 250, 251, 252, 78, 151, 150,       // ExposeDelay .. TriggerType
    -1,
};
static_assert(sizeof(PropertyIndexTable) / sizeof(PropertyIndexTable[0]) == 20, "19 property ids");

const GrabberTraits kCameraLinkTraits = {
    L"KVFGCLNK.KVAFGCL",
    &IID_ICameraLinkGrabberControl,
    &DIID_ICameraLinkGrabberEvents,
    &IID_ICameraLinkPropertyValueList,
    L"KV-Active Camera Link Frame Grabbers",
    252,                 // RoiWidth
    253,                 // RoiHeight
    226,                 // InputEventMask
    { -1, 1, 0 },        // single frame
    { -2, 4, 2 },        // continuous
    { -2, 1, 0 },        // live video, first call
    4, 2,                // live video into the window
    SRCCAP_TIMEOUT | SRCCAP_STREAMING | SRCCAP_PROPERTIES | 0x40 | 0x80 | SRCCAP_FRAME_SIZE,
    DEVCAP_IMAGE_SOURCE | DEVCAP_DIGITAL_IO,
    PropertyIndexTable,
    KvclnControlPropertyTable,
};

// Image types by the control's data format.
struct DataFormatTypes {
    long first, last;
    long mask;
    long defaultType;
};
const DataFormatTypes kDataFormats[] = {
    {0, 0, IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY8},
    {5, 5, IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY8},
    {1, 4, IMAGE_TYPES_GRAY & ~IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16},
    {6, 7, IMAGE_TYPES_GRAY & ~IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16},
    {8, 8, IMAGE_TYPES_COLOR, IMAGE_TYPE_RGB24},
};

// Copy routines by frame format code (0 8-bit, 1-4 16-bit, 5 32-bit RGB) and
// image type.
struct FrameCopy {
    long firstFormat, lastFormat;
    long type;
    RowCopyFn copy;
    int sampleBytes;
};
const FrameCopy kFrameCopies[] = {
    {0, 0, IMAGE_TYPE_GRAY8, &CopyRows8To8, 1},
    {0, 0, IMAGE_TYPE_GRAY16, &CopyRows8To16, 1},
    {0, 0, IMAGE_TYPE_GRAY32, &CopyRows8To32, 1},
    {0, 0, IMAGE_TYPE_GRAYFLOAT, &CopyRows8ToFloat, 1},
    {1, 4, IMAGE_TYPE_GRAY16, &CopyRows16To16, 2},
    {1, 4, IMAGE_TYPE_GRAY32, &CopyRows16To32, 2},
    {1, 4, IMAGE_TYPE_GRAYFLOAT, &CopyRows16ToFloat, 2},
    {5, 5, IMAGE_TYPE_RGB24, &CopyRows32To24, 4},
    {5, 5, IMAGE_TYPE_HSL24, &CopyRows32To24, 4},
};

// Pages of the property frame: the plug-in's own, then the control's four.
const CLSID kSettingsPages[] = {
    CLSID_KvclnGeneralPage,
    {0xF64639BF, 0x991D, 0x4896, {0xBE, 0x2C, 0xFB, 0x42, 0xB4, 0xC7, 0x46, 0x32}},
    {0xB9AB3A1C, 0x1F51, 0x4CA9, {0x84, 0xD7, 0x86, 0xB9, 0x04, 0xCA, 0x9E, 0xDB}},
    {0x75312029, 0x7710, 0x4460, {0x95, 0x63, 0xAA, 0x95, 0x01, 0x85, 0x91, 0x8C}},
    {0x95426524, 0x24F3, 0x46A1, {0x80, 0x3B, 0x2B, 0x31, 0xA2, 0xB3, 0xBD, 0x4A}},
};

}  // namespace

CKvclnPluginImpl::CKvclnPluginImpl() : CGrabberPlugin(kCameraLinkTraits) {}

CKvclnPluginImpl::~CKvclnPluginImpl() = default;

HRESULT CKvclnPluginImpl::FinalConstruct()
{
    m_notifySink = new (std::nothrow) CPropertyNotifySink(this);
    if (!m_notifySink) return E_OUTOFMEMORY;
    return CGrabberPlugin::FinalConstruct();
}

void CKvclnPluginImpl::FinalRelease()
{
    // A host that never called Uninitialize still leaves no connection.
    if (m_control && m_cookie == kNoConnection && m_notifyCookie != kNoConnection) DisconnectMore();
    // A control fires from a snapshot of its sinks, so a change may still be
    // on its way after the disconnection: the sink lets go of this object
    // before the control does, and a late change finds nothing to read.
    if (m_notifySink) m_notifySink->Detach();
    CGrabberPlugin::FinalRelease();
    if (m_notifySink) {
        m_notifySink->Release();
        m_notifySink = nullptr;
    }
    m_proxy.Reset();
}

// ------------------------------------------------------------ connections

void CKvclnPluginImpl::ConnectMore()
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (m_notifyCookie != kNoConnection || !m_notifySink ||
        FAILED(m_control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) ||
        FAILED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put())))
        return;
    DWORD cookie = kNoConnection;
    if (SUCCEEDED(point->Advise(m_notifySink, &cookie))) m_notifyCookie = cookie;
}

void CKvclnPluginImpl::DisconnectMore()
{
    if (m_notifyCookie == kNoConnection) return;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(m_control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put())))
        point->Unadvise(m_notifyCookie);
    m_notifyCookie = kNoConnection;
}

HRESULT CKvclnPluginImpl::OnPropertyChanged(DISPID id)
{
    if (id == kDataFormat) {
        if (!EvaluateDataFormat()) return S_OK;
        long mask = 0, type = 0;
        ComPtr<IKVGenPageProps> proxy;
        {
            CCriticalSection::Lock lock(m_typesLock);
            m_imageType = m_defaultType;
            mask = m_typeMask;
            type = m_imageType;
            proxy = m_proxy;
        }
        if (proxy) {
            proxy->put_SupImageTypes(mask);
            proxy->put_CurImageType(type);
        }
        return S_OK;
    }
    if (id == kAcquireType) {
        // The host's kept text belongs to the host's calls: a failure is
        // only answered to the control.
        const HRESULT hr = ReadAcquireType();
        if (FAILED(hr)) return StatusResult(ReadFailure(hr));
    }
    return S_OK;
}

// ------------------------------------------------------------ open and types

HRESULT CKvclnPluginImpl::ReadAcquireType()
{
    long type = 0;
    const HRESULT hr = GetDispatchLong(m_control.Get(), kAcquireType, &type);
    if (FAILED(hr)) return hr;
    CCriticalSection::Lock lock(m_typesLock);
    m_acquireType = type;
    return S_OK;
}

bool CKvclnPluginImpl::LineScan()
{
    CCriticalSection::Lock lock(m_typesLock);
    return m_acquireType != 0;
}

HRESULT CKvclnPluginImpl::BeforeLimits()
{
    const HRESULT hr = ReadAcquireType();
    return FAILED(hr) ? StatusResult(ReadFailure(hr)) : S_OK;
}

bool CKvclnPluginImpl::EvaluateDataFormat()
{
    long format = 0;
    if (FAILED(GetDispatchLong(m_control.Get(), kDataFormat, &format))) return false;
    for (const DataFormatTypes& row : kDataFormats) {
        if (format < row.first || format > row.last) continue;
        CCriticalSection::Lock lock(m_typesLock);
        m_typeMask = row.mask;
        m_defaultType = row.defaultType;
        return true;
    }
    return false;
}

void CKvclnPluginImpl::SetImageTypes()
{
    // An unknown data format leaves no image type: every grab is refused.
    EvaluateDataFormat();
}

RowCopyFn CKvclnPluginImpl::SelectCopy(long format, long type, int* sampleBytes)
{
    for (const FrameCopy& row : kFrameCopies) {
        if (format < row.firstFormat || format > row.lastFormat || type != row.type) continue;
        *sampleBytes = row.sampleBytes;
        return row.copy;
    }
    return nullptr;
}

DISPID CKvclnPluginImpl::FrameWidthId()
{
    return LineScan() ? kLineScanWidth : m_traits.roiWidth;
}

DISPID CKvclnPluginImpl::FrameHeightId()
{
    return LineScan() ? kLineScanFrameHeight : m_traits.roiHeight;
}

void CKvclnPluginImpl::OnStreamError()
{
    StopStreaming();
}

// ------------------------------------------------------------ sources

STDMETHODIMP CKvclnPluginImpl::get_Source(long* source)
{
    return AnswerOpen(source, 0);
}

STDMETHODIMP CKvclnPluginImpl::put_Source(long)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    return Succeeded();
}

STDMETHODIMP CKvclnPluginImpl::get_SourceCount(long* count)
{
    return AnswerOpen(count, 1);
}

STDMETHODIMP CKvclnPluginImpl::get_AcquireModes(long* modes)
{
    return AnswerOpen(modes, ACQMODE_STREAMING);
}

STDMETHODIMP CKvclnPluginImpl::get_FixedSource(long* source)
{
    return AnswerOpen(source, 0);
}

// ------------------------------------------------------------ settings

bool CKvclnPluginImpl::AddSettingsKeys(CControlConfig& config)
{
    long type = 0;
    {
        CCriticalSection::Lock lock(m_typesLock);
        type = m_imageType;
    }
    return config.SetInt(L"ImageType", type) && config.SetAuthorName(L"Korvane, Inc.") &&
           config.SetDescription(L"Camera configuration file.") && config.SetBoardType(L"KV4490");
}

bool CKvclnPluginImpl::ApplySettingsKeys(const CControlConfig& config)
{
    long type = 0;
    if (!config.GetInt(L"ImageType", &type)) return false;
    CCriticalSection::Lock lock(m_typesLock);
    m_imageType = type;
    return true;
}

STDMETHODIMP CKvclnPluginImpl::ShowSettings(HWND owner)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!IsWindow(owner)) return Finish(MSG_BAD_WINDOW);
    ComPtr<IKVGenPageProps> proxy;
    if (FAILED(CoCreateInstance(CLSID_KvclnPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGenPageProps,
                                proxy.PutVoid())) ||
        !proxy)
        return Finish(MSG_NO_PROXY);
    {
        // Filled under the lock, so that a notification in between reaches the
        // proxy after these values.
        CCriticalSection::Lock lock(m_typesLock);
        proxy->put_SupImageTypes(m_typeMask);
        proxy->put_CurImageType(m_imageType);
        m_proxy = proxy;
    }

    // The frame's result is not looked at: the values the pages applied come
    // back through the proxy whichever way the frame was left.
    ShowPropertyFrame(owner, kSettingsPages, sizeof(kSettingsPages) / sizeof(kSettingsPages[0]));

    long type = 0;
    proxy->get_CurImageType(&type);
    {
        CCriticalSection::Lock lock(m_typesLock);
        m_imageType = type;
        m_proxy.Reset();
    }
    return Succeeded();
}
