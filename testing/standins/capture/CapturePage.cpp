// Property pages of the test capture device: plain child windows that log
// every call they receive, sized, dirtied and applied as the test sets.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <dshow.h>
#include <cstdio>
#include <string>
#include "CaptureSim.h"
#include "SimState.h"
#include "ClassFactory.h"

namespace {

// Supplies the property pages of the pin and the filter, from the CLSID lists they report to the
// windows themselves. A host gets CLSIDs from PinPages or FilterPages, the module's class-object
// entry point passes them to PageClassObject, and the matching factory builds a CapturePage from
// its kKinds entry. Each page reads the current options when it needs them and logs the calls of
// IPropertyPage in the order they arrive. Options and log are shared by all pages and guarded by
// one lock, which the CapSim exports take as well.
CRITICAL_SECTION* PageLock()
{
    static CRITICAL_SECTION cs;
    // The comma expression gives the static a value to initialise from, so the critical section is
    // set up exactly once, at the first use.
    static bool init = (InitializeCriticalSection(&cs), true);
    (void)init;
    return &cs;
}

class Lock {
public:
    Lock() { EnterCriticalSection(PageLock()); }
    ~Lock() { LeaveCriticalSection(PageLock()); }
};

// Initialised by position, so the order of the fields in CAPSIM_PAGES matters here.
const CAPSIM_PAGES kDefaults = {1, 1, {200, 150}, {200, 150}, FALSE, -1, FALSE, FALSE};
CAPSIM_PAGES g_pages = kDefaults;
std::string g_log;

// Appends one line per call, such as "pin1:Show 5", so the log also gives the order of calls
// across pages.
void Log(const char* name, const std::string& call)
{
    Lock lock;
    g_log += std::string(name) + ":" + call + "\n";
}

// Returns a copy, so no caller holds the lock while it calls into a site or a pin.
CAPSIM_PAGES Options()
{
    Lock lock;
    return g_pages;
}

HRESULT PageArray(CAUUID* pages, const CLSID* clsids, long count)
{
    if (!pages) return E_POINTER;
    // Emptied first and counted last, so a failed allocation leaves a valid empty array. A count
    // of zero or less is a success with no pages.
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (count <= 0) return S_OK;
    // The receiver of a CAUUID frees its elements with CoTaskMemFree, hence this allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * static_cast<size_t>(count)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    for (long i = 0; i < count; ++i) pages->pElems[i] = clsids[i];
    pages->cElems = static_cast<ULONG>(count);
    return S_OK;
}

// Copies with the terminating null, so "Pin Page 1" takes 11 * 2 = 22 bytes. Returns null when the
// allocation fails; otherwise the receiver frees the string.
LPOLESTR TaskString(const wchar_t* s)
{
    const size_t bytes = (wcslen(s) + 1) * sizeof(wchar_t);
    LPOLESTR out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (out) memcpy(out, s, bytes);
    return out;
}

struct PageKind {
    const CLSID* clsid;
    const char* logName;
    const wchar_t* title;
    bool pin;
};
// The order must match g_factories, since PageClassObject uses one index for both.
const PageKind kKinds[] = {
    {&CLSID_KvTestPinPage1, "pin1", L"Pin Page 1", true},
    {&CLSID_KvTestPinPage2, "pin2", L"Pin Page 2", true},
    {&CLSID_KvTestFilterPage, "filter", L"Filter Page", false},
};

class CapturePage : public IPropertyPage {
public:
    // Keeps a reference to the kind, which must outlive the page; the kKinds entries are static.
    // The module reference makes DllCanUnloadNow answer S_FALSE while a page lives.
    explicit CapturePage(const PageKind& kind) : m_kind(kind) { sim::ModuleAddRef(); }
    virtual ~CapturePage()
    {
        if (m_wnd) DestroyWindow(m_wnd);
        if (m_site) m_site->Release();
        if (m_object) m_object->Release();
        sim::ModuleRelease();
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
            *out = static_cast<IPropertyPage*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because the object, m_ref included, is gone after the
        // delete.
        const LONG n = InterlockedDecrement(&m_ref);
        if (!n) delete this;
        return static_cast<ULONG>(n);
    }

