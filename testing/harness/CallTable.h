// A table of plug-in calls, each with the result it must give and the status
// text it must leave behind, and the registry reader of the registration
// tests. P is a test's plug-in type, with Text() giving the kept text.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

namespace host {

template <class P>
struct Call {
    const char* what;
    std::function<HRESULT(P&)> call;
    HRESULT hr;
    const char* text;
};

template <class T>
struct Same {
    using type = T;
};

// P comes from the plug-in alone, so a braced table converts.
template <class P>
void CheckCalls(P& p, const std::vector<Call<typename Same<P>::type>>& calls)
{
    for (const Call<P>& c : calls) {
        EXPECT_EQ(c.call(p), c.hr) << c.what;
        EXPECT_EQ(p.Text(), c.text) << c.what;
    }
}

// A value under HKEY_CLASSES_ROOT ("<missing>" or "<no value>" when absent).
inline std::string RegValue(const std::string& key, const char* name = nullptr)
{
    HKEY h;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<missing>";
    char buf[512] = {};
    DWORD size = sizeof(buf) - 1, type = 0;
    LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

}  // namespace host
