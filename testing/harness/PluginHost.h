// What the host does to find and drive plug-ins: the component category, creation
// by CLSID or ProgID, and small helpers for BSTR results and status texts.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "Plexane.h"
#include "PlexaneConst.h"
#include "ComPtr.h"
#include "Bstr.h"

namespace host {

// {ABEB86A1-0BD5-11D4-8AE1-00A0C9A580D6}
extern const GUID CATID_DeviceManagerPlugins;

// CLSIDs of the classes registered as implementing the plug-in category.
std::vector<CLSID> PluginClasses();
// Description of the category under locale 0x800 (empty when it does not exist).
std::wstring CategoryDescription();

HRESULT Create(REFCLSID clsid, ComPtr<IDevicePlugin>& out);
HRESULT CreateByProgId(const wchar_t* progId, ComPtr<IDevicePlugin>& out);

std::string Narrow(const wchar_t* s);
std::string Narrow(const Bstr& s);
std::wstring Widen(const std::string& s);
std::string GuidText(REFGUID g);

// Name and help string of a type library (either pointer may be NULL);
// the result of ITypeLib::GetDocumentation.
HRESULT LibraryDocumentation(ITypeLib* lib, std::string* name, std::string* doc);

// The text GetLastErrorText hands out now (it resets the kept text).
std::string LastText(IUnknown* plugin);

// Folder of the running executable, with a trailing backslash.
std::string ExeDir();

}  // namespace host
