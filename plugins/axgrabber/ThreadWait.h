// Interim: waiting for a worker thread and holding the DLL for it.
#pragma once
#include <windows.h>
#include "ModuleLock.h"

inline void WaitForThread(HANDLE thread)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

inline HMODULE HoldModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(ModuleLock::Instance()), &module))
        return nullptr;
    return module;
}
