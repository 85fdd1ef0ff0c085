// Live video of the capture plug-in: the display block, the parameters its
// thread receives and the thread routine that paints every new sample.
#pragma once
#include "DirectShow.h"
#include "CCriticalSection.h"
#include "CSampleBuffer.h"
#include "Handles.h"
#include "CThreadHandle.h"

// The bitmap information the thread draws with, copied when live video
// starts: the active format's header and, for 8 bits, its colour table (a
// gray ramp when the format carries none).
struct DISPLAY_BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

struct DISPLAY_THREAD_PARAMS {
    CSampleBuffer* frameBuffer;
    AM_MEDIA_TYPE* mediaType;
    HWND window;
    HANDLE stopEvent;
    CCriticalSection* frameLock;  // held while the frame buffer is read
    DISPLAY_BITMAPINFO bitmap;
    HMODULE module;               // reference on the DLL, given up when the thread ends
};

class CDisplayThread {
public:
    CDisplayThread() = default;
    virtual ~CDisplayThread() = default;

    DWORD threadId = static_cast<DWORD>(-1);
    CThreadHandle thread;
    UniqueHandle stopEvent;  // auto-reset: the display thread is its one waiter
    CSampleBuffer* frameBuffer = nullptr;
    AM_MEDIA_TYPE* mediaType = nullptr;
    long running = 0;
    HWND window = nullptr;
};

// Fills bitmap from a media type; false when its block holds no whole header.
bool CopyDisplayBitmap(const AM_MEDIA_TYPE* type, DISPLAY_BITMAPINFO* bitmap);

DWORD WINAPI DisplayThreadProc(LPVOID params);
