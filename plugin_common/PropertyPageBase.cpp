/*
 * Implements the common part of an OLE property page: a modeless dialog built from a template
 * resource, placed inside the host's frame and fed with the objects it edits. Activate creates the
 * window, applies help ids and connects to the first object's property notifications; Deactivate
 * and FinalRelease undo this. DialogProc finds the page through a pointer stored in the window and
 * passes messages on to HandleMessage. Before a window exists, GetPageInfo works out the page size
 * by parsing the template and measuring its font. The remaining code reports edits to the site and
 * turns COM errors into text and help calls.
 */
#include "PropertyPageBase.h"
#include "ModuleLock.h"
#include "StatusText.h"
#include <cstdio>
#include <cstring>

namespace {

// A copy of a string-table entry in task memory for PROPPAGEINFO (null when
// the id is 0 or missing).
LPOLESTR TaskText(UINT id)
{
    if (!id) return nullptr;
    Bstr text = LoadStatusText(id);
    if (!text) return nullptr;
    UINT n = text.Length();
    // CoTaskMemAlloc is required because the receiver of PROPPAGEINFO frees its strings with
    // CoTaskMemFree.
    LPOLESTR out = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    memcpy(out, text.Get(), n * sizeof(OLECHAR));
    out[n] = 0;
    return out;
}

// Reads the words of a dialog template within its resource's bounds.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, DWORD size) : m_data(data), m_size(size) {}
    bool Word(WORD* w)
    {
        // A read past the end fails without moving the position; memcpy is used because the data
        // need not be aligned for the type.
        if (m_pos + 2 > m_size) return false;
        memcpy(w, m_data + m_pos, 2);
        m_pos += 2;
        return true;
    }
    bool Dword(DWORD* d)
    {
        if (m_pos + 4 > m_size) return false;
        memcpy(d, m_data + m_pos, 4);
        m_pos += 4;
        return true;
    }
    bool Byte(BYTE* b)
    {
        if (m_pos + 1 > m_size) return false;
        *b = m_data[m_pos++];
        return true;
    }
    bool Skip(DWORD n)
    {
        // Compared by subtraction because m_pos never exceeds m_size, whereas m_pos + n could wrap
        // for a large n.
        if (n > m_size - m_pos) return false;
        m_pos += n;
        return true;
    }
    // Counts from the start of the template: at position 18 it skips 2 bytes to reach 20, and at
    // 20 it skips none.
    bool AlignToDword() { return Skip((4 - (m_pos & 3)) & 3); }
    // A zero-ended wide string (into text when given).
    bool String(std::wstring* text)
    {
        for (;;) {
            WORD c;
            if (!Word(&c)) return false;
            if (!c) return true;
            if (text) text->push_back(static_cast<wchar_t>(c));
        }
    }
    // A resource name or ordinal: 0 for none, 0xFFFF and a word, or a string.
    bool NameOrOrdinal()
    {
        WORD first;
        if (!Word(&first)) return false;
        if (first == 0) return true;
        if (first == 0xFFFF) return Skip(2);
        // The first character has already been consumed, so this only reads on to the terminator.
        return String(nullptr);
    }

private:
    const BYTE* m_data;
    DWORD m_size;
    DWORD m_pos = 0;
};

struct TemplateItemHelp {
    DWORD id;
    DWORD helpId;
};

// The defaults for weight, italic and charset stand for plain templates, which do not store these
// values.
struct TemplateHeader {
    bool extended = false;
    WORD count = 0;
    DWORD style = 0;
    short cx = 0, cy = 0;
    WORD pointSize = 0;
    WORD weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE charset = DEFAULT_CHARSET;
    std::wstring face;
};

