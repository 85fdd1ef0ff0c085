// The one place where the imaging library shows a message box.
#pragma once
#include <windows.h>

// Shows a modal message box (MessageBoxA) unless a hook is installed, in which
// case the hook gets the same arguments and its result is returned instead.
int CcMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Replaces the hook (NULL restores real boxes); returns the previous one.
typedef int (*CcMessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
CcMessageBoxHook CcSetMessageBoxHook(CcMessageBoxHook hook);
