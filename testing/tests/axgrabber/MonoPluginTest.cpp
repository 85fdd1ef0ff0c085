// The monochrome frame-grabber plug-in seen from the host: registration, the
// board list, open, single grabs into the four gray types checked against an
// independent conversion of the control's frame, frame size, guards and the
// control's own failures passed through.
#include "MonoFixture.h"
#include <oleauto.h>
#include <cstring>
#include <functional>
#include "CallTable.h"
#include "TestWindow.h"

using namespace mono;
using Lines = std::vector<std::string>;

namespace {

// Expected buffer of a grab: the frame's bottom-up rows turned top-down and
// widened to the image type, computed here from the stored frame bytes.
std::vector<BYTE> Convert(const RawFrame& f, long width, long height, long type)
{
    // Bytes per output pixel. The callers pass only the four gray types, so the last branch below
    // can stand for the float type without testing for it.
    const int size = ImageTypeBytesPerPixel(type);
    std::vector<BYTE> out(static_cast<size_t>(width) * height * size);
    for (long r = 0; r < height; ++r) {
        // Stored row rows-1 becomes output row 0. With 51 stored rows and a height of 48, output
        // row 0 reads stored row 50 and output row 47 reads stored row 3, so stored rows 0 to 2
        // are not used. The offset steps by the stride, which may exceed the width.
        const BYTE* src = f.bytes.data() + static_cast<size_t>(f.rows - 1 - r) * f.stride;
        for (long c = 0; c < width; ++c) {
            // The output is packed, with no padding between rows. For a width of 200 and two bytes
            // per pixel, row 1, column 3 starts at byte (200 + 3) * 2 = 406.
            BYTE* dst = out.data() + (static_cast<size_t>(r) * width + c) * size;
            const BYTE v = src[c];
            if (type == IMAGE_TYPE_GRAY8) {
                dst[0] = v;
            } else if (type == IMAGE_TYPE_GRAY16) {
                // The gray value is widened, not scaled: 255 stays 255 in every type. memcpy
                // stores it because dst points into a byte array and is written without any claim
                // about its alignment.
                const uint16_t w = v;
                memcpy(dst, &w, 2);
            } else if (type == IMAGE_TYPE_GRAY32) {
                const uint32_t w = v;
                memcpy(dst, &w, 4);
            } else {
                // The float keeps the range 0.0 to 255.0 and is not normalised to 1.0.
                const float w = static_cast<float>(v);
                memcpy(dst, &w, 4);
            }
        }
    }
    return out;
}

}  // namespace

