// Frames a host receives through KvdswPlugin's GrabFrame while the test
// capture device streams 640x480 24-bit frames as fast as it can, against
// the samples the Sample Grabber's callback receives in the same run; and
// live video: distinct frames seen in the window per second against the
// device's own rate.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>
#include "Plexane.h"
#include "ComPtr.h"
#include "BenchSupport.h"
#include "Bstr.h"
#include "CaptureSim.h"
#include "TestWindow.h"

namespace {

const CLSID CLSID_Kvdsw = {0x4af13c37, 0xd19e, 0x40bd, {0x84, 0x1a, 0xd6, 0x50, 0xcb, 0xc9, 0x83, 0x7f}};
const wchar_t kDevice[] = L"KV Bench Camera";
const double kSeconds = 3.0;

bool Create(HMODULE dll, ComPtr<IDevicePlugin>& dev, ComPtr<IImageSource>& src)
{
    typedef HRESULT(STDAPICALLTYPE * GetClassObject)(REFCLSID, REFIID, void**);
    GetClassObject get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    if (!get || FAILED(get(CLSID_Kvdsw, IID_IClassFactory, factory.PutVoid()))) return false;
    if (FAILED(factory->CreateInstance(nullptr, IID_IDevicePlugin, dev.PutVoid()))) return false;
    return SUCCEEDED(dev.As(IID_IImageSource, src)) && SUCCEEDED(dev->OpenDevice(Bstr(kDevice).Get())) &&
           SUCCEEDED(src->put_Timeout(5));
}

// Grabs for kSeconds; frames grabbed and samples delivered per second.
void GrabRates(IImageSource* src, double* grabs, double* samples)
{
    std::vector<uint8_t> buffer(640 * 480 * 3);
    SYSTEMTIME t;
    for (int i = 0; i < 10; ++i) src->GrabFrame(buffer.data(), &t);
    const long s0 = CapSimSamplesDelivered();
    const double t0 = Now();
    long n = 0;
    while (Now() - t0 < kSeconds)
        if (src->GrabFrame(buffer.data(), &t) == S_OK) ++n;
    const double dt = Now() - t0;
    *grabs = n / dt;
    *samples = (CapSimSamplesDelivered() - s0) / dt;
}

// Live video for kSeconds; distinct frames seen in the window and samples
// delivered per second. The device's counting pattern puts the frame number
// into the first byte of each sample: the blue of the bottom-left pixel.
void LiveRates(IImageSource* src, double* drawn, double* samples)
{
    TestWindow window(640, 480);
    if (FAILED(src->StartLiveVideo(window.Handle()))) return;
    TestWindow::Pump(200);
    HDC dc = GetDC(window.Handle());
    const long s0 = CapSimSamplesDelivered();
    const double t0 = Now();
    int last = -1;
    long changes = 0;
    while (Now() - t0 < kSeconds) {
        const int blue = GetBValue(GetPixel(dc, 0, 479));
        if (blue != last) {
            ++changes;
            last = blue;
        }
        Sleep(1);
    }
    const double dt = Now() - t0;
    ReleaseDC(window.Handle(), dc);
    *drawn = changes / dt;
    *samples = (CapSimSamplesDelivered() - s0) / dt;
    src->StopLiveVideo();
}

}  // namespace

int main()
{
    CoInitialize(nullptr);
    HMODULE dll = LoadLibraryA("KvdswPlugin.dll");
    if (!dll) {
        printf("KvdswPlugin.dll not found beside the benchmark\n");
        return 1;
    }
    // The test capture device's class and default device, as registration leaves them.
    typedef HRESULT(STDAPICALLTYPE * RegisterServer)();
    RegisterServer reg = reinterpret_cast<RegisterServer>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KvTestCapture.dll"), "DllRegisterServer")));
    if (!reg || FAILED(reg())) {
        printf("KvTestCapture.dll could not be registered\n");
        return 1;
    }
    CapSimReset();
    CapSimAddDevice(L"zz-bench", kDevice, L"bench", 0);
    double grabs = 0, delivered = 0, drawn = 0, liveSamples = 0;
    {
        ComPtr<IDevicePlugin> dev;
        ComPtr<IImageSource> src;
        if (!Create(dll, dev, src)) {
            printf("the bench device could not be opened\n");
        } else {
            CapSimSetFreeRun(TRUE, 0);
            if (src->StartStreaming() == S_OK) GrabRates(src.Get(), &grabs, &delivered);
            src->StopStreaming();
            dev->CloseDevice();
            // Live video at the device's own pace of 30 frames a second.
            CapSimSetFreeRun(TRUE, 33);
            if (dev->OpenDevice(Bstr(kDevice).Get()) == S_OK) LiveRates(src.Get(), &drawn, &liveSamples);
            dev->CloseDevice();
        }
    }
    CapSimRestoreDevices();
    CapSimReset();
    printf("grab 640x480 24-bit from a free-running device: %.1f frames/s\n", grabs);
    printf("samples the grabber's callback received:       %.1f samples/s\n", delivered);
    printf("ratio grab / callback: %.2f (goal >= 0.9)\n", delivered > 0 ? grabs / delivered : 0.0);
    printf("live video: %.1f frames drawn/s at a device rate of %.1f samples/s, ratio %.2f (goal about 1)\n", drawn,
           liveSamples, liveSamples > 0 ? drawn / liveSamples : 0.0);
    CoUninitialize();
    return 0;
}
