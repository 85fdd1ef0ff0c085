// The KVAQN plug-in object: the boards of the KVAQN series listed from the
// registry, opened through the KVAQN control, with one set of frame settings
// per video input that reaches the control only when a frame is taken.
#pragma once
#include <ocidl.h>
#include "PluginFrame.h"
#include "ComPtr.h"
#include "RowCopy.h"
#include "CDeviceNameList.h"
#include "KvaqnControl.h"
#include "KvaqnPlugin.h"
#include "BoardSettings.h"

// The eight frame values of an input, as the host set them or as last applied.
struct FRAME_VALUES {
    long left;
    long top;
    long width;
    long height;
    long hScale;      // percent
    long vScale;      // percent
    long imageType;   // one IMAGE_TYPE_ bit
    long frameType;   // 0 for the board's default
};

struct SOURCE_RECORD {
    long frameId;           // -1: no frame defined on the control
    FRAME_VALUES values;
    FRAME_VALUES applied;
    RowCopyFn routine;      // chosen when the values were applied
};

class CKvaqnPluginImpl : public PluginFrame, public IPropertyNotifySink {
public:
    CKvaqnPluginImpl();
    ~CKvaqnPluginImpl() override;

    BEGIN_COM_MAP(CKvaqnPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
        COM_INTERFACE_ENTRY(IID_IDigitalIO, IDigitalIO)
        COM_INTERFACE_ENTRY(IID_IDigitalIO2, IDigitalIO2)
        COM_INTERFACE_ENTRY(IID_IPropertyNotifySink, IPropertyNotifySink)
    END_COM_MAP()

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
    STDMETHOD(get_Source)(long* index) override;
    STDMETHOD(put_Source)(long index) override;
    STDMETHOD(get_SourceCount)(long* count) override;
    STDMETHOD(get_FrameWidth)(long* width) override;
    STDMETHOD(put_FrameWidth)(long width) override;
    STDMETHOD(get_FrameHeight)(long* height) override;
    STDMETHOD(put_FrameHeight)(long height) override;
    STDMETHOD(GetFrameLimits)(FRAME_LIMITS* limits) override;
    STDMETHOD(get_Timeout)(long* value) override;
    STDMETHOD(put_Timeout)(long value) override;
    STDMETHOD(get_HScale)(long* percent) override;
    STDMETHOD(put_HScale)(long percent) override;
    STDMETHOD(get_VScale)(long* percent) override;
    STDMETHOD(put_VScale)(long percent) override;
    STDMETHOD(get_OutputWidth)(long* width) override;
    STDMETHOD(get_OutputHeight)(long* height) override;
    STDMETHOD(GetScaleLimits)(SCALE_LIMITS* limits) override;
    STDMETHOD(StartLiveVideo)(HWND window) override;
    STDMETHOD(StopLiveVideo)() override;
    STDMETHOD(SaveSettings)(IStream* stream) override;
    STDMETHOD(LoadSettings)(IStream* stream) override;
    STDMETHOD(get_SettingsFileExtension)(BSTR* extension) override;
    STDMETHOD(get_SettingsFileDescription)(BSTR* description) override;
    STDMETHOD(SetProperty)(long id, long value) override;
    STDMETHOD(GetProperty)(long id, long* value) override;
    STDMETHOD(ShowSettings)(HWND owner) override;

    // IDigitalIO, IDigitalIO2
    STDMETHOD(get_DioCaps)(long* caps) override;
    STDMETHOD(get_InputLineCount)(long* count) override;
    STDMETHOD(ReadInputs)(long* value, long) override;
    STDMETHOD(get_OutputLineCount)(long* count) override;
    STDMETHOD(WriteOutputs)(long* value, long) override;
    STDMETHOD(Reserved13)(void*, long) override;
    STDMETHOD(SaveDioSettings)(IStream* stream) override;
    STDMETHOD(LoadDioSettings)(IStream* stream) override;
    STDMETHOD(get_DioSettingsFileExtension)(BSTR* extension) override;
    STDMETHOD(get_DioSettingsFileDescription)(BSTR* description) override;
    STDMETHOD(ShowDioSettings)(HWND owner) override;
    STDMETHOD(get_SharedLineCount)(long* count) override;
    STDMETHOD(GetLineConfig)(long* value, long) override;
    STDMETHOD(SetLineConfig)(long* value, long) override;

    // Writes the open board's model string into buffer, padded with NUL bytes
    // to size.
    HRESULT GetDeviceString(char* buffer, long size);
    // The 48 board properties from the control; a failing getter leaves
    // SETTING_UNSET in its field.
    HRESULT ReadBoardSettings(BOARD_SETTINGS* settings);
    // The properties back to the control in apply-step order, skipping unset
    // fields; the control's answers are not looked at.
    HRESULT WriteBoardSettings(const BOARD_SETTINGS* settings);
    // The frame bounds the Spatial page checks against, from the control's
    // capabilities; values the board does not report stay 0.
    HRESULT ReadFrameBounds(KV_FRAME_BOUNDS* bounds);

    // IPropertyNotifySink: the control's notifications are not used.
    STDMETHOD(OnChanged)(DISPID) override { return S_OK; }
    STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }

