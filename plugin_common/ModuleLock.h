// The module's lock count and resource instance, read by DllCanUnloadNow and
// by everything that loads resources (string tables, dialogs, scripts).
#pragma once
#include <windows.h>

class ModuleLock {
public:
    static void Lock() { InterlockedIncrement(&s_count); }
    static void Unlock() { InterlockedDecrement(&s_count); }
    static LONG Count() { return s_count; }

    static HINSTANCE Instance() { return s_instance; }
    static void SetInstance(HINSTANCE h) { s_instance = h; }

private:
    static inline LONG s_count = 0;
    static inline HINSTANCE s_instance = nullptr;
};
