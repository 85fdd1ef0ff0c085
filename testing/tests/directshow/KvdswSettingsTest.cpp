// The settings stream: 508 bytes, read back by a Python reader of the
// layout (files saved here), the round trip, short and foreign streams, and
// seeded round trips over every kind of test device.
//
// KV_DSW_ROUNDTRIP_SEED=<n> replays the one round trip of that seed.
#include "DswFixture.h"
#include "CallTable.h"
#include "GetterReadings.h"
#include <amvideo.h>
#include <dvdmedia.h>

using namespace dsw;

namespace {

std::vector<uint8_t> StreamOf(long index)
{
    std::vector<uint8_t> bytes(508, 0);
    memcpy(bytes.data(), "DirectShow", 10);
    bytes[500] = 1;
    const uint32_t v = static_cast<uint32_t>(index);
    for (int i = 0; i < 4; ++i) bytes[504 + i] = static_cast<uint8_t>(v >> (8 * i));
    return bytes;
}

long StoredIndex(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != 508) return -99;
    return static_cast<long>(bytes[504] | bytes[505] << 8 | bytes[506] << 16 | static_cast<uint32_t>(bytes[507]) << 24);
}

std::string OutDir()
{
    const std::string dir = host::ExeDir() + "dswplugin-out\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

}  // namespace

TEST(DswSettings, SavedLayoutAndRoundTrip)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    for (long index : {0L, static_cast<long>(kGray30x20), static_cast<long>(kTopDown32x24)}) {
        ASSERT_EQ(p.src->put_ActiveMediaType(index), S_OK);
        HRESULT hr = E_FAIL;
        const std::vector<uint8_t> saved = p.Save(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(saved.size(), 508u);
        ASSERT_TRUE(host::WriteBytes(OutDir() + std::to_string(index) + ".dsw", saved));

        // Another format, then the saved one restored.
        ASSERT_EQ(p.src->put_ActiveMediaType(kPalette32x24), S_OK);
        EXPECT_EQ(p.LoadBytes(saved), S_OK) << p.Text();
        EXPECT_EQ(p.Active(), index);
    }

    // A foreign tag and version are read all the same.
    std::vector<uint8_t> foreign(508, 0x7A);
    foreign[504] = kRgb640x480;
    foreign[505] = foreign[506] = foreign[507] = 0;
    EXPECT_EQ(p.LoadBytes(foreign), S_OK);
    EXPECT_EQ(p.Active(), kRgb640x480);

    // Short streams change nothing; an index the device lacks gives 523.
    std::vector<uint8_t> good(508, 0);
    good[504] = kGray30x20;
    for (size_t length : {0u, 499u, 500u, 507u}) {
        EXPECT_EQ(p.LoadBytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))),
                  Itf(512)) << length;
        EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.");
        EXPECT_EQ(p.Active(), kRgb640x480);
    }
    std::vector<uint8_t> outside = good;
    outside[504] = kStandardCount;
    EXPECT_EQ(p.LoadBytes(outside), Itf(523));
    EXPECT_EQ(p.Text(), "The active media type is invalid.");
    EXPECT_EQ(p.Active(), kRgb640x480);

    // A stream that refuses writes gives 511.
    MemoryStream* full = MemoryStream::Create();
    full->LimitWrites(100);
    EXPECT_EQ(p.src->SaveSettings(full), Itf(511));
    EXPECT_EQ(p.Text(), "An error occurred while writing to the stream.");
    full->Release();

    host::CheckCalls(p, {
        {"save null", [](Plugin& q) { return q.src->SaveSettings(nullptr); }, Itf(503), kNullPointer},
        {"load null", [](Plugin& q) { return q.src->LoadSettings(nullptr); }, Itf(503), kNullPointer},
    });
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.LoadBytes(good), Itf(506));
}

TEST(DswSettings, StoredActiveIndexLoadsWithoutAFormatChange)
{
    // A device that refuses a change of format while connected keeps its
    // matched format 1; a device without formats has the active index 0.
    DeviceSet devices({
        {L"a-standard", L"Standard", L"standard", 0},
        {L"b-refusing", L"Refusing", L"three", CAPSIM_REFUSE_CONNECTED},
        {L"c-empty", L"Empty", L"empty", 0},
    });
    struct Case {
        const wchar_t* name;
        long active;       // after the open
        long other;        // another stored index
        HRESULT otherHr;   // its load
        long otherCalls;   // SetFormat calls of that load
        long afterOther;   // active index after it
        long putCalls;     // SetFormat calls of put_ActiveMediaType(active)
    };
    const Case cases[] = {
        {L"Standard", 0, kGray30x20, S_OK, 1, kGray30x20, 1},
        {L"Refusing", 1, 2, Itf(523), 1, 1, 1},
        {L"Empty", 0, 1, Itf(523), 0, 0, 0},  // no format: refused before the device is asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Narrow(c.name));
        Plugin p;
        Plugin::CreateOpen(p, c.name);
        ASSERT_EQ(p.Active(), c.active);
        // The stored index is the one the device already runs: nothing to change.
        long calls = CapSimSetFormatCalls();
        EXPECT_EQ(p.LoadBytes(StreamOf(c.active)), S_OK) << p.Text();
        EXPECT_EQ(p.Text(), kSucceeded);
        EXPECT_EQ(CapSimSetFormatCalls(), calls);
        EXPECT_EQ(p.Active(), c.active);
        // Any other index goes to the device, which may refuse it.
        calls = CapSimSetFormatCalls();
        EXPECT_EQ(p.LoadBytes(StreamOf(c.other)), c.otherHr);
        EXPECT_EQ(CapSimSetFormatCalls(), calls + c.otherCalls);
        EXPECT_EQ(p.Active(), c.afterOther);
        // put_ActiveMediaType still asks the device for the active format.
        calls = CapSimSetFormatCalls();
        p.src->put_ActiveMediaType(c.afterOther);
        EXPECT_EQ(CapSimSetFormatCalls(), calls + c.putCalls);
    }
}

