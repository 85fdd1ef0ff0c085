// The KVAQN settings file through the registered plug-in over the stand-in
// control: what a save writes (also read by kvaqn_settings.py), the order a
// load restores the board properties in, and the files a load refuses.
#include "KvaqnFixture.h"
#include "MemoryStream.h"
#include "FileBytes.h"
#include <cstring>
#include <fstream>

using namespace kvaqn;

namespace {

const HRESULT kStreamWrite = Itf(409);
const HRESULT kStreamRead = Itf(410);
const HRESULT kWrongConfig = Itf(416);

// Getter slots of the 48 board properties, in the order a load applies them
// (0: the write guard cleared); the two saved only come last.
const int kApplyOrder[] = {111, 83, 59, 75, 117, 85, 69, 67, 65, 101, 73, 51, 99, 71, 49, 63,
                           61, 53, 95, 97, 0, 177, 181, 179, 183, 185, 175, 93, 79, 113, 81, 115,
                           169, 171, 173, 163, 165, 167, 161, 153, 157, 159, 155, 190, 194, 192, 188};
const int kSavedOnly[] = {55, 57};
const int kShortSlots[] = {57, 93, 175, 190};

bool IsShort(int slot)
{
    for (int s : kShortSlots)
        if (s == slot) return true;
    return false;
}

// Every getter answers its own value: 1000 + slot, or the slot for the
// 16-bit ones.
long Pattern(int slot)
{
    return IsShort(slot) ? slot : 1000 + slot;
}

void SetPattern(long offset = 0)
{
    for (int slot : kApplyOrder)
        if (slot) KvqSimSetBoardValue(slot, Pattern(slot) + offset);
    for (int slot : kSavedOnly) KvqSimSetBoardValue(slot, Pattern(slot) + offset);
}

// The number at the end of each log line.
std::vector<long> LoggedValues(const Lines& lines)
{
    std::vector<long> values;
    for (const std::string& line : lines) values.push_back(std::strtol(line.substr(line.rfind(' ')).c_str(), nullptr, 10));
    return values;
}

struct Stream {
    MemoryStream* s = MemoryStream::Create();
    ~Stream() { s->Release(); }
};

class KvaqnSettingsTest : public KvaqnTest {
protected:
    std::vector<uint8_t> Save()
    {
        Stream out;
        EXPECT_EQ(p.src->SaveSettings(out.s), S_OK) << p.Text();
        return out.s->Data();
    }
    HRESULT Load(const std::vector<uint8_t>& bytes, long readLimit = -1)
    {
        Stream in;
        in.s->SetData(bytes);
        in.s->LimitReads(readLimit);
        return p.src->LoadSettings(in.s);
    }
};

std::vector<uint8_t> ReadFile(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int32_t At(const std::vector<uint8_t>& b, size_t offset)
{
    int32_t v;
    memcpy(&v, b.data() + offset, 4);
    return v;
}

}  // namespace

// A save with one failing getter and a width set since the last grab, read
// back by the Python reader; loading it replays the setters in apply order.
TEST_F(KvaqnSettingsTest, SaveThenLoadReplaysSettersInApplyOrder)
{
    KvqBoardProfile profile = Profile(112);
    profile.cameraDepth = Pattern(188);  // the camera depth is not among the kept values
    OpenBoard("KV447X-0", profile);
    SetPattern();
    ASSERT_EQ(p.src->put_FrameWidth(320), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(240), S_OK);
    KvqSimFailCall(75, 0, "gain unreadable");
    KvqSimFailCall(93, 0, "16-bit value unreadable");
    const std::vector<uint8_t> saved = Save();
    ASSERT_EQ(saved.size(), 352u);
    CreateDirectoryA("kvaqn-settings", nullptr);
    std::ofstream("kvaqn-settings/saved.bin", std::ios::binary).write(reinterpret_cast<const char*>(saved.data()),
                                                                        static_cast<std::streamsize>(saved.size()));
    EXPECT_EQ(At(saved, 44 + 8), 320);
    EXPECT_EQ(At(saved, 44 + 12), 240);

    // Different values on the board, a different width, then the saved file.
    SetPattern(500000);
    KvqSimSetBoardValue(75, 7);
    KvqSimSetBoardValue(93, 9);
    ASSERT_EQ(p.src->put_FrameWidth(640), S_OK);
    KvqSimClearLog();
    ASSERT_EQ(Load(saved), S_OK) << p.Text();
    std::vector<long> expected;
    for (int slot : kApplyOrder)
        if (slot != 75 && slot != 93) expected.push_back(slot ? Pattern(slot) : 0);
    EXPECT_EQ(LoggedValues(TakeLog()), expected);
    EXPECT_EQ(KvqSimBoardValue(75), 7) << "an unset field is not restored";
    EXPECT_EQ(KvqSimBoardValue(93), 9) << "an unset 16-bit field is not restored";
    EXPECT_EQ(KvqSimBoardValue(55), Pattern(55) + 500000) << "saved-only fields are not restored";
    EXPECT_EQ(KvqSimBoardValue(175), Pattern(175)) << "write guard gets its saved value at the end";
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 320);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), 240);
}

