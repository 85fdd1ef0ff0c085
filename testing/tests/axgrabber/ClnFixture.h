// Shared set-up of the Camera Link frame-grabber plug-in tests: the registered
// plug-in over the stand-in Camera Link control, the helpers of the
// monochrome tests taken for the Camera Link kind.
#pragma once
#include "MonoFixture.h"
#include "Bstr.h"

namespace cln {

using namespace mono;
using Lines = std::vector<std::string>;

// {75EC6C01-7AD6-4899-B9EB-941070260BAC}
const CLSID CLSID_Kvcln = {0x75EC6C01, 0x7AD6, 0x4899, {0xB9, 0xEB, 0x94, 0x10, 0x70, 0x26, 0x0B, 0xAC}};

const int kKind = GRABSIM_CAMERALINK;
const DISPID kAcquireType = 202;
const DISPID kDataFormat = 203;
const DISPID kAreaWidth = 252;
const DISPID kAreaHeight = 253;
const DISPID kLineScanWidth = 176;
const DISPID kLineScanFrameHeight = 177;

inline Lines ClnLog() { return TakeLog(kKind); }

class ClnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GrabSimReset();
        GrabSimClearLog(kKind);
    }
    void TearDown() override
    {
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
        EXPECT_EQ(GrabSimControlsAlive(), 0);
        EXPECT_EQ(GrabSimFramesAlive(), 0);
        EXPECT_TRUE(host::HeapsValid());
    }
    // Created, initialised and (when open) the board opened with the data
    // format given to the stand-in first.
    void Make(long dataFormat = 0, bool open = true)
    {
        ASSERT_EQ(p.CreateSource(CLSID_Kvcln, true, false), S_OK);
        GrabSimSetProperty(kKind, kDataFormat, dataFormat);
        if (open) {
            Bstr name(L"ClinkBoard-0");
            ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
        }
        ClnLog();
    }
    // The control switched to a line-scan camera, told through its notification.
    void SwitchToLineScan(long width, long height)
    {
        GrabSimSetProperty(kKind, kLineScanWidth, width);
        GrabSimSetProperty(kKind, kLineScanFrameHeight, height);
        GrabSimSetProperty(kKind, kAcquireType, 1);
        ASSERT_TRUE(GrabSimFireChanged(kKind, kAcquireType, 1));
    }
    void StreamFrames(long frames)
    {
        GrabSimSetFramePeriod(kKind, 1);
        ASSERT_EQ(p.src->StartStreaming(), S_OK);
        const long start = GrabSimFramesMade(kKind);
        while (GrabSimFramesMade(kKind) < start + frames) Sleep(1);
        GrabSimPauseStreaming(kKind, 1);
        GrabSimFireMalformed(kKind, 4);
    }

    host::Watchdog m_watchdog{60000, "camera link plug-in test"};
    MonoPlugin p;
};

}  // namespace cln
