// Both frame-grabber plug-ins' settings saved and loaded into a freshly
// opened plug-in over a fresh stand-in control: every getter and every
// control property restored reads back what it read before the save, and
// a text the settings format cannot hold as it is (a double quote, CR or LF,
// or a character the ANSI code page turns into one) reads back with those
// characters replaced and changes nothing else.
// KV_ROUNDTRIP_SEED=<n> replays the seeded round of that seed alone.
#include "ClnFixture.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <set>
#include "CControlConfig.h"
#include "FileBytes.h"

using namespace cln;

namespace {

// Seeded rounds per plug-in: each makes two plug-ins and a few dozen calls.
const unsigned kRounds = 60;

// A range the stand-in control enforces on a property's puts.
struct Range {
    DISPID id;
    long min, max, inc;
};

// Frame-size ranges the test gives the stand-in (both kinds).
const long kWidthMin = 64, kWidthMax = 1024, kWidthInc = 8;
const long kHeightMin = 32, kHeightMax = 768, kHeightInc = 4;

struct PluginKind {
    const char* name;
    const CLSID* clsid;
    int kind;
    const ControlPropertyRow* table;
    DISPID roiWidth, roiHeight, overlayFile, inputEventMask;
    long propertyIds;  // host property ids 0 .. propertyIds-1
    std::vector<const wchar_t*> keys;  // the plug-in's own keys in the text
    // The ranges of the control: the test's frame sizes and the stand-in's own.
    std::vector<Range> ranges;
};

const PluginKind kMono = {"mono", &CLSID_Kvmon, GRABSIM_MONO, KvmonControlPropertyTable, 277, 278, 281, 251, 36,
                          {L"FixedSource", L"ImageType", L"StreamEnabled"},
                          {{277, kWidthMin, kWidthMax, kWidthInc}, {278, kHeightMin, kHeightMax, kHeightInc},
                           {151, 0, 2, 1}}};
const PluginKind kCln = {"cln", &CLSID_Kvcln, GRABSIM_CAMERALINK, KvclnControlPropertyTable, 252, 253, 276, 226, 19,
                         {L"AuthorName", L"BoardType", L"Description", L"ImageType"},
                         {{252, kWidthMin, kWidthMax, kWidthInc}, {253, kHeightMin, kHeightMax, kHeightInc},
                          {176, 64, 8192, 8}, {177, 1, 4096, 1}, {203, 0, 8, 1}}};

// One value read from a plug-in or its control: what, how it reads, and
// whether a load of saved settings brings it back (else the control or the
// plug-in keeps its own).
struct Reading {
    std::string what;
    std::string value;
    bool restored;
};
using Snapshot = std::vector<Reading>;

std::string Hr(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "%08lX", static_cast<unsigned long>(hr));
    return text;
}

void Add(Snapshot& s, const std::string& what, HRESULT hr, long value, bool restored = true)
{
    s.push_back({what, SUCCEEDED(hr) ? std::to_string(value) : "failed " + Hr(hr), restored});
}

