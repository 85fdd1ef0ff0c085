// The Camera Link plug-in's connections to its control and its lifetime.
#include "ClnFixture.h"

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
