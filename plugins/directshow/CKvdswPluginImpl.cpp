#include "CKvdswPluginImpl.h"
#include "KvdswResource.h"
#include "DswSettingsFile.h"
#include "PinLookup.h"
#include "PropFrameEx.h"
#include "FrameLayout.h"
#include <cstdio>
#include <cstring>

namespace {

const StatusIds kIds = {
    MSG_SUCCEEDED, MSG_NOT_SUPPORTED, MSG_NULL_POINTER, MSG_BAD_DEVICE_ID, MSG_ALREADY_OPEN, MSG_NOT_OPEN,
    MSG_BAD_IMAGE_TYPE, MSG_BAD_WINDOW, MSG_STREAM_WRITE, MSG_STREAM_READ, MSG_OUT_OF_RANGE, MSG_BAD_GRANULARITY,
    MSG_LIVE_RUNNING, MSG_LIVE_NOT_RUNNING, MSG_NO_RESOURCES,
    0, 0, 0, 0, 0, 0, 0,
    E_NOTIMPL,
};

const wchar_t kFamilyName[] = L"Windows Video Capture Sources";
const wchar_t kSettingsExtension[] = L"dsw";
const wchar_t kSettingsDescription[] = L"Video for Windows Plugin Settings";
const long kSourceCaps = 0x2E5;
const long kDescriptionSize = 260;

// The moniker walk shared by enumeration and binding: calls visit(moniker,
// friendly name) for every device with a name until visit returns false.
template <class Visit>
HRESULT WalkDevices(Visit visit)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                devices.PutVoid())))
        return E_FAIL;
    ComPtr<IEnumMoniker> monikers;
    devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0);
    if (!monikers) return E_FAIL;
    monikers->Reset();
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.Put(), nullptr) != S_OK || !moniker) break;
        ComPtr<IPropertyBag> bag;
        if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) != S_OK || !bag) continue;
        VARIANT name;
        VariantInit(&name);
        V_VT(&name) = VT_BSTR;
        V_BSTR(&name) = nullptr;
        const bool read = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && V_VT(&name) == VT_BSTR;
        bool more = true;
        if (read) more = visit(moniker.Get(), V_BSTR(&name));
        VariantClear(&name);
        if (!more) break;
    }
    return S_OK;
}

// Whether two names are the same string: the same characters, one by one,
// and the same length (no linguistic equivalence).
bool SameName(BSTR a, BSTR b)
{
    const UINT length = SysStringLen(a);
    return length == SysStringLen(b) && (length == 0 || wmemcmp(a, b, length) == 0);
}

// The references on an object right now.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

}  // namespace

CKvdswPluginImpl::CKvdswPluginImpl() : PluginFrame(kIds), m_frameBuffer(true), m_tableStore(true) {}

CKvdswPluginImpl::~CKvdswPluginImpl()
{
    StopDisplayThread();
}

HRESULT CKvdswPluginImpl::FinalConstruct()
{
    ComObject<CGrabberCallback>* callback = nullptr;
    HRESULT hr = ComObject<CGrabberCallback>::Create(&callback);
    if (FAILED(hr)) return hr;
    m_callback = callback;
    EnumerateDevices(m_deviceNames);
    m_deviceCount = m_deviceNames.count;
    Succeeded();
    return S_OK;
}

void CKvdswPluginImpl::FinalRelease()
{
    // A host that releases the object with a device open leaves no graph,
    // filter or thread behind.
    if (m_open) CloseDevice();
    ReleaseGraph();
    m_capture.Reset();
    if (m_callback) m_callback->Detach();
    m_callback.Reset();
    FreeDeviceNames();
    ResetToSuccessText();
}

HRESULT CKvdswPluginImpl::DirectXError(HRESULT hr)
{
    char text[64];
    snprintf(text, sizeof(text), "DirectX Error: 0x%08X", static_cast<unsigned>(hr));
    return PassThrough(hr, Bstr::FromAnsi(text));
}

