// The DirectShow capture plug-in object: every video capture device of the
// system is one of its devices. Opening a device binds its capture filter,
// loads its formats and builds the capture graph; a grab waits for the next
// sample the graph delivers and copies it into the host's buffer.
#pragma once
#include "PluginFrame.h"
#include "DeviceNameArray.h"
#include "CCriticalSection.h"
#include "ComPtr.h"
#include "DirectShow.h"
#include "KvdswPlugin.h"
#include "CSampleBuffer.h"
#include "CMediaTypeManager.h"
#include "CDisplayThread.h"
#include "CGrabberCallback.h"

class CKvdswPluginImpl : public PluginFrame, public ISampleGrabberCB {
public:
    CKvdswPluginImpl();
    ~CKvdswPluginImpl() override;

    BEGIN_COM_MAP(CKvdswPluginImpl)
        COM_INTERFACE_ENTRY(IID_IDevicePlugin, IDevicePlugin)
        COM_INTERFACE_ENTRY(IID_IPluginErrorText, IPluginErrorText)
        COM_INTERFACE_ENTRY(IID_IImageSource, IImageSource)
        COM_INTERFACE_ENTRY(IID_ISampleGrabberCB, ISampleGrabberCB)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // IDevicePlugin
    KV_DEVICE_PLUGIN_METHODS()

    // IPluginErrorText
    STDMETHOD(Reserved4)(void* reserved) override { return AcceptReserved(reserved); }
    STDMETHOD(Reserved5)(void* reserved) override { return AcceptReserved(reserved); }

    // IImageSource
    STDMETHOD(get_SourceCaps)(long* caps) override;
    STDMETHOD(GrabFrame)(void* buffer, SYSTEMTIME* time) override;
    STDMETHOD(get_ImageType)(long* type) override;
    STDMETHOD(put_ImageType)(long type) override;
    STDMETHOD(GetImageTypes)(IMAGE_TYPE_INFO* info) override;
    STDMETHOD(get_Source)(long* index) override;
    STDMETHOD(put_Source)(long index) override;
    STDMETHOD(get_SourceCount)(long* count) override;
    STDMETHOD(get_MediaTypeCount)(long* count) override;
    STDMETHOD(GetMediaTypeDescription)(long index, BSTR* text) override;
    STDMETHOD(put_ActiveMediaType)(long index) override;
    STDMETHOD(get_ActiveMediaType)(long* index) override;
    STDMETHOD(GetMediaTypeTable)(MEDIATYPE_TABLE* table) override;
    STDMETHOD(get_Timeout)(long* seconds) override;
    STDMETHOD(put_Timeout)(long seconds) override;
    STDMETHOD(get_AcquireModes)(long* modes) override;
    STDMETHOD(get_FixedSource)(long* index) override;
    STDMETHOD(StartStreaming)() override;
    STDMETHOD(StopStreaming)() override;
    STDMETHOD(StartLiveVideo)(HWND window) override;
    STDMETHOD(StopLiveVideo)() override;
    STDMETHOD(ShowSettings)(HWND owner) override;
    STDMETHOD(SaveSettings)(IStream* stream) override;
    STDMETHOD(LoadSettings)(IStream* stream) override;
    STDMETHOD(get_SettingsFileExtension)(BSTR* ext) override;
    STDMETHOD(get_SettingsFileDescription)(BSTR* text) override;

    // ISampleGrabberCB (the grabber reaches these through CGrabberCallback)
    STDMETHOD(SampleCB)(double time, IMediaSample* sample) override;
    STDMETHOD(BufferCB)(double time, BYTE* buffer, long length) override;

    HRESULT EnumerateDevices(DEVICE_NAME_ARRAY& names);
    HRESULT BindDevice(BSTR name, IBaseFilter** filter);
    HRESULT BuildGraph(IBaseFilter* capture);
    HRESULT DestroyGraph(IBaseFilter* capture);
    void StopGraph(IMediaControl* control);
    HRESULT BuildMediaTypeTable(MEDIATYPE_TABLE* table);
    HRESULT ComputeImageTypes();
    void FreeDeviceNames() { m_deviceNames.Free(); }

private:
    // Stores "DirectX Error: 0x%08X" with hr and returns hr.
    HRESULT DirectXError(HRESULT hr);
    // Hands out a value after the null-pointer test, then the open test.
    template <class T>
    HRESULT ReadOut(T* out, const T& value)
    {
        if (!out) return Finish(m_ids.nullPointer);
        if (!m_open) return Finish(m_ids.notOpen);
        *out = value;
        return Succeeded();
    }
    // The same with the open test first.
    template <class T>
    HRESULT ReadOutOpenFirst(T* out, const T& value)
    {
        if (!m_open) return Finish(m_ids.notOpen);
        if (!out) return Finish(m_ids.nullPointer);
        *out = value;
        return Succeeded();
    }
    // Ends the display thread when one runs.
    void StopDisplayThread();
    // Drops the pending-sample signal (the bytes stay) after a format or
    // device change.
    void ClearPendingSample();
    void ReleaseGraph();
    // Whether the graph has more references than the built graph had (a
    // thread of the graph's own, or anyone else, still holds it).
    bool GraphHeldElsewhere() const;

    IMAGE_TYPE_INFO m_imageTypes = {0, 0};
    MEDIATYPE_TABLE m_mediaTypeTable = {0, nullptr};
    long m_source = 0;
    long m_timeout = 10;
    long m_sourceCount = 1;
    long m_open = 0;
    long m_deviceCount = 0;
    long m_live = 0;
    long m_sourceCaps = 0;
    long m_imageType = 0;
    long m_deviceCaps = 0;
    DEVICE_NAME_ARRAY m_deviceNames;
    CMediaTypeManager m_mediaTypes;
    ComPtr<IBaseFilter> m_capture;
    ComPtr<IFilterGraph2> m_graph;
    // The references on the graph as built, the object's own included,
    // counted from its creation on (StopGraph, DestroyGraph).
    ULONG m_graphReferences = 0;
    ComPtr<ISampleGrabber> m_grabber;
    ComPtr<IBaseFilter> m_renderer;
    CSampleBuffer m_frameBuffer;
    CCriticalSection m_frameLock;  // guards the frame buffer between the graph, grabs and display
    long m_cachedCount = 0;
    CSampleBuffer m_tableStore;
    CDisplayThread m_display;
    DISPLAY_THREAD_PARAMS m_displayParams = {};
    ComPtr<ComObject<CGrabberCallback>> m_callback;
};
