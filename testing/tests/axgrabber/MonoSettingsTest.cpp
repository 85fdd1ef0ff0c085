// The monochrome plug-in's control properties by host id, its settings as
// control configuration text in the host's stream, and its digital I/O, over
// the stand-in control.
#include "MonoFixture.h"
#include <cstring>
#include <sstream>
#include "FileBytes.h"
#include "MemoryStream.h"

using namespace mono;
using Lines = std::vector<std::string>;

namespace {

const HRESULT kStreamWrite = host::Itf(509);
const HRESULT kStreamRead = host::Itf(510);
const HRESULT kBadPropertyId = host::Itf(526);

// The control's saved properties in table order: name, dispatch id, skipped
// on restore.
struct Row {
    const char* name;
    DISPID id;
    bool skip;
};
const Row kMonoRows[] = {
    {"ActiveLUT", 26, false}, {"Timeout", 30, false}, {"SyncInSource", 125, false},
    {"HSyncInPolarity", 126, false}, {"VSyncInPolarity", 127, false}, {"VideoInputSource", 151, true},
    {"PixelClockSource", 150, false}, {"TriggerType", 175, false}, {"TriggerTransition", 176, false},
    {"StrobeEnabled", 50, false}, {"StrobeStartLine", 51, false}, {"StrobeStopLine", 52, false},
    {"StrobePolarity", 53, false}, {"ExposeEnabled", 75, false}, {"ExposeStartLine", 76, false},
    {"ExposeStopLine", 77, false}, {"VSyncDelay", 79, false}, {"ExposePolarity", 78, false},
    {"SyncOutEnabled", 100, false}, {"SyncOutPolarity", 101, false}, {"HSyncOutPulseWidth", 102, false},
    {"VSyncOutPulseWidth", 103, false}, {"LineFrequency", 200, false}, {"ClampStart", 201, false},
    {"ClampEnd", 202, false}, {"TotalPixelsPerLine", 203, false}, {"FirstActivePixel", 204, false},
    {"ActivePixelCount", 205, false}, {"TotalLinesPerFrame", 206, false}, {"FirstActiveLine", 207, false},
    {"ActiveLineCount", 208, false}, {"AcquireType", 209, false}, {"Contrast", 225, false},
    {"Brightness", 226, false}, {"RoiLeft", 275, false}, {"RoiTop", 276, false}, {"RoiWidth", 277, false},
    {"RoiHeight", 278, false}, {"InputLineEventMask", 251, true}, {"OverlayEnabled", 280, true},
    {"OverlayBitmapFile", 281, true}, {"OverlayColorKey", 282, true},
};
// Properties the stand-in keeps as VARIANT_BOOL.
bool IsBool(DISPID id)
{
    return id == 50 || id == 75 || id == 100 || id == 280;
}

// "Key = value" lines of a saved text as a map (values as written).
std::map<std::string, std::string> Entries(const std::vector<uint8_t>& bytes)
{
    std::map<std::string, std::string> out;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(' ') + 1);
        std::string value = line.substr(eq + 3);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        out[key] = value;
    }
    return out;
}

