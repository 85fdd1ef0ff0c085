// Live video of the AVI plug-in: the block its thread receives and the
// thread function.
#pragma once
#include <windows.h>

class CAviFile;
class CCriticalSection;

struct AVI_LIVE_PARAMS {
    HANDLE stopEvent;            // manual reset; set to end the thread
    HWND window;
    CAviFile* file;
    CCriticalSection* fileLock;  // held around every use of file
    HMODULE module;              // reference on the DLL, given up when the thread ends
};

// Plays the file into the window, 33 ms a frame, until the stop event is set.
DWORD WINAPI AviLiveThreadProc(LPVOID params);
