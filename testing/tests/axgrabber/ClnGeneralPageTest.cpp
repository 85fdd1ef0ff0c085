// The Camera Link plug-in's General page, created by CLSID from the
// registered DLL and driven directly over the stand-in Camera Link control
// and the page proxy (Wine's property frame never calls Apply): the reload
// with and without a board, Apply, its error box, and a page without proxy.
#include "ClnFixture.h"
#include <commctrl.h>
#include <olectl.h>
#include "ActivePage.h"
#include "ClassUnregistered.h"
#include "GrabberControls.h"
#include "KvclnPlugin.h"
#include "ModalDriver.h"
#include "WinHelpCatcher.h"

using namespace cln;
using host::ActivePage;

namespace {

// {ED8F2453-21DA-4346-ABE5-0A8962C04B13}
const CLSID kPageClsid = {0xED8F2453, 0x21DA, 0x4346, {0xAB, 0xE5, 0x0A, 0x89, 0x62, 0xC0, 0x4B, 0x13}};
// {5EE1A376-D92D-4884-860C-4F7A11E31080}
const CLSID kProxyClsid = {0x5EE1A376, 0xD92D, 0x4884, {0x86, 0x0C, 0x4F, 0x7A, 0x11, 0xE3, 0x10, 0x80}};
// {0369B66F-7164-41F5-A314-0CD29A71D6A7}
const IID kProxyIid = {0x0369B66F, 0x7164, 0x41F5, {0xA3, 0x14, 0x0C, 0xD2, 0x9A, 0x71, 0xD6, 0xA7}};

// Dialog control ids. The page's controls are looked up by these numbers, so they must match the
// ids in the page's dialog resource.
enum : int { kTypeLabel = 405, kType = 406, kDeviceGroup = 420, kTimeoutLabel = 421, kTimeout = 422,
             kTimeoutUnit = 423, kTypeGroup = 439 };
// The error box shows the control's own text with this appended; the leading space is part of the
// comparison.
const char kQuestion[] = " Would you like to see additional help?";

// mask holds one bit for each supported image type and type is one such bit. 0x0E is 2 + 4 + 8,
// which the page lists as 16-bit, 32-bit and float grayscale.
struct ProxyPair {
    long mask, type;
    bool operator==(const ProxyPair& o) const { return mask == o.mask && type == o.type; }
};

// The object made here is released on return, yet GetProxy creates another one and reads the same
// values back. The pair outlives the single object, so each test has to start from a seeded one.
void PutProxy(ProxyPair v)
{
    ComPtr<IKVGenPageProps> proxy;
    ASSERT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kProxyIid, proxy.PutVoid()), S_OK);
    proxy->put_SupImageTypes(v.mask);
    proxy->put_CurImageType(v.type);
}

// If the proxy cannot be created the pair stays {-1, -1}, which equals no pair the tests expect,
// so the failure shows in the comparison.
ProxyPair GetProxy()
{
    ProxyPair v = {-1, -1};
    ComPtr<IKVGenPageProps> proxy;
    if (SUCCEEDED(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kProxyIid, proxy.PutVoid()))) {
        proxy->get_SupImageTypes(&v.mask);
        proxy->get_CurImageType(&v.type);
    }
    return v;
}

// Taking the log empties it, so entries other than property writes are lost as well. Call ClnLog()
// before the step under test to keep earlier writes out of the result.
Lines Puts()
{
    Lines out;
    for (const std::string& l : ClnLog())
        if (l.compare(0, 4, "Put:") == 0) out.push_back(l);
    return out;
}

// The stand-in Camera Link control made in this apartment, board open.
struct Control {
    ComPtr<ICameraLinkGrabberControl> control;
    // Googletest's ASSERT macros return from the enclosing function and cannot be used in a
    // constructor. The checks here are EXPECTs, and Open needs its own null check.
    Control()
    {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(L"KVFGCLNK.KVAFGCL", &clsid), S_OK);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICameraLinkGrabberControl,
                                   control.PutVoid()),
                  S_OK);
        Bstr board(L"ClinkBoard-0");
        if (control) {
            EXPECT_EQ(control->Open(board.Get()), S_OK);
        }
        ClnLog();
    }
    IUnknown* Unknown() const { return control.Get(); }
};

class ClnPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GrabSimReset();
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        PutProxy({0x0E, IMAGE_TYPE_GRAY16});
    }
    void TearDown() override { EXPECT_TRUE(host::HeapsValid()); }
    host::Watchdog m_watchdog{60000, "camera link page test"};
};

const std::vector<int> kImageTypeControls = {kTypeGroup, kTypeLabel, kType};
const std::vector<int> kTimeoutControls = {kTimeout, kTimeoutLabel, kTimeoutUnit};

}  // namespace

