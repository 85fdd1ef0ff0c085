#include "CControlConfig.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

const char ControlConfigFile::kHeader[] = "// Korvane, Inc - Control Config File v1.0\r\n\r\n";

namespace {

const LCID kLocale = 0x400;  // LOCALE_USER_DEFAULT
const int LINE_BUFFER = ControlConfigFile::LINE_BUFFER;
const char kSpace[] = " \t\n\r";
const char kQuoted[] = "\"\n\r";

// UTF-16 to the ANSI code page (empty for null or unconvertible text).
std::string ToAnsi(const wchar_t* s)
{
    if (!s || !*s) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Characters the reader takes as the end of a quoted value, and what each is
// written as so that the rest of the text stays in the value.
const struct {
    char found, written;
} kUnquotable[] = {
    {'"', '\''},
    {'\r', ' '},
    {'\n', ' '},
};

// A text as it goes between the quotes of its line: converted first, so that
// a character the code page turns into one of the unquotable ones is caught
// too (none of them is ever a trail byte of a double-byte code page).
std::string QuotableText(const wchar_t* s)
{
    std::string text = ToAnsi(s);
    for (char& c : text)
        for (const auto& r : kUnquotable)
            if (c == r.found) c = r.written;
    return text;
}

// The ANSI text widened into a new BSTR (null when memory runs out).
BSTR FromAnsi(const char* s)
{
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return SysAllocString(L"");
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
    if (out) MultiByteToWideChar(CP_ACP, 0, s, -1, out, n);
    return out;
}

// A value as a 32-bit number: VT_I4 as it is, VT_BOOL widened with its sign,
// any other type converted; false when it does not convert.
bool AsLong(const VARIANT& v, long* out)
{
    if (V_VT(&v) == VT_I4) {
        *out = V_I4(&v);
        return true;
    }
    if (V_VT(&v) == VT_BOOL) {
        *out = static_cast<short>(V_BOOL(&v));
        return true;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&v), 0, VT_I4))) return false;
    *out = V_I4(&converted);
    VariantClear(&converted);
    return true;
}

// strtok over one text with its own position, so that two walks of the
// same text can hand over to each other as the parser needs.
class Tokenizer {
public:
    explicit Tokenizer(char* text) : m_next(text) {}
    // The next token from start (or from where the last one ended when start
    // is null); its end is overwritten with NUL. m_ender keeps where that was.
    char* Next(char* start, const char* delimiters)
    {
        char* p = start ? start : m_next;
        m_ender = nullptr;
        if (!p) return nullptr;
        p += strspn(p, delimiters);
        if (!*p) {
            m_next = p;
            return nullptr;
        }
        char* end = p + strcspn(p, delimiters);
        if (*end) {
            m_ender = end;
            *end = '\0';
            m_next = end + 1;
        } else {
            m_next = end;
        }
        return p;
    }
    // Puts a space where the last token ended, joining it to what followed.
    void RejoinLast()
    {
        if (m_ender) *m_ender = ' ';
    }

private:
    char* m_next;
    char* m_ender = nullptr;
};

}  // namespace

bool CControlConfig::SetInt(const wchar_t* key, long value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return m_tree.Insert(key, &v);
}

bool CControlConfig::GetInt(const wchar_t* key, long* value) const
{
    const VARIANT* v = Find(key);
    if (!v || !value) return false;
    return AsLong(*v, value);
}

const VARIANT* CControlConfig::Find(const wchar_t* key) const
{
    const CConfigTree::Entry* e = m_tree.Find(key);
    return e ? &e->value : nullptr;
}

bool CControlConfig::SetText(const wchar_t* key, const wchar_t* text)
{
    if (!text) return false;
    BSTR copy = SysAllocString(text);
    if (!copy) return false;
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = copy;
    if (CConfigTree::Entry* e = m_tree.Find(key)) {
        VariantClear(&e->value);
        e->value = v;
        return true;
    }
    if (m_tree.Insert(key, &v)) return true;
    VariantClear(&v);
    return false;
}

bool CControlConfig::ReadFromControl(IDispatch* control, const ControlPropertyRow* table)
{
    if (!control || !table) return false;
    for (const ControlPropertyRow* row = table; row->dispid != -1; ++row) {
        VARIANT value;
        VariantInit(&value);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        HRESULT hr = control->Invoke(row->dispid, IID_NULL, kLocale, DISPATCH_PROPERTYGET, &none, &value,
                                     nullptr, nullptr);
        if (FAILED(hr)) {
            VariantClear(&value);
            continue;
        }
        if (!m_tree.Insert(row->name, &value)) {
            VariantClear(&value);
            return false;
        }
    }
    return true;
}

