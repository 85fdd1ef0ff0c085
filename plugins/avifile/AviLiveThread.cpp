// The live-video thread: reads frame after frame of the shared file into an
// image of its own and paints it, 33 ms a frame, looping over the file.
#include "AviLiveVideo.h"
#include "CAviFile.h"
#include "CCriticalSection.h"
#include "CcImage.h"

namespace {

const DWORD kFramePeriod = 33;

DWORD Play(const AVI_LIVE_PARAMS& p)
{
    CcImage* image = nullptr;
    int count = 0;
    bool ready;
    {
        CCriticalSection::Lock lock(*p.fileLock);
        ready = p.file->CreateImage(&image) == 0 && p.file->GetFrameCount(&count) == 0;
    }
    if (!ready) {
        delete image;
        return 0;
    }
    int frame = 0;
    for (;;) {
        int read;
        {
            CCriticalSection::Lock lock(*p.fileLock);
            read = p.file->ReadFrame(image, frame);
        }
        // A frame that cannot be read paints nothing.
        if (read == 0) image->DrawToWindow(p.window, 100, 1, 0, 0, 1);
        frame = frame + 1 < count ? frame + 1 : 0;
        if (WaitForSingleObject(p.stopEvent, kFramePeriod) != WAIT_TIMEOUT) break;
    }
    delete image;
    return 1;
}

}  // namespace

DWORD WINAPI AviLiveThreadProc(LPVOID param)
{
    // A copy: the block is refilled only after this thread has been joined.
    const AVI_LIVE_PARAMS p = *static_cast<AVI_LIVE_PARAMS*>(param);
    const DWORD result = Play(p);
    if (p.module) FreeLibraryAndExitThread(p.module, result);
    return result;
}
