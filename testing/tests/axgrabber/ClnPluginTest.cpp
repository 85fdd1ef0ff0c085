// The Camera Link frame-grabber plug-in seen from the host: registration,
// image types by the control's data format, grabs by frame format and image
// type checked against an independent conversion of the control's frame,
// line-scan frame sizes, sources and properties by host id.
#include "ClnFixture.h"
#include <algorithm>
#include <oleauto.h>
#include <cstdint>
#include <cstring>
#include "CallTable.h"

using namespace cln;

namespace {

// Expected from both GetProperty and SetProperty for a host id outside 0 to 18, the range of the
// dispatch-id table in the property test.
const HRESULT kBadPropertyId = host::Itf(526);

// Expected buffer of a grab: the frame's bottom-up rows turned top-down and
// converted to the image type, computed here from the stored frame bytes.
std::vector<BYTE> Convert(const RawFrame& f, long format, long width, long height, long type)
{
    // The expected image is tightly packed, with no padding between rows: 64 by 30 pixels of a
    // four-byte type give 7680 bytes. The stored frame has its own stride, so source and
    // destination offsets are worked out separately.
    const int size = ImageTypeBytesPerPixel(type);
    std::vector<BYTE> out(static_cast<size_t>(width) * height * size);
    for (long r = 0; r < height; ++r) {
        // Counting back from f.rows does the flip: with 30 stored rows, output row 0 reads stored
        // row 29 and output row 29 reads stored row 0. Nothing here checks bounds, so the caller
        // must pass a width and height that lie within the frame.
        const BYTE* src = f.bytes.data() + static_cast<size_t>(f.rows - 1 - r) * f.stride;
        for (long c = 0; c < width; ++c) {
            BYTE* dst = out.data() + (static_cast<size_t>(r) * width + c) * size;
            // The frame format is tested before the image type, so RGB24 and HSL24 expect the same
            // bytes and no colour conversion. Pixel 2 of a row is read at offset 8 and written at
            // offset 6, which drops the fourth byte of the sample.
            if (format == 5) {
                memcpy(dst, src + c * 4, 3);  // the first three bytes of each sample
                continue;
            }
            // Format 0 has one byte per sample and the other gray formats two. Both land
            // zero-extended in w, so the type branches below need not care about the sample size,
            // except for floats.
            uint16_t w = 0;
            if (format == 0) w = src[c];
            else memcpy(&w, src + c * 2, 2);
            if (type == IMAGE_TYPE_GRAY8) {
                dst[0] = static_cast<BYTE>(w);
            } else if (type == IMAGE_TYPE_GRAY16) {
                memcpy(dst, &w, 2);
            } else if (type == IMAGE_TYPE_GRAY32) {
                // Widening goes through the unsigned value, so 0x8000 becomes 32768 here, while
                // the float branch turns the same sample into -32768.
                const uint32_t v = w;
                memcpy(dst, &v, 4);
            } else {
                // 16-bit samples are signed as floats.
                const float v = format == 0 ? static_cast<float>(w) : static_cast<float>(static_cast<int16_t>(w));
                memcpy(dst, &v, 4);
            }
        }
    }
    return out;
}

// Any failure to open the key counts as not registered, not just a missing key. The test uses it
// for the one class that must be absent, where there is no default value to compare.
bool ClassRegistered(const std::string& clsid)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

TEST(ClnRegistration, ClassesPageAndProxyRegisteredTheUnmappedPageOnlyShipped)
{
    host::Watchdog watchdog(60000, "registration");
    bool found = false;
    // The result is accumulated with "or", so the class may stand anywhere in the host's list and
    // other plug-ins registered on the machine do not disturb the test.
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvcln);
    EXPECT_TRUE(found);
    EXPECT_EQ(host::RegValue("CLSID\\{75EC6C01-7AD6-4899-B9EB-941070260BAC}"), "KVAFGCL Device Manager Plugin");
    EXPECT_EQ(host::RegValue("CLSID\\{5EE1A376-D92D-4884-860C-4F7A11E31080}"), "KvclnPluginProxy Class");
    EXPECT_EQ(host::RegValue("CLSID\\{ED8F2453-21DA-4346-ABE5-0A8962C04B13}"), "Kvcln Plugin Custom General Page");
    // This class must have no CLSID key although the DLL carries four REGISTRY resources, 201 to
    // 204, checked below, against the three classes found registered above.
    EXPECT_FALSE(ClassRegistered("{197B33E1-14B8-4d11-AACD-221C502855A0}"));

