// Live video of KvkvvPlugin into a visible window: the painted pixels read
// back, the end-of-stream message, looping, stopping from the message
// handler, release while live video runs, and use of the file meanwhile.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "KvvTestSupport.h"
#include "TestWindow.h"

using namespace kvvtest;

namespace {


const UINT kStreamEnd = WM_USER + 1;

struct Media_ {
    const char* name;
    int width, height, bpp, frames;
};
const Media_ kSingle = {"single", 32, 24, 1, 1};
const Media_ kLive = {"live", 64, 48, 3, 5};
const Media_ kLiveGray = {"livegray", 80, 60, 1, 4};
const Media_ kOdd = {"odd", 30, 20, 1, 3};

std::vector<std::vector<uint8_t>> FramesOf(const Media_& m)
{
    return Frames(std::string(m.name) + ".raw", static_cast<size_t>(m.width) * m.height * m.bpp);
}

// The picture as the window shows it: top row first, 0x00RRGGBB.
std::vector<uint32_t> Expected(const Media_& m, const std::vector<uint8_t>& frame)
{
    std::vector<uint32_t> out(static_cast<size_t>(m.width) * m.height);
    for (int y = 0; y < m.height; ++y) {
        const uint8_t* row = frame.data() + static_cast<size_t>(m.height - 1 - y) * m.width * m.bpp;
        for (int x = 0; x < m.width; ++x) {
            const uint8_t* px = row + x * m.bpp;
            uint32_t b = px[0], g = m.bpp == 3 ? px[1] : px[0], r = m.bpp == 3 ? px[2] : px[0];
            out[static_cast<size_t>(y) * m.width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return out;
}

// The top-left width x height pixels of the window, 0x00RRGGBB.
std::vector<uint32_t> Shown(const TestWindow& w, const Media_& m)
{
    int cw = 0, ch = 0;
    std::vector<uint32_t> all = w.ReadClient(&cw, &ch);
    std::vector<uint32_t> out;
    for (int y = 0; y < m.height && y < ch; ++y)
        for (int x = 0; x < m.width && x < cw; ++x) out.push_back(all[static_cast<size_t>(y) * cw + x] & 0xFFFFFF);
    return out;
}

// Index of the frame the window shows, or -1.
int ShownFrame(const TestWindow& w, const Media_& m, const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint32_t> shown = Shown(w, m);
    for (size_t i = 0; i < frames.size(); ++i)
        if (shown == Expected(m, frames[i])) return static_cast<int>(i);
    return -1;
}

size_t EndMessages(const TestWindow& w)
{
    size_t n = 0;
    for (const auto& m : w.Received()) {
        if (m.msg == kStreamEnd) {
            ++n;
            EXPECT_EQ(m.wp, 0u);
            EXPECT_EQ(m.lp, 0);
        }
    }
    return n;
}

}  // namespace

TEST(KvkvvLive, PaintsEveryFileToTheEndAndTellsTheWindow)
{
    // Gray, 24-bit and a width whose rows are not a multiple of 4 bytes.
    for (const Media_& m : {kSingle, kLive, kOdd}) {
        SCOPED_TRACE(m.name);
        Watchdog dog(20000, m.name);
        auto frames = FramesOf(m);
        ASSERT_EQ(frames.size(), static_cast<size_t>(m.frames));
        TestWindow w(160, 120);
        w.WatchMessage(kStreamEnd);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(std::string(m.name) + ".kvv")), S_OK);
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        EXPECT_EQ(p.Text(), "The operation succeeded.");
        ASSERT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 0; }, 5000));
        TestWindow::Pump(50);
        EXPECT_EQ(EndMessages(w), 1u);
        // The last frame stays in the window, 1:1 at the top left.
        EXPECT_EQ(Shown(w, m), Expected(m, frames.back()));
        // Idle again: stop has nothing to stop; start may follow at once.
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
        EXPECT_EQ(p.Text(), "Live video is not currently runing.");
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        ASSERT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 1; }, 5000));
        EXPECT_EQ(Shown(w, m), Expected(m, frames.back()));
    }
}