// A plain TEST, because only the registry and the DLL's resources are read and no plug-in object
// is created.
TEST(MonoRegistration, ClassIsRegisteredInTheCategoryWithItsTypeLibrary)
{
    // The fixture's watchdog is not there in a plain TEST, so this one bounds the run.
    host::Watchdog watchdog(60000, "registration");
    bool found = false;
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvmon);
    EXPECT_TRUE(found);

    // The same class id as CLSID_Kvmon in its registry spelling; the two must change together.
    const std::string clsidKey = "CLSID\\{BF6505AD-69EF-4093-926A-A26822B12CC5}";
    EXPECT_EQ(host::RegValue(clsidKey), "KVAFGMON Imagora Plugin");
    EXPECT_EQ(host::RegValue("KvmonPlugin.KvmonPluginImpl.1"), "KVAFGMON Imagora Plugin");
    EXPECT_EQ(host::RegValue("KvmonPlugin.KvmonPluginImpl\\CurVer"), "KvmonPlugin.KvmonPluginImpl.1");
    // With this model COM hands a caller in a single-threaded apartment a direct pointer, while a
    // caller in the multithreaded apartment gets a proxy.
    EXPECT_EQ(host::RegValue(clsidKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The registered path depends on where the DLL is installed, so only the file name is looked
    // for.
    EXPECT_NE(host::RegValue(clsidKey + "\\InprocServer32").find("KvmonPlugin.dll"), std::string::npos);

    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kvmon, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, &name, &doc), S_OK);
    EXPECT_EQ(name, "KVAFGMONPLUGINLib");
    EXPECT_EQ(doc, "KVAFGMON Device Manager Plugin V1.0");
    lib->Release();

    // String 100 names the deliverable.
    HMODULE dll = LoadLibraryExA("KvmonPlugin.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The DLL is mapped as a data file: its code does not run and only its resources can be read.
    ASSERT_TRUE(dll);
    char text[64] = {};
    // LoadString returns the number of characters copied, or 0 when the string table has no such
    // id.
    EXPECT_GT(LoadStringA(dll, 100, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "KvmonPlugin");
    // The two pass-through ids have no entry of their own.
    EXPECT_EQ(LoadStringA(dll, 517, text, sizeof(text)), 0);
    // 517 and 518 are the numbers inside kControlError and kAcquireError. A result of 0 shows that
    // the table offers no fixed text for them; for kControlError the later tests expect the
    // control's own words.
    EXPECT_EQ(LoadStringA(dll, 518, text, sizeof(text)), 0);
    FreeLibrary(dll);
}

TEST_F(MonoTest, ListsTheControlsBoardsBeforeAnyIsOpen)
{
    // Creates and initialises without opening a board, and empties the log, so the log checked
    // below holds only the calls made here.
    Make(false);
    Bstr family;
    EXPECT_EQ(p.dev->get_FamilyName(family.Put()), S_OK);
    EXPECT_EQ(host::Narrow(family), "KV-Active Mono PCI Frame Grabbers");
    long count = -1;
    EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    Bstr name;
    EXPECT_EQ(p.dev->GetDeviceName(name.Put(), 1), S_OK);
    EXPECT_EQ(host::Narrow(name), "MonoBoard-1");
    EXPECT_EQ(p.Text(), kSucceeded);
    // The second DeviceCount() comes from GetDeviceName, which checks the index against the count
    // before it asks for the name. The family name needs no call to the control.
    EXPECT_EQ(TakeLog(), (Lines{"DeviceCount()", "DeviceCount()", "DeviceNameAt(1)"}));

    // Each row gives a label, the call, the expected result and the expected error text. The two
    // boards have indexes 0 and 1, so 2 is the first index past the end. The rows marked closed
    // rely on no board having been opened so far.
    host::CheckCalls<MonoPlugin>(p, {
        {"index = count", [](MonoPlugin& q) { Bstr n; return q.dev->GetDeviceName(n.Put(), 2); }, kBadDeviceId,
         kBadDeviceIdText},
        {"index -1", [](MonoPlugin& q) { Bstr n; return q.dev->GetDeviceName(n.Put(), -1); }, kBadDeviceId,
         kBadDeviceIdText},
        {"null name", [](MonoPlugin& q) { return q.dev->GetDeviceName(nullptr, 0); }, kNullPointer, kNullPointerText},
        {"null count", [](MonoPlugin& q) { return q.dev->get_DeviceCount(nullptr); }, kNullPointer, kNullPointerText},
        {"null family", [](MonoPlugin& q) { return q.dev->get_FamilyName(nullptr); }, kNullPointer, kNullPointerText},
        {"caps closed", [](MonoPlugin& q) { long v; return q.dev->get_DeviceCaps(&v); }, kNotOpen, kNotOpenText},
        {"grab closed", [](MonoPlugin& q) { BYTE b[4]; return q.Grab(b); }, kNotOpen, kNotOpenText},
        {"close closed", [](MonoPlugin& q) { return q.dev->CloseDevice(); }, kNotOpen, kNotOpenText},
        {"streaming closed", [](MonoPlugin& q) { return q.src->StartStreaming(); }, kNotOpen, kNotOpenText},
        {"open null", [](MonoPlugin& q) { return q.dev->OpenDevice(nullptr); }, kNullPointer, kNullPointerText},
        {"scaling", [](MonoPlugin& q) { long v; return q.src->get_HScale(&v); }, E_NOTIMPL, kNotSupportedText},
        {"media types", [](MonoPlugin& q) { long v; return q.src->get_MediaTypeCount(&v); }, E_NOTIMPL,
         kNotSupportedText},
    });
    // Failures of the control come with its own text.
    GrabSimFailCall(GRABSIM_MONO, "DeviceCount", 0, "The driver is not loaded.");
    EXPECT_EQ(p.dev->get_DeviceCount(&count), kControlError);
    EXPECT_EQ(p.Text(), "The driver is not loaded.");
    Bstr unknown(L"NoSuchBoard");
    EXPECT_EQ(p.dev->OpenDevice(unknown.Get()), kControlError);
    EXPECT_EQ(p.Text(), "There is no board of that name.");
}

TEST_F(MonoTest, OpenReadsLimitsAndReportsTheGrayTypes)
{
    // The board is opened by hand below, because Make would clear the log lines of the open that
    // this test checks.
    Make(false);
    Bstr name(L"MonoBoard-0");
    ASSERT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
    // For each dimension the open reads the range first and then the current value, which becomes
    // the default in the frame limits.
    EXPECT_EQ(TakeLog(), (Lines{"Open(MonoBoard-0)", "GetRange(277)", "Get:277", "GetRange(278)", "Get:278"}));

    long caps = 0;
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps, 3);
    EXPECT_EQ(p.Get(&IImageSource::get_SourceCaps), 0x14D);
    // Three sources are numbered 0 to 2, which is why 2 is accepted and 3 is refused further down.
    EXPECT_EQ(p.Get(&IImageSource::get_SourceCount), 3);
    EXPECT_EQ(p.Get(&IImageSource::get_AcquireModes), ACQMODE_SNAP);
    EXPECT_EQ(p.Get(&IImageSource::get_FixedSource), 0);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY8);
    IMAGE_TYPE_INFO types = {};
    EXPECT_EQ(p.src->GetImageTypes(&types), S_OK);
    EXPECT_EQ(types.SupportedTypes, 0x0F);
    EXPECT_EQ(types.DefaultType, IMAGE_TYPE_GRAY8);
    FRAME_LIMITS lim = {};
    EXPECT_EQ(p.src->GetFrameLimits(&lim), S_OK);
    // Minimum, maximum, increment and default, first for the width and then for the height. The
    // memcmp depends on FRAME_LIMITS starting with eight longs in this order, so a changed field
    // order breaks it.
    const long expected[8] = {64, 1024, 8, 640, 48, 1024, 2, 480};
    EXPECT_EQ(0, memcmp(&lim, expected, sizeof(expected)));

    // The source and time-out are the control's.
    EXPECT_EQ(p.src->put_Source(2), S_OK);
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, 151), 2);
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 2);
    // The plug-in does not check the source itself: the result is kControlError with the control's
    // text, not kOutOfRange.
    EXPECT_EQ(p.src->put_Source(3), kControlError);
    EXPECT_EQ(p.Text(), "The value is out of the property's range.");
    // A negative time-out is passed on and read back unchanged.
    EXPECT_EQ(p.src->put_Timeout(-4), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_Timeout), -4);

    // A second open is refused even for the same board, and the first one stays open, as the
    // successful close below shows.
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), kAlreadyOpen);
    EXPECT_EQ(p.Text(), kAlreadyOpenText);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), kNotOpen);
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
}

