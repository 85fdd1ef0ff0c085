/*
 * A thread timer drives a small state machine through two nested modal dialogs. Each tick reaches
 * the live object through s_current, finds the dialogs afresh and takes at most one step. The
 * timer and the window search both belong to the calling thread, so create the driver on the
 * thread that will show the dialogs, before they open, and keep one alive at a time.
 */
#include "BrowseDriver.h"
#include "ModalDriver.h"

BrowseDriver* BrowseDriver::s_current = nullptr;

BrowseDriver::BrowseDriver(int browseId, int pathId, std::string fileDialogTitle, std::string pick, int finalButton)
    : m_browseId(browseId), m_pathId(pathId), m_title(std::move(fileDialogTitle)), m_pick(std::move(pick)),
      m_final(finalButton)
{
    s_current = this;
    m_timer = SetTimer(nullptr, 0, 30, &BrowseDriver::Tick);
}

BrowseDriver::~BrowseDriver()
{
    KillTimer(nullptr, m_timer);
    s_current = nullptr;
}

void CALLBACK BrowseDriver::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_current) s_current->Poll();
}

BOOL CALLBACK BrowseDriver::Find(HWND wnd, LPARAM lp)
{
    BrowseDriver* d = reinterpret_cast<BrowseDriver*>(lp);
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(wnd)) return TRUE;
    // The Browse button is tested first, so the settings dialog is recognised whatever its
    // caption.
    if (GetDlgItem(wnd, d->m_browseId)) d->m_settings = wnd;
    else if (ModalDriver::WindowTextOf(wnd) == d->m_title) d->m_file = wnd;
    return TRUE;
}

void BrowseDriver::Poll()
{
    m_settings = m_file = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &BrowseDriver::Find, reinterpret_cast<LPARAM>(this));
    if (state == 0 && m_settings) {
        pathBefore = ModalDriver::ControlText(m_settings, m_pathId);
        // Posted, not sent: a sent click would return only after the modal file dialog closed,
        // with state still 0.
        PostMessageA(m_settings, WM_COMMAND, MAKEWPARAM(m_browseId, BN_CLICKED), 0);
        state = 1;
    } else if (state == 1 && m_file) {
        fileDialogTitle = ModalDriver::WindowTextOf(m_file);
        filterText = ModalDriver::ControlText(m_file, 0x470);  // file-type combo
        SetDlgItemTextA(m_file, 0x47C, m_pick.c_str());         // file-name combo
        PostMessageA(m_file, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        state = 2;
    } else if (state == 2 && !m_file && m_settings) {
        pathAfter = ModalDriver::ControlText(m_settings, m_pathId);
        // The pick must differ from the old path, or state stays at 2.
        if (pathAfter != pathBefore) {
            PostMessageA(m_settings, WM_COMMAND, MAKEWPARAM(m_final, BN_CLICKED), 0);
            state = 3;
        }
    }
}
