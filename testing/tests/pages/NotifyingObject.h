// The object a property frame hands a test page: one long property (dispatch
// id 1) through IDispatch, a property-notification connection point, and a
// put that can be made to fail with error information.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <vector>

class NotifyingObject : public IDispatch, public IConnectionPointContainer, public IConnectionPoint {
public:
    explicit NotifyingObject(bool offersConnection = true) : m_offersConnection(offersConnection) {}
    NotifyingObject(const NotifyingObject&) = delete;
    NotifyingObject& operator=(const NotifyingObject&) = delete;
    virtual ~NotifyingObject() = default;

    long value = 0;
    std::vector<long> puts;      // every value written through the put
    HRESULT putResult = S_OK;    // what a put answers
    bool putSetsErrorInfo = true;
    const wchar_t* errorDescription = L"";
    const wchar_t* errorSource = L"";
    const wchar_t* errorHelpFile = L"";
    DWORD errorHelpContext = 0;

    LONG References() const { return m_ref; }
    size_t SinkCount() const;
    // Tells every connected sink that property dispid changed.
    void FireChanged(DISPID dispid);

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }

    // IDispatch
    STDMETHOD(GetTypeInfoCount)(UINT* n) override { *n = 0; return S_OK; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override;

    // IConnectionPointContainer
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** out) override;

    // IConnectionPoint
    STDMETHOD(GetConnectionInterface)(IID* iid) override { *iid = IID_IPropertyNotifySink; return S_OK; }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** out) override;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections**) override { return E_NOTIMPL; }

private:
    LONG m_ref = 0;
    bool m_offersConnection;
    std::vector<IPropertyNotifySink*> m_sinks;  // by cookie - 1; null when gone
};
