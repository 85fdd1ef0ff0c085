// Live video: the device's pictures painted into a visible window, read back
// and compared with ffmpeg's gray frame; start and stop answers; no thread
// left after stop.
#include "DswFixture.h"
#include "CallTable.h"

using namespace dsw;

namespace {

const char kLiveRunning[] = "Live video is currently running.";
const char kLiveNotRunning[] = "Live video is not currently runing.";

// Whether the window's top-left w x h pixels show the gray picture (top row first).
bool ShowsGray(HWND wnd, const std::vector<uint8_t>& gray, int w, int h)
{
    const std::vector<uint32_t> pixels = TestWindow::ReadPixels(wnd, w, h);
    if (pixels.size() != gray.size()) return false;
    for (size_t i = 0; i < gray.size(); ++i) {
        const uint32_t v = gray[i];
        if ((pixels[i] & 0xFFFFFF) != (v << 16 | v << 8 | v)) return false;
    }
    return true;
}

// Whether the window's top-left w x h pixels are the expected 0xRRGGBB
// values (top row first).
bool Shows(HWND wnd, const std::vector<uint32_t>& expected, int w, int h)
{
    const std::vector<uint32_t> pixels = TestWindow::ReadPixels(wnd, w, h);
    if (pixels.size() != expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if ((pixels[i] & 0xFFFFFF) != expected[i]) return false;
    return true;
}

}  // namespace

TEST(DswLive, ColourTablesTopDownRowsAndLumaFourccsAreDrawnAsTheyAre)
{
    host::Watchdog dog(120000, "live formats");
    // ffmpeg's 32 x 24 test picture: gray bottom-up rows feed the 8-bit
    // formats, its BGR top-down rows the top-down format.
    const std::vector<uint8_t> grayBottomUp = Media("gray-32x24-bottomup.raw");
    const std::vector<uint8_t> grayTopDown = Media("gray-32x24-topdown.raw");
    const std::vector<uint8_t> rgbTopDown = Media("rgb-32x24-topdown.raw");
    ASSERT_EQ(grayBottomUp.size(), 768u);
    ASSERT_EQ(grayTopDown.size(), 768u);
    ASSERT_EQ(rgbTopDown.size(), 2304u);
    std::vector<uint32_t> palette(768), gray(768), topDown(768);
    for (size_t i = 0; i < 768; ++i) {
        // The device's colour table: red i, green 255 - i, blue i / 2.
        const uint32_t v = grayTopDown[i];
        palette[i] = v << 16 | (255 - v) << 8 | v / 2;
        gray[i] = v << 16 | v << 8 | v;
        topDown[i] = static_cast<uint32_t>(rgbTopDown[3 * i + 2]) << 16 | rgbTopDown[3 * i + 1] << 8 | rgbTopDown[3 * i];
    }
    struct Case {
        const char* what;
        const wchar_t* catalogue;
        long format;
        long height, bits;
        const std::vector<uint8_t>* sample;
        const std::vector<uint32_t>* expected;
    };
    const Case cases[] = {
        {"colour table", L"standard", kPalette32x24, 24, 8, &grayBottomUp, &palette},
        {"top-down rows", L"standard", kTopDown32x24, -24, 24, &rgbTopDown, &topDown},
        {"Y800", L"y800", 1, 24, 8, &grayBottomUp, &gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceSet devices({{L"cam", L"Cam", c.catalogue, 0}});
        CapSimSetPicture(32, c.height, c.bits, c.sample->data(), static_cast<long>(c.sample->size()));
        CapSimSetFreeRun(TRUE, 5);
        TestWindow window(64, 48);
        Plugin p;
        Plugin::CreateOpen(p, L"Cam");
        ASSERT_EQ(p.src->put_ActiveMediaType(c.format), S_OK) << p.Text();
        EXPECT_FALSE(Shows(window.Handle(), *c.expected, 32, 24));
        ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
        EXPECT_TRUE(TestWindow::PumpUntil([&] { return Shows(window.Handle(), *c.expected, 32, 24); }, 10000));
        EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    }
}

TEST(DswLive, GrayPictureWithoutColourTableIsPaintedInGray)
{
    host::Watchdog dog(60000, "live");
    CapSimReset();
    const std::vector<uint8_t> sample = BmpPixels("gray-30x20.bmp");
    const std::vector<uint8_t> topDown = Media("gray-30x20-topdown.raw");
    ASSERT_EQ(topDown.size(), 600u);
    CapSimSetPicture(30, 20, 8, sample.data(), static_cast<long>(sample.size()));
    CapSimSetFreeRun(TRUE, 5);

    TestWindow window(64, 48);
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    ASSERT_EQ(p.src->put_ActiveMediaType(kGray30x20), S_OK);
    EXPECT_FALSE(ShowsGray(window.Handle(), topDown, 30, 20));

    host::CheckCalls(p, {
        {"not a window", [](Plugin& q) { return q.src->StartLiveVideo(reinterpret_cast<HWND>(0x1234)); }, Itf(510),
         "The supplied window handle is invalid."},
        {"stop before start", [](Plugin& q) { return q.src->StopLiveVideo(); }, Itf(516), kLiveNotRunning},
    });
    EXPECT_EQ(CapSimStreamingThreads(), 0);

    const std::set<DWORD> before = ProcessThreads();
    ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
    std::set<DWORD> started;
    for (DWORD id : ProcessThreads())
        if (!before.count(id)) started.insert(id);
    EXPECT_FALSE(started.empty());
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return ShowsGray(window.Handle(), topDown, 30, 20); }, 10000));
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), Itf(515));
    EXPECT_EQ(p.Text(), kLiveRunning);

    // While live video runs a grab still wins samples.
    ASSERT_EQ(p.src->put_Timeout(5), S_OK);
    std::vector<uint8_t> frame;
    bool intact = false;
    EXPECT_EQ(p.GrabGuarded(frame, 600, &intact), S_OK);
    EXPECT_EQ(frame, Media("gray-30x20-bottomup.raw"));

    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(516));
    EXPECT_TRUE(WaitGraphStopped());
    EXPECT_EQ(CapSimStreamingThreads(), 0);
    // The display thread and the device's streaming thread have ended.
    for (DWORD id : started) EXPECT_FALSE(ThreadAlive(id)) << "thread " << id;

    // Started again after a stop, and ended by CloseDevice.
    ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(CapSimStreamingThreads(), 0);
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), Itf(506));
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(506));
    CapSimReset();
}

TEST(DswLive, UnsupportedColourSpaceStartsNothing)
{
    host::Watchdog dog(60000, "live 16-bit");
    CapSimReset();
    CapSimSetFreeRun(TRUE, 5);
    TestWindow window(64, 48);
    DeviceSet devices({{L"cam", L"Cam", L"gray16", 0}});
    Plugin p;
    Plugin::CreateOpen(p, L"Cam");
    const std::set<DWORD> before = ProcessThreads();
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), Itf(530));
    for (DWORD id : ProcessThreads()) {
        if (!before.count(id)) {
            EXPECT_FALSE(ThreadAlive(id)) << "thread " << id;
        }
    }
    EXPECT_EQ(GraphState(), State_Stopped);
    EXPECT_EQ(CapSimStreamingThreads(), 0);
    // Live video did not start.
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(516));
}
