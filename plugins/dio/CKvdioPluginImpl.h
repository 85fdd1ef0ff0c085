// The digital-I/O plug-in object: the data-acquisition boards of the system,
// listed through QNDAAPI32, as devices whose digital input and output ports
// the host reads and writes through IDigitalIO.
#pragma once
#include "PluginFrame.h"
#include "DeviceNameArray.h"
#include "KvdioPlugin.h"
#include "Qndaapi32.h"

class CKvdioPluginImpl : public PluginFrame {
public:
    CKvdioPluginImpl();

    BEGIN_COM_MAP(CKvdioPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IDigitalIO, IDigitalIO)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // IDevicePlugin
    KV_DEVICE_PLUGIN_METHODS()

    // IDigitalIO
    STDMETHOD(get_DioCaps)(long* caps) override;
    STDMETHOD(get_InputLineCount)(long* count) override;
    STDMETHOD(ReadInputs)(long* value, long) override;
    STDMETHOD(GetInputEventMask)(long* value, long) override;
    STDMETHOD(SetInputEventMask)(long* value, long) override;
    STDMETHOD(get_InputTimeout)(long* ms) override;
    STDMETHOD(put_InputTimeout)(long ms) override;
    STDMETHOD(put_InputEventMode)(long flag) override;
    STDMETHOD(get_OutputLineCount)(long* count) override;
    STDMETHOD(WriteOutputs)(long* value, long) override;

private:
    // Stores the library's text for code and answers E_FAIL.
    HRESULT LibraryFailure(DAQ_ERROR code);
    // Frees the subsystems and closes the board held so far.
    void ReleaseBoard();
    HRESULT LineCount(DAQ_SUBSYSTEM subsystem, long* count);
    HRESULT ReadNow(long* value);
    HRESULT ReadOnChange(long* value);

    long m_open = 0;
    Bstr m_boardName;
    long m_inputEventMode = 0;
    long m_inputTimeout = 1000;
    DEVICE_NAME_ARRAY m_boardNames;
    DAQ_BOARD m_board = nullptr;
    DAQ_SUBSYSTEM m_input = nullptr;
    DAQ_SUBSYSTEM m_output = nullptr;
    long m_deviceCaps = 0;
};
