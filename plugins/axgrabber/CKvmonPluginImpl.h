// The monochrome frame-grabber plug-in object: the boards of the monochrome
// frame-grabber control as devices, 8-bit frames delivered as 8, 16, 32-bit
// or float gray samples.
#pragma once
#include "CGrabberPlugin.h"
#include "KvmonPlugin.h"

class CKvmonPluginImpl : public CGrabberPlugin {
public:
    CKvmonPluginImpl();

    BEGIN_COM_MAP(CKvmonPluginImpl)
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
    void SetImageTypes() override;
    bool AddSettingsKeys(CControlConfig& config) override;
    bool ApplySettingsKeys(const CControlConfig& config) override;

    long m_streamingEnabled = 0;
    long m_fixedSource = 0;
};
