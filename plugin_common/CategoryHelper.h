// Component-category helper: creates the category of the plug-ins and records
// which classes implement it.
#pragma once
#include <windows.h>
#include <comcat.h>

// {ABEB86A1-0BD5-11D4-8AE1-00A0C9A580D6}
inline const GUID CATID_DeviceManagerPlugins =
    {0xABEB86A1, 0x0BD5, 0x11D4, {0x8A, 0xE1, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};
inline const char kDeviceManagerPluginsDescription[] = "KVAX Device Manager Plugins";

class CCategoryHelper {
public:
    CCategoryHelper();
    virtual ~CCategoryHelper();
    CCategoryHelper(const CCategoryHelper&) = delete;
    CCategoryHelper& operator=(const CCategoryHelper&) = delete;

    // Each returns 0 on success and -1 on failure.
    int Create();
    int RegisterCategory(REFGUID catid, const char* description);
    int UnregisterCategory(REFGUID catid);
    int CategoryExists(REFGUID catid);
    int SetCategory(REFGUID catid);
    int RegisterImplementation(REFCLSID clsid);
    int UnregisterImplementation(REFCLSID clsid);
    // Number of classes fetched into classes (at most maxCount), or -1.
    int GetClasses(CLSID* classes, int maxCount);

    // Releases both manager pointers (the created flag goes with them).
    void ReleaseManager();

private:
    ICatRegister* m_register;
    ICatInformation* m_information;
    int m_created;
    GUID m_catid;
    int m_catidSet;
};

extern CCategoryHelper g_CategoryHelper;
