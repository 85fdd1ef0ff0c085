// IImageSource::ShowSettings of the monochrome plug-in end to end: the
// property frame appears with the plug-in's own pages over the control, and
// what the pages leave in the proxy comes back into the plug-in.
#include "PageTestSupport.h"
#include <commctrl.h>

using namespace pages;

namespace {

struct FindId {
    int id;
    HWND found;
};

BOOL CALLBACK FindById(HWND wnd, LPARAM lp)
{
    FindId* f = reinterpret_cast<FindId*>(lp);
    if (GetDlgCtrlID(wnd) == f->id && !f->found) f->found = wnd;
    return TRUE;
}

class SettingsFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GrabSimReset();
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        ASSERT_EQ(p.CreateSource(CLSID_Kvmon, true, true), S_OK);
        GrabSimSetProperty(GRABSIM_MONO, 30, 6);
    }
    void TearDown() override
    {
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
        EXPECT_TRUE(host::HeapsValid());
    }
    host::Watchdog m_watchdog{60000, "settings frame test"};
    host::SourcePlugin p;
};

}  // namespace

TEST_F(SettingsFrameTest, FrameShowsTheOwnPagesAndTheProxyComesBack)
{
    TestWindow owner(300, 200);
    std::vector<std::string> tabs;
    std::string timeoutShown;
    ProxyValues pushed = {-1, -1, -1, -1};
    ModalDriver driver([&](HWND frame) {
        tabs = ModalDriver::FrameTabTexts(frame);
        FindId f = {422, nullptr};
        EnumChildWindows(frame, FindById, reinterpret_cast<LPARAM>(&f));
        timeoutShown = ModalDriver::WindowTextOf(f.found);
        pushed = GetProxy();
        // What the General page's Apply would leave in the proxy.
        PutProxy({0x7F, IMAGE_TYPE_GRAY16, 1, 2});
        ModalDriver::PressButton(frame, IDCANCEL);
    });
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), S_OK);
    EXPECT_EQ(p.Text(), "The operation succeeded.");
    ASSERT_TRUE(driver.Fired());
    // The control's three pages are not registered here: the frame skips them.
    EXPECT_EQ(tabs, (std::vector<std::string>{"General", "Input"}));
    EXPECT_EQ(timeoutShown, "6");
    // The plug-in pushed its mask, type and streaming settings.
    EXPECT_EQ(pushed, (ProxyValues{IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY8, 0, 0}));

    long type = 0, modes = 0, source = -1;
    EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, IMAGE_TYPE_GRAY16);
    EXPECT_EQ(p.src->get_AcquireModes(&modes), S_OK);
    EXPECT_EQ(modes, ACQMODE_SNAP | ACQMODE_STREAMING);
    EXPECT_EQ(p.src->get_FixedSource(&source), S_OK);
    EXPECT_EQ(source, 2);
    // The mask is not read back.
    IMAGE_TYPE_INFO info = {};
    EXPECT_EQ(p.src->GetImageTypes(&info), S_OK);
    EXPECT_EQ(info.SupportedTypes, IMAGE_TYPES_GRAY);
    // The pages let go of the control's notifications when the frame closed.
    EXPECT_EQ(GrabSimNotifySinks(GRABSIM_MONO), 0);
}

TEST_F(SettingsFrameTest, ThePluginsOwnStreamingSettingsArePushedIntoTheProxy)
{
    // Settings of the plug-in that differ from the proxy's (and from the start).
    const std::string settings = "ImageType = 4\r\nStreamEnabled = 1\r\nFixedSource = 2\r\n";
    ASSERT_EQ(p.LoadBytes(std::vector<uint8_t>(settings.begin(), settings.end())), S_OK);
    PutProxy({0, 0, 0, 0});
    TestWindow owner(300, 200);
    ProxyValues pushed = {-1, -1, -1, -1};
    ModalDriver driver([&](HWND frame) {
        pushed = GetProxy();
        ModalDriver::PressButton(frame, IDCANCEL);
    });
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), S_OK);
    ASSERT_TRUE(driver.Fired());
    EXPECT_EQ(pushed, (ProxyValues{IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY32, 1, 2}));
}

TEST_F(SettingsFrameTest, GuardsComeFirst)
{
    ModalDriver driver([](HWND frame) { ModalDriver::PressButton(frame, IDCANCEL); });
    HWND gone = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    const struct {
        const char* what;
        HWND owner;
    } cases[] = {{"null owner", nullptr}, {"destroyed window", gone}, {"not a handle", reinterpret_cast<HWND>(0x1234)}};
    for (const auto& c : cases) {
        EXPECT_EQ(p.src->ShowSettings(c.owner), host::Itf(508)) << c.what;
        EXPECT_EQ(p.Text(), "The supplied window handle is invalid.") << c.what;
    }
    TestWindow owner(100, 100);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), host::Itf(505));
    EXPECT_EQ(p.Text(), "A device is not currently open.");
    EXPECT_FALSE(driver.Fired());
}
