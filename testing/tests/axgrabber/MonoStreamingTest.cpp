// Streaming through the monochrome frame-grabber plug-in: the newest frame of
// the ring with the control's time stamp, acquisition errors raised by the
// control's thread, the bounded wait, the references the ring holds, and
// malformed events that must be ignored.
#include "MonoFixture.h"
#include <climits>
#include <cstring>
#include "CrashExit.h"
#include "GrabberControls.h"

using namespace mono;
using Lines = std::vector<std::string>;

namespace {

// The newest frame, turned top-down (8-bit).
std::vector<BYTE> TopDown(const RawFrame& f, long width, long height)
{
    std::vector<BYTE> out(static_cast<size_t>(width) * height);
    for (long r = 0; r < height; ++r)
        memcpy(out.data() + static_cast<size_t>(r) * width, f.bytes.data() + static_cast<size_t>(f.rows - 1 - r) * f.stride,
               static_cast<size_t>(width));
    return out;
}

DWORD WINAPI ResumeStreamingSoon(LPVOID)
{
    Sleep(50);
    GrabSimPauseStreaming(GRABSIM_MONO, 0);
    return 0;
}

}  // namespace

TEST_F(MonoTest, StreamedGrabTakesTheNewestFrameWithTheControlsTimeStamp)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(96), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(64), S_OK);
    StreamFrames(6);
    EXPECT_EQ(p.src->StartStreaming(), kStreamingRunning);
    EXPECT_EQ(p.Text(), kStreamingRunningText);

    const RawFrame newest = LastFrame();
    GuardedBuffer buffer(96 * 64);
    SYSTEMTIME t = {};
    TakeLog();
    ASSERT_EQ(p.Grab(buffer.data(), &t), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    // No acquisition of its own: the frame came with an event.
    EXPECT_EQ(TakeLog(), (Lines{"Get:277", "Get:278", "Get:30"}));
    const std::vector<BYTE> expected = TopDown(newest, 96, 64);
    EXPECT_EQ(0, memcmp(buffer.data(), expected.data(), expected.size()));
    EXPECT_TRUE(buffer.GuardsIntact());
    SYSTEMTIME stamp;
    GrabSimFrameTime(newest.number, &stamp);
    EXPECT_EQ(0, memcmp(&t, &stamp, sizeof(t)));

    // The ring holds at most four frames; older ones were released.
    EXPECT_LE(GrabSimFramesAlive(), 4);
    EXPECT_GE(GrabSimFramesAlive(), 1);

    // The next grab waits for the frame after: with streaming paused and a
    // time-out of one second, it gives up.
    ASSERT_EQ(p.src->put_Timeout(1), S_OK);
    EXPECT_EQ(p.Grab(buffer.data()), kReadTimeout);
    EXPECT_EQ(p.Text(), kReadTimeoutText);

    // Resumed, frames flow again.
    GrabSimPauseStreaming(GRABSIM_MONO, 0);
    EXPECT_EQ(p.Grab(buffer.data(), &t), S_OK);
    EXPECT_EQ(t.wYear, 2001);

    ASSERT_EQ(p.src->StopStreaming(), S_OK);
    EXPECT_EQ(p.src->StopStreaming(), kStreamingNotRunning);
    EXPECT_EQ(p.Text(), kStreamingNotRunningText);
    // Closing releases the ring's frames, and a frame the control raised as
    // it stopped is not kept either.
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    Settle();
    EXPECT_EQ(GrabSimFramesAlive(), 0);
}

TEST_F(MonoTest, FramesWithoutTimeStampGetTheLocalTime)
{
    GrabSimSetTimeStamps(GRABSIM_MONO, 0);
    Make();
    StreamFrames(2);
    GrabSimPauseStreaming(GRABSIM_MONO, 0);
    GuardedBuffer buffer(640 * 480);
    bool stampedNow = false;
    ASSERT_EQ(p.GrabStampedNow(buffer.data(), &stampedNow), S_OK);
    EXPECT_TRUE(stampedNow);
}