// ---- devices and graph ----

HRESULT CKvdswPluginImpl::EnumerateDevices(DEVICE_NAME_ARRAY& names)
{
    return WalkDevices([&names](IMoniker*, BSTR name) {
        names.Append(name, static_cast<int>(SysStringLen(name)));
        return true;
    });
}

HRESULT CKvdswPluginImpl::BindDevice(BSTR name, IBaseFilter** filter)
{
    *filter = nullptr;
    HRESULT result = E_FAIL;
    HRESULT hr = WalkDevices([&](IMoniker* moniker, BSTR friendly) {
        if (!SameName(friendly, name)) return true;
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
        result = *filter ? S_OK : E_FAIL;
        return false;
    });
    return FAILED(hr) ? hr : result;
}

void CKvdswPluginImpl::ReleaseGraph()
{
    m_graph.Reset();
    m_grabber.Reset();
    m_renderer.Reset();
}

HRESULT CKvdswPluginImpl::BuildGraph(IBaseFilter* capture)
{
    ReleaseGraph();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IFilterGraph2, m_graph.PutVoid())))
        return E_FAIL;
    // Counted from the start, so a build that fails half-way is taken apart
    // by the same rule as a whole one.
    m_graphReferences = References(m_graph.Get());
    if (FAILED(m_graph->AddFilter(capture, L"Capture Filter"))) return E_FAIL;
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_ALL, IID_ISampleGrabber,
                                m_grabber.PutVoid())))
        return E_FAIL;
    ComPtr<IBaseFilter> grabber;
    if (FAILED(m_grabber.As(IID_IBaseFilter, grabber)) || !grabber) return E_FAIL;
    if (FAILED(m_graph->AddFilter(grabber.Get(), L"Sample Grabber"))) return E_FAIL;
    IPin* out = FindOutputPin(capture, 0);
    IPin* in = FindInputPin(grabber.Get(), 0);
    if (!out || !in || FAILED(m_graph->Connect(out, in))) return E_FAIL;
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter, m_renderer.PutVoid())))
        return E_FAIL;
    if (FAILED(m_graph->AddFilter(m_renderer.Get(), L"NULL Renderer"))) return E_FAIL;
    out = FindOutputPin(grabber.Get(), 0);
    in = FindInputPin(m_renderer.Get(), 0);
    if (!out || !in || FAILED(m_graph->Connect(out, in))) return E_FAIL;
    m_graphReferences = References(m_graph.Get());
    return S_OK;
}

// StopWhenReady may finish on a thread of the graph's own, which holds a
// reference on the graph until it is done; taking the filters out under that
// thread's feet would bring the host down. The graph is stopped (which lets
// such a thread finish), its references are awaited back down to those the
// built graph had, and the stop is confirmed. Both waits share one bound: a
// graph that neither gives its references back nor settles holds the close
// up for about three seconds in all, after which the close goes on, and
// DestroyGraph leaves a graph whose references are not back in one piece.
void CKvdswPluginImpl::StopGraph(IMediaControl* control)
{
    const DWORD kBoundMs = 3000;
    const DWORD kStepMs = 10;
    const DWORD start = GetTickCount();
    // Milliseconds left of the bound, 0 once it has passed.
    auto left = [start]() -> DWORD {
        const DWORD spent = GetTickCount() - start;
        return spent < kBoundMs ? kBoundMs - spent : 0;
    };
    control->Stop();
    // Counted through the interface the built graph's count was taken
    // through; the caller's reference on the control is the one beyond it.
    while (left() && m_graph && References(m_graph.Get()) > m_graphReferences + 1) Sleep(kStepMs);
    OAFilterState state = State_Stopped;
    for (DWORD ms = left(); ms; ms = left()) {
        if (control->GetState(ms < kStepMs ? ms : kStepMs, &state) != VFW_S_STATE_INTERMEDIATE &&
            state == State_Stopped)
            break;
        control->Stop();
    }
}