// The header of a dialog template; with items given, also the help ids its
// controls carry (extended templates only).
bool ReadTemplate(const BYTE* data, DWORD size, TemplateHeader* h, std::vector<TemplateItemHelp>* items = nullptr)
{
    TemplateReader r(data, size);
    WORD version, signature;
    if (!r.Word(&version) || !r.Word(&signature)) return false;
    // An extended template starts with version 1 and signature 0xFFFF. In a plain one the same
    // four bytes are the style, so the reader starts over below.
    bool extended = version == 1 && signature == 0xFFFF;
    h->extended = extended;
    DWORD exStyle;
    WORD count, x, y, cx, cy;
    if (extended) {
        DWORD helpId;
        if (!r.Dword(&helpId) || !r.Dword(&exStyle) || !r.Dword(&h->style)) return false;
    } else {
        r = TemplateReader(data, size);
        if (!r.Dword(&h->style) || !r.Dword(&exStyle)) return false;
    }
    // The position is read only to step past it; callers need just the size.
    if (!r.Word(&count) || !r.Word(&x) || !r.Word(&y) || !r.Word(&cx) || !r.Word(&cy)) return false;
    h->cx = static_cast<short>(cx);
    h->cy = static_cast<short>(cy);
    // Menu, window class and title come between the size and the font, and have variable length,
    // so they must be walked.
    if (!r.NameOrOrdinal() || !r.NameOrOrdinal() || !r.String(nullptr)) return false;
    if (h->style & (DS_SETFONT | DS_SHELLFONT)) {
        if (!r.Word(&h->pointSize)) return false;
        if (extended && (!r.Word(&h->weight) || !r.Byte(&h->italic) || !r.Byte(&h->charset))) return false;
        if (!r.String(&h->face)) return false;
    }
    h->count = count;
    if (!items || !extended) return true;
    // Each item starts on a DWORD boundary. Skip(8) passes its four position and size words, and
    // extra is the byte count of creation data that ends the item. One malformed item fails the
    // whole read.
    for (WORD i = 0; i < count; ++i) {
        DWORD helpId, itemExStyle, itemStyle, id;
        WORD extra;
        if (!r.AlignToDword() || !r.Dword(&helpId) || !r.Dword(&itemExStyle) || !r.Dword(&itemStyle) ||
            !r.Skip(8) || !r.Dword(&id) || !r.NameOrOrdinal() || !r.NameOrOrdinal() || !r.Word(&extra) ||
            !r.Skip(extra))
            return false;
        if (helpId) items->push_back({id, helpId});
    }
    return true;
}

// The dialog template resource of the module (null when missing).
const BYTE* FindTemplate(HINSTANCE module, UINT dialogId, DWORD* size)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(dialogId), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    *size = SizeofResource(module, found);
    // The pointer refers to the loaded module's own memory, so callers do not free it.
    return loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
}

// Average character width and height of the font a dialog of this template
// gets, as the dialog manager measures them.
bool DialogBaseUnits(const TemplateHeader& h, int* baseX, int* baseY)
{
    // Without a font in the template the dialog uses the system font, whose units the system
    // supplies directly.
    if (!(h.style & (DS_SETFONT | DS_SHELLFONT)) || h.face.empty()) {
        LONG units = GetDialogBaseUnits();
        *baseX = LOWORD(units);
        *baseY = HIWORD(units);
        return true;
    }
    HDC dc = GetDC(nullptr);
    if (!dc) return false;
    LOGFONTW lf;
    memset(&lf, 0, sizeof(lf));
    // A negative height asks for character height rather than cell height: 9 points at 96 dpi
    // gives -12.
    lf.lfHeight = -MulDiv(h.pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = h.weight;
    lf.lfItalic = h.italic;
    lf.lfCharSet = h.charset;
    lstrcpynW(lf.lfFaceName, h.face.c_str(), LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    bool ok = false;
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        static const wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        TEXTMETRICW tm;
        SIZE extent;
        // The average width is the extent of 52 letters divided by 52 and rounded: an extent of
        // 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7.
        if (GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, kAlphabet, 52, &extent)) {
            *baseX = (extent.cx / 26 + 1) / 2;
            *baseY = tm.tmHeight;
            ok = true;
        }
        // The font must be deselected first, since GDI does not delete one that is still selected
        // into a device context.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    return ok;
}

}  // namespace

// Remembers the cursor shown at construction; WM_SETCURSOR puts it back when the keepCursor option
// is set.
PropertyPageBase::PropertyPageBase(const PageResources& res, const PageOptions& options)
    : m_res(res), m_options(options), m_cursor(GetCursor())
{
}

PropertyPageBase::~PropertyPageBase()
{
    FinalRelease();
}

