// Capture formats: the counts a device may report, descriptions, the active
// format and its match with the pin's current format, the table the host
// holds, and the image types derived from the formats.
#include "DswFixture.h"
#include "CallTable.h"
#include "qedit.h"

using namespace dsw;

namespace {

long Count(Plugin& p)
{
    long count = -1;
    EXPECT_EQ(p.src->get_MediaTypeCount(&count), S_OK);
    return count;
}

MEDIATYPE_TABLE Table(Plugin& p)
{
    MEDIATYPE_TABLE t = {-1, nullptr};
    EXPECT_EQ(p.src->GetMediaTypeTable(&t), S_OK);
    return t;
}

IMAGE_TYPE_INFO Types(Plugin& p)
{
    IMAGE_TYPE_INFO info = {-1, -1};
    EXPECT_EQ(p.src->GetImageTypes(&info), S_OK);
    return info;
}

}  // namespace

TEST(DswFormats, CountsUpToTheLimitAreAccepted)
{
    struct Case {
        const wchar_t* catalogue;
        long count;
        const char* first;  // description of format 0 (null: none)
        const char* last;
    };
    const Case cases[] = {
        {L"empty", 0, nullptr, nullptr},
        {L"one", 1, "32x24, 24-bit", "32x24, 24-bit"},
        {L"three", 3, "32x24, 24-bit", "64x48, 24-bit"},
        {L"hundred", 100, "8x8, 24-bit", "404x8, 24-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Narrow(c.catalogue));
        DeviceSet devices({{L"cam", L"Cam", c.catalogue, 0}});
        Plugin p;
        Plugin::CreateOpen(p, L"Cam");
        EXPECT_EQ(Count(p), c.count);
        const MEDIATYPE_TABLE t = Table(p);
        ASSERT_EQ(t.Count, c.count);
        for (long i = 0; i < t.Count; ++i) {
            const MEDIATYPE_ENTRY& e = t.Entries[i];
            EXPECT_EQ(e.FormatIndex, i);
            char text[64];
            snprintf(text, sizeof(text), "%ldx%ld, %ld-bit", e.Width, e.Height, e.BitsPerPixel);
            EXPECT_EQ(p.Description(i), text);
        }
        if (c.first) {
            EXPECT_EQ(p.Description(0), c.first);
            EXPECT_EQ(p.Description(c.count - 1), c.last);
        }
        // Index = count and one below -1 describe nothing.
        Bstr text;
        EXPECT_EQ(p.src->GetMediaTypeDescription(c.count, text.Put()), Itf(527));
        EXPECT_EQ(p.Text(), "The media type description could not be obtained.");
        EXPECT_EQ(p.src->GetMediaTypeDescription(-2, text.Put()), Itf(527));
        EXPECT_FALSE(text);
    }
    // 101 capabilities: see DswDevices.FailedOpensLeaveNothing.
}

TEST(DswFormats, DescriptionsActiveFormatAndItsSwitch)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    const char* expected[] = {"30x20, 24-bit", "32x24, 8-bit", "30x20, 8-bit", "32x24, 16-bit",
                              "32x24, 12-bit", "32x-24, 24-bit", "640x480, 24-bit"};
    ASSERT_EQ(Count(p), kStandardCount);
    for (long i = 0; i < kStandardCount; ++i) EXPECT_EQ(p.Description(i), expected[i]);

    // A fresh open switches the device to its first format.
    EXPECT_EQ(p.Active(), 0);
    EXPECT_EQ(p.Description(-1), expected[0]);
    const long calls = CapSimSetFormatCalls();
    EXPECT_EQ(p.src->put_ActiveMediaType(kGray30x20), S_OK) << p.Text();
    EXPECT_EQ(CapSimSetFormatCalls(), calls + 1);
    EXPECT_EQ(p.Active(), kGray30x20);
    EXPECT_EQ(p.Description(-1), expected[kGray30x20]);

    host::CheckCalls(p, {
        {"set count", [](Plugin& q) { return q.src->put_ActiveMediaType(kStandardCount); }, Itf(528),
         "The active media type could not be set."},
        {"set -1", [](Plugin& q) { return q.src->put_ActiveMediaType(-1); }, Itf(528),
         "The active media type could not be set."},
        {"count null", [](Plugin& q) { return q.src->get_MediaTypeCount(nullptr); }, Itf(503), kNullPointer},
        {"description null", [](Plugin& q) { return q.src->GetMediaTypeDescription(0, nullptr); }, Itf(503),
         kNullPointer},
        {"active null", [](Plugin& q) { return q.src->get_ActiveMediaType(nullptr); }, Itf(503), kNullPointer},
        {"table null", [](Plugin& q) { return q.src->GetMediaTypeTable(nullptr); }, Itf(503), kNullPointer},
    });
    EXPECT_EQ(p.Active(), kGray30x20);

    // Closed, every format slot answers not open.
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    long value;
    MEDIATYPE_TABLE t;
    Bstr text;
    host::CheckCalls(p, {
        {"count", [&](Plugin& q) { return q.src->get_MediaTypeCount(&value); }, Itf(506), kNotOpen},
        {"description", [&](Plugin& q) { return q.src->GetMediaTypeDescription(0, text.Put()); }, Itf(506),
         kNotOpen},
        {"set", [](Plugin& q) { return q.src->put_ActiveMediaType(0); }, Itf(506), kNotOpen},
        {"active", [&](Plugin& q) { return q.src->get_ActiveMediaType(&value); }, Itf(506), kNotOpen},
        {"table", [&](Plugin& q) { return q.src->GetMediaTypeTable(&t); }, Itf(506), kNotOpen},
    });
}

