// The control configuration map and text: writer, parser, reading from and
// restoring to a control through IDispatch, loading from short streams.
#include <gtest/gtest.h>
#include "CControlConfig.h"
#include "CrashExit.h"
#include "FileBytes.h"
#include "HeapCheck.h"
#include "MemoryStream.h"
#include "SourcePlugin.h"
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// Returns the bytes that reached the stream even when the save fails, so a caller can check what
// was written before the failure. The outcome itself goes to ok when a pointer is given.
std::string SavedText(const CControlConfig& config, bool* ok = nullptr)
{
    MemoryStream* s = MemoryStream::Create();
    bool saved = config.Save(s);
    if (ok) *ok = saved;
    // The copy is taken before Release, because the byte buffer belongs to the stream and may go
    // with it.
    std::string text(s->Data().begin(), s->Data().end());
    s->Release();
    return text;
}

bool LoadText(CControlConfig& config, const std::string& text)
{
    // The range constructor carries the bytes over by length, so a NUL inside the text does not
    // cut it short.
    MemoryStream* s = MemoryStream::Create(std::vector<uint8_t>(text.begin(), text.end()));
    bool ok = config.Load(s);
    s->Release();
    return ok;
}

// The entries of a map as "key=I:<n>", "key=S:<text>" or "key=N" (null text).
std::vector<std::string> Dump(const CControlConfig& config)
{
    // Lines are kept in the tree's own order, so a comparison with an expected list checks the
    // order of the entries and duplicate keys as well as the values.
    std::vector<std::string> out;
    for (const auto& e : config.Tree().Entries()) {
        char key[128];
        // A length of -1 converts up to and including the terminating NUL, so a key has to fit in
        // 128 bytes with its NUL.
        WideCharToMultiByte(CP_ACP, 0, e.key.Get(), -1, key, sizeof(key), nullptr, nullptr);
        std::string line = std::string(key) + "=";
        // The variant type is tested before a member is read, since the accessor macros only pick
        // a union member and check nothing.
        if (V_VT(&e.value) == VT_I4) {
            line += "I:" + std::to_string(V_I4(&e.value));
        } else if (V_VT(&e.value) == VT_BSTR && !V_BSTR(&e.value)) {
            // A null BSTR is kept apart from an empty text: a lone quote at the end (K = "x) dumps
            // as K=N, while a pair of quotes (T = "") dumps as T=S: with nothing after it.
            line += "N";
        } else if (V_VT(&e.value) == VT_BSTR) {
            char text[512];
            WideCharToMultiByte(CP_ACP, 0, V_BSTR(&e.value), -1, text, sizeof(text), nullptr, nullptr);
            line += std::string("S:") + text;
        } else {
            // Other types show just their variant type number, for example T:5 for VT_R8 and T:9
            // for VT_DISPATCH, so a test can see that a value was stored unconverted.
            line += "T:" + std::to_string(V_VT(&e.value));
        }
        out.push_back(line);
    }
    return out;
}

// Each saved text starts with this line and a blank one. None of its words is a lone equals sign,
// so the parser finds no entry in it.
const std::string kHeader = "// Korvane, Inc - Control Config File v1.0\r\n\r\n";

// A control with properties by dispatch id: gets answer the stored value
// (or fail for ids in failGets), puts are logged (and refused for ids in
// refusePuts; PUTREF refused for every value unless allowPutRef).
class FakeControl : public IDispatch {
public:
    // Owns its variants: Set stores copies and the destructor clears them.
    std::map<DISPID, VARIANT> values;
    std::vector<DISPID> failGets;
    std::vector<DISPID> refusePuts;
    bool allowPutRef = false;
    // One property put as it arrived. With no arguments vt is VT_EMPTY, and with no named argument
    // named is 0.
    struct Put {
        DISPID id;
        WORD flags;
        VARTYPE vt;
        LONG named;
        UINT args;
    };
    std::vector<Put> puts;
    // Filled by gets and puts alike, including those that fail.
    std::vector<LCID> locales;

    ~FakeControl()
    {
        // A stored object may be this very control. Clearing it then calls Release on the object
        // being destroyed, which works because Release does nothing but return a number.
        for (auto& v : values) VariantClear(&v.second);
    }
    void SetI4(DISPID id, long n)
    {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
        Set(id, v);
    }
    void Set(DISPID id, const VARIANT& v)
    {
        // For a new id the map makes a zeroed variant, which is VT_EMPTY, so clearing it is valid.
        // For a known id this frees the old text or object.
        VariantClear(&values[id]);
        // VariantCopy duplicates a BSTR and calls AddRef on an object, so the caller keeps
        // ownership of what it passed in and still has to clear it.
        VariantCopy(&values[id], const_cast<VARIANT*>(&v));
    }

