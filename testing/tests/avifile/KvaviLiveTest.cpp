// Live video of KvaviPlugin into a visible window: the painted pixels read
// back frame after frame, looping at the end, its guards, and stopping,
// closing and releasing while it runs (under a watchdog), with grabs and
// reopens of the shared file meanwhile.
#include <gtest/gtest.h>
#include "KvaviTestSupport.h"
#include "ComEnvironment.h"
#include "TestWindow.h"
#include <set>

using namespace kvavitest;

namespace {

// A 24-bit frame as the window shows it: top row first, 0x00RRGGBB.
std::vector<uint32_t> OnScreen(const Clip& c, const std::vector<uint8_t>& frame)
{
    std::vector<uint32_t> out(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = frame.data() + static_cast<size_t>(c.height - 1 - y) * c.width * 3;
        for (int x = 0; x < c.width; ++x)
            out[static_cast<size_t>(y) * c.width + x] = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    }
    return out;
}

// The top-left width x height pixels of the window, 0x00RRGGBB.
std::vector<uint32_t> Shown(const TestWindow& w, const Clip& c)
{
    int cw = 0, ch = 0;
    std::vector<uint32_t> all = w.ReadClient(&cw, &ch);
    std::vector<uint32_t> out;
    for (int y = 0; y < c.height && y < ch; ++y)
        for (int x = 0; x < c.width && x < cw; ++x) out.push_back(all[static_cast<size_t>(y) * cw + x] & 0xFFFFFF);
    return out;
}

struct Screens {
    std::vector<std::vector<uint32_t>> frames;
    explicit Screens(const Clip& c)
    {
        for (int i = 0; i < c.frames; ++i) frames.push_back(OnScreen(c, Expected(c, i)));
    }
    int Index(const std::vector<uint32_t>& shown) const
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (shown == frames[i]) return static_cast<int>(i);
        return -1;
    }
};

// Samples the window for ms milliseconds; the distinct frame indices in the
// order they appeared (-1 for a picture that is none of the frames).
std::vector<int> Watch(const TestWindow& w, const Clip& c, const Screens& s, DWORD ms)
{
    std::vector<int> seen;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        TestWindow::Pump(3);
        int i = s.Index(Shown(w, c));
        if (seen.empty() || seen.back() != i) seen.push_back(i);
    }
    return seen;
}

}  // namespace

TEST(KvaviLive, PaintsTheFramesInOrderAndLoopsUntilStopped)
{
    Watchdog dog(20000, "live order");
    const Screens screens(kLive);
    TestWindow w(120, 90);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    std::vector<int> seen = Watch(w, kLive, screens, 1200);
    ASSERT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);

    // Every frame was painted 1:1 at the top left, and mostly in order
    // 0, 1, 2, 0, ...: at 33 ms a frame 1.2 s show well over one round.
    std::set<int> distinct;
    int forward = 0, other = 0, wraps = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] < 0) continue;
        distinct.insert(seen[i]);
        if (i == 0 || seen[i - 1] < 0) continue;
        if (seen[i] == (seen[i - 1] + 1) % kLive.frames) {
            ++forward;
            if (seen[i] == 0) ++wraps;
        } else {
            ++other;
        }
    }
    EXPECT_EQ(distinct, (std::set<int>{0, 1, 2}));
    EXPECT_GE(wraps, 2);
    EXPECT_GT(forward, 4 * other) << forward << " forward steps, " << other << " others";

    // Stopped: nothing is painted any more.
    const std::vector<uint32_t> still = w.ReadClient();
    TestWindow::Pump(150);
    EXPECT_EQ(w.ReadClient(), still);
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    EXPECT_EQ(p.Text(), "Live video is not currently runing.");
}

TEST(KvaviLive, GuardsAndWorksWithoutInitialize)
{
    Watchdog dog(20000, "live guards");
    TestWindow w(80, 60);
    Plugin p;
    ASSERT_EQ(p.Create(false, true), S_OK);
    EXPECT_EQ(p.src->StartLiveVideo(w.Handle()), Itf(208));
    EXPECT_EQ(p.Text(), kNoFile);
    ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
    EXPECT_EQ(p.src->StartLiveVideo(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234))), Itf(211));
    EXPECT_EQ(p.Text(), "The supplied window handle is invalid.");
    EXPECT_EQ(p.src->StartLiveVideo(nullptr), Itf(211));
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    EXPECT_EQ(p.src->StartLiveVideo(w.Handle()), Itf(219));
    EXPECT_EQ(p.Text(), "Live video is currently running.");
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    // A second run after the first.
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    const Screens screens(kLive);
    EXPECT_TRUE(TestWindow::PumpUntil([&] { return screens.Index(Shown(w, kLive)) >= 0; }, 3000));
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
}

