// The video-file plug-in: one device, a ".kvv" file chosen in the settings,
// read frame by frame into the host's buffer or played as live video.
#pragma once
#include "PluginFrame.h"
#include "KvkvvPlugin.h"
#include "CKvvFile.h"
#include "CEventHandle.h"
#include "CThreadHandle.h"
#include "CCriticalSection.h"
#include "KvvSettings.h"
#include "KvvLiveVideo.h"

class CcImage;

class CKvkvvPluginImpl : public PluginFrame {
public:
    CKvkvvPluginImpl();
    ~CKvkvvPluginImpl() override;

    BEGIN_COM_MAP(CKvkvvPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // IDevicePlugin
    STDMETHOD(Initialize)(long) override;
    STDMETHOD(Uninitialize)(long) override;
    STDMETHOD(get_FamilyName)(BSTR* name) override;
    STDMETHOD(get_DeviceCount)(long* count) override;
    STDMETHOD(GetDeviceName)(BSTR* name, long index) override;
    STDMETHOD(OpenDevice)(BSTR name) override;
    STDMETHOD(CloseDevice)() override;
    STDMETHOD(get_DeviceCaps)(long* caps) override;

    // IPluginErrorText (GetLastErrorText is the frame's)
    STDMETHOD(Reserved4)(void* reserved) override;
    STDMETHOD(Reserved5)(void* reserved) override;

    // IImageSource
    STDMETHOD(get_SourceCaps)(long* caps) override;
    STDMETHOD(GrabFrame)(void* buffer, SYSTEMTIME* time) override;
    STDMETHOD(get_ImageType)(long* type) override;
    STDMETHOD(put_ImageType)(long type) override;
    STDMETHOD(GetImageTypes)(IMAGE_TYPE_INFO* info) override;
    STDMETHOD(get_Source)(long* index) override;
    STDMETHOD(put_Source)(long index) override;
    STDMETHOD(get_SourceCount)(long* count) override;
    STDMETHOD(get_FrameWidth)(long* width) override;
    STDMETHOD(put_FrameWidth)(long width) override;
    STDMETHOD(get_FrameHeight)(long* height) override;
    STDMETHOD(put_FrameHeight)(long height) override;
    STDMETHOD(GetFrameLimits)(FRAME_LIMITS* limits) override;
    STDMETHOD(StartLiveVideo)(HWND window) override;
    STDMETHOD(StopLiveVideo)() override;
    STDMETHOD(SaveSettings)(IStream* stream) override;
    STDMETHOD(LoadSettings)(IStream* stream) override;
    STDMETHOD(get_SettingsFileExtension)(BSTR* ext) override;
    STDMETHOD(get_SettingsFileDescription)(BSTR* text) override;
    STDMETHOD(ShowSettings)(HWND owner) override;

protected:
    // The frame's finishing step, plus the pass-through of the file's own
    // error text under id 222.
    HRESULT SetLastErrorText(HRESULT hr) override;

private:
    HRESULT OpenVideoFile(const char* path);
    // Takes the file's error text (the file lock is held) and returns the
    // pass-through result.
    HRESULT FileFailure();
    bool FileReady() const { return m_file.IsReading(); }
    bool LiveRunning() const;
    // Ends a running live video: stop event, join (pumping sent messages), reset.
    void EndLiveVideo();
    void WaitForThread(HANDLE thread);
    void DeleteFrameImage();

    CKvvFile m_file;
    CcImage* m_frameImage = nullptr;
    long m_imageTypeMask = IMAGE_TYPE_GRAY8;
    long m_defaultImageType = IMAGE_TYPE_GRAY8;
    FRAME_LIMITS m_limits;
    KVV_SETTINGS m_settings;
    long m_source = 0;
    long m_sourceCount = 1;
    int m_deviceOpen = 0;
    long m_deviceCount = 1;
    long m_sourceCaps = 0;
    int m_fileImageType = 0;
    long m_frameWidth = 0;
    long m_frameHeight = 0;
    long m_frameBytes = 0;
    KVV_LIVE_PARAMS m_liveParams;
    long m_deviceCaps = 0;
    CEventHandle m_stopEvent;
    CEventHandle m_runningEvent;
    CThreadHandle m_liveThread;
    DWORD m_liveThreadId = 0;

    CCriticalSection m_fileLock;  // the file is shared with the live thread
    bool m_stopping = false;      // a stop is waiting for the live thread
    char m_fileErrorText[500];
};