    const GUID libid = {0xED9C4F45, 0x7DBE, 0x4ba2, {0x8B, 0x9B, 0x6E, 0x37, 0x5C, 0x7B, 0x8C, 0x23}};
    ITypeLib* lib = nullptr;
    // Loading by library id and version 1.0 goes through the registry, so success shows that the
    // type library is registered and that its file can be found.
    ASSERT_EQ(LoadRegTypeLib(libid, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, &name, &doc), S_OK);
    EXPECT_EQ(name, "KVAFGCLNPLUGINLib");
    EXPECT_EQ(doc, "KVAFGCL Device Manager Plugin V1.0");
    lib->Release();

    // As a data file the DLL is mapped without running its entry point, which is enough for
    // looking up resources and strings.
    HMODULE dll = LoadLibraryExA("KvclnPlugin.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(dll);
    for (int id = 201; id <= 204; ++id)
        EXPECT_TRUE(FindResourceA(dll, MAKEINTRESOURCEA(id), "REGISTRY")) << id;
    char text[160] = {};
    EXPECT_GT(LoadStringA(dll, 504, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "KVAFGCL object not created. Please make sure that the KV-Active Camera Link Frame Grabber "
                       "control is installed.");
    EXPECT_GT(LoadStringA(dll, 100, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "KvclnPlugin");
    FreeLibrary(dll);
}

TEST_F(ClnTest, OpenTakesTheImageTypesFromTheDataFormat)
{
    // Each row gives the data format at opening, then the expected type mask and default type.
    // 0x0E is 0x0F without its lowest bit, and with it the default moves from 8-bit to 16-bit
    // gray. Format 9 has no types at all, yet GetImageTypes must still succeed and report zeros.
    const struct {
        long dataFormat;
        long mask, type;
    } cases[] = {
        {0, 0x0F, IMAGE_TYPE_GRAY8}, {5, 0x0F, IMAGE_TYPE_GRAY8}, {3, 0x0E, IMAGE_TYPE_GRAY16},
        {7, 0x0E, IMAGE_TYPE_GRAY16}, {8, 0x30, IMAGE_TYPE_RGB24}, {9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataFormat);
        Make(c.dataFormat);
        // The -1 values match no expected result, so a field the plug-in leaves unwritten shows up
        // as a failure, even in the row that expects zeros.
        IMAGE_TYPE_INFO info = {-1, -1};
        ASSERT_EQ(p.src->GetImageTypes(&info), S_OK);
        EXPECT_EQ(info.SupportedTypes, c.mask);
        EXPECT_EQ(info.DefaultType, c.type);
        EXPECT_EQ(p.Get(&IImageSource::get_ImageType), c.type);
        EXPECT_EQ(p.Get(&IImageSource::get_SourceCaps), 0x1CD);
        long caps = 0;
        EXPECT_EQ(p.dev->get_DeviceCaps(&caps), S_OK);
        EXPECT_EQ(caps, 3);
        BSTR family = nullptr;
        ASSERT_EQ(p.dev->get_FamilyName(&family), S_OK);
        EXPECT_STREQ(family, L"KV-Active Camera Link Frame Grabbers");
        SysFreeString(family);
        // The fixture's one set of interface pointers serves every row, so they are released
        // before the next Make fills them again.
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
    }
}

TEST_F(ClnTest, OpenFailsAndClosesWhenTheAcquireTypeCannotBeRead)
{
    // The second argument leaves the device unopened, so that the test can arrange the failure
    // first and call OpenDevice itself.
    Make(0, false);
    GrabSimFailCall(kKind, "Get:202", 0, "No camera file.");
    Bstr name(L"ClinkBoard-0");
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), kControlError);
    EXPECT_EQ(p.Text(), "No camera file.");
    // The null pointer is deliberate: kNotOpen must come back all the same, which shows that the
    // failed open left the device closed and that this is tested before the argument.
    EXPECT_EQ(p.src->get_ImageType(nullptr), kNotOpen);
    const Lines log = ClnLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Close()");
    // Opened again the board answers.
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
}

TEST_F(ClnTest, AcquireTypeOrFrameSizeThatIsNoLongIsOutOfRangeWithItsOwnText)
{
    Make(0, false);
    Bstr name(L"ClinkBoard-0");
    // An earlier failure of the control left its text behind.
    GrabSimFailCall(kKind, "Open", 0, "An older failure.");
    ASSERT_EQ(p.dev->OpenDevice(name.Get()), kControlError);
    // Text that cannot become a long makes the read itself succeed and the conversion fail. The
    // plug-in must then set its own error text and not hand out "An older failure." again.
    GrabSimSetPropertyText(kKind, kAcquireType, "line scan");
    // Reading the log also empties it, so the Close() found below belongs to the second open and
    // not to the first one.
    ClnLog();
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), kOutOfRange);
    EXPECT_EQ(p.Text(), kOutOfRangeText);
    const Lines log = ClnLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Close()");

    // A line-scan camera whose frame size is no long.
    GrabSimSetPropertyDouble(kKind, kAcquireType, 1.0);
    ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
    for (DISPID id : {kLineScanWidth, kLineScanFrameHeight}) {
        SCOPED_TRACE(id);
        // Property 30 is the timeout. Its failing put plants an old error text before each size is
        // read, so that the text check proves the plug-in replaced it.
        GrabSimFailCall(kKind, "Put:30", 0, "An older failure.");
        ASSERT_EQ(p.src->put_Timeout(3), kControlError);
        // -1e12 lies far below the smallest 32-bit long, about -2.1e9, so it is a number that
        // still cannot be converted. The -9 in v must survive, since a failed read may not write
        // its result.
        GrabSimSetPropertyDouble(kKind, id, -1e12);
        long v = -9;
        EXPECT_EQ(id == kLineScanWidth ? p.src->get_FrameWidth(&v) : p.src->get_FrameHeight(&v), kOutOfRange);
        EXPECT_EQ(p.Text(), kOutOfRangeText);
        EXPECT_EQ(v, -9);
    }
    // A notification whose acquire type is no long is answered as out of range.
    GrabSimSetPropertyText(kKind, kAcquireType, "area");
    ClnLog();
    ASSERT_TRUE(GrabSimFireChanged(kKind, kAcquireType, 1));
    const Lines notified = ClnLog();
    EXPECT_NE(std::find(notified.begin(), notified.end(), "OnChanged(202)=80040200"), notified.end());
}

