// Grab throughput of KvkvvPlugin against a plain ReadFile of the same bytes,
// and how closely live video keeps the file's frame period.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Plexane.h"
#include "ComPtr.h"
#include "BenchSupport.h"
#include "Bstr.h"
#include "MemoryStream.h"
#include "TestWindow.h"

namespace {

const CLSID CLSID_Kvkvv = {0x293A5718, 0x0B23, 0x4c6a, {0xA5, 0x1D, 0x4F, 0xDF, 0x07, 0x27, 0x55, 0x83}};

// Writes a gray .kvv file of count frames (width x height, period ms).
bool WriteKvv(const char* path, int32_t width, int32_t height, int32_t count, int32_t period)
{
    // An older file of the same name is emptied first, so its frames cannot remain behind the new
    // ones.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The header is 96 bytes: the tag and four 32-bit fields fill bytes 0 to 19, zeros follow, and
    // the 40-byte bitmap header sits at 56. Frame data starts right after it, the offset
    // PlainReadFps skips to.
    uint8_t head[96] = {};
    const int32_t one = 1, type = 0, size = width * height;
    memcpy(head, "KVV ", 4);
    memcpy(head + 4, &one, 4);
    memcpy(head + 8, &type, 4);
    memcpy(head + 12, &count, 4);
    memcpy(head + 16, &period, 4);
    BITMAPINFOHEADER bih = {};
    bih.biSize = 40;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = 8;
    bih.biSizeImage = static_cast<DWORD>(size);
    bih.biClrUsed = 256;
    memcpy(head + 56, &bih, 40);
    DWORD n = 0;
    bool ok = WriteFile(h, head, 96, &n, nullptr) && n == 96;
    std::vector<uint8_t> frame(static_cast<size_t>(size));
    for (int32_t i = 0; ok && i < count; ++i) {
        // A pixel is its row number plus the frame number, cut to 8 bits: row 3 of frame 2 holds
        // 5, and row 255 of frame 1 wraps to 0. Successive frames thus differ everywhere.
        for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k / static_cast<size_t>(width) + i);
        ok = WriteFile(h, frame.data(), static_cast<DWORD>(size), &n, nullptr) && n == static_cast<DWORD>(size);
    }
    CloseHandle(h);
    return ok;
}

// Two interfaces of the same plug-in object. Destruction only releases them; closing the device is
// left to the user of the struct, who must do it while dev is still held.
struct Plugin {
    ComPtr<IDevicePlugin> dev;
    ComPtr<IImageSource> src;
};

// Creates the plug-in, opens its file device and points it at file through a settings stream. On
// false the struct may be partly filled, and its destructor releases what was obtained.
bool CreatePlugin(HMODULE dll, Plugin& p, const char* file, int loop)
{
    if (FAILED(CreateFromDll(dll, CLSID_Kvkvv, p.dev))) return false;
    if (FAILED(p.dev.As(IID_IImageSource, p.src))) return false;
    p.dev->Initialize(0);
    if (FAILED(p.dev->OpenDevice(Bstr(L"KVV File").Get()))) return false;
    std::vector<uint8_t> settings(368, 0);
    memcpy(settings.data(), "KVV File", 8);
    settings[100] = 1;
    // The path is copied without its terminator, which the zero fill supplies. It must stay under
    // 260 characters, because loop occupies bytes 364 to 367.
    memcpy(settings.data() + 104, file, strlen(file));
    memcpy(settings.data() + 364, &loop, 4);
    MemoryStream* s = MemoryStream::Create(settings);
    HRESULT hr = p.src->LoadSettings(s);
    s->Release();
    long width = 0;
    // A readable, positive width is the proof that the file was really taken up, beyond
    // LoadSettings reporting success.
    return SUCCEEDED(hr) && p.src->get_FrameWidth(&width) == S_OK && width > 0;
}