// Every getter of the plug-in and every property of the control's table.
Snapshot Read(const PluginKind& k, MonoPlugin& p)
{
    Snapshot s;
    long v = 0;
    HRESULT hr = 0;
    hr = p.src->get_ImageType(&v), Add(s, "ImageType", hr, v);
    IMAGE_TYPE_INFO info = {};
    hr = p.src->GetImageTypes(&info);
    Add(s, "SupportedTypes", hr, info.SupportedTypes);
    Add(s, "DefaultType", hr, info.DefaultType);
    hr = p.src->get_FrameWidth(&v), Add(s, "FrameWidth", hr, v);
    hr = p.src->get_FrameHeight(&v), Add(s, "FrameHeight", hr, v);
    FRAME_LIMITS limits = {};
    hr = p.src->GetFrameLimits(&limits);
    const long* limit = &limits.WidthMin;
    for (int i = 0; i < 8; ++i) Add(s, "FrameLimits[" + std::to_string(i) + "]", hr, limit[i]);
    hr = p.src->get_Timeout(&v), Add(s, "Timeout", hr, v);
    // The monochrome source is the control's VideoInputSource, not restored.
    hr = p.src->get_Source(&v), Add(s, "Source", hr, v, k.kind != GRABSIM_MONO);
    hr = p.src->get_SourceCount(&v), Add(s, "SourceCount", hr, v);
    hr = p.src->get_AcquireModes(&v), Add(s, "AcquireModes", hr, v);
    hr = p.src->get_FixedSource(&v), Add(s, "FixedSource", hr, v);
    hr = p.src->get_SourceCaps(&v), Add(s, "SourceCaps", hr, v);
    hr = p.dev->get_DeviceCaps(&v), Add(s, "DeviceCaps", hr, v);
    for (long id = 0; id < k.propertyIds; ++id)
        hr = p.src->GetProperty(id, &v), Add(s, "GetProperty(" + std::to_string(id) + ")", hr, v);
    ComPtr<IDigitalIO> dio;
    if (SUCCEEDED(p.dev.As(IID_IDigitalIO, dio))) {
        hr = dio->GetInputEventMask(&v, 0), Add(s, "InputEventMask", hr, v, false);
    }
    for (const ControlPropertyRow* row = k.table; row->dispid != -1; ++row) {
        char name[64];
        snprintf(name, sizeof(name), "control %ls", row->name);
        if (row->dispid != k.overlayFile) Add(s, name, S_OK, GrabSimProperty(k.kind, row->dispid), !row->skipOnRestore);
    }
    return s;
}

// What the loaded plug-in must read: the saved plug-in's readings where the
// load restores them, the fresh plug-in's own elsewhere.
std::vector<std::string> Differences(const Snapshot& saved, const Snapshot& fresh, const Snapshot& loaded)
{
    std::vector<std::string> out;
    if (saved.size() != loaded.size() || fresh.size() != loaded.size()) {
        out.push_back("reading counts differ");
        return out;
    }
    for (size_t i = 0; i < loaded.size(); ++i) {
        const Reading& want = loaded[i].restored ? saved[i] : fresh[i];
        if (loaded[i].value != want.value)
            out.push_back(loaded[i].what + ": " + loaded[i].value + ", expected " + want.value +
                          (loaded[i].restored ? " (saved)" : " (kept)"));
    }
    return out;
}

// A text as the settings format reads it back: a double quote written as a
// single quote, CR and LF as spaces, and the reader's rejoining of a quoted
// value's first word turns the white space that ended it into a space.
std::string ReadBack(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c == '"') c = '\'';
        else if (c == '\r' || c == '\n') c = ' ';
    }
    const size_t first = out.find_first_of(" \t");
    if (first != std::string::npos) out[first] = ' ';
    return out;
}

// The saved bytes read back by the settings reader: its keys in order must be
// exactly the table's and the plug-in's, once each, and the texts those given
// (the overlay file's as overlayReadBack).
void ExpectReadBack(const PluginKind& k, const std::vector<uint8_t>& bytes, const std::string& overlayReadBack)
{
    MemoryStream* s = MemoryStream::Create(bytes);
    CControlConfig config;
    const bool loaded = config.Load(s);
    s->Release();
    ASSERT_TRUE(loaded);
    std::vector<std::wstring> keys, expected(k.keys.begin(), k.keys.end());
    for (const ControlPropertyRow* row = k.table; row->dispid != -1; ++row) expected.push_back(row->name);
    std::sort(expected.begin(), expected.end(),
              [](const std::wstring& a, const std::wstring& b) { return wcscmp(a.c_str(), b.c_str()) < 0; });
    for (const auto& e : config.Tree().Entries()) keys.push_back(e.key.Get());
    EXPECT_EQ(keys, expected) << "settings read back other than those saved";

    auto text = [&](const wchar_t* key) {
        const VARIANT* v = config.Find(key);
        return v && V_VT(v) == VT_BSTR ? host::Narrow(V_BSTR(v)) : std::string("(no text)");
    };
    EXPECT_EQ(text(L"OverlayBitmapFile"), overlayReadBack);
    if (k.kind == GRABSIM_CAMERALINK) {
        EXPECT_EQ(text(L"AuthorName"), "Korvane, Inc.");
        EXPECT_EQ(text(L"Description"), "Camera configuration file.");
        EXPECT_EQ(text(L"BoardType"), "KV4490");
    }
}

class SettingsRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { GrabSimReset(); }
    void TearDown() override
    {
        EXPECT_EQ(GrabSimControlsAlive(), 0);
        EXPECT_TRUE(host::HeapsValid());
        GrabSimReset();
    }

    // A plug-in of the kind over a fresh control with the test's ranges, opened.
    static void Open(const PluginKind& k, MonoPlugin& p)
    {
        for (const Range& r : k.ranges) GrabSimSetRange(k.kind, r.id, r.min, r.max, r.inc, 3);
        ASSERT_EQ(p.CreateSource(*k.clsid, true, false), S_OK);
        Bstr board(k.kind == GRABSIM_MONO ? L"MonoBoard-0" : L"ClinkBoard-0");
        ASSERT_EQ(p.dev->OpenDevice(board.Get()), S_OK);
    }

    // change() drives a plug-in and sets its control's overlay file to a
    // text; its settings are saved, read back by the reader (the overlay file
    // as overlayReadBack), and loaded into a fresh plug-in, which must then
    // read as the saved one did.
    void RoundTrip(const PluginKind& k, const std::function<void(MonoPlugin&)>& change, const std::wstring& overlay,
                   const std::string& overlayReadBack, std::vector<uint8_t>* savedOut = nullptr)
    {
        Snapshot saved;
        std::vector<uint8_t> bytes;
        {
            MonoPlugin a;
            ASSERT_NO_FATAL_FAILURE(Open(k, a));
            change(a);
            GrabSimSetPropertyWideText(k.kind, k.overlayFile, overlay.c_str());
            saved = Read(k, a);
            HRESULT hr = E_FAIL;
            bytes = a.Save(&hr);
            ASSERT_EQ(hr, S_OK) << a.Text();
        }
        ASSERT_EQ(GrabSimControlsAlive(), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectReadBack(k, bytes, overlayReadBack));

        MonoPlugin b;
        ASSERT_NO_FATAL_FAILURE(Open(k, b));
        const Snapshot fresh = Read(k, b);
        ASSERT_EQ(b.LoadBytes(bytes), S_OK) << b.Text();
        EXPECT_EQ(Differences(saved, fresh, Read(k, b)), std::vector<std::string>{})
            << "saved text:\n" << std::string(bytes.begin(), bytes.end());
        if (savedOut) *savedOut = bytes;
    }

    host::Watchdog m_watchdog{120000, "settings round trip"};
};

// The generator of a round's calls.
struct Dice {
    unsigned state;
    unsigned operator()(unsigned n)
    {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) % n;
    }
    long Number()
    {
        switch ((*this)(8)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        case 3: return LONG_MIN;
        case 4: return LONG_MAX;
        case 5: return static_cast<long>((*this)(2000)) - 1000;
        default: return static_cast<long>(((*this)(0x10000) << 16) ^ (*this)(0x10000));
        }
    }
    long Step(long min, long max, long inc) { return min + inc * static_cast<long>((*this)((max - min) / inc + 1)); }
    // Texts of the characters a file name or a description holds, with
    // quotes, CR, LF and TAB among them.
    std::string Text()
    {
        static const char kChars[] = "abcXYZ09 :\\._-='\"\r\n\t";
        std::string out;
        for (unsigned n = (*this)(24); n > 0; --n) out += kChars[(*this)(sizeof(kChars) - 1)];
        return out;
    }
};

