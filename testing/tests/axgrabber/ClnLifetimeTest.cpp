// The Camera Link plug-in's connections to its control and its lifetime.
#include "ClnFixture.h"
#include "CrashExit.h"
#include <algorithm>
#include <string>

using namespace cln;

TEST_F(ClnTest, InitializeConnectsNotificationsBeforeEventsAndUninitializeUndoesInReverse)
{
    Make(0, false);
    ASSERT_EQ(p.dev->Uninitialize(0), S_OK);
    EXPECT_EQ(ClnLog(), (Lines{"Unadvise(events)", "Unadvise(notify)"}));
    EXPECT_EQ(GrabSimNotifySinks(kKind), 0);
    EXPECT_EQ(GrabSimEventSinks(kKind), 0);
    ASSERT_EQ(p.dev->Initialize(0), S_OK);
    EXPECT_EQ(ClnLog(), (Lines{"Advise(notify)", "Advise(events)"}));
    EXPECT_EQ(GrabSimNotifySinks(kKind), 1);
    EXPECT_EQ(GrabSimEventSinks(kKind), 1);
}

TEST_F(ClnTest, ReleaseWithoutUninitializeFreesObjectControlAndThread)
{
    const int settled = SettledThreadCount(CLSID_Kvcln);
    Make();
    StreamFrames(1);
    EXPECT_GT(ThreadCount(), settled);
    // The control still holds both sinks, which hold nothing of the plug-in.
    p.src.Reset();
    p.err.Reset();
    p.dev.Reset();
    EXPECT_EQ(GrabSimControlsAlive(), 0);
    EXPECT_EQ(ThreadCount(), settled);
}

TEST_F(ClnTest, ReleaseWithOnlyTheNotificationConnectionDisconnectsIt)
{
    // The event connection was refused: Initialize leaves only the notification sink.
    GrabSimFailCall(kKind, "Advise:events", 0, "");
    Make(0, false);
    EXPECT_EQ(GrabSimNotifySinks(kKind), 1);
    EXPECT_EQ(GrabSimEventSinks(kKind), 0);
    p.src.Reset();
    p.err.Reset();
    p.dev.Reset();
    EXPECT_EQ(ClnLog(), (Lines{"Unadvise(notify)"}));
    EXPECT_EQ(GrabSimControlsAlive(), 0);
}

namespace {

struct ChangeArgs {
    long dispid;
};

DWORD WINAPI FireChangedOnOwnThread(LPVOID p)
{
    GrabSimFireChanged(kKind, static_cast<ChangeArgs*>(p)->dispid, 0);
    return 0;
}

}  // namespace

TEST_F(ClnTest, NotificationHeldPastTheDisconnectionFindsNoPluginDuringRelease)
{
    // The control took its snapshot of the sinks before the plug-in went, and
    // calls the sink while its container closes it: the plug-in has let go
    // of the control by then. Were the sink still to reach the plug-in, the
    // late change would read a control already gone (a crash) or wait on it
    // (a hang): either ends the run at once with this.
    const char kFault[] = "a change held past the disconnection reached the plug-in during its release "
                          "(the notification sink not detached before the control was released)";
    host::CrashExit crash(kFault);
    for (long dispid : {kAcquireType, kDataFormat}) {
        for (bool uninitialize : {false, true}) {
            SCOPED_TRACE(std::to_string(dispid) + (uninitialize ? " after Uninitialize" : " without Uninitialize"));
            host::Watchdog watchdog(45000, kFault);
            Make();
            GrabSimHoldChanged(kKind);
            ChangeArgs args = {dispid};
            HANDLE thread = CreateThread(nullptr, 0, &FireChangedOnOwnThread, &args, 0, nullptr);
            ASSERT_NE(thread, nullptr);
            const DWORD start = GetTickCount();
            while (GrabSimHeldChanges(kKind) == 0 && GetTickCount() - start < 10000) Sleep(1);
            if (GrabSimHeldChanges(kKind) == 0) {
                WaitForSingleObject(thread, 20000);
                CloseHandle(thread);
                FAIL() << "the stand-in never held the change notification";
            }
            if (uninitialize) {
                EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
            }
            p.src.Reset();
            p.err.Reset();
            p.dev.Reset();
            const DWORD waited = WaitForSingleObject(thread, 20000);
            CloseHandle(thread);
            ASSERT_EQ(waited, WAIT_OBJECT_0) << "the held change was still under way 20 s after the release: "
                                             << kFault;
            // Delivered while the container closed the control, and answered without a failure.
            const Lines log = ClnLog();
            EXPECT_NE(std::find(log.begin(), log.end(), "Held(" + std::to_string(dispid) + "):closing"), log.end());
            for (const std::string& line : log) EXPECT_EQ(line.find("OnChanged("), std::string::npos) << line;
            EXPECT_EQ(GrabSimControlsAlive(), 0);
            GrabSimReset();
        }
    }
}
