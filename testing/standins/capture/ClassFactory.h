// The class object of the test device's classes: makes an object (with one
// reference) through a function and hands out the asked interface. Static,
// so its references are not counted.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include "SimState.h"

class ClassFactory : public IClassFactory {
public:
    using Maker = IUnknown* (*)(const void* context);
    ClassFactory(Maker make, const void* context) : m_make(make), m_context(context) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = m_make(m_context);
        if (!object) return E_OUTOFMEMORY;
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock) sim::ModuleAddRef(); else sim::ModuleRelease();
        return S_OK;
    }

private:
    Maker m_make;
    const void* m_context;
};
