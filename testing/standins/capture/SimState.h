// State of the test capture device shared by its filters and its test
// controls.
#pragma once
#include <windows.h>
#include <vector>
#include <ocidl.h>
#include "Catalogue.h"

class CaptureFilter;

namespace sim {

void AddFilter(CaptureFilter* f);
void RemoveFilter(CaptureFilter* f);
// The picture set for that format's geometry (false: none set).
bool Picture(const TestFormat& f, std::vector<BYTE>& out);
// Whether a filter of a device with those flags free-runs, and its period.
bool FreeRun(int deviceFlags, DWORD* periodMs);
void CountSample();
void CountThread(int delta);
void CountSetFormat();
void CountStateQuery();
// A filter is being stopped: engages an armed hold on state queries when
// the calling thread is the one that armed it (CapSimHoldStateQueries).
void NoteStop();
// Waits while the state queries are held and the calling thread is not the
// one that holds them.
void WaitStateQueryHold();
// Whether unsettled filters have been told to settle.
bool Settled();
void CountFreedInUse();
bool Probing();
void RecordLeave(FILTER_STATE state, bool streaming, HRESULT probe);
void RecordStopProbe(HRESULT probe);
void ModuleAddRef();
void ModuleRelease();
// The page classes the capture pin and the filter name.
HRESULT PinPages(CAUUID* pages);
HRESULT FilterPages(CAUUID* pages);
// Whether clsid is one of the page classes, and their class object.
bool IsPageClass(REFCLSID clsid);
HRESULT PageClassObject(REFCLSID clsid, REFIID iid, void** out);
// Registers or removes the page classes served by the module at path.
void RegisterPages(const wchar_t* path);
void UnregisterPages();

}  // namespace sim
