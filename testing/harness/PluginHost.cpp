/*
 * Finds, creates and questions COM plug-ins for a test host, and converts the texts that come
 * back. PluginClasses yields CLSIDs that Create can turn into objects, while CreateByProgId
 * resolves a name first and then takes the same path. Text results pass through Narrow, which uses
 * the process's ANSI code page. The COM calls rely on the calling thread having initialised COM
 * beforehand.
 */
#include "PluginHost.h"
#include <comcat.h>

namespace host {

const GUID CATID_DeviceManagerPlugins = {0xABEB86A1, 0x0BD5, 0x11D4, {0x8A, 0xE1, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};

std::vector<CLSID> PluginClasses()
{
    std::vector<CLSID> out;
    ComPtr<ICatInformation> info;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICatInformation, info.PutVoid())))
        return out;
    GUID cat = CATID_DeviceManagerPlugins;
    ComPtr<IEnumGUID> en;
    if (FAILED(info->EnumClassesOfCategories(1, &cat, 0, nullptr, en.Put())) || !en) return out;
    CLSID c;
    // One class is requested per call, so the loop ends at the first S_FALSE or error and keeps
    // what it has gathered.
    ULONG n = 0;
    while (en->Next(1, &c, &n) == S_OK && n == 1) out.push_back(c);
    return out;
}

std::wstring CategoryDescription()
{
    ComPtr<ICatInformation> info;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICatInformation, info.PutVoid())))
        return L"";
    GUID cat = CATID_DeviceManagerPlugins;
    LPWSTR desc = nullptr;
    if (FAILED(info->GetCategoryDesc(cat, 0x800, &desc))) return L"";
    std::wstring s = desc;
    CoTaskMemFree(desc);
    return s;
}

HRESULT Create(REFCLSID clsid, ComPtr<IDevicePlugin>& out)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDevicePlugin, out.PutVoid());
}

HRESULT CreateByProgId(const wchar_t* progId, ComPtr<IDevicePlugin>& out)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return Create(clsid, out);
}

std::string Narrow(const wchar_t* s)
{
    if (!s) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator: "abc" gives n = 4, a buffer of 4 and a final length of 3. When the
    // conversion fails n is 0, and the one-character buffer keeps &out[0] valid until the resize
    // empties it.
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::string Narrow(const Bstr& s) { return Narrow(s.Get()); }

std::wstring Widen(const std::string& s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &out[0], n);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::string GuidText(REFGUID g)
{
    wchar_t text[64];
    StringFromGUID2(g, text, 64);
    return Narrow(text);
}

std::string LastText(IUnknown* plugin)
{
    ComPtr<IPluginErrorText> err;
    // The bracketed texts let a test tell a failed query from an error text that is simply empty.
    if (!plugin || FAILED(plugin->QueryInterface(IID_IPluginErrorText, err.PutVoid()))) return "<no IPluginErrorText>";
    Bstr text;
    if (FAILED(err->GetLastErrorText(text.Put()))) return "<GetLastErrorText failed>";
    return Narrow(text);
}

std::string ExeDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    size_t p = s.find_last_of("\\/");
    return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

HRESULT LibraryDocumentation(ITypeLib* lib, std::string* name, std::string* doc)
{
    BSTR n = nullptr, d = nullptr;
    // Index -1 asks for the library itself rather than one of its types. Strings that were not
    // requested, or not delivered, stay null, which both Narrow and SysFreeString accept.
    HRESULT hr = lib->GetDocumentation(-1, name ? &n : nullptr, doc ? &d : nullptr, nullptr, nullptr);
    if (name) *name = Narrow(n);
    if (doc) *doc = Narrow(d);
    SysFreeString(n);
    SysFreeString(d);
    return hr;
}

}  // namespace host
