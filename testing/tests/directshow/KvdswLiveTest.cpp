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

}  // namespace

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