TEST(DswFormats, CurrentFormatOfTheDeviceIsMatched)
{
    // Devices that refuse a format change once connected keep the format
    // they started with, so the open's switch to format 0 fails.
    DeviceSet devices({
        {L"a-three", L"Three", L"three", CAPSIM_REFUSE_CONNECTED},
        {L"b-nomatch", L"NoMatch", L"nomatch", CAPSIM_REFUSE_CONNECTED},
        {L"c-accepting", L"Accepting", L"three", 0},
    });
    struct Case {
        const wchar_t* name;
        long active;
    };
    const Case cases[] = {{L"Three", 1}, {L"NoMatch", 0}, {L"Accepting", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Narrow(c.name));
        Plugin p;
        Plugin::CreateOpen(p, c.name);
        EXPECT_EQ(p.Active(), c.active);
    }
    Plugin p;
    Plugin::CreateOpen(p, L"Three");
    EXPECT_EQ(p.src->put_ActiveMediaType(2), Itf(528));
    EXPECT_EQ(p.Active(), 1);
    // Its active 8-bit format makes gray the default image type.
    long type = 0;
    EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, IMAGE_TYPE_GRAY8);
}

TEST(DswFormats, ActiveIndexOfAnEarlierDeviceStaysOnlyWhereTheNextDeviceHasIt)
{
    // The second device's current format equals none of its two formats and
    // it refuses a switch once connected, so neither the match nor the
    // open's switch to format 0 sets the index chosen on the first device.
    DeviceSet devices({
        {L"a-standard", L"Standard", L"standard", 0},
        {L"b-nomatch", L"NoMatch", L"nomatch", CAPSIM_REFUSE_CONNECTED},
    });
    struct Case {
        long chosen;  // on the first device
        long active;  // on the second
        const char* description;
    };
    const Case cases[] = {
        {kRgb640x480, 0, "32x24, 24-bit"},
        {kGray30x20, 0, "32x24, 24-bit"},  // equal to the second device's count
        {kPalette32x24, 1, "64x48, 24-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Plugin p;
        Plugin::CreateOpen(p, L"Standard");
        ASSERT_EQ(p.src->put_ActiveMediaType(c.chosen), S_OK) << p.Text();
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
        ASSERT_EQ(p.Open(L"NoMatch"), S_OK) << p.Text();
        ASSERT_EQ(Count(p), 2);
        EXPECT_EQ(p.Active(), c.active);
        EXPECT_EQ(p.Description(-1), c.description);
        // The active format is 24-bit, so RGB is the default image type.
        EXPECT_EQ(Types(p).DefaultType, IMAGE_TYPE_RGB24);
        // The saved stream holds that index (int32, little-endian, at 504).
        HRESULT hr = E_FAIL;
        const std::vector<uint8_t> saved = p.Save(&hr);
        ASSERT_EQ(hr, S_OK) << p.Text();
        ASSERT_EQ(saved.size(), 508u);
        const uint32_t stored =
            saved[504] | saved[505] << 8 | saved[506] << 16 | static_cast<uint32_t>(saved[507]) << 24;
        EXPECT_EQ(stored, static_cast<uint32_t>(c.active));
    }
}

TEST(DswFormats, ShortFormatBlockReadsAsEmpty)
{
    // The device also writes capability structures of 1024 bytes: the
    // buffer handed to it must be that large.
    DeviceSet devices({{L"cam", L"Cam", L"badblock", CAPSIM_LARGE_CAPS}});
    Plugin p;
    Plugin::CreateOpen(p, L"Cam");
    ASSERT_EQ(Count(p), 2);
    EXPECT_EQ(p.Description(0), "0x0, 0-bit");
    EXPECT_EQ(p.Description(1), "32x24, 24-bit");
    const MEDIATYPE_TABLE t = Table(p);
    ASSERT_EQ(t.Count, 2);
    EXPECT_EQ(t.Entries[0].Width, 0);
    EXPECT_EQ(t.Entries[0].BitsPerPixel, 0);
    // The pin refuses the short block; the current format is the whole one.
    EXPECT_EQ(p.src->put_ActiveMediaType(0), Itf(528));
    EXPECT_EQ(p.Active(), 1);
    EXPECT_TRUE(host::HeapsValid());
}

TEST(DswFormats, TableStaysValidAcrossImageTypeReads)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    const MEDIATYPE_TABLE first = Table(p);
    ASSERT_EQ(first.Count, kStandardCount);
    const std::vector<MEDIATYPE_ENTRY> copy(first.Entries, first.Entries + first.Count);
    long type = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
    const MEDIATYPE_TABLE again = Table(p);
    EXPECT_EQ(again.Entries, first.Entries);
    ASSERT_EQ(again.Count, first.Count);
    for (long i = 0; i < first.Count; ++i) {
        EXPECT_EQ(first.Entries[i].Width, copy[static_cast<size_t>(i)].Width);
        EXPECT_EQ(first.Entries[i].Height, copy[static_cast<size_t>(i)].Height);
        EXPECT_EQ(first.Entries[i].BitsPerPixel, copy[static_cast<size_t>(i)].BitsPerPixel);
    }
}

