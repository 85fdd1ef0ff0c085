// The property-page frame every plug-in page stands on: IPropertyPage over a
// child dialog of the module's resources, the dirty flag with its site
// notifications, help through WinHelp, the property-change connection to the
// frame's first object and the error box built from a control's IErrorInfo.
// A page class adds its dialog handlers, Apply and its COM map.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <string>
#include <vector>
#include "ComObject.h"
#include "ComPtr.h"

// The page's entries in the module's string table and dialogs (0: none).
struct PageResources {
    UINT dialogId;
    UINT titleId;
    UINT helpFileId;
    UINT docStringId;
    DWORD helpContext;
};

// How Activate connects the page's IPropertyNotifySink to the first object.
enum class PageNotifyLink {
    None,      // never connects
    IfOffered, // connects when the object offers the connection point; no failure
    Required,  // a failing connection is Activate's result
};

struct PageOptions {
    PageNotifyLink notifyLink = PageNotifyLink::Required;
    bool keepCursor = false;  // WM_SETCURSOR sets the cursor current at construction
};

// Question and icon of the error box, which differ by page.
struct ErrorBoxStyle {
    const char* question;  // appended to the error text
    UINT icon;             // MB_ICON... flag
    // Without error information: an interface-specific code (above 0x200)
    // shows no text (otherwise the system's text), and Yes still calls
    // WinHelp with no file at context 0 (otherwise Yes opens nothing).
    bool plainWithoutInfo = false;
};

// The interface map of a page class: the page and its property-change sink.
#define KV_PROPERTY_PAGE_COM_MAP(Class)                                      \
    BEGIN_COM_MAP(Class)                                                     \
        COM_INTERFACE_ENTRY(IID_IPropertyPage, IPropertyPage)                \
        COM_INTERFACE_ENTRY(IID_IPropertyNotifySink, IPropertyNotifySink)    \
    END_COM_MAP()

class PropertyPageBase : public ComObjectRoot, public IPropertyPage, public IPropertyNotifySink {
public:
    explicit PropertyPageBase(const PageResources& res, const PageOptions& options = PageOptions());
    ~PropertyPageBase() override;
    PropertyPageBase(const PropertyPageBase&) = delete;
    PropertyPageBase& operator=(const PropertyPageBase&) = delete;

    void FinalRelease();

    // IPropertyPage (Apply is the page's own)
    STDMETHOD(SetPageSite)(IPropertyPageSite* site) override;
    STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHOD(Deactivate)() override;
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) override;
    STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) override;
    STDMETHOD(Show)(UINT cmd) override;
    STDMETHOD(Move)(LPCRECT rect) override;
    STDMETHOD(IsPageDirty)() override;
    STDMETHOD(Help)(LPCOLESTR helpDir) override;
    STDMETHOD(TranslateAccelerator)(MSG* msg) override;

    // IPropertyNotifySink: OnChanged is the page's; edits are always allowed.
    STDMETHOD(OnChanged)(DISPID) override { return S_OK; }
    STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }

    // Text of a failed call for the error box: the error information's
    // description for an interface-specific code above 0x200, otherwise (or
    // without error information, unless emptyWithoutInfo) the system's
    // message without its line end, or "Unknown error 0x%0lX".
    static std::string ComErrorText(HRESULT hr, IErrorInfo* info, bool emptyWithoutInfo = false);

    // Size in pixels of a dialog template under the template's own font.
    static bool TemplateSize(HINSTANCE module, UINT dialogId, SIZE* size);

    // A wide text in the ANSI code page.
    static std::string AnsiText(const wchar_t* s, int len = -1);

protected:
    // WM_INITDIALOG; the result is the dialog procedure's.
    virtual BOOL OnInitDialog() { return TRUE; }
    // WM_COMMAND of a control; true when handled.
    virtual bool OnCommand(WORD /*id*/, WORD /*code*/) { return false; }
    // WM_HELP: WinHelp at the context id of the control, when it has one.
    virtual bool OnHelpMessage(const HELPINFO* info);
    // Any other message; true when handled, with the result in result.
    virtual bool OnOtherMessage(UINT /*msg*/, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }
    // The help file WinHelp is given: the page's help-file string.
    virtual std::string HelpFile() const;

    // Dirty flag. SetDirty tells the site when the flag changes (dirty and
    // validate when set, 0 when cleared); MarkEdited sets it and tells the
    // site once more in any case; ClearDirtySilently tells nothing.
    void SetDirty(bool dirty);
    void MarkEdited();
    void ClearDirtySilently() { m_dirty = false; }
    bool Dirty() const { return m_dirty; }

    // The first object given by SetObjects, queried for iid (E_NOINTERFACE
    // when there is none).
    template <class T>
    HRESULT FirstObjectAs(const IID& iid, ComPtr<T>& out) const
    {
        out.Reset();
        if (m_objects.empty() || !m_objects[0]) return E_NOINTERFACE;
        return m_objects[0].As(iid, out);
    }
    ULONG ObjectCount() const { return static_cast<ULONG>(m_objects.size()); }
    IUnknown* ObjectAt(ULONG i) const { return i < m_objects.size() ? m_objects[i].Get() : nullptr; }

    // WinHelp on the page window.
    void CallWinHelp(const std::string& file, UINT command, ULONG_PTR data) const;

    // Error box for a failed call (hr) with the error information the callee
    // left: text, the style's question, the error's source as caption, Yes and
    // No; Yes opens the error's help (see ErrorBoxStyle::plainWithoutInfo when
    // there is none). With askHelp false nothing is shown.
    HRESULT ReportComError(HRESULT hr, const ErrorBoxStyle& style, bool askHelp = true);

    // Control helpers.
    HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }
    void EnableItems(const int* ids, size_t count, bool enable) const;
    template <size_t N>
    void EnableItems(const int (&ids)[N], bool enable) const { EnableItems(ids, N, enable); }

    HWND m_hwnd = nullptr;
    const PageResources m_res;

private:
    static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
    INT_PTR HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    void ApplyHelpIds();
    HRESULT Connect();
    void Disconnect();
    IUnknown* SinkUnknown() { return static_cast<IPropertyNotifySink*>(this); }

    PageOptions m_options;
    ComPtr<IPropertyPageSite> m_site;
    std::vector<ComPtr<IUnknown>> m_objects;
    ComPtr<IConnectionPoint> m_connection;
    DWORD m_cookie = 0;
    bool m_dirty = false;
    HCURSOR m_cursor = nullptr;
};