void PropertyPageBase::FinalRelease()
{
    // The window goes first, because its messages still reach this object. The notification link
    // ends before the objects are let go. Each step leaves its member empty, so the destructor can
    // run this again after an earlier call.
    if (m_hwnd) DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    Disconnect();
    m_objects.clear();
    m_site.Reset();
}

STDMETHODIMP PropertyPageBase::SetPageSite(IPropertyPageSite* site)
{
    m_site = site;
    return S_OK;
}

STDMETHODIMP PropertyPageBase::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (!rect) return E_POINTER;
    // A second Activate replaces the old window and its connection instead of leaking them.
    if (m_hwnd) Deactivate();
    // Passes this to DialogProc, which receives it with WM_INITDIALOG before this call returns.
    HWND dlg = CreateDialogParamA(ModuleLock::Instance(), MAKEINTRESOURCEA(m_res.dialogId), parent,
                                  &PropertyPageBase::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!dlg) {
        DWORD err = GetLastError();
        // The last error may be 0 even though creation failed, and converting that would give
        // S_OK.
        return err ? HRESULT_FROM_WIN32(err) : E_FAIL;
    }
    m_hwnd = dlg;
    ApplyHelpIds();
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return Connect();
}

STDMETHODIMP PropertyPageBase::Deactivate()
{
    if (m_hwnd) DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    Disconnect();
    return S_OK;
}

void PropertyPageBase::ApplyHelpIds()
{
    // The help ids of the template's controls, for dialog managers that do
    // not take them from the template themselves.
    DWORD bytes = 0;
    const BYTE* data = FindTemplate(ModuleLock::Instance(), m_res.dialogId, &bytes);
    TemplateHeader h;
    std::vector<TemplateItemHelp> items;
    if (!data || !ReadTemplate(data, bytes, &h, &items)) return;
    for (const TemplateItemHelp& item : items) {
        HWND control = GetDlgItem(m_hwnd, static_cast<int>(item.id));
        // A help id the control already has is left alone.
        if (control && !GetWindowContextHelpId(control)) SetWindowContextHelpId(control, item.helpId);
    }
}

HRESULT PropertyPageBase::Connect()
{
    // The link mode decides what failure means: None makes no attempt, Required returns the error
    // to Activate, and any other mode carries on without notifications.
    if (m_options.notifyLink == PageNotifyLink::None) return S_OK;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = FirstObjectAs(IID_IConnectionPointContainer, container);
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put());
    // A call that succeeds but yields no connection point counts as a failure, so point is not
    // used while null.
    if (SUCCEEDED(hr) && !point) hr = E_POINTER;
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) hr = point->Advise(SinkUnknown(), &cookie);
    if (FAILED(hr)) return m_options.notifyLink == PageNotifyLink::Required ? hr : S_OK;
    // Stored only after Advise has succeeded, so Disconnect uses a cookie that belongs to a live
    // connection.
    m_connection = point;
    m_cookie = cookie;
    return S_OK;
}

void PropertyPageBase::Disconnect()
{
    if (!m_connection) return;
    ComPtr<IConnectionPoint> point = std::move(m_connection);
    point->Unadvise(m_cookie);
    m_cookie = 0;
}

STDMETHODIMP PropertyPageBase::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return E_POINTER;
    SIZE size = {0, 0};
    // Measured before info is touched, so a failure here leaves it unchanged and no strings
    // allocated.
    if (!TemplateSize(ModuleLock::Instance(), m_res.dialogId, &size)) return E_FAIL;
    memset(info, 0, sizeof(*info));
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = TaskText(m_res.titleId);
    info->size = size;
    info->pszDocString = TaskText(m_res.docStringId);
    info->pszHelpFile = TaskText(m_res.helpFileId);
    info->dwHelpContext = m_res.helpContext;
    return S_OK;
}

STDMETHODIMP PropertyPageBase::SetObjects(ULONG count, IUnknown** objects)
{
    // A count of 0 with a null array is valid and simply empties the list.
    if (count && !objects) return E_POINTER;
    m_objects.clear();
    for (ULONG i = 0; i < count; ++i) m_objects.emplace_back(objects[i]);
    return S_OK;
}

STDMETHODIMP PropertyPageBase::Show(UINT cmd)
{
    if (!m_hwnd) return E_UNEXPECTED;
    ShowWindow(m_hwnd, static_cast<int>(cmd));
    return S_OK;
}

