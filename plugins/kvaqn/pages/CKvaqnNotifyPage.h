// What the Spatial and Input pages of the KVAQN plug-in add to CKvaqnPage:
// the sink through which the control tells them its property changes, and
// help from the Help folder of the system directory.
//  - The page holds its CPageNotifySink from construction to destruction.
//    AdviseSink connects it to an object's property-notify connection point
//    (once per object: a second call for the same object does nothing); each
//    connection is kept until UnadviseSink for its object or the page's
//    destruction, which disconnects every object and clears the sink's owner,
//    so no notification reaches a page that is gone.
//  - OnChanged is the page's own; OnRequestEdit answers S_OK.
//  - Help: the path is the system directory, "\Help\" and the page's
//    help-file string, built on the first request (at most 259 characters).
//    WM_HELP calls WinHelp with HELP_CONTEXT and the context id the message
//    carries; IPropertyPage::Help ignores the directory it is given and calls
//    WinHelp with HELP_CONTEXT and the page's help context.
#pragma once
#include <vector>
#include "CKvaqnPage.h"
#include "CPageNotifySink.h"
#include "IPageNotifyTarget.h"

class CKvaqnNotifyPage : public CKvaqnPage, public IPageNotifyTarget {
public:
    void FinalRelease();

    STDMETHOD(Help)(LPCOLESTR helpDir) override;
    STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }
    HRESULT AdviseSink(IUnknown* object) override;
    HRESULT UnadviseSink(IUnknown* object) override;

protected:
    CKvaqnNotifyPage(const PageResources& res, const ErrorBoxStyle& errorBox);
    ~CKvaqnNotifyPage() override;

    bool OnHelpMessage(const HELPINFO* info) override;
    std::string HelpFile() const override;

private:
    struct Connection {
        ComPtr<IUnknown> object;  // identity of the connected object
        ComPtr<IConnectionPoint> point;
        DWORD cookie;
    };

    ComPtr<CPageNotifySink> m_sink;
    std::vector<Connection> m_connections;
    mutable char m_helpPath[260] = {};
};
