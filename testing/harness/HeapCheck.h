// Validation of every heap of the process (with Wine's heap checking on, a
// damaged block shows here).
#pragma once
#include <windows.h>

namespace host {

inline bool HeapsValid()
{
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    return true;
}

}  // namespace host