bool CKvdswPluginImpl::GraphHeldElsewhere() const
{
    return m_graph && References(m_graph.Get()) > m_graphReferences;
}

// A graph that is still held beyond the object's own reference (a thread of
// the graph's own that StopGraph's bound did not see finish, still calling
// into its filters) is let go whole: its filters stay in it, and the last
// reference, dropped when that thread is done, frees the graph and its
// filters together. Only a graph no one else holds is taken apart.
HRESULT CKvdswPluginImpl::DestroyGraph(IBaseFilter* capture)
{
    ComPtr<IBaseFilter> grabber;
    if (!m_grabber || FAILED(m_grabber.As(IID_IBaseFilter, grabber)) || !grabber) return E_FAIL;
    if (m_graph && !GraphHeldElsewhere()) {
        if (m_renderer) m_graph->RemoveFilter(m_renderer.Get());
        m_graph->RemoveFilter(grabber.Get());
        if (capture) m_graph->RemoveFilter(capture);
    }
    ReleaseGraph();
    return S_OK;
}

void CKvdswPluginImpl::ClearPendingSample()
{
    CCriticalSection::Lock lock(m_frameLock);
    ResetEvent(m_frameBuffer.Event());
}

STDMETHODIMP CKvdswPluginImpl::SampleCB(double, IMediaSample*)
{
    return S_OK;
}

STDMETHODIMP CKvdswPluginImpl::BufferCB(double, BYTE* buffer, long length)
{
    CCriticalSection::Lock lock(m_frameLock);
    if (length > 0 && length != m_frameBuffer.Size()) {
        // A failed allocation copies nothing and wakes no one.
        if (!m_frameBuffer.Allocate(length)) return S_OK;
    }
    if (length > 0 && buffer) memcpy(m_frameBuffer.Data(), buffer, static_cast<size_t>(length));
    SetEvent(m_frameBuffer.Event());
    return S_OK;
}

// ---- formats ----

HRESULT CKvdswPluginImpl::BuildMediaTypeTable(MEDIATYPE_TABLE* table)
{
    table->Count = 0;
    table->Entries = nullptr;
    const long previous = m_cachedCount;
    if (FAILED(m_mediaTypes.GetCount(&m_cachedCount))) return E_FAIL;
    const long count = m_cachedCount;
    if (count > 0) {
        // The store stays while the count stays, so a table the host holds
        // remains valid.
        const long bytes = count * static_cast<long>(sizeof(MEDIATYPE_ENTRY));
        if (count != previous || m_tableStore.Size() != bytes || !m_tableStore.Data())
            m_tableStore.Allocate(bytes);
        MEDIATYPE_ENTRY* entries = reinterpret_cast<MEDIATYPE_ENTRY*>(m_tableStore.Data());
        // Without a store the host gets no entries to read, not a count over nothing.
        if (!entries) return S_OK;
        table->Count = count;
        table->Entries = entries;
        for (long i = 0; i < count; ++i) {
            tagMEDIATYPEINFO info = {};
            m_mediaTypes.GetInfo(i, &info);
            entries[i] = MEDIATYPE_ENTRY{i, info.nWidth, info.nHeight, info.nBitCount};
        }
        return S_OK;
    }
    table->Count = 0;
    table->Entries = reinterpret_cast<MEDIATYPE_ENTRY*>(m_tableStore.Data());
    return S_OK;
}

