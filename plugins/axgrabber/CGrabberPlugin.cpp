/*
 * Drives a frame-grabber control for a host: opens a board, sizes and grabs frames, streams, shows
 * live video, keeps settings and handles digital lines. FinalConstruct makes the sink and starts
 * the host thread, Initialize connects the sink to the control, and OpenDevice reads the limits
 * and image types that later calls rely on. Streamed frames and errors go from the sink into
 * m_ring and wake GetStreamedFrame through m_hFrameEvent; line events wake ReadInputs through
 * m_hInputLineEvent. What differs between controls comes from m_traits.
 */
#include "CGrabberPlugin.h"
#include <new>
#include <olectl.h>
#include "DispatchProperty.h"
#include "PropertyFrame.h"

namespace {

const StatusIds kGrabberStatus = {
    MSG_SUCCEEDED, MSG_NOT_SUPPORTED, MSG_NULL_POINTER, MSG_BAD_DEVICE_ID, MSG_ALREADY_OPEN, MSG_NOT_OPEN,
    0 /* bad image type */, MSG_BAD_WINDOW, MSG_STREAM_WRITE, MSG_STREAM_READ, MSG_OUT_OF_RANGE,
    MSG_BAD_GRANULARITY, MSG_LIVE_RUNNING, MSG_LIVE_NOT_RUNNING, 0 /* no resources */, MSG_NO_MEMORY,
    MSG_WRONG_DEVICE_CONFIG, MSG_NO_PROXY, MSG_BAD_PROPERTY_ID, MSG_READ_TIMEOUT, MSG_STREAMING_RUNNING,
    MSG_STREAMING_NOT_RUNNING, E_NOTIMPL,
};

// The pause after live video stops, so that the control has left the window.
const DWORD kLiveStopPause = 33;

// The longest wait of a streamed grab: the control's time-out plus a second.
DWORD StreamWait(long timeoutSeconds)
{
    // A control time-out of zero or less makes the grab wait without limit.
    if (timeoutSeconds <= 0) return INFINITE;
    // The cap keeps the sum below INFINITE and stops it from wrapping: maxSeconds is 4294966,
    // which gives 4294967000 ms against 4294967295. A time-out of 5 seconds gives 6000 ms.
    const DWORD maxSeconds = (INFINITE - 1 - 1000) / 1000;
    const DWORD seconds = static_cast<DWORD>(timeoutSeconds) < maxSeconds ? static_cast<DWORD>(timeoutSeconds)
                                                                        : maxSeconds;
    return seconds * 1000 + 1000;
}

HRESULT Acquire(IGrabberControl* control, const AcquireArgs& a)
{
    return control->Acquire(a.window, a.mode, a.flags);
}

}  // namespace

CGrabberPlugin::CGrabberPlugin(const GrabberTraits& traits)
    : PluginFrame(kGrabberStatus), m_traits(traits), m_hostThread(traits.progId, *traits.controlIid)
{
    m_lastError = Bstr(L"");
    // Both events are manual-reset: they stay set after a wait until the code resets them. A
    // constructor cannot return a failure, so FinalConstruct tests whether they exist.
    m_hFrameEvent.CreateManualReset();
    m_hInputLineEvent.CreateManualReset();
}

CGrabberPlugin::~CGrabberPlugin() = default;

HRESULT CGrabberPlugin::FinalConstruct()
{
    if (!m_hFrameEvent.Exists() || !m_hInputLineEvent.Exists()) return E_OUTOFMEMORY;
    m_sink = new (std::nothrow) CGrabberEventSink(this, *m_traits.eventsIid);
    if (!m_sink) return E_OUTOFMEMORY;
    // The host thread is given the address of m_control to fill; while that pointer is null, Check
    // with kControl answers MSG_CONTROL_NOT_CREATED.
    if (!m_hostThread.Start(m_control.PutVoid())) return E_FAIL;
    return S_OK;
}

void CGrabberPlugin::FinalRelease()
{
    // A host that never called Uninitialize still leaves nothing behind.
    if (m_control && m_cookie != kNoConnection) Uninitialize(0);
    if (m_sink) {
        // Detach comes before Release because the control may still hold a reference on the sink;
        // its events must no longer reach this object.
        m_sink->Detach();
        m_sink->Release();
        m_sink = nullptr;
    }
    m_ring.Clear();
    // The control is released while its host thread still runs; Stop comes last.
    m_control.Reset();
    m_hostThread.Stop();
}

