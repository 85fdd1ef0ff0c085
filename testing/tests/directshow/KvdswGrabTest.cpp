// Grabbing frames: the pictures ffmpeg made feed the device, the frames the
// host receives are compared with ffmpeg's own packed frames; time-outs, the
// sample callback called directly and the guard on the host's buffer size.
#include "DswFixture.h"
#include "CallTable.h"
#include "qedit.h"
#include <functional>

using namespace dsw;

namespace {

// The device's picture of a format, read from a BMP file or a raw file.
void FeedPicture(long w, long h, long bits, const std::vector<uint8_t>& pixels)
{
    ASSERT_FALSE(pixels.empty());
    CapSimSetPicture(w, h, bits, pixels.data(), static_cast<long>(pixels.size()));
}

ComPtr<ISampleGrabberCB> Callback(Plugin& p)
{
    ComPtr<ISampleGrabberCB> cb;
    EXPECT_EQ(p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    return cb;
}

// Delivers one sample 1.5 s from now.
DWORD WINAPI DeliverLater(LPVOID)
{
    Sleep(1500);
    return static_cast<DWORD>(CapSimDeliver(1));
}

}  // namespace

TEST(DswGrab, FramesEqualFfmpegsPackedRows)
{
    host::Watchdog dog(60000, "grabs");
    struct Case {
        long format;
        long width, height, bits;
        const char* sample;    // what the device delivers
        bool bmp;
        const char* expected;  // what the host must receive
        long imageType;
    };
    const Case cases[] = {
        // 24 bits, 30 pixels: 90-byte rows padded to 92 in the sample.
        {kRgb30x20, 30, 20, 24, "rgb-30x20.bmp", true, "rgb-30x20-bottomup.raw", IMAGE_TYPE_RGB24},
        // 8 bits without colour table, rows padded from 30 to 32.
        {kGray30x20, 30, 20, 8, "gray-30x20.bmp", true, "gray-30x20-bottomup.raw", IMAGE_TYPE_GRAY8},
        // A wider gray type takes the 8-bit pixels unchanged.
        {kGray30x20, 30, 20, 8, "gray-30x20.bmp", true, "gray-30x20-bottomup.raw", IMAGE_TYPE_GRAY16},
        // Top-down: the rows stay in the sample's order.
        {kTopDown32x24, 32, -24, 24, "rgb-32x24-topdown.raw", false, "rgb-32x24-topdown.raw", IMAGE_TYPE_HSL24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        CapSimReset();
        FeedPicture(c.width, c.height, c.bits, c.bmp ? BmpPixels(c.sample) : Media(c.sample));
        const std::vector<uint8_t> expected = Media(c.expected);
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.width * (c.height < 0 ? -c.height : c.height) * c.bits / 8));

        Plugin p;
        Plugin::CreateOpen(p, L"KV Test Camera");
        ASSERT_EQ(p.src->put_ActiveMediaType(c.format), S_OK);
        long type = 0;
        ASSERT_EQ(p.src->get_ImageType(&type), S_OK);
        ASSERT_EQ(p.src->put_ImageType(c.imageType), S_OK);
        ASSERT_EQ(p.src->StartStreaming(), S_OK) << p.Text();
        ASSERT_EQ(CapSimDeliver(1), 1);
        std::vector<uint8_t> frame;
        bool intact = false;
        const size_t room = expected.size() * static_cast<size_t>(ImageTypeBytesPerPixel(c.imageType)) /
                            static_cast<size_t>(c.bits / 8);
        ASSERT_EQ(p.GrabGuarded(frame, room, &intact), S_OK) << p.Text();
        EXPECT_TRUE(intact);
        frame.resize(expected.size());
        EXPECT_EQ(frame, expected);
        EXPECT_EQ(p.Text(), kSucceeded);
    }
    CapSimReset();
}

