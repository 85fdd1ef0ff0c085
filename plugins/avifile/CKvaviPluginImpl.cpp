#include "CKvaviPluginImpl.h"
#include "CAviSettingsDlg.h"
#include "KvaviResource.h"
#include "AviSettings.h"
#include "CcImage.h"
#include <cstring>

namespace {

const FileSourceFrame::Texts kTexts = {
    L"KV-AVI File Reader",   // family name
    L"AVI File",             // device name
    L"AVI Plugin Settings",  // settings file description
    AVI_SETTINGS_TAG,
};

}  // namespace

CKvaviPluginImpl::CKvaviPluginImpl() : FileSourceFrame(kTexts)
{
    memset(m_szFileName, 0, sizeof(m_szFileName));
    memset(&m_liveParams, 0, sizeof(m_liveParams));
}

void* CKvaviPluginImpl::SettingsBlock(ULONG* size)
{
    if (size) *size = sizeof(m_szFileName);
    return m_szFileName;
}

void CKvaviPluginImpl::CloseFile()
{
    CCriticalSection::Lock lock(m_fileLock);
    if (m_aviFile.IsReading() || m_aviFile.IsWriting()) m_aviFile.Close();
}

// ----------------------------------------------------------------- the file

HRESULT CKvaviPluginImpl::OpenVideoFile(const char* path)
{
    CCriticalSection::Lock lock(m_fileLock);
    if (m_aviFile.Open(path) != 0) return Finish(MSG_FILE_OPEN);

    DeleteFrameImage();
    CcImage* image = nullptr;
    UINT failure = 0;
    int width = 0, height = 0, type = 0, count = 0;
    if (m_aviFile.CreateImage(&image) != 0) failure = MSG_BAD_FILE_FORMAT;
    else if (m_aviFile.GetFrameSize(&width, &height) != 0) failure = MSG_FRAME_SIZE;
    else if (m_aviFile.GetImageType(&type) != 0) failure = MSG_FRAME_TYPE;
    else if (m_aviFile.GetFrameCount(&count) != 0) failure = MSG_FRAME_COUNT;
    else {
        // The frames delivered are those of the decoded image: a header that
        // disagrees with them is refused rather than trusted.
        int imageWidth = 0, imageHeight = 0;
        image->GetSize(&imageHeight, &imageWidth);
        if (imageWidth != width || imageHeight != height || image->GetPixelType() != type || count < 1)
            failure = MSG_BAD_FILE_FORMAT;
    }
    if (failure) {
        // Closed again, so that the next grab opens the file afresh.
        delete image;
        m_aviFile.Close();
        return Finish(failure);
    }
    m_frameImage = image;
    m_frameCount = count;
    m_frameIndex = 0;
    SetFrameFormat(width, height, type);
    return Succeeded();
}

HRESULT CKvaviPluginImpl::ReadNextFrame()
{
    if (m_frameIndex >= m_frameCount) m_frameIndex = 0;
    {
        CCriticalSection::Lock lock(m_fileLock);
        if (m_aviFile.ReadFrame(m_frameImage, m_frameIndex) != 0) return Finish(MSG_FRAME_READ);
    }
    ++m_frameIndex;
    return S_OK;
}

// ------------------------------------------------------------------ live video

HRESULT CKvaviPluginImpl::BeginLiveVideo(HWND window)
{
    if (m_live) return Finish(MSG_LIVE_RUNNING);
    if (!m_stopEvent.CreateManualReset()) return Finish(MSG_NO_RESOURCES);

    // The thread keeps the DLL loaded until its very last instruction.
    HMODULE module = CThreadHandle::HoldModule();
    m_liveParams.stopEvent = m_stopEvent.Get();
    m_liveParams.window = window;
    m_liveParams.file = &m_aviFile;
    m_liveParams.fileLock = &m_fileLock;
    m_liveParams.module = module;
    HANDLE thread = CreateThread(nullptr, 0, &AviLiveThreadProc, &m_liveParams, 0, &m_liveThreadId);
    if (!thread) {
        if (module) FreeLibrary(module);
        m_stopEvent.Close();
        return Finish(MSG_NO_RESOURCES);
    }
    m_liveThread.Attach(thread);
    m_live = 1;
    return Succeeded();
}

STDMETHODIMP CKvaviPluginImpl::StopLiveVideo()
{
    // Running live video can always be stopped, even when a reopen of the
    // file failed under it; otherwise the shared guards answer.
    if (m_deviceOpen && m_live) {
        EndLiveVideo();
        return Succeeded();
    }
    return FileSourceFrame::StopLiveVideo();
}

void CKvaviPluginImpl::EndLiveVideo()
{
    if (!m_live) return;
    m_stopEvent.Set();
    m_liveThread.Wait();
    m_stopEvent.Close();
    m_liveThread.Close();
    m_live = 0;
}

// -------------------------------------------------------------------- settings

STDMETHODIMP CKvaviPluginImpl::ShowSettings(HWND)
{
    CAviSettingsDlg dlg;
    dlg.SetFileName(m_szFileName);
    INT_PTR result = dlg.DoModal(GetActiveWindow());
    if (result == -1) return Finish(MSG_NO_RESOURCES);
    if (result != 1) return Succeeded();

    // Only a file that opens becomes the plug-in's path.
    char path[PATH_CHARS];
    dlg.GetFileName(path, sizeof(path));
    HRESULT hr = OpenVideoFile(path);
    if (SUCCEEDED(hr)) {
        strncpy(m_szFileName, path, sizeof(m_szFileName));
        m_szFileName[sizeof(m_szFileName) - 1] = '\0';
    }
    return hr;
}
