// The Camera Link frame-grabber plug-in object: the boards of the Camera Link
// frame-grabber control as devices. Its image types follow the control's data
// format, a line-scan camera has frame-size properties of its own, and the
// control's property notifications keep both up to date.
#pragma once
#include "CGrabberPlugin.h"
#include "CPropertyNotifySink.h"
#include "KvclnPlugin.h"

class CKvclnPluginImpl : public CGrabberPlugin, protected IPropertyChangeTarget {
public:
    CKvclnPluginImpl();
    ~CKvclnPluginImpl() override;

    HRESULT FinalConstruct();
    void FinalRelease();

    BEGIN_COM_MAP(CKvclnPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
        COM_INTERFACE_ENTRY(IID_IDigitalIO, IDigitalIO)
    END_COM_MAP()

    // IImageSource
    STDMETHOD(get_Source)(long* source) override;
    STDMETHOD(put_Source)(long source) override;
    STDMETHOD(get_SourceCount)(long* count) override;
    STDMETHOD(get_AcquireModes)(long* modes) override;
    STDMETHOD(get_FixedSource)(long* source) override;
    STDMETHOD(ShowSettings)(HWND owner) override;

protected:
    RowCopyFn SelectCopy(long format, long type, int* sampleBytes) override;
    HRESULT BeforeLimits() override;
    void SetImageTypes() override;
    DISPID FrameWidthId() override;
    DISPID FrameHeightId() override;
    void OnStreamError() override;
    void ConnectMore() override;
    void DisconnectMore() override;
    bool AddSettingsKeys(CControlConfig& config) override;
    bool ApplySettingsKeys(const CControlConfig& config) override;

    // IPropertyChangeTarget; may run on the control's thread.
    HRESULT OnPropertyChanged(DISPID id) override;

    // Mask and default image type from the control's data format; false (and
    // both kept) for a format without image types or a failed read.
    bool EvaluateDataFormat();
    // The control's acquire type; the failure of its read.
    HRESULT ReadAcquireType();
    bool LineScan();

    long m_acquireType = 0;
    DWORD m_notifyCookie = kNoConnection;
    CPropertyNotifySink* m_notifySink = nullptr;
    // The page proxy, held while the property frame is open.
    ComPtr<IKVGenPageProps> m_proxy;
};
