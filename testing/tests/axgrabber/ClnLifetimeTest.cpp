// The Camera Link plug-in's connections to its control and its lifetime.
#include "ClnFixture.h"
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
    // of the control by then.
    for (long dispid : {kAcquireType, kDataFormat}) {
        for (bool uninitialize : {false, true}) {
            SCOPED_TRACE(std::to_string(dispid) + (uninitialize ? " after Uninitialize" : " without Uninitialize"));
            Make();
            GrabSimHoldChanged(kKind);
            ChangeArgs args = {dispid};
            HANDLE thread = CreateThread(nullptr, 0, &FireChangedOnOwnThread, &args, 0, nullptr);
            ASSERT_NE(thread, nullptr);
            while (GrabSimHeldChanges(kKind) == 0) Sleep(1);
            if (uninitialize) {
                EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
            }
            p.src.Reset();
            p.err.Reset();
            p.dev.Reset();
            EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
            CloseHandle(thread);
            // Delivered while the container closed the control, and answered without a failure.
            const Lines log = ClnLog();
            EXPECT_NE(std::find(log.begin(), log.end(), "Held(" + std::to_string(dispid) + "):closing"), log.end());
            for (const std::string& line : log) EXPECT_EQ(line.find("OnChanged("), std::string::npos) << line;
            EXPECT_EQ(GrabSimControlsAlive(), 0);
            GrabSimReset();
        }
    }
}
