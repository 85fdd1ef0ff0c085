// The General page without the page proxy's registration: it shows the
// control's time-out, offers no image type, and Apply writes only the
// time-out. Changes the registry, so it runs alone; the DLL registers itself
// again afterwards.
#include "KvaqnPageFixture.h"
#include "ClassUnregistered.h"

using namespace kvaqn_pages;

namespace {
// The proxy's class key removed for the scope; the DLL registers itself again after.
struct ProxyUnregistered : host::ClassUnregistered {
    ProxyUnregistered() : ClassUnregistered("KvaqnPlugin.dll", "{6F766E88-41A9-4d02-B0A5-D06DCB8CB74B}") {}
};
}  // namespace

TEST_F(KvaqnPageTest, GeneralPageWithoutTheProxy)
{
    // The proxy holds image types, which a page that reached it would list.
    HMODULE keep = LoadLibraryA("KvaqnPlugin.dll");
    {
        ComPtr<IKVGeneralPageProps> props = Proxy<IKVGeneralPageProps>(kGeneralPropsIid);
        ASSERT_TRUE(props);
        props->put_SupImageTypes(0x0F);
    }
    {
        ProxyUnregistered gone;
        StandinControl control;
        EXPECT_EQ(control.control->SetTimeout(11), S_OK);
        KvqSimClearLog();
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Text(622), "11");
        EXPECT_TRUE(page.Items(606).empty());
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        page.Type(622, "12");
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(TakeLog(), (Lines{"SetTimeout 12"}));
    }
    // Registered again, the proxy is there with what it held.
    ComPtr<IKVGeneralPageProps> props = Proxy<IKVGeneralPageProps>(kGeneralPropsIid);
    long sup = 0;
    ASSERT_TRUE(props);
    props->get_SupImageTypes(&sup);
    EXPECT_EQ(sup, 0x0F);
    props.Reset();
    FreeLibrary(keep);
}
