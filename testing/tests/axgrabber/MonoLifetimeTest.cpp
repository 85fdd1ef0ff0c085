// Life of the monochrome frame-grabber plug-in object: the control's host
// thread, the event connection, release without Uninitialize, and a control
// that is not installed.
#include "MonoFixture.h"
#include "Bstr.h"
#include "TestWindow.h"

using namespace mono;
using Lines = std::vector<std::string>;

TEST_F(MonoTest, TheControlLivesOnAThreadOfItsOwnAndLeavesWithTheObject)
{
    // A trace starts the test framework's own watcher thread: first.
    SCOPED_TRACE("five objects");
    const int before = SettledThreadCount(CLSID_Kvmon);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Make();
        EXPECT_EQ(GrabSimControlsAlive(), 1);
        // Wine's container lets go of the site; the control keeps it.
        EXPECT_EQ(GrabSimClientSiteHeld(GRABSIM_MONO), 1);
        const DWORD created = GrabSimCreatedOnThread(GRABSIM_MONO);
        EXPECT_NE(created, GetCurrentThreadId());
        EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
        EXPECT_EQ(GrabSimControlsAlive(), 0);
        // Released where it was created, by the container on its thread.
        EXPECT_EQ(GrabSimReleasedOnThread(GRABSIM_MONO), created);
        EXPECT_EQ(ThreadCount(), before);
    }
}

TEST_F(MonoTest, InitializeConnectsTheEventsOnce)
{
    Make(false);
    EXPECT_EQ(GrabSimEventSinks(GRABSIM_MONO), 1);
    EXPECT_EQ(p.dev->Initialize(0), S_OK);
    EXPECT_EQ(GrabSimEventSinks(GRABSIM_MONO), 1);
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
    EXPECT_EQ(GrabSimEventSinks(GRABSIM_MONO), 0);
    EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
    EXPECT_EQ(TakeLog(), Lines{"Unadvise(events)"});
    EXPECT_EQ(p.dev->Initialize(0), S_OK);
    EXPECT_EQ(GrabSimEventSinks(GRABSIM_MONO), 1);
}

TEST_F(MonoTest, ReleaseWithoutUninitializeWhileStreamingFreesEverything)
{
    const int before = SettledThreadCount(CLSID_Kvmon);
    Make();
    GrabSimSetFramePeriod(GRABSIM_MONO, 0);
    ASSERT_EQ(p.src->StartStreaming(), S_OK);
    while (GrabSimFramesMade(GRABSIM_MONO) < 10) Sleep(1);
    // Frames keep coming while the host lets go.
    p.src.Reset();
    p.err.Reset();
    p.dev.Reset();
    EXPECT_EQ(GrabSimControlsAlive(), 0);
    EXPECT_EQ(GrabSimFramesAlive(), 0);
    EXPECT_EQ(ThreadCount(), before);
}

TEST_F(MonoTest, CreationThatSendsToTheHostsWindowsIsNotBlocked)
{
    // The control sends to a window of the creating thread while it is
    // created on its own thread: the creator handles the send while it waits.
    TestWindow window(40, 30);
    GrabSimSendOnCreation(GRABSIM_MONO, window.Handle());
    Make(false);
    EXPECT_EQ(GrabSimSentOnCreation(GRABSIM_MONO), 1);
}

TEST_F(MonoTest, InputLineEventsBeforeAnyDeviceAreTaken)
{
    // Whatever types the control passes the two (unread) line words as, an
    // event that came before the open satisfies an event-mode read at once.
    const struct {
        const char* what;
        int how;
    } cases[] = {{"longs", 0}, {"shorts", 1}, {"longs by reference", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(false);
        EXPECT_TRUE(GrabSimFireInputLineAs(GRABSIM_MONO, 5, c.how));
        long count = 0;
        EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
        Bstr name(L"MonoBoard-0");
        ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
        ComPtr<IDigitalIO> dio;
        ASSERT_EQ(p.dev.As(IID_IDigitalIO, dio), S_OK);
        ASSERT_EQ(dio->put_InputEventMode(1), S_OK);
        ASSERT_EQ(dio->put_InputTimeout(0), S_OK);
        long lines = -1;
        EXPECT_EQ(dio->ReadInputs(&lines, 0), S_OK);
        EXPECT_EQ(lines, 5);
        dio.Reset();
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
    }
}

// Changes the registration of the shared prefix: runs alone.
TEST(MonoUnregistered, CreationFailsAndNoThreadStays)
{
    host::Watchdog watchdog(60000, "unregistered control");
    const int before = SettledThreadCount(CLSID_Kvmon);
    ASSERT_EQ(GrabSimUnregister(), S_OK);
    ComPtr<IDevicePlugin> dev;
    const HRESULT hr = host::Create(CLSID_Kvmon, dev);
    EXPECT_EQ(GrabSimRegister(), S_OK);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(dev);
    EXPECT_EQ(ThreadCount(), before);
    // Registered again, creation works.
    EXPECT_EQ(host::Create(CLSID_Kvmon, dev), S_OK);
    dev.Reset();
    EXPECT_EQ(GrabSimControlsAlive(), 0);
}
