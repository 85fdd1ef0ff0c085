// Frames from the stand-in control into the host's buffer: every board model
// and output type against ffmpeg's top-down export of the picture that fed
// the frame, both row strides of a scaled frame, a fixed-size board scaling
// up, the settings sent once, the camera-depth check and the failures of a
// grab, among them outputs the control's frame or the host's buffer cannot
// hold.
#include "KvaqnFixture.h"
#include "MemoryStream.h"
#include <cstdint>
#include <cstring>

using namespace kvaqn;

namespace {

const char kMedia[] = "kvaqn-media\\";
const size_t kGuard = 64;

std::vector<uint8_t> Media(const char* name)
{
    std::vector<uint8_t> bytes = host::ReadBytes(std::string(kMedia) + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

enum Widen { kAsIs, kTo16, kTo32, kToFloat };

// The expected buffer: the top-down export, 8-bit samples widened.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& td, Widen widen)
{
    std::vector<uint8_t> out;
    for (uint8_t v : td) {
        switch (widen) {
        case kAsIs: out.push_back(v); break;
        case kTo16: { uint16_t w = v; out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 2); break; }
        case kTo32: { uint32_t w = v; out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); break; }
        case kToFloat: { float w = v; out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); break; }
        }
    }
    return td.empty() ? std::vector<uint8_t>() : out;
}

KvqBoardProfile SmallBoard(long type)
{
    KvqBoardProfile b = Profile(type);
    b.nativeWidth = 64;
    b.nativeHeight = 48;
    b.width[3] = 64;
    b.height[3] = 48;
    return b;
}

class KvaqnGrabTest : public KvaqnTest {
protected:
    // Grabs into a buffer of size bytes followed by guard bytes, which must stay.
    HRESULT Grab(std::vector<uint8_t>& out, size_t size)
    {
        out.assign(size + kGuard, 0xCD);
        SYSTEMTIME before, t = {}, after;
        GetLocalTime(&before);
        HRESULT hr = p.src->GrabFrame(out.data(), &t);
        GetLocalTime(&after);
        for (size_t i = size; i < out.size(); ++i)
            if (out[i] != 0xCD) {
                ADD_FAILURE() << "byte " << i << " past the frame written";
                break;
            }
        out.resize(size);
        if (hr == S_OK) {
            EXPECT_GE(t.wYear, before.wYear);
            EXPECT_LE(t.wYear, after.wYear);
            EXPECT_GE(t.wDay, 1);
        }
        return hr;
    }
};

struct GrabCase {
    const char* what;
    long deviceType;
    long imageType;
    long cameraDepth;    // 0: the profile's own
    const char* picture; // fed to the stand-in, bottom-up
    long pictureBpp;
    const char* reference;
    Widen widen;
    size_t outBpp;
};

}  // namespace

