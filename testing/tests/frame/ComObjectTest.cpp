// The COM class framework in process: interface map, reference counting,
// FinalConstruct failure, plain and single-instance factories.
#include <gtest/gtest.h>
#include "ComObject.h"
#include <objidl.h>

namespace {

int g_alive = 0;
bool g_failConstruct = false;

class Widget : public ComObjectRoot, public IPersist, public IMarshal {
public:
    BEGIN_COM_MAP(Widget)
        COM_INTERFACE_ENTRY(IID_IPersist, IPersist)
    END_COM_MAP()
    Widget() { ++g_alive; }
    ~Widget() override { --g_alive; }
    HRESULT FinalConstruct() { return g_failConstruct ? E_ACCESSDENIED : S_OK; }
    STDMETHOD(GetClassID)(CLSID* c) override { *c = GUID_NULL; return S_OK; }
    // IMarshal is derived from but not listed in the map: never answered.
    STDMETHOD(GetUnmarshalClass)(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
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
    EXPECT_EQ(ModuleLock::Count(), 1);
    void* m = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->QueryInterface(IID_IMarshal, &m), E_NOINTERFACE);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(p->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    IUnknown* u = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    EXPECT_EQ(static_cast<void*>(u), static_cast<void*>(p));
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
    EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(a), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    a->Release();
    b->Release();
    EXPECT_EQ(g_alive, 1);  // the factory keeps it
    f->Release();
    EXPECT_EQ(g_alive, 0);
}