// Picks the source of the last error text by status: the control for MSG_CONTROL_ERROR, the ring
// for MSG_ACQUIRE_ERROR, since that text came with an earlier event, and the base class for the
// rest.
HRESULT CGrabberPlugin::SetLastErrorText(HRESULT hr)
{
    if (hr == StatusResult(MSG_CONTROL_ERROR)) {
        Bstr text;
        if (m_control) m_control->GetErrorText(text.Put());
        m_lastError = std::move(text);
        return hr;
    }
    if (hr == StatusResult(MSG_ACQUIRE_ERROR)) {
        m_lastError = m_ring.ErrorText();
        return hr;
    }
    return PluginFrame::SetLastErrorText(hr);
}

// Tests the guards in a fixed order, control, open, pointer, so the first one that fails decides
// the status. S_OK is zero, which lets callers write the call as an if condition that is entered
// just on failure.
HRESULT CGrabberPlugin::Check(int guards, const void* pointer)
{
    if ((guards & kControl) && !m_control) return Finish(MSG_CONTROL_NOT_CREATED);
    if ((guards & kOpen) && !m_open) return Finish(MSG_NOT_OPEN);
    if ((guards & kPointer) && !pointer) return Finish(MSG_NULL_POINTER);
    return S_OK;
}

// Tells a value that arrived but could not be converted to a long from a call that the control
// itself refused.
UINT CGrabberPlugin::ReadFailure(HRESULT hr)
{
    return IsConversionFailure(hr) ? MSG_OUT_OF_RANGE : MSG_CONTROL_ERROR;
}

// Answers a value the plug-in already holds, without asking the control. The caller's argument is
// evaluated before the checks, but reaches out only when they pass.
HRESULT CGrabberPlugin::AnswerOpen(long* out, long value)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, out)) return hr;
    *out = value;
    return Succeeded();
}

// ------------------------------------------------------------------ events

void CGrabberPlugin::OnFrameAcquired(IDispatch* frame)
{
    // The event is set only for a frame the ring accepted, so a refused one wakes nobody.
    if (m_ring.Put(frame)) m_hFrameEvent.Set();
}

void CGrabberPlugin::OnInputLine()
{
    // The event stays set until ReadInputs resets it, so a line change that comes before the wait
    // is not missed.
    m_hInputLineEvent.Set();
}

void CGrabberPlugin::OnAcquireError(IDispatch* error)
{
    ComPtr<IAcquisitionError> object;
    if (FAILED(error->QueryInterface(IID_IAcquisitionError, object.PutVoid())) || !object) return;
    Bstr text;
    object->GetText(text.Put());
    // The text is stored before the event is set, so a grab that wakes finds it. Setting the frame
    // event lets a waiting GetStreamedFrame report the error at once and not sit out its time-out.
    m_ring.SetError(std::move(text));
    m_hFrameEvent.Set();
}

// ----------------------------------------------------------- IDevicePlugin

STDMETHODIMP CGrabberPlugin::Initialize(long)
{
    // A second call while connected does nothing, so the sink is not advised twice.
    if (!m_control || m_cookie != kNoConnection) return S_OK;
    ConnectMore();
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(m_control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(*m_traits.eventsIid, point.Put()))) {
        DWORD cookie = kNoConnection;
        // The cookie is kept only when Advise succeeds. Otherwise m_cookie stays kNoConnection,
        // the answer is still S_OK, and a later Initialize tries again.
        if (SUCCEEDED(point->Advise(m_sink, &cookie))) m_cookie = cookie;
    }
    return S_OK;
}

STDMETHODIMP CGrabberPlugin::Uninitialize(long)
{
    if (!m_control) return S_OK;
    if (m_cookie != kNoConnection) {
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
            SUCCEEDED(container->FindConnectionPoint(*m_traits.eventsIid, point.Put())))
            point->Unadvise(m_cookie);
    }
    // The cookie is dropped whether or not Unadvise could be reached, so FinalRelease does not
    // disconnect a second time.
    m_cookie = kNoConnection;
    DisconnectMore();
    return S_OK;
}

STDMETHODIMP CGrabberPlugin::get_FamilyName(BSTR* name)
{
    if (HRESULT hr = Check(kPointer, name)) return hr;
    return HandOutText(name, m_traits.familyName);
}

