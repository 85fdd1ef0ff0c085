#include "CKvkvvPluginImpl.h"
#include "CKvvSettingsDlg.h"
#include "KvkvvResource.h"
#include "CcImage.h"
#include <cstring>

namespace {

const StatusIds kIds = {
    IDS_SUCCEEDED,        // succeeded
    IDS_NOT_SUPPORTED,    // notSupported
    IDS_NULL_POINTER,     // nullPointer
    IDS_BAD_DEVICE_ID,    // badDeviceId
    IDS_ALREADY_OPEN,     // alreadyOpen
    IDS_NOT_OPEN,         // notOpen
    IDS_BAD_IMAGE_TYPE,   // badImageType
    IDS_BAD_WINDOW,       // badWindow
    IDS_STREAM_WRITE,     // streamWrite
    IDS_STREAM_READ,      // streamRead
    IDS_OUT_OF_RANGE,     // outOfRange
    IDS_BAD_GRANULARITY,  // badGranularity
    IDS_LIVE_RUNNING,     // liveRunning
    IDS_LIVE_NOT_RUNNING, // liveNotRunning
    IDS_NO_RESOURCES,     // noResources
    0, 0, 0, 0, 0, 0, 0,  // not in this plug-in's table
    E_NOTIMPL,
};

const wchar_t kFamilyName[] = L"KV-KVV File Reader";
const wchar_t kDeviceName[] = L"KVV File";
const wchar_t kSettingsExtension[] = L"aps";
const wchar_t kSettingsDescription[] = L"KVV Plugin Settings";
const long kSourceCaps = 0x1E0;

bool OneSupportedBit(long type, long mask)
{
    return type != 0 && (type & (type - 1)) == 0 && (type & mask) != 0;
}

}  // namespace

CKvkvvPluginImpl::CKvkvvPluginImpl() : PluginFrame(kIds)
{
    m_limits.WidthMin = 16;
    m_limits.WidthMax = 640;
    m_limits.WidthInc = 1;
    m_limits.WidthDefault = 640;
    m_limits.HeightMin = 16;
    m_limits.HeightMax = 480;
    m_limits.HeightInc = 1;
    m_limits.HeightDefault = 480;
    memset(&m_settings, 0, sizeof(m_settings));
    memset(&m_liveParams, 0, sizeof(m_liveParams));
    m_fileErrorText[0] = '\0';
}

CKvkvvPluginImpl::~CKvkvvPluginImpl()
{
    DeleteFrameImage();
}

HRESULT CKvkvvPluginImpl::FinalConstruct()
{
    ResetToSuccessText();
    return S_OK;
}

void CKvkvvPluginImpl::FinalRelease()
{
    EndLiveVideo();
    if (m_deviceOpen) {
        CCriticalSection::Lock lock(m_fileLock);
        if (m_file.IsReading() || m_file.IsWriting()) m_file.Close();
        m_deviceOpen = 0;
    }
    DeleteFrameImage();
    m_liveThread.Close();
    m_stopEvent.Close();
    m_runningEvent.Close();
    ResetToSuccessText();
}

HRESULT CKvkvvPluginImpl::SetLastErrorText(HRESULT hr)
{
    if (hr == StatusResult(IDS_FILE_ERROR)) {
        m_lastError = Bstr::FromAnsi(m_fileErrorText);
        return hr;
    }
    return PluginFrame::SetLastErrorText(hr);
}

HRESULT CKvkvvPluginImpl::FileFailure()
{
    m_fileErrorText[0] = '\0';
    m_file.GetErrorText(m_fileErrorText, sizeof(m_fileErrorText));
    return SetLastErrorText(StatusResult(IDS_FILE_ERROR));
}

void CKvkvvPluginImpl::DeleteFrameImage()
{
    delete m_frameImage;
    m_frameImage = nullptr;
}

// ---------------------------------------------------------------- IDevicePlugin

