// The AVI plug-in: one device, an AVI file chosen in the settings, read frame
// by frame (wrapping round at the end) into the host's buffer or played as
// live video.
#pragma once
#include "FileSourceFrame.h"
#include "KvaviPlugin.h"
#include "CAviFile.h"
#include "CEventHandle.h"
#include "CThreadHandle.h"
#include "CCriticalSection.h"
#include "AviLiveVideo.h"

class CKvaviPluginImpl : public FileSourceFrame {
public:
    CKvaviPluginImpl();

    BEGIN_COM_MAP(CKvaviPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
    END_COM_MAP()

    // IImageSource
    STDMETHOD(StopLiveVideo)() override;
    STDMETHOD(ShowSettings)(HWND owner) override;

protected:
    bool FileReady() const override { return m_aviFile.IsReading() != 0; }
    void* SettingsBlock(ULONG* size) override;
    HRESULT OpenVideoFile(const char* path) override;
    HRESULT ReadNextFrame() override;
    void CloseFile() override;
    bool LiveRunning() const override { return m_live != 0; }
    HRESULT BeginLiveVideo(HWND window) override;
    void EndLiveVideo() override;

private:
    CAviFile m_aviFile;
    char m_szFileName[PATH_CHARS];
    int m_frameIndex = 0;
    int m_frameCount = 0;
    int m_live = 0;
    DWORD m_liveThreadId = 0;
    CThreadHandle m_liveThread;
    CEventHandle m_stopEvent;
    AVI_LIVE_PARAMS m_liveParams;

    CCriticalSection m_fileLock;  // the file is shared with the live thread
};
