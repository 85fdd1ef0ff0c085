// The frame every plug-in object stands on: the kept status text and its
// finishing step, IPluginErrorText, and the not-supported answer for every
// IImageSource and IDigitalIO2 method. A plug-in class overrides only the
// methods its source serves and lists in its COM map the interfaces it answers.
#pragma once
#include <windows.h>
#include "Plexane.h"
#include "PlexaneConst.h"
#include "ComObject.h"
#include "StatusText.h"

// The IDevicePlugin methods, which every plug-in class implements itself.
#define KV_DEVICE_PLUGIN_METHODS()                                   \
    STDMETHOD(Initialize)(long) override;                            \
    STDMETHOD(Uninitialize)(long) override;                          \
    STDMETHOD(get_FamilyName)(BSTR* name) override;                  \
    STDMETHOD(get_DeviceCount)(long* count) override;                \
    STDMETHOD(GetDeviceName)(BSTR* name, long index) override;       \
    STDMETHOD(OpenDevice)(BSTR name) override;                       \
    STDMETHOD(CloseDevice)() override;                               \
    STDMETHOD(get_DeviceCaps)(long* caps) override;

class PluginFrame : public ComObjectRoot,
                    public IDevicePlugin,
                    public IPluginErrorText,
                    public IImageSource,
                    public IDigitalIO2 {
public:
    explicit PluginFrame(const StatusIds& ids) : m_ids(ids) {}

    // IPluginErrorText
    STDMETHOD(GetLastErrorText)(BSTR* text) override;
    STDMETHOD(Reserved4)(void* reserved) override;
    STDMETHOD(Reserved5)(void* reserved) override;

    // IImageSource: not supported unless the plug-in overrides it.
    STDMETHOD(get_SourceCaps)(long*) override { return NotSupported(); }
    STDMETHOD(GrabFrame)(void*, SYSTEMTIME*) override { return NotSupported(); }
    STDMETHOD(get_ImageType)(long*) override { return NotSupported(); }
    STDMETHOD(put_ImageType)(long) override { return NotSupported(); }
    STDMETHOD(GetImageTypes)(IMAGE_TYPE_INFO*) override { return NotSupported(); }
    STDMETHOD(get_Source)(long*) override { return NotSupported(); }
    STDMETHOD(put_Source)(long) override { return NotSupported(); }
    STDMETHOD(get_SourceCount)(long*) override { return NotSupported(); }
    STDMETHOD(get_FrameWidth)(long*) override { return NotSupported(); }
    STDMETHOD(put_FrameWidth)(long) override { return NotSupported(); }
    STDMETHOD(get_FrameHeight)(long*) override { return NotSupported(); }
    STDMETHOD(put_FrameHeight)(long) override { return NotSupported(); }
    STDMETHOD(GetFrameLimits)(FRAME_LIMITS*) override { return NotSupported(); }
    STDMETHOD(get_MediaTypeCount)(long*) override { return NotSupported(); }
    STDMETHOD(GetMediaTypeDescription)(long, BSTR*) override { return NotSupported(); }
    STDMETHOD(put_ActiveMediaType)(long) override { return NotSupported(); }
    STDMETHOD(get_ActiveMediaType)(long*) override { return NotSupported(); }
    STDMETHOD(GetMediaTypeTable)(MEDIATYPE_TABLE*) override { return NotSupported(); }
    STDMETHOD(get_Timeout)(long*) override { return NotSupported(); }
    STDMETHOD(put_Timeout)(long) override { return NotSupported(); }
    STDMETHOD(get_HScale)(long*) override { return NotSupported(); }
    STDMETHOD(put_HScale)(long) override { return NotSupported(); }
    STDMETHOD(get_VScale)(long*) override { return NotSupported(); }
    STDMETHOD(put_VScale)(long) override { return NotSupported(); }
    STDMETHOD(get_OutputWidth)(long*) override { return NotSupported(); }
    STDMETHOD(get_OutputHeight)(long*) override { return NotSupported(); }
    STDMETHOD(GetScaleLimits)(SCALE_LIMITS*) override { return NotSupported(); }
    STDMETHOD(get_AcquireModes)(long*) override { return NotSupported(); }
    STDMETHOD(get_FixedSource)(long*) override { return NotSupported(); }
    STDMETHOD(StartStreaming)() override { return NotSupported(); }
    STDMETHOD(StopStreaming)() override { return NotSupported(); }
    STDMETHOD(StartLiveVideo)(HWND) override { return NotSupported(); }
    STDMETHOD(StopLiveVideo)() override { return NotSupported(); }
    STDMETHOD(SetProperty)(long, long) override { return NotSupported(); }
    STDMETHOD(GetProperty)(long, long*) override { return NotSupported(); }
    STDMETHOD(SaveSettings)(IStream*) override { return NotSupported(); }
    STDMETHOD(LoadSettings)(IStream*) override { return NotSupported(); }
    STDMETHOD(get_SettingsFileExtension)(BSTR*) override { return NotSupported(); }
    STDMETHOD(get_SettingsFileDescription)(BSTR*) override { return NotSupported(); }
    STDMETHOD(ShowSettings)(HWND) override { return NotSupported(); }

    // IDigitalIO and IDigitalIO2: not supported unless overridden.
    STDMETHOD(get_DioCaps)(long*) override { return NotSupported(); }
    STDMETHOD(get_InputLineCount)(long*) override { return NotSupported(); }
    STDMETHOD(ReadInputs)(long*, long) override { return NotSupported(); }
    STDMETHOD(GetInputEventMask)(long*, long) override { return NotSupported(); }
    STDMETHOD(SetInputEventMask)(long*, long) override { return NotSupported(); }
    STDMETHOD(get_InputTimeout)(long*) override { return NotSupported(); }
    STDMETHOD(put_InputTimeout)(long) override { return NotSupported(); }
    STDMETHOD(put_InputEventMode)(long) override { return NotSupported(); }
    STDMETHOD(get_OutputLineCount)(long*) override { return NotSupported(); }
    STDMETHOD(WriteOutputs)(long*, long) override { return NotSupported(); }
    STDMETHOD(Reserved13)(void*, long) override { return NotSupported(); }
    STDMETHOD(Reserved14)(void*, long) override { return NotSupported(); }
    STDMETHOD(SaveDioSettings)(IStream*) override { return NotSupported(); }
    STDMETHOD(LoadDioSettings)(IStream*) override { return NotSupported(); }
    STDMETHOD(get_DioSettingsFileExtension)(BSTR*) override { return NotSupported(); }
    STDMETHOD(get_DioSettingsFileDescription)(BSTR*) override { return NotSupported(); }
    STDMETHOD(ShowDioSettings)(HWND) override { return NotSupported(); }
    STDMETHOD(get_SharedLineCount)(long*) override { return NotSupported(); }
    STDMETHOD(GetLineConfig)(long*, long) override { return NotSupported(); }
    STDMETHOD(SetLineConfig)(long*, long) override { return NotSupported(); }

protected:
    // The finishing step: hr is StatusResult(id) for a text of the table (or an
    // outside result a plug-in passes through). Sets the kept text of id and
    // returns what goes to the host: S_OK for success, the not-supported
    // result for the not-supported id, any other HRESULT unchanged.
    virtual HRESULT SetLastErrorText(HRESULT hr);

    HRESULT Finish(UINT id) { return SetLastErrorText(StatusResult(id)); }
    HRESULT Succeeded() { return Finish(m_ids.succeeded); }
    HRESULT NotSupported() { return Finish(m_ids.notSupported); }
    // Passes an outside layer's failure through: its own text and a fixed HRESULT.
    HRESULT PassThrough(HRESULT hr, Bstr text)
    {
        m_lastError = std::move(text);
        return hr;
    }
    // Hands out a copy of text through out (non-null) and finishes with the
    // success text; when memory runs out, out is null and the answer is the
    // no-memory text (E_OUTOFMEMORY where the table has none).
    HRESULT HandOutText(BSTR* out, const wchar_t* text);
    // Hands out a copy already made (null when memory ran out) through out
    // (non-null), so the caller never keeps its earlier value, and finishes
    // with the success text or, without a copy, with text failure.
    HRESULT HandOut(BSTR* out, BSTR copy, UINT failure)
    {
        *out = copy;
        return copy ? Succeeded() : Finish(failure);
    }
    // Sets the success text without going through the finishing step.
    void ResetToSuccessText() { SetStatusText(m_lastError, m_ids.succeeded); }

    // Answer of Reserved4 and Reserved5 in the plug-ins that accept them:
    // S_OK for a non-null pointer, nothing written.
    HRESULT AcceptReserved(void* reserved) { return reserved ? Succeeded() : Finish(m_ids.nullPointer); }

    const StatusIds& m_ids;
    Bstr m_lastError;
};
