// The Camera Link plug-in's streaming, settings, control notifications and
// lifetime over the stand-in control.
#include "ClnFixture.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include "MemoryStream.h"

using namespace cln;

namespace {

// LoadSettings can return either of these: the read result when too much data follows the stream
// position, the write result when the text has no ImageType.
const HRESULT kStreamWrite = host::Itf(509);
const HRESULT kStreamRead = host::Itf(510);

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// "Key = value" lines of a saved text (values as written).
std::map<std::string, std::string> Entries(const std::vector<uint8_t>& bytes)
{
    // The text ends its lines with CR LF and getline splits only at LF, so the CR is removed by
    // hand. Lines without " = ", such as the heading, are skipped. "RoiWidth   = 512" gives the
    // key "RoiWidth" and the value "512"; quotes around a text stay in the value. A repeated key
    // keeps its last value.
    std::map<std::string, std::string> out;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(' ') + 1);
        out[key] = line.substr(eq + 3);
    }
    return out;
}

}  // namespace

// The error ends the stream on the control's side. The next Grab reports it with the control's
// text and leaves the buffer as it was, and the plug-in no longer counts as streaming, so
// StopStreaming is refused. The grab after that must work again without any reset by the host.
TEST_F(ClnTest, AcquisitionErrorStopsStreamingAndTheNextGrabIsSingle)
{
    Make();
    StreamFrames(2);
    ASSERT_TRUE(GrabSimFireError(kKind, "Camera link lost."));
    GuardedBuffer buffer(640 * 480, 0x11);
    EXPECT_EQ(p.Grab(buffer.data()), kAcquireError);
    EXPECT_EQ(p.Text(), "Camera link lost.");
    EXPECT_TRUE(buffer.AllEqual(0x11));
    EXPECT_FALSE(GrabSimRunning(kKind));
    EXPECT_EQ(p.src->StopStreaming(), kStreamingNotRunning);
    ClnLog();
    EXPECT_EQ(p.Grab(buffer.data()), S_OK);
    const Lines log = ClnLog();
    // front() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Acquire(-1,1,0)");
    EXPECT_TRUE(buffer.GuardsIntact());
    // Streaming starts again with the Camera Link arguments.
    GrabSimPauseStreaming(kKind, 0);
    ASSERT_EQ(p.src->StartStreaming(), S_OK);
    EXPECT_EQ(ClnLog(), (Lines{"Acquire(-2,4,2)"}));
    EXPECT_EQ(p.Grab(buffer.data()), S_OK);
}

// Format 2 gives the mask 0x0E and format 8 gives 0x30. GRAY32 is chosen first although 0x0E also
// contains it: the current type still becomes GRAY16, so a notification selects the new format's
// default and does not keep a choice that is still supported. The second argument of
// GrabSimFireChanged is 0 for the calling thread and 1 for the control's own.
TEST_F(ClnTest, DataFormatNotificationReplacesTheTypesFromEitherThread)
{
    Make(0);
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY32), S_OK);
    for (int onControlThread = 0; onControlThread < 2; ++onControlThread) {
        SCOPED_TRACE(onControlThread);
        GrabSimSetProperty(kKind, kDataFormat, onControlThread ? 8 : 2);
        ASSERT_TRUE(GrabSimFireChanged(kKind, kDataFormat, onControlThread));
        IMAGE_TYPE_INFO info = {};
        ASSERT_EQ(p.src->GetImageTypes(&info), S_OK);
        EXPECT_EQ(info.SupportedTypes, onControlThread ? 0x30 : 0x0E);
        EXPECT_EQ(p.Get(&IImageSource::get_ImageType), onControlThread ? IMAGE_TYPE_RGB24 : IMAGE_TYPE_GRAY16);
    }
    // An unknown format keeps what was there.
    GrabSimSetProperty(kKind, kDataFormat, 12);
    ASSERT_TRUE(GrabSimFireChanged(kKind, kDataFormat, 1));
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_RGB24);
    // Other ids change nothing.
    ASSERT_TRUE(GrabSimFireChanged(kKind, 30, 1));
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_RGB24);
}

