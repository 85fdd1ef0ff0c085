// The sink a frame-grabber control tells its property changes to. Like the
// event sink it is a small COM object of its own that holds no reference on
// the plug-in, which detaches it before it goes.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include "CCriticalSection.h"

// What the sink forwards to; may run on the control's thread.
class IPropertyChangeTarget {
public:
    virtual HRESULT OnPropertyChanged(DISPID id) = 0;

protected:
    ~IPropertyChangeTarget() = default;
};

class CPropertyNotifySink final : public IPropertyNotifySink {
public:
    // Starts with one reference.
    explicit CPropertyNotifySink(IPropertyChangeTarget* target) : m_target(target) {}
    CPropertyNotifySink(const CPropertyNotifySink&) = delete;
    CPropertyNotifySink& operator=(const CPropertyNotifySink&) = delete;

    // After this no change reaches the target, and none is being handled.
    void Detach();

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(OnChanged)(DISPID id) override;
    STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }

private:
    ~CPropertyNotifySink() = default;

    LONG m_ref = 1;
    IPropertyChangeTarget* m_target;
    CCriticalSection m_lock;
};