TEST(DswFormats, ImageTypesFollowTheFormats)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    // 8- and 24-bit formats: every type but Binary; the 24-bit active format
    // makes RGB the default.
    IMAGE_TYPE_INFO info = Types(p);
    EXPECT_EQ(info.SupportedTypes, IMAGE_TYPES_GRAY | IMAGE_TYPES_COLOR);
    EXPECT_EQ(info.DefaultType, IMAGE_TYPE_RGB24);

    // get_ImageType recomputes from the active format, whatever was stored.
    ASSERT_EQ(p.src->put_ActiveMediaType(kGray30x20), S_OK);
    EXPECT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
    long type = 0;
    EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, IMAGE_TYPE_GRAY8);
    EXPECT_EQ(Types(p).DefaultType, IMAGE_TYPE_GRAY8);
    host::CheckCalls(p, {
        {"binary", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_BINARY); }, Itf(509),
         "The supplied image type is not supported."},
        {"default", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_DEFAULT); }, Itf(509),
         "The supplied image type is not supported."},
        {"types null", [](Plugin& q) { return q.src->GetImageTypes(nullptr); }, Itf(503), kNullPointer},
    });

    // A 16-bit active format: the default becomes 0, streaming is refused.
    ASSERT_EQ(p.src->put_ActiveMediaType(kRgb16), S_OK);
    EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(p.src->StartStreaming(), Itf(530));
    ASSERT_EQ(p.src->put_ActiveMediaType(kNv12), S_OK);
    EXPECT_EQ(p.src->StartStreaming(), Itf(530));
    EXPECT_EQ(GraphState(), State_Stopped);

    // A device that starts on a 16-bit format opens with the colour types of
    // its 24-bit format, no default type, and cannot stream.
    DeviceSet devices({{L"cam", L"Cam", L"gray16", 0}});
    Plugin q;
    Plugin::CreateOpen(q, L"Cam");
    EXPECT_EQ(q.Active(), 0);
    info = Types(q);
    EXPECT_EQ(info.SupportedTypes, IMAGE_TYPES_COLOR);
    EXPECT_EQ(info.DefaultType, 0);
    EXPECT_EQ(q.src->StartStreaming(), Itf(530));
    EXPECT_EQ(q.Text(), "The color space of the source stream is not supported. Please select an 8-bit monochrome or "
                        "24-bit RGB format.");
}

