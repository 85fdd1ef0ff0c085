// Runs the four graph dialogs in a process of its own and reports by exit
// code whether they ran: "present" expects each dialog to open (it is closed
// at once), "absent" expects -1 from each and no window at all.
#include <windows.h>
#include <cstdio>
#include <cstring>

#include "CcGraph.h"
#include "CcMessageBox.h"

namespace {

int g_created = 0;

LRESULT CALLBACK Cbt(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) ++g_created;
    if (code == HCBT_ACTIVATE) PostMessageA(reinterpret_cast<HWND>(wp), WM_CLOSE, 0, 0);
    return CallNextHookEx(nullptr, code, wp, lp);
}

int Silent(HWND, const char*, const char*, UINT)
{
    return IDOK;
}

DWORD WINAPI Watchdog(LPVOID)
{
    Sleep(30000);
    std::fprintf(stderr, "probe: the dialogs did not finish\n");
    ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv)
{
    bool present = argc > 1 && std::strcmp(argv[1], "present") == 0;
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    CcSetMessageBoxHook(Silent);
    HHOOK hook = SetWindowsHookExA(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
    int results[4];
    {
        CcGraph graph;
        results[0] = graph.DoTitleDialog();
        results[1] = graph.DoXYMinMaxDialog();
        results[2] = graph.DoGridMarkingsDialog();
        results[3] = graph.DoLineStyleDialog();
    }
    UnhookWindowsHookEx(hook);
    std::printf("probe: results %d %d %d %d, windows created %d\n", results[0], results[1], results[2], results[3],
                g_created);
    int want = present ? 0 : -1;
    for (int r : results)
        if (r != want) return 1;
    if (present ? g_created < 4 : g_created != 0) return 2;
    return 0;
}