STDMETHODIMP CGrabberPlugin::get_DeviceCount(long* count)
{
    if (HRESULT hr = Check(kControl | kPointer, count)) return hr;
    return ControlResult(m_control->DeviceCount(count));
}

STDMETHODIMP CGrabberPlugin::GetDeviceName(BSTR* name, long index)
{
    if (HRESULT hr = Check(kControl | kPointer, name)) return hr;
    // The count is asked anew on each call, so the index is checked against the devices the
    // control reports now.
    long count = 0;
    if (FAILED(m_control->DeviceCount(&count))) return ControlFailed();
    if (index < 0 || index >= count) return Finish(MSG_BAD_DEVICE_ID);
    return ControlResult(m_control->DeviceNameAt(index, name));
}

// Reads the range of one property as an array of three longs, minimum, maximum and increment, and
// its default as the value the property has at this moment. An unusable range leaves min, max and
// inc as the caller set them.
void CGrabberPlugin::ReadRange(IPropertyValueList* list, DISPID id, long* min, long* max, long* inc, long* def)
{
    VARIANT range;
    VariantInit(&range);
    if (SUCCEEDED(list->GetRange(id, &range)) && V_VT(&range) == (VT_ARRAY | VT_I4) && V_ARRAY(&range) &&
        SafeArrayGetDim(V_ARRAY(&range)) == 1) {
        SAFEARRAY* a = V_ARRAY(&range);
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(a, 1, &lo);
        SafeArrayGetUBound(a, 1, &hi);
        long values[3];
        // The elements are counted from the array's own lower bound: bounds 1 to 3 are as good as
        // 0 to 2. If the bounds cannot be read, the starting values 0 and -1 give a length of 0.
        if (hi - lo + 1 == 3) {
            bool ok = true;
            for (LONG i = 0; i < 3 && ok; ++i) {
                LONG at = lo + i;
                ok = SUCCEEDED(SafeArrayGetElement(a, &at, &values[i]));
            }
            // The values pass through a local array so that a failed element read cannot leave a
            // mixture of new and old limits.
            if (ok) {
                *min = values[0];
                *max = values[1];
                *inc = values[2];
            }
        }
    }
    VariantClear(&range);
    GetDispatchLong(m_control.Get(), id, def);
}

STDMETHODIMP CGrabberPlugin::OpenDevice(BSTR name)
{
    if (HRESULT hr = Check(kControl)) return hr;
    // An open board is reported before a null name is looked at.
    if (m_open) return Finish(MSG_ALREADY_OPEN);
    if (!name) return Finish(MSG_NULL_POINTER);
    if (FAILED(m_control->Open(name))) return ControlFailed();

    // From here on a failure closes the board again.
    HRESULT hr = BeforeLimits();
    // The list is needed only for the two range reads below; ComPtr releases it on every way out.
    ComPtr<IPropertyValueList> list;
    if (SUCCEEDED(hr) && FAILED(m_control->QueryInterface(*m_traits.valueListIid, list.PutVoid())))
        hr = StatusResult(MSG_QUERY_INTERFACE_FAILED);
    if (FAILED(hr)) {
        // The text is taken before Close replaces the control's last error.
        hr = SetLastErrorText(hr);
        Bstr text = m_lastError;
        m_control->Close();
        m_lastError = std::move(text);
        return hr;
    }

    m_typeMask = 0;
    m_defaultType = 0;
    // Limits left from an earlier board are wiped first. A range that cannot be read then stays at
    // 0 to 0, and PutFrameSize refuses every size but 0.
    m_limits = FRAME_LIMITS{};
    ReadRange(list.Get(), m_traits.roiWidth, &m_limits.WidthMin, &m_limits.WidthMax, &m_limits.WidthInc,
              &m_limits.WidthDefault);
    ReadRange(list.Get(), m_traits.roiHeight, &m_limits.HeightMin, &m_limits.HeightMax, &m_limits.HeightInc,
              &m_limits.HeightDefault);
    SetImageTypes();
    {
        // CopyFrame and the image type methods use m_imageType under this lock too.
        CCriticalSection::Lock lock(m_typesLock);
        m_imageType = m_defaultType;
    }
    m_sourceCaps = m_traits.sourceCaps;
    m_deviceCaps = m_traits.deviceCaps;
    // The flag is set last, so calls guarded by kOpen are refused until limits, types and
    // capabilities are in place.
    m_open = TRUE;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::CloseDevice()
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    // A failed Close returns before any state changes: the board still counts as open and the host
    // can try again.
    if (FAILED(m_control->Close())) return ControlFailed();
    m_open = FALSE;
    m_sourceCaps = 0;
    m_imageType = 0;
    // Live video and streaming end with the board, so the next OpenDevice starts with neither
    // running.
    m_live = FALSE;
    m_streaming = FALSE;
    m_ring.Clear();
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::get_DeviceCaps(long* caps)
{
    return AnswerOpen(caps, m_deviceCaps);
}

// ------------------------------------------------------------ IImageSource

STDMETHODIMP CGrabberPlugin::get_SourceCaps(long* caps)
{
    return AnswerOpen(caps, m_sourceCaps);
}

STDMETHODIMP CGrabberPlugin::GrabFrame(void* buffer, SYSTEMTIME* time)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!buffer || !time) return Finish(MSG_NULL_POINTER);
    return m_streaming ? GetStreamedFrame(buffer, time) : GrabSingleFrame(buffer, time);
}

