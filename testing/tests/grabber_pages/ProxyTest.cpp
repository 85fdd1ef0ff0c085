// The page proxy of the monochrome plug-in: one object per process whose
// values round-trip, no aggregation, the module kept loaded while it is
// held; and the registry scripts of the proxy and the two pages.
#include "PageTestSupport.h"
#include "CallTable.h"

using namespace pages;

// Two separate creations give a and b. Writing through a and reading through b means a round trip
// passes only when both reach the same storage.
TEST(KvmonProxy, OneInstanceWhoseValuesRoundTrip)
{
    ComPtr<IKVGenPageProps> a = Proxy();
    ComPtr<IKVGenPageProps> b = Proxy();
    ASSERT_TRUE(a && b);
    // COM defines object identity through IUnknown alone: two interface pointers may differ and
    // still belong to one object, so both are first asked for IID_IUnknown.
    ComPtr<IUnknown> ua, ub;
    ASSERT_EQ(a.As(IID_IUnknown, ua), S_OK);
    ASSERT_EQ(b.As(IID_IUnknown, ub), S_OK);
    EXPECT_EQ(ua.Get(), ub.Get());

    using Put = HRESULT (STDMETHODCALLTYPE IKVGenPageProps::*)(long);
    using Get = HRESULT (STDMETHODCALLTYPE IKVGenPageProps::*)(long*);
    // Pointers to the interface's own put and get methods let one loop run the same checks on
    // every property. The calling convention is part of the pointer type and has to match the
    // interface.
    const struct {
        const char* what;
        Put put;
        Get get;
    } fields[] = {
        {"SupImageTypes", &IKVGenPageProps::put_SupImageTypes, &IKVGenPageProps::get_SupImageTypes},
        {"CurImageType", &IKVGenPageProps::put_CurImageType, &IKVGenPageProps::get_CurImageType},
        {"StreamingEnabled", &IKVGenPageProps::put_StreamingEnabled, &IKVGenPageProps::get_StreamingEnabled},
        {"FixedSource", &IKVGenPageProps::put_FixedSource, &IKVGenPageProps::get_FixedSource},
    };
    long n = 0;
    for (const auto& f : fields) {
        // The extremes show that a full 32-bit long survives unclamped. The last value differs by
        // field, 17, 18, 19 and 20 as n grows, so neighbouring fields do not end on the same
        // number.
        for (long value : {0L, -1L, 0x7FFFFFFFL, 0x40000000L, 17L + n}) {
            EXPECT_EQ((a.Get()->*f.put)(value), S_OK) << f.what;
            // -99 is not among the values written, so a getter that reports S_OK without storing
            // anything is noticed.
            long got = -99;
            EXPECT_EQ((b.Get()->*f.get)(&got), S_OK) << f.what;
            EXPECT_EQ(got, value) << f.what;
        }
        EXPECT_EQ((a.Get()->*f.get)(nullptr), E_POINTER) << f.what;
        ++n;
    }
    // The fields are separate.
    PutProxy({1, 2, 3, 4});
    EXPECT_EQ(GetProxy(), (ProxyValues{1, 2, 3, 4}));
}

