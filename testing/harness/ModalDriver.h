// Drives modal dialogs and message boxes from inside their modal loop.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// Runs action once on the first visible dialog ("#32770") of this thread that
// appears while the driver lives. A thread timer fires inside any modal loop.
class ModalDriver {
public:
    // action gets the dialog; it fills controls and ends the dialog (e.g. PressButton).
    explicit ModalDriver(std::function<void(HWND)> action, UINT periodMs = 20);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool Fired() const { return m_fired; }
    // Dialogs seen after the first one are handled as well (e.g. an error box
    // after OK); each gets action again.
    int Count() const { return m_count; }

    static void PressButton(HWND dlg, int id);
    static std::string ControlText(HWND dlg, int id);
    static LONG ControlStyle(HWND dlg, int id) { return GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE); }
    static void SetControlText(HWND dlg, int id, const std::string& text);
    static std::string WindowTextOf(HWND wnd);
    // The item texts of a tab control, left to right.
    static std::vector<std::string> TabTexts(HWND tabs);
    // Those of a property frame's tabs (none when it has no tab control).
    static std::vector<std::string> FrameTabTexts(HWND frame);

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Poll();
    std::function<void(HWND)> m_action;
    UINT_PTR m_timer = 0;
    bool m_fired = false;
    int m_count = 0;
    std::vector<HWND> m_done;
    static ModalDriver* s_current;
};

// Catches the message boxes of this thread: records caption and text, then
// presses a button (IDOK unless told otherwise).
class MessageBoxCatcher {
public:
    explicit MessageBoxCatcher(int button = IDOK);
    ~MessageBoxCatcher();
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

    struct Box {
        std::string caption;
        std::string text;
        HWND owner = nullptr;   // the window that owns the box
        HICON icon = nullptr;   // the icon shown (LoadIcon(nullptr, IDI_...)), null for none
    };
    const std::vector<Box>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wp, LPARAM lp);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    HHOOK m_hook = nullptr;
    UINT_PTR m_timer = 0;
    int m_button;
    std::vector<Box> m_boxes;
    std::vector<HWND> m_pending;
    static MessageBoxCatcher* s_current;
};