STDMETHODIMP PropertyPageBase::Move(LPCRECT rect)
{
    if (!rect) return E_POINTER;
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP PropertyPageBase::IsPageDirty()
{
    // S_FALSE is a success code meaning no unsaved changes, so callers must compare with S_OK
    // rather than use SUCCEEDED.
    return m_dirty ? S_OK : S_FALSE;
}

STDMETHODIMP PropertyPageBase::Help(LPCOLESTR)
{
    CallWinHelp(HelpFile(), HELP_CONTEXT, m_res.helpContext);
    return S_OK;
}

STDMETHODIMP PropertyPageBase::TranslateAccelerator(MSG* msg)
{
    if (!msg) return E_POINTER;
    if (!m_hwnd) return S_FALSE;
    // Only keyboard messages are offered to the dialog; S_FALSE tells the caller that the message
    // was not used here.
    bool keyboard = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    if (!keyboard) return S_FALSE;
    return IsDialogMessageA(m_hwnd, msg) ? S_OK : S_FALSE;
}

std::string PropertyPageBase::HelpFile() const
{
    Bstr file = m_res.helpFileId ? LoadStatusText(m_res.helpFileId) : Bstr();
    return AnsiText(file.Get(), static_cast<int>(file.Length()));
}

bool PropertyPageBase::OnHelpMessage(const HELPINFO* info)
{
    // Without a context id no help opens, yet the message still counts as handled, so WM_HELP does
    // not travel on to the parent window.
    if (info && info->dwContextId) CallWinHelp(HelpFile(), HELP_CONTEXT, info->dwContextId);
    return true;
}

void PropertyPageBase::CallWinHelp(const std::string& file, UINT command, ULONG_PTR data) const
{
    WinHelpA(m_hwnd, file.empty() ? nullptr : file.c_str(), command, data);
}

void PropertyPageBase::SetDirty(bool dirty)
{
    // The site hears only about changes of state; a clean page reports status 0.
    if (m_dirty == dirty) return;
    m_dirty = dirty;
    if (m_site) m_site->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : 0);
}

