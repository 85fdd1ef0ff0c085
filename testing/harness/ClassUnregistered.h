// Removes one class's key under HKCR\CLSID for a scope and lets the DLL that
// serves it register itself again afterwards (the DLL is kept loaded
// meanwhile). Tests that use it change the registry and run alone.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace host {

class ClassUnregistered {
public:
    // dll: the DLL's file name; clsid: the CLSID text in braces.
    ClassUnregistered(const char* dll, const char* clsid) : m_module(LoadLibraryA(dll))
    {
        EXPECT_TRUE(m_module) << dll;
        const std::string key = std::string("CLSID\\") + clsid;
        EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()), ERROR_SUCCESS) << clsid;
    }
    ~ClassUnregistered()
    {
        using Register = HRESULT(STDAPICALLTYPE*)();
        Register reg =
            reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllRegisterServer")));
        EXPECT_TRUE(reg && reg() == S_OK);
        FreeLibrary(m_module);
    }
    ClassUnregistered(const ClassUnregistered&) = delete;
    ClassUnregistered& operator=(const ClassUnregistered&) = delete;

private:
    HMODULE m_module;
};

}  // namespace host
