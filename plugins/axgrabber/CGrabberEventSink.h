// The sink a frame-grabber control fires its events into. A small COM object
// of its own: it holds no reference on the plug-in, which detaches it before
// it goes, so a control that still holds the sink reaches nothing.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "CCriticalSection.h"

// What the sink forwards to; the handlers run on the control's thread.
class IGrabberEventTarget {
public:
    virtual void OnFrameAcquired(IDispatch* frame) = 0;
    virtual void OnInputLine() = 0;
    virtual void OnAcquireError(IDispatch* error) = 0;

protected:
    ~IGrabberEventTarget() = default;
};

class CGrabberEventSink final : public IDispatch {
public:
    // The sink answers for IUnknown, IDispatch and eventsIid; starts with one reference.
    CGrabberEventSink(IGrabberEventTarget* target, const IID& eventsIid);
    CGrabberEventSink(const CGrabberEventSink&) = delete;
    CGrabberEventSink& operator=(const CGrabberEventSink&) = delete;

    // After this no handler runs any more, and none is running.
    void Detach();

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    ~CGrabberEventSink() = default;

    LONG m_ref = 1;
    IGrabberEventTarget* m_target;
    IID m_eventsIid;
    CCriticalSection m_lock;
};
