// Both frame-grabber plug-ins driven through the host's whole sequence over
// stand-in controls in hostile mode (values of any type and size, frames of
// any shape, events at any time, calls that fail), for many seeded rounds
// under the heap checks: no crash, no hang, nothing written outside the
// host's buffers. KV_HOSTILE_SEED=<n> replays the one round of that seed.
#include "ClnFixture.h"
#include <cstdio>
#include <cstdlib>
#include "TestWindow.h"

using namespace cln;

namespace {

// Seeds, each driving both plug-ins: enough for every kind of answer at
// every step, few enough for a run of under a minute.
const unsigned kRounds = 1000;

// The round under way, for the watchdog and the crash report.
char g_round[96] = "hostile soak, before the first round";

LONG WINAPI ReportRound(EXCEPTION_POINTERS* e)
{
    fprintf(stderr, "CRASH (exception %08lX) in %s\n", static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
            g_round);
    fflush(stderr);
    // Ends the run at once rather than waiting in a debugger.
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A number of the round's own generator (the host's choices).
struct Dice {
    unsigned state;
    unsigned operator()(unsigned n)
    {
        state = state * 214013u + 2531011u;
        return ((state >> 16) & 0x7FFF) % n;
    }
};

// A grab as a host makes it: a buffer for the frame size and image type it
// reads first (none when they make no sense), guarded on both sides.
void HostGrab(MonoPlugin& p, const char* what)
{
    long width = 0, height = 0, type = 0;
    if (FAILED(p.src->get_FrameWidth(&width)) || FAILED(p.src->get_FrameHeight(&height)) ||
        FAILED(p.src->get_ImageType(&type)))
        return;
    const int bytes = ImageTypeBytesPerPixel(type);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || bytes <= 0) return;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytes);
    GuardedBuffer buffer(size);
    SYSTEMTIME t;
    p.src->GrabFrame(buffer.data(), &t);
    ASSERT_TRUE(buffer.GuardsIntact()) << what << " in " << g_round;
}

void DriveRound(REFCLSID clsid, int kind, unsigned seed, HWND window)
{
    snprintf(g_round, sizeof(g_round), "hostile soak, %s plug-in, seed %u (KV_HOSTILE_SEED=%u)",
             kind == GRABSIM_MONO ? "monochrome" : "Camera Link", seed, seed);
    SCOPED_TRACE(g_round);
    GrabSimReset();
    GrabSimSetHostile(kind, seed, 8);
    Dice dice = {seed * 2654435761u};
    {
        MonoPlugin p;
        if (FAILED(p.CreateSource(clsid, true, false))) return;
        long v = 0;
        p.dev->get_DeviceCount(&v);
        Bstr listed;
        p.dev->GetDeviceName(listed.Put(), static_cast<long>(dice(3)) - 1);
        Bstr board(kind == GRABSIM_MONO ? L"MonoBoard-0" : L"ClinkBoard-0");
        if (SUCCEEDED(p.dev->OpenDevice(board.Get()))) {
            IMAGE_TYPE_INFO info = {};
            p.src->GetImageTypes(&info);
            FRAME_LIMITS limits = {};
            p.src->GetFrameLimits(&limits);
            p.src->put_FrameWidth(dice(2) ? limits.WidthDefault : limits.WidthMax);
            p.src->put_FrameHeight(dice(2) ? limits.HeightDefault : limits.HeightMin);
            p.src->put_ImageType(dice(3) ? (1L << dice(7)) : static_cast<long>(dice(0x100)));
            p.src->get_Source(&v);
            p.src->put_Source(static_cast<long>(dice(4)));
            p.src->get_Timeout(&v);
            HostGrab(p, "single grab");
            if (SUCCEEDED(p.src->StartStreaming())) {
                HostGrab(p, "streamed grab");
                HostGrab(p, "second streamed grab");
                p.src->StopStreaming();
            }
            if (kind == GRABSIM_CAMERALINK) {
                // The control's own pages change the camera: the host reads again.
                GrabSimFireChanged(kind, dice(2) ? 203 : 202, static_cast<int>(dice(2)));
                HostGrab(p, "grab after a notification");
            }
            if (dice(8) == 0 && SUCCEEDED(p.src->StartLiveVideo(window))) p.src->StopLiveVideo();
            for (int i = 0; i < 3; ++i) {
                const long id = static_cast<long>(dice(40)) - 2;
                p.src->GetProperty(id, &v);
                p.src->SetProperty(id, static_cast<long>(dice(2000)) - 1000);
            }
            HRESULT saved = E_FAIL;
            const std::vector<uint8_t> text = p.Save(&saved);
            if (SUCCEEDED(saved)) p.LoadBytes(text);
            ComPtr<IDigitalIO> dio;
            if (SUCCEEDED(p.dev.As(IID_IDigitalIO, dio))) {
                long mask = static_cast<long>(dice(16));
                dio->SetInputEventMask(&mask, 0);
                dio->GetInputEventMask(&mask, 0);
                dio->put_InputEventMode(static_cast<long>(dice(2)));
                dio->put_InputTimeout(static_cast<long>(dice(3)));
                dio->ReadInputs(&v, 0);
                long out = static_cast<long>(dice(16));
                dio->WriteOutputs(&out, 0);
            }
            if (dice(2)) p.dev->CloseDevice();
        }
        if (dice(2)) p.dev->Uninitialize(0);
        p.src.Reset();
        p.err.Reset();
        p.dev.Reset();
    }
    ASSERT_EQ(GrabSimControlsAlive(), 0);
    ASSERT_TRUE(host::HeapsValid());
}

}  // namespace

TEST(HostileControls, BothPluginsSurviveEverySeededRound)
{
    SetUnhandledExceptionFilter(&ReportRound);
    TestWindow window(80, 60);
    unsigned first = 1, count = kRounds;
    if (const char* replay = getenv("KV_HOSTILE_SEED")) {
        first = static_cast<unsigned>(strtoul(replay, nullptr, 10));
        count = 1;
    }
    for (unsigned seed = first; seed < first + count; ++seed) {
        // A bound on each seed, not on the run: a loaded machine slows every
        // round, only a hanging one stops.
        host::Watchdog watchdog(30000, g_round);
        DriveRound(mono::CLSID_Kvmon, GRABSIM_MONO, seed, window.Handle());
        if (HasFatalFailure()) return;
        DriveRound(CLSID_Kvcln, GRABSIM_CAMERALINK, seed, window.Handle());
        if (HasFatalFailure()) return;
    }
    GrabSimReset();
}