    // Hands out the pointer without counting, as the lifetime is not governed by references.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the tests create the control on the stack, so no Release may ever delete it.
    // This also lets the control hold itself as a property value without a leaking cycle.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Serves property gets from the stored values and treats any other flags as a put. An accepted
    // put overwrites the stored value, so a test can read back what a restore delivered.
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override
    {
        locales.push_back(lcid);
        // An exact comparison: a get combined with DISPATCH_METHOD would not match and would be
        // logged as a put.
        if (flags == DISPATCH_PROPERTYGET) {
            for (DISPID f : failGets)
                if (f == id) return DISP_E_MEMBERNOTFOUND;
            auto it = values.find(id);
            if (it == values.end()) return DISP_E_MEMBERNOTFOUND;
            // VariantCopy clears its destination first, so the caller must pass a result variant
            // that has been initialised.
            return VariantCopy(result, &it->second);
        }
        // The argument arrays are read only when their counts are not zero, since they may be null
        // otherwise.
        Put p = {id, flags, params->cArgs ? V_VT(&params->rgvarg[0]) : VARTYPE(VT_EMPTY),
                 params->cNamedArgs ? params->rgdispidNamedArgs[0] : 0, params->cArgs};
        // Logged before any refusal, so refused attempts count too. The tests use this to see a
        // PUTREF that failed and the PUT that followed it.
        puts.push_back(p);
        if (flags == DISPATCH_PROPERTYPUTREF && !allowPutRef) return DISP_E_MEMBERNOTFOUND;
        for (DISPID r : refusePuts)
            if (r == id) return E_INVALIDARG;
        Set(id, params->rgvarg[0]);
        return S_OK;
    }
};

// A host's stream with the settings text somewhere inside it: `before`
// bytes of the host's own (only counted, read as 'H'), then `rest` (the text
// and whatever the host keeps after it), then `after` more bytes of the
// host's (counted, read as 'h'). Positions and sizes are 64-bit, so the text
// may sit past 4 GiB. Seek and Stat can be made to fail; reads log
// how many bytes they were asked for.
class HostStream : public IStream {
public:
    HostStream(ULONGLONG before, std::string rest, ULONGLONG after = 0)
        : m_before(before), m_rest(std::move(rest)), m_after(after)
    {
    }
    // Public so that a test can place the stream anywhere, even past the end, without going
    // through Seek.
    ULONGLONG position = 0;
    bool seekFails = false;
    bool statFails = false;
    std::vector<ULONG> reads;
    // The whole stream, not what is left from the position; Stat reports this same number.
    ULONGLONG Size() const { return m_before + m_rest.size() + m_after; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) ||
            IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override
    {
        // The size asked for is logged, not the size delivered, so a request that is too large
        // shows even when few bytes exist.
        reads.push_back(cb);
        ULONG n = 0;
        // Stops at the end of the stream. A position already past the end gives 0 bytes and
        // S_FALSE.
        for (char* out = static_cast<char*>(pv); n < cb && position < Size(); ++n, ++position) {
            // Unsigned, so it wraps to a huge number while the position is still in the host's
            // leading bytes. The next line tests for that region first and does not use the
            // wrapped value.
            const ULONGLONG inRest = position - m_before;
            out[n] = position < m_before ? 'H' : inRest < m_rest.size() ? m_rest[static_cast<size_t>(inRest)] : 'h';
        }
        if (read) *read = n;
        return n < cb ? S_FALSE : S_OK;
    }
    STDMETHOD(Write)(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override
    {
        if (seekFails) return E_NOTIMPL;
        // The base for the end is the whole size, and a move of 0 from the current position simply
        // reports where the stream stands.
        const LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                              : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(position)
                                                          : static_cast<LONGLONG>(Size());
        // A target before the start is refused with the position unchanged, while one past the end
        // is accepted.
        if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
        position = static_cast<ULONGLONG>(base + move.QuadPart);
        if (newPos) newPos->QuadPart = position;
        return S_OK;
    }
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return S_OK; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG* stat, DWORD) override
    {
        if (statFails) return STG_E_ACCESSDENIED;
        // Zeroing leaves pwcsName null, so a caller that asked for the name has nothing to free.
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = Size();
        return S_OK;
    }
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

private:
    // Just a count, so a test can put the text past 4 GiB without using that much memory.
    ULONGLONG m_before;
    std::string m_rest;
    ULONGLONG m_after;
};

}  // namespace

