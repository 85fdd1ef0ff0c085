// The module frame seen from the host: the test plug-in registered with
// regsvr32, found in the category, created, aggregated and driven.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "PluginHost.h"
#include <oleauto.h>

namespace {

const CLSID CLSID_Test = {0xB5551280, 0x3E0C, 0x45E3, {0xB9, 0x2B, 0x8D, 0x93, 0xD2, 0xB4, 0x70, 0xD7}};
const GUID LIBID_Test = {0x3FF3063C, 0xE1D4, 0x4991, {0xAD, 0x79, 0x9F, 0xE3, 0x03, 0x37, 0x15, 0x6A}};
// A class the test plug-in does not serve, used to see an unknown id refused.
const CLSID CLSID_Other = {0x548B5998, 0x8DCB, 0x11d5, {0x80, 0xEF, 0x00, 0xC0, 0x4F, 0xA0, 0x43, 0xFB}};


bool InCategory(REFCLSID clsid)
{
    // The list is fetched anew on each call, so the answer follows the current registration.
    for (const CLSID& c : host::PluginClasses())
        if (IsEqualCLSID(c, clsid)) return true;
    return false;
}

// An outer object that aggregates the plug-in and forwards everything to it.
class Outer : public IUnknown {
public:
    // The object lives on the test's stack: the count starts at 1 and Release only counts down,
    // never deletes.
    LONG ref = 1;
    IUnknown* inner = nullptr;
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) { *out = this; AddRef(); return S_OK; }
        // Anything but IUnknown goes to the inner object, so inner must be set before such a query
        // arrives. It has to be the non-delegating unknown; a delegating one would send the query
        // back here without end.
        return inner->QueryInterface(iid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&ref); }
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&ref); }
};

}  // namespace

// Nothing in these tests registers or unregisters the plug-in. The Registered tests need it
// registered beforehand and the Unregistered one needs it removed, so the two groups must run in
// different states.
TEST(Registered, PluginIsInTheCategory)
{
    EXPECT_TRUE(InCategory(CLSID_Test));
    EXPECT_EQ(host::CategoryDescription(), L"KVAX Device Manager Plugins");
}

TEST(Registered, TypeLibraryLoadsByLibid)
{
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Test, 1, 0, 0, &lib), S_OK);
    std::string doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, nullptr, &doc), S_OK);
    EXPECT_EQ(doc, "KV-Test Device Manager Plugin V1.0");
    // The coclass's default interface comes from the host's library.
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Test, &info), S_OK);
    HREFTYPE ref = 0;
    // From the coclass, entry 0 gives a reference to its first listed interface; resolving that
    // reference leads to the interface's own type description, whose id is then compared.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    ITypeInfo* itf = nullptr;
    ASSERT_EQ(info->GetRefTypeInfo(ref, &itf), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(itf->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualIID(attr->guid, IID_IDevicePlugin));
    // The attributes belong to the type description that gave them out, so they are returned
    // before it is released.
    itf->ReleaseTypeAttr(attr);
    itf->Release();
    info->Release();
    lib->Release();
}

TEST(Registered, CreatedByClsidAndProgIdInHostOrder)
{
    // The first pass creates the object by class id, the second by ProgID; both then go through
    // the same calls in the order a host makes them.
    for (int byProgId = 0; byProgId < 2; ++byProgId) {
        ComPtr<IDevicePlugin> p;
        HRESULT hr = byProgId ? host::CreateByProgId(L"KvtestPlugin.KvtestPluginImpl", p)
                              : host::Create(CLSID_Test, p);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(p->Initialize(0), S_OK);
        long count = 0;
        EXPECT_EQ(p->get_DeviceCount(&count), S_OK);
        EXPECT_EQ(count, 1);
        Bstr name;
        EXPECT_EQ(p->GetDeviceName(name.Put(), 0), S_OK);
        EXPECT_EQ(host::Narrow(name), "Test Device");
        // OpenDevice takes the name that GetDeviceName returned for index 0, so the two must agree
        // on its spelling.
        EXPECT_EQ(p->OpenDevice(name.Get()), S_OK);
        long caps = 0;
        EXPECT_EQ(p->get_DeviceCaps(&caps), S_OK);
        EXPECT_EQ(caps, DEVCAP_IMAGE_SOURCE);
        EXPECT_EQ(p->CloseDevice(), S_OK);
        EXPECT_EQ(p->Uninitialize(0), S_OK);
    }
    // The version-dependent ProgID names the same class.
    CLSID c1, c2;
    ASSERT_EQ(CLSIDFromProgID(L"KvtestPlugin.KvtestPluginImpl.1", &c1), S_OK);
    ASSERT_EQ(CLSIDFromProgID(L"KvtestPlugin.KvtestPluginImpl", &c2), S_OK);
    EXPECT_TRUE(IsEqualCLSID(c1, CLSID_Test));
    EXPECT_TRUE(IsEqualCLSID(c2, CLSID_Test));
}

