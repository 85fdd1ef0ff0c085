// The KVAQN page proxy: one object per process behind both interfaces whose
// values round-trip unchanged, zeros when fresh, no aggregation, the module
// kept loaded while it is held; its registry script and what the type
// library declares for it and for the pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "CallTable.h"
#include "ComEnvironment.h"
#include "ComPtr.h"
#include "PluginHost.h"
#include "KvaqnPlugin.h"

namespace {

// {6F766E88-41A9-4D02-B0A5-D06DCB8CB74B}
const CLSID kProxyClsid = {0x6F766E88, 0x41A9, 0x4D02, {0xB0, 0xA5, 0xD0, 0x6D, 0xCB, 0x8C, 0xB7, 0x4B}};
// {C1006302-BE24-4592-800D-4BCAB0495564}
const IID kGeneralIid = {0xC1006302, 0xBE24, 0x4592, {0x80, 0x0D, 0x4B, 0xCA, 0xB0, 0x49, 0x55, 0x64}};
// {C8006659-94E2-488D-B6F6-699C2846E73B}
const IID kSpatialIid = {0xC8006659, 0x94E2, 0x488D, {0xB6, 0xF6, 0x69, 0x9C, 0x28, 0x46, 0xE7, 0x3B}};
// {782C8230-F9B7-11D3-8ADA-00A0C9A580D6}
const GUID kLibid = {0x782C8230, 0xF9B7, 0x11D3, {0x8A, 0xDA, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};

// Creates the proxy through COM, so the DLL that answers is the one registered for the class. A
// failure is recorded with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the test then goes on with a null pointer, which is why callers that keep the pointer
// assert it first.
template <class I>
ComPtr<I> CreateProxy(REFIID iid)
{
    ComPtr<I> p;
    EXPECT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, iid, p.PutVoid()), S_OK);
    return p;
}

// Plain functions rather than direct uses of the template, so that their addresses can be handed
// to RoundTrip as its create argument.
ComPtr<IKVGeneralPageProps> General() { return CreateProxy<IKVGeneralPageProps>(kGeneralIid); }
ComPtr<IKVSpatialPageProps> Spatial() { return CreateProxy<IKVSpatialPageProps>(kSpatialIid); }

// COM requires a query for IID_IUnknown to give the same address whichever interface of an object
// it is asked through, so two equal results mean one object. The result carries no reference:
// compare it, but do not call through it. Null means that the query failed.
IUnknown* Identity(IUnknown* p)
{
    IUnknown* u = nullptr;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)))) return nullptr;
    u->Release();  // the proxy lives as long as the module: the address stays valid
    return u;
}

// The eleven long properties, each through its own interface.
template <class I>
struct LongProperty {
    const char* name;
    // The calling convention is part of the pointer type; on 32-bit x86 the address of a COM
    // method would not convert to a pointer type declared without it.
    HRESULT (STDMETHODCALLTYPE I::*put)(long);
    HRESULT (STDMETHODCALLTYPE I::*get)(long*);
};
// RoundTrip derives the value for a property from its position here, so entries may be added or
// moved freely as long as put and get name the same property.
const LongProperty<IKVGeneralPageProps> kGeneralProperties[] = {
    {"SupImageTypes", &IKVGeneralPageProps::put_SupImageTypes, &IKVGeneralPageProps::get_SupImageTypes},
    {"CurImageType", &IKVGeneralPageProps::put_CurImageType, &IKVGeneralPageProps::get_CurImageType},
    {"StreamingEnabled", &IKVGeneralPageProps::put_StreamingEnabled, &IKVGeneralPageProps::get_StreamingEnabled},
    {"FixedSource", &IKVGeneralPageProps::put_FixedSource, &IKVGeneralPageProps::get_FixedSource},
};
// FrameBounds is absent because it passes a record by pointer instead of a long; it has a
// round-trip test of its own.
const LongProperty<IKVSpatialPageProps> kSpatialProperties[] = {
    {"FrameLeft", &IKVSpatialPageProps::put_FrameLeft, &IKVSpatialPageProps::get_FrameLeft},
    {"FrameTop", &IKVSpatialPageProps::put_FrameTop, &IKVSpatialPageProps::get_FrameTop},
    {"FrameWidth", &IKVSpatialPageProps::put_FrameWidth, &IKVSpatialPageProps::get_FrameWidth},
    {"FrameHeight", &IKVSpatialPageProps::put_FrameHeight, &IKVSpatialPageProps::get_FrameHeight},
    {"FrameHScale", &IKVSpatialPageProps::put_FrameHScale, &IKVSpatialPageProps::get_FrameHScale},
    {"FrameVScale", &IKVSpatialPageProps::put_FrameVScale, &IKVSpatialPageProps::get_FrameVScale},
    {"FrameType", &IKVSpatialPageProps::put_FrameType, &IKVSpatialPageProps::get_FrameType},
};

