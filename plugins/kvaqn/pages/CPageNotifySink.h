// The property-change sink of the Spatial and Input pages: a small COM
// object (made as ComObject<CPageNotifySink>, holding a module lock while it
// lives) that the page connects to its objects and that passes their
// notifications on to its owner page (IPageNotifyTarget) while the page
// lives.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include "ComObject.h"

// What a page does with its objects' notifications.
class IPageNotifyTarget {
public:
    virtual HRESULT STDMETHODCALLTYPE OnChanged(DISPID dispid) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID dispid) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdviseSink(IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnadviseSink(IUnknown* object) = 0;

protected:
    ~IPageNotifyTarget() = default;
};

class CPageNotifySink : public ComObjectRoot, public IPropertyNotifySink {
public:
    BEGIN_COM_MAP(CPageNotifySink)
        COM_INTERFACE_ENTRY(IID_IPropertyNotifySink, IPropertyNotifySink)
    END_COM_MAP()

    // The page the notifications go to; null once the page is going.
    void SetOwner(IPageNotifyTarget* owner) { m_owner = owner; }
    IUnknown* Unknown() { return static_cast<IPropertyNotifySink*>(this); }

    // Without an owner both answer S_OK at once; an exception thrown by the
    // page ends here with S_OK.
    STDMETHOD(OnChanged)(DISPID dispid) override;
    STDMETHOD(OnRequestEdit)(DISPID dispid) override;

private:
    IPageNotifyTarget* m_owner = nullptr;
};