// Property 30 is the time-out the page displays. The page itself is the notification sink, so the
// test calls OnChanged(25) directly to make it reload, once with the board closed and once with it
// open again.
TEST_F(ClnPageTest, ReloadWithoutAndThenWithABoardEnablesTheTypeListAgain)
{
    Control control;
    GrabSimSetProperty(kKind, 30, 4);
    ActivePage page(kPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Items(kType), (std::vector<std::string>{"16-Bit Grayscale", "32-Bit Grayscale", "Float Grayscale"}));
    // The proxy's current type, GRAY16, is the lowest bit of 0x0E and so the first entry.
    EXPECT_EQ(page.Selected(kType), 0);
    EXPECT_EQ(page.Text(kTimeout), "4");
    ComPtr<IPropertyNotifySink> sink;
    ASSERT_EQ(page.page.As(IID_IPropertyNotifySink, sink), S_OK);

    ASSERT_EQ(control.control->Close(), S_OK);
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    for (const auto& ids : {kImageTypeControls, kTimeoutControls})
        for (int id : ids) EXPECT_FALSE(page.Enabled(id)) << id;
    EXPECT_EQ(page.Text(kTimeout), "");

    Bstr board(L"ClinkBoard-0");
    ASSERT_EQ(control.control->Open(board.Get()), S_OK);
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    for (const auto& ids : {kImageTypeControls, kTimeoutControls})
        for (int id : ids) EXPECT_TRUE(page.Enabled(id)) << id;
    EXPECT_TRUE(page.Enabled(kDeviceGroup));
    EXPECT_EQ(page.Text(kTimeout), "4");
}

// Apply sends its two values to different places: the time-out goes to the control as property 30,
// the type to the proxy. Entry 2 of the list is the float type, and the mask stays 0x0E. The
// negative time-out is passed on unchanged.
TEST_F(ClnPageTest, ApplyWritesTheTimeoutAndStoresTheChosenType)
{
    Control control;
    GrabSimSetProperty(kKind, 30, 5);
    ActivePage page(kPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    page.site.Clear();
    // Choosing a type alone leaves the page clean; the time-out marks it.
    page.Choose(kType, 2);
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    page.Type(kTimeout, "-9");
    EXPECT_EQ(page.page->IsPageDirty(), S_OK);
    ClnLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Puts(), Lines{"Put:30=-9"});
    EXPECT_TRUE((GetProxy() == ProxyPair{0x0E, IMAGE_TYPE_GRAYFLOAT}));
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
}

TEST_F(ClnPageTest, RefusedTimeoutShowsTheControlsErrorAndStopsApply)
{
    WinHelpCatcher help;
    for (int button : {IDYES, IDNO}) {
        SCOPED_TRACE(button);
        Control control;
        PutProxy({0x0E, IMAGE_TYPE_GRAY16});
        ActivePage page(kPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        // Entry 1 is the 32-bit type. Had Apply gone on to the proxy after the refusal, GetProxy
        // would no longer return GRAY16. No time-out is typed here, so Apply writes it even when
        // the user has not touched it.
        page.Choose(kType, 1);
        GrabSimFailCall(kKind, "Put:30", 0, "The time-out is refused.");
        help.Clear();
        // The catcher must exist before Apply, because the message box is modal and Apply does not
        // return until a button is pressed.
        MessageBoxCatcher boxes(button);
        EXPECT_EQ(page.page->Apply(), S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, std::string("The time-out is refused.") + kQuestion);
        EXPECT_EQ(boxes.Boxes()[0].caption, "KVFGCLNK.KVAFGCL");
        // The proxy is not written after the refusal.
        EXPECT_TRUE((GetProxy() == ProxyPair{0x0E, IMAGE_TYPE_GRAY16}));
        if (button == IDYES) {
            ASSERT_EQ(help.Calls().size(), 1u);
            EXPECT_EQ(help.Calls()[0].file, "Vintamono.hlp");
            EXPECT_EQ(help.Calls()[0].data, 1000u);
        } else {
            EXPECT_TRUE(help.Calls().empty());
        }
    }
}

// Removes the proxy's registration for a while: runs alone (see CMakeLists).
TEST_F(ClnPageTest, WithoutTheProxyShowSettingsRefusesAndThePageAppliesNothing)
{
    // The plug-in is created while the proxy is still registered; only the calls inside the block
    // below run without it.
    MonoPlugin p;
    ASSERT_EQ(p.CreateSource(CLSID_Kvcln, true, true), S_OK);
    TestWindow owner(100, 100);
    {
        host::ClassUnregistered gone("KvclnPlugin.dll", "{5EE1A376-D92D-4884-860C-4F7A11E31080}");
        // Closes the property frame should one appear, so that a failure does not leave the test
        // waiting in a modal dialog. Fired() staying false shows that no frame came up.
        ModalDriver driver([](HWND frame) { ModalDriver::PressButton(frame, IDCANCEL); });
        EXPECT_EQ(p.src->ShowSettings(owner.Handle()), host::Itf(523));
        EXPECT_EQ(p.Text(), "The proxy object for communicating with the property pages could not be created.");
        EXPECT_FALSE(driver.Fired());

        // The board is open here, so the disabled controls can only come from the missing proxy.
        Control control;
        ActivePage page(kPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        for (const auto& ids : {kImageTypeControls, kTimeoutControls})
            for (int id : ids) EXPECT_FALSE(page.Enabled(id)) << id;
        page.Type(kTimeout, "3");
        ClnLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_TRUE(Puts().empty());
    }
    // Locals are destroyed in reverse order, so owner would go before p. Resetting here releases
    // the plug-in while its owner window still exists.
    p.src.Reset();
    p.err.Reset();
    p.dev.Reset();
}