namespace {

// The device kinds of the round trips: every catalogue of the test device,
// with and without the refusal of a format change while connected.
struct DeviceKind {
    const wchar_t* catalogue;
    int flags;
};
const DeviceKind kKinds[] = {
    {L"standard", 0},   {L"standard", CAPSIM_REFUSE_CONNECTED},
    {L"three", 0},      {L"three", CAPSIM_REFUSE_CONNECTED},
    {L"empty", 0},      {L"empty", CAPSIM_REFUSE_CONNECTED},
    {L"one", 0},        {L"nomatch", 0},
    {L"nomatch", CAPSIM_REFUSE_CONNECTED},
    {L"gray16", 0},     {L"badblock", CAPSIM_LARGE_CAPS},
    {L"videoinfo2", 0}, {L"other", 0},
    {L"y800", 0},       {L"hugeframe", 0},
    {L"hundred", 0},
};
const unsigned kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

std::wstring KindName(unsigned kind)
{
    return L"Round trip " + std::to_wstring(kind);
}

std::string KindText(unsigned kind)
{
    std::string text = host::Narrow(kKinds[kind].catalogue);
    if (kKinds[kind].flags & CAPSIM_REFUSE_CONNECTED) text += ", refusing while connected";
    return text;
}

// The format the device's pin runs, read from the pin itself.
std::string DeviceFormat()
{
    ComPtr<IFilterGraph> graph;
    graph.Attach(CapSimJoinedGraph());
    if (!graph) return "<no graph>";
    ComPtr<IBaseFilter> capture;
    if (FAILED(graph->FindFilterByName(L"Capture Filter", capture.Put())) || !capture) return "<no capture filter>";
    ComPtr<IEnumPins> pins;
    if (FAILED(capture->EnumPins(pins.Put())) || !pins) return "<no pins>";
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) break;
        pin.Reset();
    }
    ComPtr<IAMStreamConfig> config;
    if (!pin || FAILED(pin.As(IID_IAMStreamConfig, config))) return "<no stream config>";
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(config->GetFormat(&mt)) || !mt) return "<no format>";
    const BITMAPINFOHEADER* h = nullptr;
    if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        h = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    else if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
        h = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
    char text[96] = "<other block>";
    if (h)
        snprintf(text, sizeof(text), "%ldx%ld %u-bit %08lx %lu", static_cast<long>(h->biWidth),
                 static_cast<long>(h->biHeight), h->biBitCount, static_cast<unsigned long>(h->biCompression),
                 static_cast<unsigned long>(h->biSizeImage));
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    if (mt->pUnk) mt->pUnk->Release();
    CoTaskMemFree(mt);
    return text;
}

// What every getter answers, one line each: result, then the value or the
// kept text. The image type is read first, as a host does: it rebuilds the
// table and the image types the other getters hand out.
std::vector<std::string> Readings(Plugin& p)
{
    host::GetterReadings r([&] { return p.Text(); });
    host::AddImageTypeReadings(r, p);
    long count = -99;
    HRESULT hr = p.src->get_MediaTypeCount(&count);
    r.Add("media type count", hr, std::to_string(count));
    r.Number("active media type", [&](long* v) { return p.src->get_ActiveMediaType(v); });
    r.Add("active description", S_OK, p.Description(-1));
    for (long i = 0; i < count && i < 100; ++i) r.Add("description", S_OK, p.Description(i));
    MEDIATYPE_TABLE table = {-99, nullptr};
    hr = p.src->GetMediaTypeTable(&table);
    std::string entries = std::to_string(table.Count);
    for (long i = 0; SUCCEEDED(hr) && table.Entries && i < table.Count && i < 100; ++i)
        entries += " {" + std::to_string(table.Entries[i].FormatIndex) + " " + std::to_string(table.Entries[i].Width) +
                   "x" + std::to_string(table.Entries[i].Height) + " " +
                   std::to_string(table.Entries[i].BitsPerPixel) + "}";
    r.Add("media type table", hr, entries);
    host::AddSourceReadings(r, p);
    r.Number("acquire modes", [&](long* v) { return p.src->get_AcquireModes(v); });
    // Not part of the settings; the calls of a round leave them alone.
    r.Number("fixed source", [&](long* v) { return p.src->get_FixedSource(v); });
    r.Number("timeout", [&](long* v) { return p.src->get_Timeout(v); });
    r.Add("device format", S_OK, DeviceFormat());
    return r.Lines();
}

