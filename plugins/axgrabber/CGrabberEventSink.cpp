/*
 * Receives the events of a frame-grabber control as a COM dispatch object and hands them to a
 * target. Invoke sorts them by dispatch id and calls the matching handler while holding m_lock.
 * Detach clears the target under the same lock, so it waits for a handler that another thread is
 * running, and later events find no target.
 */
#include "CGrabberEventSink.h"
#include "GrabberControls.h"

CGrabberEventSink::CGrabberEventSink(IGrabberEventTarget* target, const IID& eventsIid)
    : m_target(target), m_eventsIid(eventsIid)
{
}

void CGrabberEventSink::Detach()
{
    CCriticalSection::Lock lock(m_lock);
    m_target = nullptr;
}

STDMETHODIMP CGrabberEventSink::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // The events interface gets the plain IDispatch pointer, which holds as long as eventsIid
    // names a dispinterface, whose calls all come through Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, m_eventsIid)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGrabberEventSink::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CGrabberEventSink::Release()
{
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    // The count starts at one for the creator, so the object goes when both the creator and the
    // control have let go.
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP CGrabberEventSink::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CGrabberEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CGrabberEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

// The one argument of a frame or error event: an object, else nothing.
static IDispatch* ObjectArgument(const DISPPARAMS* params)
{
    // The pointer returned is borrowed from the event's arguments: no reference is added, so a
    // handler that keeps the object must add its own.
    if (!params || params->cArgs != 1 || !params->rgvarg) return nullptr;
    const VARIANT& v = params->rgvarg[0];
    if (V_VT(&v) == VT_DISPATCH) return V_DISPATCH(&v);
    if (V_VT(&v) == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(&v)) return *V_DISPATCHREF(&v);
    return nullptr;
}

STDMETHODIMP CGrabberEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                       EXCEPINFO*, UINT*)
{
    CCriticalSection::Lock lock(m_lock);
    // A detached sink still answers S_OK, so the control sees no failing listener.
    if (!m_target) return S_OK;
    switch (id) {
    case DISPID_GRABBER_EVENT_FRAME:
        if (IDispatch* frame = ObjectArgument(params)) m_target->OnFrameAcquired(frame);
        break;
    case DISPID_GRABBER_EVENT_INPUTLINE:
        // The two line words are not read: the event alone counts, whatever
        // types the control passes them as.
        m_target->OnInputLine();
        break;
    case DISPID_GRABBER_EVENT_ERROR:
        if (IDispatch* error = ObjectArgument(params)) m_target->OnAcquireError(error);
        break;
    default:
        break;
    }
    return S_OK;
}