TEST_F(MonoTest, OpenClosesTheBoardAgainWhenItCannotFinish)
{
    Make(false);
    Bstr name(L"MonoBoard-0");
    // Makes one request for the ValueList interface fail. It comes after the control has opened
    // the board, so the plug-in has to undo that open. The failure is used up by this attempt.
    GrabSimFailCall(GRABSIM_MONO, "QueryInterface:ValueList", 0, "");
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), kQueryFailed);
    EXPECT_EQ(p.Text(), kQueryFailedText);
    // No range is read between the two calls: the open stops at the failed query and closes the
    // board at once.
    EXPECT_EQ(TakeLog(), (Lines{"Open(MonoBoard-0)", "Close()"}));
    long caps;
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), kNotOpen);
    // The board is free: the next open succeeds.
    EXPECT_EQ(p.dev->OpenDevice(name.Get()), S_OK);
}

TEST_F(MonoTest, RangesThatAreNotThreeLongsOrHaveNoIncrementStaySafe)
{
    // The arguments are minimum, maximum, increment and the number of values delivered. The width
    // gets three values with an increment of 0, the height only two. Both must be set before Make,
    // because the limits are read while the board opens.
    GrabSimSetRange(GRABSIM_MONO, kRoiWidth, 64, 1024, 0, 3);
    GrabSimSetRange(GRABSIM_MONO, kRoiHeight, 48, 1024, 2, 2);
    Make();
    FRAME_LIMITS lim = {};
    ASSERT_EQ(p.src->GetFrameLimits(&lim), S_OK);
    EXPECT_EQ(lim.WidthInc, 0);
    // A range without three values is dropped as a whole: minimum and maximum become 0 although 48
    // and 1024 were delivered. The default survives because it is read separately from the
    // property.
    EXPECT_EQ(lim.HeightMin, 0);
    EXPECT_EQ(lim.HeightMax, 0);
    EXPECT_EQ(lim.HeightInc, 0);
    EXPECT_EQ(lim.HeightDefault, 480);
    // An increment of 0 counts as 1.
    EXPECT_EQ(p.src->put_FrameWidth(65), S_OK);
    // 65 lies one above the minimum of 64, so it passes only with a step of 1.
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, kRoiWidth), 65);
    // The height limits are 0 to 0 here, so even a height the control itself would take is
    // refused.
    EXPECT_EQ(p.src->put_FrameHeight(48), kOutOfRange);
}