STDMETHODIMP CKvkvvPluginImpl::Initialize(long)
{
    // Events a live thread waits on are never closed under it.
    EndLiveVideo();
    m_stopEvent.Close();
    m_runningEvent.Close();
    if (!m_stopEvent.CreateManualReset() || !m_runningEvent.CreateManualReset())
        return Finish(IDS_NO_RESOURCES);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::Uninitialize(long)
{
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(IDS_NULL_POINTER);
    *name = SysAllocString(kFamilyName);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_DeviceCount(long* count)
{
    if (!count) return Finish(IDS_NULL_POINTER);
    *count = m_deviceCount;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(IDS_NULL_POINTER);
    if (index < 0 || index >= m_deviceCount) return Finish(IDS_BAD_DEVICE_ID);
    *name = SysAllocString(kDeviceName);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::OpenDevice(BSTR name)
{
    if (m_deviceOpen) return Finish(IDS_ALREADY_OPEN);
    if (!name) return Finish(IDS_NULL_POINTER);
    m_sourceCaps = kSourceCaps;
    m_deviceCaps = DEVCAP_IMAGE_SOURCE;
    m_deviceOpen = 1;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::CloseDevice()
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    EndLiveVideo();
    {
        CCriticalSection::Lock lock(m_fileLock);
        if (m_file.IsReading() || m_file.IsWriting()) m_file.Close();
    }
    m_deviceOpen = 0;
    DeleteFrameImage();
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_DeviceCaps(long* caps)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!caps) return Finish(IDS_NULL_POINTER);
    *caps = m_deviceCaps;
    return Succeeded();
}

// ------------------------------------------------------------- IPluginErrorText

STDMETHODIMP CKvkvvPluginImpl::Reserved4(void* reserved)
{
    return AcceptReserved(reserved);
}

STDMETHODIMP CKvkvvPluginImpl::Reserved5(void* reserved)
{
    return AcceptReserved(reserved);
}

// ----------------------------------------------------------------- IImageSource

STDMETHODIMP CKvkvvPluginImpl::get_SourceCaps(long* caps)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!caps) return Finish(IDS_NULL_POINTER);
    *caps = m_sourceCaps;
    return Succeeded();
}

