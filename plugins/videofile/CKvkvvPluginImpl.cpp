/*
 * Serves the frames of one video file to a host, singly or as live video on a thread of its own.
 * ShowSettings edits the settings and opens the chosen file; OpenVideoFile then makes a matching
 * frame image, which ReadNextFrame fills with one frame after another. Live video needs the two
 * events made by Initialize. The live thread works through pointers to this object's file, lock
 * and events, so these must outlive it, and opening, reading and closing the file here take the
 * same lock.
 */
#include "CKvkvvPluginImpl.h"
#include "CKvvSettingsDlg.h"
#include "KvkvvResource.h"
#include "CcImage.h"
#include <cstddef>
#include <cstring>

namespace {

const FileSourceFrame::Texts kTexts = {
    L"KV-KVV File Reader",   // family name
    L"KVV File",             // device name
    L"KVV Plugin Settings",  // settings file description
    KVV_SETTINGS_TAG,
};

}  // namespace

CKvkvvPluginImpl::CKvkvvPluginImpl() : FileSourceFrame(kTexts)
{
    memset(&m_settings, 0, sizeof(m_settings));
    memset(&m_liveParams, 0, sizeof(m_liveParams));
    m_fileErrorText[0] = '\0';
}

void CKvkvvPluginImpl::CloseLiveHandles()
{
    m_liveThread.Close();
    m_stopEvent.Close();
    m_runningEvent.Close();
}

HRESULT CKvkvvPluginImpl::SetLastErrorText(HRESULT hr)
{
    // This result takes its text from m_fileErrorText, which FileFailure fills just before; other
    // results go to the base class.
    if (hr == StatusResult(MSG_FILE_ERROR)) {
        m_lastError = Bstr::FromAnsi(m_fileErrorText);
        return hr;
    }
    return PluginFrame::SetLastErrorText(hr);
}

HRESULT CKvkvvPluginImpl::FileFailure()
{
    m_fileErrorText[0] = '\0';
    m_file.GetErrorText(m_fileErrorText, sizeof(m_fileErrorText));
    return SetLastErrorText(StatusResult(MSG_FILE_ERROR));
}

void* CKvkvvPluginImpl::SettingsBlock(ULONG* size)
{
    static_assert(offsetof(KVV_SETTINGS, szFileName) == 0 && sizeof(m_settings.szFileName) == PATH_CHARS,
                  "the settings block starts with the path");
    if (size) *size = sizeof(m_settings);
    return &m_settings;
}

void CKvkvvPluginImpl::CloseFile()
{
    CCriticalSection::Lock lock(m_fileLock);
    // Only an open file is closed, because CKvvFile::Close on a closed one would record an error
    // code of its own.
    if (m_file.IsReading() || m_file.IsWriting()) m_file.Close();
}

// ---------------------------------------------------------------- IDevicePlugin

STDMETHODIMP CKvkvvPluginImpl::Initialize(long)
{
    // Events a live thread waits on are never closed under it.
    EndLiveVideo();
    m_stopEvent.Close();
    m_runningEvent.Close();
    if (!m_stopEvent.CreateManualReset() || !m_runningEvent.CreateManualReset())
        return Finish(MSG_NO_RESOURCES);
    return Succeeded();
}

// ----------------------------------------------------------------- the file

HRESULT CKvkvvPluginImpl::OpenVideoFile(const char* path)
{
    CCriticalSection::Lock lock(m_fileLock);
    // SetLoop has to follow Open, which clears the loop option.
    if (m_file.Open(path) != 0 || m_file.SetLoop(m_settings.bLoop) != 0) return FileFailure();

    // The old image goes first, as the new file may differ in size or type.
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
    SetFrameFormat(width, height, type);
    return Succeeded();
}

HRESULT CKvkvvPluginImpl::ReadNextFrame()
{
    CCriticalSection::Lock lock(m_fileLock);
    if (m_file.ReadFrame(m_frameImage, -1) != 0) return FileFailure();
    return S_OK;
}

// ------------------------------------------------------------------ live video

bool CKvkvvPluginImpl::LiveRunning() const
{
    // Without the events (no Initialize) nothing can be running.
    if (!m_runningEvent.Exists()) return false;
    // The running event is manual-reset and stays set during live video, so the wait returns at
    // once then; otherwise it costs up to 2 ms.
    return WaitForSingleObject(m_runningEvent.Get(), 2) != WAIT_TIMEOUT;
}

void CKvkvvPluginImpl::EndLiveVideo()
{
    if (!LiveRunning()) return;
    // While the wait below handles sent messages, a call may come back into this object; the flag
    // makes BeginLiveVideo refuse it. The events are reset only after the thread has ended, ready
    // for the next start.
    m_stopping = true;
    m_stopEvent.Set();
    m_liveThread.Wait();
    m_stopEvent.Reset();
    m_runningEvent.Reset();
    m_stopping = false;
}

HRESULT CKvkvvPluginImpl::BeginLiveVideo(HWND window)
{
    if (m_stopping || LiveRunning()) return Finish(MSG_LIVE_RUNNING);
    // The running event is set before the thread exists, so LiveRunning is true from here on; a
    // failed start has to reset it.
    if (!m_stopEvent.Exists() || !m_runningEvent.Exists() || !m_runningEvent.Set()) return Finish(MSG_NO_RESOURCES);

    // The thread keeps the DLL loaded until its very last instruction.
    HMODULE module = CThreadHandle::HoldModule();
    // The thread reads this member block itself, not a copy, so it may be refilled only when no
    // live video runs, as checked above.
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
        // With no thread to give the module reference back, it is released here.
        if (module) FreeLibrary(module);
        m_runningEvent.Reset();
        return Finish(MSG_NO_RESOURCES);
    }
    m_liveThread.Attach(thread);
    return Succeeded();
}

// -------------------------------------------------------------------- settings

STDMETHODIMP CKvkvvPluginImpl::ShowSettings(HWND)
{
    CKvvSettingsDlg dlg;
    dlg.SetSettings(&m_settings);
    INT_PTR result = dlg.DoModal(GetActiveWindow());
    if (result == -1) return Finish(MSG_NO_RESOURCES);
    // Anything but OK leaves the settings and the open file as they were.
    if (result != 1) return Succeeded();
    dlg.GetSettings(&m_settings);
    return OpenVideoFile(m_settings.szFileName);
}
