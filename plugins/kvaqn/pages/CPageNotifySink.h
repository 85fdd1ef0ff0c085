// The property-notify sink of a KVAQN page: a small COM object of its own
// that forwards the control's notifications to its owner page. The page holds
// it for its whole life and clears the owner before it goes, so a control
// that still holds the sink reaches nobody.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include "ComObject.h"
#include "IPageNotifyTarget.h"

class CPageNotifySink : public ComObjectRoot, public IPropertyNotifySink {
public:
    BEGIN_COM_MAP(CPageNotifySink)
        COM_INTERFACE_ENTRY(IID_IPropertyNotifySink, IPropertyNotifySink)
    END_COM_MAP()

    // A new sink of owner, with one reference for the caller (null when out
    // of memory).
    static CPageNotifySink* Create(IPageNotifyTarget* owner);

    void SetOwner(IPageNotifyTarget* owner) { m_owner = owner; }
    IPageNotifyTarget* Owner() const { return m_owner; }

    // Forwarded to the owner; S_OK without an owner or when it throws.
    STDMETHOD(OnChanged)(DISPID dispid) override;
    STDMETHOD(OnRequestEdit)(DISPID dispid) override;

private:
    HRESULT Forward(HRESULT (STDMETHODCALLTYPE IPageNotifyTarget::*call)(DISPID), DISPID dispid);

    IPageNotifyTarget* m_owner = nullptr;
};