TEST_F(MonoTest, AcquisitionErrorStaysUntilStreamingRestarts)
{
    Make();
    StreamFrames(2);
    ASSERT_TRUE(GrabSimFireError(GRABSIM_MONO, "Camera lost sync."));
    GuardedBuffer buffer(640 * 480, 0x11);
    for (int i = 0; i < 2; ++i) {
        // Without waiting: the flag and the event stay set.
        EXPECT_EQ(p.Grab(buffer.data()), kAcquireError);
        EXPECT_EQ(p.Text(), "Camera lost sync.");
    }
    EXPECT_TRUE(buffer.AllEqual(0x11));
    ASSERT_EQ(p.src->StopStreaming(), S_OK);
    // Not streaming: a single acquisition.
    ExpectSingleAcquisition();
    GrabSimPauseStreaming(GRABSIM_MONO, 0);
    ASSERT_EQ(p.src->StartStreaming(), S_OK);
    EXPECT_EQ(p.Grab(buffer.data()), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
}

TEST_F(MonoTest, ControlsFailuresWhileStreamingComeWithItsText)
{
    Make();
    GrabSimFailCall(GRABSIM_MONO, "Acquire", 0, "The board is busy.");
    EXPECT_EQ(p.src->StartStreaming(), kControlError);
    EXPECT_EQ(p.Text(), "The board is busy.");
    // Still not streaming: a grab acquires once.
    ExpectSingleAcquisition();
    GuardedBuffer buffer(640 * 480);

    StreamFrames(1);
    GrabSimFailCall(GRABSIM_MONO, "Get:30", 0, "Time-out unreadable.");
    EXPECT_EQ(p.Grab(buffer.data()), kControlError);
    EXPECT_EQ(p.Text(), "Time-out unreadable.");
    GrabSimFailCall(GRABSIM_MONO, "Stop", 0, "Stop refused.");
    EXPECT_EQ(p.src->StopStreaming(), kControlError);
    EXPECT_EQ(p.src->StartStreaming(), kStreamingRunning);
    EXPECT_EQ(p.src->StopStreaming(), S_OK);
}

TEST_F(MonoTest, CloseWhileStreamingEndsStreaming)
{
    Make();
    StreamFrames(3);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    // The ring let go of its frames when the device closed.
    EXPECT_EQ(GrabSimFramesAlive(), 0);
    Bstr name(L"MonoBoard-0");
    ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
    ExpectSingleAcquisition();
    GrabSimPauseStreaming(GRABSIM_MONO, 0);
    EXPECT_EQ(p.src->StartStreaming(), S_OK);
}

TEST_F(MonoTest, FramesRaisedAfterStreamingEndedAreNotKept)
{
    Make();
    StreamFrames(2);
    ASSERT_EQ(p.src->StopStreaming(), S_OK);
    const long kept = GrabSimFramesAlive();
    ASSERT_TRUE(GrabSimFireFrame(GRABSIM_MONO));
    EXPECT_EQ(GrabSimFramesAlive(), kept);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(GrabSimFramesAlive(), 0);
    ASSERT_TRUE(GrabSimFireFrame(GRABSIM_MONO));
    EXPECT_EQ(GrabSimFramesAlive(), 0);
    // Not streaming: the frame event left nothing for a grab to take.
    Bstr name(L"MonoBoard-0");
    ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
    ExpectSingleAcquisition();
}

TEST_F(MonoTest, MalformedEventsAreIgnored)
{
    Make();
    StreamFrames(1);
    GuardedBuffer buffer(640 * 480);
    ASSERT_EQ(p.Grab(buffer.data()), S_OK);
    ASSERT_EQ(p.src->put_Timeout(1), S_OK);
    // A frame event without a frame, a frame event with a number, an error
    // event whose object is no error, an input-line event short of an
    // argument (no frame event either) and an unknown event.
    for (int which = 0; which <= 4; ++which) ASSERT_TRUE(GrabSimFireMalformed(GRABSIM_MONO, which));
    // Neither a frame nor an error arrived: the grab times out.
    EXPECT_EQ(p.Grab(buffer.data()), kReadTimeout);
    EXPECT_EQ(p.Text(), kReadTimeoutText);
    // A well-formed error still counts afterwards.
    ASSERT_TRUE(GrabSimFireError(GRABSIM_MONO, "Overrun."));
    EXPECT_EQ(p.Grab(buffer.data()), kAcquireError);
    EXPECT_EQ(p.Text(), "Overrun.");
}

TEST_F(MonoTest, EventsArriveOnTheControlsThreadWhileTheHostWaits)
{
    Make();
    StreamFrames(1);
    GuardedBuffer buffer(640 * 480);
    ASSERT_EQ(p.Grab(buffer.data()), S_OK);
    // A grab waiting with streaming paused is woken by a frame the control's
    // own thread raises.
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    HANDLE resume = CreateThread(nullptr, 0, &ResumeStreamingSoon, nullptr, 0, nullptr);
    EXPECT_EQ(p.Grab(buffer.data()), S_OK);
    WaitForSingleObject(resume, INFINITE);
    CloseHandle(resume);
    // The control's calls came from the host's thread.
    std::vector<DWORD> threads;
    for (int i = 0; GrabSimLogThread(GRABSIM_MONO, i); ++i) threads.push_back(GrabSimLogThread(GRABSIM_MONO, i));
    EXPECT_EQ(threads.size(), TakeLog().size());
    ASSERT_FALSE(threads.empty());
    for (DWORD t : threads) EXPECT_EQ(t, GetCurrentThreadId());
}

// Released frames stay poisoned for late readers, but only within the
// stand-in's byte budget: a long stream of large frames must not take the
// process's address space (on the 32-bit build it ran out after a second).
TEST_F(MonoTest, ReleasedFramesStayPoisonedWithinTheGraveyardBudget)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(1024), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(1024), S_OK);
    const unsigned long long budget = GrabSimGraveyardBudget();
    const unsigned long long frameBytes = 1024ull * 1024;
    StreamFrames(static_cast<long>(3 * budget / frameBytes) + 8);
    ASSERT_EQ(p.src->StopStreaming(), S_OK);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_LE(GrabSimGraveyardBytes(), budget);
    // It still keeps as much as the budget allows.
    EXPECT_GE(GrabSimGraveyardBytes(), budget - 2 * frameBytes);

    // A frame released now, with the graveyard full, is read at once: poison.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"KVFGCTLS.KVAFGMON", &clsid), S_OK);
    ComPtr<IMonoGrabberControl> control;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMonoGrabberControl, control.PutVoid()),
              S_OK);
    Bstr board(L"MonoBoard-0");
    ASSERT_EQ(control->Open(board.Get()), S_OK);
    GrabSimSetProperty(GRABSIM_MONO, kRoiWidth, 1024);
    GrabSimSetProperty(GRABSIM_MONO, kRoiHeight, 1024);
    ASSERT_EQ(control->Acquire(-1, 1, 0), S_OK);
    ComPtr<IDispatch> object;
    ASSERT_EQ(control->GetFrame(0, object.Put()), S_OK);
    ComPtr<IGrabberFrame> frame;
    ASSERT_EQ(object->QueryInterface(IID_IGrabberFrame, frame.PutVoid()), S_OK);
    object.Reset();
    BYTE* pixels = nullptr;
    long stride = 0, rows = 0;
    ASSERT_EQ(frame->GetPixels(&pixels), S_OK);
    ASSERT_EQ(frame->GetStride(&stride), S_OK);
    ASSERT_EQ(frame->GetRows(&rows), S_OK);
    ASSERT_GT(static_cast<long long>(stride) * rows, 1024ll * 1023);
    // The control's next snap drops its own reference; ours is the last.
    ASSERT_EQ(control->Acquire(-1, 1, 0), S_OK);
    host::CrashExit crash("a released frame was freed at once, not kept poisoned");
    frame.Reset();
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(rows);
    size_t poisoned = 0;
    for (size_t i = 0; i < size; ++i) poisoned += pixels[i] == 0xDD;
    EXPECT_EQ(poisoned, size);
    EXPECT_LE(GrabSimGraveyardBytes(), budget);
    control.Reset();
}

