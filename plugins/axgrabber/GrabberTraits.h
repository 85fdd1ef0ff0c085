// What distinguishes one frame-grabber deliverable from the other: its
// control, the interfaces it is reached through, the dispatch ids of its
// frame-size and source properties, its Acquire arguments and its texts and
// capability words. The plug-in core reads nothing else of the deliverable.
#pragma once
#include <windows.h>
#include "ControlPropertyTable.h"

struct AcquireArgs {
    LONG_PTR window;
    long mode;
    long flags;
};

struct GrabberTraits {
    const wchar_t* progId;           // the control the host thread creates
    const IID* controlIid;           // its dual interface
    const IID* eventsIid;            // its event interface
    const IID* valueListIid;         // its value-list interface
    const wchar_t* familyName;
    DISPID roiWidth;                 // area frame-size properties
    DISPID roiHeight;
    DISPID inputEventMask;
    AcquireArgs single;              // one frame for GetFrame
    AcquireArgs continuous;          // frames raised as events
    AcquireArgs liveFirst;           // live video: this, then (window, liveMode, liveFlags)
    long liveMode;
    long liveFlags;
    long sourceCaps;                 // while open
    long deviceCaps;                 // from the first open on
    const DISPID* propertyIds;       // host property id i -> dispatch id, ending with -1
    const ControlPropertyRow* settingsTable;  // control properties kept in the settings
};