// The invalid property id gives the host an error text of its own. The notification then fails on
// the control's thread, because reading property 202 is made to fail. That failure may go back to
// the control only, not into the text the host reads next.
TEST_F(ClnTest, NotificationOnTheControlsThreadLeavesTheHostsTextAlone)
{
    Make();
    long v = 0;
    ASSERT_EQ(p.src->GetProperty(19, &v), host::Itf(526));
    GrabSimFailCall(kKind, "Get:202", 0, "Acquire type unreadable.");
    GrabSimSetProperty(kKind, kAcquireType, 1);
    ASSERT_TRUE(GrabSimFireChanged(kKind, kAcquireType, 1));
    // The control was answered with the control-error result.
    const Lines log = ClnLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "OnChanged(202)=80040205"), log.end());
    // The host still gets the text of its own last call, and the old acquire type holds.
    EXPECT_EQ(p.Text(), "The supplied property id is invalid.");
    // Acquire type 1 is line scan, whose width would come from LineScanWidth. Since the type could
    // not be read, the area width of 640 must still apply.
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 640);
}

// Save reads the control's current properties, including RoiWidth set behind the plug-in's back.
// Both the type and the width are changed after saving, so the load has to restore them: the type
// from 2 to 8, the width from 128 to 512.
TEST_F(ClnTest, SettingsCarryTheImageTypeAndTheThreeTexts)
{
    Make(3);
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAYFLOAT), S_OK);
    GrabSimSetProperty(kKind, kAreaWidth, 512);
    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> saved = p.Save(&hr);
    ASSERT_EQ(hr, S_OK);
    auto entries = Entries(saved);
    EXPECT_EQ(entries["ImageType"], "8");
    EXPECT_EQ(entries["AuthorName"], "\"Korvane, Inc.\"");
    EXPECT_EQ(entries["Description"], "\"Camera configuration file.\"");
    EXPECT_EQ(entries["BoardType"], "\"KV4490\"");
    EXPECT_EQ(entries["RoiWidth"], "512");
    EXPECT_EQ(entries["LineScanWidth"], "2048");
    EXPECT_EQ(entries.count("InputLineEventMask"), 1u);

    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
    GrabSimSetProperty(kKind, kAreaWidth, 128);
    ASSERT_EQ(p.LoadBytes(saved), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAYFLOAT);
    EXPECT_EQ(GrabSimProperty(kKind, kAreaWidth), 512);

    // A file of the monochrome plug-in: the names both know are applied.
    ASSERT_EQ(p.LoadBytes(Bytes("// Korvane, Inc - Control Config File v1.0\r\n\r\nTimeout = 9\r\nRoiWidth = 320\r\n"
                                "SyncInSource = 1\r\nImageType = 2\r\nStreamEnabled = 1\r\n")),
              S_OK);
    EXPECT_EQ(GrabSimProperty(kKind, 30), 9);
    EXPECT_EQ(GrabSimProperty(kKind, kAreaWidth), 320);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY16);
    // Without ImageType the load reports the write text.
    EXPECT_EQ(p.LoadBytes(Bytes("Timeout = 4\r\n")), kStreamWrite);
    EXPECT_EQ(p.Text(), "An error occurred while writing to the stream.");
}

