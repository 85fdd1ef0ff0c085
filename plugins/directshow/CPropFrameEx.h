// The modal tabbed property frame: creates the pages, sites them, gives
// each its object, builds a dialog sized to the largest page with a tab
// control and the buttons OK, Cancel and Apply, and runs it.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include "CPropFrameExSite.h"

enum : WORD {
    IDC_PF_OK = 100,
    IDC_PF_APPLY = 101,
    IDC_PF_CANCEL = 102,
    IDC_PF_TABS = 103,
};

struct PROPFRAMEEX_PAGE {
    CLSID clsid;
    IUnknown* object;          // borrowed from the caller
    IPropertyPage* page;       // one reference from creation to release
    CPropFrameExSite* site;    // owned
    PROPPAGEINFO info;
    long activated;
};

class CPropFrameEx {
public:
    explicit CPropFrameEx(LCID locale = 0) : m_locale(locale) {}
    virtual ~CPropFrameEx();
    CPropFrameEx(const CPropFrameEx&) = delete;
    CPropFrameEx& operator=(const CPropFrameEx&) = delete;

    // Appends a page; a null object is refused and the page left out.
    void AddPage(REFCLSID clsid, IUnknown* object);
    bool Run(HWND owner, const char* caption);
    long PageCount() const { return m_count; }

    HRESULT CreatePages();
    void ReleasePages();
    HRESULT CreateSites();
    void DestroySites();
    void SetPageObjects();
    SIZE GetMaxPageSize() const;
    // The frame's template for pages of at most cx by cy pixels.
    static bool BuildTemplate(class CDlgTemplateBuilder& builder, long cx, long cy, const char* caption);

    BOOL OnInitDialog(HWND dlg);
    void ShowPage(long index);
    void OnTabChanging(long index);
    void OnApply();
    void OnOK();
    void OnCancel();
    void OnPageStatusChange(DWORD flags, long index);

private:
    void DeactivatePages();
    void FreePageInfo(PROPFRAMEEX_PAGE& p);

    PROPFRAMEEX_PAGE* m_pages = nullptr;
    long m_count = 0;
    long m_capacity = 0;
    long m_current = 0;
    HWND m_apply = nullptr;
    HWND m_tabs = nullptr;
    HWND m_dialog = nullptr;
    LCID m_locale;
};

INT_PTR CALLBACK PropFrameDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
