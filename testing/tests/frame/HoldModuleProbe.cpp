// A DLL that carries the thread-handle code the way a plug-in does, so that
// the reference HoldModule takes on its own module can be seen from outside.
#include <windows.h>
#include "CThreadHandle.h"
#include "ModuleLock.h"

extern "C" __declspec(dllexport) HMODULE ProbeHoldModule()
{
    return CThreadHandle::HoldModule();
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) ModuleLock::SetInstance(instance);
    return TRUE;
}
