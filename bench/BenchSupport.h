// What the benchmarks share: a crash handler, a seconds clock and a plug-in
// object made from a DLL loaded beside the benchmark, without registration.
// Every benchmark includes it, if only for the crash handler.
#pragma once
#include <windows.h>
#include "Plexane.h"
#include "ComPtr.h"
#include "CrashExit.h"

// A crash on any thread of a benchmark ends it at once with exit code 3 and
// a line naming the exception and where it happened. Without a handler Wine
// starts its debugger, which waits forever, and the benchmark run with it.
// One object per program, made before main runs, whichever files include this.
inline host::CrashExit g_benchCrashExit("a benchmark crashed");

inline double Now()
{
    static LARGE_INTEGER f = [] { LARGE_INTEGER x; QueryPerformanceFrequency(&x); return x; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Creates class clsid of dll through its class factory.
inline HRESULT CreateFromDll(HMODULE dll, REFCLSID clsid, ComPtr<IDevicePlugin>& dev)
{
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    GetClassObject get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    HRESULT hr = get ? get(clsid, IID_IClassFactory, factory.PutVoid()) : E_FAIL;
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_IDevicePlugin, dev.PutVoid());
}