// The yardstick: one ReadFile per frame into a buffer the caller provides, so neither opening the
// file nor allocating memory is timed.
double PlainReadFps(const char* path, int frames, size_t size, std::vector<uint8_t>& buffer)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER at;
    // Skips the header, so that exactly the pixel bytes are read.
    at.QuadPart = 96;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    double t0 = Now();
    for (int i = 0; i < frames; ++i) {
        DWORD n = 0;
        if (!ReadFile(h, buffer.data(), static_cast<DWORD>(size), &n, nullptr) || n != size) break;
    }
    double t = Now() - t0;
    CloseHandle(h);
    return frames / t;
}

double GrabFps(HMODULE dll, const char* path, int frames, std::vector<uint8_t>& buffer)
{
    Plugin p;
    if (!CreatePlugin(dll, p, path, 0)) return 0;
    SYSTEMTIME st;
    // The clock starts after the plug-in is open and its file loaded, as PlainReadFps starts it
    // after opening and seeking.
    double t0 = Now();
    for (int i = 0; i < frames; ++i)
        if (p.src->GrabFrame(buffer.data(), &st) != S_OK) return 0;
    double t = Now() - t0;
    p.dev->CloseDevice();
    return frames / t;
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    HMODULE dll = LoadLibraryA("KvkvvPlugin.dll");
    if (!dll) {
        printf("KvkvvPlugin.dll not found beside the benchmark\n");
        return 1;
    }
    // The result is not needed: the folder may exist already, and a missing one shows up when
    // WriteKvv fails.
    CreateDirectoryA("bench-kvv", nullptr);
    const char big[] = "bench-kvv\\gray1024.kvv";
    const int W = 1024, H = 1024, N = 200;
    if (!WriteKvv(big, W, H, N, 20)) {
        printf("could not write %s\n", big);
        return 1;
    }
    // One frame of 1,048,576 bytes, shared by both measurements so that they write to the same
    // memory.
    std::vector<uint8_t> buffer(static_cast<size_t>(W) * H);
    // Warm the file cache, then take the best of three rounds of each.
    PlainReadFps(big, N, buffer.size(), buffer);
    double readFps = 0, grabFps = 0;
    for (int round = 0; round < 3; ++round) {
        double r = PlainReadFps(big, N, buffer.size(), buffer);
        double g = GrabFps(dll, big, N, buffer);
        if (r > readFps) readFps = r;
        if (g > grabFps) grabFps = g;
    }
    printf("grab %dx%d gray, %d frames: %.1f frames/s\n", W, H, N, grabFps);
    printf("plain ReadFile of the same bytes:  %.1f frames/s\n", readFps);
    printf("ratio grab / plain read: %.2f (goal >= 0.45)\n", readFps > 0 ? grabFps / readFps : 0.0);
    DeleteFileA(big);

    // Live video: a 40-frame file at 25 ms per frame played to its end.
    const char small[] = "bench-kvv\\live.kvv";
    const int frames = 40, period = 25;
    if (WriteKvv(small, 64, 64, frames, period)) {
        TestWindow w(64, 64, "live bench");
        // The watch is set before playback starts, so a message sent early is not missed. Its
        // arrival is taken as the end of the stream.
        w.WatchMessage(WM_USER + 1);
        Plugin p;
        if (CreatePlugin(dll, p, small, 0)) {
            double t0 = Now();
            // Forty frames of 25 ms should last about 1000 ms; the limit of 20 s only keeps a
            // stalled playback from hanging the benchmark.
            if (p.src->StartLiveVideo(w.Handle()) == S_OK &&
                TestWindow::PumpUntil([&] { return !w.Received().empty(); }, 20000)) {
                // The time from the start call to the message is spread over the frames: 1020 ms
                // gives 25.5 ms per frame, a stray of +2.0%.
                double perFrame = (Now() - t0) * 1000.0 / frames;
                printf("live video: %.2f ms per frame for a period of %d ms (stray %+.1f%%)\n", perFrame, period,
                       (perFrame - period) * 100.0 / period);
            } else {
                printf("live video did not reach the end of the stream\n");
            }
            p.dev->CloseDevice();
        }
        DeleteFileA(small);
    }
    // Windows removes only an empty folder, so both files are deleted before this.
    RemoveDirectoryA("bench-kvv");
    CoUninitialize();
    return 0;
}