TEST(ControlConfigFile, WriterLinesInKeyOrderPaddedTo19)
{
    CControlConfig config;
    // Set out of key order on purpose, so the expected text shows that the order comes from the
    // map and not from the calls.
    ASSERT_TRUE(config.SetInt(L"Timeout", 5));
    ASSERT_TRUE(config.SetInt(L"ActiveLUT", 0));
    ASSERT_TRUE(config.SetInt(L"ImageType", 1));
    // The key is padded to 19 characters and followed by " = ", so a line with a one-digit number
    // takes 19 + 3 + 1 + 2 = 25 bytes with its CR LF.
    EXPECT_EQ(SavedText(config), kHeader +
                                     "ActiveLUT           = 0\r\n"
                                     "ImageType           = 1\r\n"
                                     "Timeout             = 5\r\n");

    // Code-unit order: upper case before lower case; equal keys side by side
    // in insertion order; long keys whole; texts quoted; true as -1.
    CControlConfig more;
    ASSERT_TRUE(more.SetInt(L"VSyncDelay", 1));
    ASSERT_TRUE(more.SetInt(L"TriggerType", 2));
    ASSERT_TRUE(more.SetInt(L"StreamEnabled", 3));
    ASSERT_TRUE(more.SetInt(L"RoiWidth", 4));
    ASSERT_TRUE(more.SetInt(L"aLower", 5));
    ASSERT_TRUE(more.SetInt(L"RoiWidth", 6));
    ASSERT_TRUE(more.SetInt(L"LineScanFrameTriggerTransition", -7));
    ASSERT_TRUE(more.SetBoardType(L"KV4490"));
    ASSERT_TRUE(more.SetDescription(L""));
    FakeControl control;
    VARIANT b;
    VariantInit(&b);
    V_VT(&b) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, and that is the number expected in the text and from GetInt.
    V_BOOL(&b) = VARIANT_TRUE;
    control.Set(26, b);
    // Rows hold a key, a dispatch id and a skip flag. A row with the id -1 ends the table, so a
    // table without it would be read past its end.
    const ControlPropertyRow table[] = {{L"ActiveLUT", 26, 0}, {L"", -1, 0}};
    // Reading adds to the entries already set and does not start from an empty map: the saved text
    // below holds both.
    ASSERT_TRUE(more.ReadFromControl(&control, table));
    EXPECT_EQ(SavedText(more), kHeader +
                                   "ActiveLUT           = -1\r\n"
                                   "BoardType           = \"KV4490\"\r\n"
                                   "Description         = \"\"\r\n"
                                   "LineScanFrameTriggerTransition = -7\r\n"
                                   "RoiWidth            = 4\r\n"
                                   "RoiWidth            = 6\r\n"
                                   "StreamEnabled       = 3\r\n"
                                   "TriggerType         = 2\r\n"
                                   "VSyncDelay          = 1\r\n"
                                   "aLower              = 5\r\n");
    long n = 0;
    ASSERT_TRUE(more.GetInt(L"RoiWidth", &n));
    EXPECT_EQ(n, 4);  // the first of equal keys
    ASSERT_TRUE(more.GetInt(L"ActiveLUT", &n));
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(more.GetInt(L"Missing", &n));
    // A null text is refused, unlike an empty one, which was accepted for the description above.
    EXPECT_FALSE(more.SetAuthorName(nullptr));

    // A text setter replaces an existing key's value instead of adding one.
    ASSERT_TRUE(more.SetBoardType(L"KV4491"));
    const VARIANT* board = more.Find(L"BoardType");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(V_VT(board), VT_BSTR);
    EXPECT_STREQ(V_BSTR(board), L"KV4491");
    size_t boards = 0;
    // Adds 1 for each matching key. A setter that inserted a second entry would give 2, since the
    // map does accept equal keys.
    for (const auto& e : more.Tree().Entries()) boards += wcscmp(e.key.Get(), L"BoardType") == 0;
    EXPECT_EQ(boards, 1u);

    // Left for the Python reader's check.
    CreateDirectoryA("controlconfig-out", nullptr);
    std::string saved = SavedText(more);
    EXPECT_TRUE(WriteFileBytes("controlconfig-out/written.ccf", std::vector<uint8_t>(saved.begin(), saved.end())));
}

TEST(ControlConfigFile, LineBufferLimitFailsTheSaveWithoutWritingPastIt)
{
    // 19 + 3 + 2 quotes + 2 line end = 26 bytes besides the text: 373
    // characters fill the 400-byte buffer with its NUL, 374 do not fit.
    struct Case { size_t textLength; bool fits; };
    for (const Case& c : {Case{373, true}, Case{374, false}}) {
        SCOPED_TRACE(c.textLength);
        CControlConfig config;
        // The long description sorts between Alpha and Zulu, so a failing save has one complete
        // line before it and one line that must not appear after it.
        ASSERT_TRUE(config.SetInt(L"Alpha", 1));
        ASSERT_TRUE(config.SetDescription(std::wstring(c.textLength, L'x').c_str()));
        ASSERT_TRUE(config.SetInt(L"Zulu", 2));
        bool ok = false;
        std::string text = SavedText(config, &ok);
        EXPECT_EQ(ok, c.fits);
        if (c.fits) {
            // The long line is 373 + 26 = 399 bytes, which with its NUL is exactly the 400 of the
            // buffer.
            EXPECT_EQ(text.size(), kHeader.size() + 25 + 399 + 25);  // two number lines of 25
        } else {
            // Header and the line before; nothing of the long line.
            EXPECT_EQ(text, kHeader + "Alpha               = 1\r\n");
        }
    }
}