// One seeded round: setter calls on a plug-in over the seed's device kind,
// the save, then the saved bytes loaded into a freshly opened plug-in.
void RoundTrip(unsigned seed)
{
    const unsigned kind = seed % kKindCount;
    const std::wstring name = KindName(kind);
    std::string log = "seed " + std::to_string(seed) + " (replay: KV_DSW_ROUNDTRIP_SEED=" + std::to_string(seed) +
                      "), device " + KindText(kind) + ", calls:";
    host::SeedChooser c{seed * 2654435761u + 1};
    auto note = [&](const std::string& call, HRESULT hr) { host::NoteCall(log, call, hr); };
    std::vector<std::string> before;
    std::vector<uint8_t> saved;
    {
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Open(name.c_str()), S_OK) << log << "\n" << p.Text();
        long count = 0;
        p.src->get_MediaTypeCount(&count);
        static const long imageTypes[] = {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16, IMAGE_TYPE_RGB24, IMAGE_TYPE_HSL24,
                                          IMAGE_TYPE_BINARY, IMAGE_TYPE_DEFAULT, 0, 0x7FFFFFFF};
        const long steps = 2 + c.Below(8);
        for (long s = 0; s < steps; ++s) {
            switch (c.Below(6)) {
            case 0:
            case 1: {
                const long index = c.Below(count + 3) - 1;
                note("put_ActiveMediaType(" + std::to_string(index) + ")", p.src->put_ActiveMediaType(index));
                break;
            }
            case 2: {
                const long type = imageTypes[c.Below(8)];
                note("put_ImageType(" + std::to_string(type) + ")", p.src->put_ImageType(type));
                break;
            }
            case 3: {
                const long index = c.Below(count + 2) - 1;
                note("LoadSettings(index " + std::to_string(index) + ")", p.LoadBytes(StreamOf(index)));
                break;
            }
            case 4: {
                long type = 0;
                note("get_ImageType", p.src->get_ImageType(&type));
                break;
            }
            default: {
                // The host's own file, saved and loaded again at once.
                HRESULT hr = E_FAIL;
                const std::vector<uint8_t> own = p.Save(&hr);
                note("SaveSettings", hr);
                note("LoadSettings(own)", p.LoadBytes(own));
                break;
            }
            }
        }
        before = Readings(p);
        HRESULT hr = E_FAIL;
        saved = p.Save(&hr);
        ASSERT_EQ(hr, S_OK) << log << "\n" << p.Text();
        ASSERT_EQ(saved.size(), 508u) << log;
    }
    Plugin q;
    ASSERT_EQ(q.Create(), S_OK);
    ASSERT_EQ(q.Open(name.c_str()), S_OK) << log << "\n" << q.Text();
    ASSERT_EQ(q.LoadBytes(saved), S_OK) << log << "\nLoadSettings of the saved bytes: " << q.Text();
    const std::vector<std::string> after = Readings(q);
    host::ExpectSameReadings(before, after, log);
    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> again = q.Save(&hr);
    EXPECT_EQ(hr, S_OK) << log;
    EXPECT_TRUE(again == saved) << log << "\nsaved again with index " << StoredIndex(again) << " instead of "
                                << StoredIndex(saved);
}

}  // namespace

TEST(DswSettings, SeededRoundTripsOverEveryDeviceKind)
{
    DeviceSet devices(std::initializer_list<Device>{});
    for (unsigned k = 0; k < kKindCount; ++k) {
        const std::wstring key = L"rt-" + std::to_wstring(100 + k);
        const std::wstring name = KindName(k);
        ASSERT_EQ(CapSimAddDevice(key.c_str(), name.c_str(), kKinds[k].catalogue, kKinds[k].flags), S_OK);
    }
    if (const unsigned one = host::ReplaySeed("KV_DSW_ROUNDTRIP_SEED")) {
        RoundTrip(one);
        return;
    }
    // Every device kind several times over; a kind that failed once is not
    // tried again, so each kind reports its first failing seed only.
    std::vector<bool> failed(kKindCount, false);
    for (unsigned seed = 1; seed <= 4 * kKindCount; ++seed) {
        const unsigned kind = seed % kKindCount;
        if (failed[kind]) continue;
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        RoundTrip(seed);
        failed[kind] = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before;
    }
}