TEST(DswFormats, VideoInfo2BlocksAndBlocksOfOtherTypes)
{
    DeviceSet devices({{L"a-two", L"Two", L"videoinfo2", 0}, {L"b-other", L"Other", L"other", 0}});
    Plugin p;
    Plugin::CreateOpen(p, L"Two");
    // Both kinds of block describe their formats.
    const char* expected[] = {"32x24, 24-bit", "640x480, 24-bit", "30x20, 8-bit", "640x480, 24-bit"};
    ASSERT_EQ(Count(p), 4);
    for (long i = 0; i < 4; ++i) EXPECT_EQ(p.Description(i), expected[i]) << i;
    const MEDIATYPE_TABLE t = Table(p);
    ASSERT_EQ(t.Count, 4);
    EXPECT_EQ(t.Entries[1].Width, 640);
    EXPECT_EQ(t.Entries[1].Height, 480);
    EXPECT_EQ(t.Entries[1].BitsPerPixel, 24);
    EXPECT_EQ(Types(p).SupportedTypes, IMAGE_TYPES_GRAY | IMAGE_TYPES_COLOR);
    // The 8-bit one is chosen, matched and grabbed like any other.
    ASSERT_EQ(p.src->put_ActiveMediaType(2), S_OK) << p.Text();
    EXPECT_EQ(p.Active(), 2);
    long type = 0;
    ASSERT_EQ(p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, IMAGE_TYPE_GRAY8);
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb;
    ASSERT_EQ(p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    std::vector<uint8_t> sample(32 * 20);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
    std::vector<uint8_t> frame;
    bool intact = false;
    ASSERT_EQ(p.GrabGuarded(frame, 600, &intact), S_OK) << p.Text();
    EXPECT_TRUE(intact);
    EXPECT_EQ(frame[30], 32);  // the second row starts after the first row's padding
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);

    // A block of another format type is no video header, however long.
    ASSERT_EQ(p.Open(L"Other"), S_OK) << p.Text();
    EXPECT_EQ(p.Description(0), "0x0, 0-bit");
    EXPECT_EQ(p.Description(1), "32x24, 24-bit");
    EXPECT_EQ(Table(p).Entries[0].Width, 0);
    EXPECT_TRUE(host::HeapsValid());
}

TEST(DswFormats, ImageTypesDescribeTheFormatTheOpenSwitchedTo)
{
    // The device starts on its 8-bit format 1; the open switches it to the
    // 24-bit format 0.
    DeviceSet devices({{L"cam", L"Cam", L"three", 0}});
    Plugin p;
    Plugin::CreateOpen(p, L"Cam");
    ASSERT_EQ(p.Active(), 0);
    const IMAGE_TYPE_INFO info = Types(p);
    EXPECT_EQ(info.SupportedTypes, IMAGE_TYPES_GRAY | IMAGE_TYPES_COLOR);
    EXPECT_EQ(info.DefaultType, IMAGE_TYPE_RGB24);
    // The first grab takes a 24-bit frame without the host reading the type.
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb;
    ASSERT_EQ(p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    std::vector<uint8_t> sample(32 * 24 * 3, 0x5E);
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
    std::vector<uint8_t> frame;
    bool intact = false;
    EXPECT_EQ(p.GrabGuarded(frame, sample.size(), &intact), S_OK) << p.Text();
    EXPECT_EQ(frame, sample);
}
