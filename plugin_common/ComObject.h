// A small COM class framework: object root with an interface map, plain and
// aggregated objects, and the ordinary and single-instance class factories.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <new>
#include "ModuleLock.h"

struct ComMapEntry {
    const IID* iid;      // null ends the map
    DWORD_PTR offset;    // from the object to the interface's vtable pointer
};

#define KV_OFFSET_OF_CLASS(Base, Derived) \
    (reinterpret_cast<DWORD_PTR>(static_cast<Base*>(reinterpret_cast<Derived*>(8))) - 8)

// Interface map of a class: BEGIN_COM_MAP(Class) COM_INTERFACE_ENTRY(IID_IFoo, IFoo) ... END_COM_MAP()
#define BEGIN_COM_MAP(Class)                                                        \
    typedef Class ComMapClass_;                                                     \
    HRESULT InternalQueryInterface_(REFIID iid, void** out)                         \
    {                                                                               \
        return ComObjectRoot::QueryMap(this, GetComMap_(), iid, out);               \
    }                                                                               \
    static const ComMapEntry* GetComMap_()                                          \
    {                                                                               \
        static const ComMapEntry entries[] = {
#define COM_INTERFACE_ENTRY(iidValue, Interface) \
            { &iidValue, KV_OFFSET_OF_CLASS(Interface, ComMapClass_) },
#define END_COM_MAP()                                                               \
            { nullptr, 0 } };                                                       \
        return entries;                                                             \
    }

// Reference count, outer unknown and the map walk shared by every COM class.
// A property getter of a plain value store: copies the stored value out;
// with no place to write to, E_POINTER.
template <class T>
inline HRESULT CopyOut(const T& field, T* out)
{
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
}

class ComObjectRoot {
public:
    virtual ~ComObjectRoot() = default;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    ULONG InternalAddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    ULONG InternalRelease() { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }

    IUnknown* OuterUnknown() const { return m_outer; }
    void SetOuterUnknown(IUnknown* outer) { m_outer = outer; }

    static HRESULT QueryMap(void* self, const ComMapEntry* map, REFIID iid, void** out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!map || !map[0].iid) return E_NOINTERFACE;
        if (IsEqualIID(iid, IID_IUnknown)) {
            IUnknown* p = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(self) + map[0].offset);
            p->AddRef();
            *out = p;
            return S_OK;
        }
        for (const ComMapEntry* e = map; e->iid; ++e) {
            if (IsEqualIID(iid, *e->iid)) {
                IUnknown* p = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(self) + e->offset);
                p->AddRef();
                *out = p;
                return S_OK;
            }
        }
        return E_NOINTERFACE;
    }

protected:
    LONG m_ref = 0;
    IUnknown* m_outer = nullptr;
};

// Runs FinalConstruct on a new object of class Obj (made with args) under a
// temporary reference; a failed construction deletes it again. The result
// holds no reference.
template <class Obj, class... Args>
HRESULT CreateConstructed(Obj** out, Args... args)
{
    *out = nullptr;
    Obj* p = new (std::nothrow) Obj(args...);
    if (!p) return E_OUTOFMEMORY;
    p->InternalAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    if (FAILED(hr)) {
        Obj::Destroy(p);
        return hr;
    }
    *out = p;
    return S_OK;
}

// A stand-alone object: IUnknown of its own; holds a module lock while alive
// unless Locking is false (class objects). The lock is given up only once
// the object, its bases and members are fully destroyed.
template <class T, bool Locking = true>
class ComObject final : public T {
public:
    ComObject() { if (Locking) ModuleLock::Lock(); }
    ~ComObject() override
    {
        this->m_ref = -(LONG_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = this->InternalRelease();
        if (r == 0) Destroy(this);
        return r;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return this->InternalQueryInterface_(iid, out); }

    static HRESULT Create(ComObject** out) { return CreateConstructed(out); }
    static void Destroy(ComObject* p)
    {
        delete p;
        if (Locking) ModuleLock::Unlock();
    }
};

// The one instance a single-instance factory hands out. The factory owns it
// (it lives until the factory goes at detach); every reference handed out
// holds a module lock, so the DLL stays loaded while anyone holds it.
template <class T>
class ComSingletonObject final : public T {
public:
    ~ComSingletonObject() override
    {
        this->m_ref = -(LONG_MAX / 2);
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        ModuleLock::Lock();
        return this->InternalAddRef();
    }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = this->InternalRelease();
        ModuleLock::Unlock();
        return r;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return this->InternalQueryInterface_(iid, out); }

