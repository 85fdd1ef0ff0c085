// The test capture filter: one live output pin with its own allocator,
// IAMStreamConfig over the device's catalogue, and IPersistPropertyBag so
// that one class serves every configured device.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <ocidl.h>
#include <vector>
#include "Catalogue.h"

class CaptureFilter;

class CapturePin : public IPin, public IAMStreamConfig, public ISpecifyPropertyPages {
public:
    explicit CapturePin(CaptureFilter* filter) : m_filter(filter) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IPin
    STDMETHOD(Connect)(IPin* receive, const AM_MEDIA_TYPE* mt) override;
    STDMETHOD(ReceiveConnection)(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHOD(Disconnect)() override;
    STDMETHOD(ConnectedTo)(IPin** pin) override;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) override;
    STDMETHOD(QueryPinInfo)(PIN_INFO* info) override;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) override;
    STDMETHOD(QueryId)(LPWSTR* id) override;
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) override;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** out) override;
    STDMETHOD(QueryInternalConnections)(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(EndOfStream)() override { return E_UNEXPECTED; }
    STDMETHOD(BeginFlush)() override { return E_UNEXPECTED; }
    STDMETHOD(EndFlush)() override { return E_UNEXPECTED; }
    STDMETHOD(NewSegment)(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IAMStreamConfig
    STDMETHOD(SetFormat)(AM_MEDIA_TYPE* mt) override;
    STDMETHOD(GetFormat)(AM_MEDIA_TYPE** mt) override;
    STDMETHOD(GetNumberOfCapabilities)(int* count, int* size) override;
    STDMETHOD(GetStreamCaps)(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

    // ISpecifyPropertyPages
    STDMETHOD(GetPages)(CAUUID* pages) override;

private:
    CaptureFilter* m_filter;
};

class CaptureFilter : public IBaseFilter, public IPersistPropertyBag, public ISpecifyPropertyPages {
public:
    CaptureFilter();
    virtual ~CaptureFilter();

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IPersist, IMediaFilter, IBaseFilter
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(Stop)() override;
    STDMETHOD(Pause)() override;
    STDMETHOD(Run)(REFERENCE_TIME start) override;
    STDMETHOD(GetState)(DWORD ms, FILTER_STATE* state) override;
    STDMETHOD(SetSyncSource)(IReferenceClock* clock) override;
    STDMETHOD(GetSyncSource)(IReferenceClock** clock) override;
    STDMETHOD(EnumPins)(IEnumPins** out) override;
    STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) override;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) override;
    STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHOD(QueryVendorInfo)(LPWSTR*) override { return E_NOTIMPL; }

    // IPersistPropertyBag
    STDMETHOD(InitNew)() override { return S_OK; }
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHOD(Save)(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // ISpecifyPropertyPages
    STDMETHOD(GetPages)(CAUUID* pages) override;

    // Delivers one sample downstream when running; S_OK when it was received.
    HRESULT DeliverOne();
    IFilterGraph* Graph() const { return m_graph; }

private:
    friend class CapturePin;
    static DWORD WINAPI StreamThread(LPVOID self);
    void StartThread();
    void StopThread();
    long MaxImageSize() const;
    // The capability structure size the pin reports.
    int CapsSize() const;
    // Offers downstream a sample of the current format's size filled with
    // value; what the downstream pin answered (S_FALSE: not connected).
    HRESULT OfferProbe(BYTE value);
    HRESULT QueryState(DWORD ms, FILTER_STATE* state);

    LONG m_ref = 1;
    CRITICAL_SECTION m_lock;       // state, format and connection
    CRITICAL_SECTION m_deliver;    // one delivery at a time
    CapturePin m_pin;
    Catalogue m_catalogue;
    int m_flags = 0;
    FILTER_STATE m_state = State_Stopped;
    IFilterGraph* m_graph = nullptr;  // not held (the graph holds the filter)
    wchar_t m_name[128] = {};
    IReferenceClock* m_clock = nullptr;
    IPin* m_connected = nullptr;
    IMemInputPin* m_input = nullptr;
    IMemAllocator* m_allocator = nullptr;
    bool m_formatChanged = false;
    long m_frame = 0;
    HANDLE m_thread = nullptr;
    volatile LONG m_stopThread = 0;
    DWORD m_period = 0;
    unsigned m_random = 0;  // sample lengths of a hostile device
    // GetState calls inside the filter now, and whether its last reference
    // went while one was (both under the module's query guard).
    long m_queries = 0;
    bool m_orphaned = false;
};
