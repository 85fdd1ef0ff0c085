// Frame acquisition and live video of the KVAQN plug-in object: the current
// input's frame settings reach the control only when they changed, frames
// come bottom-up from the control's memory and go top-down into the host's
// buffer through the routine chosen for the board and the image type.
#include "CKvaqnPluginImpl.h"
#include "DeviceImageTypeTable.h"
#include "KvaqnResource.h"
#include <climits>

namespace {

const long kCameraDepth8Bit = 4;
const long kPassthroughMode = 4;
const DWORD kStopLivePause = 30;
const long kFixedWidthIncrement = 4;

bool SameValues(const FRAME_VALUES& a, const FRAME_VALUES& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.hScale == b.hScale && a.vScale == b.vScale && a.imageType == b.imageType &&
           a.frameType == b.frameType;
}

VARIANT FrameIdVariant(long frameId)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = frameId;
    return v;
}

}  // namespace

HRESULT CKvaqnPluginImpl::ApplyFrameSettings()
{
    SOURCE_RECORD& r = *m_current;
    // A record whose frame was released has nothing applied, whatever values
    // it last sent: it defines a frame again.
    if (r.frameId != -1 && SameValues(r.values, r.applied)) return Succeeded();

    // The cell first: a record that cannot be applied keeps its frame.
    int row = 0, column = 0;
    HRESULT hr = DIT_GetDeviceIndex(m_deviceType, &row);
    if (SUCCEEDED(hr)) hr = DIT_GetImageIndex(r.values.imageType, &column);
    if (SUCCEEDED(hr) && !DeviceImageTypeTable[row][column].supported) hr = StatusResult(MSG_BAD_IMAGE_INDEX);
    if (FAILED(hr)) {
        SetLastErrorText(hr);
        return E_FAIL;
    }
    const DIT_CELL& cell = DeviceImageTypeTable[row][column];

    if (r.frameId != -1) {
        if (FAILED(m_control->ReleaseFrame(r.frameId))) return ControlFailure();
        r.frameId = -1;
    }
    // Left and top stay in the record; the control always gets 0 and 0.
    if (FAILED(m_control->SetFrameFormat(0, 0, r.values.width, r.values.height, r.values.hScale, r.values.vScale,
                                         r.values.frameType, cell.format, &r.frameId)))
        return ControlFailure();
    r.routine = cell.routine;
    r.applied = r.values;
    return Succeeded();
}

HRESULT CKvaqnPluginImpl::CheckCameraDepth()
{
    long depth = 0;
    if (FAILED(m_control->GetCameraDepth(&depth))) return S_OK;
    const long type = m_current->applied.imageType;
    if (type == IMAGE_TYPE_GRAY8 && depth != kCameraDepth8Bit) return Finish(MSG_NEED_16BIT_OUTPUT);
    if (type == IMAGE_TYPE_GRAY16 && depth == kCameraDepth8Bit) return Finish(MSG_NEED_8BIT_OUTPUT);
    return S_OK;
}

STDMETHODIMP CKvaqnPluginImpl::GrabFrame(void* buffer, SYSTEMTIME* time)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!buffer || !time) return Finish(m_ids.nullPointer);
    if (FAILED(ApplyFrameSettings()) || FAILED(CheckCameraDepth())) return E_FAIL;

    const SOURCE_RECORD& r = *m_current;
    ULONG_PTR frame = 0;
    long bytesPerPixel = 0;
    if (FAILED(m_control->Acquire(1, FrameIdVariant(r.frameId), 0)) || FAILED(m_control->GetFrameBuffer(&frame)) ||
        FAILED(m_control->GetBytesPerPixel(&bytesPerPixel)))
        return ControlFailure();

    // The routine must read samples of the size the control delivers; checked
    // first, so that every size below is a product of small enough factors
    // to stay within 64 bits (sizes and scales are longs, bytes per pixel at
    // most 4).
    const long sampleSize = DIT_SourceSampleSize(r.routine);
    if (!frame || sampleSize < 1 || bytesPerPixel != sampleSize) return Finish(m_ids.outOfRange);
    const long long width = r.values.width, height = r.values.height;
    const long long outWidth = (width * r.values.hScale / 100) & ~3LL;
    const long long outHeight = height * r.values.vScale / 100;
    // Rows of a board whose width increment is 4 (every fixed-size board)
    // hold the scaled width, in a frame of the scaled size; other boards keep
    // rows of the unscaled width padded to 8 bytes, in a frame of the
    // unscaled height.
    const bool scaledRows = m_boardWidthIncrement == kFixedWidthIncrement;
    const long long stride = scaledRows ? outWidth * bytesPerPixel : (width * bytesPerPixel + 7) & ~7LL;
    const bool beyondUnscaled = outWidth > width || outHeight > height;
    // The sizes must make a frame at all, and every row read lies within the
    // control's frame: a frame of unscaled rows holds no longer rows and no
    // more of them. Without scaling the host's buffer holds the frame size.
    // Nothing is written before all of this holds.
    if (width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || outWidth > INT_MAX || outHeight > INT_MAX ||
        stride > INT_MAX || outWidth * bytesPerPixel > stride ||
        (beyondUnscaled && (!scaledRows || !(m_sourceCaps & SRCCAP_SCALING))))
        return Finish(m_ids.outOfRange);

    r.routine(buffer, static_cast<int>(outWidth), static_cast<int>(outHeight), reinterpret_cast<const void*>(frame),
              static_cast<int>(stride), static_cast<int>(outHeight));
    GetLocalTime(time);
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::StartLiveVideo(HWND window)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!IsWindow(window)) return Finish(m_ids.badWindow);
    if (m_live) return Finish(m_ids.liveRunning);
    if (FAILED(ApplyFrameSettings())) return E_FAIL;
    const long frameId = m_current->frameId;
    if (FAILED(m_control->Acquire(1, FrameIdVariant(frameId), 0)) ||
        FAILED(m_control->StartPassthrough(reinterpret_cast<ULONG_PTR>(window), frameId, kPassthroughMode)))
        return ControlFailure();
    m_live = 1;
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::StopLiveVideo()
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!m_live) return Finish(m_ids.liveNotRunning);
    if (FAILED(m_control->StopPassthrough())) return ControlFailure();
    Sleep(kStopLivePause);
    m_live = 0;
    return Succeeded();
}
