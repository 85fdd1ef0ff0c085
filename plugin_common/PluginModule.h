// Module frame of a plug-in DLL: the object map, class-object cache and the
// register and unregister steps. Each deliverable declares its map with
// KV_PLUGIN_MODULE; DllExports.cpp turns it into the four exports.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include "ComObject.h"

struct ObjectMapEntry {
    const CLSID* clsid;
    UINT registryScript;                           // "REGISTRY" resource id
    HRESULT (*createClassObject)(REFIID, void**);  // makes the class factory
    IUnknown* cachedClassObject;                   // made on first use, kept until detach
};

#define KV_OBJECT_ENTRY(clsid, script, Class) \
    { &clsid, script, &ClassFactory<Class>::CreateFactory, nullptr }
#define KV_OBJECT_ENTRY_SINGLETON(clsid, script, Class) \
    { &clsid, script, &SingletonClassFactory<Class>::CreateFactory, nullptr }

struct PluginModuleInfo {
    ObjectMapEntry* map;
    int count;
    const GUID* libid;
    const CLSID* pluginClass;  // the class that enters the component category
};

// Defined by each deliverable (KV_PLUGIN_MODULE).
extern PluginModuleInfo g_pluginModule;

#define KV_PLUGIN_MODULE(map, libid, pluginClsid) \
    PluginModuleInfo g_pluginModule = { map, static_cast<int>(sizeof(map) / sizeof(map[0])), &libid, &pluginClsid };

namespace PluginModule {
void Init(PluginModuleInfo& info, HINSTANCE instance);
void Term(PluginModuleInfo& info);
HRESULT GetClassObject(PluginModuleInfo& info, REFCLSID clsid, REFIID iid, void** out);
HRESULT RegisterServer(PluginModuleInfo& info);
HRESULT UnregisterServer(PluginModuleInfo& info);
// Full path of the module (the DLL) as wide text.
bool ModulePath(wchar_t* path, DWORD room);
}