// A change of a control property behind the plug-in's back (as the
// control's own pages make it, within the control's ranges), told to the
// plug-in as the control tells it.
void ChangeBehind(const PluginKind& k, Dice& dice)
{
    size_t rows = 0;
    while (k.table[rows].dispid != -1) ++rows;
    const ControlPropertyRow& row = k.table[dice(static_cast<unsigned>(rows))];
    if (row.dispid == k.overlayFile) return;
    long value = dice.Number();
    for (const Range& r : k.ranges)
        if (r.id == row.dispid) value = dice.Step(r.min, r.max, r.inc);
    GrabSimSetProperty(k.kind, row.dispid, value);
    GrabSimFireChanged(k.kind, row.dispid, 0);
}

void DriveRound(const PluginKind& k, MonoPlugin& p, Dice& dice)
{
    ComPtr<IDigitalIO> dio;
    p.dev.As(IID_IDigitalIO, dio);
    const long widths[] = {kWidthMin, kWidthMax, kWidthMax + kWidthInc, 0, -8};
    for (unsigned calls = 10 + dice(30); calls > 0; --calls) {
        switch (dice(10)) {
        case 0: p.src->put_FrameWidth(dice(2) ? dice.Step(kWidthMin, kWidthMax, kWidthInc) : widths[dice(5)] + dice(3)); break;
        case 1: p.src->put_FrameHeight(dice(2) ? dice.Step(kHeightMin, kHeightMax, kHeightInc) : dice.Number()); break;
        case 2: p.src->put_ImageType(dice(2) ? 1L << dice(7) : dice.Number()); break;
        case 3: p.src->put_Timeout(dice.Number()); break;
        case 4: {
            const long id = static_cast<long>(dice(static_cast<unsigned>(k.propertyIds) + 2)) - 1;
            // Half of the values small steps, as offsets, sizes and formats are.
            const long value = dice(2) ? dice.Step(0, kHeightMax, kHeightInc) : dice.Number();
            p.src->SetProperty(id, value);
            break;
        }
        case 5: ChangeBehind(k, dice); break;
        case 6: GrabSimSetPropertyText(k.kind, k.overlayFile, dice.Text().c_str()); break;
        case 7: p.src->put_Source(dice(2) ? static_cast<long>(dice(4)) : dice.Number()); break;
        case 8: {
            long mask = dice.Number();
            if (dio) dio->SetInputEventMask(&mask, 0);
            break;
        }
        default: {
            // The monochrome plug-in's own keys come only from loaded settings.
            if (k.kind != GRABSIM_MONO) break;
            const std::string keys = "ImageType = " + std::to_string(dice.Number()) +
                                     "\r\nStreamEnabled = " + std::to_string(dice(3) ? static_cast<long>(dice(2)) : dice.Number()) +
                                     "\r\nFixedSource = " + std::to_string(dice.Number()) + "\r\n";
            EXPECT_EQ(p.LoadBytes(std::vector<uint8_t>(keys.begin(), keys.end())), S_OK);
            break;
        }
        }
    }
}

}  // namespace

