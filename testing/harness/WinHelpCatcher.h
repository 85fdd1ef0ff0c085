// Catches WinHelp calls of this process: a window of the help engine's class
// "MS_WINHELP" to which WinHelp sends its request as WM_COPYDATA. While a
// catcher lives no help program is started. WinHelp looks the window up
// across the desktop, so test programs that catch help must not run at the
// same time (CTest resource lock "winhelp").
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class WinHelpCatcher {
public:
    WinHelpCatcher();
    ~WinHelpCatcher();
    WinHelpCatcher(const WinHelpCatcher&) = delete;
    WinHelpCatcher& operator=(const WinHelpCatcher&) = delete;

    struct Call {
        HWND caller;        // the window WinHelp was given
        UINT command;       // HELP_CONTEXT, ...
        unsigned long data; // the context id for HELP_CONTEXT
        std::string file;   // the help file ("" when none was given)
    };
    const std::vector<Call>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }
    HWND Handle() const { return m_wnd; }

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    void Record(HWND caller, const COPYDATASTRUCT* data);
    HWND m_wnd = nullptr;
    std::vector<Call> m_calls;
};
