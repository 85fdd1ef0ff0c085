// The core of the frame-grabber plug-ins: a plug-in object that forwards the
// host's calls to an outside frame-grabber control hosted in a thread of its
// own, copies its frames into the host's buffer (one acquisition at a time, or
// the newest frame of a continuous acquisition) and lets it paint live video.
// A deliverable derives from it with its GrabberTraits and answers the few
// methods in which its control differs.
#pragma once
#include "PluginFrame.h"
#include "GrabberControls.h"
#include "GrabberStatus.h"
#include "GrabberTraits.h"
#include "CControlHostThread.h"
#include "CGrabberEventSink.h"
#include "CFrameRing.h"
#include "RowCopy.h"
#include "CControlConfig.h"
#include "CCriticalSection.h"

class CGrabberPlugin : public PluginFrame, protected IGrabberEventTarget {
public:
    explicit CGrabberPlugin(const GrabberTraits& traits);
    ~CGrabberPlugin() override;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IDevicePlugin
    KV_DEVICE_PLUGIN_METHODS()

    // IImageSource
    STDMETHOD(get_SourceCaps)(long* caps) override;
    STDMETHOD(GrabFrame)(void* buffer, SYSTEMTIME* time) override;
    STDMETHOD(get_ImageType)(long* type) override;
    STDMETHOD(put_ImageType)(long type) override;
    STDMETHOD(GetImageTypes)(IMAGE_TYPE_INFO* info) override;
    STDMETHOD(get_FrameWidth)(long* width) override;
    STDMETHOD(put_FrameWidth)(long width) override;
    STDMETHOD(get_FrameHeight)(long* height) override;
    STDMETHOD(put_FrameHeight)(long height) override;
    STDMETHOD(GetFrameLimits)(FRAME_LIMITS* limits) override;
    STDMETHOD(get_Timeout)(long* seconds) override;
    STDMETHOD(put_Timeout)(long seconds) override;
    STDMETHOD(StartStreaming)() override;
    STDMETHOD(StopStreaming)() override;
    STDMETHOD(StartLiveVideo)(HWND window) override;
    STDMETHOD(StopLiveVideo)() override;
    STDMETHOD(SetProperty)(long id, long value) override;
    STDMETHOD(GetProperty)(long id, long* value) override;
    STDMETHOD(SaveSettings)(IStream* stream) override;
    STDMETHOD(LoadSettings)(IStream* stream) override;
    STDMETHOD(get_SettingsFileExtension)(BSTR* ext) override;
    STDMETHOD(get_SettingsFileDescription)(BSTR* text) override;

    // IDigitalIO: four input lines with an input-line event, four output
    // lines; Reserved13, Reserved14 and the settings stay not supported.
    STDMETHOD(get_DioCaps)(long* caps) override;
    STDMETHOD(get_InputLineCount)(long* count) override;
    STDMETHOD(ReadInputs)(long* value, long reserved) override;
    STDMETHOD(GetInputEventMask)(long* value, long reserved) override;
    STDMETHOD(SetInputEventMask)(long* value, long reserved) override;
    STDMETHOD(get_InputTimeout)(long* ms) override;
    STDMETHOD(put_InputTimeout)(long ms) override;
    STDMETHOD(put_InputEventMode)(long mode) override;
    STDMETHOD(get_OutputLineCount)(long* count) override;
    STDMETHOD(WriteOutputs)(long* value, long reserved) override;

protected:
    // 517: the control's own text; 518: the text of the acquisition-error event.
    HRESULT SetLastErrorText(HRESULT hr) override;

