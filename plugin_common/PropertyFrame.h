// The modal property frame over one object, as the plug-ins show their
// settings: no caption, at the owner's origin, the system locale, no initial
// property. The frame's result is not looked at.
#pragma once
#include <windows.h>
#include <olectl.h>

inline void ShowPropertyFrame(HWND owner, IUnknown* object, const CLSID* pages, ULONG count)
{
    IUnknown* objects[] = {object};
    OCPFIPARAMS frame = {};
    frame.cbStructSize = sizeof(OCPFIPARAMS);
    frame.hWndOwner = owner;
    frame.lpszCaption = L"";
    frame.cObjects = 1;
    frame.lplpUnk = objects;
    frame.cPages = count;
    frame.lpPages = const_cast<CLSID*>(pages);
    frame.lcid = LOCALE_SYSTEM_DEFAULT;
    frame.dispidInitialProperty = DISPID_UNKNOWN;
    OleCreatePropertyFrameIndirect(&frame);
}
