// Registration of the KVAQN plug-in's pages: the keys regsvr32 left for the
// General page, and the registry scripts of all three pages as the DLL
// carries them.
#include "KvaqnPageFixture.h"

using namespace kvaqn_pages;

namespace {

// Checks the plug-in's registration in two places against fixed text. One test looks up the
// General page's keys under HKEY_CLASSES_ROOT through Value and KeyExists, so it needs a DLL that
// is already registered. The other takes the registry scripts out of the DLL's resources with
// Script and compares each, character for character, with the text PageScript builds. Nothing here
// writes to the registry, and the helpers report a failed lookup in their return value instead of
// failing the test themselves.
const char kGeneralClsidText[] = "{F9D654B1-492C-11d4-8B05-00A0C9A580D6}";
const char kGeneralDescription[] = "KV-Active Ostrane (TM) General Property Page";

// The default value (name null) or a named value of HKCR\path; "<none>"
// when the key or value is missing.
std::string Value(const std::string& path, const char* name = nullptr)
{
    char data[1024] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // A value of another type, REG_EXPAND_SZ included, counts as missing too.
    return r == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : std::string("<none>");
}

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A registry script the plug-in DLL carries, as text.
std::string Script(int id)
{
    // Loaded as a data file, the DLL is mapped without running its code.
    HMODULE dll = LoadLibraryExA("KvaqnPlugin.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!dll) return "<no dll>";
    std::string text = "<none>";
    HRSRC found = FindResourceA(dll, MAKEINTRESOURCEA(id), "REGISTRY");
    HGLOBAL loaded = found ? LoadResource(dll, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    // The length comes from the resource, whose text need not end in a null. The copy must be made
    // before FreeLibrary unmaps the data.
    if (data) text.assign(data, SizeofResource(dll, found));
    FreeLibrary(dll);
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The script of a page whose version-independent key holds only CurVer.
std::string PageScript(const std::string& progId, const std::string& viKey, const std::string& clsid,
                       const std::string& description, const std::string& model)
{
    // Tabs and line ends count in the comparison. There is no line end after the last brace
    // because Script trims it.
    return "HKCR\n{\n\t" + progId + ".1 = s '" + description + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t}\n\t" +
           viKey + " = s '" + description + "'\n\t{\n\t\tCurVer = s '" + progId + ".1'\n\t}\n" +
           "\tNoRemove CLSID\n\t{\n\t\tForceRemove " + clsid + " = s '" + description + "'\n\t\t{\n" +
           "\t\t\tForceRemove 'Programmable'\n\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n" +
           "\t\t\t\tval ThreadingModel = s '" + model + "'\n\t\t\t}\n\t\t}\n\t}\n}";
}

}  // namespace

TEST(KvaqnPageRegistrationTest, GeneralPageKeys)
{
    const std::string clsidKey = std::string("CLSID\\") + kGeneralClsidText;
    EXPECT_EQ(Value(clsidKey), kGeneralDescription);
    EXPECT_EQ(Value(clsidKey + "\\InprocServer32", "ThreadingModel"), "both");
    std::string server = Value(clsidKey + "\\InprocServer32");
    ASSERT_GE(server.size(), 15u);
    EXPECT_EQ(server.substr(server.size() - 15), "KvaqnPlugin.dll");
    EXPECT_TRUE(KeyExists(clsidKey + "\\Programmable"));
    for (const char* absent : {"ProgID", "VersionIndependentProgID", "TypeLib"})
        EXPECT_FALSE(KeyExists(clsidKey + "\\" + absent)) << absent;

    EXPECT_EQ(Value("KvaqnPlugin.KvaqnGeneralPage.1"), kGeneralDescription);
    EXPECT_EQ(Value("KvaqnPlugin.KvaqnGeneralPage.1\\CLSID"), kGeneralClsidText);
    EXPECT_EQ(Value("KVAQNFG.KvaqnGeneralPage"), kGeneralDescription);
    EXPECT_EQ(Value("KVAQNFG.KvaqnGeneralPage\\CurVer"), "KvaqnPlugin.KvaqnGeneralPage.1");
    EXPECT_FALSE(KeyExists("KVAQNFG.KvaqnGeneralPage\\CLSID"));
    // The version-independent name starts with KVAQNFG, so the KvaqnPlugin name must exist with
    // its .1 only.
    EXPECT_FALSE(KeyExists("KvaqnPlugin.KvaqnGeneralPage"));
    // A page never enters the plug-ins' component category.
    EXPECT_FALSE(KeyExists(clsidKey + "\\Implemented Categories"));
}

TEST(KvaqnPageRegistrationTest, ScriptsOfTheThreePages)
{
    EXPECT_EQ(Script(104), PageScript("KvaqnPlugin.KvaqnGeneralPage", "KVAQNFG.KvaqnGeneralPage",
                                      kGeneralClsidText, kGeneralDescription, "both"));
    // Unlike the General page, this one and the Input page use one name for both keys, and the
    // apartment model.
    EXPECT_EQ(Script(103), PageScript("KvaqnPlugin.KvaqnSpatialPage", "KvaqnPlugin.KvaqnSpatialPage",
                                      "{7959FE16-4DB8-4151-90E7-1806BC89D27D}",
                                      "KV-Active Ostrane (TM) Spatial Property Page", "Apartment"));
    EXPECT_EQ(Script(105), PageScript("KvaqnPlugin.KvaqnInputPage", "KvaqnPlugin.KvaqnInputPage",
                                      "{5F3EE605-9B87-4838-932F-E1F41B39CCA6}",
                                      "KV-Active Ostrane (TM) Input Property Page", "Apartment"));
}