    // Board detection in the registry entries of the QNIMG driver services.
    long ScanDevices();
    long ScanServiceKey(const char* serviceName, HKEY serviceKey);

    // Sends the current record to the control when it changed since it was
    // last applied.
    HRESULT ApplyFrameSettings();
    // Refuses a grab whose gray output type does not suit the camera's depth.
    HRESULT CheckCameraDepth();

private:
    // Guards shared by the methods; each answers S_OK or the failure result
    // with its text set.
    HRESULT NeedControl();
    HRESULT NeedOpen();
    HRESULT NeedControlAndOpen();
    HRESULT NeedCaps(long bit);
    // Copies value() out through out after the guards: control, then the
    // pointer when pointerFirst, open, the source capability bit needCaps
    // (none when 0), then the pointer otherwise.
    template <class T, class F>
    HRESULT Answer(bool pointerFirst, long needCaps, T* out, F value)
    {
        HRESULT hr = NeedControl();
        if (FAILED(hr)) return hr;
        if (pointerFirst && !out) return Finish(m_ids.nullPointer);
        if (FAILED(hr = NeedOpen())) return hr;
        if (needCaps && FAILED(hr = NeedCaps(needCaps))) return hr;
        if (!out) return Finish(m_ids.nullPointer);
        *out = value();
        return Succeeded();
    }
    // The control's last error text kept unchanged, with the control's result.
    HRESULT ControlFailure();
    // Reads the frame and scale limits of the board just opened.
    HRESULT ReadFrameLimits();
    HRESULT ReadScaleLimits();
    // Reads the line masks and derives the digital-I/O capabilities.
    void ReadLineCaps();
    // Open's failure after the board was opened at the control: the control's
    // result and text stay, the board is closed again.
    HRESULT FailOpen(HRESULT hr);
    void FreeRecords();
    // Whether frame values read from a file are ones the record can hold: what
    // open, the frame size and scale setters and the Spatial page can leave in
    // it, whatever the order they were set in.
    bool FrameValuesFit(const FRAME_VALUES& v) const;
    // The guards of the settings-file methods: control, pointer, open.
    HRESULT NeedSettingsArgs(const void* pointer);
    HRESULT SettingsFileText(BSTR* out, const wchar_t* BoardModel::*text);
    // Reads a settings file's model header into header and checks it names
    // the open board; a failure has its text set.
    HRESULT ReadModelHeader(IStream* stream, char (&header)[kBoardHeaderSize]);
    // Guards of the digital-I/O methods: control, open, pointer, and the
    // shared-line capability when shared.
    HRESULT NeedDio(const void* pointer, bool shared);
    // Guards of the generic properties: control, open, the value pointer
    // when pointerNeeded, the id.
    HRESULT NeedPropertyArgs(long id, const void* pointer, bool pointerNeeded);
    // The current record's field of a property the plug-in keeps itself.
    long* RecordProperty(long id);
    // Guards of the methods that show a property frame: control, open, an
    // owner that is a window (else E_INVALIDARG with its text).
    HRESULT NeedFrameOwner(HWND owner);
    // Stores a frame size after checking it against one dimension's limits
    // (minimum, maximum, increment).
    HRESULT PutFrameSize(long value, long minimum, long maximum, long increment, long FRAME_VALUES::*field);
    HRESULT PutScale(long percent, long increment, long FRAME_VALUES::*size, long sizeMinimum,
                     long FRAME_VALUES::*scale);

    CDeviceNameList m_deviceNames;
    ComPtr<IKvaqnControl> m_control;
    long m_deviceType = 0;
    long m_supportedTypes = 0;
    long m_defaultType = 0;
    FRAME_LIMITS m_frameLimits = {};
    SCALE_LIMITS m_scaleLimits = {};
    SOURCE_RECORD* m_records = nullptr;
    SOURCE_RECORD* m_current = nullptr;
    long m_currentSource = 0;
    long m_sourceCount = 0;
    long m_boardWidthIncrement = 0;
    // The smallest frame height a record can hold: the Spatial page takes
    // heights down to the board's own minimum, which may lie below the
    // height minimum of the frame limits.
    long m_heightFloor = 0;
    long m_open = 0;
    long m_sourceCaps = 0;
    long m_live = 0;
    long m_dioCaps = 0;
    long m_streamingEnabled = 0;
    long m_deviceCaps = 0;
    long m_inputLineMask = 0;
    long m_outputLineMask = 0;
    // Raised by every open and close: the records a caller holds belong to
    // the board only while it is unchanged.
    unsigned long m_openGeneration = 0;
};