// A frame whose buffer the control cannot allocate (a size past the address
// space) is an error the control reports, on a snap and while streaming; the
// process goes on and the host's buffer stays as it was.
TEST_F(MonoTest, AFrameWithoutMemoryIsAnErrorOfTheControl)
{
    host::CrashExit crash("a frame the stand-in could not allocate was written through null");
    const char kNoMemory[] = "Not enough memory for the frame buffer.";
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"KVFGCTLS.KVAFGMON", &clsid), S_OK);
    const struct {
        long width, height;
    } cases[] = {
        {1L << 30, 1L << 30},  // 2^60 bytes: no heap gives them, no 32-bit size holds them
        {LONG_MAX, 2},         // a stride past a long
        {1L << 20, 1L << 20},  // 2^40 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ComPtr<IMonoGrabberControl> control;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMonoGrabberControl,
                                   control.PutVoid()),
                  S_OK);
        Bstr board(L"MonoBoard-0");
        ASSERT_EQ(control->Open(board.Get()), S_OK);
        GrabSimSetProperty(GRABSIM_MONO, kRoiWidth, c.width);
        GrabSimSetProperty(GRABSIM_MONO, kRoiHeight, c.height);
        const long made = GrabSimFramesMade(GRABSIM_MONO);
        EXPECT_EQ(control->Acquire(-1, 1, 0), GRABSIM_E_FAILED);
        Bstr text;
        ASSERT_EQ(control->GetErrorText(text.Put()), S_OK);
        EXPECT_EQ(std::wstring(text.Get() ? text.Get() : L""), L"Not enough memory for the frame buffer.");
        EXPECT_EQ(GrabSimFramesMade(GRABSIM_MONO), made);
        control.Reset();
    }
    EXPECT_EQ(GrabSimControlsAlive(), 0);

    // Streaming through the plug-in: the frame that cannot be made comes as
    // an acquisition error with the control's text.
    Make();
    StreamFrames(2);
    GrabSimSetProperty(GRABSIM_MONO, kRoiWidth, 1L << 30);
    GrabSimSetProperty(GRABSIM_MONO, kRoiHeight, 1L << 30);
    ASSERT_TRUE(GrabSimFireFrame(GRABSIM_MONO));
    GuardedBuffer buffer(640 * 480, 0x11);
    EXPECT_EQ(p.Grab(buffer.data()), kAcquireError);
    EXPECT_EQ(p.Text(), kNoMemory);
    EXPECT_TRUE(buffer.AllEqual(0x11));
    EXPECT_TRUE(buffer.GuardsIntact());
}
