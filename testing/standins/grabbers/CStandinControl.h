// The stand-in frame-grabber control: boards, a property store answered by
// dispatch id (through IDispatch and the dual interface alike), value lists,
// connection points for its events and for property notifications, error
// information on every failure, synthetic frames, and a thread of its own
// that raises the events and paints live video.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <olectl.h>
#include <map>
#include <string>
#include <vector>
#include "GrabberControls.h"
#include "CStandinFrame.h"

class CStandinControl;

// One connection point: its sinks in the order they were advised.
class CStandinPoint final : public IConnectionPoint {
public:
    CStandinPoint(CStandinControl* owner, const IID& iid) : m_owner(owner), m_iid(iid) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetConnectionInterface)(IID* iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** out) override;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections** out) override;

    // References of the sinks advised now, oldest first (the caller releases them).
    std::vector<IUnknown*> Snapshot();
    long Count();
    void DropAll();

private:
    CStandinControl* m_owner;
    IID m_iid;
    std::vector<std::pair<DWORD, IUnknown*>> m_sinks;
    DWORD m_nextCookie = 1;
};

class CStandinControl : public ICameraLinkPropertyValueList,
                        public IConnectionPointContainer,
                        public IOleObject,
                        public ISupportErrorInfo,
                        public IPersistStreamInit {
public:
    explicit CStandinControl(int kind);
    virtual ~CStandinControl();
    CStandinControl(const CStandinControl&) = delete;
    CStandinControl& operator=(const CStandinControl&) = delete;

    int Kind() const { return m_kind; }
    // The control's dual interface.
    virtual IGrabberControl* Dual() = 0;

    // IUnknown, shared by every interface of the object.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IPropertyValueList
    STDMETHOD(GetRange)(long dispid, VARIANT* range) override;
    STDMETHOD(GetValueNames)(long dispid, VARIANT* names) override;

    // IConnectionPointContainer
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** out) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** out) override;

    // IOleObject: keeps its client site until Close or a new site.
    STDMETHOD(SetClientSite)(IOleClientSite* site) override;
    STDMETHOD(GetClientSite)(IOleClientSite** site) override;
    STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHOD(Close)(DWORD) override;
    STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetClipboardData)(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHOD(DoVerb)(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    STDMETHOD(EnumVerbs)(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHOD(Update)() override { return S_OK; }
    STDMETHOD(IsUpToDate)() override { return S_OK; }
    STDMETHOD(GetUserClassID)(CLSID* clsid) override;
    STDMETHOD(GetUserType)(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHOD(SetExtent)(DWORD, SIZEL*) override { return S_OK; }
    STDMETHOD(GetExtent)(DWORD, SIZEL* size) override;
    STDMETHOD(Advise)(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(Unadvise)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(EnumAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHOD(GetMiscStatus)(DWORD, DWORD* status) override;
    STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return E_NOTIMPL; }

    // ISupportErrorInfo
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

    // IPersistStreamInit
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(IsDirty)() override { return S_FALSE; }
    STDMETHOD(Load)(LPSTREAM) override { return S_OK; }
    STDMETHOD(Save)(LPSTREAM, BOOL) override { return S_OK; }
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(InitNew)() override { return S_OK; }

    // The operations of IGrabberControl.
    HRESULT DoDeviceCount(long* count);
    HRESULT DoDeviceNameAt(long index, BSTR* name);
    HRESULT DoOpen(BSTR name);
    HRESULT DoClose();
    HRESULT DoCurrentDeviceName(BSTR* name);
    HRESULT DoAcquire(LONG_PTR window, long mode, long flags);
    HRESULT DoStop();
    HRESULT DoGetFrame(long index, IDispatch** frame);
    HRESULT DoGetErrorText(BSTR* text);
    HRESULT DoReadInputLines(long* lines);
    HRESULT DoWriteOutputLines(long lines);
    // Property get and put by dispatch id.
    HRESULT GetProp(DISPID id, VARIANT* value);
    HRESULT PutProp(DISPID id, const VARIANT& value);
    // The property converted to vt (cleared on failure).
    HRESULT GetTyped(DISPID id, VARTYPE vt, VARIANT* value);
    HRESULT GetLong(DISPID id, long* value);
    HRESULT PutLong(DISPID id, long value);
    HRESULT GetBool(DISPID id, VARIANT_BOOL* value);
    HRESULT PutBool(DISPID id, VARIANT_BOOL value);
    HRESULT GetText(DISPID id, BSTR* value);
    HRESULT PutText(DISPID id, BSTR value);
    HRESULT DoInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result);

    // Test hooks (any thread).
    bool Fire(int what, long arg, const std::wstring& text);
    void SetPaused(bool paused);
    bool Running();
    long PropertyValue(DISPID id);
    void SetPropertyValue(DISPID id, long value);
    // The value replaced by a copy of value, of its own type.
    void SetPropertyVariant(DISPID id, const VARIANT& value);
    // A property as a long; 0 when it does not convert (under m_lock).
    long LongOf(DISPID id);
    // Hostile mode: whether it is on, a number of the generator, and a value
    // drawn from the hostile ones.
    bool Hostile();
    unsigned Random();
    void HostileValue(VARIANT* value);
    // One random event of hostile mode, on the control's thread.
    void FireRandomEvent();
    long EventSinkCount() { return m_eventPoint.Count(); }
    long NotifySinkCount() { return m_notifyPoint.Count(); }
    bool HoldsSite();
    // Tells the notification sinks of a change, on the calling thread.
    void FireChanged(DISPID id);

private:
    struct Request {
        int what;
        long arg;
        std::wstring text;
        HANDLE done;
    };

    // Failure with error information and the kept text.
    HRESULT Fail(const std::string& text);
    // Log line and planned failure of an operation; true when it must fail.
    bool Enter(const std::string& op, const std::string& line, HRESULT* hr);
    bool CheckOpen(HRESULT* hr);
    CStandinFrame* MakeFrame();
    void FireEvent(DISPID id, DISPPARAMS* params);
    void Paint();
    void StopRunning();
    // The container lets go of the control: held notifications go out now.
    void Closing();

    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();
    void Process(const Request& r);

    LONG m_ref = 1;
    int m_kind;
    CRITICAL_SECTION m_lock;
    std::map<DISPID, VARIANT> m_props;
    // Hostile mode: the value each property answers until it is put again.
    std::map<DISPID, VARIANT> m_hostileProps;
    std::wstring m_openBoard;
    std::wstring m_lastError;
    long m_inputLines = 0;
    long m_outputLines = 0;
    CStandinFrame* m_snap = nullptr;
    CStandinPoint m_eventPoint;
    CStandinPoint m_notifyPoint;
    IOleClientSite* m_site = nullptr;
    // A notification held between its snapshot and its call (GrabSimHoldChanged).
    HANDLE m_closing = nullptr;
    HANDLE m_heldDone = nullptr;
    LONG m_held = 0;

    // Worker thread: streaming, live video and fired events.
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_wake = nullptr;
    bool m_quit = false;
    bool m_streaming = false;
    bool m_paused = false;
    HWND m_liveWindow = nullptr;
    long m_frameNumber = 0;
    std::vector<Request> m_requests;
};

// The class object of one kind.
HRESULT CreateStandinControl(int kind, REFIID iid, void** out);
extern const CLSID CLSID_StandinMono;
extern const CLSID CLSID_StandinCameraLink;