// Fires an input-line event (lines 0x9) from the control's thread a moment later.
DWORD WINAPI FireInputLineSoon(void*)
{
    Sleep(100);
    return static_cast<DWORD>(GrabSimFireInputLine(GRABSIM_MONO, 0x9));
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

TEST_F(MonoTest, SettingsSaveEveryTablePropertyAndLoadRestoresThemInTableOrder)
{
    Make();
    // Values of our own in every property (booleans true), and the plug-in's keys.
    long n = 0;
    for (const Row& r : kMonoRows) {
        if (r.id == 281) continue;  // the overlay file is a text
        GrabSimSetProperty(GRABSIM_MONO, r.id, IsBool(r.id) ? 1 : 200 + 8 * n++);  // within the stand-in's ranges
    }
    ASSERT_EQ(p.LoadBytes(Bytes("ImageType = 4\r\nStreamEnabled = 1\r\nFixedSource = 1\r\n")), S_OK);
    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> saved = p.Save(&hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);

    const char header[] = "// Korvane, Inc - Control Config File v1.0\r\n\r\n";
    ASSERT_GE(saved.size(), sizeof(header) - 1);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + sizeof(header) - 1), header);
    auto entries = Entries(saved);
    EXPECT_EQ(entries.size(), std::size(kMonoRows) + 3);
    for (const Row& r : kMonoRows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(entries.count(r.name), 1u);
        if (r.id == 281) EXPECT_EQ(entries[r.name], "\"\"");
        else if (IsBool(r.id)) EXPECT_EQ(entries[r.name], "-1");
        else EXPECT_EQ(entries[r.name], std::to_string(GrabSimProperty(GRABSIM_MONO, r.id)));
    }
    EXPECT_EQ(entries["ImageType"], "4");
    EXPECT_EQ(entries["StreamEnabled"], "1");
    EXPECT_EQ(entries["FixedSource"], "1");
    CreateDirectoryA("axgrabber-out", nullptr);
    EXPECT_TRUE(WriteFileBytes("axgrabber-out/mono-saved.ccf", saved));

    // Change everything, then load: puts in table order for exactly the rows
    // not skipped, with the saved values (booleans as -1), and the keys back.
    for (const Row& r : kMonoRows)
        if (r.id != 281) GrabSimSetProperty(GRABSIM_MONO, r.id, IsBool(r.id) ? 0 : 7);
    ASSERT_EQ(p.LoadBytes(Bytes("ImageType = 1\r\nStreamEnabled = 0\r\nFixedSource = 0\r\n")), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), 1);
    TakeLog();
    ASSERT_EQ(p.LoadBytes(saved), S_OK);
    Lines expected;
    for (const Row& r : kMonoRows)
        if (!r.skip) expected.push_back("Put:" + std::to_string(r.id) + "=" + entries[r.name]);
    Lines puts;
    for (const std::string& line : TakeLog())
        if (line.compare(0, 4, "Put:") == 0) puts.push_back(line);
    EXPECT_EQ(puts, expected);
    for (const Row& r : kMonoRows) {
        if (r.skip || r.id == 281) continue;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, r.id), IsBool(r.id) ? -1 : std::stol(entries[r.name]));
    }
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, 151), 7);  // skipped on restore
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), 4);
    // Streaming enabled and the fixed source come back into the saved text.
    auto again = Entries(p.Save());
    EXPECT_EQ(again["StreamEnabled"], "1");
    EXPECT_EQ(again["FixedSource"], "1");
}

TEST_F(MonoTest, SettingsFailuresGiveTheStreamTexts)
{
    Make();
    // A text without FixedSource: the control and the keys before it applied, 509.
    TakeLog();
    EXPECT_EQ(p.LoadBytes(Bytes("Timeout = 9\r\nImageType = 2\r\nStreamEnabled = 1\r\n")), kStreamWrite);
    EXPECT_EQ(p.Text(), "An error occurred while writing to the stream.");
    EXPECT_EQ(TakeLog(), Lines{"Put:30=9"});
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), 2);
    EXPECT_EQ(Entries(p.Save())["StreamEnabled"], "1");

    // Nothing to read, a read that brings nothing, a failing or short write.
    EXPECT_EQ(p.LoadBytes({}), kStreamRead);
    EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.");
    MemoryStream* s = MemoryStream::Create(Bytes("Timeout = 3\r\n"));
    s->LimitReads(0);
    EXPECT_EQ(p.src->LoadSettings(s), kStreamRead);
    s->Release();
    // A stream that claims 2 GiB is no settings text: refused, nothing applied.
    s = MemoryStream::Create(Bytes("Timeout = 3\r\n"));
    s->ReportSize(0x7FFFFFFF);
    TakeLog();
    EXPECT_EQ(p.src->LoadSettings(s), kStreamRead);
    EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.");
    EXPECT_TRUE(TakeLog().empty());
    s->Release();
    for (long limit : {0L, 20L, 60L}) {
        s = MemoryStream::Create();
        s->LimitWrites(limit);
        EXPECT_EQ(p.src->SaveSettings(s), kStreamWrite) << limit;
        s->Release();
    }
    // A property the control refuses to give is left out; the save goes on.
    GrabSimFailCall(GRABSIM_MONO, "Get:226", 0, "no brightness");
    auto entries = Entries(p.Save());
    EXPECT_EQ(entries.count("Brightness"), 0u);
    EXPECT_EQ(entries.count("Contrast"), 1u);

    EXPECT_EQ(p.src->SaveSettings(nullptr), kNullPointer);
    EXPECT_EQ(p.src->LoadSettings(nullptr), kNullPointer);
    Bstr text;
    ASSERT_EQ(p.src->get_SettingsFileExtension(text.Put()), S_OK);
    EXPECT_STREQ(text.Get(), L"ccf");
    ASSERT_EQ(p.src->get_SettingsFileDescription(text.Put()), S_OK);
    EXPECT_STREQ(text.Get(), L"Camera Configuration File");
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.src->get_SettingsFileExtension(text.Put()), kNotOpen);
    HRESULT closed = S_OK;
    EXPECT_TRUE(p.Save(&closed).empty());
    EXPECT_EQ(closed, kNotOpen);
}

