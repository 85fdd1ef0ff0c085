// Status texts: string-table entries turned into the kept BSTR and the HRESULT
// that goes to the host.
#pragma once
#include <windows.h>
#include "Bstr.h"

// The error HRESULT of facility FACILITY_ITF whose code is the text's id.
constexpr HRESULT StatusResult(UINT id)
{
    return static_cast<HRESULT>(0x80040000u + (id & 0xFFFFu));
}
constexpr UINT StatusId(HRESULT hr) { return static_cast<UINT>(hr) & 0xFFFFu; }

// Loads text id of the module's string table (ANSI, up to 511 characters)
// widened into a new BSTR; null when the id is missing.
Bstr LoadStatusText(UINT id);

// Replaces kept with text id; reports whether the text was found.
bool SetStatusText(Bstr& kept, UINT id);

// Ids of the shared keys in one deliverable's string table (0: not in its table).
struct StatusIds {
    UINT succeeded;
    UINT notSupported;
    UINT nullPointer;
    UINT badDeviceId;
    UINT alreadyOpen;
    UINT notOpen;
    UINT badImageType;
    UINT badWindow;
    UINT streamWrite;
    UINT streamRead;
    UINT outOfRange;
    UINT badGranularity;
    UINT liveRunning;
    UINT liveNotRunning;
    UINT noResources;
    UINT noMemory;
    UINT wrongDeviceConfig;
    UINT noProxy;
    UINT badPropertyId;
    UINT readTimeout;
    UINT streamingRunning;
    UINT streamingNotRunning;
    HRESULT notSupportedResult;  // E_NOTIMPL, or the digital-I/O plug-in's own code
};
