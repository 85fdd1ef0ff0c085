// Points one module's imported function at a replacement for a scope, by
// rewriting the module's import address table (the slots that hold the
// function's address), so that a test can make a system call fail inside a
// plug-in DLL, for example an allocation, or count or record calls of the
// test program's own code (GetDC/ReleaseDC, ClipCursor) that leave no trace
// it could read back.
#pragma once
#include <windows.h>
#include <vector>

namespace host {

class ImportPatch {
public:
    // module: the DLL whose imports change; dll/name: the function it imports.
    // replacement must have the function's exact type.
    ImportPatch(HMODULE module, const char* dll, const char* name, void* replacement)
    {
        HMODULE exporter = GetModuleHandleA(dll);
        void* target = exporter ? reinterpret_cast<void*>(GetProcAddress(exporter, name)) : nullptr;
        m_original = target;
        if (!module || !target) return;
        auto* base = reinterpret_cast<BYTE*>(module);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress) return;
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
            for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); slot->u1.Function; ++slot) {
                if (reinterpret_cast<void*>(slot->u1.Function) != target) continue;
                m_slots.push_back({slot, target});
                Write(slot, replacement);
            }
        }
    }
    // The same for the test program itself (and the static libraries linked
    // into it).
    ImportPatch(const char* dll, const char* name, void* replacement)
        : ImportPatch(GetModuleHandleA(nullptr), dll, name, replacement)
    {
    }
    ~ImportPatch()
    {
        for (const Slot& s : m_slots) Write(s.slot, s.original);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // Whether any slot was found and changed.
    bool Active() const { return !m_slots.empty(); }
    // The function the slots held before.
    void* Original() const { return m_original; }

private:
    struct Slot {
        IMAGE_THUNK_DATA* slot;
        void* original;
    };
    static void Write(IMAGE_THUNK_DATA* slot, void* value)
    {
        DWORD old = 0;
        VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old);
        slot->u1.Function = reinterpret_cast<ULONG_PTR>(value);
        VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
    }
    std::vector<Slot> m_slots;
    void* m_original = nullptr;
};

}  // namespace host