TEST_F(MonoTest, FrameSizeIsTestedAgainstTheLimitsTakenAtOpen)
{
    Make();
    // 56 and 1032 lie exactly one step of 8 outside 64 to 1024, so only the range check can refuse
    // them; 46 and 1026 do the same for the height with its step of 2. A width of 100 is in range
    // but leaves 36 above the minimum, which is not a multiple of 8, and 101 is odd.
    host::CheckCalls<MonoPlugin>(p, {
        {"width below", [](MonoPlugin& q) { return q.src->put_FrameWidth(56); }, kOutOfRange, kOutOfRangeText},
        {"width above", [](MonoPlugin& q) { return q.src->put_FrameWidth(1032); }, kOutOfRange, kOutOfRangeText},
        {"width step", [](MonoPlugin& q) { return q.src->put_FrameWidth(100); }, kBadGranularity,
         kBadGranularityText},
        {"width", [](MonoPlugin& q) { return q.src->put_FrameWidth(320); }, S_OK, kSucceeded},
        {"height below", [](MonoPlugin& q) { return q.src->put_FrameHeight(46); }, kOutOfRange, kOutOfRangeText},
        {"height above", [](MonoPlugin& q) { return q.src->put_FrameHeight(1026); }, kOutOfRange, kOutOfRangeText},
        {"height step", [](MonoPlugin& q) { return q.src->put_FrameHeight(101); }, kBadGranularity,
         kBadGranularityText},
        {"height", [](MonoPlugin& q) { return q.src->put_FrameHeight(200); }, S_OK, kSucceeded},
    });
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 320);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), 200);
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, kRoiWidth), 320);
    // A value within the limits that the control refuses gives its text.
    GrabSimFailCall(GRABSIM_MONO, "Put:278", 0, "The camera cannot deliver that height.");
    // 300 is within 48 to 1024 and even, so it passes the plug-in's own checks and reaches the
    // control.
    EXPECT_EQ(p.src->put_FrameHeight(300), kControlError);
    EXPECT_EQ(p.Text(), "The camera cannot deliver that height.");
}

TEST_F(MonoTest, SingleGrabsMatchAnIndependentConversionOfTheFrame)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(200), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(50), S_OK);
    const long types[] = {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY32, IMAGE_TYPE_GRAYFLOAT};
    for (long type : types) {
        SCOPED_TRACE(type);
        ASSERT_EQ(p.src->put_ImageType(type), S_OK);
        // Drops earlier log lines so that the check after the grab sees that grab alone.
        TakeLog();
        // Exactly as large as the picture: 10,000 pixels take 10,000, 20,000 or 40,000 bytes
        // depending on the type. One byte too many therefore lands in the guards.
        GuardedBuffer buffer(200 * 50 * ImageTypeBytesPerPixel(type));
        bool stampedNow = false;
        ASSERT_EQ(p.GrabStampedNow(buffer.data(), &stampedNow), S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
        // The size is read after the acquisition and before the frame is fetched. Later tests make
        // these steps fail one by one, so the order matters to them.
        EXPECT_EQ(TakeLog(), (Lines{"Acquire(-1,1,0)", "Get:277", "Get:278", "GetFrame(0)"}));
        // This is the frame just grabbed only because nothing is streaming; otherwise the control
        // could already have made a newer one.
        const RawFrame f = LastFrame();
        // The frame's rows are wider than the picture: padding must not show.
        EXPECT_GT(f.stride, 200);
        const std::vector<BYTE> expected = Convert(f, 200, 50, type);
        EXPECT_EQ(0, memcmp(buffer.data(), expected.data(), expected.size()));
        EXPECT_TRUE(buffer.GuardsIntact());
        EXPECT_TRUE(stampedNow);
    }
    // The single grab released its frame.
    EXPECT_EQ(GrabSimFramesAlive(), 1);  // the control keeps its last snap
}

