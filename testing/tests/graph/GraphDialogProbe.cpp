/*
 * Runs a new graph's modal dialogs unattended. A hook on the calling thread counts windows as they
 * are created and posts WM_CLOSE to whichever is activated, while message boxes are answered with
 * IDOK unseen. Both hooks are taken out before the count is handed over.
 */
#include <windows.h>

#include "CcGraph.h"
#include "CcMessageBox.h"
#include "GraphDialogProbe.h"

namespace {

int g_created = 0;

LRESULT CALLBACK Cbt(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) ++g_created;
    // Posted, not sent: activation is still in progress inside the hook.
    if (code == HCBT_ACTIVATE) PostMessageA(reinterpret_cast<HWND>(wp), WM_CLOSE, 0, 0);
    return CallNextHookEx(nullptr, code, wp, lp);
}

int Silent(HWND, const char*, const char*, UINT)
{
    return IDOK;
}

}  // namespace

extern "C" void ProbeGraphDialogs(GraphDialogProbeResult* out)
{
    g_created = 0;
    CcMessageBoxHook old = CcSetMessageBoxHook(Silent);
    HHOOK hook = SetWindowsHookExA(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
    {
        CcGraph graph;
        out->results[0] = graph.DoTitleDialog();
        out->results[1] = graph.DoXYMinMaxDialog();
        out->results[2] = graph.DoGridMarkingsDialog();
        out->results[3] = graph.DoLineStyleDialog();
    }
    UnhookWindowsHookEx(hook);
    CcSetMessageBoxHook(old);
    out->windows = g_created;
}