void PropertyPageBase::MarkEdited()
{
    SetDirty(true);
    // Tells the site about an edit even when the page was already dirty, a case in which SetDirty
    // stays silent.
    if (m_site) m_site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

void PropertyPageBase::EnableItems(const int* ids, size_t count, bool enable) const
{
    for (size_t i = 0; i < count; ++i) EnableWindow(Item(ids[i]), enable ? TRUE : FALSE);
}

std::string PropertyPageBase::AnsiText(const wchar_t* s, int len)
{
    if (!s) return std::string();
    // A negative length means the text is zero-ended.
    if (len < 0) len = lstrlenW(s);
    if (len == 0) return std::string();
    // The first call only measures. With an explicit length no terminator is counted, and a failed
    // conversion gives an empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, len, &out[0], n, nullptr, nullptr);
    return out;
}

std::string PropertyPageBase::ComErrorText(HRESULT hr, IErrorInfo* info, bool emptyWithoutInfo)
{
    DWORD code = static_cast<DWORD>(hr);
    // HRESULTs in this range are defined by the interface that returns them, so the system has no
    // reliable text and the description comes from the error object. For example, 0x80040201 with
    // info gives its description, while E_FAIL (0x80004005) goes to the system messages below.
    if ((info || emptyWithoutInfo) && code >= 0x80040201u && code <= 0x8004FFFFu) {
        if (!info) return std::string();
        Bstr description;
        if (FAILED(info->GetDescription(description.Put()))) description.Reset();
        return AnsiText(description.Get(), static_cast<int>(description.Length()));
    }
    char* buffer = nullptr;
    // The system allocates the buffer, which is why it is freed with LocalFree; inserts are
    // ignored because no arguments are passed for them.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (n && buffer) {
        std::string text(buffer, n);
        LocalFree(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    if (buffer) LocalFree(buffer);
    char unknown[40];
    // A code the system does not know, such as 0x8004ABCD without an error object, becomes
    // "Unknown error 0x8004ABCD".
    snprintf(unknown, sizeof(unknown), "Unknown error 0x%0lX", static_cast<unsigned long>(code));
    return unknown;
}

HRESULT PropertyPageBase::ReportComError(HRESULT hr, const ErrorBoxStyle& style, bool askHelp)
{
    ComPtr<IErrorInfo> info;
    // Fetching the error object also clears it from the thread, so this happens even when no box
    // is shown and a later error does not pick up old details.
    if (GetErrorInfo(0, info.Put()) != S_OK) info.Reset();
    if (!askHelp) return hr;
    std::string text = ComErrorText(hr, info.Get(), style.plainWithoutInfo);
    text += style.question ? style.question : "";
    std::string caption;
    if (info) {
        Bstr source;
        if (FAILED(info->GetSource(source.Put()))) source.Reset();
        caption = AnsiText(source.Get(), static_cast<int>(source.Length()));
    }
    // With a null caption the message box shows its default title.
    int answer = MessageBoxA(m_hwnd, text.c_str(), info ? caption.c_str() : nullptr, MB_YESNO | style.icon);
    // Yes opens help only when there is an error object or the style asks for plain texts; without
    // the object the file is empty and the context 0.
    if (answer == IDYES && (info || style.plainWithoutInfo)) {
        Bstr file;
        DWORD context = 0;
        if (info && FAILED(info->GetHelpFile(file.Put()))) file.Reset();
        if (info && FAILED(info->GetHelpContext(&context))) context = 0;
        CallWinHelp(AnsiText(file.Get(), static_cast<int>(file.Length())), HELP_CONTEXT, context);
    }
    // hr comes back unchanged, whatever the user answered, so a caller can return this result
    // directly.
    return hr;
}

bool PropertyPageBase::TemplateSize(HINSTANCE module, UINT dialogId, SIZE* size)
{
    DWORD bytes = 0;
    const BYTE* data = FindTemplate(module, dialogId, &bytes);
    if (!data) return false;
    TemplateHeader h;
    int baseX = 0, baseY = 0;
    if (!ReadTemplate(data, bytes, &h) || !DialogBaseUnits(h, &baseX, &baseY)) return false;
    // Dialog units are a quarter of the average character width and an eighth of its height. With
    // base units 6 by 13, a 200 by 100 template becomes 300 by 163 pixels, as MulDiv rounds 162.5
    // up.
    size->cx = MulDiv(h.cx, baseX, 4);
    size->cy = MulDiv(h.cy, baseY, 8);
    return true;
}

INT_PTR CALLBACK PropertyPageBase::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    PropertyPageBase* self = reinterpret_cast<PropertyPageBase*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<PropertyPageBase*>(lp);
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        // Set here because OnInitDialog runs before CreateDialogParamA has returned the handle to
        // Activate.
        self->m_hwnd = dlg;
        return self->OnInitDialog();
    }
    // Messages sent before WM_INITDIALOG or after WM_NCDESTROY find no page pointer and get
    // default handling.
    if (!self) return FALSE;
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(dlg, DWLP_USER, 0);
        // Covers a window destroyed from outside, for instance along with its parent, so that
        // m_hwnd does not keep a dead handle.
        if (self->m_hwnd == dlg) self->m_hwnd = nullptr;
        return FALSE;
    }
    return self->HandleMessage(msg, wp, lp);
}

INT_PTR PropertyPageBase::HandleMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        return OnCommand(LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    case WM_HELP:
        return OnHelpMessage(reinterpret_cast<const HELPINFO*>(lp)) ? TRUE : FALSE;
    case WM_SETCURSOR:
        if (!m_options.keepCursor) break;
        SetCursor(m_cursor);
        // A dialog procedure returns TRUE for "handled", and the message's real result goes
        // through DWLP_MSGRESULT; TRUE there stops further cursor processing.
        SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_STYLECHANGING:
        if (wp != static_cast<WPARAM>(GWL_EXSTYLE)) break;
        // Keeps the control-parent style through every change of extended styles, so that Tab
        // navigation in the surrounding frame still enters this page's controls.
        reinterpret_cast<STYLESTRUCT*>(lp)->styleNew |= WS_EX_CONTROLPARENT;
        SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, 0);
        return TRUE;
    default:
        break;
    }
    INT_PTR result = 0;
    // result counts only when the override reports the message as handled; otherwise FALSE leaves
    // it to the default dialog handling.
    return OnOtherMessage(msg, wp, lp, result) ? result : FALSE;
}