HRESULT CKvdswPluginImpl::ComputeImageTypes()
{
    m_imageTypes.SupportedTypes = 0;
    m_imageTypes.DefaultType = 0;
    long count = 0, active = -1;
    if (FAILED(m_mediaTypes.GetCount(&count))) return E_FAIL;
    m_mediaTypes.GetActive(&active);
    for (long i = 0; i < count; ++i) {
        tagMEDIATYPEINFO info = {};
        if (FAILED(m_mediaTypes.GetInfo(i, &info))) continue;
        if (info.nBitCount == 24) {
            m_imageTypes.SupportedTypes |= IMAGE_TYPES_COLOR;
            if (i == active) m_imageTypes.DefaultType = IMAGE_TYPE_RGB24;
        } else if (info.nBitCount == 8) {
            m_imageTypes.SupportedTypes |= IMAGE_TYPES_GRAY;
            if (i == active) m_imageTypes.DefaultType = IMAGE_TYPE_GRAY8;
        }
    }
    m_imageType = m_imageTypes.DefaultType;
    return S_OK;
}

// ---- IDevicePlugin ----

STDMETHODIMP CKvdswPluginImpl::Initialize(long) { return Succeeded(); }
STDMETHODIMP CKvdswPluginImpl::Uninitialize(long) { return Succeeded(); }

STDMETHODIMP CKvdswPluginImpl::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(MSG_NULL_POINTER);
    return HandOut(name, SysAllocString(kFamilyName), MSG_NO_RESOURCES);
}

STDMETHODIMP CKvdswPluginImpl::get_DeviceCount(long* count)
{
    if (!count) return Finish(MSG_NULL_POINTER);
    *count = m_deviceCount;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(MSG_NULL_POINTER);
    if (index < 0 || index >= m_deviceCount || !m_deviceNames.At(index)) return Finish(MSG_BAD_DEVICE_ID);
    BSTR item = m_deviceNames.At(index);
    return HandOut(name, SysAllocStringLen(item, SysStringLen(item)), MSG_NO_RESOURCES);
}