TEST_F(MonoTest, GrabsThatCannotBeDeliveredLeaveTheBufferUntouched)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(64), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(48), S_OK);
    // extraStride changes the length of a stored row, and missingRows takes rows away or, when
    // negative, adds them. fail names the control call to refuse, or is null when the image type
    // or the frame's geometry is what stops the grab.
    struct Case {
        const char* what;
        long type;
        long extraStride, missingRows;
        const char* fail;
        HRESULT hr;
        const char* text;
    };
    const Case cases[] = {
        {"RGB type", IMAGE_TYPE_RGB24, 12, 0, nullptr, kOutOfRange, kOutOfRangeText},
        {"type 0", 0, 12, 0, nullptr, kOutOfRange, kOutOfRangeText},
        {"fewer rows", IMAGE_TYPE_GRAY8, 12, 1, nullptr, kOutOfRange, kOutOfRangeText},
        {"narrow stride", IMAGE_TYPE_GRAY16, -1, 0, nullptr, kOutOfRange, kOutOfRangeText},
        {"acquire refused", IMAGE_TYPE_GRAY8, 12, 0, "Acquire", kControlError, "Acquire refused."},
        {"frame refused", IMAGE_TYPE_GRAY8, 12, 0, "GetFrame", kControlError, "GetFrame refused."},
        {"height refused", IMAGE_TYPE_GRAY8, 12, 0, "Get:278", kControlError, "Get:278 refused."},
    };
    // Each planted failure is used up by its own case, while the padding is set anew every time,
    // so no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrabSimSetFramePadding(GRABSIM_MONO, c.extraStride, c.missingRows);
        if (c.fail) GrabSimFailCall(GRABSIM_MONO, c.fail, 0, (std::string(c.fail) + " refused.").c_str());
        // Any type is accepted and read back here, even 0 or an RGB type. It is the grab that
        // refuses it.
        ASSERT_EQ(p.src->put_ImageType(c.type), S_OK);
        EXPECT_EQ(p.Get(&IImageSource::get_ImageType), c.type);
        // Four bytes per pixel cover the widest gray type, and the fill differs from the guard
        // bytes, so a stray write shows in one of the two checks.
        GuardedBuffer buffer(64 * 48 * 4, 0x3C);
        EXPECT_EQ(p.Grab(buffer.data()), c.hr);
        EXPECT_EQ(p.Text(), c.text);
        EXPECT_TRUE(buffer.AllEqual(0x3C));
        EXPECT_TRUE(buffer.GuardsIntact());
    }
    // More rows than asked for: the bottom ones of the picture are copied.
    GrabSimSetFramePadding(GRABSIM_MONO, 0, -3);
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY8), S_OK);
    GuardedBuffer buffer(64 * 48);
    ASSERT_EQ(p.Grab(buffer.data()), S_OK);
    const RawFrame f = LastFrame();
    // Three rows more than the height of 48. Convert then reads stored rows 50 down to 3.
    EXPECT_EQ(f.rows, 51);
    const std::vector<BYTE> expected = Convert(f, 64, 48, IMAGE_TYPE_GRAY8);
    EXPECT_EQ(0, memcmp(buffer.data(), expected.data(), expected.size()));
    EXPECT_TRUE(buffer.GuardsIntact());

    // The four-byte array is enough because a null time pointer must be refused before any pixel
    // is written.
    host::CheckCalls<MonoPlugin>(p, {
        {"null buffer", [](MonoPlugin& q) { return q.Grab(nullptr); }, kNullPointer, kNullPointerText},
        {"null time", [](MonoPlugin& q) { BYTE b[4]; return q.src->GrabFrame(b, nullptr); }, kNullPointer,
         kNullPointerText},
    });
}

