/*
 * Registers and unregisters the plug-in DLL and serves its class factories from the object map.
 * Init must run before GetClassObject, because it sets the instance that ModulePath reads and
 * creates the lock guarding the factory cache; Term undoes the cache and the lock. Registration
 * runs the script of each map entry, then the type library, then the component category, and
 * unregistration takes the same order.
 */
#include "PluginModule.h"
#include "CategoryHelper.h"
#include "ComPtr.h"
#include "Registrar.h"
#include <oleauto.h>
#include <olectl.h>
#include <cwchar>

namespace {

CRITICAL_SECTION g_classObjectLock;
// Makes Term do nothing before Init or when called a second time.
bool g_lockReady = false;

// Runs one REGISTRY script of this module through the platform's registrar.
HRESULT RunScript(UINT id, bool reg)
{
    wchar_t path[MAX_PATH];
    if (!PluginModule::ModulePath(path, MAX_PATH)) return E_FAIL;
    ComPtr<IRegistrar> registrar;
    HRESULT hr = CoCreateInstance(CLSID_KvRegistrar, nullptr, CLSCTX_INPROC_SERVER, IID_KvIRegistrar,
                                  registrar.PutVoid());
    if (FAILED(hr)) return hr;
    // The replacement has to be in place before the script runs, since the script may name the
    // DLL's path through it.
    hr = registrar->AddReplacement(L"MODULE", path);
    if (FAILED(hr)) return hr;
    return reg ? registrar->ResourceRegister(path, id, L"REGISTRY")
               : registrar->ResourceUnregister(path, id, L"REGISTRY");
}

// Loads the module's type library from its resource, else from the ".tlb" beside it.
HRESULT LoadModuleTypeLib(ITypeLib** lib, wchar_t* loadedFrom, DWORD room)
{
    // The path is edited in place, so on success loadedFrom names the file that was really loaded,
    // DLL or ".tlb".
    if (!PluginModule::ModulePath(loadedFrom, room)) return E_FAIL;
    HRESULT hr = LoadTypeLib(loadedFrom, lib);
    if (SUCCEEDED(hr)) return hr;
    wchar_t* dot = wcsrchr(loadedFrom, L'.');
    wchar_t* sep = nullptr;
    for (wchar_t* p = loadedFrom; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') sep = p;
    // Only a dot after the last separator starts an extension: "C:\a.b\plug" is not cut, while
    // "C:\a.b\plug.dll" becomes "C:\a.b\plug".
    if (dot && (!sep || dot > sep)) *dot = 0;
    // Five more characters are needed: four for ".tlb" and one for the terminator.
    if (wcslen(loadedFrom) + 5 > room) return E_FAIL;
    wcscat(loadedFrom, L".tlb");
    return LoadTypeLib(loadedFrom, lib);
}

HRESULT RegisterTypeLibrary()
{
    wchar_t path[MAX_PATH + 8];
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(lib.Put(), path, MAX_PATH + 8);
    if (FAILED(hr)) return hr;
    wchar_t helpDir[MAX_PATH + 8];
    wcscpy(helpDir, path);
    wchar_t* sep = nullptr;
    for (wchar_t* p = helpDir; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') sep = p;
    // Cuts the path to its folder, so "C:\x\plug.dll" gives "C:\x"; without a separator the help
    // directory is empty.
    if (sep) *sep = 0; else helpDir[0] = 0;
    return RegisterTypeLib(lib.Get(), path, helpDir);
}

HRESULT UnregisterTypeLibrary()
{
    wchar_t path[MAX_PATH + 8];
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(lib.Put(), path, MAX_PATH + 8);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = lib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    typedef HRESULT(WINAPI * UnRegisterTypeLibFn)(REFGUID, WORD, WORD, LCID, SYSKIND);
    // The function is looked up at run time, and its absence becomes E_FAIL rather than a failure
    // to load this DLL.
    HMODULE oleaut = GetModuleHandleA("oleaut32.dll");
    auto fn = oleaut ? reinterpret_cast<UnRegisterTypeLibFn>(
                           reinterpret_cast<void*>(GetProcAddress(oleaut, "UnRegisterTypeLib")))
                     : nullptr;
    hr = fn ? fn(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind) : E_FAIL;
    lib->ReleaseTLibAttr(attr);
    return hr;
}

// key needs room for at least 45 characters: 6 for the prefix, 38 for the braced GUID and the
// terminator.
bool ClassKeyName(REFCLSID clsid, wchar_t* key)
{
    wchar_t text[64];
    if (!StringFromGUID2(clsid, text, 64)) return false;
    wcscpy(key, L"CLSID\\");
    wcscat(key, text);
    return true;
}

// True when HKCR\CLSID\{clsid} exists.
bool ClassKeyExists(REFCLSID clsid)
{
    wchar_t key[96];
    if (!ClassKeyName(clsid, key)) return false;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

}  // namespace

namespace PluginModule {

bool ModulePath(wchar_t* path, DWORD room)
{
    DWORD n = GetModuleFileNameW(ModuleLock::Instance(), path, room);
    // A path that does not fit is cut and reported as n equal to room, so it counts as a failure
    // here.
    return n > 0 && n < room;
}

void Init(PluginModuleInfo&, HINSTANCE instance)
{
    ModuleLock::SetInstance(instance);
    InitializeCriticalSection(&g_classObjectLock);
    g_lockReady = true;
}

void Term(PluginModuleInfo& info)
{
    if (!g_lockReady) return;
    // The map's own references are dropped while the lock still exists; clearing each pointer
    // leaves no stale factory in the map.
    for (int i = 0; i < info.count; ++i) {
        if (info.map[i].cachedClassObject) {
            info.map[i].cachedClassObject->Release();
            info.map[i].cachedClassObject = nullptr;
        }
    }
    DeleteCriticalSection(&g_classObjectLock);
    g_lockReady = false;
}

HRESULT GetClassObject(PluginModuleInfo& info, REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    for (int i = 0; i < info.count; ++i) {
        ObjectMapEntry& e = info.map[i];
        if (!IsEqualCLSID(clsid, *e.clsid)) continue;
        HRESULT hr = S_OK;
        // Held over both the test and the creation, so two threads asking at once share one
        // factory.
        EnterCriticalSection(&g_classObjectLock);
        if (!e.cachedClassObject)
            hr = e.createClassObject(IID_IUnknown, reinterpret_cast<void**>(&e.cachedClassObject));
        LeaveCriticalSection(&g_classObjectLock);
        if (FAILED(hr)) return hr;
        // The map keeps its reference until Term; the caller gets its own from QueryInterface.
        return e.cachedClassObject->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServer(PluginModuleInfo& info)
{
    for (int i = 0; i < info.count; ++i) {
        HRESULT hr = RunScript(info.map[i].registryScript, true);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = RegisterTypeLibrary();
    if (FAILED(hr)) return hr;

    // Stays the answer unless the category steps below all return 0.
    hr = SELFREG_E_CLASS;
    if (g_CategoryHelper.Create() == 0) {
        int r = g_CategoryHelper.CategoryExists(CATID_DeviceManagerPlugins) == 0
                    ? g_CategoryHelper.SetCategory(CATID_DeviceManagerPlugins)
                    : g_CategoryHelper.RegisterCategory(CATID_DeviceManagerPlugins,
                                                        kDeviceManagerPluginsDescription);
        if (r == 0 && g_CategoryHelper.RegisterImplementation(*info.pluginClass) == 0) hr = S_OK;
    }
    g_CategoryHelper.ReleaseManager();
    return hr;
}

HRESULT UnregisterServer(PluginModuleInfo& info)
{
    // Script and type library results are ignored, so a partly registered module still has its
    // remaining entries removed.
    for (int i = 0; i < info.count; ++i) RunScript(info.map[i].registryScript, false);
    UnregisterTypeLibrary();

    HRESULT hr = SELFREG_E_CLASS;
    if (g_CategoryHelper.Create() == 0 && g_CategoryHelper.SetCategory(CATID_DeviceManagerPlugins) == 0) {
        // Once the scripts have removed the class key, its category entry went with it.
        if (g_CategoryHelper.UnregisterImplementation(*info.pluginClass) == 0 ||
            !ClassKeyExists(*info.pluginClass))
            hr = S_OK;
    }
    g_CategoryHelper.ReleaseManager();
    // A registrar that keeps a ForceRemove key because of subkeys its script
    // does not name ("Implemented Categories") leaves the class key behind.
    wchar_t key[96];
    // Done only after the category step has succeeded, and with a tree delete because the key may
    // still hold subkeys.
    if (SUCCEEDED(hr) && ClassKeyExists(*info.pluginClass) && ClassKeyName(*info.pluginClass, key))
        RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
    return hr;
}

}  // namespace PluginModule
