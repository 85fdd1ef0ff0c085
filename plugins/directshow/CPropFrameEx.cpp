/*
 * ShowPropFrameEx checks the parameter block, fills a CPropFrameEx with class id and object pairs
 * and hands over to Run. The page array carries everything between the steps: CreatePages fills
 * the interfaces, CreateSites adds the sites and the page info, and the info then gives the dialog
 * size and the tab titles. While the dialog runs, PropFrameDlgProc turns messages into calls on
 * the frame, and the pages report back through their sites to OnPageStatusChange. Teardown goes
 * the other way, sites before pages.
 */
#include "CPropFrameEx.h"
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "CDlgTemplateBuilder.h"
#include "PropFrameEx.h"

namespace {

const char kFrameProperty[] = "CPropFrameEx";
const DWORD kFrameStyle = 0x94C808C0;  // popup, visible, caption, system menu, centred, modal frame, set font
// Page position in pixels of the dialog's client area, while BuildTemplate places the controls in
// dialog units.
const int kPageLeft = 24;
const int kPageTop = 35;

std::string Ansi(const wchar_t* s)
{
    if (!s) return std::string();
    // With -1 as input length the count includes the terminator: "AB" gives 3, and the result is
    // cut to 2. A count of 0 is a failure and 1 an empty string; both return empty.
    const int len = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (len <= 1) return std::string();
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], len, nullptr, nullptr);
    out.resize(static_cast<size_t>(len - 1));
    return out;
}

}  // namespace

CPropFrameEx::~CPropFrameEx()
{
    DestroySites();
    ReleasePages();
    std::free(m_pages);
}

void CPropFrameEx::AddPage(REFCLSID clsid, IUnknown* object)
{
    if (!object) return;
    if (m_count == m_capacity) {
        // The capacity grows 1, 2, 4, 8. A failed realloc leaves the old array valid, and a
        // successful one may move it, so references to entries do not outlive an AddPage.
        const long capacity = m_capacity ? m_capacity * 2 : 1;
        void* grown = std::realloc(m_pages, sizeof(PROPFRAMEEX_PAGE) * static_cast<size_t>(capacity));
        if (!grown) return;
        m_pages = static_cast<PROPFRAMEEX_PAGE*>(grown);
        m_capacity = capacity;
    }
    PROPFRAMEEX_PAGE& p = m_pages[m_count++];
    // The memory from realloc is uninitialised, and the release code decides by null page and site
    // pointers what there is to free.
    std::memset(&p, 0, sizeof(p));
    p.clsid = clsid;
    p.object = object;
}

