// Live video of the video-file plug-in: the block its thread receives, the
// end-of-stream message, the thread function.
#pragma once
#include <windows.h>

class CEventHandle;
class CKvvFile;
class CCriticalSection;

// Sent to the live window when the stream ends (wParam 0, lParam 0).
const UINT WM_KVV_STREAM_END = WM_USER + 1;

// Longest pause between frames the thread accepts from a file (ms).
const int KVV_MAX_FRAME_PERIOD = 10000;

struct KVV_LIVE_PARAMS {
    HWND window;
    int loop;
    CEventHandle* stopEvent;
    CEventHandle* runningEvent;
    CKvvFile* file;
    CCriticalSection* fileLock;  // held around every use of file
    HMODULE module;              // reference on the DLL, given up when the thread ends
};

DWORD WINAPI KvvLiveThreadProc(LPVOID params);