TEST(DswGrab, OneSampleWakesOneGrabAndTimeOuts)
{
    host::Watchdog dog(60000, "time-outs");
    CapSimReset();
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    const size_t size = 30 * 20 * 3;
    std::vector<uint8_t> frame;
    bool intact = false;

    // Before streaming no sample comes: a 1-second time-out runs out, a
    // time-out of 0 fails at once.
    ASSERT_EQ(p.src->put_Timeout(1), S_OK);
    DWORD start = GetTickCount();
    EXPECT_EQ(p.GrabGuarded(frame, size, &intact), Itf(522));
    EXPECT_GE(GetTickCount() - start, 900u);
    EXPECT_EQ(p.Text(), "The operation has timed out.");
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    EXPECT_EQ(p.GrabGuarded(frame, size, &intact), Itf(522));

    // Three samples delivered before the grab set the event once: one grab
    // takes the newest, the next finds nothing pending.
    ASSERT_EQ(p.src->StartStreaming(), S_OK);
    ASSERT_EQ(p.src->StartStreaming(), S_OK);
    const long delivered = CapSimSamplesDelivered();
    EXPECT_EQ(CapSimDeliver(3), 3);
    EXPECT_EQ(CapSimSamplesDelivered(), delivered + 3);
    EXPECT_EQ(p.GrabGuarded(frame, size, &intact), S_OK);
    EXPECT_TRUE(intact);
    // The device's counting pattern of its third frame (frame number 2),
    // first pixel row of the sample.
    EXPECT_EQ(frame[0], 2);
    EXPECT_EQ(frame[1], 9);
    EXPECT_EQ(p.GrabGuarded(frame, size, &intact), Itf(522));

    // Time-outs whose milliseconds leave the 32-bit range wait without
    // limit: 4294968 s would wrap to 704 ms, yet a sample arriving after
    // 1.5 s still ends the wait.
    for (long seconds : {-1L, 4294968L}) {
        ASSERT_EQ(p.src->put_Timeout(seconds), S_OK);
        long stored = 0;
        EXPECT_EQ(p.src->get_Timeout(&stored), S_OK);
        EXPECT_EQ(stored, seconds);
        start = GetTickCount();
        HANDLE later = CreateThread(nullptr, 0, DeliverLater, nullptr, 0, nullptr);
        EXPECT_EQ(p.GrabGuarded(frame, size, &intact), S_OK) << seconds;
        EXPECT_GE(GetTickCount() - start, 1400u) << seconds;
        WaitForSingleObject(later, INFINITE);
        CloseHandle(later);
    }

    // StopStreaming takes the graph to a stop; doing it twice is allowed.
    EXPECT_EQ(p.src->StopStreaming(), S_OK);
    EXPECT_TRUE(WaitGraphStopped());
    EXPECT_EQ(p.src->StopStreaming(), S_OK);
    EXPECT_TRUE(WaitGraphStopped());

    host::CheckCalls(p, {
        {"null buffer", [](Plugin& q) { SYSTEMTIME t; return q.src->GrabFrame(nullptr, &t); }, Itf(503),
         kNullPointer},
        {"null time", [](Plugin& q) { BYTE b[4]; return q.src->GrabFrame(b, nullptr); }, Itf(503), kNullPointer},
        {"timeout null", [](Plugin& q) { return q.src->get_Timeout(nullptr); }, Itf(503), kNullPointer},
    });
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    SYSTEMTIME t;
    BYTE b[4];
    EXPECT_EQ(p.src->GrabFrame(b, &t), Itf(506));
}

TEST(DswGrab, SamplesOfChangingLengthsAndShortSamples)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb = Callback(p);
    ASSERT_TRUE(cb);
    EXPECT_EQ(cb->SampleCB(0.0, nullptr), S_OK);

    // Active format 30 x 20 at 24 bits: rows of 90 bytes, 92 apart.
    const long whole = 92 * 20;
    std::vector<uint8_t> sample(static_cast<size_t>(whole) + 100);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> expected;
    for (int r = 0; r < 20; ++r)
        expected.insert(expected.end(), sample.begin() + r * 92, sample.begin() + r * 92 + 90);

    struct Step {
        const char* what;
        long length;
        HRESULT grab;
    };
    // Only a sample of one whole padded frame is a frame of the format (the
    // display thread draws by the same rule).
    const Step steps[] = {
        {"whole frame", whole, S_OK},
        {"longer sample", whole + 100, Itf(523)},
        {"short sample", whole - 3, Itf(523)},
        // A zero-length sample copies nothing but still wakes a grab, which
        // finds the short sample kept.
        {"empty sample", 0, Itf(523)},
        {"without last padding", whole - 2, Itf(523)},
        {"whole again", whole, S_OK},
        // The whole frame kept, woken again by an empty sample.
        {"empty after whole", 0, S_OK},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(cb->BufferCB(0.0, sample.data(), s.length), S_OK);
        std::vector<uint8_t> frame;
        bool intact = false;
        EXPECT_EQ(p.GrabGuarded(frame, expected.size(), &intact), s.grab) << p.Text();
        EXPECT_TRUE(intact);
        if (s.grab == S_OK) {
            EXPECT_EQ(frame, expected);
        } else {
            EXPECT_EQ(p.Text(), "The active media type is invalid.");
        }
        EXPECT_TRUE(host::HeapsValid());
    }
}