TEST_F(MonoTest, LastErrorTextIsHandedOutOnceThenSuccess)
{
    Make();
    // 7 is below the minimum and off the step as well; the range check comes first, so its error
    // is the one reported.
    EXPECT_EQ(p.src->put_FrameWidth(7), kOutOfRange);
    Bstr first, second;
    EXPECT_EQ(p.err->GetLastErrorText(first.Put()), S_OK);
    EXPECT_EQ(host::Narrow(first), kOutOfRangeText);
    // Reading the text resets it, so a caller that needs it twice has to keep its copy.
    EXPECT_EQ(p.err->GetLastErrorText(second.Put()), S_OK);
    EXPECT_EQ(host::Narrow(second), kSucceeded);
    EXPECT_EQ(p.err->GetLastErrorText(nullptr), kNullPointer);
}

TEST_F(MonoTest, LiveVideoIsPaintedByTheControlIntoTheHostsWindow)
{
    Make();
    ASSERT_EQ(p.src->put_FrameWidth(64), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(48), S_OK);
    TestWindow window(120, 80);
    TakeLog();
    // Neither call may reach the control: the log checked after the real start holds only the
    // lines of that start.
    host::CheckCalls<MonoPlugin>(p, {
        {"not a window", [](MonoPlugin& q) { return q.src->StartLiveVideo(reinterpret_cast<HWND>(0x1234)); },
         kBadWindow, kBadWindowText},
        {"stop idle", [](MonoPlugin& q) { return q.src->StopLiveVideo(); }, kLiveNotRunning, kLiveNotRunningText},
    });
    ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK);
    char hwnd[64];
    // The handle is formatted as a signed decimal number. Going through LONG_PTR to long long lets
    // one format serve 32-bit and 64-bit builds.
    snprintf(hwnd, sizeof(hwnd), "Acquire(%lld,4,2)", static_cast<long long>(reinterpret_cast<LONG_PTR>(window.Handle())));
    // Starting live video takes a single snap first and only then the acquisition that names the
    // window.
    EXPECT_EQ(TakeLog(), (Lines{"Acquire(-1,1,0)", hwnd}));
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), kLiveRunning);
    EXPECT_EQ(p.Text(), kLiveRunningText);
    // Waits with a limit of 20 seconds until three frames are painted, handling this thread's
    // window messages meanwhile.
    EXPECT_TRUE(TestWindow::PumpUntil([] { return GrabSimFramesPainted(GRABSIM_MONO) >= 3; }, 20000));
    // Stopping returns only after its pause (at least 33 ms; a lower bound
    // only, with a millisecond of timer rounding allowed).
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    ASSERT_EQ(p.src->StopLiveVideo(), S_OK);
    QueryPerformanceCounter(&after);
    // Ticks are turned into whole milliseconds, rounded down. At 10,000,000 ticks per second,
    // 329,000 ticks give 32 and still pass.
    EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 32);
    EXPECT_EQ(TakeLog(), Lines{"Stop()"});
    EXPECT_EQ(GrabSimRunning(GRABSIM_MONO), 0);

    // A paint under way when live video stopped has ended once the control's
    // thread has handled one more event.
    ASSERT_TRUE(GrabSimFireMalformed(GRABSIM_MONO, 4));
    // What the window shows now is the last frame painted, top row first.
    long number = 0;
    // Asks only for the frame's number; that number and a position are enough to compute each
    // expected pixel.
    GrabSimLastFrame(GRABSIM_MONO, nullptr, 0, nullptr, nullptr, &number);
    const std::vector<uint32_t> pixels = TestWindow::ReadPixels(window.Handle(), 64, 48);
    int wrong = 0;
    for (long y = 0; y < 48; ++y) {
        for (long x = 0; x < 64; ++x) {
            // The frame counts its rows from the bottom, so window row 0 is compared with frame
            // row 47.
            const BYTE v = GrabSimPixel8(number, x, 47 - y);
            // The gray value is repeated in all three colour bytes: 0x80 becomes 0xFF808080. The
            // top byte is forced to 0xFF on both sides, so whatever the window returns there does
            // not count.
            const uint32_t want = 0xFF000000u | (v << 16) | (v << 8) | v;
            if ((pixels[static_cast<size_t>(y) * 64 + x] | 0xFF000000u) != want) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.src->StopLiveVideo(), kLiveNotRunning);

    // When the control refuses to paint, live video is not running.
    GrabSimFailCall(GRABSIM_MONO, "Acquire", 1, "The window cannot be used.");
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), kControlError);
    EXPECT_EQ(p.Text(), "The window cannot be used.");
    EXPECT_EQ(p.src->StopLiveVideo(), kLiveNotRunning);
    EXPECT_EQ(GrabSimRunning(GRABSIM_MONO), 0);
}

