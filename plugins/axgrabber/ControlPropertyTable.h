// The control properties a frame-grabber plug-in saves as its settings: one
// table per plug-in, in the order they are written back to the control. A
// row with skipOnRestore set is saved but never written back. The last row
// has the dispatch id -1 and an empty name.
#pragma once
#include <windows.h>

struct ControlPropertyRow {
    const wchar_t* name;
    long dispid;
    long skipOnRestore;
};

// Monochrome frame-grabber control: 42 rows.
extern const ControlPropertyRow KvmonControlPropertyTable[];
// Camera Link frame-grabber control: 39 rows.
extern const ControlPropertyRow KvclnControlPropertyTable[];
