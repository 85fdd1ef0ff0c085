// Replaces, while it lives, the address through which this test program's
// own code (and the static libraries linked into it) calls one function of
// a system DLL: the entry of the program's import table. Lets a test count
// or record calls such as GetDC/ReleaseDC or ClipCursor that leave no trace
// it could read back.
#pragma once
#include <windows.h>
#include <cstring>

namespace host {

class ImportHook {
public:
    // dll as named in the import table (compared without case), function by
    // name; replacement must have the function's exact type.
    ImportHook(const char* dll, const char* function, void* replacement)
    {
        m_slot = Find(dll, function);
        if (!m_slot) return;
        m_original = *m_slot;
        Write(replacement);
    }
    ~ImportHook()
    {
        if (m_slot) Write(m_original);
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    // Whether the program imports the function (else nothing is replaced).
    bool Installed() const { return m_slot != nullptr; }
    // The function the entry held before.
    void* Original() const { return m_original; }

private:
    static void** Find(const char* dll, const char* function)
    {
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress) return nullptr;
        for (const IMAGE_IMPORT_DESCRIPTOR* d =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
             d->Name; ++d) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
            const IMAGE_THUNK_DATA* names =
                reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
            IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const IMAGE_IMPORT_BY_NAME* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
        return nullptr;
    }
    void Write(void* value)
    {
        DWORD old = 0;
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &old);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof(void*), old, &old);
    }

    void** m_slot = nullptr;
    void* m_original = nullptr;
};

}  // namespace host