// Copies a frame into the host's buffer in the current image type. It returns a status result
// without recording it; both callers pass that through StatusId to Finish. No buffer size is
// passed in, so the host must provide room for height rows of width samples in that type.
HRESULT CGrabberPlugin::CopyFrame(IDispatch* frame, void* buffer, long width, long height)
{
    ComPtr<IGrabberFrame> data;
    if (!frame || FAILED(frame->QueryInterface(IID_IGrabberFrame, data.PutVoid())) || !data)
        return StatusResult(MSG_QUERY_INTERFACE_FAILED);
    BYTE* pixels = nullptr;
    long stride = 0, rows = 0, format = 0;
    if (FAILED(data->GetPixels(&pixels)) || FAILED(data->GetStride(&stride)) || FAILED(data->GetRows(&rows)))
        return StatusResult(MSG_OUT_OF_RANGE);
    // A frame that cannot tell its format is taken as 8-bit.
    if (FAILED(data->GetFormat(&format))) format = GRABBER_FORMAT_8BIT;

    int sampleBytes = 0;
    long type = 0;
    {
        CCriticalSection::Lock lock(m_typesLock);
        // The type is copied out so that the lock is not held during the pixel copy.
        type = m_imageType;
    }
    // SelectCopy chooses the row routine for this pair of formats and sets the bytes per sample
    // that the next check needs. With 640 samples of 2 bytes a row needs 1280 bytes, so a stride
    // of 1024 is refused. The product is formed in 64 bits so that a large width cannot overflow
    // it.
    RowCopyFn copy = SelectCopy(format, type, &sampleBytes);
    // The frame must hold what is asked for: width samples within one row,
    // height rows within the frame.
    if (!copy || !pixels || width <= 0 || height <= 0 || stride <= 0 || height > rows ||
        static_cast<LONGLONG>(width) * sampleBytes > stride)
        return StatusResult(MSG_OUT_OF_RANGE);
    copy(buffer, width, height, pixels, stride, rows);
    return S_OK;
}

// Asks the control for the current size on each grab, so a change through put_FrameWidth or a
// property page counts at once. The height is not read when the width fails.
HRESULT CGrabberPlugin::ReadFrameSize(long* width, long* height)
{
    HRESULT hr = GetDispatchLong(m_control.Get(), FrameWidthId(), width);
    if (SUCCEEDED(hr)) hr = GetDispatchLong(m_control.Get(), FrameHeightId(), height);
    return hr;
}

HRESULT CGrabberPlugin::GrabSingleFrame(void* buffer, SYSTEMTIME* time)
{
    long width = 0, height = 0;
    ComPtr<IDispatch> frame;
    if (FAILED(Acquire(m_control.Get(), m_traits.single))) return ControlFailed();
    HRESULT hr = ReadFrameSize(&width, &height);
    if (FAILED(hr)) return ReadFailed(hr);
    if (FAILED(m_control->GetFrame(0, frame.Put()))) return ControlFailed();
    hr = CopyFrame(frame.Get(), buffer, width, height);
    // StatusId turns the result of CopyFrame back into the message id that Finish takes.
    if (FAILED(hr)) return Finish(StatusId(hr));
    // The time is that of the finished copy on the local clock.
    GetLocalTime(time);
    return Succeeded();
}

