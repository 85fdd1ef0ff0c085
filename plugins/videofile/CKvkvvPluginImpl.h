// The video-file plug-in: one device, a ".kvv" file chosen in the settings,
// read frame by frame into the host's buffer or played as live video.
#pragma once
#include "FileSourceFrame.h"
#include "KvkvvPlugin.h"
#include "CKvvFile.h"
#include "CEventHandle.h"
#include "CThreadHandle.h"
#include "CCriticalSection.h"
#include "KvvSettings.h"
#include "KvvLiveVideo.h"

class CKvkvvPluginImpl : public FileSourceFrame {
public:
    CKvkvvPluginImpl();

    BEGIN_COM_MAP(CKvkvvPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
    END_COM_MAP()

    // IDevicePlugin: Initialize makes the two live events.
    STDMETHOD(Initialize)(long) override;
    // IImageSource
    STDMETHOD(ShowSettings)(HWND owner) override;

protected:
    // The frame's finishing step, plus the pass-through of the file's own
    // error text under id 222.
    HRESULT SetLastErrorText(HRESULT hr) override;

    bool FileReady() const override { return m_file.IsReading(); }
    void* SettingsBlock(ULONG* size) override;
    HRESULT OpenVideoFile(const char* path) override;
    HRESULT ReadNextFrame() override;
    void CloseFile() override;
    bool LiveRunning() const override;
    HRESULT BeginLiveVideo(HWND window) override;
    // Ends a running live video: stop event, join (pumping sent messages), reset.
    void EndLiveVideo() override;
    void CloseLiveHandles() override;

private:
    // Takes the file's error text (the file lock is held) and returns the
    // pass-through result.
    HRESULT FileFailure();

    CKvvFile m_file;
    KVV_SETTINGS m_settings;
    KVV_LIVE_PARAMS m_liveParams;
    CEventHandle m_stopEvent;
    CEventHandle m_runningEvent;
    CThreadHandle m_liveThread;
    DWORD m_liveThreadId = 0;

    CCriticalSection m_fileLock;  // the file is shared with the live thread
    bool m_stopping = false;      // a stop is waiting for the live thread
    char m_fileErrorText[500];
};