STDMETHODIMP CKvdswPluginImpl::OpenDevice(BSTR name)
{
    if (m_open) return Finish(MSG_ALREADY_OPEN);
    if (!name) return Finish(MSG_NULL_POINTER);
    IBaseFilter* filter = nullptr;
    if (FAILED(BindDevice(name, &filter)) || !filter) return Finish(MSG_BAD_DEVICE_ID);
    m_capture.Attach(filter);
    if (FAILED(m_mediaTypes.Init(m_capture.Get()))) {
        m_capture.Reset();
        return Finish(MSG_MANAGER_FAILED);
    }
    m_sourceCaps = kSourceCaps;
    m_deviceCaps = DEVCAP_IMAGE_SOURCE;
    if (FAILED(BuildMediaTypeTable(&m_mediaTypeTable)) || FAILED(ComputeImageTypes())) {
        m_mediaTypes.Uninit();
        m_capture.Reset();
        return Finish(MSG_NO_FRAME_LIMITS);
    }
    if (FAILED(BuildGraph(m_capture.Get()))) {
        m_mediaTypes.Uninit();
        // Take apart what the build left, so the filter leaves every graph.
        if (FAILED(DestroyGraph(m_capture.Get())) && m_graph) m_graph->RemoveFilter(m_capture.Get());
        ReleaseGraph();
        m_capture.Reset();
        return Finish(MSG_GRAPH_FAILED);
    }
    m_mediaTypes.SetActive(0);
    // The image types describe the format the device now uses, and no
    // sample of an earlier device counts as this one's.
    ComputeImageTypes();
    ClearPendingSample();
    m_open = 1;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::CloseDevice()
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    ComPtr<IMediaControl> control;
    if (m_graph) m_graph.As(IID_IMediaControl, control);
    if (m_live) {
        StopDisplayThread();
        if (control) control->StopWhenReady();
        m_live = 0;
    }
    // The graph is stopped and the callback detached before the graph is
    // taken apart, so no sample arrives any more. The control's reference
    // goes first: the teardown counts the graph's references.
    if (control) StopGraph(control.Get());
    control.Reset();
    if (m_grabber) m_grabber->SetCallback(nullptr, 1);
    if (m_callback) m_callback->Detach();
    m_mediaTypes.Uninit();
    DestroyGraph(m_capture.Get());
    m_capture.Reset();
    ClearPendingSample();
    m_open = 0;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_DeviceCaps(long* caps)
{
    return ReadOutOpenFirst(caps, m_deviceCaps);
}

// ---- IImageSource ----

STDMETHODIMP CKvdswPluginImpl::get_SourceCaps(long* caps)
{
    return ReadOutOpenFirst(caps, m_sourceCaps);
}

STDMETHODIMP CKvdswPluginImpl::GrabFrame(void* buffer, SYSTEMTIME* time)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!buffer || !time) return Finish(MSG_NULL_POINTER);
    // Milliseconds outside the 32-bit range wait without limit.
    const long long ms = static_cast<long long>(m_timeout) * 1000;
    const DWORD wait = ms < 0 || ms > 0x7FFFFFFFLL ? INFINITE : static_cast<DWORD>(ms);
    if (WaitForSingleObject(m_frameBuffer.Event(), wait) == WAIT_TIMEOUT) return Finish(MSG_TIMED_OUT);
    tagMEDIATYPEINFO info;
    if (FAILED(m_mediaTypes.GetInfo(-1, &info))) return Finish(MSG_NO_MEDIA_INFO);
    // The host's buffer holds pixels of the current image type: a type with
    // fewer bytes per pixel than the format cannot take the frame.
    const long bytesPerPixel = info.nBitCount / 8;
    if (ImageTypeBytesPerPixel(m_imageType) < bytesPerPixel) return Finish(MSG_BAD_IMAGE_TYPE);
    long active = 0;
    m_mediaTypes.GetActive(&active);
    FrameLayout layout;
    if (!layout.FromHeader(CMediaTypeManager::BitmapHeader(m_mediaTypes.GetEntry(active))))
        return Finish(MSG_BAD_MEDIA_TYPE);
    {
        CCriticalSection::Lock lock(m_frameLock);
        // Only a sample that is one frame of the active format is taken; its
        // rows leave it with their DIB stride and reach the host packed, in
        // the sample's order.
        if (!m_frameBuffer.Data() || !layout.Matches(m_frameBuffer.Size())) return Finish(MSG_BAD_MEDIA_TYPE);
        BYTE* dst = static_cast<BYTE*>(buffer);
        const BYTE* src = m_frameBuffer.Data();
        const size_t rowBytes = static_cast<size_t>(layout.rowBytes);
        for (long long r = 0; r < layout.rows; ++r)
            memcpy(dst + r * layout.rowBytes, src + r * layout.stride, rowBytes);
    }
    GetLocalTime(time);
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_ImageType(long* type)
{
    if (!type) return Finish(MSG_NULL_POINTER);
    if (!m_open) return Finish(MSG_NOT_OPEN);
    BuildMediaTypeTable(&m_mediaTypeTable);
    ComputeImageTypes();
    *type = m_imageType;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::put_ImageType(long type)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!(type & m_imageTypes.SupportedTypes)) return Finish(MSG_BAD_IMAGE_TYPE);
    m_imageType = type;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::GetImageTypes(IMAGE_TYPE_INFO* info)
{
    return ReadOut(info, m_imageTypes);
}

STDMETHODIMP CKvdswPluginImpl::get_Source(long* index)
{
    return ReadOut(index, m_source);
}

STDMETHODIMP CKvdswPluginImpl::put_Source(long index)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    // The current index answers at once and leaves the kept text alone.
    if (index == m_source) return S_OK;
    m_source = index;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_SourceCount(long* count)
{
    return ReadOut(count, m_sourceCount);
}

