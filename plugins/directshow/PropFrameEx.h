// The capture plug-in's own tabbed property frame: one tab per property
// page, each page with its own object.
#pragma once
#include <windows.h>
#include <ocidl.h>

struct PROPFRAMEEX_PARAMS {
    ULONG cbStruct;
    HWND hwndOwner;
    int x;
    int y;
    LPCOLESTR lpszCaption;
    ULONG cPages;
    IUnknown** lplpUnk;
    const CLSID* lpPages;
    LCID lcid;
};

// Runs the modal frame: E_POINTER for no block, E_UNEXPECTED for a block of
// another size, E_INVALIDARG for an owner that is not a window, E_FAIL when
// the frame could not be shown, S_OK once it was shown and closed.
HRESULT ShowPropFrameEx(const PROPFRAMEEX_PARAMS* params);
