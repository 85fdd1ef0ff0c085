// The COM class framework in process: interface map, reference counting,
// FinalConstruct failure, plain and single-instance factories, the module
// lock's life and the owning wrappers.
#include <gtest/gtest.h>
#include "ComObject.h"
#include "PluginModule.h"
#include "Handles.h"
#include "Bstr.h"
#include <cwchar>
#include <objidl.h>

namespace {

// Counts live Widgets, derived classes included, because they all pass through Widget's
// constructor and destructor.
int g_alive = 0;
// Shared by all tests in the program: a test that sets it must clear it again, or later creations
// fail too.
bool g_failConstruct = false;

class Widget : public ComObjectRoot, public IPersist, public IMarshal {
public:
    BEGIN_COM_MAP(Widget)
        COM_INTERFACE_ENTRY(IID_IPersist, IPersist)
    END_COM_MAP()
    Widget() { ++g_alive; }
    ~Widget() override { --g_alive; }
    // Runs after the constructor, so g_alive has already been raised when this fails; the count
    // returns to zero only if the framework destroys the object.
    HRESULT FinalConstruct() { return g_failConstruct ? E_ACCESSDENIED : S_OK; }
    STDMETHOD(GetClassID)(CLSID* c) override { *c = GUID_NULL; return S_OK; }
    // IMarshal is derived from but not listed in the map: never answered.
    STDMETHOD(GetUnmarshalClass)(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
    // These bodies exist to make Widget concrete; with a pure virtual function left over, the
    // factory could not create it.
    STDMETHOD(GetMarshalSizeMax)(REFIID, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHOD(MarshalInterface)(IStream*, REFIID, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnmarshalInterface)(IStream*, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHOD(ReleaseMarshalData)(IStream*) override { return E_NOTIMPL; }
    STDMETHOD(DisconnectObject)(DWORD) override { return E_NOTIMPL; }
};

}  // namespace

TEST(ComObject, MapAnswersListedInterfacesOnly)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(ClassFactory<Widget>::CreateFactory(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    IPersist* p = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&p)), S_OK);
    EXPECT_EQ(g_alive, 1);
    // The one lock belongs to the object. The factory takes none: the count is back at 0 below
    // while f is still held.
    EXPECT_EQ(ModuleLock::Count(), 1);
    // Starts as a non-null value so that the check for nullptr proves the failed query cleared it.
    void* m = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->QueryInterface(IID_IMarshal, &m), E_NOINTERFACE);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(p->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    IUnknown* u = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    // IUnknown is answered with the same pointer as IPersist, the only interface in the map.
    EXPECT_EQ(static_cast<void*>(u), static_cast<void*>(p));
    // The reference held by p is the one left; p's own Release then destroys the object and gives
    // up its lock.
    EXPECT_EQ(u->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(ModuleLock::Count(), 0);
    f->Release();
}

TEST(ComObject, FailedFinalConstructDestroysTheObject)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(ClassFactory<Widget>::CreateFactory(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    g_failConstruct = true;
    void* out = reinterpret_cast<void*>(1);
    // The error from FinalConstruct must reach the caller unchanged, with the out pointer cleared
    // and neither an object nor a lock left behind.
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IPersist, &out), E_ACCESSDENIED);
    EXPECT_EQ(out, nullptr);
    g_failConstruct = false;
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(ModuleLock::Count(), 0);
    f->Release();
}

TEST(ComObject, SingletonFactoryHandsOutOneInstance)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(SingletonClassFactory<Widget>::CreateFactory(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    IPersist* a = nullptr;
    IPersist* b = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_alive, 1);
    void* out = nullptr;
    // An instance shared by every caller cannot belong to one caller's outer object, so
    // aggregation is refused.
    EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(a), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    a->Release();
    b->Release();
    EXPECT_EQ(g_alive, 1);  // the factory keeps it
    // The factory holds the last reference to the instance, so the two go together.
    f->Release();
    EXPECT_EQ(g_alive, 0);
}

namespace {

// A member whose destructor records the module's lock count: the object's
// members are destroyed before its lock may go.
LONG g_lockSeenByMember = -1;
struct LockWitness {
    // The value -1 means that no witness has been destroyed since the last reset, as a lock count
    // does not go below zero.
    ~LockWitness() { g_lockSeenByMember = ModuleLock::Count(); }
};

class WitnessedWidget : public Widget {
    // Members are destroyed after the destructor bodies of the most derived classes. A lock
    // released in such a body would already be missing when the witness looks.
    LockWitness m_witness;
};

// A class whose construction takes a few milliseconds: long enough for a
// second thread to come by while the first one is still creating it.
class SlowWidget : public Widget {
public:
    SlowWidget() { Sleep(5); }
};

const CLSID kSingleClsid = {0x5a1e0001, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
// The test program carries an object map of its own, so the singleton is reached through
// PluginModule without any registration.
ObjectMapEntry g_singleMap[] = {KV_OBJECT_ENTRY_SINGLETON(kSingleClsid, 0, SlowWidget)};
PluginModuleInfo g_singleModule = {g_singleMap, 1, &kSingleClsid, &kSingleClsid};

// Each thread writes only to its own record, and the test reads the records after waiting for the
// threads, so no lock is needed.
struct CreateResult {
    HANDLE start = nullptr;  // set once for all threads of a round
    IPersist* object = nullptr;
    HRESULT hr = E_FAIL;
};

DWORD WINAPI CreateSingle(void* param)
{
    auto* r = static_cast<CreateResult*>(param);
    // COM is entered before the wait, so that the event releases the threads straight into
    // GetClassObject, where they compete to create the factory.
    r->hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WaitForSingleObject(r->start, INFINITE);
    IClassFactory* f = nullptr;
    r->hr = PluginModule::GetClassObject(g_singleModule, kSingleClsid, IID_IClassFactory,
                                         reinterpret_cast<void**>(&f));
    if (SUCCEEDED(r->hr)) {
        r->hr = f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&r->object));
        // The thread gives back its factory reference but leaves the object's reference in the
        // record, for the test to release.
        f->Release();
    }
    CoUninitialize();
    return 0;
}

}  // namespace

