#include "WinHelpCatcher.h"
#include <cstring>

namespace {
const char kClass[] = "MS_WINHELP";

// The request WinHelp sends: a header, then the file name and the data.
#pragma pack(push, 1)
struct HelpRequest {
    WORD size;
    WORD command;
    LONG data;
    LONG reserved;
    WORD fileOffset;
    WORD dataOffset;
};
#pragma pack(pop)
static_assert(sizeof(HelpRequest) == 16, "help request header");
}  // namespace

WinHelpCatcher::WinHelpCatcher()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &WinHelpCatcher::WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // fails harmlessly when a catcher registered it before
    // A top-level window: WinHelp looks the class up with FindWindow.
    m_wnd = CreateWindowA(kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(m_wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WinHelpCatcher::~WinHelpCatcher()
{
    if (m_wnd) DestroyWindow(m_wnd);
}

LRESULT CALLBACK WinHelpCatcher::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COPYDATA) {
        WinHelpCatcher* self = reinterpret_cast<WinHelpCatcher*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (self) self->Record(reinterpret_cast<HWND>(wp), reinterpret_cast<const COPYDATASTRUCT*>(lp));
        return TRUE;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

void WinHelpCatcher::Record(HWND caller, const COPYDATASTRUCT* cds)
{
    if (!cds || !cds->lpData || cds->cbData < sizeof(HelpRequest)) return;
    const BYTE* bytes = static_cast<const BYTE*>(cds->lpData);
    HelpRequest h;
    memcpy(&h, bytes, sizeof(h));
    Call call;
    call.caller = caller;
    call.command = h.command;
    call.data = static_cast<unsigned long>(h.data);
    // The file name follows the header; its offset is set only when a file was given.
    DWORD end = cds->cbData;
    DWORD fileEnd = h.dataOffset >= sizeof(HelpRequest) && h.dataOffset < end ? h.dataOffset : end;
    if (h.fileOffset == sizeof(HelpRequest) && fileEnd > sizeof(HelpRequest)) {
        const char* s = reinterpret_cast<const char*>(bytes + sizeof(HelpRequest));
        call.file.assign(s, strnlen(s, fileEnd - sizeof(HelpRequest)));
    }
    m_calls.push_back(call);
}
