// Runs the four dialogs of a new graph, each closed as soon as it shows, and
// counts the windows this thread created meanwhile. Shared by a program and a
// library that carry the graph code, so that the tests can place either in
// folders of their choice.
#pragma once

struct GraphDialogProbeResult {
    int results[4];  // DoTitleDialog, DoXYMinMaxDialog, DoGridMarkingsDialog, DoLineStyleDialog
    int windows;     // windows created while they ran
};

extern "C" void ProbeGraphDialogs(GraphDialogProbeResult* out);