// Puts value + i into the i-th property through one pointer, reads every
// property back through a pointer of a separate creation.
template <class I, size_t N>
void RoundTrip(const LongProperty<I> (&props)[N], ComPtr<I> (*create)(), long value)
{
    // ASSERT leaves only this function, not the test that called it, so after a failed creation
    // the caller continues with its next value.
    ComPtr<I> writer = create();
    ASSERT_TRUE(writer);
    // Neighbouring properties get different values, so a getter that reads another property's
    // storage is noticed: with value 12345 the spatial table runs from 12345 for FrameLeft to
    // 12351 for FrameType.
    for (size_t i = 0; i < N; ++i) EXPECT_EQ((writer.Get()->*props[i].put)(value + static_cast<long>(i)), S_OK);
    // Released before the second creation, so that the values must outlive the pointer they were
    // put through. This proves survival without references only if the caller holds no proxy
    // pointer either.
    writer.Reset();
    ComPtr<I> reader = create();
    ASSERT_TRUE(reader);
    for (size_t i = 0; i < N; ++i) {
        // A filler outside the tested ranges: a getter that answers S_OK without storing anything
        // fails the comparison below.
        long got = 0x5A5A5A5A;
        EXPECT_EQ((reader.Get()->*props[i].get)(&got), S_OK) << props[i].name;
        EXPECT_EQ(got, value + static_cast<long>(i)) << props[i].name;
        EXPECT_EQ((reader.Get()->*props[i].get)(nullptr), E_POINTER) << props[i].name;
    }
}

// Fills the record through a long pointer, which relies on it being twenty consecutive longs; the
// type library test checks that layout. The step of 7 makes the fields distinct: from 1000 they
// run 1000, 1007 and so on up to 1133 in the last one.
KV_FRAME_BOUNDS NumberedBounds(long first)
{
    KV_FRAME_BOUNDS b;
    long* f = reinterpret_cast<long*>(&b);
    for (int i = 0; i < 20; ++i) f[i] = first + 7 * i;
    return b;
}

// A copy of the registered DLL loaded under another name: a module of its
// own whose proxy has never been touched.
class FreshModule {
public:
    // The path comes from the proxy's InprocServer32 entry. Windows loads a file with another path
    // as a separate module with its own global data, so values that other tests put into the
    // registered DLL's proxy do not show up here. Any step that fails leaves the function pointers
    // null, which Loaded reports.
    FreshModule()
    {
        std::string dll = host::RegValue("CLSID\\" + host::GuidText(kProxyClsid) + "\\InprocServer32");
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        // The process id keeps test processes that run at the same time from using each other's
        // copy.
        m_path = std::string(dir) + "KvaqnProxyFresh" + std::to_string(GetCurrentProcessId()) + ".dll";
        // FALSE lets the copy replace a file left behind by an earlier process that had the same
        // id.
        if (!CopyFileA(dll.c_str(), m_path.c_str(), FALSE)) return;
        m_module = LoadLibraryA(m_path.c_str());
        if (!m_module) return;
        getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
    }
    ~FreshModule()
    {
        // The order matters: Windows refuses to delete a DLL file while it is mapped, so the
        // module has to go first.
        if (m_module) FreeLibrary(m_module);
        DeleteFileA(m_path.c_str());
    }
    // Both exports are needed, and the constructor looks them up only once the copy and the load
    // have succeeded.
    bool Loaded() const { return getClassObject && canUnloadNow; }

    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;

private:
    std::string m_path;
    HMODULE m_module = nullptr;
};

}  // namespace