STDMETHODIMP CKvdswPluginImpl::get_MediaTypeCount(long* count)
{
    if (!count) return Finish(MSG_NULL_POINTER);
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (FAILED(m_mediaTypes.GetCount(count))) return Finish(MSG_NO_MEDIA_COUNT);
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::GetMediaTypeDescription(long index, BSTR* text)
{
    if (!text) return Finish(MSG_NULL_POINTER);
    if (!m_open) return Finish(MSG_NOT_OPEN);
    char buffer[kDescriptionSize];
    if (FAILED(m_mediaTypes.GetDescription(index, buffer, kDescriptionSize))) return Finish(MSG_NO_MEDIA_DESCRIPTION);
    return HandOut(text, Bstr::FromAnsi(buffer).Detach(), MSG_NO_MEDIA_DESCRIPTION);
}

STDMETHODIMP CKvdswPluginImpl::put_ActiveMediaType(long index)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (FAILED(m_mediaTypes.SetActive(index))) return Finish(MSG_CANNOT_SET_MEDIA_TYPE);
    // A sample that arrived before the switch is not a frame of the new format.
    ClearPendingSample();
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_ActiveMediaType(long* index)
{
    if (!index) return Finish(MSG_NULL_POINTER);
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (FAILED(m_mediaTypes.GetActive(index))) return Finish(MSG_CANNOT_GET_MEDIA_TYPE);
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::GetMediaTypeTable(MEDIATYPE_TABLE* table)
{
    return ReadOut(table, m_mediaTypeTable);
}

STDMETHODIMP CKvdswPluginImpl::get_Timeout(long* seconds)
{
    return ReadOut(seconds, m_timeout);
}

STDMETHODIMP CKvdswPluginImpl::put_Timeout(long seconds)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    m_timeout = seconds;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_AcquireModes(long* modes)
{
    return ReadOutOpenFirst(modes, static_cast<long>(ACQMODE_STREAMING));
}

STDMETHODIMP CKvdswPluginImpl::get_FixedSource(long* index)
{
    if (!index) return Finish(MSG_NULL_POINTER);
    *index = 0;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::StartStreaming()
{
    tagMEDIATYPEINFO info;
    if (FAILED(m_mediaTypes.GetInfo(-1, &info)) || (info.nBitCount != 8 && info.nBitCount != 24))
        return Finish(MSG_BAD_COLOR_SPACE);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (!m_graph || FAILED(m_graph.As(IID_IMediaControl, control)) || !control ||
        FAILED(m_graph.As(IID_IMediaEvent, events)) || !events || !m_grabber)
        return Finish(MSG_NO_RESOURCES);
    HRESULT hr = m_grabber->SetBufferSamples(FALSE);
    if (FAILED(hr)) return DirectXError(hr);
    if (FAILED(hr = m_grabber->SetOneShot(FALSE))) return DirectXError(hr);
    m_callback->Attach(this);
    if (FAILED(hr = m_grabber->SetCallback(m_callback.Get(), 1))) return DirectXError(hr);
    hr = control->Run();
    if (hr != S_OK && hr != S_FALSE) return DirectXError(hr);
    return SetLastErrorText(StatusResult(MSG_SUCCEEDED));
}

STDMETHODIMP CKvdswPluginImpl::StopStreaming()
{
    ComPtr<IMediaControl> control;
    if (!m_graph || FAILED(m_graph.As(IID_IMediaControl, control)) || !control) return Finish(MSG_NO_RESOURCES);
    HRESULT hr = control->StopWhenReady();
    if (FAILED(hr)) return DirectXError(hr);
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::StartLiveVideo(HWND window)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!IsWindow(window)) return Finish(MSG_BAD_WINDOW);
    if (m_live) return Finish(MSG_LIVE_RUNNING);
    long active = 0;
    if (FAILED(m_mediaTypes.GetActive(&active))) return Finish(MSG_BAD_MEDIA_TYPE);
    m_display.mediaType = m_mediaTypes.GetEntry(active);
    m_display.frameBuffer = &m_frameBuffer;
    m_display.window = window;
    if (m_display.frameBuffer && m_display.mediaType && IsWindow(window) && !m_display.running &&
        CopyDisplayBitmap(m_display.mediaType, &m_displayParams.bitmap)) {
        m_display.stopEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (!m_display.stopEvent) return Finish(MSG_NO_RESOURCES);
        m_displayParams.frameBuffer = m_display.frameBuffer;
        m_displayParams.mediaType = m_display.mediaType;
        m_displayParams.window = window;
        m_displayParams.stopEvent = m_display.stopEvent.Get();
        m_displayParams.frameLock = &m_frameLock;
        m_displayParams.module = CThreadHandle::HoldModule();
        HANDLE thread = CreateThread(nullptr, 0, DisplayThreadProc, &m_displayParams, 0, &m_display.threadId);
        if (!thread) {
            // Live video without a display thread would show no pictures.
            if (m_displayParams.module) FreeLibrary(m_displayParams.module);
            m_display.stopEvent.Reset();
            return Finish(MSG_NO_RESOURCES);
        }
        m_display.thread.Attach(thread);
        m_display.running = 1;
    }
    const HRESULT hr = StartStreaming();
    if (FAILED(hr)) {
        StopDisplayThread();
        return hr;
    }
    m_live = 1;
    return Succeeded();
}

void CKvdswPluginImpl::StopDisplayThread()
{
    if (!m_display.running) return;
    SetEvent(m_display.stopEvent.Get());
    m_display.thread.Wait();
    m_display.thread.Close();
    m_display.stopEvent.Reset();
    m_display.running = 0;
}

STDMETHODIMP CKvdswPluginImpl::StopLiveVideo()
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!m_live) return Finish(MSG_LIVE_NOT_RUNNING);
    StopDisplayThread();
    const HRESULT hr = StopStreaming();
    if (FAILED(hr)) return hr;
    m_live = 0;
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::SaveSettings(IStream* stream)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!stream) return Finish(MSG_NULL_POINTER);
    long active = 0;
    if (FAILED(m_mediaTypes.GetActive(&active))) return Finish(MSG_BAD_MEDIA_TYPE);
    DswSettingsFile file = {};
    memcpy(file.szTag, kDswSettingsTag, sizeof(kDswSettingsTag));
    file.nVersion = 1;
    file.nMediaType = active;
    if (FAILED(stream->Write(file.szTag, sizeof(file.szTag), nullptr)) ||
        FAILED(stream->Write(&file.nVersion, sizeof(file.nVersion), nullptr)) ||
        FAILED(stream->Write(&file.nMediaType, sizeof(file.nMediaType), nullptr)))
        return Finish(MSG_STREAM_WRITE);
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::LoadSettings(IStream* stream)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!stream) return Finish(MSG_NULL_POINTER);
    DswSettingsFile file = {};
    // A stream that ends early changes nothing.
    struct Part { void* data; ULONG size; } parts[] = {
        {file.szTag, sizeof(file.szTag)}, {&file.nVersion, sizeof(file.nVersion)},
        {&file.nMediaType, sizeof(file.nMediaType)}};
    for (const Part& part : parts) {
        ULONG read = 0;
        if (FAILED(stream->Read(part.data, part.size, &read)) || read != part.size) return Finish(MSG_STREAM_READ);
    }
    // The format the device already runs needs no change: a device may
    // refuse any change of format while its pin is connected, and one
    // without formats has none to set. Any other index is switched to.
    long active = 0;
    if (FAILED(m_mediaTypes.GetActive(&active)) || file.nMediaType != active) {
        if (FAILED(m_mediaTypes.SetActive(file.nMediaType))) return Finish(MSG_BAD_MEDIA_TYPE);
        ClearPendingSample();
    }
    return Succeeded();
}

