// The KVAQN plug-in over a control whose every answer is hostile: the
// stand-in's seeded mode answers getters with 0, 1, -1, LONG_MIN, LONG_MAX
// or any value and fails calls at random, while the test drives the host's
// whole sequence (open, image types, frame size and scale, settings saved
// and loaded, grabs into a guarded buffer, live video, generic properties,
// inputs, digital I/O, the settings frame with the plug-in's pages, close).
// No round may crash, hang, write outside the host's buffer or damage a
// heap. A failing round names its seed; KVAQN_HOSTILE_SEED=<seed> replays
// that one round alone, KVAQN_HOSTILE_ROUNDS=<n> sets the number of rounds.
#include "KvaqnFixture.h"
#include <commctrl.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "MemoryStream.h"
#include "ActivePage.h"
#include "ModalDriver.h"
#include "TestWindow.h"

using namespace kvaqn;

namespace {

const int kDefaultRounds = 1200;
// The settings frame is shown in every this many rounds, and the pages are
// driven on their own in as many others.
const int kFrameEvery = 40;
const int kPagesAt = kFrameEvery / 2;
const size_t kGuard = 64;
const size_t kMaxHostBuffer = 16u << 20;

// What a crash or a hang reports: the round's seed.
char g_round[96] = "a hostile KVAQN round";

LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
LONG WINAPI ReportRound(EXCEPTION_POINTERS* e)
{
    fprintf(stderr, "CRASH in %s\n", g_round);
    fflush(stderr);
    return g_previousFilter ? g_previousFilter(e) : EXCEPTION_EXECUTE_HANDLER;
}

// The round's own choices (the stand-in draws its answers from the same seed
// with a generator of its own).
struct Random {
    unsigned long long x;
    explicit Random(unsigned long long seed) : x(seed * 0xD1B54A32D192ED03ULL + 7) {}
    unsigned long long Next()
    {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1DULL;
    }
    bool Chance(int percent) { return static_cast<int>(Next() % 100) < percent; }
    // One of the values a careless caller or control uses, or one of given.
    long Value(std::initializer_list<long> usual)
    {
        const long odd[] = {0, 1, -1, LONG_MIN, LONG_MAX};
        const unsigned long long r = Next();
        if (r % 3 == 0) return odd[(r >> 8) % 5];
        if (r % 3 == 1 && usual.size()) return usual.begin()[(r >> 8) % usual.size()];
        return static_cast<long>(static_cast<unsigned long>(r >> 32));
    }
};

const long kDeviceTypes[] = {42, 46, 44, 45, 32, 43, 112, 32896};
const int kFailPercents[] = {0, 0, 2, 5, 10, 25};

// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID kControlClsid = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};
// The plug-in's General, Input and Spatial pages.
const CLSID kPages[] = {
    {0xF9D654B1, 0x492C, 0x11D4, {0x8B, 0x05, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}},
    {0x5F3EE605, 0x9B87, 0x4838, {0x93, 0x2F, 0xE1, 0xF4, 0x1B, 0x39, 0xCC, 0xA6}},
    {0x7959FE16, 0x4DB8, 0x4151, {0x90, 0xE7, 0x18, 0x06, 0xBC, 0x89, 0xD2, 0x7D}},
};

long BytesOf(long imageType)
{
    switch (imageType) {
    case IMAGE_TYPE_GRAY8: return 1;
    case IMAGE_TYPE_GRAY16: return 2;
    case IMAGE_TYPE_RGB24: case IMAGE_TYPE_HSL24: return 3;
    default: return 4;
    }
}

class KvaqnHostileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        g_previousFilter = SetUnhandledExceptionFilter(ReportRound);
    }
    void TearDown() override
    {
        KvqSimReset();
        SetUnhandledExceptionFilter(g_previousFilter);
    }

    // A grab into a buffer the size the host computes from the plug-in's
    // answers, followed by guard bytes that must stay.
    void Grab(Plugin& p)
    {
        long w = 0, h = 0, type = 0;
        SYSTEMTIME t;
        if (p.src->get_OutputWidth(&w) != S_OK) {
            // Without scaling the output is the frame.
            if (p.src->get_FrameWidth(&w) != S_OK) return;
            if (p.src->get_FrameHeight(&h) != S_OK) return;
        } else if (p.src->get_OutputHeight(&h) != S_OK) {
            return;
        }
        if (p.src->get_ImageType(&type) != S_OK || w < 1 || h < 1) return;
        const unsigned long long size = static_cast<unsigned long long>(w) * h * BytesOf(type);
        if (size > kMaxHostBuffer) return;
        std::vector<uint8_t> buffer(static_cast<size_t>(size) + kGuard, 0xCD);
        p.src->GrabFrame(buffer.data(), &t);
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
            if (buffer[i] != 0xCD) {
                ADD_FAILURE() << "byte " << i << " past the host's buffer of " << size << " written";
                break;
            }
    }

    void Settings(Plugin& p, Random& r)
    {
        MemoryStream* out = MemoryStream::Create();
        p.src->SaveSettings(out);
        std::vector<uint8_t> bytes = out->Data();
        out->Release();
        if (!bytes.empty() && r.Chance(50)) bytes[r.Next() % bytes.size()] ^= static_cast<uint8_t>(r.Next());
        if (r.Chance(20)) bytes.resize(r.Next() % (bytes.size() + 1));
        MemoryStream* in = MemoryStream::Create();
        in->SetData(bytes);
        p.src->LoadSettings(in);
        in->Release();
    }

    void DigitalIO(Plugin& p, Random& r)
    {
        ComPtr<IDigitalIO2> dio;
        if (FAILED(p.dev.As(IID_IDigitalIO2, dio))) return;
        long v = r.Value({0, 0xFF});
        dio->get_DioCaps(&v);
        dio->get_InputLineCount(&v);
        dio->get_OutputLineCount(&v);
        dio->ReadInputs(&v, 0);
        v = r.Value({0x0F});
        dio->WriteOutputs(&v, 0);
        dio->get_SharedLineCount(&v);
        dio->GetLineConfig(&v, 0);
        v = r.Value({0x2A});
        dio->SetLineConfig(&v, 0);
        MemoryStream* out = MemoryStream::Create();
        dio->SaveDioSettings(out);
        std::vector<uint8_t> bytes = out->Data();
        out->Release();
        if (!bytes.empty() && r.Chance(30)) bytes[r.Next() % bytes.size()] ^= 0x5A;
        MemoryStream* in = MemoryStream::Create();
        in->SetData(bytes);
        dio->LoadDioSettings(in);
        in->Release();
    }

    // The settings frame; message boxes of the pages are answered No, the
    // frame is cancelled. With host calls from inside it now and then.
    void Frame(Plugin& p, Random& r)
    {
        TestWindow owner(300, 200);
        const bool close = r.Chance(20), source = r.Chance(20);
        ModalDriver driver([&](HWND dlg) {
            if (GetDlgItem(dlg, IDNO)) {
                ModalDriver::PressButton(dlg, IDNO);
                return;
            }
            if (!FindWindowExA(dlg, nullptr, "SysTabControl32", nullptr)) {
                ModalDriver::PressButton(dlg, IDOK);
                return;
            }
            if (source) p.src->put_Source(1);
            if (close) p.dev->CloseDevice();
            ModalDriver::PressButton(dlg, IDCANCEL);
        });
        p.src->ShowSettings(owner.Handle());
    }

    // The three pages driven as a frame would, over a control object of the
    // open board: activated (they read the hostile answers), edited,
    // notified, applied with and without their dialog; boxes answered No.
    void Pages(Random& r)
    {
        ComPtr<IUnknown> control;
        if (FAILED(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.PutVoid())))
            return;
        MessageBoxCatcher boxes(IDNO);
        for (const CLSID& clsid : kPages) {
            host::ActivePage page(clsid, {control.Get()});
            if (page.activated != S_OK) continue;
            // Edits of the time-out, the area and frame values, the
            // frequency, and the lists and sliders.
            for (int id : {622, 600, 669, 672, 650}) page.Type(id, r.Chance(50) ? "4294967295" : "-2147483648");
            for (int id : {606, 644, 653, 636, 676}) page.Choose(id, static_cast<long>(r.Next() % 4));
            for (int slider : {651, 652}) {
                SendMessageA(page.Item(slider), 0x0405 /* TBM_SETPOS */, TRUE, static_cast<LPARAM>(r.Next() % 70000));
                SendMessageA(page.dlg, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(page.Item(slider)));
            }
            KvqSimNotifyChanged(209);
            page.page->Apply();
            page.page->Deactivate();
            KvqSimNotifyChanged(1105);
            page.page->Apply();
        }
    }

    void Round(unsigned long long seed, bool withFrame, bool withPages)
    {
        snprintf(g_round, sizeof(g_round), "the hostile KVAQN round of seed %llu", seed);
        SCOPED_TRACE(g_round);
        host::Watchdog watchdog(30000, g_round);
        Random r(seed);
        KvqSimReset();
        KvqBoardProfile profile = Profile(kDeviceTypes[r.Next() % 8]);
        profile.inputs = 1 + static_cast<long>(r.Next() % 3);
        AddBoard("KV-H", profile);
        KvqSimHostile(1, seed, kFailPercents[r.Next() % 6]);

        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        p.Open("KV-H");
        long v = 0;
        IMAGE_TYPE_INFO types = {};
        FRAME_LIMITS frame = {};
        SCALE_LIMITS scale = {};
        TestWindow window(64, 48);
        const int steps = 4 + static_cast<int>(r.Next() % 12);
        for (int step = 0; step < steps; ++step) {
            switch (r.Next() % 12) {
            case 0:
                p.src->GetImageTypes(&types);
                p.src->put_ImageType(r.Chance(70) ? (types.SupportedTypes & (1L << (r.Next() % 7)))
                                                   : r.Value({IMAGE_TYPE_DEFAULT, IMAGE_TYPE_GRAY32}));
                break;
            case 1:
                p.src->GetFrameLimits(&frame);
                p.src->put_FrameWidth(r.Value({frame.WidthMin, frame.WidthMax, frame.WidthDefault, 64}));
                p.src->put_FrameHeight(r.Value({frame.HeightMin, frame.HeightMax, frame.HeightDefault, 48}));
                break;
            case 2:
                p.src->GetScaleLimits(&scale);
                p.src->put_HScale(r.Value({scale.HScaleMin, scale.HScaleMax, 50, 100, 150, LONG_MIN}));
                p.src->put_VScale(r.Value({scale.VScaleMin, scale.VScaleMax, 50, 100, 150, LONG_MIN}));
                break;
            case 3: case 4: Grab(p); break;
            case 5: Settings(p, r); break;
            case 6:
                p.src->SetProperty(r.Value({18, 19, 20, 5, 55, 56}), r.Value({}));
                p.src->GetProperty(r.Value({18, 20, 0, 55}), &v);
                break;
            case 7: p.src->put_Source(r.Value({0, 1, 2})); break;
            case 8:
                p.src->StartLiveVideo(window.Handle());
                if (r.Chance(50)) p.src->StopLiveVideo();
                break;
            case 9: DigitalIO(p, r); break;
            case 10:
                p.src->get_Timeout(&v);
                p.src->put_Timeout(r.Value({1000}));
                p.dev->get_DeviceCaps(&v);
                p.src->get_SourceCaps(&v);
                break;
            default:
                if (r.Chance(30)) {
                    p.dev->CloseDevice();
                    p.Open("KV-H");
                }
                break;
            }
        }
        if (withFrame) Frame(p, r);
        if (withPages) {
            // The pages need a board open at the control: opened honestly,
            // then answered hostilely again.
            if (!KvqSimBoardOpen()) {
                KvqSimHostile(0, 0, 0);
                p.dev->CloseDevice();
                p.Open("KV-H");
                KvqSimHostile(1, seed + 1, kFailPercents[r.Next() % 6]);
            }
            Pages(r);
        }
        // The end of the round: the board closed whatever it answers.
        p.dev->CloseDevice();
        KvqSimHostile(0, 0, 0);
        long open = 0;
        if (p.dev->get_DeviceCaps(&open) == S_OK) {
            EXPECT_EQ(p.dev->CloseDevice(), S_OK) << p.Text();
        }
        p.Release();
        EXPECT_EQ(KvqSimObjects(), 0) << "control object leaked";
        EXPECT_TRUE(host::HeapsValid());
    }
};

}  // namespace