    enum Guard : int { kControl = 0x1, kOpen = 0x2, kPointer = 0x4 };
    // S_OK when the guards pass (control, then open, then the pointer), else
    // the finished failure.
    HRESULT Check(int guards, const void* pointer = nullptr);
    HRESULT ControlFailed() { return Finish(MSG_CONTROL_ERROR); }
    // A value of the object handed out after the guards control, open and pointer.
    HRESULT AnswerOpen(long* out, long value);
    // Finishes with the control's text when hr failed; S_OK otherwise.
    HRESULT ControlResult(HRESULT hr) { return FAILED(hr) ? ControlFailed() : Succeeded(); }
    // The status of a failed property read as a long: out of range for a
    // value that is no long (the control's last text says nothing of it),
    // else the control's failure.
    static UINT ReadFailure(HRESULT hr);
    HRESULT ReadFailed(HRESULT hr) { return Finish(ReadFailure(hr)); }
    HRESULT ReadResult(HRESULT hr) { return FAILED(hr) ? ReadFailed(hr) : Succeeded(); }

    // The copy routine for a frame of format code format into the image
    // type type, and the bytes of one source sample; null when that frame
    // cannot be delivered as that type.
    virtual RowCopyFn SelectCopy(long format, long type, int* sampleBytes) = 0;
    // The open steps between the control's Open and the frame limits, and
    // after them (the image types); a failure closes the board again.
    virtual HRESULT BeforeLimits() { return S_OK; }
    virtual void SetImageTypes() = 0;
    // The frame-size properties the host's frame size stands for: those the
    // frame-size methods and the grabs read.
    virtual DISPID FrameWidthId() { return m_traits.roiWidth; }
    virtual DISPID FrameHeightId() { return m_traits.roiHeight; }
    // Connections of the plug-in's own beyond the event sink: made before
    // the event sink is advised, dropped after it is unadvised.
    virtual void ConnectMore() {}
    virtual void DisconnectMore() {}
    // Called before a streamed grab reports the acquisition error.
    virtual void OnStreamError() {}
    // The plug-in's own keys added to the control's properties when the
    // settings are saved, and applied back when they are loaded; false
    // when a key cannot be set or is missing.
    virtual bool AddSettingsKeys(CControlConfig& config) = 0;
    virtual bool ApplySettingsKeys(const CControlConfig& config) = 0;

    // IGrabberEventTarget, on the control's thread.
    void OnFrameAcquired(IDispatch* frame) override;
    void OnInputLine() override;
    void OnAcquireError(IDispatch* error) override;

    // The control's frame-size properties of FrameWidthId and FrameHeightId.
    HRESULT ReadFrameSize(long* width, long* height);
    HRESULT GrabSingleFrame(void* buffer, SYSTEMTIME* time);
    HRESULT GetStreamedFrame(void* buffer, SYSTEMTIME* time);
    // Copies width x height samples of frame into buffer by the current image
    // type; S_OK or the status result of the failure (buffer untouched).
    HRESULT CopyFrame(IDispatch* frame, void* buffer, long width, long height);
    // Reads the limits of one frame dimension from the value list.
    void ReadRange(IPropertyValueList* list, DISPID id, long* min, long* max, long* inc, long* def);
    HRESULT PutFrameSize(DISPID id, long value, long min, long max, long inc);
    // The modal property frame over the control with the given pages.
    void ShowPropertyFrame(HWND owner, const CLSID* pages, ULONG count);
    // The dispatch id of host property id, or -1 outside the table.
    DISPID PropertyDispid(long id) const;

    static const DWORD kNoConnection = 0;

    const GrabberTraits& m_traits;
    DWORD m_cookie = kNoConnection;
    CControlHostThread m_hostThread;
    ComPtr<IGrabberControl> m_control;
    long m_typeMask = 0;
    long m_defaultType = 0;
    FRAME_LIMITS m_limits = {};
    BOOL m_open = FALSE;
    BOOL m_live = FALSE;
    long m_sourceCaps = 0;
    CEventHandle m_hFrameEvent;
    CEventHandle m_hInputLineEvent;
    CFrameRing m_ring;
    long m_inputEventMode = 0;
    long m_inputTimeout = 1000;
    BOOL m_streaming = FALSE;
    long m_imageType = 0;
    long m_deviceCaps = 0;
    CGrabberEventSink* m_sink = nullptr;
    // Guards the image types and the current type, which a control's
    // notification may change from the control's thread.
    CCriticalSection m_typesLock;
};