// The host may keep its own data around the settings, so loading starts at the stream's current
// position and not at its beginning. The trailing bytes start with a NUL and are read too, but
// must not disturb the values before them.
TEST_F(ClnTest, SettingsTextInsideTheHostsOwnStreamLoadsFromItsPosition)
{
    Make();
    // 74 bytes of text after 2 MiB of the host's own data, and some of the
    // host's after it.
    const std::string text = "// Korvane, Inc - Control Config File v1.0\r\n\r\nImageType = 2\r\nTimeout = 9\r\n";
    ASSERT_EQ(text.size(), 74u);
    const size_t before = 2 * 1024 * 1024;
    const std::string hostAfter = std::string("\0\x7Fhost", 6);
    std::vector<uint8_t> bytes(before, 0xA5);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), hostAfter.begin(), hostAfter.end());
    MemoryStream* s = MemoryStream::Create(bytes);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(before);
    ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    ClnLog();
    // The whole stream is 2097152 + 74 + 6 = 2097232 bytes, more than the 2097226 refused below.
    // Only the 80 bytes after the position may count towards the size limit.
    EXPECT_EQ(p.src->LoadSettings(s), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY16);
    EXPECT_EQ(GrabSimProperty(kKind, 30), 9);
    EXPECT_EQ(s->Position(), bytes.size());  // read to its end
    s->Release();

    // More than the largest settings file left after the position: refused
    // before anything is read or applied.
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY8), S_OK);
    // Cuts the host's trailing bytes and adds 2 MiB of filler, leaving 74 + 2097152 = 2097226
    // bytes after the position. The valid text still comes first, so the size is the only ground
    // for refusal; GRAY8 would turn into GRAY16 if that text were applied.
    bytes.resize(before + text.size());
    bytes.resize(bytes.size() + before, 0x5A);
    s = MemoryStream::Create(bytes);
    ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    ClnLog();
    EXPECT_EQ(p.src->LoadSettings(s), kStreamRead);
    EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.");
    EXPECT_TRUE(ClnLog().empty());
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY8);
    EXPECT_EQ(s->Position(), before);
    s->Release();
}