TEST_F(SettingsRoundTrip, TextsTheFormatCannotHoldReadBackReplacedAndChangeNothingElse)
{
    // Each text names settings after its quote or line end; written as it is,
    // the reader would take them as further entries. The fullwidth quotation
    // mark (U+FF02) and the modifier letter double prime (U+02BA) become
    // double quotes only in the ANSI code page (1252, best fit).
    struct Case {
        const char* what;
        std::wstring text;
        std::string readBack;
    };
    const Case cases[] = {
        {"quote at the start", L"\"C:\\frames\\a.bmp", "'C:\\frames\\a.bmp"},
        {"quote in the middle", L"C:\\fr\"ames\\a.bmp", "C:\\fr'ames\\a.bmp"},
        {"quote at the end", L"C:\\frames\\a.bmp\"", "C:\\frames\\a.bmp'"},
        {"quote, then a setting", L"x\" StreamEnabled = \"1", "x' StreamEnabled = '1"},
        {"quote, then a control property", L"x\" TriggerType = \"2", "x' TriggerType = '2"},
        {"quote at the start, then a setting", L"\" Timeout = 9 \"", "' Timeout = 9 '"},
        {"CR", L"a.bmp\rTimeout = 9", "a.bmp Timeout = 9"},
        {"LF", L"a.bmp\nRoiTop = 8", "a.bmp RoiTop = 8"},
        {"CR LF", L"a.bmp\r\nStrobePolarity = 1\r\n", "a.bmp  StrobePolarity = 1  "},
        {"quotes only", L"\"\"\"", "'''"},
        {"one quote", L"\"", "'"},
        {"fullwidth quotation mark, then a setting", L"x\uFF02 StreamEnabled = \uFF021", "x' StreamEnabled = '1"},
        {"double prime, then a control property", L"x\u02BA TriggerType = \u02BA2", "x' TriggerType = '2"},
        {"fullwidth quotation mark at the start, then a setting", L"\uFF02 Timeout = 9 \uFF02", "' Timeout = 9 '"},
        {"double prime, line ends and fullwidth quotation mark", L"a.bmp\u02BA\rTimeout = 9\nRoiTop = 8\uFF02",
         "a.bmp' Timeout = 9 RoiTop = 8'"},
    };
    CreateDirectoryA("axgrabber-out", nullptr);
    int n = 0;
    for (const PluginKind* k : {&kMono, &kCln}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k->name) + ": " + c.what);
            if (std::all_of(c.text.begin(), c.text.end(), [](wchar_t ch) { return ch < 0x80; })) {
                ASSERT_EQ(ReadBack(host::Narrow(c.text.c_str())), c.readBack);
            } else {
                ASSERT_EQ(GetACP(), 1252u) << "the read-back texts are those of code page 1252";
            }
            GrabSimReset();
            std::vector<uint8_t> saved;
            RoundTrip(*k, [&](MonoPlugin& p) {
                // Values of their own where the settings after the quote
                // would land, so that a stray setting shows.
                EXPECT_EQ(p.src->put_Timeout(4), S_OK);
                EXPECT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
                if (k->kind == GRABSIM_MONO) {
                    const std::string keys = "ImageType = 2\r\nStreamEnabled = 0\r\nFixedSource = 0\r\n";
                    EXPECT_EQ(p.LoadBytes(std::vector<uint8_t>(keys.begin(), keys.end())), S_OK);
                }
            }, c.text, c.readBack, &saved);
            // Left for the independent reader's check.
            char path[64];
            snprintf(path, sizeof(path), "axgrabber-out/odd-%s-%02d.ccf", k->name, n++);
            EXPECT_TRUE(WriteFileBytes(path, saved));
        }
    }
}

TEST_F(SettingsRoundTrip, SeededCallsThenSaveAndLoadIntoAFreshPluginReadBackTheSame)
{
    std::vector<unsigned> seeds;
    if (const char* replay = getenv("KV_ROUNDTRIP_SEED")) {
        seeds.push_back(static_cast<unsigned>(strtoul(replay, nullptr, 0)));
    } else {
        for (unsigned i = 1; i <= kRounds; ++i) seeds.push_back(i);
    }
    for (unsigned seed : seeds) {
        for (const PluginKind* k : {&kMono, &kCln}) {
            char round[96];
            snprintf(round, sizeof(round), "%s plug-in, seed %u (replay with KV_ROUNDTRIP_SEED=%u)", k->name, seed,
                     seed);
            SCOPED_TRACE(round);
            GrabSimReset();
            Dice dice = {seed * 2654435761u + static_cast<unsigned>(k->kind)};
            const std::string overlay = dice.Text();
            RoundTrip(*k, [&](MonoPlugin& p) { DriveRound(*k, p, dice); }, host::Widen(overlay), ReadBack(overlay));
            if (HasFailure()) return;
        }
    }
}
