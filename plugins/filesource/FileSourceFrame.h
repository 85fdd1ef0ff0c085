// The frame of a plug-in that presents one device, a video file chosen in its
// settings, read frame by frame into the host's buffer: the device and
// image-source methods with their guards, the frame format taken from the
// open file, the settings stream (tag, version, then the plug-in's block,
// which starts with the file's path), and the guards of live video.
// A file plug-in supplies the file itself, its live video and its dialog.
#pragma once
#include "PluginFrame.h"

class CcImage;

class FileSourceFrame : public PluginFrame {
public:
    // Characters of the path at the start of every settings block.
    enum { PATH_CHARS = 260 };

    // The fixed texts and the settings tag of one file plug-in.
    struct Texts {
        const wchar_t* familyName;
        const wchar_t* deviceName;
        const wchar_t* settingsDescription;
        const char* settingsTag;  // at most 99 characters
    };

    // The status texts are the shared ids of FileSourceResource.h.
    explicit FileSourceFrame(const Texts& texts);
    ~FileSourceFrame() override;

    // Final construction and final release set the success text; the release
    // first ends live video and closes the device and its file.
    HRESULT FinalConstruct();
    void FinalRelease();

    // IDevicePlugin (Initialize only sets the success text unless overridden)
    KV_DEVICE_PLUGIN_METHODS()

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

protected:
    // --- what the file plug-in supplies
    // The file is open for reading (and a frame image exists).
    virtual bool FileReady() const = 0;
    // The settings block: starts with the PATH_CHARS-character path.
    virtual void* SettingsBlock(ULONG* size) = 0;
    // Opens path, makes the frame image and sets the frame format; returns
    // the finished result. A failure leaves the file closed.
    virtual HRESULT OpenVideoFile(const char* path) = 0;
    // Reads the next frame into the frame image; S_OK or the finished failure.
    virtual HRESULT ReadNextFrame() = 0;
    // Closes the file (the device is being closed; live video has ended).
    virtual void CloseFile() = 0;
    virtual bool LiveRunning() const = 0;
    // Starts live video into window once the shared guards passed (the
    // running check included); returns the finished result.
    virtual HRESULT BeginLiveVideo(HWND window) = 0;
    // Ends a running live video and waits for its thread; nothing when idle.
    virtual void EndLiveVideo() = 0;
    // Closes what live video keeps between runs (final release).
    virtual void CloseLiveHandles() {}

    // --- helpers
    const char* FilePath() { return static_cast<const char*>(SettingsBlock(nullptr)); }
    // Frame format of a newly opened file: library type 0 (8-bit gray), 3 or 6.
    void SetFrameFormat(int width, int height, int type);
    void DeleteFrameImage();

    CcImage* m_frameImage = nullptr;
    long m_imageTypeMask = IMAGE_TYPE_GRAY8;
    long m_defaultImageType = IMAGE_TYPE_GRAY8;
    FRAME_LIMITS m_limits;
    long m_source = 0;
    long m_sourceCount = 1;
    int m_deviceOpen = 0;
    long m_deviceCount = 1;
    long m_sourceCaps = 0;
    int m_fileImageType = 0;
    long m_frameWidth = 0;
    long m_frameHeight = 0;
    long m_frameBytes = 0;
    long m_deviceCaps = 0;

private:
    const Texts m_texts;
};