TEST_F(MonoTest, PropertiesByHostIdReachTheControlsDispatchIds)
{
    Make();
    GrabSimSetProperty(GRABSIM_MONO, 277, 512);
    long v = 0;
    ASSERT_EQ(p.src->GetProperty(21, &v), S_OK);
    EXPECT_EQ(v, 512);
    // A boolean comes back as a number.
    GrabSimSetProperty(GRABSIM_MONO, 50, 1);
    ASSERT_EQ(p.src->GetProperty(22, &v), S_OK);
    EXPECT_EQ(v, -1);
    TakeLog();
    ASSERT_EQ(p.src->SetProperty(0, 1), S_OK);    // AcquireType
    ASSERT_EQ(p.src->SetProperty(35, 6), S_OK);   // VSyncOutPulseWidth
    EXPECT_EQ(TakeLog(), (Lines{"Put:209=1", "Put:103=6"}));
    for (long id : {36L, -1L, 1000L}) {
        EXPECT_EQ(p.src->GetProperty(id, &v), kBadPropertyId) << id;
        EXPECT_EQ(p.Text(), "The supplied property id is invalid.");
        EXPECT_EQ(p.src->SetProperty(id, 1), kBadPropertyId) << id;
    }
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(p.src->GetProperty(0, nullptr), kNullPointer);
    // The control's refusal passes its own text through.
    GrabSimFailCall(GRABSIM_MONO, "Put:209", 0, "AcquireType refused");
    EXPECT_EQ(p.src->SetProperty(0, 2), kControlError);
    EXPECT_EQ(p.Text(), "AcquireType refused");
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.src->GetProperty(21, &v), kNotOpen);
}

TEST_F(MonoTest, EveryRowOfThePropertyTableReachesItsDispatchId)
{
    Make();
    // Host ids 0 to 35 in the alphabetical order of the property names.
    const DISPID table[] = {209, 208, 26,  205, 226, 202, 201, 225, 75,  78,  76,  77,
                            207, 204, 126, 102, 200, 150, 278, 275, 276, 277, 50,  53,
                            51,  52,  125, 100, 101, 206, 203, 176, 175, 79,  127, 103};
    for (long id = 0; id < 36; ++id) {
        SCOPED_TRACE(id);
        // A value of its own per row, within the stand-in's frame-size ranges.
        const long value = 64 + 8 * id;
        const bool boolean = IsBool(table[id]);
        TakeLog();
        ASSERT_EQ(p.src->SetProperty(id, value), S_OK);
        EXPECT_EQ(TakeLog(), Lines{"Put:" + std::to_string(table[id]) + "=" + std::to_string(value)});
        EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, table[id]), boolean ? -1 : value);
        // Read back from another value set behind the plug-in's back.
        GrabSimSetProperty(GRABSIM_MONO, table[id], boolean ? 0 : value + 1);
        long read = -7;
        ASSERT_EQ(p.src->GetProperty(id, &read), S_OK);
        EXPECT_EQ(read, boolean ? 0 : value + 1);
    }
}