TEST(ComObject, ModuleLockOutlivesMembersOfPlainAndAggregatedObjects)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(ClassFactory<WitnessedWidget>::CreateFactory(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    IPersist* p = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&p)), S_OK);
    g_lockSeenByMember = -1;
    p->Release();
    // The witness saw 1, so the lock was still held while the members were destroyed; only
    // afterwards does the count fall to 0.
    EXPECT_EQ(g_lockSeenByMember, 1);
    EXPECT_EQ(ModuleLock::Count(), 0);

    // Aggregated: the outer object is any IUnknown; the inner one is reached
    // through the non-delegating unknown the factory hands out.
    IPersist* outerObject = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&outerObject)), S_OK);
    IUnknown* inner = nullptr;
    ASSERT_EQ(f->CreateInstance(outerObject, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    // The outer and the inner object hold one lock each.
    EXPECT_EQ(ModuleLock::Count(), 2);
    g_lockSeenByMember = -1;
    inner->Release();
    // Still 2: the inner object's lock is held while its member goes, and the outer object keeps
    // its own throughout.
    EXPECT_EQ(g_lockSeenByMember, 2);
    EXPECT_EQ(ModuleLock::Count(), 1);
    outerObject->Release();
    EXPECT_EQ(ModuleLock::Count(), 0);

    // A failed construction gives its lock up after the members went too.
    g_failConstruct = true;
    g_lockSeenByMember = -1;
    void* out = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IPersist, &out), E_ACCESSDENIED);
    g_failConstruct = false;
    EXPECT_EQ(g_lockSeenByMember, 1);
    EXPECT_EQ(ModuleLock::Count(), 0);
    f->Release();
}

TEST(ComObject, SingletonReferencesKeepTheModuleLoaded)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(SingletonClassFactory<Widget>::CreateFactory(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    EXPECT_EQ(g_alive, 1);  // made with the factory
    // Neither the factory nor its idle instance counts, otherwise a cached factory would keep the
    // module loaded for good.
    EXPECT_EQ(ModuleLock::Count(), 0);
    IPersist* a = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(ModuleLock::Count(), 1);
    IUnknown* u = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    // Here the lock follows the references handed out, not the objects: one instance with two
    // outside references counts 2.
    EXPECT_EQ(ModuleLock::Count(), 2);
    u->Release();
    EXPECT_EQ(ModuleLock::Count(), 1);
    a->Release();
    EXPECT_EQ(ModuleLock::Count(), 0);
    EXPECT_EQ(g_alive, 1);  // still owned by the factory
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    f->Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(ComObject, SingletonCreatedOnceAcrossThreads)
{
    // Every Init is paired with a Term: one at the end of each round, and the last one after the
    // loop.
    PluginModule::Init(g_singleModule, GetModuleHandleA(nullptr));
    for (int round = 0; round < 20; ++round) {
        // A manual-reset event stays set, so a single SetEvent releases all four threads and a
        // late one passes straight through. An auto-reset event would let only one go.
        UniqueHandle start(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(start.Valid());
        CreateResult results[4];
        HANDLE threads[4];
        for (int i = 0; i < 4; ++i) {
            results[i].start = start.Get();
            threads[i] = CreateThread(nullptr, 0, CreateSingle, &results[i], 0, nullptr);
        }
        Sleep(1);  // most of them are at the start line by now
        SetEvent(start.Get());
        WaitForMultipleObjects(4, threads, TRUE, 10000);
        for (int i = 0; i < 4; ++i) {
            CloseHandle(threads[i]);
            ASSERT_EQ(results[i].hr, S_OK);
            EXPECT_EQ(results[i].object, results[0].object);
        }
        EXPECT_EQ(g_alive, 1);
        // One lock for each of the four references handed out, although there is a single
        // instance.
        EXPECT_EQ(ModuleLock::Count(), 4);
        for (auto& r : results) r.object->Release();
        EXPECT_EQ(ModuleLock::Count(), 0);
        PluginModule::Term(g_singleModule);  // releases the cached factory and its instance
        EXPECT_EQ(g_alive, 0);
        PluginModule::Init(g_singleModule, GetModuleHandleA(nullptr));
    }
    PluginModule::Term(g_singleModule);
}

TEST(Handles, ResetToTheHeldValueKeepsIt)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    UniqueHandle h(e);
    // If Reset closed the old handle without comparing it with the new one, h would be left with a
    // closed handle.
    h.Reset(e);
    EXPECT_TRUE(SetEvent(h.Get()));  // still open
    h.Reset();
    EXPECT_FALSE(h.Valid());

    Bstr s(L"kept");
    BSTR raw = s.Get();
    // Both calls are given the string s already owns. Freeing it first would leave s pointing at
    // released memory, so both must recognise it.
    s.Reset(raw);
    s.Attach(raw);
    ASSERT_EQ(s.Get(), raw);
    EXPECT_EQ(SysStringLen(s.Get()), 4u);
    EXPECT_EQ(wcscmp(s.Get(), L"kept"), 0);
}
