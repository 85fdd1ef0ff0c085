/*
 * Plays the object behind a property page: it answers reads and writes of one long through Invoke,
 * keeps the sinks that Advise is given, and calls them when a test runs FireChanged. A client
 * reaches Advise through QueryInterface and then FindConnectionPoint, and ends with Unadvise.
 * AddRef and Release just count, so whoever created the object owns it and must keep it alive
 * while others hold pointers to it.
 */
#include "NotifyingObject.h"

size_t NotifyingObject::SinkCount() const
{
    size_t n = 0;
    for (IPropertyNotifySink* s : m_sinks) n += s ? 1 : 0;
    return n;
}

void NotifyingObject::FireChanged(DISPID dispid)
{
    for (IPropertyNotifySink* s : m_sinks)
        if (s) s->OnChanged(dispid);
}

STDMETHODIMP NotifyingObject::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
        *out = static_cast<IDispatch*>(this);
    else if (m_offersConnection && IsEqualIID(iid, IID_IConnectionPointContainer))
        *out = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP NotifyingObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*)
{
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYGET) {
        if (!result) return E_POINTER;
        VariantInit(result);
        V_VT(result) = VT_I4;
        V_I4(result) = value;
        return S_OK;
    }
    if (!(flags & DISPATCH_PROPERTYPUT) || !params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(VariantChangeType(&v, &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
    // Recorded before putResult is looked at, so a refused write shows up in puts while value
    // stays as it was.
    puts.push_back(V_I4(&v));
    if (FAILED(putResult)) {
        if (putSetsErrorInfo) {
            ICreateErrorInfo* create = nullptr;
            if (SUCCEEDED(CreateErrorInfo(&create))) {
                create->SetDescription(const_cast<LPOLESTR>(errorDescription));
                create->SetSource(const_cast<LPOLESTR>(errorSource));
                create->SetHelpFile(const_cast<LPOLESTR>(errorHelpFile));
                create->SetHelpContext(errorHelpContext);
                IErrorInfo* info = nullptr;
                if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                    // COM takes its own reference to the thread's error object, so both local ones
                    // are released.
                    SetErrorInfo(0, info);
                    info->Release();
                }
                create->Release();
            }
        } else {
            // Drops an error object left on this thread earlier, which the caller could otherwise
            // take for this failure's.
            SetErrorInfo(0, nullptr);
        }
        return putResult;
    }
    value = V_I4(&v);
    return S_OK;
}

STDMETHODIMP NotifyingObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IPropertyNotifySink)) return CONNECT_E_NOCONNECTION;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP NotifyingObject::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    *out = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP NotifyingObject::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie) return E_POINTER;
    IPropertyNotifySink* s = nullptr;
    if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&s)))) return CONNECT_E_CANNOTCONNECT;
    // The slot keeps the reference QueryInterface gave. The cookie is the new size, so the first
    // sink gets 1 and 0 stays invalid.
    m_sinks.push_back(s);
    *cookie = static_cast<DWORD>(m_sinks.size());
    return S_OK;
}

STDMETHODIMP NotifyingObject::Unadvise(DWORD cookie)
{
    if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1]) return CONNECT_E_NOCONNECTION;
    m_sinks[cookie - 1]->Release();
    // Emptied, not erased: erasing the slot of cookie 1 would move the sink of cookie 2 to the
    // wrong index.
    m_sinks[cookie - 1] = nullptr;
    return S_OK;
}