TEST_F(MonoTest, ValuesThatAreNoLongAreOutOfRangeWithTheirOwnText)
{
    Make();
    ComPtr<IDigitalIO> dio;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, dio), S_OK);
    // Sized for the default 640 by 480 picture at four bytes per pixel, so a grab that wrongly
    // went ahead would still be caught by the fill or the guards.
    GuardedBuffer buffer(640 * 480 * 4, 0x3C);
    // A value no read here should produce; it must still be there after every failed read.
    long v = -9;
    // The lambdas capture by reference, so all reads share v and the buffer. A grab reads the
    // width before the height, so its height case needs a valid width. Host id 21 is another way
    // to the frame width.
    const struct {
        const char* what;
        DISPID id;
        std::function<HRESULT()> read;
    } reads[] = {
        {"frame width", kRoiWidth, [&] { return p.src->get_FrameWidth(&v); }},
        {"frame height", kRoiHeight, [&] { return p.src->get_FrameHeight(&v); }},
        {"grab's width", kRoiWidth, [&] { return p.Grab(buffer.data()); }},
        {"grab's height", kRoiHeight, [&] { return p.Grab(buffer.data()); }},
        {"property by id", kRoiWidth, [&] { return p.src->GetProperty(21, &v); }},
        {"source", 151, [&] { return p.src->get_Source(&v); }},
        {"input event mask", 251, [&] { return dio->GetInputEventMask(&v, 0); }},
    };
    for (const auto& r : reads) {
        for (int asText = 0; asText < 2; ++asText) {
            SCOPED_TRACE(std::string(r.what) + (asText ? ", a text" : ", a double out of range"));
            // An earlier failure of the control left its text behind.
            GrabSimFailCall(GRABSIM_MONO, "Put:30", 0, "An older failure.");
            // The time-out is property 30, so this call runs into the planted failure. Its text is
            // deliberately not fetched: the next failure has to replace it instead of reporting
            // the old words.
            ASSERT_EQ(p.src->put_Timeout(3), kControlError);
            // Two kinds of value that cannot become a long: a text that is no number, and 1e12,
            // far above the 2,147,483,647 that a Windows long can hold.
            if (asText)
                GrabSimSetPropertyText(GRABSIM_MONO, r.id, "wide");
            else
                GrabSimSetPropertyDouble(GRABSIM_MONO, r.id, 1e12);
            EXPECT_EQ(r.read(), kOutOfRange);
            EXPECT_EQ(p.Text(), kOutOfRangeText);
            // A failed read leaves the caller's variable as it was.
            EXPECT_EQ(v, -9);
            EXPECT_TRUE(buffer.AllEqual(0x3C));
            EXPECT_TRUE(buffer.GuardsIntact());
            // A value that converts is read again.
            GrabSimSetPropertyDouble(GRABSIM_MONO, r.id, r.id == kRoiHeight ? 48.0 : 64.0);
        }
    }
    // The last row that used the width put 64.0 back, so a double that fits is converted and the
    // earlier failures leave nothing behind.
    ASSERT_EQ(p.src->get_FrameWidth(&v), S_OK);
    EXPECT_EQ(v, 64);
}