TEST_F(KvaqnHostileTest, EveryHostSequenceSurvivesHostileControlAnswers)
{
    if (const char* one = getenv("KVAQN_HOSTILE_SEED")) {
        Round(strtoull(one, nullptr, 10), true, true);
        return;
    }
    int rounds = kDefaultRounds;
    if (const char* n = getenv("KVAQN_HOSTILE_ROUNDS")) rounds = atoi(n);
    for (int i = 0; i < rounds && !HasFailure(); ++i)
        Round(0x4B56514EULL + static_cast<unsigned long long>(i), i % kFrameEvery == 0, i % kFrameEvery == kPagesAt);
}

// Fixed hostile boards whose frame limits are LONG_MAX by LONG_MAX, with the
// largest sizes and scales they allow: no frame size may overflow on its way
// to the stand-in's frame or the host's buffer. The stand-in refuses such
// frames as too large before it allocates; the grab passes its answer on and
// writes nothing.
TEST_F(KvaqnHostileTest, FrameLimitsOfLongMaxAreRefusedWithoutOverflow)
{
    const long kHuge[4] = {16, LONG_MAX, 1, 640};
    const long kHugeWidth[4] = {16, LONG_MAX, 4, 640};
    const long kHugeScales[4] = {1, LONG_MAX, 1, 100};
    struct Case {
        const char* what;
        long deviceType;
        bool variable;
        long widthIncrement;  // the board's answer; 4 gives rows of the scaled width
        long imageType;
        long width, height, hScale, vScale;
    };
    const long kTopWidth = LONG_MAX & ~3L;
    const Case cases[] = {
        {"variable size, RGB rows of the scaled width", 112, true, 4, IMAGE_TYPE_RGB24, kTopWidth, LONG_MAX, 100, 100},
        {"variable size, gray rows of the unscaled width", 112, true, 8, IMAGE_TYPE_GRAY8, kTopWidth, LONG_MAX, 100,
         100},
        {"variable size, RGB at scales of LONG_MAX", 32896, true, 4, IMAGE_TYPE_RGB24, kTopWidth, LONG_MAX, LONG_MAX,
         LONG_MAX},
        {"variable size, narrow frame at a scale of LONG_MAX", 112, true, 8, IMAGE_TYPE_RGB24, 16, 16, LONG_MAX,
         LONG_MAX},
        {"fixed size, 32-bit colour samples", 44, false, 4, IMAGE_TYPE_RGB24, LONG_MAX, LONG_MAX, 100, 100},
        {"fixed size, gray at scales of LONG_MAX", 42, false, 4, IMAGE_TYPE_GRAY32, LONG_MAX, LONG_MAX, LONG_MAX,
         LONG_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Watchdog watchdog(30000, c.what);
        KvqSimReset();
        KvqBoardProfile b = Profile(c.deviceType);
        b.inputs = 1;
        b.variableSize = c.variable;
        memcpy(b.width, kHugeWidth, sizeof(kHugeWidth));
        b.width[2] = c.widthIncrement;
        memcpy(b.height, kHuge, sizeof(kHuge));
        b.nativeWidth = LONG_MAX;
        b.nativeHeight = LONG_MAX;
        b.hardwareScaling = 1;
        memcpy(b.hScale, kHugeScales, sizeof(kHugeScales));
        memcpy(b.vScale, kHugeScales, sizeof(kHugeScales));
        AddBoard("KV-L", b);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Open("KV-L"), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_ImageType(c.imageType), S_OK);
        ASSERT_EQ(p.src->put_FrameWidth(c.width), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_FrameHeight(c.height), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_HScale(c.hScale), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_VScale(c.vScale), S_OK) << p.Text();
        std::vector<uint8_t> buffer(kGuard, 0xCD);
        SYSTEMTIME t;
        EXPECT_EQ(p.src->GrabFrame(buffer.data(), &t), kControlError);
        EXPECT_EQ(p.Text(), "The frame is too large.");
        EXPECT_EQ(buffer, std::vector<uint8_t>(kGuard, 0xCD)) << "nothing written";
        EXPECT_EQ(KvqSimLastFrame(), nullptr) << "no frame laid out";
        EXPECT_TRUE(host::HeapsValid());
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        p.Release();
        EXPECT_EQ(KvqSimObjects(), 0) << "control object leaked";
    }
}
