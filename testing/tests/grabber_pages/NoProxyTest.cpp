// Without the page proxy's registration: ShowSettings refuses to open the
// frame, and a page that cannot make the proxy disables itself and applies
// nothing. Changes the registry, so it runs alone; the registration is put
// back by the DLL itself.
#include "PageTestSupport.h"
#include "ClassUnregistered.h"

using namespace pages;

namespace {
// The proxy's class key removed for the scope; the DLL registers itself again after.
struct ProxyUnregistered : host::ClassUnregistered {
    ProxyUnregistered() : ClassUnregistered("KvmonPlugin.dll", "{DF6CC2A9-CA0F-46ED-B6E0-07C311638A77}") {}
};
}  // namespace

TEST(NoProxy, ShowSettingsAndThePagesWithoutTheProxy)
{
    host::Watchdog watchdog(60000, "no-proxy test");
    GrabSimReset();
    host::SourcePlugin p;
    ASSERT_EQ(p.CreateSource(CLSID_Kvmon, true, true), S_OK);
    TestWindow owner(100, 100);
    {
        ProxyUnregistered gone;
        ModalDriver driver([](HWND frame) { ModalDriver::PressButton(frame, IDCANCEL); });
        EXPECT_EQ(p.src->ShowSettings(owner.Handle()), host::Itf(523));
        EXPECT_EQ(p.Text(), "The proxy object for communicating with the property pages could not be created.");
        EXPECT_FALSE(driver.Fired());

        StandinControl control;
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        for (int id : {422, 406, 402, 404}) EXPECT_FALSE(page.Enabled(id)) << id;
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_TRUE(Puts(TakeLog()).empty());
    }
    // Registered again, the proxy is there.
    EXPECT_TRUE(Proxy());
    p.src.Reset();
    p.err.Reset();
    p.dev.Reset();
}
