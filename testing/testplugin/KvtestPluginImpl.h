// A minimal plug-in built on the shared frame, used only by the tests of the
// module frame: one device, no image operations.
#pragma once
#include "PluginFrame.h"
#include "KvtestPlugin.h"

class KvtestPluginImpl : public PluginFrame {
public:
    KvtestPluginImpl();

    BEGIN_COM_MAP(KvtestPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
    END_COM_MAP()

    HRESULT FinalConstruct();

    STDMETHOD(Initialize)(long) override;
    STDMETHOD(Uninitialize)(long) override;
    STDMETHOD(get_FamilyName)(BSTR* name) override;
    STDMETHOD(get_DeviceCount)(long* count) override;
    STDMETHOD(GetDeviceName)(BSTR* name, long index) override;
    STDMETHOD(OpenDevice)(BSTR name) override;
    STDMETHOD(CloseDevice)() override;
    STDMETHOD(get_DeviceCaps)(long* caps) override;

private:
    bool m_open = false;
};
