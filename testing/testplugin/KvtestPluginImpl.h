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

    KV_DEVICE_PLUGIN_METHODS()

private:
    bool m_open = false;
};
