// Owning wrapper for a BSTR.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <utility>

// Owns one BSTR and frees it on destruction or replacement, unless Detach or a move passes it on.
// Copies use the stored length, so embedded null characters survive. A null and an empty string
// differ for operator bool but not for Empty.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* s) : m_s(s ? SysAllocString(s) : nullptr) {}
    Bstr(const wchar_t* s, UINT len) : m_s(SysAllocStringLen(s, len)) {}
    Bstr(const Bstr& o) : m_s(o.m_s ? SysAllocStringLen(o.m_s, SysStringLen(o.m_s)) : nullptr) {}
    Bstr(Bstr&& o) noexcept : m_s(o.m_s) { o.m_s = nullptr; }
    ~Bstr() { Reset(); }
    // The argument is already a copy or a moved value, so self-assignment works and the old string
    // is freed with o.
    Bstr& operator=(Bstr o) noexcept { std::swap(m_s, o.m_s); return *this; }

    static Bstr FromAnsi(const char* s, int len = -1);

    void Reset(BSTR s = nullptr)
    {
        // Without this test the string would be freed and then kept.
        if (s == m_s) return;
        if (m_s) SysFreeString(m_s);
        m_s = s;
    }
    void Attach(BSTR s) { Reset(s); }
    BSTR Detach() { BSTR s = m_s; m_s = nullptr; return s; }
    BSTR Get() const { return m_s; }
    BSTR* Put() { Reset(); return &m_s; }
    UINT Length() const { return m_s ? SysStringLen(m_s) : 0; }
    bool Empty() const { return Length() == 0; }
    // A new BSTR with the same characters (an empty one when null); null only when memory runs out.
    BSTR Copy() const { return SysAllocStringLen(m_s ? m_s : L"", Length()); }
    explicit operator bool() const { return m_s != nullptr; }

private:
    BSTR m_s = nullptr;
};

inline Bstr Bstr::FromAnsi(const char* s, int len)
{
    Bstr out;
    if (!s) return out;
    if (len < 0) len = lstrlenA(s);
    // An explicit length leaves the terminator uncounted: "abc" gives 3, and SysAllocStringLen
    // adds the terminator itself.
    int n = MultiByteToWideChar(CP_ACP, 0, s, len, nullptr, 0);
    out.Reset(SysAllocStringLen(nullptr, n));
    if (out.m_s && n > 0) MultiByteToWideChar(CP_ACP, 0, s, len, out.m_s, n);
    return out;
}