// Waits for the sink to signal a frame, takes it from the ring and copies it. Size and time-out
// are read before the wait, so a control that cannot answer fails at once.
HRESULT CGrabberPlugin::GetStreamedFrame(void* buffer, SYSTEMTIME* time)
{
    long width = 0, height = 0, timeout = 0;
    HRESULT read = ReadFrameSize(&width, &height);
    if (FAILED(read)) return ReadFailed(read);
    if (FAILED(m_control->get_Timeout(&timeout))) return ControlFailed();
    if (WaitForSingleObject(m_hFrameEvent.Get(), StreamWait(timeout)) != WAIT_OBJECT_0)
        return Finish(MSG_READ_TIMEOUT);

    ComPtr<IDispatch> frame;
    // Take answers true when the ring holds an error, and SetLastErrorText then fetches its text
    // from the ring.
    if (m_ring.Take(frame)) {
        // The flag and the event stay set until streaming starts again.
        OnStreamError();
        return Finish(MSG_ACQUIRE_ERROR);
    }
    HRESULT hr = CopyFrame(frame.Get(), buffer, width, height);
    if (FAILED(hr)) return Finish(StatusId(hr));

    // The frame's own time stamp is preferred, as the frame may have waited in the ring; the local
    // clock is the fallback. The frame pointer cannot be null here, because CopyFrame refuses a
    // null frame.
    ComPtr<IFrameTimeStamp> stamp;
    if (FAILED(frame->QueryInterface(IID_IFrameTimeStamp, stamp.PutVoid())) || !stamp ||
        FAILED(stamp->GetTimeStamp(time)))
        GetLocalTime(time);
    m_hFrameEvent.Reset();
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::get_ImageType(long* type)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, type)) return hr;
    CCriticalSection::Lock lock(m_typesLock);
    *type = m_imageType;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::put_ImageType(long type)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    {
        CCriticalSection::Lock lock(m_typesLock);
        // The type is stored without a look at m_typeMask. It takes effect at the next grab, where
        // CopyFrame answers MSG_OUT_OF_RANGE if SelectCopy has no routine for it.
        m_imageType = type;
    }
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::GetImageTypes(IMAGE_TYPE_INFO* info)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, info)) return hr;
    {
        // Mask and default are read under one lock, so they belong together.
        CCriticalSection::Lock lock(m_typesLock);
        info->SupportedTypes = m_typeMask;
        info->DefaultType = m_defaultType;
    }
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::get_FrameWidth(long* width)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, width)) return hr;
    return ReadResult(GetDispatchLong(m_control.Get(), FrameWidthId(), width));
}

STDMETHODIMP CGrabberPlugin::get_FrameHeight(long* height)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, height)) return hr;
    return ReadResult(GetDispatchLong(m_control.Get(), FrameHeightId(), height));
}

// Checks a width or height against the limits read at opening before the control sees it. Steps
// are counted from zero, not from min: with limits 16 to 1024 and a step of 8, 100 leaves a
// remainder of 4 and is refused, while 104 passes.
HRESULT CGrabberPlugin::PutFrameSize(DISPID id, long value, long min, long max, long inc)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (value < min || value > max) return Finish(MSG_OUT_OF_RANGE);
    // A step of zero or less, as when no range was read, counts as 1 and also avoids a division by
    // zero.
    if (value % (inc > 0 ? inc : 1) != 0) return Finish(MSG_BAD_GRANULARITY);
    return ControlResult(PutDispatchLong(m_control.Get(), id, value));
}

STDMETHODIMP CGrabberPlugin::put_FrameWidth(long width)
{
    return PutFrameSize(FrameWidthId(), width, m_limits.WidthMin, m_limits.WidthMax, m_limits.WidthInc);
}

STDMETHODIMP CGrabberPlugin::put_FrameHeight(long height)
{
    return PutFrameSize(FrameHeightId(), height, m_limits.HeightMin, m_limits.HeightMax, m_limits.HeightInc);
}

STDMETHODIMP CGrabberPlugin::GetFrameLimits(FRAME_LIMITS* limits)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, limits)) return hr;
    *limits = m_limits;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::get_Timeout(long* seconds)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, seconds)) return hr;
    return ControlResult(m_control->get_Timeout(seconds));
}

