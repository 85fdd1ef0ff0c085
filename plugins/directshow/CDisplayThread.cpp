#include "CDisplayThread.h"
#include "CMediaTypeManager.h"
#include "FrameLayout.h"
#include <cstring>

namespace {

const DWORD kStopPoll = 10;
const DWORD kSampleWait = 500;

void GrayRamp(RGBQUAD* colours)
{
    for (int i = 0; i < 256; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        colours[i] = RGBQUAD{v, v, v, 0};
    }
}

}  // namespace

bool CopyDisplayBitmap(const AM_MEDIA_TYPE* type, DISPLAY_BITMAPINFO* bitmap)
{
    ZeroMemory(bitmap, sizeof(*bitmap));
    const BITMAPINFOHEADER* h = CMediaTypeManager::BitmapHeader(type);
    if (!h) return false;
    bitmap->bmiHeader = *h;
    bitmap->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (h->biBitCount == 8) {
        if (h->biCompression != BI_RGB) {
            // 8-bit luma formats named by a FOURCC (Y800 and the like): GDI
            // draws them as 8-bit gray DIB rows.
            bitmap->bmiHeader.biCompression = BI_RGB;
            GrayRamp(bitmap->bmiColors);
            bitmap->bmiHeader.biClrUsed = 256;
            return true;
        }
        // The colour table follows the bitmap header in the format block.
        const DWORD colours = h->biClrUsed && h->biClrUsed <= 256 ? h->biClrUsed : 256;
        const size_t offset = reinterpret_cast<const BYTE*>(h) - type->pbFormat + sizeof(BITMAPINFOHEADER);
        const size_t room = type->cbFormat - offset;
        if (room >= colours * sizeof(RGBQUAD)) {
            memcpy(bitmap->bmiColors, type->pbFormat + offset, colours * sizeof(RGBQUAD));
            bitmap->bmiHeader.biClrUsed = colours;
        } else {
            GrayRamp(bitmap->bmiColors);
            bitmap->bmiHeader.biClrUsed = 256;
        }
    }
    return true;
}

namespace {

DWORD Display(const DISPLAY_THREAD_PARAMS& p)
{
    const BITMAPINFOHEADER& h = p.bitmap.bmiHeader;
    FrameLayout layout;
    const bool drawable = layout.FromHeader(&h);
    const int rows = static_cast<int>(layout.rows);
    while (WaitForSingleObject(p.stopEvent, kStopPoll) == WAIT_TIMEOUT) {
        if (WaitForSingleObject(p.frameBuffer->Event(), kSampleWait) == WAIT_TIMEOUT) continue;
        HDC dc = GetDC(p.window);
        if (!dc) continue;
        SetStretchBltMode(dc, COLORONCOLOR);
        {
            // Only a sample that is one frame of the format is drawn, by the
            // rule a grab follows.
            CCriticalSection::Lock lock(*p.frameLock);
            if (drawable && p.frameBuffer->Data() && layout.Matches(p.frameBuffer->Size()))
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
