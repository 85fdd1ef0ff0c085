// Board detection: the boards are the enabled subkeys of the QNIMG driver
// services (not those marked MONO) under HKLM\System\CurrentControlSet\Services.
#include "CKvaqnPluginImpl.h"
#include <cstring>

namespace {

const char kServicesKey[] = "System\\CurrentControlSet\\Services";
const DWORD kNameRoom = 40;

bool HasValue(HKEY key, const char* name)
{
    return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Closes a registry key when it goes out of scope.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() { if (m_key) RegCloseKey(m_key); }
    HKEY* Put() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

long CKvaqnPluginImpl::ScanDevices()
{
    RegKey services;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                      services.Put()) != ERROR_SUCCESS)
        return -1;
    for (DWORD index = 0;; ++index) {
        char name[kNameRoom];
        DWORD length = kNameRoom;
        const LONG e = RegEnumKeyExA(services.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) return 0;
        // A service whose name does not fit is none of ours: go on.
        if (e == ERROR_MORE_DATA) continue;
        if (e != ERROR_SUCCESS) return -1;
        // A service key this user may not read holds no board of ours: go on.
        RegKey service;
        if (RegOpenKeyExA(services.Get(), name, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, service.Put()) !=
            ERROR_SUCCESS)
            continue;
        if (HasValue(service.Get(), "QNIMG") && !HasValue(service.Get(), "MONO") &&
            ScanServiceKey(name, service.Get()) < 0)
            return -1;
    }
}

long CKvaqnPluginImpl::ScanServiceKey(const char*, HKEY serviceKey)
{
    for (DWORD index = 0;; ++index) {
        char name[kNameRoom];
        DWORD length = kNameRoom;
        const LONG e = RegEnumKeyExA(serviceKey, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) return 0;
        // A board name that does not fit could not be opened by the control.
        if (e == ERROR_MORE_DATA) continue;
        if (e != ERROR_SUCCESS) return -1;
        if (strcmp(name, "Enum") == 0) continue;
        RegKey board;
        if (RegOpenKeyExA(serviceKey, name, 0, KEY_QUERY_VALUE, board.Put()) != ERROR_SUCCESS) continue;
        DWORD enable = 0;
        DWORD size = sizeof(enable);
        const LONG r = RegQueryValueExA(board.Get(), "Enable", nullptr, nullptr, reinterpret_cast<BYTE*>(&enable),
                                        &size);
        if (r == ERROR_SUCCESS && size == sizeof(enable) && enable != 0 && m_deviceNames.Add(name) != 0) return -1;
    }
}