HRESULT CPropFrameEx::CreatePages()
{
    for (long i = 0; i < m_count; ++i) {
        HRESULT hr = CoCreateInstance(m_pages[i].clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                      reinterpret_cast<void**>(&m_pages[i].page));
        if (FAILED(hr) || !m_pages[i].page) {
            m_pages[i].page = nullptr;
            // All or nothing: the pages created before the failing one are released too. Success
            // with a null interface counts as E_FAIL.
            ReleasePages();
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    return S_OK;
}

// The strings that GetPageInfo returned belong to the caller and come from the COM task allocator.
// Null pointers are accepted by CoTaskMemFree, and the zeroing makes a second call harmless.
void CPropFrameEx::FreePageInfo(PROPFRAMEEX_PAGE& p)
{
    CoTaskMemFree(p.info.pszTitle);
    CoTaskMemFree(p.info.pszDocString);
    CoTaskMemFree(p.info.pszHelpFile);
    std::memset(&p.info, 0, sizeof(p.info));
}

// Every page is released once: what is released here is cleared, so the
// destructor releases only what is left.
void CPropFrameEx::ReleasePages()
{
    for (long i = 0; i < m_count; ++i) {
        if (m_pages[i].page) m_pages[i].page->Release();
        m_pages[i].page = nullptr;
        FreePageInfo(m_pages[i]);
    }
}

HRESULT CPropFrameEx::CreateSites()
{
    for (long i = 0; i < m_count; ++i) {
        PROPFRAMEEX_PAGE& p = m_pages[i];
        p.site = new (std::nothrow) CPropFrameExSite(i, this, m_locale);
        if (!p.site) {
            DestroySites();
            return E_OUTOFMEMORY;
        }
        // Needs the interfaces from CreatePages. The info read here is what GetMaxPageSize and
        // OnInitDialog use later.
        p.page->SetPageSite(p.site);
        p.info.cb = sizeof(p.info);
        p.page->GetPageInfo(&p.info);
    }
    return S_OK;
}

void CPropFrameEx::DestroySites()
{
    for (long i = 0; i < m_count; ++i) {
        PROPFRAMEEX_PAGE& p = m_pages[i];
        if (!p.site) continue;
        // The site's reference count does not keep it alive, so the page must let go of it before
        // the delete. This is why DestroySites runs before ReleasePages, which clears the page
        // pointer.
        if (p.page) p.page->SetPageSite(nullptr);
        delete p.site;
        p.site = nullptr;
    }
}

void CPropFrameEx::SetPageObjects()
{
    for (long i = 0; i < m_count; ++i)
        if (m_pages[i].object) m_pages[i].page->SetObjects(1, &m_pages[i].object);
}

// Width and height are maximised separately: pages of 300x200 and 250x280 give 300x280.
SIZE CPropFrameEx::GetMaxPageSize() const
{
    SIZE size = {0, 0};
    for (long i = 0; i < m_count; ++i) {
        if (m_pages[i].info.size.cx > size.cx) size.cx = m_pages[i].info.size.cx;
        if (m_pages[i].info.size.cy > size.cy) size.cy = m_pages[i].info.size.cy;
    }
    return size;
}

bool CPropFrameEx::BuildTemplate(CDlgTemplateBuilder& b, long cx, long cy, const char* caption)
{
    // A dialog unit is a quarter of the horizontal base unit and an eighth of the vertical one.
    // With base units 8 and 16, a 400x320 pixel page becomes 200x160 units and the dialog 320x266;
    // the tab control then ends at y 242 and the buttons start at 247.
    const LONG units = GetDialogBaseUnits();
    const int w = MulDiv(cx, 4, LOWORD(units));
    const int h = MulDiv(cy, 8, HIWORD(units));
    auto s = [](int v) { return static_cast<short>(v); };
    return b.Begin(0, 0, s(w + 120), s(h + 106), caption, kFrameStyle, 0) &&
           b.AddButton(s(w - 45), s(h + 87), 50, 14, "OK", IDC_PF_OK) &&
           b.AddButton(s(w + 10), s(h + 87), 50, 14, "Cancel", IDC_PF_CANCEL) &&
           b.AddButton(s(w + 65), s(h + 87), 50, 14, "Apply", IDC_PF_APPLY) &&
           b.AddControl(5, 5, s(w + 110), s(h + 77), "TabCtrl", IDC_PF_TABS);
}

bool CPropFrameEx::Run(HWND owner, const char* caption)
{
    if (FAILED(CreatePages())) return false;
    if (FAILED(CreateSites())) {
        ReleasePages();
        return false;
    }
    SetPageObjects();
    const SIZE size = GetMaxPageSize();
    CDlgTemplateBuilder builder;
    BuildTemplate(builder, size.cx, size.cy, caption);
    // The tab control's class is registered only after this call on Windows.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    // The frame pointer travels as the init parameter and reaches PropFrameDlgProc with
    // WM_INITDIALOG.
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, builder.GetTemplate(), owner, PropFrameDlgProc,
                                                   reinterpret_cast<LPARAM>(this));
    DestroySites();
    ReleasePages();
    // Only -1 means the dialog could not be created; OK ends it with 1 and Cancel with 0, and both
    // count as shown.
    return result != -1;
}

BOOL CPropFrameEx::OnInitDialog(HWND dlg)
{
    m_dialog = dlg;
    m_tabs = GetDlgItem(dlg, IDC_PF_TABS);
    m_apply = GetDlgItem(dlg, IDC_PF_APPLY);
    // Tabs are inserted in page order because the selected tab's index is used directly as the
    // page index. A page without a title gets a tab without text.
    for (long i = 0; i < m_count; ++i) {
        std::string title = Ansi(m_pages[i].info.pszTitle);
        TCITEMA item = {};
        if (m_pages[i].info.pszTitle) {
            item.mask = TCIF_TEXT;
            item.pszText = &title[0];
        }
        SendMessageA(m_tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    EnableWindow(m_apply, FALSE);
    m_current = 0;
    if (m_count > 0) ShowPage(0);
    return TRUE;
}

void CPropFrameEx::ShowPage(long index)
{
    if (index < 0 || index >= m_count) return;
    PROPFRAMEEX_PAGE& p = m_pages[index];
    // A page is activated the first time its tab is shown; later visits only show it again, so its
    // window keeps its state.
    if (!p.activated) {
        RECT r = {kPageLeft, kPageTop, kPageLeft + p.info.size.cx, kPageTop + p.info.size.cy};
        p.page->Activate(m_dialog, &r, TRUE);
        p.page->Move(&r);
        p.activated = 1;
    }
    p.page->Show(SW_SHOW);
    m_current = index;
}

// Leaving a tab applies its pending changes, so a later Cancel does not take them back.
void CPropFrameEx::OnTabChanging(long index)
{
    if (index < 0 || index >= m_count) return;
    IPropertyPage* page = m_pages[index].page;
    page->Show(SW_HIDE);
    if (page->IsPageDirty() == S_OK) {
        page->Apply();
        EnableWindow(m_apply, FALSE);
    }
}

void CPropFrameEx::OnApply()
{
    if (m_current < 0 || m_current >= m_count) return;
    m_pages[m_current].page->Apply();
    EnableWindow(m_apply, FALSE);
}

// Pages never shown were never activated and are skipped. Runs before EndDialog, while the parent
// window of the pages still exists.
void CPropFrameEx::DeactivatePages()
{
    for (long i = 0; i < m_count; ++i)
        if (m_pages[i].activated) m_pages[i].page->Deactivate();
}

void CPropFrameEx::OnOK()
{
    // Testing the current page is enough, since OnTabChanging has applied the others as they were
    // left.
    if (m_current >= 0 && m_current < m_count && m_pages[m_current].page->IsPageDirty() == S_OK)
        m_pages[m_current].page->Apply();
    DeactivatePages();
}

void CPropFrameEx::OnCancel() { DeactivatePages(); }

void CPropFrameEx::OnPageStatusChange(DWORD flags, long index)
{
    // The Apply button stands for the visible page only, so reports from other pages are ignored.
    if (index == m_current && (flags & PROPPAGESTATUS_DIRTY)) EnableWindow(m_apply, TRUE);
}

INT_PTR CALLBACK PropFrameDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        SetPropA(dlg, kFrameProperty, reinterpret_cast<HANDLE>(lp));
        return reinterpret_cast<CPropFrameEx*>(lp)->OnInitDialog(dlg);
    }
    CPropFrameEx* frame = static_cast<CPropFrameEx*>(GetPropA(dlg, kFrameProperty));
    // Messages that arrive before WM_INITDIALOG find no property yet and get default handling.
    if (!frame) return FALSE;
    switch (msg) {
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
        if (!hdr || hdr->idFrom != IDC_PF_TABS) return FALSE;
        // During TCN_SELCHANGING this is still the tab being left, during TCN_SELCHANGE the new
        // one. Returning FALSE lets the change go ahead.
        const long sel = static_cast<long>(SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        if (hdr->code == TCN_SELCHANGING) frame->OnTabChanging(sel);
        else if (hdr->code == TCN_SELCHANGE) frame->ShowPage(sel);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_PF_OK:
            frame->OnOK();
            EndDialog(dlg, 1);
            return TRUE;
        case IDC_PF_APPLY:
            frame->OnApply();
            return TRUE;
        case IDC_PF_CANCEL:
            frame->OnCancel();
            EndDialog(dlg, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        frame->OnCancel();
        EndDialog(dlg, 0);
        return TRUE;
    case WM_DESTROY:
        // Window properties have to be removed before the window is gone.
        RemovePropA(dlg, kFrameProperty);
        return FALSE;
    }
    return FALSE;
}

HRESULT ShowPropFrameEx(const PROPFRAMEEX_PARAMS* params)
{
    if (!params) return E_POINTER;
    if (params->cbStruct != sizeof(PROPFRAMEEX_PARAMS)) return E_UNEXPECTED;
    if (!IsWindow(params->hwndOwner)) return E_INVALIDARG;
    std::unique_ptr<CPropFrameEx> frame(new (std::nothrow) CPropFrameEx(params->lcid));
    if (!frame) return E_OUTOFMEMORY;
    // Without an object array each page gets a null object, which AddPage refuses, so the frame
    // opens with no tabs.
    for (ULONG i = 0; i < params->cPages; ++i)
        frame->AddPage(params->lpPages[i], params->lplpUnk ? params->lplpUnk[i] : nullptr);
    const std::string caption = Ansi(params->lpszCaption);
    return frame->Run(params->hwndOwner, params->lpszCaption ? caption.c_str() : nullptr) ? S_OK : E_FAIL;
}