TEST(KvmonProxy, RefusesAggregation)
{
    RecordingPageSite outer;  // any IUnknown serves as the would-be outer object
    // Starts as a non-null dummy; the null check at the end then proves that the failed call
    // cleared the pointer.
    IUnknown* inner = reinterpret_cast<IUnknown*>(1);
    // COM requires IID_IUnknown when an outer object is passed. Asking for another interface could
    // fail for that reason instead of the one tested.
    EXPECT_EQ(CoCreateInstance(kProxyClsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
}

TEST(KvmonProxy, HoldingTheProxyKeepsTheModuleLoaded)
{
    ComPtr<IKVGenPageProps> p = Proxy();
    ASSERT_TRUE(p);
    // GetModuleHandleA adds no reference, so this lookup does not itself hold the DLL; it succeeds
    // because creating the proxy has loaded it.
    HMODULE module = GetModuleHandleA("KvmonPlugin.dll");
    ASSERT_NE(module, nullptr);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    CanUnload canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    // One outside reference, p, is held here. The answer must stay S_FALSE when second replaces p,
    // and turn to S_OK only after both are released, which also requires that no earlier test left
    // an object of this module alive.
    EXPECT_EQ(canUnload(), S_FALSE);
    ComPtr<IKVGenPageProps> second = Proxy();
    p.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    second.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(KvmonProxy, RegistryScriptsOfTheProxyAndThePages)
{
    using host::RegValue;
    const std::string proxy = "{DF6CC2A9-CA0F-46ED-B6E0-07C311638A77}";
    const std::string general = "{D19FC576-6D72-4480-8941-F898E4AD438E}";
    const std::string input = "{ACD1A0E5-BB13-4EA7-B6E7-39EA5584F0CE}";
    const std::string libid = "{0C6C71DD-2A66-46b3-9F84-AF3BA2E1A618}";

    // The proxy: the plug-in class's shape, with its type library.
    EXPECT_EQ(RegValue("KvmonPlugin.KvmonPluginProxy.1"), "KvmonPluginProxy Class");
    // GUID texts are compared without regard to case, since their hex digits may be registered in
    // either; libid here mixes both.
    EXPECT_STRCASEEQ(RegValue("KvmonPlugin.KvmonPluginProxy.1\\CLSID").c_str(), proxy.c_str());
    EXPECT_EQ(RegValue("KvmonPlugin.KvmonPluginProxy"), "KvmonPluginProxy Class");
    EXPECT_EQ(RegValue("KvmonPlugin.KvmonPluginProxy\\CurVer"), "KvmonPlugin.KvmonPluginProxy.1");
    EXPECT_STRCASEEQ(RegValue("KvmonPlugin.KvmonPluginProxy\\CLSID").c_str(), proxy.c_str());
    EXPECT_EQ(RegValue("CLSID\\" + proxy), "KvmonPluginProxy Class");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\ProgID"), "KvmonPlugin.KvmonPluginProxy.1");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\VersionIndependentProgID"), "KvmonPlugin.KvmonPluginProxy");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_STRCASEEQ(RegValue("CLSID\\" + proxy + "\\TypeLib").c_str(), libid.c_str());

    // The pages: no ProgID, VersionIndependentProgID or TypeLib under the CLSID.
    const struct {
        // viClsid tells whether the version-independent ProgID key has a CLSID subkey: the input
        // page has one, the general page does not.
        std::string clsid, progId, description;
        bool viClsid;
    } pagesTable[] = {
        {general, "KvmonPlugin.KvmonGeneralPage", "Kvmon Plugin Custom General Page", false},
        {input, "KvmonPlugin.KvmonInputPage", "KvmonInputPage Class", true},
    };
    for (const auto& p : pagesTable) {
        SCOPED_TRACE(p.progId);
        EXPECT_EQ(RegValue(p.progId + ".1"), p.description);
        EXPECT_STRCASEEQ(RegValue(p.progId + ".1\\CLSID").c_str(), p.clsid.c_str());
        EXPECT_EQ(RegValue(p.progId), p.description);
        EXPECT_EQ(RegValue(p.progId + "\\CurVer"), p.progId + ".1");
        if (p.viClsid)
            EXPECT_STRCASEEQ(RegValue(p.progId + "\\CLSID").c_str(), p.clsid.c_str());
        else
            EXPECT_EQ(RegValue(p.progId + "\\CLSID"), "<missing>");
        EXPECT_EQ(RegValue("CLSID\\" + p.clsid), p.description);
        EXPECT_EQ(RegValue("CLSID\\" + p.clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
        // Only the file name is looked for, because the folder depends on where the DLL was
        // registered.
        EXPECT_NE(RegValue("CLSID\\" + p.clsid + "\\InprocServer32").find("KvmonPlugin.dll"), std::string::npos);
        for (const char* absent : {"ProgID", "VersionIndependentProgID", "TypeLib"})
            EXPECT_EQ(RegValue("CLSID\\" + p.clsid + "\\" + absent), "<missing>") << absent;
    }
}