TEST(DswGrab, ImageTypeNarrowerThanTheFormatIsRefused)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb = Callback(p);
    std::vector<uint8_t> sample(92 * 20, 0x42);
    // 24-bit format: the gray types would need 3 bytes where the host has 1 or 2.
    for (long type : {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16}) {
        ASSERT_EQ(p.src->put_ImageType(type), S_OK);
        ASSERT_EQ(cb->BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
        std::vector<uint8_t> frame;
        bool intact = false;
        EXPECT_EQ(p.GrabGuarded(frame, 30 * 20 * static_cast<size_t>(ImageTypeBytesPerPixel(type)), &intact),
                  Itf(509));
        EXPECT_TRUE(intact);
        EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0xCD));
    }
    // A 16-bit format leaves no image type: a grab is refused the same way.
    ASSERT_EQ(p.src->put_ActiveMediaType(kRgb16), S_OK);
    long type = -1;
    ASSERT_EQ(p.src->get_ImageType(&type), S_OK);
    ASSERT_EQ(type, 0);
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), 64 * 24), S_OK);
    std::vector<uint8_t> frame;
    bool intact = false;
    EXPECT_EQ(p.GrabGuarded(frame, 32 * 24 * 2, &intact), Itf(509));
    EXPECT_TRUE(intact);

    // Without formats a sample cannot be described: 525.
    DeviceSet devices({{L"cam", L"Cam", L"empty", 0}});
    Plugin q;
    Plugin::CreateOpen(q, L"Cam");
    ASSERT_EQ(q.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> qcb = Callback(q);
    ASSERT_EQ(qcb->BufferCB(0.0, sample.data(), 100), S_OK);
    EXPECT_EQ(q.GrabGuarded(frame, 100, &intact), Itf(525));
    EXPECT_EQ(q.Text(), "Media type info could not be retrived from the media type manager.");
}

TEST(DswGrab, FrameSizesBeyondASampleAreRefused)
{
    host::Watchdog dog(60000, "huge frames");
    DeviceSet devices({{L"cam", L"Cam", L"hugeframe", 0}});
    Plugin p;
    Plugin::CreateOpen(p, L"Cam");
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb = Callback(p);
    std::vector<uint8_t> sample(1 << 16, 0x3C);
    // 0x7FFFFFFF x INT_MIN and 0x7FFFFFFF x 0x7FFFFFFF at 24 bits:
    // frames whose size leaves 64 bits; the host's buffer is not touched.
    for (long format : {1L, 2L}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(p.src->put_ActiveMediaType(format), S_OK) << p.Text();
        long type = 0;
        ASSERT_EQ(p.src->get_ImageType(&type), S_OK);
        ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_RGB24), S_OK);
        for (long length : {1L, 4096L, 1L << 16}) {
            ASSERT_EQ(cb->BufferCB(0.0, sample.data(), length), S_OK);
            std::vector<uint8_t> frame;
            bool intact = false;
            EXPECT_EQ(p.GrabGuarded(frame, 4096, &intact), Itf(523)) << length;
            EXPECT_EQ(p.Text(), "The active media type is invalid.");
            EXPECT_TRUE(intact);
            EXPECT_EQ(frame, std::vector<uint8_t>(4096, 0xCD));
        }
    }
    EXPECT_TRUE(host::HeapsValid());
}

TEST(DswGrab, FormatOrDeviceChangeDropsThePendingSample)
{
    host::Watchdog dog(60000, "pending samples");
    DeviceSet devices({{L"a-cam", L"First", L"standard", 0}, {L"b-cam", L"Second", L"standard", 0}});
    std::vector<uint8_t> frame;
    bool intact = false;
    Plugin p;
    Plugin::CreateOpen(p, L"First");
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    const std::vector<uint8_t> saved = [&] {
        HRESULT hr = E_FAIL;
        std::vector<uint8_t> bytes = p.Save(&hr);
        EXPECT_EQ(hr, S_OK);
        return bytes;
    }();
    // One 24-bit sample delivered, then the graph stopped.
    auto pendingSample = [&] {
        ASSERT_EQ(p.src->StartStreaming(), S_OK) << p.Text();
        ASSERT_EQ(CapSimDeliver(1), 1);
        ASSERT_EQ(p.src->StopStreaming(), S_OK);
        ASSERT_TRUE(WaitGraphStopped());
    };
    struct Change {
        const char* what;
        std::function<HRESULT()> change;
        size_t frameSize;
    };
    const Change changes[] = {
        {"switch to 8 bits", [&] { return p.src->put_ActiveMediaType(kGray30x20); }, 600},
        {"settings loaded", [&] { return p.LoadBytes(saved); }, 1800},
        {"another device", [&] {
             const HRESULT hr = p.dev->CloseDevice();
             return FAILED(hr) ? hr : p.Open(L"Second");
         }, 1800},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        pendingSample();
        ASSERT_EQ(c.change(), S_OK) << p.Text();
        // Nothing is pending after the change: a grab finds no sample.
        EXPECT_EQ(p.GrabGuarded(frame, c.frameSize, &intact), Itf(522));
        EXPECT_TRUE(intact);
    }

    // A sample of the wrong length for the active format is refused whenever
    // it arrives: here 30 x 20 at 24 bits while the format has 8 bits.
    ASSERT_EQ(p.src->put_ActiveMediaType(kGray30x20), S_OK);
    ComPtr<ISampleGrabberCB> cb = Callback(p);
    std::vector<uint8_t> sample(92 * 20, 0x11);
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), 92 * 20), S_OK);
    EXPECT_EQ(p.GrabGuarded(frame, 600, &intact), Itf(523));
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), 32 * 20), S_OK);
    EXPECT_EQ(p.GrabGuarded(frame, 600, &intact), S_OK);
    EXPECT_EQ(frame, std::vector<uint8_t>(600, 0x11));
}