TEST(ControlConfigFile, TextsWithQuotesOrLineEndsAreWrittenWithReplacements)
{
    // The reader ends a quoted value at a double quote, CR or LF: each is
    // written as a character the value holds (a single quote, a space), in
    // the plug-in's own texts and in the control's alike, and nothing after
    // it is read as further entries.
    struct Case {
        const char* what;
        std::wstring text;
        std::string written;
    };
    const Case cases[] = {
        {"quotes around a word", L"say \"hi\"", "say 'hi'"},
        {"a quote, then an entry", L"x\" Zulu = \"5", "x' Zulu = '5"},
        {"CR, LF and CR LF", L"a\rZulu = 6\nb\r\nc", "a Zulu = 6 b  c"},
        {"quotes only", L"\"\"\"", "'''"},
        {"a quote at the start, then an entry", L"\" Zulu = 7 \"", "' Zulu = 7 '"},
        // Not quotes until the ANSI code page (1252, best fit) makes them one.
        {"a fullwidth quotation mark, then an entry", L"x\uFF02 Zulu = \uFF025", "x' Zulu = '5"},
        {"a modifier letter double prime, then an entry", L"\u02BA Zulu = 7 \u02BA", "' Zulu = 7 '"},
        {"both, with CR LF", L"say \uFF02hi\u02BA\r\nZulu = 8", "say 'hi'  Zulu = 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases with characters outside ASCII depend on the machine's code page. Plain ASCII cases
        // run under any.
        if (std::any_of(c.text.begin(), c.text.end(), [](wchar_t ch) { return ch >= 0x80; })) {
            ASSERT_EQ(GetACP(), 1252u) << "the written texts are those of code page 1252";
        }
        CControlConfig config;
        ASSERT_TRUE(config.SetInt(L"Alpha", 1));
        // The same text goes through all three setters and, further down, through a control's
        // property, so each way into the map meets the same replacement.
        ASSERT_TRUE(config.SetAuthorName(c.text.c_str()));
        ASSERT_TRUE(config.SetDescription(c.text.c_str()));
        ASSERT_TRUE(config.SetBoardType(c.text.c_str()));
        FakeControl control;
        VARIANT text;
        VariantInit(&text);
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = SysAllocString(c.text.c_str());
        control.Set(281, text);
        // The control keeps its own copy, so the BSTR allocated here is freed at once.
        VariantClear(&text);
        // The skip flag of 1 affects restoring only; the value is still read and saved.
        const ControlPropertyRow table[] = {{L"OverlayBitmapFile", 281, 1}, {L"", -1, 0}};
        ASSERT_TRUE(config.ReadFromControl(&control, table));
        // The real Zulu entry. Several texts contain a fake one such as Zulu = 5, which would show
        // up as an extra Zulu in the loaded map if a text could end its quotes early.
        ASSERT_TRUE(config.SetInt(L"Zulu", 2));

        bool ok = false;
        const std::string saved = SavedText(config, &ok);
        ASSERT_TRUE(ok);
        const std::string quoted = "\"" + c.written + "\"\r\n";
        EXPECT_EQ(saved, kHeader + "Alpha               = 1\r\n" +
                             "AuthorName          = " + quoted +
                             "BoardType           = " + quoted +
                             "Description         = " + quoted +
                             "OverlayBitmapFile   = " + quoted +
                             "Zulu                = 2\r\n");
        CControlConfig loaded;
        ASSERT_TRUE(LoadText(loaded, saved));
        // Comparing the full list proves both that the values came back and that no further entry
        // was made from them.
        EXPECT_EQ(Dump(loaded), (std::vector<std::string>{"Alpha=I:1", "AuthorName=S:" + c.written,
                                                          "BoardType=S:" + c.written, "Description=S:" + c.written,
                                                          "OverlayBitmapFile=S:" + c.written, "Zulu=I:2"}));
    }
}

TEST(ControlConfigFile, FailedOrShortWritesFailTheSave)
{
    CControlConfig config;
    ASSERT_TRUE(config.SetInt(L"Timeout", 5));
    ASSERT_TRUE(config.SetInt(L"ActiveLUT", 0));
    // The limits stop the save at different stages: before anything, inside the header, right
    // after the header, and 5 bytes into the second entry, as the first line takes 25 of the last
    // 30.
    for (long limit : {0L, 10L, static_cast<long>(kHeader.size()), static_cast<long>(kHeader.size()) + 30}) {
        SCOPED_TRACE(limit);
        MemoryStream* s = MemoryStream::Create();
        s->LimitWrites(limit);
        EXPECT_FALSE(config.Save(s));
        s->Release();
    }
    EXPECT_FALSE(config.Save(nullptr));
}

TEST(ControlConfigFile, ParserTable)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> entries;
    };
    // An entry needs a key, a lone equals sign and a value, separated by white space. So K=5 is
    // one word and is dropped, while in T = "ab"cd = 4 the quote after ab ends the value and cd
    // starts the next key.
    const Case cases[] = {
        {"header words are dropped", kHeader + "Timeout = 5\r\n", {"Timeout=I:5"}},
        {"spacing of any white space", "  Gain\t=\t7 \r\n\r\nOffset   =   -3\r\n", {"Gain=I:7", "Offset=I:-3"}},
        {"key joined to equals gives nothing", "K=5\r\nNext = 1\r\n", {"Next=I:1"}},
        {"digits then letters", "K = 12ab\r\n", {"K=I:12"}},
        {"minus sign", "K = -7\r\n", {"K=I:-7"}},
        {"letters read as 0", "K = abc\r\n", {"K=I:0"}},
        {"quoted with inner spaces", "File = \"C:\\a b  c.bmp\"\r\n", {"File=S:C:\\a b  c.bmp"}},
        {"TAB after the first word becomes a space", "T = \"one\ttwo\tthree\"\r\n", {"T=S:one two\tthree"}},
        {"inner quote ends the value", "T = \"ab\"cd = 4\r\n", {"T=S:ab", "cd=I:4"}},
        {"empty pair of quotes", "T = \"\"\r\nU = 1\r\n", {"T=S:", "U=I:1"}},
        {"duplicate keys kept side by side", "K = 1\r\nK = 2\r\nA = 0\r\n", {"A=I:0", "K=I:1", "K=I:2"}},
        {"no final line end loses the last character", "K = 123", {"K=I:12"}},
        {"a key without value at the end is dropped", "K = 1\r\nL =\r\n", {"K=I:1"}},
        {"lone quote at the end of the text", "K = \"x", {"K=N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh config for each case, so no entry can come from the case before.
        CControlConfig config;
        ASSERT_TRUE(LoadText(config, c.text));
        EXPECT_EQ(Dump(config), c.entries);
    }
}

TEST(ControlConfigFile, LoadFailuresAndShortReads)
{
    CControlConfig config;
    // A marker entry: failed loads must leave the map as it was, so it has to survive the empty
    // stream and the null one.
    ASSERT_TRUE(config.SetInt(L"Kept", 1));
    EXPECT_FALSE(LoadText(config, ""));  // empty stream
    EXPECT_FALSE(config.Load(nullptr));
    EXPECT_EQ(Dump(config), std::vector<std::string>{"Kept=I:1"});

    // A short read parses only what arrived: the last byte read counts as
    // the writer's final line end.
    const std::string text = kHeader + "Alpha = 11\r\nBeta = 22\r\n";
    MemoryStream* s = MemoryStream::Create(std::vector<uint8_t>(text.begin(), text.end()));
    // Past the header, "Alpha = 11" with its CR LF is 12 bytes and "Beta = 2" is 8. The final 2 is
    // then taken as the line end, which leaves Beta without a value, and the key is dropped.
    s->LimitReads(static_cast<long>(kHeader.size() + 12 + 8));  // "...Beta = 2" then cut
    ASSERT_TRUE(config.Load(s));
    // Kept is gone: a load that succeeds replaces the whole map.
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"Alpha=I:11"}));
    s->Release();

    // A stream not at its start gives the rest only.
    s = MemoryStream::Create(std::vector<uint8_t>(text.begin(), text.end()));
    LARGE_INTEGER move;
    // Skips the header and the 12 bytes of the Alpha line, so reading starts at Beta.
    move.QuadPart = static_cast<LONGLONG>(kHeader.size() + 12);
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_TRUE(config.Load(s));
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"Beta=I:22"}));
    s->Release();
}

