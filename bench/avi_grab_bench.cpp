// Grab throughput of KvaviPlugin over a 640x480 MS Video 1 AVI of 200 frames
// against decompressing the same frames with AVIStreamGetFrame alone.
// The file is made by scripts/bench.sh with ffmpeg (bench-media folder).
#include <windows.h>
#include <vfw.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Plexane.h"
#include "ComPtr.h"
#include "BenchSupport.h"
#include "Bstr.h"
#include "MemoryStream.h"

namespace {

// The class is created straight from the DLL by this id, so it must match the one the plug-in's
// class factory answers to.
const CLSID CLSID_Kvavi = {0x548B5998, 0x8DCB, 0x11d5, {0x80, 0xEF, 0x00, 0xC0, 0x4F, 0xA0, 0x43, 0xFB}};
const char kFile[] = "bench-media\\msvideo1-640x480.avi";

// Decompresses every frame of the file's first video stream; frames a second.
double GetFrameFps(int* frames)
{
    PAVIFILE file = nullptr;
    // The caller's count is written only once the stream has opened and told its length. A file
    // that cannot be read therefore leaves the 0 main started with.
    if (AVIFileOpenA(&file, kFile, OF_READ, nullptr) != 0) return 0;
    PAVISTREAM stream = nullptr;
    double fps = 0;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == 0) {
        AVISTREAMINFOA info;
        PGETFRAME getter = nullptr;
        if (AVIStreamInfoA(stream, &info, sizeof(info)) == 0 &&
            (getter = AVIStreamGetFrameOpen(stream, nullptr)) != nullptr) {
            *frames = static_cast<int>(info.dwLength);
            double t0 = Now();
            int n = 0;
            for (; n < *frames; ++n)
                if (!AVIStreamGetFrame(getter, n)) break;
            // The count holds the frames really decoded, so a run that stops early is rated on
            // those alone: 50 frames in 0.1 s give 500.
            fps = n / (Now() - t0);
            AVIStreamGetFrameClose(getter);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return fps;
}

// Frames a second through the plug-in, or 0 when a checked step fails. Each call makes and opens
// its own device object, and that work stays outside the timed part.
double GrabFps(HMODULE dll, int frames)
{
    ComPtr<IDevicePlugin> dev;
    ComPtr<IImageSource> src;
    if (FAILED(CreateFromDll(dll, CLSID_Kvavi, dev))) return 0;
    if (FAILED(dev.As(IID_IImageSource, src)) || FAILED(dev->OpenDevice(Bstr(L"AVI File").Get()))) return 0;
    // The settings are laid out by hand: the device name at byte 0, the path from byte 104, which
    // leaves 260 bytes for it. The zero fill ends the name; sizeof brings the path's own
    // terminator along.
    std::vector<uint8_t> settings(364, 0);
    memcpy(settings.data(), "AVI File", 8);
    settings[100] = 1;
    memcpy(settings.data() + 104, kFile, sizeof(kFile));
    MemoryStream* s = MemoryStream::Create(settings);
    src->LoadSettings(s);
    s->Release();
    long w = 0, h = 0;
    if (src->get_FrameWidth(&w) != S_OK || src->get_FrameHeight(&h) != S_OK) return 0;
    // Three bytes per pixel, 921,600 for 640x480. The cast comes first so that the whole product
    // is formed in size_t.
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 3);
    SYSTEMTIME st;
    double t0 = Now();
    for (int i = 0; i < frames; ++i)
        if (src->GrabFrame(buffer.data(), &st) != S_OK) return 0;
    double fps = frames / (Now() - t0);
    dev->CloseDevice();
    return fps;
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    AVIFileInit();
    HMODULE dll = LoadLibraryA("KvaviPlugin.dll");
    if (!dll) {
        printf("KvaviPlugin.dll not found beside the benchmark\n");
        return 1;
    }
    int frames = 0;
    // Warm the file cache, then take the best of three rounds of each.
    GetFrameFps(&frames);
    // The warming run also supplied the frame count, which GrabFps needs as its loop limit.
    if (frames <= 0) {
        printf("%s could not be read (made by scripts/bench.sh)\n", kFile);
        return 1;
    }
    double decodeFps = 0, grabFps = 0;
    for (int round = 0; round < 3; ++round) {
        double d = GetFrameFps(&frames);
        double g = GrabFps(dll, frames);
        // These are rates, so the higher one wins, and a failed round's 0 can never replace a good
        // result.
        if (d > decodeFps) decodeFps = d;
        if (g > grabFps) grabFps = g;
    }
    printf("grab 640x480 MS Video 1, %d frames: %.1f frames/s\n", frames, grabFps);
    printf("AVIStreamGetFrame alone:           %.1f frames/s\n", decodeFps);
    printf("ratio grab / decompress: %.2f (goal >= 0.8)\n", decodeFps > 0 ? grabFps / decodeFps : 0.0);
    AVIFileExit();
    CoUninitialize();
    return 0;
}