TEST_F(ClnTest, OneFixedSourceStreamingOnly)
{
    Make();
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 0);
    EXPECT_EQ(p.Get(&IImageSource::get_FixedSource), 0);
    EXPECT_EQ(p.Get(&IImageSource::get_SourceCount), 1);
    EXPECT_EQ(p.Get(&IImageSource::get_AcquireModes), ACQMODE_STREAMING);
    ClnLog();
    // Source 5 does not exist, yet with a fixed source the put succeeds and changes nothing:
    // get_Source still answers 0. Only a closed device refuses it.
    EXPECT_EQ(p.src->put_Source(5), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_TRUE(ClnLog().empty());  // the control is not asked
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 0);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.src->put_Source(5), kNotOpen);
}

TEST_F(ClnTest, GrabsConvertEachFrameFormatIntoTheTypesItAllows)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(64), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(30), S_OK);
    struct Case {
        long format;
        std::vector<long> types;
    };
    // Format 0 converts to all four gray types. Formats 1 and 4 have two-byte samples and leave
    // out 8-bit gray, and format 5 gives only the two colour types.
    const Case cases[] = {
        {0, {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY32, IMAGE_TYPE_GRAYFLOAT}},
        {1, {IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY32, IMAGE_TYPE_GRAYFLOAT}},
        {4, {IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY32, IMAGE_TYPE_GRAYFLOAT}},
        {5, {IMAGE_TYPE_RGB24, IMAGE_TYPE_HSL24}},
    };
    for (const Case& c : cases) {
        // The format is forced on the delivered frame while the device stays open with the data
        // format it started with. The conversion must therefore follow the frame itself, not what
        // was read at opening.
        GrabSimForceFrameFormat(kKind, c.format);
        for (long type : c.types) {
            SCOPED_TRACE(std::to_string(c.format) + " as " + std::to_string(type));
            ASSERT_EQ(p.src->put_ImageType(type), S_OK);
            // The buffer has exactly the size of the image, so a single byte written too far lands
            // in the guard area.
            GuardedBuffer buffer(64 * 30 * ImageTypeBytesPerPixel(type));
            ASSERT_EQ(p.Grab(buffer.data()), S_OK);
            EXPECT_EQ(p.Text(), kSucceeded);
            const RawFrame f = LastFrame(kKind);
            const std::vector<BYTE> expected = Convert(f, c.format, 64, 30, type);
            EXPECT_EQ(0, memcmp(buffer.data(), expected.data(), expected.size()));
            EXPECT_TRUE(buffer.GuardsIntact());
            if (c.format == 1 && type == IMAGE_TYPE_GRAY32) {
                uint32_t first = 0;  // 0x8000 stands first in every row
                memcpy(&first, buffer.data(), 4);
                EXPECT_EQ(first, 32768u);
            }
            if (c.format == 1 && type == IMAGE_TYPE_GRAYFLOAT) {
                float first = 0;
                memcpy(&first, buffer.data(), 4);
                EXPECT_EQ(first, -32768.0f);
            }
        }
    }
    // Pairs without a conversion, and a format code the plug-in does not know.
    const struct {
        long format, type;
    } refused[] = {
        {1, IMAGE_TYPE_GRAY8}, {0, IMAGE_TYPE_RGB24}, {5, IMAGE_TYPE_GRAY8}, {5, IMAGE_TYPE_GRAY16},
        {3, IMAGE_TYPE_HSL24}, {9, IMAGE_TYPE_GRAY8}, {9, IMAGE_TYPE_RGB24}, {0, 0},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::to_string(r.format) + " as " + std::to_string(r.type));
        GrabSimForceFrameFormat(kKind, r.format);
        // Setting the type must succeed even for a pair that cannot be converted, and even for
        // type 0. The refusal comes from the grab, which must leave the buffer's 0x3C fill as it
        // was.
        ASSERT_EQ(p.src->put_ImageType(r.type), S_OK);
        GuardedBuffer buffer(64 * 30 * 4, 0x3C);
        EXPECT_EQ(p.Grab(buffer.data()), kOutOfRange);
        EXPECT_EQ(p.Text(), kOutOfRangeText);
        EXPECT_TRUE(buffer.AllEqual(0x3C));
        EXPECT_TRUE(buffer.GuardsIntact());
    }
}