TEST(KvkvvLive, LoopingRunsUntilStopped)
{
    Watchdog dog(20000, "looping");
    auto frames = FramesOf(kLive);
    TestWindow w(160, 120);
    w.WatchMessage(kStreamEnd);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("live.kvv"), 1), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    EXPECT_EQ(p.src->StartLiveVideo(w.Handle()), Itf(219));
    EXPECT_EQ(p.Text(), "Live video is currently running.");
    // Five frames of 30 ms: a dozen rounds, and the window never hears of an end.
    std::vector<int> seen(frames.size(), 0);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 900) {
        TestWindow::Pump(7);
        int f = ShownFrame(w, kLive, frames);
        if (f >= 0) seen[static_cast<size_t>(f)]++;
    }
    EXPECT_EQ(EndMessages(w), 0u);
    int distinct = 0;
    for (int s : seen) distinct += s > 0;
    EXPECT_GE(distinct, 4) << "live video did not move through the frames";
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_EQ(p.Text(), "The operation succeeded.");
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    // Nothing is painted after the stop.
    auto still = Shown(w, kLive);
    TestWindow::Pump(150);
    EXPECT_EQ(Shown(w, kLive), still);
    EXPECT_EQ(EndMessages(w), 0u);
}

TEST(KvkvvLive, SharesTheFramePositionWithGrabbing)
{
    Watchdog dog(20000, "position");
    auto frames = FramesOf(kLiveGray);
    TestWindow w(160, 120);
    w.WatchMessage(kStreamEnd);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("livegray.kvv")), S_OK);
    std::vector<uint8_t> buf;
    ASSERT_EQ(p.Grab(buf, frames[0].size()), S_OK);
    ASSERT_EQ(p.Grab(buf, frames[0].size()), S_OK);
    EXPECT_EQ(buf, frames[1]);
    // Live video plays frames 2 and 3 and ends; the sequence then restarts.
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 0; }, 5000));
    EXPECT_EQ(Shown(w, kLiveGray), Expected(kLiveGray, frames[3]));
    ASSERT_EQ(p.Grab(buf, frames[0].size()), S_OK);
    EXPECT_EQ(buf, frames[0]);
}

TEST(KvkvvLive, GuardsAndStartFailures)
{
    TestWindow w(64, 48);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("single.kvv")), S_OK);
    HWND gone = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    for (HWND bad : {static_cast<HWND>(nullptr), gone, reinterpret_cast<HWND>(static_cast<INT_PTR>(0x12345)),
                     reinterpret_cast<HWND>(GetCurrentProcess())}) {
        EXPECT_EQ(p.src->StartLiveVideo(bad), Itf(211));
        EXPECT_EQ(p.Text(), "The supplied window handle is invalid.");
        // No thread: nothing runs.
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    }

    // Without Initialize there are no events: live video cannot start and
    // nothing counts as running.
    Plugin q;
    ASSERT_EQ(q.Create(false, true), S_OK);
    ASSERT_EQ(q.Load(Media("livegray.kvv")), S_OK);
    EXPECT_EQ(q.src->StopLiveVideo(), Itf(220));
    EXPECT_EQ(q.src->StartLiveVideo(w.Handle()), Itf(221));
    EXPECT_EQ(q.Text(), "There are not enought resources to perform the requested operation.");
    EXPECT_EQ(q.src->StopLiveVideo(), Itf(220));
    EXPECT_EQ(q.dev->CloseDevice(), S_OK);
}

TEST(KvkvvLive, StopFromTheEndMessageHandlerIsAnsweredAtOnce)
{
    Watchdog dog(15000, "stop from the end-message handler");
    TestWindow w(64, 48);
    w.WatchMessage(kStreamEnd);
    static Plugin* s_plugin;
    static HRESULT s_stop;
    static HRESULT s_close;
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("single.kvv")), S_OK);
    s_plugin = &p;
    s_stop = E_FAIL;
    s_close = E_FAIL;
    w.onWatched = [](TestWindow*, const TestWindow::Message&) {
        s_stop = s_plugin->src->StopLiveVideo();
        s_close = s_plugin->dev->CloseDevice();
    };
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 0; }, 5000));
    EXPECT_EQ(s_stop, Itf(220));
    EXPECT_EQ(s_close, S_OK);
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(205));
    w.onWatched = nullptr;
}