STDMETHODIMP CGrabberPlugin::put_Timeout(long seconds)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    return ControlResult(m_control->put_Timeout(seconds));
}

STDMETHODIMP CGrabberPlugin::StartStreaming()
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (m_streaming) return Finish(MSG_STREAMING_RUNNING);
    // The ring is started and the old event cleared before the control acquires, because the first
    // frame may arrive during that call; a later reset would lose its signal.
    m_ring.Start();
    m_hFrameEvent.Reset();
    if (FAILED(Acquire(m_control.Get(), m_traits.continuous))) {
        // Without a running acquisition the ring goes back to its stopped state and m_streaming
        // stays false.
        m_ring.Stop();
        return ControlFailed();
    }
    m_streaming = TRUE;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::StopStreaming()
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!m_streaming) return Finish(MSG_STREAMING_NOT_RUNNING);
    // The control stops before the ring does, so frames that arrive meanwhile still find a running
    // ring. If Stop fails, streaming still counts as running and the call can be repeated.
    if (FAILED(m_control->Stop())) return ControlFailed();
    m_streaming = FALSE;
    m_ring.Stop();
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::StartLiveVideo(HWND window)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!IsWindow(window)) return Finish(MSG_BAD_WINDOW);
    if (m_live) return Finish(MSG_LIVE_RUNNING);
    // Live video takes two acquire calls: the one from liveFirst, then this one, which carries the
    // window handle as an integer. m_live is set only when both succeed.
    const AcquireArgs paint = { reinterpret_cast<LONG_PTR>(window), m_traits.liveMode, m_traits.liveFlags };
    if (FAILED(Acquire(m_control.Get(), m_traits.liveFirst)) || FAILED(Acquire(m_control.Get(), paint)))
        return ControlFailed();
    m_live = TRUE;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::StopLiveVideo()
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    if (!m_live) return Finish(MSG_LIVE_NOT_RUNNING);
    // On failure m_live stays set, so the host can ask for the stop again.
    if (FAILED(m_control->Stop())) return ControlFailed();
    m_live = FALSE;
    Sleep(kLiveStopPause);
    return Succeeded();
}

// ---------------------------------------------------------------- properties and settings

STDMETHODIMP CGrabberPlugin::SetProperty(long id, long value)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    const DISPID dispid = PropertyDispid(id);
    // Any negative table entry is refused here, not just the end mark.
    if (dispid < 0) return Finish(MSG_BAD_PROPERTY_ID);
    return ControlResult(PutDispatchLong(m_control.Get(), dispid, value));
}

STDMETHODIMP CGrabberPlugin::GetProperty(long id, long* value)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, value)) return hr;
    const DISPID dispid = PropertyDispid(id);
    if (dispid < 0) return Finish(MSG_BAD_PROPERTY_ID);
    // The value is read into a local, so the host's variable is untouched when the read fails.
    long read = 0;
    HRESULT hr = GetDispatchLong(m_control.Get(), dispid, &read);
    if (FAILED(hr)) return ReadFailed(hr);
    *value = read;
    return Succeeded();
}

void CGrabberPlugin::ShowPropertyFrame(HWND owner, const CLSID* pages, ULONG count)
{
    ::ShowPropertyFrame(owner, m_control.Get(), pages, count);
}

// Maps a host property id to the control's dispatch id by position in propertyIds, which must end
// with -1. The table carries no length, so the walk stops at that mark: with entries 10, 20, -1,
// id 1 gives 20 and id 2 gives -1.
DISPID CGrabberPlugin::PropertyDispid(long id) const
{
    if (id < 0) return -1;
    for (long i = 0; m_traits.propertyIds[i] != -1; ++i)
        if (i == id) return m_traits.propertyIds[i];
    return -1;
}

