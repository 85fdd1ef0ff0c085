// The property-change sink of the Spatial and Input pages: a small COM
// object that the page connects to its objects and that passes their
// notifications on to the page (IPageNotifyTarget) while the page lives.
#pragma once
#include <windows.h>
#include <ocidl.h>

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

class CPageNotifySink final : public IPropertyNotifySink {
public:
    explicit CPageNotifySink(IPageNotifyTarget* owner);
    CPageNotifySink(const CPageNotifySink&) = delete;
    CPageNotifySink& operator=(const CPageNotifySink&) = delete;

    // The page is going: later notifications reach nobody.
    void ClearOwner() { m_owner = nullptr; }
    IUnknown* Unknown() { return static_cast<IPropertyNotifySink*>(this); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(OnChanged)(DISPID dispid) override;
    STDMETHOD(OnRequestEdit)(DISPID dispid) override;

private:
    ~CPageNotifySink();
    LONG m_ref = 0;
    IPageNotifyTarget* m_owner;
};