    STDMETHOD(SetPageSite)(IPropertyPageSite* site) override
    {
        Log(m_kind.logName, site ? "SetPageSite" : "SetPageSite null");
        // The new site is referenced before the old one is released, so setting the same site
        // again cannot drop its last reference in between.
        if (site) site->AddRef();
        if (m_site) m_site->Release();
        m_site = site;
        return S_OK;
    }
    STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) override
    {
        Log(m_kind.logName, modal ? "Activate modal" : "Activate");
        if (m_site) {
            LCID locale = 0;
            char text[32];
            // Logged in hexadecimal: locale 0x409 appears as "Locale 409", and a failed query as
            // "Locale 0".
            snprintf(text, sizeof(text), "Locale %lx", m_site->GetLocaleID(&locale) == S_OK ? locale : 0ul);
            Log(m_kind.logName, text);
        }
        // Created without WS_VISIBLE, so the window stays hidden until Show. The rectangle holds
        // edges, not sizes: left 10 and right 210 give a width of 200.
        m_wnd = CreateWindowExW(0, L"STATIC", m_kind.title, WS_CHILD, rect->left, rect->top,
                                rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, nullptr,
                                nullptr);
        if (Options().dirtyOnActivate) {
            // Set before the site is told, so a site that asks IsPageDirty from within
            // OnStatusChange already gets S_OK.
            m_dirty = true;
            if (m_site) m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
        }
        return m_wnd ? S_OK : E_FAIL;
    }
    STDMETHOD(Deactivate)() override
    {
        Log(m_kind.logName, "Deactivate");
        if (m_wnd) DestroyWindow(m_wnd);
        // Cleared so that Show, Move and the destructor leave the destroyed window alone.
        m_wnd = nullptr;
        return S_OK;
    }
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) override
    {
        Log(m_kind.logName, "GetPageInfo");
        if (!info) return E_POINTER;
        const CAPSIM_PAGES o = Options();
        // Zeroing leaves the optional strings null, so the host sees no doc string and no help
        // file.
        memset(info, 0, sizeof(*info));
        info->cb = sizeof(*info);
        info->pszTitle = TaskString(m_kind.title);
        info->size = m_kind.pin ? o.pinSize : o.filterSize;
        return S_OK;
    }
    STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) override
    {
        Log(m_kind.logName, "SetObjects " + std::to_string(count));
        if (m_object) m_object->Release();
        // Only the first object is kept, with a reference of its own; a count of zero lets go of
        // the old one.
        m_object = count && objects ? objects[0] : nullptr;
        if (m_object) m_object->AddRef();
        return S_OK;
    }
    STDMETHOD(Show)(UINT cmd) override
    {
        Log(m_kind.logName, "Show " + std::to_string(cmd));
        if (m_wnd) ShowWindow(m_wnd, static_cast<int>(cmd));
        return S_OK;
    }
    STDMETHOD(Move)(LPCRECT rect) override
    {
        char text[64];
        snprintf(text, sizeof(text), "Move %ld,%ld,%ld,%ld", rect->left, rect->top, rect->right, rect->bottom);
        Log(m_kind.logName, text);
        if (m_wnd) MoveWindow(m_wnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    STDMETHOD(IsPageDirty)() override
    {
        Log(m_kind.logName, "IsPageDirty");
        return m_dirty ? S_OK : S_FALSE;
    }
    STDMETHOD(Apply)() override
    {
        Log(m_kind.logName, "Apply");
        m_dirty = false;
        const long format = Options().applyFormat;
        // Only a pin page with an object and a format index of zero or more goes on to change the
        // format. Other cases, and failures further down, still report S_OK.
        if (!m_kind.pin || format < 0 || !m_object) return S_OK;
        IAMStreamConfig* config = nullptr;
        if (FAILED(m_object->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)))) return S_OK;
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (SUCCEEDED(config->GetStreamCaps(static_cast<int>(format), &mt, reinterpret_cast<BYTE*>(&caps))) && mt) {
            config->SetFormat(mt);
            // GetStreamCaps hands over the media type, so its parts are freed here, the format
            // block and pUnk before the structure that points to them.
            CoTaskMemFree(mt->pbFormat);
            if (mt->pUnk) mt->pUnk->Release();
            CoTaskMemFree(mt);
        }
        config->Release();
        return S_OK;
    }
    STDMETHOD(Help)(LPCOLESTR) override
    {
        Log(m_kind.logName, "Help");
        return E_NOTIMPL;
    }
    STDMETHOD(TranslateAccelerator)(MSG*) override
    {
        Log(m_kind.logName, "TranslateAccelerator");
        return S_FALSE;
    }

