// State of the test capture device shared by its filters and its test
// controls.
#pragma once
#include <windows.h>
#include <vector>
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
void ModuleAddRef();
void ModuleRelease();

}  // namespace sim
