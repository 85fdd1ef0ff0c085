// The live-video thread: reads frame after frame of the shared file into an
// image of its own and paints it, paced by the file's frame period.
#include "KvvLiveVideo.h"
#include "CCriticalSection.h"
#include "CEventHandle.h"
#include "CKvvFile.h"
#include "CcImage.h"

namespace {

DWORD Play(const KVV_LIVE_PARAMS& p)
{
    CcImage* image = nullptr;
    int count = 0, period = 0;
    bool ready;
    {
        CCriticalSection::Lock lock(*p.fileLock);
        ready = p.file->CreateImage(&image) == 0 && p.file->GetFrameCount(&count) == 0 &&
                p.file->GetFramePeriod(&period) == 0 && p.file->SetLoop(p.loop) == 0;
    }
    if (!ready) {
        delete image;
        return 0;
    }
    if (period < 0) period = 0;
    if (period > KVV_MAX_FRAME_PERIOD) period = KVV_MAX_FRAME_PERIOD;

    for (;;) {
        int read;
        {
            CCriticalSection::Lock lock(*p.fileLock);
            read = p.file->ReadFrame(image, -1);
        }
        if (read != 0) {
            // Idle before the window hears of it, so that a host stopping live
            // video from its handler is answered at once.
            p.stopEvent->Reset();
            p.runningEvent->Reset();
            SendMessageA(p.window, WM_KVV_STREAM_END, 0, 0);
            break;
        }
        image->DrawToWindow(p.window, 100, 1, 0, 0, 1);
        if (WaitForSingleObject(p.stopEvent->Get(), static_cast<DWORD>(period)) != WAIT_TIMEOUT) break;
    }
    delete image;
    return 1;
}

}  // namespace

DWORD WINAPI KvvLiveThreadProc(LPVOID param)
{
    // The block is the plug-in's; it is refilled only once this thread has
    // gone idle, but take a copy all the same.
    const KVV_LIVE_PARAMS p = *static_cast<KVV_LIVE_PARAMS*>(param);
    const DWORD result = Play(p);
    if (p.module) FreeLibraryAndExitThread(p.module, result);
    return result;
}