TEST_F(KvaqnGrabTest, EveryModelAndTypeMatchesTheTopDownPicture)
{
    const GrabCase cases[] = {
        {"KV4461 gray8", 42, IMAGE_TYPE_GRAY8, 0, "gray.bu", 1, "gray.td", kAsIs, 1},
        {"KV4461 gray16", 42, IMAGE_TYPE_GRAY16, 0, "gray.bu", 1, "gray.td", kTo16, 2},
        {"KV4461 gray32", 42, IMAGE_TYPE_GRAY32, 0, "gray.bu", 1, "gray.td", kTo32, 4},
        {"KV4461 float", 42, IMAGE_TYPE_GRAYFLOAT, 0, "gray.bu", 1, "gray.td", kToFloat, 4},
        {"KV4461QS gray8", 46, IMAGE_TYPE_GRAY8, 0, "gray.bu", 1, "gray.td", kAsIs, 1},
        {"KV4464 float", 32, IMAGE_TYPE_GRAYFLOAT, 0, "gray.bu", 1, "gray.td", kToFloat, 4},
        {"KV4462 rgb", 44, IMAGE_TYPE_RGB24, 0, "bgra.bu", 4, "bgra.td", kAsIs, 3},
        {"KV4463 hsl", 45, IMAGE_TYPE_HSL24, 0, "bgra.bu", 4, "bgra.td", kAsIs, 3},
        {"KV4465 8-bit camera", 43, IMAGE_TYPE_GRAY8, KVQSIM_DEPTH_8BIT, "gray.bu", 1, "gray.td", kAsIs, 1},
        {"KV4465 16-bit camera", 43, IMAGE_TYPE_GRAY16, 12, "gray16.bu", 2, "gray16.td", kAsIs, 2},
        {"KV447X gray8", 112, IMAGE_TYPE_GRAY8, 0, "gray.bu", 1, "gray.td", kAsIs, 1},
        {"KV447X gray16", 112, IMAGE_TYPE_GRAY16, 0, "gray.bu", 1, "gray.td", kTo16, 2},
        {"KV447X gray32", 112, IMAGE_TYPE_GRAY32, 0, "gray.bu", 1, "gray.td", kTo32, 4},
        {"KV447X float", 112, IMAGE_TYPE_GRAYFLOAT, 0, "gray.bu", 1, "gray.td", kToFloat, 4},
        {"KV447X rgb", 112, IMAGE_TYPE_RGB24, 0, "bgr24.bu", 3, "bgr24.td", kAsIs, 3},
        {"KV4470 hsl", 32896, IMAGE_TYPE_HSL24, 0, "bgr24.bu", 3, "bgr24.td", kAsIs, 3},
    };
    for (const GrabCase& c : cases) {
        SCOPED_TRACE(c.what);
        KvqBoardProfile b = SmallBoard(c.deviceType);
        if (c.cameraDepth) b.cameraDepth = c.cameraDepth;
        KvqSimAddBoard(c.what, &b);
        ASSERT_EQ(p.Open(c.what), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_ImageType(c.imageType), S_OK);
        const std::vector<uint8_t> picture = Media(c.picture);
        ASSERT_EQ(picture.size(), 64u * 48u * static_cast<size_t>(c.pictureBpp));
        KvqSimSetPicture(picture.data(), 64, 48, c.pictureBpp);
        std::vector<uint8_t> out;
        ASSERT_EQ(Grab(out, 64 * 48 * c.outBpp), S_OK) << p.Text();
        EXPECT_EQ(p.Text(), kSucceeded);
        EXPECT_TRUE(out == Expected(Media(c.reference), c.widen));
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}

TEST_F(KvaqnGrabTest, HalfScaleWithBothRowStrides)
{
    const std::vector<uint8_t> picture = Media("half.bu");
    const std::vector<uint8_t> expected = Media("half.td");
    ASSERT_EQ(picture.size(), 320u * 240u);
    for (long increment : {4L, 8L}) {
        SCOPED_TRACE(increment);
        KvqBoardProfile b = Profile(112);
        b.width[2] = increment;
        KvqSimAddBoard("KV-B", &b);
        ASSERT_EQ(p.Open("KV-B"), S_OK);
        ASSERT_EQ(p.src->put_HScale(50), S_OK);
        ASSERT_EQ(p.src->put_VScale(50), S_OK);
        EXPECT_EQ(p.Get(&IImageSource::get_OutputWidth), 320);
        EXPECT_EQ(p.Get(&IImageSource::get_OutputHeight), 240);
        KvqSimSetPicture(picture.data(), 320, 240, 1);
        std::vector<uint8_t> out;
        ASSERT_EQ(Grab(out, 320 * 240), S_OK) << p.Text();
        EXPECT_EQ(KvqSimLastStride(), increment == 4 ? 320 : 640);
        EXPECT_TRUE(out == expected);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}

TEST_F(KvaqnGrabTest, UnchangedSettingsAreSentOnce)
{
    OpenBoard("KV-A", SmallBoard(42));
    std::vector<uint8_t> out;
    ASSERT_EQ(Grab(out, 64 * 48), S_OK);
    ASSERT_EQ(Grab(out, 64 * 48), S_OK);
    // The frames were defined when the board opened.
    const Lines grab = {"GetCameraDepth", "Acquire 1 1 0", "GetFrameBuffer", "GetBytesPerPixel"};
    Lines twice = grab;
    twice.insert(twice.end(), grab.begin(), grab.end());
    EXPECT_EQ(TakeLog(), twice);

    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
    ASSERT_EQ(Grab(out, 64 * 48 * 2), S_OK);
    ASSERT_EQ(Grab(out, 64 * 48 * 2), S_OK);
    Lines changed = {"ReleaseFrame 1", "SetFrameFormat 0 0 64 48 100 100 0 0", "GetCameraDepth", "Acquire 1 3 0",
                     "GetFrameBuffer", "GetBytesPerPixel", "GetCameraDepth", "Acquire 1 3 0", "GetFrameBuffer",
                     "GetBytesPerPixel"};
    EXPECT_EQ(TakeLog(), changed);
    EXPECT_EQ(KvqSimFrameCount(), 2);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnGrabTest, CameraDepthDecidesTheGrayType)
{
    struct DepthCase {
        long depth;
        long imageType;
        bool failGetter;
        HRESULT hr;
        const char* text;
    };
    const DepthCase cases[] = {
        {KVQSIM_DEPTH_8BIT, IMAGE_TYPE_GRAY16, false, E_FAIL, kNeed8Text},
        {12, IMAGE_TYPE_GRAY8, false, E_FAIL, kNeed16Text},
        {KVQSIM_DEPTH_8BIT, IMAGE_TYPE_GRAY8, false, S_OK, kSucceeded},
        {12, IMAGE_TYPE_GRAY16, false, S_OK, kSucceeded},
        // A depth the control cannot tell never blocks a grab.
        {KVQSIM_DEPTH_8BIT, IMAGE_TYPE_GRAY8, true, S_OK, kSucceeded},
        {12, IMAGE_TYPE_GRAY16, true, S_OK, kSucceeded},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.depth);
        SCOPED_TRACE(c.imageType);
        KvqBoardProfile b = SmallBoard(43);
        b.cameraDepth = c.depth;
        KvqSimAddBoard("KV-E", &b);
        ASSERT_EQ(p.Open("KV-E"), S_OK);
        ASSERT_EQ(p.src->put_ImageType(c.imageType), S_OK);
        if (c.failGetter) KvqSimFailCall(kGetCameraDepth, 0, "no camera");
        std::vector<uint8_t> out;
        const size_t size = 64 * 48 * (c.imageType == IMAGE_TYPE_GRAY16 ? 2 : 1);
        EXPECT_EQ(Grab(out, size), c.hr);
        EXPECT_EQ(p.Text(), c.text);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}

TEST_F(KvaqnGrabTest, SampleSizeOfTheControlMustMatchTheCopy)
{
    // A 16-bit camera whose depth cannot be read, grabbed as 8-bit gray:
    // the copy would read 8-bit samples from 16-bit rows.
    KvqBoardProfile b = SmallBoard(43);
    b.cameraDepth = 12;
    OpenBoard("KV-E", b);
    KvqSimFailCall(kGetCameraDepth, 0, "no camera");
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48), kOutOfRange);
    EXPECT_EQ(p.Text(), kOutOfRangeText);
    EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xCD), out) << "nothing written";
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnGrabTest, FailingFrameFormatIsRetriedWithoutReleasingAgain)
{
    OpenBoard("KV-A", SmallBoard(42));
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY32), S_OK);
    KvqSimFailCall(kSetFrameFormat, 0, "frame memory exhausted");
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48 * 4), E_FAIL);
    EXPECT_EQ(p.Text(), "frame memory exhausted");
    EXPECT_EQ(TakeLog(), (Lines{"ReleaseFrame 1", "SetFrameFormat 0 0 64 48 100 100 0 0", "GetErrorText"}));
    EXPECT_EQ(KvqSimFrameCount(), 1);
    EXPECT_EQ(Grab(out, 64 * 48 * 4), S_OK);
    const Lines log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "SetFrameFormat 0 0 64 48 100 100 0 0");
    EXPECT_EQ(KvqSimFrameCount(), 2);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnGrabTest, ControlFailuresOfAGrabPassTheirText)
{
    OpenBoard("KV-A", SmallBoard(42));
    for (int slot : {kAcquire, kGetFrameBuffer, kGetBytesPerPixel}) {
        const std::string text = "grab step " + std::to_string(slot);
        KvqSimFailCall(slot, 0, text.c_str());
        std::vector<uint8_t> out;
        EXPECT_EQ(Grab(out, 64 * 48), kControlError) << slot;
        EXPECT_EQ(p.Text(), text);
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnGrabTest, AnImageTypeOfSeveralBitsFailsAtTheGrab)
{
    OpenBoard("KV-A", SmallBoard(42));
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY8 | IMAGE_TYPE_GRAY16), S_OK);
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48), E_FAIL);
    EXPECT_EQ(p.Text(), kBadImageIndexText);
    // The board's frame stays defined and usable.
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(KvqSimFrameCount(), 2);
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY8), S_OK);
    EXPECT_EQ(Grab(out, 64 * 48), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// After a released frame whose successor the board refused, the record is
// not applied: the next grab defines a frame again, also when the host put
// the previous value back.
TEST_F(KvaqnGrabTest, ARefusedFrameFormatDoesNotStopGrabbing)
{
    OpenBoard("KV-B", SmallBoard(112));
    std::vector<uint8_t> out;
    ASSERT_EQ(Grab(out, 64 * 48), S_OK);
    ASSERT_EQ(p.src->put_FrameWidth(32), S_OK);
    KvqSimFailCall(kSetFrameFormat, 0, "frame memory exhausted");
    EXPECT_EQ(Grab(out, 32 * 48), E_FAIL);
    ASSERT_EQ(p.src->put_FrameWidth(64), S_OK);
    KvqSimClearLog();
    EXPECT_EQ(Grab(out, 64 * 48), S_OK) << p.Text();
    const Lines log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "SetFrameFormat 0 0 64 48 100 100 0 1");
    EXPECT_EQ(Grab(out, 64 * 48), S_OK) << p.Text();
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// A cell the board's row of the table does not support, reached through a
// settings file (the setter refuses the type): E_FAIL with text 421 at the
// grab, the frame defined before stays.
TEST_F(KvaqnGrabTest, AnUnsupportedTableCellFailsAtTheGrab)
{
    OpenBoard("KV-E", SmallBoard(43));
    MemoryStream* saved = MemoryStream::Create();
    ASSERT_EQ(p.src->SaveSettings(saved), S_OK);
    std::vector<uint8_t> bytes = saved->Data();
    saved->Release();
    const int32_t gray32 = IMAGE_TYPE_GRAY32;
    memcpy(bytes.data() + 44 + 24, &gray32, 4);
    MemoryStream* in = MemoryStream::Create();
    in->SetData(bytes);
    ASSERT_EQ(p.src->LoadSettings(in), S_OK) << p.Text();
    in->Release();
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY32);
    KvqSimClearLog();
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48 * 4), E_FAIL);
    EXPECT_EQ(p.Text(), kBadImageIndexText);
    EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xCD), out) << "nothing written";
    EXPECT_EQ(TakeLog(), Lines{}) << "no frame released or defined";
    EXPECT_EQ(KvqSimFrameCount(), 2);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// A fixed-size board that scales in hardware up to 200 % delivers the scaled