    static void Destroy(ComSingletonObject* p) { delete p; }
};

// The object as the inner part of an aggregate: IUnknown goes to the outer object.
template <class T>
class ComContainedObject final : public T {
public:
    STDMETHOD_(ULONG, AddRef)() override { return this->m_outer->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->m_outer->Release(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return this->m_outer->QueryInterface(iid, out); }
};

// The non-delegating unknown that an outer object holds.
template <class T>
class ComAggObject final : public IUnknown {
public:
    explicit ComAggObject(IUnknown* outer) { m_contained.SetOuterUnknown(outer); ModuleLock::Lock(); }
    virtual ~ComAggObject() { m_contained.FinalRelease(); }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
        if (r == 0) Destroy(this);
        return r;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.InternalQueryInterface_(iid, out);
    }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    ULONG InternalAddRef() { return AddRef(); }
    ULONG InternalRelease() { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }
    static void Destroy(ComAggObject* p)
    {
        delete p;
        ModuleLock::Unlock();
    }

private:
    LONG m_ref = 0;
    ComContainedObject<T> m_contained;
};

// What both class factories share: the interface, LockServer and creation of
// the factory object itself (class objects hold no module lock).
template <class Derived>
class ClassFactoryBase : public ComObjectRoot, public IClassFactory {
public:
    BEGIN_COM_MAP(ClassFactoryBase)
        COM_INTERFACE_ENTRY(IID_IClassFactory, IClassFactory)
    END_COM_MAP()

    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock) ModuleLock::Lock(); else ModuleLock::Unlock();
        return S_OK;
    }

    static HRESULT CreateFactory(REFIID iid, void** out)
    {
        ComObject<Derived, false>* f = nullptr;
        HRESULT hr = ComObject<Derived, false>::Create(&f);
        if (FAILED(hr)) return hr;
        f->AddRef();
        hr = f->QueryInterface(iid, out);
        f->Release();
        return hr;
    }
};

// Class factory of an aggregatable class.
template <class T>
class ClassFactory : public ClassFactoryBase<ClassFactory<T>> {
public:
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        if (outer) {
            ComAggObject<T>* p = nullptr;
            HRESULT hr = CreateConstructed(&p, outer);
            if (FAILED(hr)) return hr;
            p->AddRef();
            hr = p->QueryInterface(iid, out);
            p->Release();
            return hr;
        }
        ComObject<T>* p = nullptr;
        HRESULT hr = ComObject<T>::Create(&p);
        if (FAILED(hr)) return hr;
        p->AddRef();
        hr = p->QueryInterface(iid, out);
        p->Release();
        return hr;
    }
};

// Class factory that hands out one shared instance (no aggregation). The
// instance is made once, when the factory itself is made (inside the module's
// class-object lock), and lives as long as the factory.
template <class T>
class SingletonClassFactory : public ClassFactoryBase<SingletonClassFactory<T>> {
public:
    HRESULT FinalConstruct() { return CreateConstructed(&m_instance); }
    void FinalRelease()
    {
        if (m_instance) ComSingletonObject<T>::Destroy(m_instance);
        m_instance = nullptr;
    }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!m_instance) return E_UNEXPECTED;
        return m_instance->QueryInterface(iid, out);
    }

private:
    ComSingletonObject<T>* m_instance = nullptr;
};