// Each non-boolean row except DataFormat gets 64 + 8 * k, for example 72 for Timeout in row 1, so
// two rows that swap ids or names show up as wrong values. DataFormat in row 25 would get 264,
// outside its range, and uses 6 instead.
TEST_F(ClnTest, EverySettingsTableRowRoundTripsWithAValueOfItsOwn)
{
    Make();
    // The control's saved properties in table order, with what the stand-in
    // keeps as a boolean, and the rows skipped on restore.
    const struct {
        // Row order matters: the writes made on loading are compared with this table in sequence,
        // and it does not follow the ids.
        const char* name;
        DISPID id;
        bool boolean, skip;
    } rows[] = {
        {"ActiveLUT", 26, false, false}, {"Timeout", 30, false, false}, {"TimeGranularity", 32, false, false},
        {"DisplayMode", 33, false, false}, {"ExposeEnabled", 50, true, false}, {"ExposeDelay", 51, false, false},
        {"ExposePulseWidth", 52, false, false}, {"ExposePolarity", 53, false, false},
        {"IntegrateEnabled", 100, true, false}, {"IntegrateDelay", 101, false, false},
        {"IntegratePulseWidth", 102, false, false}, {"IntegratePolarity", 103, false, false},
        {"StrobeEnabled", 75, true, false}, {"StrobeDelay", 76, false, false}, {"StrobePulseWidth", 77, false, false},
        {"StrobePolarity", 78, false, false}, {"CameraControlOutput1", 125, false, false},
        {"CameraControlOutput2", 126, false, false}, {"CameraControlOutput3", 127, false, false},
        {"CameraControlOutput4", 128, false, false}, {"TriggerType", 150, false, false},
        {"TriggerTransition", 151, false, false}, {"ActivePixelCount", 200, false, false},
        {"ActiveLineCount", 201, false, false}, {"AcquireType", 202, false, false}, {"DataFormat", 203, false, false},
        {"InputLineEventMask", 226, false, true}, {"RoiLeft", 250, false, false}, {"RoiTop", 251, false, false},
        {"RoiWidth", 252, false, false}, {"RoiHeight", 253, false, false}, {"OverlayEnabled", 275, true, true},
        {"OverlayBitmapFile", 276, false, true}, {"OverlayColorKey", 277, false, true},
        {"LineScanFrameHeight", 177, false, false}, {"LineScanFrameTriggerEnabled", 178, true, false},
        {"LineScanFrameTriggerTransition", 179, false, false}, {"LineScanLeft", 175, false, false},
        {"LineScanWidth", 176, false, false},
    };
    // Catches a row added or dropped here by mistake, which the loops below would accept silently.
    ASSERT_EQ(std::size(rows), 39u);
    // A value of its own per row, within the stand-in's ranges (DataFormat 0 to 8).
    auto valueOf = [](size_t k, DISPID id) { return id == kDataFormat ? 6L : 64L + 8L * static_cast<long>(k); };
    // Property 276 is the overlay bitmap file and gets no number; only its presence in the saved
    // text is checked.
    for (size_t k = 0; k < std::size(rows); ++k)
        if (rows[k].id != 276) GrabSimSetProperty(kKind, rows[k].id, rows[k].boolean ? 1 : valueOf(k, rows[k].id));
    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> saved = p.Save(&hr);
    ASSERT_EQ(hr, S_OK);
    auto entries = Entries(saved);
    for (size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].name);
        // Must come before entries[...], which would insert an empty value for a missing name.
        ASSERT_EQ(entries.count(rows[k].name), 1u);
        if (rows[k].id == 276) continue;
        // Booleans are set as 1 but saved as -1, the value of VARIANT_TRUE.
        EXPECT_EQ(entries[rows[k].name], std::to_string(rows[k].boolean ? -1 : valueOf(k, rows[k].id)));
    }

    // Everything changed behind the plug-in's back, then the text loaded.
    for (const auto& r : rows)
        if (r.id != 276) GrabSimSetProperty(kKind, r.id, 0);
    ClnLog();
    ASSERT_EQ(p.LoadBytes(saved), S_OK);
    // Four of the 39 rows are skipped on restore, so 35 writes are expected, in table order and
    // with no others between them.
    Lines expected;
    for (size_t k = 0; k < std::size(rows); ++k)
        if (!rows[k].skip)
            expected.push_back("Put:" + std::to_string(rows[k].id) + "=" +
                               std::to_string(rows[k].boolean ? -1 : valueOf(k, rows[k].id)));
    Lines puts;
    for (const std::string& line : ClnLog())
        if (line.compare(0, 4, "Put:") == 0) puts.push_back(line);
    EXPECT_EQ(puts, expected);
    for (size_t k = 0; k < std::size(rows); ++k) {
        if (rows[k].id == 276) continue;
        SCOPED_TRACE(rows[k].name);
        const long restored = rows[k].boolean ? -1 : valueOf(k, rows[k].id);
        // Skipped rows keep the 0 set before the load, although the saved text holds a value for
        // them.
        EXPECT_EQ(GrabSimProperty(kKind, rows[k].id), rows[k].skip ? 0 : restored);
    }
}

// The digital I/O interface is queried from the device object. The mask passed by pointer ends up
// in property 226, the InputLineEventMask of the settings.
TEST_F(ClnTest, DigitalIoGoesThroughTheCameraLinkControl)
{
    Make();
    ComPtr<IDigitalIO> dio;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, dio), S_OK);
    long mask = 0x5;
    ASSERT_EQ(dio->SetInputEventMask(&mask, 0), S_OK);
    EXPECT_EQ(GrabSimProperty(kKind, 226), 0x5);
    long caps = 0;
    EXPECT_EQ(dio->get_DioCaps(&caps), S_OK);
    EXPECT_EQ(caps, 7);
    ASSERT_TRUE(GrabSimFireInputLine(kKind, 0x6));
    long lines = 0;
    EXPECT_EQ(dio->ReadInputs(&lines, 0), S_OK);
    // With the mask at 0x5, filtered lines would read 0x4. The result 0x6 shows that ReadInputs
    // returns the line state without applying the event mask.
    EXPECT_EQ(lines, 0x6);
}