// frame: its rows hold the scaled width and its frame the scaled rows. The
// buffer matches ffmpeg's scaling of the picture, exported top-down.
TEST_F(KvaqnGrabTest, FixedSizeBoardScalesUpToItsLimit)
{
    struct Case {
        long hScale, vScale;
        const char* picture;  // the scaled frame the board delivers, bottom-up
        const char* reference;
        long width, height;
    };
    const Case cases[] = {
        {200, 150, "up200x150.bu", "up200x150.td", 128, 72},
        {150, 200, "up150x200.bu", "up150x200.td", 96, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hScale << " % by " << c.vScale << " %");
        KvqBoardProfile b = SmallBoard(42);
        b.hardwareScaling = 1;
        const long limits[4] = {25, 200, 25, 100};
        memcpy(b.hScale, limits, sizeof(limits));
        memcpy(b.vScale, limits, sizeof(limits));
        KvqSimAddBoard("KV-S", &b);
        ASSERT_EQ(p.Open("KV-S"), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_HScale(c.hScale), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_VScale(c.vScale), S_OK) << p.Text();
        EXPECT_EQ(p.Get(&IImageSource::get_HScale), c.hScale);
        EXPECT_EQ(p.Get(&IImageSource::get_VScale), c.vScale);
        ASSERT_EQ(p.Get(&IImageSource::get_OutputWidth), c.width);
        ASSERT_EQ(p.Get(&IImageSource::get_OutputHeight), c.height);
        const std::vector<uint8_t> picture = Media(c.picture);
        ASSERT_EQ(picture.size(), static_cast<size_t>(c.width * c.height));
        KvqSimSetPicture(picture.data(), c.width, c.height, 1);
        std::vector<uint8_t> out;
        ASSERT_EQ(Grab(out, static_cast<size_t>(c.width * c.height)), S_OK) << p.Text();
        EXPECT_EQ(KvqSimLastStride(), c.width);
        EXPECT_EQ(KvqSimLastRows(), c.height);
        EXPECT_TRUE(out == Media(c.reference));
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}

// A variable-size board keeps rows of the unscaled width in a frame of the
// unscaled height: a scale above 100 % (its limits allow 200 %) is taken by
// the setters and refused at the grab, which leaves the host's buffer as it
// was. The frame stays usable.
TEST_F(KvaqnGrabTest, UnscaledRowsHoldNoMoreThanTheUnscaledFrame)
{
    struct Case {
        long hScale, vScale, width, height;
    };
    const Case cases[] = {{150, 100, 96, 48}, {100, 150, 64, 72}, {200, 200, 128, 96}};
    KvqBoardProfile b = SmallBoard(112);
    b.hScale[1] = b.vScale[1] = 200;
    OpenBoard("KV447X-0", b);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hScale << " % by " << c.vScale << " %");
        ASSERT_EQ(p.src->put_HScale(c.hScale), S_OK) << p.Text();
        ASSERT_EQ(p.src->put_VScale(c.vScale), S_OK) << p.Text();
        ASSERT_EQ(p.Get(&IImageSource::get_OutputWidth), c.width);
        ASSERT_EQ(p.Get(&IImageSource::get_OutputHeight), c.height);
        std::vector<uint8_t> out;
        EXPECT_EQ(Grab(out, static_cast<size_t>(c.width * c.height)), kOutOfRange);
        EXPECT_EQ(p.Text(), kOutOfRangeText);
        EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xCD)) << "nothing written";
        EXPECT_EQ(KvqSimLastStride(), 64) << "the control's rows hold the unscaled width";
    }
    ASSERT_EQ(p.src->put_HScale(100), S_OK);
    ASSERT_EQ(p.src->put_VScale(100), S_OK);
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48), S_OK) << p.Text();
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// A board without scaling has its output be the frame, and the host sizes
// its buffer by the frame: a scale a settings file left in the record is
// loaded, and refused at the grab without a byte written.
TEST_F(KvaqnGrabTest, WithoutScalingNoOutputExceedsTheFrame)
{
    OpenBoard("KV-A", SmallBoard(42));
    long caps = 0;
    ASSERT_EQ(p.src->get_SourceCaps(&caps), S_OK);
    ASSERT_EQ(caps & SRCCAP_SCALING, 0);
    MemoryStream* saved = MemoryStream::Create();
    ASSERT_EQ(p.src->SaveSettings(saved), S_OK);
    std::vector<uint8_t> bytes = saved->Data();
    saved->Release();
    const int32_t scale = 200;
    memcpy(bytes.data() + 44 + 16, &scale, 4);
    MemoryStream* in = MemoryStream::Create();
    in->SetData(bytes);
    ASSERT_EQ(p.src->LoadSettings(in), S_OK) << p.Text();
    in->Release();
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 64 * 48), kOutOfRange);
    EXPECT_EQ(p.Text(), kOutOfRangeText);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xCD)) << "nothing written";
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// Scales set on a large frame stay when the frame is made small: the output
// then lies below the minimum frame size, and the grab answers what the
// control answers, writing nothing when it refuses.
TEST_F(KvaqnGrabTest, OutputBelowTheMinimumSizeIsGrabbedAsTheControlLaysIt)
{
    OpenBoard("KV-B", Profile(112));  // width minimum 16, rows of the unscaled width
    ASSERT_EQ(p.src->put_FrameWidth(1024), S_OK);
    ASSERT_EQ(p.src->put_HScale(25), S_OK);
    ASSERT_EQ(p.src->put_FrameWidth(16), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(768), S_OK);
    ASSERT_EQ(p.src->put_VScale(25), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(20), S_OK);
    ASSERT_EQ(p.Get(&IImageSource::get_OutputWidth), 4);
    ASSERT_EQ(p.Get(&IImageSource::get_OutputHeight), 5);

    // A picture the control's frame does not hold: the control's answer.
    const uint8_t wrong[6 * 5] = {};
    KvqSimSetPicture(wrong, 6, 5, 1);
    std::vector<uint8_t> out;
    EXPECT_EQ(Grab(out, 4 * 5), kControlError);
    EXPECT_EQ(p.Text(), "The picture does not fit the frame.");
    EXPECT_EQ(out, std::vector<uint8_t>(4 * 5, 0xCD)) << "nothing written";

    // Bottom-up rows of 4 pixels, each in a row of 16 bytes in the frame.
    uint8_t rows[4 * 5];
    for (int i = 0; i < 4 * 5; ++i) rows[i] = static_cast<uint8_t>(10 + i);
    KvqSimSetPicture(rows, 4, 5, 1);
    ASSERT_EQ(Grab(out, 4 * 5), S_OK) << p.Text();
    EXPECT_EQ(KvqSimLastStride(), 16);
    std::vector<uint8_t> topDown;
    for (int y = 4; y >= 0; --y) topDown.insert(topDown.end(), rows + 4 * y, rows + 4 * y + 4);
    EXPECT_EQ(out, topDown);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}
