/*
 * Presents a video file to the host as a capture device with frames of one fixed size. OpenDevice
 * only marks the device open; the file is opened by LoadSettings or, failing that, by the first
 * GrabFrame, from the path in the settings block. SetFrameFormat records the size and pixel type
 * that the queries, the limits and the copy in GrabFrame rely on. Most calls check their pointers,
 * the open device and often the open file first, and report through Finish or Succeeded.
 */
#include "FileSourceFrame.h"
#include "ModuleLock.h"
#include "FileSourceResource.h"
#include "CcImage.h"
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const StatusIds kIds = {
    MSG_SUCCEEDED,        // succeeded
    MSG_NOT_SUPPORTED,    // notSupported
    MSG_NULL_POINTER,     // nullPointer
    MSG_BAD_DEVICE_ID,    // badDeviceId
    MSG_ALREADY_OPEN,     // alreadyOpen
    MSG_NOT_OPEN,         // notOpen
    MSG_BAD_IMAGE_TYPE,   // badImageType
    MSG_BAD_WINDOW,       // badWindow
    MSG_STREAM_WRITE,     // streamWrite
    MSG_STREAM_READ,      // streamRead
    MSG_OUT_OF_RANGE,     // outOfRange
    MSG_BAD_GRANULARITY,  // badGranularity
    MSG_LIVE_RUNNING,     // liveRunning
    MSG_LIVE_NOT_RUNNING, // liveNotRunning
    MSG_NO_RESOURCES,     // noResources
    0, 0, 0, 0, 0, 0, 0,  // not in the file plug-ins' tables
    E_NOTIMPL,
};

// Library pixel-type codes of the frames a file source delivers.
const int kTypeGray8 = 0;
const int kTypeRgb24 = 3;
const int kTypeHsl24 = 6;

const wchar_t kSettingsExtension[] = L"aps";
const long kSourceCaps = 0x1E0;
// Fixed width of the tag field at the start of the settings stream.
const ULONG kTagBytes = 100;
const int32_t kSettingsVersion = 1;

bool OneSupportedBit(long type, long mask)
{
    // type & (type - 1) clears the lowest set bit, so it is zero for a single bit: 4 & 3 is 0, but
    // 6 & 5 is 4 and is refused. Zero would pass that test too and is excluded separately.
    return type != 0 && (type & (type - 1)) == 0 && (type & mask) != 0;
}

}  // namespace

// These limits are placeholders until SetFrameFormat narrows them to the size of the file's
// frames.
FileSourceFrame::FileSourceFrame(const Texts& texts) : PluginFrame(kIds), m_texts(texts)
{
    m_limits.WidthMin = 16;
    m_limits.WidthMax = 640;
    m_limits.WidthInc = 1;
    m_limits.WidthDefault = 640;
    m_limits.HeightMin = 16;
    m_limits.HeightMax = 480;
    m_limits.HeightInc = 1;
    m_limits.HeightDefault = 480;
}

FileSourceFrame::~FileSourceFrame()
{
    DeleteFrameImage();
}

HRESULT FileSourceFrame::FinalConstruct()
{
    ResetToSuccessText();
    return S_OK;
}

void FileSourceFrame::FinalRelease()
{
    // Live video ends before the file is closed and the frame image deleted, the same order as in
    // CloseDevice.
    EndLiveVideo();
    if (m_deviceOpen) {
        CloseFile();
        m_deviceOpen = 0;
    }
    DeleteFrameImage();
    CloseLiveHandles();
    ResetToSuccessText();
}

void FileSourceFrame::DeleteFrameImage()
{
    delete m_frameImage;
    // Cleared so that the destructor can call this again after FinalRelease or CloseDevice.
    m_frameImage = nullptr;
}

void FileSourceFrame::SetFrameFormat(int width, int height, int type)
{
    m_frameWidth = width;
    m_frameHeight = height;
    m_fileImageType = type;
    // Type 6 frames hold the RGB bytes of the picture: they are presented as 24-bit RGB.
    const bool gray = type == kTypeGray8;
    // Bytes of one frame without row padding: 640x480 is 307200 in gray and 921600 in colour.
    // GrabFrame copies exactly this many.
    m_frameBytes = width * height * (gray ? 1 : 3);
    m_imageTypeMask = gray ? IMAGE_TYPE_GRAY8 : IMAGE_TYPE_RGB24;
    // A file has one pixel type, so the mask of supported types and the default are the same bit.
    m_defaultImageType = m_imageTypeMask;
    // Minimum and maximum coincide, which leaves the file's own size as the only one
    // put_FrameWidth and put_FrameHeight accept.
    m_limits.WidthMin = m_limits.WidthMax = m_limits.WidthDefault = width;
    m_limits.WidthInc = 1;
    m_limits.HeightMin = m_limits.HeightMax = m_limits.HeightDefault = height;
    m_limits.HeightInc = 1;
}

