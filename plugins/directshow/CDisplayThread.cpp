#include "CDisplayThread.h"
#include "CMediaTypeManager.h"
#include <cstring>

namespace {

const DWORD kStopPoll = 10;
const DWORD kSampleWait = 500;

// Bytes of a whole bottom-up or top-down DIB of that header.
long long FrameBytes(const BITMAPINFOHEADER& h)
{
    const long long stride = ((static_cast<long long>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const long long rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    return stride * rows;
}

}  // namespace

bool CopyDisplayBitmap(const AM_MEDIA_TYPE* type, DISPLAY_BITMAPINFO* bitmap)
{
    ZeroMemory(bitmap, sizeof(*bitmap));
    const BITMAPINFOHEADER* h = CMediaTypeManager::BitmapHeader(type);
    if (!h) return false;
    bitmap->bmiHeader = *h;
    if (h->biBitCount == 8) {
        const DWORD colours = h->biClrUsed && h->biClrUsed <= 256 ? h->biClrUsed : 256;
        const ULONG room = type->cbFormat - sizeof(VIDEOINFOHEADER);
        if (room >= colours * sizeof(RGBQUAD)) {
            memcpy(bitmap->bmiColors, type->pbFormat + sizeof(VIDEOINFOHEADER), colours * sizeof(RGBQUAD));
            bitmap->bmiHeader.biClrUsed = colours;
        } else {
            for (int i = 0; i < 256; ++i) {
                const BYTE v = static_cast<BYTE>(i);
                bitmap->bmiColors[i] = RGBQUAD{v, v, v, 0};
            }
            bitmap->bmiHeader.biClrUsed = 256;
        }
    }
    return true;
}

namespace {

DWORD Display(const DISPLAY_THREAD_PARAMS& p)
{
    const BITMAPINFOHEADER& h = p.bitmap.bmiHeader;
    const long long need = FrameBytes(h);
    const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    while (WaitForSingleObject(p.stopEvent, kStopPoll) == WAIT_TIMEOUT) {
        if (WaitForSingleObject(p.frameBuffer->Event(), kSampleWait) == WAIT_TIMEOUT) continue;
        HDC dc = GetDC(p.window);
        if (!dc) continue;
        SetStretchBltMode(dc, COLORONCOLOR);
        {
            // Only a buffer holding a whole frame is drawn.
            CCriticalSection::Lock lock(*p.frameLock);
            if (p.frameBuffer->Data() && need > 0 && p.frameBuffer->Size() >= need)
                SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(h.biWidth), static_cast<DWORD>(rows), 0, 0, 0,
                                  static_cast<UINT>(rows), p.frameBuffer->Data(),
                                  reinterpret_cast<const BITMAPINFO*>(&p.bitmap), DIB_RGB_COLORS);
        }
        ReleaseDC(p.window, dc);
    }
    return 1;
}

}  // namespace

DWORD WINAPI DisplayThreadProc(LPVOID param)
{
    // The block is refilled only after this thread has been joined.
    const DISPLAY_THREAD_PARAMS& p = *static_cast<DISPLAY_THREAD_PARAMS*>(param);
    const HMODULE module = p.module;
    const DWORD result = Display(p);
    if (module) FreeLibraryAndExitThread(module, result);
    return result;
}