TEST(Registered, StatusTextsFollowEveryCall)
{
    ComPtr<IDevicePlugin> p;
    ASSERT_EQ(host::Create(CLSID_Test, p), S_OK);
    EXPECT_EQ(host::LastText(p.Get()), "The operation succeeded.");

    Bstr name(L"untouched");
    BSTR before = name.Get();
    // The plug-in has one device, so 0 is the only valid index; -1 here and 5 further down give
    // the same code.
    EXPECT_EQ(p->GetDeviceName(name.Put(), -1), static_cast<HRESULT>(0x800400CB));
    (void)before;
    EXPECT_EQ(host::LastText(p.Get()), "The supplied device id is invalid.");
    // Reading the text is itself a call that succeeds, so the failure text can be read once and is
    // then replaced.
    EXPECT_EQ(host::LastText(p.Get()), "The operation succeeded.");

    // Two things are wrong here, a null pointer and no open device. The device is checked first,
    // so its error is the one reported.
    EXPECT_EQ(p->get_DeviceCaps(nullptr), static_cast<HRESULT>(0x800400CD));
    EXPECT_EQ(host::LastText(p.Get()), "A device is not currently open.");

    // A success replaces an earlier failure text.
    EXPECT_EQ(p->GetDeviceName(name.Put(), 5), static_cast<HRESULT>(0x800400CB));
    long count = 0;
    EXPECT_EQ(p->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(host::LastText(p.Get()), "The operation succeeded.");

    // A second open without close keeps the open device.
    EXPECT_EQ(p->OpenDevice(Bstr(L"Test Device").Get()), S_OK);
    // The second open fails, yet the capabilities can still be read below, which shows that the
    // first device stayed open.
    EXPECT_EQ(p->OpenDevice(Bstr(L"Test Device").Get()), static_cast<HRESULT>(0x800400CC));
    long caps = 0;
    EXPECT_EQ(p->get_DeviceCaps(&caps), S_OK);

    ComPtr<IPluginErrorText> err;
    ASSERT_EQ(p.As(IID_IPluginErrorText, err), S_OK);
    // Called directly because the null pointer is the point of the check. The failure is recorded
    // like any other, and the next reading returns its text.
    EXPECT_EQ(err->GetLastErrorText(nullptr), static_cast<HRESULT>(0x800400CA));
    EXPECT_EQ(host::LastText(p.Get()), "One or more of the supplied pointer arguments was NULL.");
}

TEST(Registered, EveryUnservedMethodAnswersNotSupported)
{
    ComPtr<IDevicePlugin> p;
    ASSERT_EQ(host::Create(CLSID_Test, p), S_OK);
    ComPtr<IImageSource> src;
    ASSERT_EQ(p.As(IID_IImageSource, src), S_OK);
    ComPtr<IPluginErrorText> err;
    ASSERT_EQ(p.As(IID_IPluginErrorText, err), S_OK);
    // Null arguments and no device: the answer is still "not supported".
    const HRESULT results[] = {
        src->get_SourceCaps(nullptr), src->GrabFrame(nullptr, nullptr), src->put_ImageType(0),
        src->GetFrameLimits(nullptr), src->GetMediaTypeDescription(0, nullptr), src->get_Timeout(nullptr),
        src->GetScaleLimits(nullptr), src->StartStreaming(), src->StartLiveVideo(nullptr),
        src->StopLiveVideo(), src->SaveSettings(nullptr), src->ShowSettings(nullptr),
        err->Reserved4(nullptr), err->Reserved5(nullptr),
    };
    // The calls were made while the array was being filled, from left to right, so the status text
    // checked next is the one left by the last of them.
    for (HRESULT hr : results) EXPECT_EQ(hr, E_NOTIMPL);
    EXPECT_EQ(host::LastText(p.Get()), "The invoked method is not supported.");
    // The class answers only the interfaces it lists.
    ComPtr<IDigitalIO> dio;
    EXPECT_EQ(p.As(IID_IDigitalIO, dio), E_NOINTERFACE);
}

TEST(Registered, AggregatedObjectDelegatesToItsOuter)
{
    Outer outer;
    IUnknown* inner = nullptr;
    // Aggregation asks for IUnknown only.
    void* bad = reinterpret_cast<void*>(1);
    // While an outer object is given, any first interface other than IUnknown must be refused: the
    // outer object needs the non-delegating unknown to control the inner one's life.
    EXPECT_EQ(CoCreateInstance(CLSID_Test, &outer, CLSCTX_INPROC_SERVER, IID_IDevicePlugin, &bad),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CoCreateInstance(CLSID_Test, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    // Set before any query reaches the outer object for something other than IUnknown.
    outer.inner = inner;
    IDevicePlugin* dev = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IDevicePlugin, reinterpret_cast<void**>(&dev)), S_OK);
    // The count is read rather than assumed, because the query for dev has already added a
    // reference to the outer object.
    LONG before = outer.ref;
    dev->AddRef();
    EXPECT_EQ(outer.ref, before + 1);  // references go to the outer object
    dev->Release();
    // QueryInterface through the inner interface reaches the outer object.
    IUnknown* viaDev = nullptr;
    ASSERT_EQ(dev->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaDev)), S_OK);
    // Asking any interface for IUnknown must give the outer object's identity, or a client could
    // tell the two objects apart.
    EXPECT_EQ(viaDev, static_cast<IUnknown*>(&outer));
    viaDev->Release();
    long count = 0;
    EXPECT_EQ(dev->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // dev goes before inner: its Release runs in the plug-in object, which the inner Release below
    // destroys.
    dev->Release();
    // The non-delegating unknown has a count of its own, so the references taken through dev do
    // not show up here.
    EXPECT_EQ(inner->Release(), 0u);
}