// Calls the module's exports directly instead of going through COM, so the answers of
// DllCanUnloadNow reflect just the references this test holds. The steps build on each other:
// untouched module, class object, one proxy pointer, two, none, and then a second creation.
TEST(KvaqnProxy, FreshProxyIsZeroAndHoldsTheModule)
{
    // Declared first and therefore destroyed last: pointers into the module are released before
    // FreeLibrary unmaps its code, even when an ASSERT leaves the test early.
    FreshModule m;
    ASSERT_TRUE(m.Loaded());
    EXPECT_EQ(m.canUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m.getClassObject(kProxyClsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    // Class objects do not keep the module loaded.
    EXPECT_EQ(m.canUnloadNow(), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, kGeneralIid, nullptr), E_POINTER);

    ComPtr<IKVGeneralPageProps> general;
    ASSERT_EQ(factory->CreateInstance(nullptr, kGeneralIid, general.PutVoid()), S_OK);
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    for (const auto& p : kGeneralProperties) {
        // Starts away from zero, so that the zero expected below must have been written by the
        // getter.
        long v = -1;
        EXPECT_EQ((general.Get()->*p.get)(&v), S_OK);
        EXPECT_EQ(v, 0) << p.name;
    }
    ComPtr<IKVSpatialPageProps> spatial;
    // Queried from the General pointer rather than created again, so the zeros read next belong to
    // the same object.
    ASSERT_EQ(general.As(kSpatialIid, spatial), S_OK);
    for (const auto& p : kSpatialProperties) {
        long v = -1;
        EXPECT_EQ((spatial.Get()->*p.get)(&v), S_OK);
        EXPECT_EQ(v, 0) << p.name;
    }
    // Holds 1, 8, 15 and so on up to 134, none of them zero, so a field that get_FrameBounds
    // leaves alone shows up in the comparison with the zero record.
    KV_FRAME_BOUNDS bounds = NumberedBounds(1);
    EXPECT_EQ(spatial->get_FrameBounds(&bounds), S_OK);
    const KV_FRAME_BOUNDS zero = {};
    EXPECT_EQ(memcmp(&bounds, &zero, sizeof(bounds)), 0);

    // Any pointer into the proxy keeps the module; releasing the last lets it go.
    general.Reset();
    // The Spatial pointer is now the sole proxy reference, and it has to count for the module just
    // as the General one did.
    EXPECT_EQ(m.canUnloadNow(), S_FALSE);
    spatial.Reset();
    EXPECT_EQ(m.canUnloadNow(), S_OK);
    // The instance was not destroyed: a new creation is the same object.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, general.PutVoid()), S_OK);
    ASSERT_EQ(general->put_FixedSource(3), S_OK);
    // Drops the only proxy pointer between the write and the read; getting 3 back shows that the
    // value belongs to the lasting instance and not to a reference.
    general.Reset();
    ASSERT_EQ(factory->CreateInstance(nullptr, kGeneralIid, general.PutVoid()), S_OK);
    long source = 0;
    EXPECT_EQ(general->get_FixedSource(&source), S_OK);
    EXPECT_EQ(source, 3);
    general.Reset();
    factory.Reset();
    EXPECT_EQ(m.canUnloadNow(), S_OK);
}

// Compares identities first, while pointers are held, and then checks that values and identity
// persist after they have been released.
TEST(KvaqnProxy, OneObjectBehindBothInterfacesAndEveryCreation)
{
    ComPtr<IKVGeneralPageProps> general = General();
    ComPtr<IKVSpatialPageProps> spatial = Spatial();
    ASSERT_TRUE(general && spatial);
    // Kept as a bare address for the comparison at the end, after the pointers used here are gone.
    IUnknown* identity = Identity(general.Get());
    EXPECT_NE(identity, nullptr);
    EXPECT_EQ(Identity(spatial.Get()), identity);
    ComPtr<IKVSpatialPageProps> queried;
    ASSERT_EQ(general.As(kSpatialIid, queried), S_OK);
    // Stronger than equal identity: a query and a creation yield the very same interface pointer.
    EXPECT_EQ(queried.Get(), spatial.Get());
    ComPtr<IDispatch> dispatch;
    // The interfaces are plain vtable ones, in line with the type library test, which finds them
    // neither dual nor dispatchable.
    EXPECT_EQ(general.As(IID_IDispatch, dispatch), E_NOINTERFACE);

    // A value put through one creation is seen by another, also after every
    // pointer was released; values outside any bounds or mask are kept.
    general.Reset();
    // The test must hold no proxy pointer when the loop starts, otherwise RoundTrip could not show
    // that values survive the release of the last one.
    spatial.Reset();
    queried.Reset();
    // RoundTrip adds the property's index, at most 6, so the upper limit is approached only to
    // LONG_MAX - 10: the largest sum is LONG_MAX - 4 and no signed overflow occurs.
    for (long value : {0L, -1L, LONG_MAX - 10, LONG_MIN, 0x40000000L, 12345L}) {
        SCOPED_TRACE(value);
        RoundTrip(kGeneralProperties, &General, value);
        RoundTrip(kSpatialProperties, &Spatial, value);
    }
    general = General();
    ASSERT_TRUE(general);
    EXPECT_EQ(Identity(general.Get()), identity);

    // Put through the General interface, read through the Spatial one's object.
    ASSERT_EQ(general->put_CurImageType(0x10), S_OK);
    ComPtr<IKVGeneralPageProps> again;
    // The temporary Spatial pointer lives until the end of this statement; again holds its own
    // reference from the query.
    ASSERT_EQ(Spatial().As(kGeneralIid, again), S_OK);
    long type = 0;
    EXPECT_EQ(again->get_CurImageType(&type), S_OK);
    EXPECT_EQ(type, 0x10);
}

// Writes and reads through separate creations, once from a negative and once from a positive
// start, and compares the whole record as well as single named fields.
TEST(KvaqnProxy, FrameBoundsRoundTripAllTwentyFields)
{
    for (long first : {-50L, 1000L}) {
        const KV_FRAME_BOUNDS put = NumberedBounds(first);
        // put_FrameBounds gets this copy, so the constant original remains as the reference after
        // the copy is altered.
        KV_FRAME_BOUNDS copy = put;
        ASSERT_EQ(Spatial()->put_FrameBounds(&copy), S_OK);
        copy.nFrameProps = -1;  // the proxy keeps its own copy
        KV_FRAME_BOUNDS got;
        // Filler bytes make a partly written record differ from the expected one.
        memset(&got, 0xCC, sizeof(got));
        ASSERT_EQ(Spatial()->get_FrameBounds(&got), S_OK);
        EXPECT_EQ(memcmp(&got, &put, sizeof(got)), 0);
        EXPECT_EQ(got.nFrameLeftMin, first);
        // The byte comparison cannot tell which name belongs to which position; these checks can.
        // The height increment is field 11, so a start of 1000 gives 1077 and a start of -50 gives
        // 27.
        EXPECT_EQ(got.nFrameHeightInc, first + 7 * 11);
        // The last field, index 19: 1133 for a start of 1000 and 83 for -50.
        EXPECT_EQ(got.nFrameProps, first + 7 * 19);
    }
    EXPECT_EQ(Spatial()->put_FrameBounds(nullptr), E_POINTER);
    EXPECT_EQ(Spatial()->get_FrameBounds(nullptr), E_POINTER);
}

// Leaves a marker value in the proxy, makes several creations that must fail, and then checks that
// neither the object nor the marker has changed.
TEST(KvaqnProxy, RefusesAggregationAndCreatesNothingNew)
{
    ComPtr<IKVGeneralPageProps> before = General();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->put_SupImageTypes(0x4000000F), S_OK);
    IUnknown* identity = Identity(before.Get());

    IUnknown* outer = before.Get();  // any IUnknown serves as the would-be outer object
    // A non-null start value that is never dereferenced; the null expected below therefore has to
    // be stored by the failing call.
    IUnknown* inner = reinterpret_cast<IUnknown*>(1);
    // Asks for IID_IUnknown, the one interface COM allows in an aggregating creation, so the
    // refusal can be put down to the outer object and not to the interface requested.
    EXPECT_EQ(CoCreateInstance(kProxyClsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);

    ComPtr<IClassFactory> factory;
    // Gets the class object itself, because the null result pointer tested next is meant for the
    // factory's own CreateInstance.
    ASSERT_EQ(CoGetClassObject(kProxyClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, kGeneralIid, nullptr), E_POINTER);
    ComPtr<IUnknown> other;
    // An interface the proxy does not implement: the factory must pass on the failed query rather
    // than hand out the object under a wrong type.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, other.PutVoid()), E_NOINTERFACE);

    ComPtr<IKVGeneralPageProps> after = General();
    ASSERT_TRUE(after);
    EXPECT_EQ(Identity(after.Get()), identity);
    long types = 0;
    EXPECT_EQ(after->get_SupImageTypes(&types), S_OK);
    EXPECT_EQ(types, 0x4000000F);
}

// Reads the entries back from the registry, following the links in both directions: from the
// ProgIDs to the class and from the class to its ProgIDs, server and type library.
TEST(KvaqnProxy, RegistryScriptOfTheProxy)
{
    using host::RegValue;
    // Registry key names ignore case, so this spelling works inside paths; GUIDs read back as
    // values are compared without regard to case for the same reason.
    const std::string proxy = "{6F766E88-41A9-4d02-B0A5-D06DCB8CB74B}";
    const std::string libid = "{782C8230-F9B7-11D3-8ADA-00A0C9A580D6}";
    EXPECT_EQ(RegValue("KvaqnPlugin.KvaqnPluginProxy.1"), "KvaqnPluginProxy Class");
    EXPECT_STRCASEEQ(RegValue("KvaqnPlugin.KvaqnPluginProxy.1\\CLSID").c_str(), proxy.c_str());
    EXPECT_EQ(RegValue("KvaqnPlugin.KvaqnPluginProxy"), "KvaqnPluginProxy Class");
    // Leads from the version-independent name to the versioned one, whose CLSID entry is checked
    // above.
    EXPECT_EQ(RegValue("KvaqnPlugin.KvaqnPluginProxy\\CurVer"), "KvaqnPlugin.KvaqnPluginProxy.1");
    EXPECT_STRCASEEQ(RegValue("KvaqnPlugin.KvaqnPluginProxy\\CLSID").c_str(), proxy.c_str());
    EXPECT_EQ(RegValue("CLSID\\" + proxy), "KvaqnPluginProxy Class");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\ProgID"), "KvaqnPlugin.KvaqnPluginProxy.1");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\VersionIndependentProgID"), "KvaqnPlugin.KvaqnPluginProxy");
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\Programmable"), "<no value>");  // present, empty
    // Only the file name is compared, since the directory depends on where the DLL was registered.
    EXPECT_NE(RegValue("CLSID\\" + proxy + "\\InprocServer32").find("KvaqnPlugin.dll"), std::string::npos);
    // ThreadingModel is a named value of the key, hence the second argument; the other checks read
    // a key's default value.
    EXPECT_EQ(RegValue("CLSID\\" + proxy + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_STRCASEEQ(RegValue("CLSID\\" + proxy + "\\TypeLib").c_str(), libid.c_str());
    // The proxy is not a plug-in: only the plug-in class enters the category.
    for (const CLSID& c : host::PluginClasses()) EXPECT_FALSE(IsEqualCLSID(c, kProxyClsid));
}

namespace {

std::string Name(ITypeInfo* info, MEMBERID id = MEMBERID_NIL)
{
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr))) return "<none>";
    std::string s = host::Narrow(name);
    SysFreeString(name);
    return s;
}

