// What a KVAQN page offers the sink that receives the control's property
// changes for it, and how it connects and disconnects that sink. Not a COM
// interface: the sink calls its owner page directly.
#pragma once
#include <windows.h>
#include <unknwn.h>

class IPageNotifyTarget {
public:
    // A property of the control changed.
    virtual HRESULT STDMETHODCALLTYPE OnChanged(DISPID dispid) = 0;
    // The control asks before a change; always S_OK.
    virtual HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID dispid) = 0;
    // Connects the page's sink to object's property-notify connection point.
    virtual HRESULT AdviseSink(IUnknown* object) = 0;
    // Disconnects it again with the kept cookie.
    virtual HRESULT UnadviseSink(IUnknown* object) = 0;

protected:
    ~IPageNotifyTarget() = default;
};