private:
    LONG m_ref = 1;
    const PageKind& m_kind;
    IPropertyPageSite* m_site = nullptr;
    IUnknown* m_object = nullptr;
    HWND m_wnd = nullptr;
    bool m_dirty = false;
};

// The argument must be a PageKind, which the factories below guarantee. The page starts with a
// count of 1, owned by the caller.
IUnknown* MakePage(const void* kind) { return new CapturePage(*static_cast<const PageKind*>(kind)); }

ClassFactory g_factories[] = {ClassFactory(MakePage, &kKinds[0]), ClassFactory(MakePage, &kKinds[1]),
                              ClassFactory(MakePage, &kKinds[2])};

std::wstring ClassKey(REFCLSID clsid)
{
    wchar_t text[64];
    StringFromGUID2(clsid, text, 64);
    return std::wstring(L"CLSID\\") + text;
}

}  // namespace

namespace sim {

HRESULT PinPages(CAUUID* pages)
{
    const CAPSIM_PAGES o = Options();
    CLSID clsids[2] = {CLSID_KvTestPinPage1, CLSID_KvTestPinPage2};
    // Replaces the first page's id with one that IsPageClass does not know, so the list looks
    // normal but creating that page fails.
    if (o.uncreatablePin) clsids[0] = CLSID_KvTestUnregistered;
    // Capped at the two pages that exist: asking for 5 gives 2, and 0 gives an empty list.
    return PageArray(pages, clsids, o.pinPages < 2 ? o.pinPages : 2);
}

HRESULT FilterPages(CAUUID* pages)
{
    const CAPSIM_PAGES o = Options();
    const CLSID clsid = o.uncreatableFilter ? CLSID_KvTestUnregistered : CLSID_KvTestFilterPage;
    return PageArray(pages, &clsid, o.filterPages < 1 ? o.filterPages : 1);
}

bool IsPageClass(REFCLSID clsid)
{
    for (const PageKind& k : kKinds)
        if (clsid == *k.clsid) return true;
    return false;
}

HRESULT PageClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    for (size_t i = 0; i < 3; ++i)
        if (clsid == *kKinds[i].clsid) return g_factories[i].QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

void RegisterPages(const wchar_t* path)
{
    for (const PageKind& k : kKinds) {
        const std::wstring key = ClassKey(*k.clsid) + L"\\InprocServer32";
        HKEY h;
        // A key that cannot be created skips only its own page; the others are still registered.
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr)) continue;
        RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>((wcslen(path) + 1) * sizeof(wchar_t)));
        // The pages own windows, which belong to the thread that made them, so they are registered
        // for a single-threaded apartment. sizeof(model) counts bytes with the null: 10 * 2 = 20.
        const wchar_t model[] = L"Apartment";
        RegSetValueExW(h, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof(model));
        RegCloseKey(h);
    }
}

void UnregisterPages()
{
    for (const PageKind& k : kKinds) RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*k.clsid).c_str());
}

}  // namespace sim

CAPSIM_API void CapSimResetPages()
{
    Lock lock;
    g_pages = kDefaults;
    g_log.clear();
}

CAPSIM_API void CapSimSetPages(const CAPSIM_PAGES* pages)
{
    Lock lock;
    // Null leaves the options as they are. Pages already open use new ones from their next call
    // on, and the log is kept.
    if (pages) g_pages = *pages;
}

CAPSIM_API long CapSimPageLog(char* buffer, long size)
{
    Lock lock;
    const long need = static_cast<long>(g_log.size()) + 1;
    if (buffer && size > 0) {
        // Cuts the text to fit and always leaves room for the null. With 10 characters logged,
        // need is 11; a buffer of 5 gets 4 characters and the null. The return value is the full
        // need either way, so a null buffer serves to ask for the size.
        const size_t n = static_cast<size_t>(size < need ? size - 1 : need - 1);
        memcpy(buffer, g_log.data(), n);
        buffer[n] = 0;
    }
    return need;
}