// The type of the library whose name is name (null when there is none).
ComPtr<ITypeInfo> TypeNamed(ITypeLib* lib, const char* name)
{
    // Records and enumerations are searched by name here, while the interfaces and coclasses
    // further down are found by GUID.
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(lib->GetTypeInfo(i, info.Put())) && Name(info.Get()) == name) return info;
    }
    return {};
}

// Pairs GetTypeAttr with ReleaseTypeAttr, also when an ASSERT returns early from the test. It
// keeps a bare ITypeInfo pointer without a reference, so the ComPtr it was made from must outlive
// it. After a failed call attr stays null, and users have to check it before reading.
struct TypeAttr {
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
    explicit TypeAttr(ITypeInfo* i) : info(i) { info->GetTypeAttr(&attr); }
    ~TypeAttr() { if (attr) info->ReleaseTypeAttr(attr); }
};

}  // namespace

// Loads the library by its registered id and version 1.0, then checks the declarations that
// callers depend on in binary form: field offsets, flag values, vtable positions and the
// interfaces of the classes.
TEST(KvaqnProxy, TypeLibraryDeclaresTheProxyRecordAndPages)
{
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(kLibid, 1, 0, 0, lib.Put()), S_OK);

    // The bounds record: twenty 32-bit fields in this order.
    ComPtr<ITypeInfo> record = TypeNamed(lib.Get(), "KV_FRAME_BOUNDS");
    ASSERT_TRUE(record);
    {
        TypeAttr a(record.Get());
        ASSERT_TRUE(a.attr);
        EXPECT_EQ(a.attr->typekind, TKIND_RECORD);
        // Twenty fields of four bytes leave no room for padding, which the byte comparisons and
        // long pointers of the other tests rely on.
        EXPECT_EQ(a.attr->cbSizeInstance, 80u);
        const char* fields[] = {
            "nFrameLeftMin", "nFrameLeftMax", "nFrameLeftInc", "nFrameTopMin", "nFrameTopMax", "nFrameTopInc",
            "nFrameWidthMin", "nFrameWidthMax", "nFrameWidthInc", "nFrameHeightMin", "nFrameHeightMax",
            "nFrameHeightInc", "nFrameHScaleMin", "nFrameHScaleMax", "nFrameHScaleInc", "nFrameVScaleMin",
            "nFrameVScaleMax", "nFrameVScaleInc", "nFrameTypes", "nFrameProps"};
        // Fatal, because the loop below indexes the name table and the type's variables with the
        // same count.
        ASSERT_EQ(a.attr->cVars, 20);
        for (UINT i = 0; i < 20; ++i) {
            VARDESC* v = nullptr;
            ASSERT_EQ(record->GetVarDesc(i, &v), S_OK);
            EXPECT_EQ(Name(record.Get(), v->memid), fields[i]);
            EXPECT_EQ(v->elemdescVar.tdesc.vt, VT_I4) << fields[i];
            // Offsets rise by four: nFrameHeightInc, index 11, lies at 44 and nFrameProps, index
            // 19, at 76, which ends the record at byte 80.
            EXPECT_EQ(v->oInst, 4 * i) << fields[i];
            record->ReleaseVarDesc(v);
        }
    }

    // The flags of the settable frame values.
    ComPtr<ITypeInfo> flags = TypeNamed(lib.Get(), "KVAQN_FRAME_PROP_FLAGS");
    ASSERT_TRUE(flags);
    {
        TypeAttr a(flags.Get());
        ASSERT_TRUE(a.attr);
        EXPECT_EQ(a.attr->typekind, TKIND_ENUM);
        // Single bits, so that they can be combined into one mask: all seven together make 127, or
        // 0x7F.
        const struct { const char* name; long value; } values[] = {
            {"PROP_FRAME_LEFT", 1}, {"PROP_FRAME_TOP", 2}, {"PROP_FRAME_WIDTH", 4}, {"PROP_FRAME_HEIGHT", 8},
            {"PROP_FRAME_TYPE", 16}, {"PROP_FRAME_HSCALE", 32}, {"PROP_FRAME_VSCALE", 64}};
        ASSERT_EQ(a.attr->cVars, 7);
        for (UINT i = 0; i < 7; ++i) {
            VARDESC* v = nullptr;
            ASSERT_EQ(flags->GetVarDesc(i, &v), S_OK);
            EXPECT_EQ(Name(flags.Get(), v->memid), values[i].name);
            // An enumeration member is a constant and has no offset; its value is held in the
            // variant that lpvarValue points to.
            EXPECT_EQ(V_I4(v->lpvarValue), values[i].value) << values[i].name;
            flags->ReleaseVarDesc(v);
        }
    }

    // The two interfaces: IUnknown-based, not dispatchable, methods in vtable order.
    const struct { IID iid; const char* name; std::vector<std::string> methods; } interfaces[] = {
        {kGeneralIid, "IKVGeneralPageProps",
         {"get_SupImageTypes", "put_SupImageTypes", "get_CurImageType", "put_CurImageType", "get_StreamingEnabled",
          "put_StreamingEnabled", "get_FixedSource", "put_FixedSource"}},
        {kSpatialIid, "IKVSpatialPageProps",
         {"get_FrameLeft", "put_FrameLeft", "get_FrameTop", "put_FrameTop", "get_FrameWidth", "put_FrameWidth",
          "get_FrameHeight", "put_FrameHeight", "get_FrameHScale", "put_FrameHScale", "get_FrameVScale",
          "put_FrameVScale", "get_FrameType", "put_FrameType", "get_FrameBounds", "put_FrameBounds"}},
    };
    for (const auto& itf : interfaces) {
        SCOPED_TRACE(itf.name);
        ComPtr<ITypeInfo> info;
        // Found by IID and only then compared by name, so a right name on a wrong IID fails as
        // well.
        ASSERT_EQ(lib->GetTypeInfoOfGuid(itf.iid, info.Put()), S_OK);
        EXPECT_EQ(Name(info.Get()), itf.name);
        TypeAttr a(info.Get());
        ASSERT_TRUE(a.attr);
        EXPECT_EQ(a.attr->typekind, TKIND_INTERFACE);
        EXPECT_EQ(a.attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE), 0);
        // cFuncs counts the interface's own methods; the three inherited from IUnknown are not
        // included.
        ASSERT_EQ(a.attr->cFuncs, static_cast<WORD>(itf.methods.size()));
        for (UINT i = 0; i < itf.methods.size(); ++i) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
            EXPECT_EQ(Name(info.Get(), f->memid), itf.methods[i]);
            // The slots after IUnknown's three: the first method has slot 3, which is offset 12
            // with 4-byte pointers and 24 with 8-byte ones. Moving a method would make existing
            // binary callers reach the wrong one.
            EXPECT_EQ(f->oVft, static_cast<SHORT>((3 + i) * sizeof(void*))) << itf.methods[i];
            info->ReleaseFuncDesc(f);
        }
    }

    // The coclasses: the proxy with its two interfaces, the pages with IUnknown only.
    const struct { const char* clsid; const char* name; std::vector<std::string> implemented; } classes[] = {
        {"{6F766E88-41A9-4D02-B0A5-D06DCB8CB74B}", "KvaqnPluginProxy", {"IKVGeneralPageProps", "IKVSpatialPageProps"}},
        {"{F9D654B1-492C-11D4-8B05-00A0C9A580D6}", "KvaqnGeneralPage", {"IUnknown"}},
        {"{7959FE16-4DB8-4151-90E7-1806BC89D27D}", "KvaqnSpatialPage", {"IUnknown"}},
        {"{5F3EE605-9B87-4838-932F-E1F41B39CCA6}", "KvaqnInputPage", {"IUnknown"}},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        CLSID clsid;
        ASSERT_EQ(CLSIDFromString(host::Widen(c.clsid).c_str(), &clsid), S_OK);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(clsid, info.Put()), S_OK);
        EXPECT_EQ(Name(info.Get()), c.name);
        TypeAttr a(info.Get());
        ASSERT_TRUE(a.attr);
        EXPECT_EQ(a.attr->typekind, TKIND_COCLASS);
        // Fatal for the same reason as the counts above: the loop uses i for both the expected
        // names and the library's entries.
        ASSERT_EQ(a.attr->cImplTypes, static_cast<WORD>(c.implemented.size()));
        for (UINT i = 0; i < c.implemented.size(); ++i) {
            HREFTYPE ref = 0;
            // Yields only a handle that is valid within this type info; GetRefTypeInfo turns it
            // into the description of the interface.
            ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
            ComPtr<ITypeInfo> impl;
            ASSERT_EQ(info->GetRefTypeInfo(ref, impl.Put()), S_OK);
            EXPECT_EQ(Name(impl.Get()), c.implemented[i]);
            INT implFlags = 0;
            ASSERT_EQ(info->GetImplTypeFlags(i, &implFlags), S_OK);
            // Applies to the proxy alone, as the page classes list a single interface. The first
            // entry, IKVGeneralPageProps, must carry the default flag and the second must not.
            if (c.implemented.size() > 1) {
                EXPECT_EQ((implFlags & IMPLTYPEFLAG_FDEFAULT) != 0, i == 0);
            }
        }
    }
}