TEST(Registered, ExportsAnswerAsTheModuleFrameSays)
{
    HMODULE dll = LoadLibraryA("KvtestPlugin.dll");
    ASSERT_NE(dll, nullptr);
    typedef HRESULT(WINAPI * GetClassObjectFn)(REFCLSID, REFIID, void**);
    typedef HRESULT(WINAPI * CanUnloadFn)();
    // Both functions are looked up by ordinal, 2 for the class object and 1 for the unload
    // question, so these export ordinals have to stay as they are.
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(2))));
    auto canUnload = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);

    EXPECT_EQ(getClassObject(CLSID_Test, IID_IClassFactory, nullptr), E_POINTER);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_Other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    IClassFactory* f1 = nullptr;
    IClassFactory* f2 = nullptr;
    ASSERT_EQ(getClassObject(CLSID_Test, IID_IClassFactory, reinterpret_cast<void**>(&f1)), S_OK);
    ASSERT_EQ(getClassObject(CLSID_Test, IID_IClassFactory, reinterpret_cast<void**>(&f2)), S_OK);
    EXPECT_EQ(f1, f2);  // the class object is made once and cached
    // Two factory references are held at this point and the module still agrees to unload. Only
    // live objects and LockServer keep it, as the steps below show.
    EXPECT_EQ(canUnload(), S_OK);

    IUnknown* obj = nullptr;
    ASSERT_EQ(f1->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&obj)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    obj->Release();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(f1->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    // LockServer calls have to be balanced: one TRUE is undone by one FALSE.
    EXPECT_EQ(f1->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    f1->Release();
    f2->Release();
    // The factories' code lies in the DLL, so both are released before it may be unloaded.
    FreeLibrary(dll);
}

TEST(Unregistered, ClassIsGoneAndCategoryStays)
{
    EXPECT_FALSE(InCategory(CLSID_Test));
    // The category is shared by the plug-ins, so removing one of them must leave its description
    // in place.
    EXPECT_EQ(host::CategoryDescription(), L"KVAX Device Manager Plugins");
    ComPtr<IDevicePlugin> p;
    EXPECT_EQ(host::Create(CLSID_Test, p), REGDB_E_CLASSNOTREG);
    CLSID c;
    EXPECT_NE(CLSIDFromProgID(L"KvtestPlugin.KvtestPluginImpl", &c), S_OK);
    ITypeLib* lib = nullptr;
    // No library is returned when the load fails, so there is nothing to release.
    EXPECT_NE(LoadRegTypeLib(LIBID_Test, 1, 0, 0, &lib), S_OK);
}