HRESULT CKvkvvPluginImpl::OpenVideoFile(const char* path)
{
    CCriticalSection::Lock lock(m_fileLock);
    if (m_file.Open(path) != 0 || m_file.SetLoop(m_settings.bLoop) != 0) return FileFailure();

    DeleteFrameImage();
    CcImage* image = nullptr;
    int width = 0, height = 0, type = 0;
    if (m_file.CreateImage(&image) != 0 || m_file.GetFrameSize(&width, &height) != 0 ||
        m_file.GetImageType(&type) != 0) {
        // Closed again, so that the next grab opens the file afresh.
        HRESULT hr = FileFailure();
        delete image;
        m_file.Close();
        return hr;
    }
    m_frameImage = image;
    m_frameWidth = width;
    m_frameHeight = height;
    m_fileImageType = type;
    // Type 6 files hold the RGB bytes of the picture: they are presented as 24-bit RGB.
    const bool gray = type == KVV_TYPE_GRAY8;
    m_frameBytes = width * height * (gray ? 1 : 3);
    m_imageTypeMask = gray ? IMAGE_TYPE_GRAY8 : IMAGE_TYPE_RGB24;
    m_defaultImageType = m_imageTypeMask;
    m_limits.WidthMin = m_limits.WidthMax = m_limits.WidthDefault = width;
    m_limits.WidthInc = 1;
    m_limits.HeightMin = m_limits.HeightMax = m_limits.HeightDefault = height;
    m_limits.HeightInc = 1;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::GrabFrame(void* buffer, SYSTEMTIME* time)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!buffer || !time) return Finish(IDS_NULL_POINTER);
    if (!FileReady()) {
        if (!m_settings.szFileName[0]) return Finish(IDS_NO_FILE);
        HRESULT hr = OpenVideoFile(m_settings.szFileName);
        if (FAILED(hr)) return hr;
    }
    {
        CCriticalSection::Lock lock(m_fileLock);
        if (m_file.ReadFrame(m_frameImage, -1) != 0) return FileFailure();
    }
    memcpy(buffer, m_frameImage->GetBits(), static_cast<size_t>(m_frameBytes));
    GetLocalTime(time);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_ImageType(long* type)
{
    if (!type) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    *type = m_fileImageType == KVV_TYPE_GRAY8 ? IMAGE_TYPE_GRAY8 : IMAGE_TYPE_RGB24;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::put_ImageType(long type)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (!OneSupportedBit(type, m_imageTypeMask)) return Finish(IDS_BAD_IMAGE_TYPE);
    if (type == IMAGE_TYPE_DEFAULT) type = m_defaultImageType;
    if (type == IMAGE_TYPE_GRAY8) m_fileImageType = KVV_TYPE_GRAY8;
    else if (type == IMAGE_TYPE_RGB24 && m_fileImageType != KVV_TYPE_HSL24) m_fileImageType = KVV_TYPE_RGB24;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::GetImageTypes(IMAGE_TYPE_INFO* info)
{
    if (!info) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    info->SupportedTypes = m_imageTypeMask;
    info->DefaultType = m_defaultImageType;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_Source(long* index)
{
    if (!index) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    *index = m_source;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::put_Source(long index)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (index == m_source) return S_OK;
    m_source = index;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_SourceCount(long* count)
{
    if (!count) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    *count = m_sourceCount;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_FrameWidth(long* width)
{
    if (!width) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    *width = m_frameWidth;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::put_FrameWidth(long width)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (width < m_limits.WidthMin || width > m_limits.WidthMax) return Finish(IDS_OUT_OF_RANGE);
    if (m_limits.WidthInc > 0 && width % m_limits.WidthInc != 0) return Finish(IDS_BAD_GRANULARITY);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_FrameHeight(long* height)
{
    if (!height) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    *height = m_frameHeight;
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::put_FrameHeight(long height)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (height < m_limits.HeightMin || height > m_limits.HeightMax) return Finish(IDS_OUT_OF_RANGE);
    if (m_limits.HeightInc > 0 && height % m_limits.HeightInc != 0) return Finish(IDS_BAD_GRANULARITY);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::GetFrameLimits(FRAME_LIMITS* limits)
{
    if (!limits) return Finish(IDS_NULL_POINTER);
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    *limits = m_limits;
    return Succeeded();
}

// ------------------------------------------------------------------ live video

bool CKvkvvPluginImpl::LiveRunning() const
{
    // Without the events (no Initialize) nothing can be running.
    if (!m_runningEvent.Exists()) return false;
    return WaitForSingleObject(m_runningEvent.Get(), 2) != WAIT_TIMEOUT;
}

void CKvkvvPluginImpl::WaitForThread(HANDLE thread)
{
    // The thread may be sending the end-of-stream message to a window of this
    // thread: sent messages are handled while waiting.
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void CKvkvvPluginImpl::EndLiveVideo()
{
    if (!LiveRunning()) return;
    m_stopping = true;
    m_stopEvent.Set();
    if (m_liveThread.Exists()) WaitForThread(m_liveThread.Get());
    m_stopEvent.Reset();
    m_runningEvent.Reset();
    m_stopping = false;
}

STDMETHODIMP CKvkvvPluginImpl::StartLiveVideo(HWND window)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (!IsWindow(window)) return Finish(IDS_BAD_WINDOW);
    if (m_stopping || LiveRunning()) return Finish(IDS_LIVE_RUNNING);
    if (!m_stopEvent.Exists() || !m_runningEvent.Exists() || !m_runningEvent.Set()) return Finish(IDS_NO_RESOURCES);

    // The thread keeps the DLL loaded until its very last instruction.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&KvvLiveThreadProc), &module))
        module = nullptr;
    m_liveParams.window = window;
    m_liveParams.loop = m_settings.bLoop;
    m_liveParams.stopEvent = &m_stopEvent;
    m_liveParams.runningEvent = &m_runningEvent;
    m_liveParams.file = &m_file;
    m_liveParams.fileLock = &m_fileLock;
    m_liveParams.module = module;
    m_liveThread.Close();
    HANDLE thread = CreateThread(nullptr, 0, &KvvLiveThreadProc, &m_liveParams, 0, &m_liveThreadId);
    if (!thread) {
        if (module) FreeLibrary(module);
        m_runningEvent.Reset();
        return Finish(IDS_NO_RESOURCES);
    }
    m_liveThread.Attach(thread);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::StopLiveVideo()
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (!LiveRunning()) return Finish(IDS_LIVE_NOT_RUNNING);
    EndLiveVideo();
    return Succeeded();
}

// -------------------------------------------------------------------- settings

STDMETHODIMP CKvkvvPluginImpl::SaveSettings(IStream* stream)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!stream) return Finish(IDS_NULL_POINTER);

    KvvSettingsFile file;
    memset(&file, 0, sizeof(file));
    memcpy(file.szTag, KVV_SETTINGS_TAG, sizeof(KVV_SETTINGS_TAG));
    file.nVersion = KVV_SETTINGS_VERSION;
    // Without an open file the saved block is all zero; the plug-in keeps its own.
    if (FileReady()) memcpy(&file.settings, &m_settings, sizeof(file.settings));

    const struct { const void* data; ULONG size; } parts[] = {
        {file.szTag, sizeof(file.szTag)}, {&file.nVersion, sizeof(file.nVersion)}, {&file.settings, sizeof(file.settings)},
    };
    for (const auto& part : parts) {
        ULONG written = 0;
        HRESULT hr = stream->Write(part.data, part.size, &written);
        if (FAILED(hr) || written != part.size) return Finish(IDS_STREAM_WRITE);
    }
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::LoadSettings(IStream* stream)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!stream) return Finish(IDS_NULL_POINTER);

    KvvSettingsFile file;
    const struct { void* data; ULONG size; } parts[] = {
        {file.szTag, sizeof(file.szTag)}, {&file.nVersion, sizeof(file.nVersion)}, {&file.settings, sizeof(file.settings)},
    };
    for (const auto& part : parts) {
        ULONG got = 0;
        HRESULT hr = stream->Read(part.data, part.size, &got);
        if (FAILED(hr) || got != part.size) return Finish(IDS_STREAM_READ);
    }
    // Tag and version are not looked at.
    file.settings.szFileName[sizeof(file.settings.szFileName) - 1] = '\0';
    memcpy(&m_settings, &file.settings, sizeof(m_settings));

    // A file that cannot be opened is reported by the next grab.
    OpenVideoFile(m_settings.szFileName);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_SettingsFileExtension(BSTR* ext)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (!ext) return Finish(IDS_NULL_POINTER);
    *ext = SysAllocString(kSettingsExtension);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::get_SettingsFileDescription(BSTR* text)
{
    if (!m_deviceOpen) return Finish(IDS_NOT_OPEN);
    if (!FileReady()) return Finish(IDS_NO_FILE);
    if (!text) return Finish(IDS_NULL_POINTER);
    *text = SysAllocString(kSettingsDescription);
    return Succeeded();
}

STDMETHODIMP CKvkvvPluginImpl::ShowSettings(HWND)
{
    CKvvSettingsDlg dlg;
    dlg.SetSettings(&m_settings);
    INT_PTR result = dlg.DoModal(GetActiveWindow());
    if (result == -1) return Finish(IDS_NO_RESOURCES);
    if (result != 1) return Succeeded();
    dlg.GetSettings(&m_settings);
    return OpenVideoFile(m_settings.szFileName);
}
