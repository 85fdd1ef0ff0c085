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

// A stand-alone object: IUnknown of its own; holds a module lock while alive
// unless Locking is false (class objects and cached singletons).
template <class T, bool Locking = true>
class ComObject final : public T {
public:
    ComObject() { if (Locking) ModuleLock::Lock(); }
    ~ComObject() override
    {
        this->m_ref = -(LONG_MAX / 2);
        this->FinalRelease();
        if (Locking) ModuleLock::Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = this->InternalRelease();
        if (r == 0) delete this;
        return r;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return this->InternalQueryInterface_(iid, out); }

    // Creates the object with FinalConstruct run; the result holds no reference.
    static HRESULT Create(ComObject** out)
    {
        *out = nullptr;
        ComObject* p = new (std::nothrow) ComObject();
        if (!p) return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) { delete p; return hr; }
        *out = p;
        return S_OK;
    }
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
    virtual ~ComAggObject()
    {
        m_contained.FinalRelease();
        ModuleLock::Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
        if (r == 0) delete this;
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
            ComAggObject<T>* p = new (std::nothrow) ComAggObject<T>(outer);
            if (!p) return E_OUTOFMEMORY;
            p->AddRef();
            HRESULT hr = p->FinalConstruct();
            if (SUCCEEDED(hr)) hr = p->QueryInterface(iid, out);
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

// Class factory that hands out one shared instance (no aggregation).
template <class T>
class SingletonClassFactory : public ClassFactoryBase<SingletonClassFactory<T>> {
public:
    void FinalRelease()
    {
        if (m_instance) m_instance->Release();
        m_instance = nullptr;
    }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!m_instance) {
            ComObject<T, false>* p = nullptr;
            HRESULT hr = ComObject<T, false>::Create(&p);
            if (FAILED(hr)) return hr;
            p->AddRef();
            m_instance = p;
        }
        return m_instance->QueryInterface(iid, out);
    }

private:
    ComObject<T, false>* m_instance = nullptr;
};
