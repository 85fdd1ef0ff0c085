// Ends the process at once with a message when any of its threads crashes
// (a graph's own worker included) while one lives: a crash under Wine
// otherwise starts the debugger, which stops every thread (a watchdog's
// included) and the test hangs until the run's own time-out.
#pragma once
#include <windows.h>
#include <cstdio>

namespace host {

// While it lives, a crash on any thread prints the exception, the module and
// the offset in it, and what (the fault the scope would show), then ends the
// process with exit code 3.
class CrashExit {
public:
    explicit CrashExit(const char* what)
    {
        s_what = what;
        m_previous = SetUnhandledExceptionFilter(&Report);
    }
    ~CrashExit() { SetUnhandledExceptionFilter(m_previous); }
    CrashExit(const CrashExit&) = delete;
    CrashExit& operator=(const CrashExit&) = delete;

private:
    static LONG WINAPI Report(EXCEPTION_POINTERS* e)
    {
        void* at = e && e->ExceptionRecord ? e->ExceptionRecord->ExceptionAddress : nullptr;
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<const char*>(at), &module))
            GetModuleFileNameA(module, name, sizeof(name));
        fprintf(stderr, "CRASH (exception %08lx in %s at +0x%llx): %s\n",
                e && e->ExceptionRecord ? static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode) : 0UL, name,
                static_cast<unsigned long long>(static_cast<const char*>(at) - reinterpret_cast<const char*>(module)),
                s_what);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
        return EXCEPTION_EXECUTE_HANDLER;
    }
    static inline const char* s_what = "";
    LPTOP_LEVEL_EXCEPTION_FILTER m_previous = nullptr;
};

}  // namespace host