// Files another board wrote, or whose header has no NUL within its 40 bytes,
// apply nothing.
TEST_F(KvaqnSettingsTest, FileOfAnotherModelIsRefused)
{
    AddBoard("KV4462-0", Profile(44));
    OpenBoard("KV4463-0", Profile(45));
    const std::vector<uint8_t> own = Save();
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    ASSERT_EQ(p.Open("KV4462-0"), S_OK);
    const std::vector<uint8_t> other = Save();
    const std::vector<uint8_t> noNul = [&] {
        std::vector<uint8_t> b = other;
        for (size_t i = 6; i < 40; ++i) b[i] = 'X';
        return b;
    }();
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    ASSERT_EQ(p.Open("KV4463-0"), S_OK);
    KvqSimClearLog();
    for (const std::vector<uint8_t>* bytes : {&other, &noNul}) {
        EXPECT_EQ(Load(*bytes), kWrongConfig);
        EXPECT_EQ(p.Text(), "The supplied device configuration was generated for a different device and cannot be applied to the current device.");
        EXPECT_TRUE(TakeLog().empty());
    }
    EXPECT_EQ(Load(own), S_OK);
}

// Short reads and writes at every part of the file fail without applying.
TEST_F(KvaqnSettingsTest, ShortTransfersFailAndApplyNothing)
{
    OpenBoard("KV447X-0", Profile(112));
    const std::vector<uint8_t> saved = Save();
    std::vector<uint8_t> oldLayout = saved;
    oldLayout[40] = 1;
    oldLayout.resize(352 + 24);
    ASSERT_EQ(p.src->put_FrameWidth(320), S_OK);
    KvqSimClearLog();
    for (long limit : {0L, 39L, 40L, 43L, 44L, 200L, 351L}) {
        EXPECT_EQ(Load(saved, limit), kStreamRead) << limit;
        EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.") << limit;
    }
    for (long limit : {352L, 370L}) EXPECT_EQ(Load(oldLayout, limit), kStreamRead) << limit;
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 320);
    for (long limit : {0L, 39L, 43L, 351L}) {
        Stream out;
        out.s->LimitWrites(limit);
        EXPECT_EQ(p.src->SaveSettings(out.s), kStreamWrite) << limit;
        EXPECT_EQ(p.Text(), "An error occurred while writing to the stream.") << limit;
    }
}

// Frame values no setter or page leaves in a record (sizes outside the
// limits or off their increment, scales off theirs or too small to keep any
// frame size at its minimum) are refused before anything is applied; scales
// above the board's scale limits are not.
TEST_F(KvaqnSettingsTest, OutOfLimitFrameValuesAreRefused)
{
    OpenBoard("KV447X-0", Profile(112));
    const std::vector<uint8_t> saved = Save();
    struct Case { size_t offset; int32_t value; } cases[] = {
        {52, 2048}, {52, 0}, {52, 322}, {56, 1000}, {56, -2}, {56, 6}, {60, 30}, {60, 0}, {60, -50}, {64, 1},
    };
    KvqSimClearLog();
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = saved;
        memcpy(bad.data() + c.offset, &c.value, 4);
        EXPECT_EQ(Load(bad), kOutOfRange) << c.offset << " " << c.value;
        EXPECT_EQ(p.Text(), kOutOfRangeText);
    }
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 640);
    // The scales are not held to the board's scale limits: what the
    // control's frame cannot hold is refused at the grab.
    std::vector<uint8_t> above = saved;
    const int32_t scales[2] = {150, 200};
    memcpy(above.data() + 60, scales, sizeof(scales));
    EXPECT_EQ(Load(above), S_OK) << p.Text();
    EXPECT_EQ(p.Get(&IImageSource::get_HScale), 150);
    EXPECT_EQ(p.Get(&IImageSource::get_VScale), 200);
}