TEST_F(MonoTest, DigitalInputsOutputsAndInputEvents)
{
    Make();
    ComPtr<IDigitalIO> dio;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, dio), S_OK);
    long v = 0;
    ASSERT_EQ(dio->get_DioCaps(&v), S_OK);
    EXPECT_EQ(v, 7);
    ASSERT_EQ(dio->get_InputLineCount(&v), S_OK);
    EXPECT_EQ(v, 4);
    ASSERT_EQ(dio->get_OutputLineCount(&v), S_OK);
    EXPECT_EQ(v, 4);
    ASSERT_EQ(dio->get_InputTimeout(&v), S_OK);
    EXPECT_EQ(v, 1000);

    // A plain read answers the lines at once.
    ASSERT_EQ(GrabSimFireInputLine(GRABSIM_MONO, 0x5), 1);
    TakeLog();
    ASSERT_EQ(dio->ReadInputs(&v, 0), S_OK);
    EXPECT_EQ(v, 0x5);
    EXPECT_EQ(TakeLog(), Lines{"ReadInputLines()"});

    // Outputs and the event mask.
    long out = 0xA;
    ASSERT_EQ(dio->WriteOutputs(&out, 0), S_OK);
    long mask = 0x3;
    ASSERT_EQ(dio->SetInputEventMask(&mask, 0), S_OK);
    ASSERT_EQ(dio->GetInputEventMask(&v, 0), S_OK);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(TakeLog(), (Lines{"WriteOutputLines(10)", "Put:251=3", "Get:251"}));

    // Event mode: the event that came before (the plain read above did not
    // consume it) satisfies the read at once; the mask is left at 0.
    ASSERT_EQ(dio->put_InputEventMode(1), S_OK);
    ASSERT_EQ(dio->put_InputTimeout(0), S_OK);
    ASSERT_EQ(dio->ReadInputs(&v, 0), S_OK);
    EXPECT_EQ(v, 0x5);
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, 251), 0);

    // No event within the time-out: 520 after it, mask and lines untouched.
    ASSERT_EQ(dio->SetInputEventMask(&mask, 0), S_OK);
    ASSERT_EQ(dio->put_InputTimeout(150), S_OK);
    TakeLog();
    const DWORD started = GetTickCount();
    v = -7;
    EXPECT_EQ(dio->ReadInputs(&v, 0), kReadTimeout);
    EXPECT_GE(GetTickCount() - started, 140u);
    EXPECT_EQ(p.Text(), kReadTimeoutText);
    EXPECT_EQ(v, -7);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, 251), 3);

    // An event fired from the control's own thread during the read.
    ASSERT_EQ(dio->put_InputTimeout(20000), S_OK);
    HANDLE firer = CreateThread(nullptr, 0, FireInputLineSoon, nullptr, 0, nullptr);
    ASSERT_NE(firer, nullptr);
    ASSERT_EQ(dio->ReadInputs(&v, 0), S_OK);
    EXPECT_EQ(v, 0x9);
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, 251), 0);
    EXPECT_EQ(WaitForSingleObject(firer, 10000), WAIT_OBJECT_0);
    DWORD fired = 0;
    GetExitCodeThread(firer, &fired);
    EXPECT_EQ(fired, 1u);
    CloseHandle(firer);

    // Time-outs are stored as given; the reserved slots stay not supported.
    ASSERT_EQ(dio->put_InputTimeout(-5), S_OK);
    ASSERT_EQ(dio->get_InputTimeout(&v), S_OK);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(dio->Reserved13(nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(dio->ReadInputs(nullptr, 0), kNullPointer);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(dio->ReadInputs(&v, 0), kNotOpen);
    EXPECT_EQ(dio->get_DioCaps(&v), kNotOpen);
}