// ---------------------------------------------------------------- IDevicePlugin

STDMETHODIMP FileSourceFrame::Initialize(long)
{
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::Uninitialize(long)
{
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(m_ids.nullPointer);
    return HandOutText(name, m_texts.familyName);
}

STDMETHODIMP FileSourceFrame::get_DeviceCount(long* count)
{
    if (!count) return Finish(m_ids.nullPointer);
    *count = m_deviceCount;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(m_ids.nullPointer);
    // Valid indexes run from 0 to the device count minus 1. All of them share one name.
    if (index < 0 || index >= m_deviceCount) return Finish(m_ids.badDeviceId);
    return HandOutText(name, m_texts.deviceName);
}

// The name must not be null but is not compared with the device name. No file is touched here, so
// calls that need one still answer MSG_NO_FILE after this succeeds.
STDMETHODIMP FileSourceFrame::OpenDevice(BSTR name)
{
    if (m_deviceOpen) return Finish(m_ids.alreadyOpen);
    if (!name) return Finish(m_ids.nullPointer);
    m_sourceCaps = kSourceCaps;
    m_deviceCaps = DEVCAP_IMAGE_SOURCE;
    m_deviceOpen = 1;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::CloseDevice()
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    EndLiveVideo();
    CloseFile();
    m_deviceOpen = 0;
    DeleteFrameImage();
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_DeviceCaps(long* caps)
{
    // The open check comes before the pointer check here, so a null pointer on a closed device
    // gives notOpen; get_ImageType and the size getters test the pointer first.
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!caps) return Finish(m_ids.nullPointer);
    *caps = m_deviceCaps;
    return Succeeded();
}

// ------------------------------------------------------------- IPluginErrorText

STDMETHODIMP FileSourceFrame::Reserved4(void* reserved)
{
    return AcceptReserved(reserved);
}

STDMETHODIMP FileSourceFrame::Reserved5(void* reserved)
{
    return AcceptReserved(reserved);
}

// ----------------------------------------------------------------- IImageSource

STDMETHODIMP FileSourceFrame::get_SourceCaps(long* caps)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!caps) return Finish(m_ids.nullPointer);
    *caps = m_sourceCaps;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::GrabFrame(void* buffer, SYSTEMTIME* time)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!buffer || !time) return Finish(m_ids.nullPointer);
    // A file not yet open is opened here from the stored path, so a failed open in LoadSettings
    // surfaces at this point. An empty path means no file was ever chosen.
    if (!FileReady()) {
        if (!FilePath()[0]) return Finish(MSG_NO_FILE);
        HRESULT hr = OpenVideoFile(FilePath());
        if (FAILED(hr)) return hr;
    }
    // Has to succeed before the copy, which takes its bytes from the frame image.
    HRESULT hr = ReadNextFrame();
    if (FAILED(hr)) return hr;
    // The caller's buffer must hold at least m_frameBytes; no size is passed in to check against.
    memcpy(buffer, m_frameImage->GetBits(), static_cast<size_t>(m_frameBytes));
    // The time of the grab in local time, not a position or date from the file.
    GetLocalTime(time);
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_ImageType(long* type)
{
    if (!type) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    // Unlike GrabFrame, the queries do not open the file themselves.
    if (!FileReady()) return Finish(MSG_NO_FILE);
    *type = m_fileImageType == kTypeGray8 ? IMAGE_TYPE_GRAY8 : IMAGE_TYPE_RGB24;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::put_ImageType(long type)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    // After SetFrameFormat the mask holds a single type, so a gray file refuses RGB24 and a colour
    // file refuses GRAY8.
    if (!OneSupportedBit(type, m_imageTypeMask)) return Finish(m_ids.badImageType);
    if (type == IMAGE_TYPE_DEFAULT) type = m_defaultImageType;
    // Type 6 stays as it is when RGB24 is asked for, because its frames are already presented as
    // 24-bit RGB and the stored code would otherwise lose that distinction.
    if (type == IMAGE_TYPE_GRAY8) m_fileImageType = kTypeGray8;
    else if (type == IMAGE_TYPE_RGB24 && m_fileImageType != kTypeHsl24) m_fileImageType = kTypeRgb24;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::GetImageTypes(IMAGE_TYPE_INFO* info)
{
    if (!info) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    info->SupportedTypes = m_imageTypeMask;
    info->DefaultType = m_defaultImageType;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_Source(long* index)
{
    if (!index) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    *index = m_source;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::put_Source(long index)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (index == m_source) return S_OK;
    m_source = index;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_SourceCount(long* count)
{
    if (!count) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    *count = m_sourceCount;
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_FrameWidth(long* width)
{
    if (!width) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    *width = m_frameWidth;
    return Succeeded();
}

// Checks the width but stores nothing, as the frame size is fixed by the file. With a file 320
// wide, 320 succeeds and 319 or 321 gives outOfRange.
STDMETHODIMP FileSourceFrame::put_FrameWidth(long width)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    if (width < m_limits.WidthMin || width > m_limits.WidthMax) return Finish(m_ids.outOfRange);
    // The test for a positive increment keeps the remainder from dividing by zero.
    if (m_limits.WidthInc > 0 && width % m_limits.WidthInc != 0) return Finish(m_ids.badGranularity);
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_FrameHeight(long* height)
{
    if (!height) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    *height = m_frameHeight;
    return Succeeded();
}

// The counterpart of put_FrameWidth: the height is checked against the file's and not stored.
STDMETHODIMP FileSourceFrame::put_FrameHeight(long height)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    if (height < m_limits.HeightMin || height > m_limits.HeightMax) return Finish(m_ids.outOfRange);
    if (m_limits.HeightInc > 0 && height % m_limits.HeightInc != 0) return Finish(m_ids.badGranularity);
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::GetFrameLimits(FRAME_LIMITS* limits)
{
    if (!limits) return Finish(m_ids.nullPointer);
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    *limits = m_limits;
    return Succeeded();
}

// ------------------------------------------------------------------ live video

STDMETHODIMP FileSourceFrame::StartLiveVideo(HWND window)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    // Live video needs a file that is already open; the stored path is not tried here as it is in
    // GrabFrame.
    if (!FileReady()) return Finish(MSG_NO_FILE);
    if (!IsWindow(window)) return Finish(m_ids.badWindow);
    return BeginLiveVideo(window);
}

STDMETHODIMP FileSourceFrame::StopLiveVideo()
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    // Stopping when nothing runs is an error for the caller, whereas CloseDevice ends live video
    // without asking.
    if (!LiveRunning()) return Finish(m_ids.liveNotRunning);
    EndLiveVideo();
    return Succeeded();
}

// -------------------------------------------------------------------- settings

STDMETHODIMP FileSourceFrame::SaveSettings(IStream* stream)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!stream) return Finish(m_ids.nullPointer);

    char tag[kTagBytes] = {};
    // Copying at most 99 characters into the zeroed array keeps a terminator and leaves no stray
    // bytes in the stream.
    strncpy(tag, m_texts.settingsTag, kTagBytes - 1);
    const int32_t version = kSettingsVersion;
    ULONG size = 0;
    const void* block = SettingsBlock(&size);
    // Without an open file the saved block is all zero; the plug-in keeps its own.
    std::vector<char> body(size, 0);
    if (FileReady()) memcpy(body.data(), block, size);

    const struct { const void* data; ULONG size; } parts[] = {
        {tag, kTagBytes}, {&version, sizeof(version)}, {body.data(), size},
    };
    for (const auto& part : parts) {
        ULONG written = 0;
        HRESULT hr = stream->Write(part.data, part.size, &written);
        // A short write counts as a failure even when the stream reports success. Parts already
        // written stay in the stream.
        if (FAILED(hr) || written != part.size) return Finish(m_ids.streamWrite);
    }
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::LoadSettings(IStream* stream)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!stream) return Finish(m_ids.nullPointer);

    char tag[kTagBytes];
    int32_t version = 0;
    ULONG size = 0;
    void* block = SettingsBlock(&size);
    // The block is read into a copy first, so a stream that fails or ends early leaves the current
    // settings untouched.
    std::vector<char> body(size, 0);
    const struct { void* data; ULONG size; } parts[] = {
        {tag, kTagBytes}, {&version, sizeof(version)}, {body.data(), size},
    };
    for (const auto& part : parts) {
        ULONG got = 0;
        HRESULT hr = stream->Read(part.data, part.size, &got);
        if (FAILED(hr) || got != part.size) return Finish(m_ids.streamRead);
    }
    // Tag and version are not looked at; the path always ends in NUL.
    body[PATH_CHARS - 1] = '\0';
    memcpy(block, body.data(), size);

    // A file that cannot be opened is reported by the next grab.
    OpenVideoFile(FilePath());
    return Succeeded();
}

STDMETHODIMP FileSourceFrame::get_SettingsFileExtension(BSTR* ext)
{
    // The pointer is checked last, so even a null ext gives notOpen or MSG_NO_FILE first.
    // get_SettingsFileDescription keeps the same order.
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    if (!ext) return Finish(m_ids.nullPointer);
    return HandOutText(ext, kSettingsExtension);
}

STDMETHODIMP FileSourceFrame::get_SettingsFileDescription(BSTR* text)
{
    if (!m_deviceOpen) return Finish(m_ids.notOpen);
    if (!FileReady()) return Finish(MSG_NO_FILE);
    if (!text) return Finish(m_ids.nullPointer);
    return HandOutText(text, m_texts.settingsDescription);
}