TEST(ControlConfigFile, HostileStreamSizesAndCountsStayWithinTheText)
{
    // A 13-byte text whose last line has no line end: the last byte read is
    // taken as the line end, so the value loses its last digit.
    const std::string text = "Alpha = 1234\n";
    // Ten bytes, all of which arrive. The 2 is dropped as the line end, giving Alpha = 1 even when
    // the stream claims a larger count; trusting the claim would read beyond these bytes.
    const std::string unended = "Alpha = 12";
    const char kSizeFault[] = "a stream size beyond the largest file allocated and read";
    const char kCountFault[] = "a read count larger than asked not cut to the buffer";
    // Sizes over the limit must be refused with the map untouched. A size of exactly the limit is
    // accepted although 13 bytes arrive, and those are parsed. The size 0x1FFFFFFF0 is there
    // because its low 32 bits, 0xFFFFFFF0, read as -16 when signed.
    const struct {
        const char* what;
        std::string bytes;
        LONGLONG reported;  // -1: the true size
        ULONG overstated;
        bool loads;
        std::vector<std::string> entries;
        const char* fault;  // what a crash or a hang here would show
    } cases[] = {
        {"size 0x7FFFFFFF", text, 0x7FFFFFFF, 0, false, {"Kept=I:1"}, kSizeFault},
        {"size just past the largest file", text, ControlConfigFile::MAX_BYTES + 1LL, 0, false, {"Kept=I:1"},
         kSizeFault},
        {"size past 4 GiB whose low half is negative", text, 0x1FFFFFFF0LL, 0, false, {"Kept=I:1"}, kSizeFault},
        {"size of the largest file, fewer bytes", text, ControlConfigFile::MAX_BYTES, 0, true, {"Alpha=I:1234"},
         kSizeFault},
        {"read claims more than asked", unended, -1, 1000, true, {"Alpha=I:1"}, kCountFault},
        {"read claims 4 GiB less one", unended, -1, 0xFFFFFFFFu - 10, true, {"Alpha=I:1"}, kCountFault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Such a fault writes past the buffer or reads on past the text: a
        // crash or a hang ends the run at once, naming it.
        host::CrashExit crash(c.fault);
        host::Watchdog watchdog(20000, c.fault);
        CControlConfig config;
        ASSERT_TRUE(config.SetInt(L"Kept", 1));
        MemoryStream* s = MemoryStream::Create(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        s->ReportSize(c.reported);
        s->OverstateReads(c.overstated);
        EXPECT_EQ(config.Load(s), c.loads) << c.fault;
        s->Release();
        EXPECT_EQ(Dump(config), c.entries) << c.fault;
        // A write just past a buffer may not crash by itself, so the heaps are checked after every
        // case.
        EXPECT_TRUE(host::HeapsValid()) << c.fault;
    }
}

TEST(ControlConfigFile, TextRunsFromTheCurrentPositionToTheEnd)
{
    // The text is read from where the host left the stream to its end,
    // whatever the host keeps before it; what is left there, not the whole
    // stream, is bounded by the largest file.
    const std::string text = kHeader + "Alpha = 11\r\nBeta = 22\r\n";
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. The 18 bytes are the 17 characters and the literal's own NUL.
    const std::string hostData = std::string("\0\x01host's own data", 18);
    const ULONGLONG kMiB = 1024 * 1024;
    // Text and fill together are exactly the limit, so fill passes and fill + 1 is one byte too
    // many. The fill reads as one long run of h without an equals sign and adds no entry.
    const ULONGLONG fill = ControlConfigFile::MAX_BYTES - text.size();  // the largest file in all
    const std::vector<std::string> loaded = {"Alpha=I:11", "Beta=I:22"};
    const std::vector<std::string> kept = {"Kept=I:1"};
    enum Where { AT_TEXT, AT_END, PAST_END };
    // The sizes aim at 32-bit mistakes. The text is 69 bytes, so 0x7FFFFFF0 before it makes a
    // whole of 0x80000035, negative as a signed 32-bit number. In the "low half" case 4 GiB + 10
    // bytes are left, which would look like 10 if cut to 32 bits. Without Seek the position is
    // unknown, so the whole size is what counts.
    const struct {
        const char* what;
        ULONGLONG before;
        std::string rest;
        ULONGLONG after;
        Where where;
        bool seekFails, statFails;
        bool loads;
    } cases[] = {
        {"2 MiB of the host's before the text", 2 * kMiB, text, 0, AT_TEXT, false, false, true},
        {"2 MiB before, the host's data after", 2 * kMiB, text + hostData, 0, AT_TEXT, false, false, true},
        {"text past 4 GiB", 4098 * kMiB, text, 0, AT_TEXT, false, false, true},
        {"whole size whose low half is negative", 0x7FFFFFF0ULL, text, 0, AT_TEXT, false, false, true},
        {"the largest file left after 2 MiB", 2 * kMiB, text, fill, AT_TEXT, false, false, true},
        {"a byte more than the largest file left", 2 * kMiB, text, fill + 1, AT_TEXT, false, false, false},
        {"4 GiB left after 2 MiB", 2 * kMiB, text, 4096 * kMiB, AT_TEXT, false, false, false},
        {"low half of what is left small", 2 * kMiB, text, 4096 * kMiB - text.size() + 10, AT_TEXT, false, false,
         false},
        {"position at the end", 2 * kMiB, text, 0, AT_END, false, false, false},
        {"position past the end", 2 * kMiB, text, 0, PAST_END, false, false, false},
        {"no Seek, at the start", 0, text, 0, AT_TEXT, true, false, true},
        {"no Seek, 2 MiB before: bounded by the whole", 2 * kMiB, text, 0, AT_TEXT, true, false, false},
        {"no Stat", 0, text, 0, AT_TEXT, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A text bounded by the whole stream, or what is left not bounded,
        // could read gigabytes or past the buffer: ended at once, named.
        char fault[160];
        snprintf(fault, sizeof(fault), "%s: the text not bounded by what is left from the position", c.what);
        host::CrashExit crash(fault);
        host::Watchdog watchdog(20000, fault);
        CControlConfig config;
        ASSERT_TRUE(config.SetInt(L"Kept", 1));
        HostStream s(c.before, c.rest, c.after);
        // Past the end the amount left is -100, which as an unsigned number would be enormous. The
        // load must refuse it, just as it refuses 0 bytes left.
        s.position = c.where == AT_TEXT ? c.before : c.where == AT_END ? s.Size() : s.Size() + 100;
        // Remembered before the load, because loading moves the position.
        const ULONGLONG start = s.position;
        s.seekFails = c.seekFails;
        s.statFails = c.statFails;
        EXPECT_EQ(config.Load(&s), c.loads);
        EXPECT_EQ(Dump(config), c.loads ? loaded : kept);
        if (c.loads) {
            // One read of exactly what is left, ending where a reader of the
            // text to its end would.
            EXPECT_EQ(s.reads, std::vector<ULONG>{static_cast<ULONG>(s.Size() - start)});
            EXPECT_EQ(s.position, s.Size());
        } else {
            // A refusal comes before any read and leaves the stream where the host had it, so the
            // host can go on using it.
            EXPECT_TRUE(s.reads.empty());
            EXPECT_EQ(s.position, start);
        }
        EXPECT_TRUE(host::HeapsValid());
    }
}

TEST(ControlConfigFile, PythonWrittenFileLoadsToTheSameMapAsOurs)
{
    std::vector<uint8_t> bytes = ReadFileBytes("controlconfig-media/python.ccf");
    // Stops here if the media file is missing or empty, so that is not mistaken for a parser
    // error.
    ASSERT_FALSE(bytes.empty());
    CControlConfig loaded;
    ASSERT_TRUE(LoadText(loaded, std::string(bytes.begin(), bytes.end())));

    CControlConfig ours;
    ASSERT_TRUE(ours.SetInt(L"AcquireType", 3));
    // The same number that a boolean true is written as, so the two maps can match although a text
    // carries no boolean type.
    ASSERT_TRUE(ours.SetInt(L"ActiveLUT", -1));
    ASSERT_TRUE(ours.SetDescription(L""));
    VARIANT text;
    VariantInit(&text);
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"C:\\frames\\overlay 1.bmp");
    FakeControl control;
    control.Set(281, text);
    VariantClear(&text);
    const ControlPropertyRow table[] = {{L"OverlayBitmapFile", 281, 1}, {L"", -1, 0}};
    // The overlay path enters as a control property, so this entry is built by the reading path
    // and the others by the setters.
    ASSERT_TRUE(ours.ReadFromControl(&control, table));
    ASSERT_TRUE(ours.SetInt(L"RoiWidth", 640));
    ASSERT_TRUE(ours.SetInt(L"StreamEnabled", 1));
    ASSERT_TRUE(ours.SetInt(L"Timeout", 250));
    EXPECT_EQ(Dump(loaded), Dump(ours));

    // Our text of the same map loads back to it.
    CControlConfig again;
    // The path holds a backslash and a space but no quote or line end, so nothing is replaced and
    // the round trip is exact.
    ASSERT_TRUE(LoadText(again, SavedText(ours)));
    EXPECT_EQ(Dump(again), Dump(ours));
}

TEST(ControlConfigControl, ReadPassesOverUnreadableRowsAndRestoreFollowsTheTable)
{
    FakeControl control;
    control.SetI4(26, 3);     // ActiveLUT
    control.SetI4(30, 1000);  // Timeout
    control.SetI4(151, 2);    // VideoInputSource (skip)
    control.SetI4(209, 1);    // AcquireType
    control.SetI4(277, 512);  // RoiWidth
    // The value exists but its get fails, so RoiWidth must be missing from the map. Table rows
    // with no stored value fail in the same way.
    control.failGets = {277};
    VARIANT r8;
    VariantInit(&r8);
    V_VT(&r8) = VT_R8;
    V_R8(&r8) = 41.6;
    control.Set(225, r8);  // Contrast as a double
    VARIANT obj;
    VariantInit(&obj);
    V_VT(&obj) = VT_DISPATCH;
    // A borrowed pointer without AddRef, so obj is not cleared afterwards.
    V_DISPATCH(&obj) = &control;
    control.Set(281, obj);  // OverlayBitmapFile as an object (skip)
    control.Set(282, obj);  // OverlayColorKey as an object (skip)

    CControlConfig config;
    // Succeeds although many rows cannot be read. Rows marked as skipped are read as well, so
    // VideoInputSource is in the map.
    ASSERT_TRUE(config.ReadFromControl(&control, KvmonControlPropertyTable));
    EXPECT_EQ(Dump(config), (std::vector<std::string>{"AcquireType=I:1", "ActiveLUT=I:3", "Contrast=T:5",
                                                       "OverlayBitmapFile=T:9", "OverlayColorKey=T:9",
                                                       "Timeout=I:1000", "VideoInputSource=I:2"}));
    // 0x400 is LOCALE_USER_DEFAULT.
    for (LCID l : control.locales) EXPECT_EQ(l, 0x400u);
    long contrast = 0;
    ASSERT_TRUE(config.GetInt(L"Contrast", &contrast));
    // The map still holds the double; GetInt converts its answer, and 41.6 gives 42.
    EXPECT_EQ(contrast, 42);  // converted, rounded
    // The text: the double as a number, objects left out.
    std::string text = SavedText(config);
    EXPECT_NE(text.find("Contrast            = 42\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Overlay"), std::string::npos);

    // Restore: the rows present and not skipped, in the table's order.
    control.puts.clear();
    // Adds the entry that the failed get left out, so the restore has a value for row 277.
    ASSERT_TRUE(config.SetInt(L"RoiWidth", 640));
    ASSERT_TRUE(config.RestoreToControl(&control, KvmonControlPropertyTable));
    std::vector<DISPID> order;
    for (const auto& p : control.puts) {
        order.push_back(p.id);
        EXPECT_EQ(p.flags, DISPATCH_PROPERTYPUT);
        // IDispatch requires the new value of a property put to be a named argument with this id.
        EXPECT_EQ(p.named, DISPID_PROPERTYPUT);
        EXPECT_EQ(p.args, 1u);
    }
    // Key order would begin with AcquireType, 209; the table begins with ActiveLUT, 26. The ids
    // 151, 281 and 282 are in the map but are skipped.
    EXPECT_EQ(order, (std::vector<DISPID>{26, 30, 209, 225, 277}));
    EXPECT_EQ(V_I4(&control.values[277]), 640);

    EXPECT_FALSE(config.ReadFromControl(nullptr, KvmonControlPropertyTable));
    EXPECT_FALSE(config.ReadFromControl(&control, nullptr));
    EXPECT_FALSE(config.RestoreToControl(nullptr, KvmonControlPropertyTable));
    EXPECT_FALSE(config.RestoreToControl(&control, nullptr));
}

TEST(ControlConfigControl, ObjectValuesTryPutRefFirstAndRefusalsDoNotStopTheRestore)
{
    FakeControl control;
    VARIANT obj;
    VariantInit(&obj);
    V_VT(&obj) = VT_DISPATCH;
    V_DISPATCH(&obj) = &control;
    control.Set(1, obj);
    control.SetI4(2, 5);
    control.SetI4(3, 6);
    const ControlPropertyRow table[] = {{L"Obj", 1, 0}, {L"Refused", 2, 0}, {L"Last", 3, 0}, {L"", -1, 0}};
    CControlConfig config;
    ASSERT_TRUE(config.ReadFromControl(&control, table));
    // Set after the read, so the value is in the map and the restore does try to put it.
    control.refusePuts = {2};
    control.puts.clear();
    ASSERT_TRUE(config.RestoreToControl(&control, table));
    // Two attempts for the object, one for the refused row and one for the last row, which shows
    // that the refusal did not end the loop.
    ASSERT_EQ(control.puts.size(), 4u);
    EXPECT_EQ(control.puts[0].id, 1);
    EXPECT_EQ(control.puts[0].flags, DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(control.puts[1].id, 1);
    EXPECT_EQ(control.puts[1].flags, DISPATCH_PROPERTYPUT);  // only after PUTREF failed
    EXPECT_EQ(control.puts[2].id, 2);
    EXPECT_EQ(control.puts[3].id, 3);

    control.allowPutRef = true;
    control.puts.clear();
    ASSERT_TRUE(config.RestoreToControl(&control, table));
    // With PUTREF accepted there is no second attempt for the object, so one put fewer than
    // before. The refused row is still tried.
    ASSERT_EQ(control.puts.size(), 3u);
    EXPECT_EQ(control.puts[0].flags, DISPATCH_PROPERTYPUTREF);
    EXPECT_EQ(control.puts[1].id, 2);
}

TEST(ControlConfigControl, TablesHaveTheirRowsAndSkipFlags)
{
    struct Expect { const ControlPropertyRow* table; size_t rows; std::vector<std::wstring> skipped;
                    const wchar_t* first; const wchar_t* last; };
    // The row counts leave out the closing row, and the skipped names are listed in table order.
    const Expect tables[] = {
        {KvmonControlPropertyTable, 42,
         {L"VideoInputSource", L"InputLineEventMask", L"OverlayEnabled", L"OverlayBitmapFile", L"OverlayColorKey"},
         L"ActiveLUT", L"OverlayColorKey"},
        {KvclnControlPropertyTable, 39,
         {L"InputLineEventMask", L"OverlayEnabled", L"OverlayBitmapFile", L"OverlayColorKey"}, L"ActiveLUT",
         L"LineScanWidth"},
    };
    for (const Expect& e : tables) {
        size_t n = 0;
        std::vector<std::wstring> skipped;
        std::map<DISPID, int> ids;
        // Ends at the id -1, so n is both the number of rows and the index of the closing row.
        for (; e.table[n].dispid != -1; ++n) {
            if (e.table[n].skipOnRestore) skipped.push_back(e.table[n].name);
            // Counts each id as it comes; a second row with the same id gives 2 and fails, with
            // the id in the message.
            EXPECT_EQ(++ids[e.table[n].dispid], 1) << e.table[n].dispid;
        }
        EXPECT_EQ(n, e.rows);
        EXPECT_STREQ(e.table[n].name, L"");
        EXPECT_EQ(skipped, e.skipped);
        EXPECT_STREQ(e.table[0].name, e.first);
        EXPECT_STREQ(e.table[n - 1].name, e.last);
    }
}
