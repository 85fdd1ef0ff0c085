/*
 * Acts on dialogs while a modal loop blocks the calling code, using thread timers which that loop
 * itself dispatches. ModalDriver looks through the thread's windows on each tick and hands a
 * visible dialog it has not yet seen to the action. MessageBoxCatcher notes dialogs from a CBT
 * hook as they are activated, then on a tick copies their content and posts a button click. Both
 * must be built on the thread that shows the dialogs, before the modal call starts.
 */
#include "ModalDriver.h"
#include <algorithm>
#include <commctrl.h>

// Timer and hook callbacks receive no object pointer, so these statics lead them to the most
// recently built instance.
ModalDriver* ModalDriver::s_current = nullptr;
MessageBoxCatcher* MessageBoxCatcher::s_current = nullptr;

namespace {
struct FindDialog {
    DWORD thread;
    const std::vector<HWND>* skip;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND wnd, LPARAM lp)
{
    FindDialog* f = reinterpret_cast<FindDialog*>(lp);
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(wnd) &&
        std::find(f->skip->begin(), f->skip->end(), wnd) == f->skip->end()) {
        f->found = wnd;
        // Ends the enumeration at the first match, so one tick handles at most one dialog and
        // another waits for the next tick.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

ModalDriver::ModalDriver(std::function<void(HWND)> action, UINT periodMs) : m_action(std::move(action))
{
    s_current = this;
    m_timer = SetTimer(nullptr, 0, periodMs, &ModalDriver::OnTimer);
}

ModalDriver::~ModalDriver()
{
    if (m_timer) KillTimer(nullptr, m_timer);
    // A later instance may have taken over the pointer, and must then keep it.
    if (s_current == this) s_current = nullptr;
}

void CALLBACK ModalDriver::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_current) s_current->Poll();
}

void ModalDriver::Poll()
{
    FindDialog f = {GetCurrentThreadId(), &m_done, nullptr};
    EnumThreadWindows(f.thread, FindDialogProc, reinterpret_cast<LPARAM>(&f));
    if (!f.found) return;
    // Recorded before the action runs: if the action opens a modal loop of its own, ticks re-enter
    // Poll and would otherwise start it again on the same dialog.
    m_done.push_back(f.found);
    m_fired = true;
    ++m_count;
    m_action(f.found);
}

void ModalDriver::PressButton(HWND dlg, int id)
{
    HWND button = GetDlgItem(dlg, id);
    // Posted, not sent, so the action can return before the dialog handles the click.
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

std::string ModalDriver::ControlText(HWND dlg, int id)
{
    return WindowTextOf(GetDlgItem(dlg, id));
}

void ModalDriver::SetControlText(HWND dlg, int id, const std::string& text)
{
    SetDlgItemTextA(dlg, id, text.c_str());
}

std::vector<std::string> ModalDriver::TabTexts(HWND tabs)
{
    std::vector<std::string> out;
    const LRESULT n = tabs ? SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < n; ++i) {
        char text[128] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> ModalDriver::FrameTabTexts(HWND frame)
{
    return TabTexts(FindWindowExA(frame, nullptr, "SysTabControl32", nullptr));
}

std::string ModalDriver::WindowTextOf(HWND wnd)
{
    if (!wnd) return std::string();
    int n = GetWindowTextLengthA(wnd);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(wnd, &s[0], n + 1);
    // Cuts at the first zero, because the length asked for beforehand may exceed the text actually
    // copied.
    s.resize(static_cast<size_t>(lstrlenA(s.c_str())));
    return s;
}

MessageBoxCatcher::MessageBoxCatcher(int button) : m_button(button)
{
    s_current = this;
    m_hook = SetWindowsHookExA(WH_CBT, &MessageBoxCatcher::CbtProc, nullptr, GetCurrentThreadId());
    m_timer = SetTimer(nullptr, 0, 20, &MessageBoxCatcher::OnTimer);
}

MessageBoxCatcher::~MessageBoxCatcher()
{
    if (m_hook) UnhookWindowsHookEx(m_hook);
    if (m_timer) KillTimer(nullptr, m_timer);
    if (s_current == this) s_current = nullptr;
}

LRESULT CALLBACK MessageBoxCatcher::CbtProc(int code, WPARAM wp, LPARAM lp)
{
    // Only the handle is kept here, as the box is just about to be activated; its content is read
    // on a later tick.
    if (code == HCBT_ACTIVATE && s_current) {
        HWND wnd = reinterpret_cast<HWND>(wp);
        char cls[32] = {};
        GetClassNameA(wnd, cls, sizeof(cls));
        if (lstrcmpA(cls, "#32770") == 0 &&
            std::find(s_current->m_pending.begin(), s_current->m_pending.end(), wnd) == s_current->m_pending.end())
            s_current->m_pending.push_back(wnd);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

namespace {
BOOL CALLBACK FindIcon(HWND child, LPARAM lp)
{
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof(cls));
    if (lstrcmpiA(cls, "Static") != 0 || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<HICON*>(lp) = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    // Stops at the first icon control; without one the caller's icon stays null.
    return FALSE;
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM lp)
{
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof(cls));
    if (lstrcmpiA(cls, "Static") == 0) {
        std::string t = ModalDriver::WindowTextOf(child);
        if (!t.empty()) {
            std::string* out = reinterpret_cast<std::string*>(lp);
            // Texts of several static controls are joined by line breaks, in enumeration order.
            if (!out->empty()) *out += "\n";
            *out += t;
        }
    }
    return TRUE;
}
}  // namespace

void CALLBACK MessageBoxCatcher::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    MessageBoxCatcher* c = s_current;
    if (!c) return;
    while (!c->m_pending.empty()) {
        HWND wnd = c->m_pending.front();
        c->m_pending.erase(c->m_pending.begin());
        // A box closed before the tick is dropped without a record.
        if (!IsWindow(wnd)) continue;
        Box box;
        box.caption = ModalDriver::WindowTextOf(wnd);
        EnumChildWindows(wnd, CollectStatic, reinterpret_cast<LPARAM>(&box.text));
        EnumChildWindows(wnd, FindIcon, reinterpret_cast<LPARAM>(&box.icon));
        box.owner = GetWindow(wnd, GW_OWNER);
        c->m_boxes.push_back(box);
        HWND button = GetDlgItem(wnd, c->m_button);
        // Comes last because the click closes the box and destroys the controls read above.
        PostMessageA(wnd, WM_COMMAND, MAKEWPARAM(c->m_button, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
}