// The older layout made by the Python writer: frame values after the block,
// left and top 0, image type 0 the default one.
TEST_F(KvaqnSettingsTest, OlderVersionTakesTrailingValues)
{
    OpenBoard("KV447X-0", Profile(112));
    const std::vector<uint8_t> old = ReadFile("kvaqn-settings/version1.bin");
    ASSERT_EQ(old.size(), 376u);
    IMAGE_TYPE_INFO info = {};
    ASSERT_EQ(p.src->GetImageTypes(&info), S_OK);
    ASSERT_EQ(p.src->put_ImageType(info.SupportedTypes & ~info.DefaultType & -(info.SupportedTypes & ~info.DefaultType)), S_OK);
    ASSERT_EQ(Load(old), S_OK) << p.Text();
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 512);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), 384);
    EXPECT_EQ(p.Get(&IImageSource::get_HScale), 50);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), info.DefaultType);
    EXPECT_EQ(KvqSimBoardValue(49), 4242);
    const std::vector<uint8_t> again = Save();
    // Every other field of the fixture is unset, the 16-bit ones with 0x4000:
    // the load wrote the one value and cleared the write guard, nothing else.
    KvqSimSetBoardValue(175, 5);
    KvqSimSetBoardValue(190, 6);
    KvqSimSetBoardValue(93, 7);
    KvqSimClearLog();
    ASSERT_EQ(Load(old), S_OK) << p.Text();
    Lines sets;
    for (const std::string& line : TakeLog())
        if (line.compare(0, 3, "Set") == 0) sets.push_back(line);
    EXPECT_EQ(sets, (Lines{"SetActiveLineCount 4242", "SetWriteGuardFlag 0"}));
    EXPECT_EQ(KvqSimBoardValue(190), 6);
    EXPECT_EQ(KvqSimBoardValue(93), 7);
    EXPECT_EQ(At(again, 44), 0) << "left";
    EXPECT_EQ(At(again, 48), 0) << "top";
    EXPECT_EQ(At(again, 40), 2) << "saved again as version 2";
}

// The model header is a NUL-terminated string: bytes after its terminator
// are not part of the name, in the settings and the digital-I/O file alike.
TEST_F(KvaqnSettingsTest, HeaderBytesAfterTheModelNameAreIgnored)
{
    OpenBoard("KV4462-0", Profile(44));
    std::vector<uint8_t> settings = Save();
    Stream dio;
    ComPtr<IDigitalIO> dioSource;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, dioSource), S_OK);
    ASSERT_EQ(dioSource->SaveDioSettings(dio.s), S_OK) << p.Text();
    std::vector<uint8_t> dioBytes = dio.s->Data();
    ASSERT_EQ(dioBytes.size(), 48u);
    for (std::vector<uint8_t>* b : {&settings, &dioBytes}) {
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(b->data())), "KV4462");
        for (size_t i = 7; i < 40; ++i) (*b)[i] = static_cast<uint8_t>(0x40 + i);
    }
    EXPECT_EQ(Load(settings), S_OK) << p.Text();
    Stream in;
    in.s->SetData(dioBytes);
    EXPECT_EQ(dioSource->LoadDioSettings(in.s), S_OK) << p.Text();
    // A longer name is another model.
    settings[6] = '5';
    EXPECT_EQ(Load(settings), kWrongConfig);
}

// Guards, and the file name texts per board model.
TEST_F(KvaqnSettingsTest, GuardsAndFileTexts)
{
    Stream s;
    EXPECT_EQ(p.src->SaveSettings(s.s), kNotOpen);
    EXPECT_EQ(p.src->LoadSettings(s.s), kNotOpen);
    BSTR text = nullptr;
    EXPECT_EQ(p.src->get_SettingsFileExtension(&text), kNotOpen);
    struct Case { long type; const char* name; const wchar_t* ext; const wchar_t* desc; } cases[] = {
        {42, "KV4461-0", L"O61", L"KV4461 Config File"},
        {46, "KV4461QS-0", L"Q61", L"KV4461QS Config File"},
        {32896, "KV4470-0", L"O70", L"KV4470 Config File"},
    };
    for (const Case& c : cases) {
        OpenBoard(c.name, Profile(c.type));
        EXPECT_EQ(p.src->SaveSettings(nullptr), kNullPointer);
        EXPECT_EQ(p.src->get_SettingsFileDescription(nullptr), kNullPointer);
        ASSERT_EQ(p.src->get_SettingsFileExtension(&text), S_OK);
        EXPECT_STREQ(text, c.ext);
        SysFreeString(text);
        ASSERT_EQ(p.src->get_SettingsFileDescription(&text), S_OK);
        EXPECT_STREQ(text, c.desc);
        SysFreeString(text);
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    }
}