STDMETHODIMP CKvdswPluginImpl::get_SettingsFileExtension(BSTR* ext)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!ext) return Finish(MSG_NULL_POINTER);
    return HandOut(ext, SysAllocString(kSettingsExtension), MSG_NO_RESOURCES);
}

STDMETHODIMP CKvdswPluginImpl::get_SettingsFileDescription(BSTR* text)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!text) return Finish(MSG_NULL_POINTER);
    return HandOut(text, SysAllocString(kSettingsDescription), MSG_NO_RESOURCES);
}

namespace {

// The property pages an object names through ISpecifyPropertyPages.
struct PageList {
    CAUUID pages = {0, nullptr};
    ~PageList() { CoTaskMemFree(pages.pElems); }
    HRESULT Load(IUnknown* object)
    {
        ComPtr<ISpecifyPropertyPages> specify;
        if (!object || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid())) || !specify)
            return E_NOINTERFACE;
        HRESULT hr = specify->GetPages(&pages);
        if (FAILED(hr)) pages = CAUUID{0, nullptr};
        return hr;
    }
};

// {095314A3-62F7-414C-92CA-6B2C6854FA7E}
const CLSID kGeneralPage = {0x095314a3, 0x62f7, 0x414c, {0x92, 0xca, 0x6b, 0x2c, 0x68, 0x54, 0xfa, 0x7e}};
const wchar_t kSettingsCaption[] = L"Camera Properties";
const LCID kFrameLocale = 0x800;

}  // namespace

