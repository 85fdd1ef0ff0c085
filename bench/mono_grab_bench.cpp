// Streamed grab throughput of KvmonPlugin against the frame rate of the
// stand-in monochrome grabber at its fastest, measured in the same run:
// 1024 x 1024 frames copied into 16-bit and into 8-bit gray buffers. The
// ratio is grabs per second over frames per second (1.0: every frame the
// control raised reached the host).
#include <windows.h>
#include <cstdio>
#include <vector>
#include "Plexane.h"
#include "PlexaneConst.h"
#include "ComPtr.h"
#include "BenchSupport.h"
#include "Bstr.h"
#include "GrabSim.h"

namespace {

const CLSID CLSID_Kvmon = {0xBF6505AD, 0x69EF, 0x4093, {0x92, 0x6A, 0xA2, 0x68, 0x22, 0xB1, 0x2C, 0xC5}};

struct Plugin {
    ComPtr<IDevicePlugin> dev;
    ComPtr<IImageSource> src;
};

bool Create(Plugin& p)
{
    HMODULE dll = LoadLibraryA("KvmonPlugin.dll");
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    GetClassObject get =
        dll ? reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")))
            : nullptr;
    ComPtr<IClassFactory> factory;
    if (!get || FAILED(get(CLSID_Kvmon, IID_IClassFactory, factory.PutVoid()))) return false;
    if (FAILED(factory->CreateInstance(nullptr, IID_IDevicePlugin, p.dev.PutVoid()))) return false;
    if (FAILED(p.dev.As(IID_IImageSource, p.src))) return false;
    p.dev->Initialize(0);
    if (FAILED(p.dev->OpenDevice(Bstr(L"MonoBoard-0").Get()))) return false;
    return SUCCEEDED(p.src->put_FrameWidth(1024)) && SUCCEEDED(p.src->put_FrameHeight(1024));
}

// Streams for about seconds, grabbing into the type; frames raised and grabs done per second.
bool Measure(Plugin& p, long type, double seconds, double* framesPerSecond, double* grabsPerSecond)
{
    std::vector<BYTE> buffer(1024 * 1024 * static_cast<size_t>(ImageTypeBytesPerPixel(type)));
    SYSTEMTIME t;
    if (FAILED(p.src->put_ImageType(type)) || FAILED(p.src->StartStreaming())) return false;
    for (int i = 0; i < 20; ++i)
        if (FAILED(p.src->GrabFrame(buffer.data(), &t))) return false;
    const long frames0 = GrabSimFramesMade(GRABSIM_MONO);
    const double start = Now();
    long grabs = 0;
    while (Now() - start < seconds) {
        if (FAILED(p.src->GrabFrame(buffer.data(), &t))) return false;
        ++grabs;
    }
    const double elapsed = Now() - start;
    const long frames = GrabSimFramesMade(GRABSIM_MONO) - frames0;
    p.src->StopStreaming();
    *framesPerSecond = frames / elapsed;
    *grabsPerSecond = grabs / elapsed;
    return true;
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    GrabSimRegister();
    GrabSimSetFramePeriod(GRABSIM_MONO, 0);
    int rc = 0;
    {
        Plugin p;
        if (!Create(p)) {
            printf("mono grab bench: the plug-in over the stand-in control could not be created\n");
            rc = 1;
        } else {
            const long types[] = {IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY8};
            const char* names[] = {"GRAY16", "GRAY8"};
            for (int i = 0; i < 2; ++i) {
                double fps = 0, gps = 0;
                if (!Measure(p, types[i], 2.0, &fps, &gps)) {
                    printf("mono grab bench: streaming into %s failed\n", names[i]);
                    rc = 1;
                    continue;
                }
                const double ratio = fps > 0 ? gps / fps : 0;
                printf("mono streamed grab 1024x1024 into %s: %.1f grabs/s, control %.1f frames/s, ratio %.2f (target >= 0.90) %s\n",
                       names[i], gps, fps, ratio, ratio >= 0.9 ? "ok" : "BELOW TARGET");
            }
            p.dev->CloseDevice();
            p.dev->Uninitialize(0);
        }
    }
    CoUninitialize();
    return rc;
}
