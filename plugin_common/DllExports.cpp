// The DLL entry point and the four exported functions of every plug-in.
#include "PluginModule.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Init and Term run under the loader lock, so they must not wait for other threads.
        PluginModule::Init(g_pluginModule, instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        PluginModule::Term(g_pluginModule);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // COM may unload the DLL on S_OK, so objects and LockServer calls keep the count above zero;
    // class objects do not count.
    return ModuleLock::Count() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out)
{
    return PluginModule::GetClassObject(g_pluginModule, clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return PluginModule::RegisterServer(g_pluginModule);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return PluginModule::UnregisterServer(g_pluginModule);
}
