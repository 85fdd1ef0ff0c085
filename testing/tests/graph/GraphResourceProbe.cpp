// Runs the four graph dialogs in a process of its own and reports by exit
// code whether they ran: "present" expects each dialog to open (it is closed
// at once), "absent" expects -1 from each and no window at all.
#include <windows.h>
#include <cstdio>
#include <cstring>

#include "GraphDialogProbe.h"

namespace {

DWORD WINAPI Watchdog(LPVOID)
{
    Sleep(30000);
    std::fprintf(stderr, "probe: the dialogs did not finish\n");
    ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv)
{
    bool present = argc > 1 && std::strcmp(argv[1], "present") == 0;
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    GraphDialogProbeResult probe;
    ProbeGraphDialogs(&probe);
    const int* results = probe.results;
    std::printf("probe: results %d %d %d %d, windows created %d\n", results[0], results[1], results[2], results[3],
                probe.windows);
    int want = present ? 0 : -1;
    for (int r : probe.results)
        if (r != want) return 1;
    if (present ? probe.windows < 4 : probe.windows != 0) return 2;
    return 0;
}
