// Runs one test program on a desktop of its own and answers its exit code.
//
// Tests run in parallel in one Wine prefix. On a shared desktop the windows
// of one test change the foreground window, the activation and the mouse
// capture of another, and cover its windows while it reads back what it
// drew. On a desktop of its own a test sees only its own windows.
//
// Every thread of the program lands on the new desktop: the desktop is made
// this thread's before the program starts, and the program's threads take
// their desktop from the process that started it.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "Handles.h"

namespace {

// The command line after this program's own name.
const char* ProgramCommandLine()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        p = strchr(p + 1, '"');
        p = p ? p + 1 : "";
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

class Desktop {
public:
    explicit Desktop(const char* name) : m_desk(CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {}
    ~Desktop()
    {
        if (m_desk) CloseDesktop(m_desk);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    HDESK Get() const { return m_desk; }

private:
    HDESK m_desk;
};

}  // namespace

int main()
{
    std::string command = ProgramCommandLine();
    if (command.empty()) {
        fprintf(stderr, "usage: desktop_run program [arguments]\n");
        return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "kvtest-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    Desktop desktop(name);
    if (!desktop.Get() || !SetThreadDesktop(desktop.Get())) {
        fprintf(stderr, "desktop_run: no desktop %s (%lu)\n", name, GetLastError());
        return 2;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.lpDesktop = name;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Under load, Wine now and then loses a new process during its own
    // start-up, before any of the program's code has run, and CreateProcess
    // answers ERROR_INTERNAL_ERROR. Nothing of the test ran then, so the
    // start (not the test) is made again, a few times at most.
    PROCESS_INFORMATION pi = {};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            fprintf(stderr, "desktop_run: cannot start %s (%lu)\n", command.c_str(), error);
            return 2;
        }
        fprintf(stderr, "desktop_run: start of %s lost in start-up (%lu), starting it again\n",
                command.c_str(), error);
        Sleep(200);
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    return static_cast<int>(code);
}
