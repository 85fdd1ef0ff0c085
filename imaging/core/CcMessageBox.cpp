/*
 * Sends each message box to the installed hook, or to MessageBoxA while the shared hook pointer is
 * null.
 */
#include "CcMessageBox.h"

namespace {
CcMessageBoxHook g_hook = nullptr;
}

int CcMessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (g_hook) return g_hook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

CcMessageBoxHook CcSetMessageBoxHook(CcMessageBoxHook hook)
{
    CcMessageBoxHook old = g_hook;
    g_hook = hook;
    return old;
}