TEST_F(ClnTest, UnknownDataFormatAtOpenRefusesEveryGrab)
{
    Make(9);
    GuardedBuffer buffer(640 * 480 * 4, 0x5A);
    EXPECT_EQ(p.Grab(buffer.data()), kOutOfRange);
    EXPECT_EQ(p.Text(), kOutOfRangeText);
    EXPECT_TRUE(buffer.AllEqual(0x5A));
    EXPECT_TRUE(buffer.GuardsIntact());
}

TEST_F(ClnTest, LineScanCameraUsesItsOwnFrameSizeWithTheAreaLimits)
{
    Make();
    // Limits of 64 to 4096 are set on the area width only and read before the switch, so that the
    // comparison after it shows line scan still reporting the area limits.
    GrabSimSetRange(kKind, kAreaWidth, 64, 4096, 8, 3);
    FRAME_LIMITS area = {};
    ASSERT_EQ(p.src->GetFrameLimits(&area), S_OK);
    SwitchToLineScan(320, 100);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 320);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), 100);
    FRAME_LIMITS limits = {};
    ASSERT_EQ(p.src->GetFrameLimits(&limits), S_OK);
    EXPECT_EQ(0, memcmp(&limits, &area, sizeof(limits)));
    EXPECT_EQ(limits.WidthMin, 64);
    EXPECT_EQ(limits.WidthMax, 4096);
    // Puts go to the line-scan properties, tested against the area limits.
    EXPECT_EQ(p.src->put_FrameWidth(256), S_OK);
    EXPECT_EQ(GrabSimProperty(kKind, kLineScanWidth), 256);
    EXPECT_EQ(GrabSimProperty(kKind, kAreaWidth), 640);
    // 4104 is above the area maximum of 4096, so the put must be refused although it would go to
    // the line-scan width.
    EXPECT_EQ(p.src->put_FrameWidth(4104), kOutOfRange);
    EXPECT_EQ(p.src->put_FrameHeight(60), S_OK);
    EXPECT_EQ(GrabSimProperty(kKind, kLineScanFrameHeight), 60);

    // A single grab fills exactly the size the host was told.
    GuardedBuffer buffer(256 * 60);
    ClnLog();
    ASSERT_EQ(p.Grab(buffer.data()), S_OK);
    // The whole log is compared, so an extra or reordered call fails the test. Two properties are
    // read after the acquisition and before the frame is fetched.
    EXPECT_EQ(ClnLog(), (Lines{"Acquire(-1,1,0)", "Get:176", "Get:177", "GetFrame(0)"}));
    std::vector<BYTE> expected = Convert(LastFrame(kKind), 0, 256, 60, IMAGE_TYPE_GRAY8);
    EXPECT_EQ(0, memcmp(buffer.data(), expected.data(), expected.size()));
    EXPECT_TRUE(buffer.GuardsIntact());

    // A streamed grab as well.
    StreamFrames(2);
    GuardedBuffer streamed(256 * 60);
    ASSERT_EQ(p.Grab(streamed.data()), S_OK);
    expected = Convert(LastFrame(kKind), 0, 256, 60, IMAGE_TYPE_GRAY8);
    EXPECT_EQ(0, memcmp(streamed.data(), expected.data(), expected.size()));
    EXPECT_TRUE(streamed.GuardsIntact());
    ASSERT_EQ(p.src->StopStreaming(), S_OK);

    // A line width larger than the control's frame is refused, buffer untouched.
    GrabSimSetProperty(kKind, kLineScanWidth, 2048);
    GuardedBuffer wide(2048 * 60, 0x77);
    EXPECT_EQ(p.Grab(wide.data()), kOutOfRange);
    EXPECT_TRUE(wide.AllEqual(0x77));
    EXPECT_TRUE(wide.GuardsIntact());

    // Back to an area camera.
    GrabSimSetProperty(kKind, kAcquireType, 0);
    // The plug-in learns of the switch through this notification. The width is then 640 again,
    // because the puts made in line-scan mode never touched the area property.
    ASSERT_TRUE(GrabSimFireChanged(kKind, kAcquireType, 0));
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 640);
}

