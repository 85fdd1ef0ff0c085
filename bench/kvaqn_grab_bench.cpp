// Grab throughput of KvaqnPlugin over the stand-in control for a 1024 x 1024
// frame in three output types, against the bare row copy of the same rows.
// The frame format is set by the first grab; the timed grabs change nothing.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "Plexane.h"
#include "PlexaneConst.h"
#include "ComPtr.h"
#include "BenchSupport.h"
#include "Bstr.h"
#include "RowCopy.h"
#include "KvqSim.h"

namespace {

const CLSID CLSID_Kvaqn = {0x782C823D, 0xF9B7, 0x11D3, {0x8A, 0xDA, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};
const int kSize = 1024;
const int kGrabs = 200;

struct Case {
    const char* name;
    long imageType;
    int sourceBpp;
    int outBpp;
    RowCopyFn copy;
};

// Seconds per grab through the plug-in; 0 when a call fails.
// The board stays open (dev) so that its last frame can be copied alone.
double GrabSeconds(HMODULE dll, const Case& c, ComPtr<IDevicePlugin>& dev)
{
    ComPtr<IImageSource> src;
    if (FAILED(CreateFromDll(dll, CLSID_Kvaqn, dev)) || FAILED(dev.As(IID_IImageSource, src)) ||
        FAILED(dev->Initialize(0)) || FAILED(dev->OpenDevice(Bstr(L"KV-bench").Get())) ||
        FAILED(src->put_ImageType(c.imageType)))
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(kSize) * kSize * c.outBpp);
    SYSTEMTIME st;
    if (src->GrabFrame(buffer.data(), &st) != S_OK) return 0;
    const double t0 = Now();
    for (int i = 0; i < kGrabs; ++i)
        if (src->GrabFrame(buffer.data(), &st) != S_OK) return 0;
    const double seconds = (Now() - t0) / kGrabs;
    return seconds;
}

// Seconds per copy of the control's last frame with the routine alone.
double CopySeconds(const Case& c)
{
    const void* rows = KvqSimLastFrame();
    if (!rows) return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(kSize) * kSize * c.outBpp);
    const double t0 = Now();
    for (int i = 0; i < kGrabs; ++i) c.copy(buffer.data(), kSize, kSize, rows, kSize * c.sourceBpp, kSize);
    return (Now() - t0) / kGrabs;
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    HMODULE standin = GetModuleHandleA("KvaqnStandin.dll");
    typedef HRESULT(STDAPICALLTYPE * Register)();
    Register reg = standin ? reinterpret_cast<Register>(
                                 reinterpret_cast<void*>(GetProcAddress(standin, "DllRegisterServer")))
                           : nullptr;
    HMODULE dll = LoadLibraryA("KvaqnPlugin.dll");
    if (!reg || reg() != S_OK || !dll) {
        printf("KvaqnPlugin.dll or the stand-in control not found beside the benchmark\n");
        return 1;
    }
    KvqSimReset();
    KvqBoardProfile board;
    KvqSimDefaultProfile(112, &board);
    board.inputs = 1;
    board.width[1] = board.width[3] = kSize;
    board.width[2] = 4;
    board.height[1] = board.height[3] = kSize;

    const Case cases[] = {
        {"GRAY8", IMAGE_TYPE_GRAY8, 1, 1, CopyRows8To8},
        {"GRAY16", IMAGE_TYPE_GRAY16, 1, 2, CopyRows8To16},
        {"RGB24", IMAGE_TYPE_RGB24, 3, 3, CopyRows24To24},
    };
    int status = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> rows(static_cast<size_t>(kSize) * kSize * c.sourceBpp);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / 4093);
        KvqSimSetPicture(rows.data(), kSize, kSize, c.sourceBpp);
        // A camera whose depth suits the gray type, so every grab goes through.
        board.cameraDepth = c.imageType == IMAGE_TYPE_GRAY16 ? 12 : KVQSIM_DEPTH_8BIT;
        KvqSimAddBoard("KV-bench", &board);
        double grab = 0, copy = 0;
        // Best of three rounds of each.
        for (int round = 0; round < 3; ++round) {
            ComPtr<IDevicePlugin> dev;
            const double g = GrabSeconds(dll, c, dev);
            const double r = CopySeconds(c);
            if (dev) dev->CloseDevice();
            KvqSimClearLog();
            if (g <= 0) {
                printf("%s: the grab failed\n", c.name);
                status = 1;
                break;
            }
            if (grab == 0 || g < grab) grab = g;
            if (copy == 0 || r < copy) copy = r;
        }
        if (grab <= 0) continue;
        printf("%-6s 1024x1024: grab %.3f ms, row copy alone %.3f ms, ratio %.2f (goal >= 0.8)\n", c.name,
               grab * 1000, copy * 1000, copy / grab);
    }
    CoUninitialize();
    return status;
}