TEST(KvkvvLive, StopWhileTheStreamEnds)
{
    // Stop and the end of the stream meet: the host waits in StopLiveVideo
    // while the thread sends the end message to the host's own window.
    Watchdog dog(30000, "stop while the stream ends");
    for (int round = 0; round < 40; ++round) {
        TestWindow w(64, 48);
        w.WatchMessage(kStreamEnd);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media("single.kvv")), S_OK);
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        Sleep(static_cast<DWORD>(round % 4));
        HRESULT hr = p.src->StopLiveVideo();
        EXPECT_TRUE(hr == S_OK || hr == Itf(220)) << std::hex << hr;
        TestWindow::Pump(0);
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    }
}

TEST(KvkvvLive, ReleaseOrCloseWhileRunning)
{
    Watchdog dog(20000, "release during live video");
    TestWindow w(160, 120);
    w.WatchMessage(kStreamEnd);
    {
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media("live.kvv"), 1), S_OK);
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        TestWindow::Pump(80);
        // Released without StopLiveVideo or CloseDevice.
    }
    {
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media("live.kvv"), 1), S_OK);
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        TestWindow::Pump(80);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(205));
    }
    // Released from inside the end-message handler, while the thread waits
    // for the handler to return.
    static Plugin* s_plugin;
    Plugin* p = new Plugin;
    ASSERT_EQ(p->Create(), S_OK);
    ASSERT_EQ(p->Load(Media("single.kvv")), S_OK);
    s_plugin = p;
    w.onWatched = [](TestWindow*, const TestWindow::Message&) {
        delete s_plugin;
        s_plugin = nullptr;
    };
    ASSERT_EQ(p->src->StartLiveVideo(w.Handle()), S_OK);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return s_plugin == nullptr; }, 5000));
    w.onWatched = nullptr;
    TestWindow::Pump(100);
    EXPECT_EQ(EndMessages(w), 1u);
    EXPECT_TRUE(HeapsValid());
}

TEST(KvkvvLive, GrabAndReloadWhileRunning)
{
    Watchdog dog(20000, "file use during live video");
    auto frames = FramesOf(kLive);
    TestWindow w(160, 120);
    w.WatchMessage(kStreamEnd);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("live.kvv"), 1), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    std::vector<uint8_t> buf;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(p.Grab(buf, frames[0].size()), S_OK) << i;
        bool known = false;
        for (const auto& f : frames) known = known || buf == f;
        EXPECT_TRUE(known) << "grab " << i << " is no frame of the file";
        TestWindow::Pump(3);
    }
    // Reopening the same file keeps live video going.
    EXPECT_EQ(p.Load(Media("live.kvv"), 1), S_OK);
    TestWindow::Pump(100);
    EXPECT_EQ(EndMessages(w), 0u);
    // A file of another size: the thread's next read fails and live video
    // ends as at the end of the stream.
    EXPECT_EQ(p.Load(Media("gray.kvv"), 1), S_OK);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 0; }, 5000));
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
}

TEST(KvkvvLive, PeriodsOutsideTheRangeAreClamped)
{
    // A negative period is taken as 0: the frames follow one another and the
    // stream ends at once instead of waiting for weeks.
    Watchdog dog(20000, "clamped period");
    std::vector<uint8_t> bytes = ReadFileBytes(Media("livegray.kvv"));
    ASSERT_GT(bytes.size(), 96u);
    int32_t period = -5;
    memcpy(bytes.data() + 16, &period, 4);
    ASSERT_TRUE(WriteFileBytes("videofile-media\\negative-period.kvv", bytes));
    TestWindow w(160, 120);
    w.WatchMessage(kStreamEnd);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load("videofile-media\\negative-period.kvv"), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return EndMessages(w) > 0; }, 3000));

    // A huge period: the first frame shows and a stop is still seen at once.
    period = 0x7fffffff;
    memcpy(bytes.data() + 16, &period, 4);
    ASSERT_TRUE(WriteFileBytes("videofile-media\\huge-period.kvv", bytes));
    ASSERT_EQ(p.Load("videofile-media\\huge-period.kvv"), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    TestWindow::Pump(100);
    DWORD t0 = GetTickCount();
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_LT(GetTickCount() - t0, 2000u);
}