// The plug-in's General page first, then the capture pin's pages, then the
// filter's; when the frame cannot be shown with all of them, once more
// without the filter's pages. The formats are read again afterwards, since
// a device page may have changed them.
STDMETHODIMP CKvdswPluginImpl::ShowSettings(HWND owner)
{
    if (!m_open) return Finish(MSG_NOT_OPEN);
    if (!IsWindow(owner)) return Finish(MSG_BAD_WINDOW);
    PageList filterPages, pinPages;
    if (FAILED(filterPages.Load(m_capture.Get()))) return Finish(MSG_NO_RESOURCES);
    ComPtr<IPin> pin(FindOutputPin(m_capture.Get(), 0));
    if (FAILED(pinPages.Load(pin.Get()))) return Finish(MSG_NO_RESOURCES);

    const ULONG pinCount = pinPages.pages.cElems;
    const ULONG count = pinCount + filterPages.pages.cElems + 1;
    CLSID* clsids = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID) * count));
    IUnknown** objects = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * count));
    if (!clsids || !objects) {
        CoTaskMemFree(clsids);
        CoTaskMemFree(objects);
        return Finish(MSG_NO_RESOURCES);
    }
    ComPtr<IUnknown> self;
    static_cast<IImageSource*>(this)->QueryInterface(IID_IUnknown, self.PutVoid());
    clsids[0] = kGeneralPage;
    objects[0] = self.Get();
    for (ULONG i = 0; i < pinCount; ++i) {
        clsids[1 + i] = pinPages.pages.pElems[i];
        objects[1 + i] = pin.Get();
    }
    for (ULONG i = 0; i < filterPages.pages.cElems; ++i) {
        clsids[1 + pinCount + i] = filterPages.pages.pElems[i];
        objects[1 + pinCount + i] = m_capture.Get();
    }

    PROPFRAMEEX_PARAMS params = {sizeof(params), owner, 0, 0, kSettingsCaption, count, objects, clsids,
                                 kFrameLocale};
    HRESULT hr = ShowPropFrameEx(&params);
    if (FAILED(hr)) {
        params.cPages = pinCount + 1;
        hr = ShowPropFrameEx(&params);
    }
    CoTaskMemFree(clsids);
    CoTaskMemFree(objects);
    self.Reset();
    pin.Reset();

    m_mediaTypes.Uninit();
    m_mediaTypes.Init(m_capture.Get());
    BuildMediaTypeTable(&m_mediaTypeTable);
    ComputeImageTypes();
    // A device page may have switched the format.
    ClearPendingSample();
    return Finish(SUCCEEDED(hr) ? MSG_SUCCEEDED : MSG_NO_RESOURCES);
}