TEST(KvaviLive, GrabsKeepTheirOwnOrderWhileLiveVideoRuns)
{
    Watchdog dog(20000, "grab during live");
    TestWindow w(80, 60);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    std::vector<uint8_t> buffer;
    for (int i = 0; i < 7; ++i) {
        TestWindow::Pump(10);
        ASSERT_EQ(p.Grab(buffer, FrameBytes(kLive)), S_OK) << i;
        EXPECT_EQ(buffer, Expected(kLive, i % kLive.frames)) << i;
    }
    // Reopening the shared file under the running thread, also with a file
    // of another size and type.
    for (const Clip* c : {&kThree, &kPal8, &kLive}) {
        ASSERT_EQ(p.Load(Media(c->avi)), S_OK);
        TestWindow::Pump(40);
        ASSERT_EQ(p.Grab(buffer, FrameBytes(*c)), S_OK);
        EXPECT_EQ(buffer, Expected(*c, 0));
    }
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_TRUE(HeapsValid());
}

TEST(KvaviLive, StopsEvenWhenTheFileCouldNotBeReopened)
{
    Watchdog dog(20000, "stop after a failed reopen");
    const Screens screens(kLive);
    TestWindow w(80, 60);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
    ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
    ASSERT_TRUE(TestWindow::PumpUntil([&] { return screens.Index(Shown(w, kLive)) >= 0; }, 3000));
    // The reopen fails and leaves no file open while the thread runs on.
    ASSERT_EQ(p.Load(Media("missing.avi")), S_OK);
    long v = 0;
    EXPECT_EQ(p.src->get_FrameWidth(&v), Itf(208));
    TestWindow::Pump(60);
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    const std::vector<uint32_t> still = w.ReadClient();
    TestWindow::Pump(120);
    EXPECT_EQ(w.ReadClient(), still);
    // Idle and without a file: the guards answer again.
    EXPECT_EQ(p.src->StopLiveVideo(), Itf(208));
    EXPECT_EQ(p.Text(), kNoFile);
    EXPECT_TRUE(HeapsValid());
}

TEST(KvaviLive, CloseAndReleaseEndLiveVideo)
{
    const Screens screens(kLive);
    {
        Watchdog dog(10000, "close during live");
        TestWindow w(80, 60);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        ASSERT_TRUE(TestWindow::PumpUntil([&] { return screens.Index(Shown(w, kLive)) >= 0; }, 3000));
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
        const std::vector<uint32_t> still = w.ReadClient();
        TestWindow::Pump(150);
        EXPECT_EQ(w.ReadClient(), still) << "painting ended with the device";
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(205));
        // Open again: live video is idle and can start anew.
        ASSERT_EQ(p.dev->OpenDevice(Bstr(L"AVI File").Get()), S_OK);
        std::vector<uint8_t> buffer;
        ASSERT_EQ(p.Grab(buffer, FrameBytes(kLive)), S_OK);
        EXPECT_EQ(p.src->StopLiveVideo(), Itf(220));
        ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
        EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    }
    for (int round = 0; round < 5; ++round) {
        Watchdog dog(10000, "release during live");
        TestWindow w(80, 60);
        {
            Plugin p;
            ASSERT_EQ(p.Create(), S_OK);
            ASSERT_EQ(p.Load(Media(kLive.avi)), S_OK);
            ASSERT_EQ(p.src->StartLiveVideo(w.Handle()), S_OK);
            TestWindow::Pump(static_cast<DWORD>(round * 15));
            // The last reference goes while the thread runs.
        }
        const std::vector<uint32_t> still = w.ReadClient();
        TestWindow::Pump(120);
        EXPECT_EQ(w.ReadClient(), still) << "round " << round;
    }
    EXPECT_TRUE(HeapsValid());
}