bool CControlConfig::RestoreToControl(IDispatch* control, const ControlPropertyRow* table) const
{
    if (!control || !table) return false;
    for (const ControlPropertyRow* row = table; row->dispid != -1; ++row) {
        if (row->skipOnRestore) continue;
        const VARIANT* found = Find(row->name);
        if (!found) continue;
        VARIANT arg = *found;  // the map keeps the value; Invoke only reads it
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params = {&arg, &named, 1, 1};
        const VARTYPE vt = V_VT(&arg);
        const bool byRef = (vt & (VT_ARRAY | VT_BYREF)) || vt == VT_UNKNOWN || vt == VT_DISPATCH;
        if (byRef && SUCCEEDED(control->Invoke(row->dispid, IID_NULL, kLocale, DISPATCH_PROPERTYPUTREF, &params,
                                               nullptr, nullptr, nullptr)))
            continue;
        control->Invoke(row->dispid, IID_NULL, kLocale, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    return true;
}

int CControlConfig::FormatLine(const CConfigTree::Entry& entry, char* line)
{
    const std::string key = ToAnsi(entry.key.Get());
    int n;
    if (V_VT(&entry.value) == VT_BSTR) {
        const std::string text = QuotableText(V_BSTR(&entry.value));
        n = snprintf(line, LINE_BUFFER, "%-19s = \"%s\"\r\n", key.c_str(), text.c_str());
    } else {
        long number = 0;
        if (!AsLong(entry.value, &number)) return 0;
        n = snprintf(line, LINE_BUFFER, "%-19s = %ld\r\n", key.c_str(), number);
    }
    if (n < 0 || n >= LINE_BUFFER) return -1;
    return n;
}

bool CControlConfig::Save(IStream* stream) const
{
    if (!stream) return false;
    const ULONG headerLength = static_cast<ULONG>(sizeof(ControlConfigFile::kHeader) - 1);
    ULONG written = 0;
    if (FAILED(stream->Write(ControlConfigFile::kHeader, headerLength, &written)) || written != headerLength)
        return false;
    char line[LINE_BUFFER];
    for (const CConfigTree::Entry& entry : m_tree.Entries()) {
        int n = FormatLine(entry, line);
        if (n < 0) return false;
        if (n == 0) continue;
        written = 0;
        if (FAILED(stream->Write(line, static_cast<ULONG>(n), &written)) || written != static_cast<ULONG>(n))
            return false;
    }
    return true;
}

bool CControlConfig::Load(IStream* stream)
{
    if (!stream) return false;
    STATSTG stat = {};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
    // The text runs from the current position to the end: the host may keep
    // data of its own before it. A stream that cannot tell its position is
    // read as one at its start.
    ULARGE_INTEGER position = {};
    const LARGE_INTEGER here = {};
    if (FAILED(stream->Seek(here, STREAM_SEEK_CUR, &position))) position.QuadPart = 0;
    if (position.QuadPart >= stat.cbSize.QuadPart) return false;
    const ULONGLONG remaining = stat.cbSize.QuadPart - position.QuadPart;
    if (remaining > ControlConfigFile::MAX_BYTES) return false;
    const ULONG size = static_cast<ULONG>(remaining);
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<size_t>(size) + 1);
    } catch (const std::exception&) {
        return false;
    }
    ULONG read = 0;
    if (FAILED(stream->Read(bytes.data(), size, &read)) || read == 0) return false;
    // Only what was read is text: a short read gives fewer bytes, and a
    // stream that claims more than was asked gives no more.
    if (read > size) read = size;
    bytes[read] = '\0';
    m_tree.Clear();
    return Parse(bytes.data(), static_cast<int>(read));
}

bool CControlConfig::Parse(char* text, int size)
{
    if (!text || size <= 0) return true;
    text[size - 1] = '\0';
    Tokenizer tokens(text);
    enum { EXPECT_KEY, EXPECT_EQUALS, EXPECT_VALUE } state = EXPECT_KEY;
    const char* key = nullptr;
    for (char* token = tokens.Next(text, kSpace); token; token = tokens.Next(nullptr, kSpace)) {
        if (state == EXPECT_KEY) {
            key = token;
            state = EXPECT_EQUALS;
            continue;
        }
        if (state == EXPECT_EQUALS) {
            if (strcmp(token, "=") == 0)
                state = EXPECT_VALUE;
            else
                key = token;
            continue;
        }
        state = EXPECT_KEY;
        VARIANT value;
        VariantInit(&value);
        if (token[0] == '"') {
            const char* quoted = token;
            if (strcmp(token, "\"\"") == 0) {
                quoted = "";
            } else {
                tokens.RejoinLast();
                quoted = tokens.Next(token, kQuoted);
            }
            V_VT(&value) = VT_BSTR;
            V_BSTR(&value) = nullptr;
            if (quoted) {
                V_BSTR(&value) = FromAnsi(quoted);
                if (!V_BSTR(&value)) return false;
            }
        } else {
            V_VT(&value) = VT_I4;
            V_I4(&value) = atol(token);
        }
        BSTR wideKey = FromAnsi(key);
        if (!wideKey) {
            VariantClear(&value);
            return false;
        }
        bool inserted = m_tree.Insert(wideKey, &value);
        SysFreeString(wideKey);
        if (!inserted) {
            VariantClear(&value);
            return false;
        }
    }
    return true;
}