STDMETHODIMP CGrabberPlugin::SaveSettings(IStream* stream)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, stream)) return hr;
    // The settings are collected in config first, and the stream is touched only when both the
    // control's values and the plug-in's own keys are in it.
    CControlConfig config;
    if (!config.ReadFromControl(m_control.Get(), m_traits.settingsTable) || !AddSettingsKeys(config) ||
        !config.Save(stream))
        return Finish(MSG_STREAM_WRITE);
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::LoadSettings(IStream* stream)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, stream)) return hr;
    CControlConfig config;
    // The stream is loaded in full before anything goes to the control, so an unreadable one
    // changes no setting.
    if (!config.Load(stream)) return Finish(MSG_STREAM_READ);
    config.RestoreToControl(m_control.Get(), m_traits.settingsTable);
    // A missing key of the plug-in's own is reported as the write text; what
    // was applied before it stays applied.
    if (!ApplySettingsKeys(config)) return Finish(MSG_STREAM_WRITE);
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::get_SettingsFileExtension(BSTR* ext)
{
    // The text is fixed, yet the call still asks for an open board like the other settings calls.
    if (HRESULT hr = Check(kControl | kOpen | kPointer, ext)) return hr;
    return HandOutText(ext, L"ccf");
}

STDMETHODIMP CGrabberPlugin::get_SettingsFileDescription(BSTR* text)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, text)) return hr;
    return HandOutText(text, L"Camera Configuration File");
}

// ---------------------------------------------------------------- digital I/O

namespace {

const long kDioCaps = DIOCAP_INPUTS | DIOCAP_INPUT_EVENTS | DIOCAP_OUTPUTS;
// The line counts are constants here; the control is not asked for them.
const long kInputLines = 4;
const long kOutputLines = 4;

}  // namespace

STDMETHODIMP CGrabberPlugin::get_DioCaps(long* caps)
{
    return AnswerOpen(caps, kDioCaps);
}

STDMETHODIMP CGrabberPlugin::get_InputLineCount(long* count)
{
    return AnswerOpen(count, kInputLines);
}

STDMETHODIMP CGrabberPlugin::get_OutputLineCount(long* count)
{
    return AnswerOpen(count, kOutputLines);
}

// Reads the input lines at once, or in event mode first waits for a line event. After a time-out
// the mask and the event are left as they were, so the host can simply call again.
STDMETHODIMP CGrabberPlugin::ReadInputs(long* value, long)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, value)) return hr;
    if (m_inputEventMode) {
        // The time-out is used as given: 0 does not wait, a negative one
        // waits practically without limit.
        if (WaitForSingleObject(m_hInputLineEvent.Get(), static_cast<DWORD>(m_inputTimeout)) != WAIT_OBJECT_0)
            return Finish(MSG_READ_TIMEOUT);
        // The mask is set to 0 before the event is reset, so that a further change on the awaited
        // lines does not set it again in between. The host has to call SetInputEventMask before it
        // waits for the next change.
        if (FAILED(PutDispatchLong(m_control.Get(), m_traits.inputEventMask, 0))) return ControlFailed();
        m_hInputLineEvent.Reset();
    }
    long lines = 0;
    if (FAILED(m_control->ReadInputLines(&lines))) return ControlFailed();
    *value = lines;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::GetInputEventMask(long* value, long)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, value)) return hr;
    long mask = 0;
    HRESULT hr = GetDispatchLong(m_control.Get(), m_traits.inputEventMask, &mask);
    if (FAILED(hr)) return ReadFailed(hr);
    *value = mask;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::SetInputEventMask(long* value, long)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, value)) return hr;
    // The mask comes in through a pointer, which is read only after Check has found it not null.
    return ControlResult(PutDispatchLong(m_control.Get(), m_traits.inputEventMask, *value));
}

STDMETHODIMP CGrabberPlugin::get_InputTimeout(long* ms)
{
    return AnswerOpen(ms, m_inputTimeout);
}

STDMETHODIMP CGrabberPlugin::put_InputTimeout(long ms)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    // The number is only stored; ReadInputs converts it to an unsigned wait. There -1 becomes
    // INFINITE, while -2 becomes 4294967294 ms, about 49 days.
    m_inputTimeout = ms;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::put_InputEventMode(long mode)
{
    if (HRESULT hr = Check(kControl | kOpen)) return hr;
    // Any value but zero turns the wait in ReadInputs on; the lines themselves are armed
    // separately through SetInputEventMask.
    m_inputEventMode = mode;
    return Succeeded();
}

STDMETHODIMP CGrabberPlugin::WriteOutputs(long* value, long)
{
    if (HRESULT hr = Check(kControl | kOpen | kPointer, value)) return hr;
    // The value is handed to the control whole, with no check against kOutputLines.
    return ControlResult(m_control->WriteOutputLines(*value));
}