TEST_F(ClnTest, PropertiesByHostIdReachTheControlsDispatchIds)
{
    Make();
    // The position in the table is the host id: id 0 stands for dispatch id 202 and id 8 for 203,
    // the data format. An entry moved here would check the wrong property.
    const DISPID table[] = {202, 26, 201, 200, 125, 126, 127, 128, 203, 53, 51, 103, 253, 250, 251, 252, 78, 151, 150};
    for (long id = 0; id < 19; ++id) {
        SCOPED_TRACE(id);
        // Within the stand-in's ranges (DataFormat 0 to 8).
        const long value = id == 8 ? 3 : 40 + 8 * id;
        ClnLog();
        ASSERT_EQ(p.src->SetProperty(id, value), S_OK);
        EXPECT_EQ(GrabSimProperty(kKind, table[id]), value);
        long read = -1;
        ASSERT_EQ(p.src->GetProperty(id, &read), S_OK);
        EXPECT_EQ(read, value);
        const Lines log = ClnLog();
        EXPECT_EQ(log.front(), "Put:" + std::to_string(table[id]) + "=" + std::to_string(value));
    }
    // 19 is the first id past the table, 35 lies well beyond it and -1 below it. The 7 in read
    // must stay, as a refused read writes nothing.
    for (long id : {19L, 35L, -1L}) {
        long read = 7;
        EXPECT_EQ(p.src->GetProperty(id, &read), kBadPropertyId) << id;
        EXPECT_EQ(p.Text(), "The supplied property id is invalid.");
        EXPECT_EQ(p.src->SetProperty(id, 1), kBadPropertyId) << id;
        EXPECT_EQ(read, 7);
    }
}
