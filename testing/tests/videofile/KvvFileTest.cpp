// The ".kvv" file classes on their own: the writer (whose output the Python
// reader and ffmpeg check afterwards), the reader's sequence, loop and index
// rules, every error code and text, and damaged files.
#include <gtest/gtest.h>
#include "KvvTestSupport.h"
#include "ModalDriver.h"
#include "TestWindow.h"
#include "CKvvFile.h"
#include "CWinFile.h"
#include "CcGrayImage256.h"
#include "Cc24BitRGBImage.h"
#include "Cc24BitHSLImage.h"
#include <memory>

using namespace kvvtest;

namespace {

// A relative folder, so the output lands under whatever directory the test program is started
// from.
const char kOut[] = "videofile-out";

std::string Out(const std::string& name)
{
    // Called on every use; the call simply fails when the folder already exists, and that result
    // is ignored on purpose. Files are not removed afterwards, so each test needs its own file
    // name to keep its output from being overwritten.
    CreateDirectoryA(kOut, nullptr);
    return std::string(kOut) + "\\" + name;
}

// Builds a blank image of the wanted pixel type: 0 is gray, 3 is RGB, and any other value gives
// HSL (the tests pass 6). The caller owns the result.
std::unique_ptr<CcImage> MakeImage(int type, int width, int height)
{
    std::unique_ptr<CcImage> image;
    if (type == 0) image.reset(new CcGrayImage256());
    else if (type == 3) image.reset(new Cc24BitRGBImage());
    else image.reset(new Cc24BitHSLImage());
    // CreateBlank takes the height before the width, the reverse of this helper's own order.
    // EXPECT is used because an ASSERT macro returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_EQ(image->CreateBlank(height, width, 0, ""), 0);
    return image;
}

// Copies the pixels out so that whole frames can be compared with ==. The size is taken on trust:
// it must be no larger than the image's pixel buffer, since nothing here checks it.
std::vector<uint8_t> Bits(CcImage* image, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(image->GetBits());
    return std::vector<uint8_t>(p, p + size);
}

// Fetching the text also resets the stored code to 0, so call this once, directly after the call
// under test. A second call yields "The last method call succeeded."
std::string Text(CKvvFile& f)
{
    char buffer[500];
    f.GetErrorText(buffer, sizeof(buffer));
    return buffer;
}

// The header of a file as the layout stores it (for mutations).
struct Layout {
    // The complete file image, header and frames. The Put methods do no bounds check, so the
    // vector must already reach past the offset, and a mutation that shortens it has to come after
    // any Put to the part cut off.
    std::vector<uint8_t> bytes;
    // memcpy stores the value in the machine's own byte order, little-endian on Windows, and works
    // at any offset whatever its alignment.
    void Put32(size_t offset, int32_t v) { memcpy(bytes.data() + offset, &v, 4); }
    void Put16(size_t offset, int16_t v) { memcpy(bytes.data() + offset, &v, 2); }
};

}  // namespace

TEST(KvvWriter, WritesTestsrcFramesThatReadBack)
{
    // The frames come from ffmpeg's testsrc (bottom row first); the Python
    // reader and ffmpeg check the written files in a later step.
    struct Case { const char* name; int type; int width; int height; int frames; };
    const Case cases[] = {{"writer-gray", 0, 80, 60, 10}, {"writer-rgb", 3, 64, 48, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes per frame with no row padding: 80 x 60 x 1 = 4800 for gray, 64 x 48 x 3 = 9216 for
        // RGB.
        const size_t size = static_cast<size_t>(c.width) * c.height * (c.type == 0 ? 1 : 3);
        auto frames = Frames(std::string(c.name) + ".raw", size);
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
        // Guards the comparison further down: if neighbouring frames were identical, a reader that
        // kept returning the same one could still pass.
        ASSERT_NE(frames[0], frames[1]);

        const std::string path = Out(std::string(c.name) + ".kvv");
        CKvvFile w;
        ASSERT_EQ(w.Create(path.c_str(), c.type, c.width, c.height), 0);
        EXPECT_TRUE(w.IsWriting());
        EXPECT_FALSE(w.IsReading());
        auto image = MakeImage(c.type, c.width, c.height);
        const DWORD started = GetTickCount();
        for (const auto& f : frames) {
            // One image object is refilled for every frame, so the read-back also shows that
            // AddFrame stores the pixels as they are at the time of the call.
            memcpy(image->GetBits(), f.data(), size);
            ASSERT_EQ(w.AddFrame(image.get()), 0);
            // Spaces the frames out in time; without it the steps could round down to a period of
            // 0.
            Sleep(20);
        }
        const DWORD elapsed = GetTickCount() - started;
        int count = 0;
        EXPECT_EQ(w.GetFrameCount(&count), 0);
        EXPECT_EQ(count, c.frames);
        // The writer must be closed before the same path is opened for reading, because the reader
        // asks for exclusive access.
        ASSERT_EQ(w.Close(), 0);
        EXPECT_FALSE(w.IsWriting());

        CKvvFile r;
        ASSERT_EQ(r.Open(path.c_str()), 0);
        // The -1 start values differ from every expected result, so a getter that reports success
        // without storing anything is noticed.
        int width = 0, height = 0, type = -1, period = -1;
        EXPECT_EQ(r.GetFrameSize(&width, &height), 0);
        EXPECT_EQ(r.GetImageType(&type), 0);
        EXPECT_EQ(r.GetFrameCount(&count), 0);
        EXPECT_EQ(r.GetFramePeriod(&period), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(count, c.frames);
        // Mean over the frame count of (last - first) of steps of at least
        // 20 ms: positive, and no more than the writing took (a loaded
        // machine makes the steps longer, never shorter).
        EXPECT_GT(period, 0);
        // The 16 allows for the coarse step of GetTickCount. For ten frames the nominal span is 9
        // x 20 = 180 ms, giving a period of 18, while elapsed also covers the sleep after the last
        // frame and so comes to about 200 ms, a limit near 21.
        EXPECT_LE(period, static_cast<int>(elapsed + 16) / c.frames);
        CcImage* read = nullptr;
        ASSERT_EQ(r.CreateImage(&read), 0);
        // The image made by CreateImage belongs to the caller, so it is handed to a smart pointer
        // before anything else can leave the test.
        std::unique_ptr<CcImage> own(read);
        for (int i = 0; i < c.frames; ++i) {
            // Index -1 means the next frame in sequence, starting at frame 0 after Open.
            ASSERT_EQ(r.ReadFrame(read, -1), 0) << i;
            EXPECT_EQ(Bits(read, size), frames[static_cast<size_t>(i)]) << "frame " << i;
        }
    }
}

TEST(KvvWriter, PeriodIsTheMeanOverTheFrameCount)
{
    // Three frames about 40 ms apart: (last - first) / 3, not / 2.
    const std::string path = Out("period.kvv");
    CKvvFile w;
    ASSERT_EQ(w.Create(path.c_str(), 0, 8, 2), 0);
    auto image = MakeImage(0, 8, 2);
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(w.AddFrame(image.get()), 0);
        // No sleep follows the last frame, so the outer time measured around the loop stays close
        // to the span from first to last frame.
        if (i < 2) Sleep(40);
    }
    QueryPerformanceCounter(&t1);
    int period = -1;
    // The period can be asked for while still writing; the value is kept to compare with the one
    // stored in the file.
    ASSERT_EQ(w.GetFramePeriod(&period), 0);
    const double outerMs = (t1.QuadPart - t0.QuadPart) * 1000.0 / f.QuadPart;
    EXPECT_LE(period * 3, outerMs + 1);
    // The period is in whole milliseconds, so multiplying back by 3 can lose almost 3 ms. A span
    // of 80 ms gives 80 / 3 = 26, and 26 x 3 = 78, which still passes the limit of 77.
    EXPECT_GE(period * 3, 80 - 3);
    // Tells the two divisors apart: with an outer time of 80 ms the limit is 80 / 2 - 5 = 35.
    // Dividing by the count gives 26 and passes; dividing by count - 1 would give 40 and fail.
    EXPECT_LT(period, outerMs / 2 - 5) << "divided by count - 1";
    ASSERT_EQ(w.Close(), 0);
    auto bytes = ReadFileBytes(path);
    // A 96-byte header, then 8 x 2 = 16 bytes for each frame with nothing between them.
    ASSERT_EQ(bytes.size(), 96u + 3 * 16);
    int32_t stored;
    // The period is the 32-bit field at offset 16 of the header.
    memcpy(&stored, bytes.data() + 16, 4);
    EXPECT_EQ(stored, period);
}

TEST(KvvWriter, OneFrameHasPeriodZeroAndLoopsOnItself)
{
    const std::string path = Out("one.kvv");
    CKvvFile w;
    ASSERT_EQ(w.Create(path.c_str(), 0, 4, 1), 0);
    auto image = MakeImage(0, 4, 1);
    memcpy(image->GetBits(), "\x01\x02\x03\x04", 4);
    ASSERT_EQ(w.AddFrame(image.get()), 0);
    ASSERT_EQ(w.Close(), 0);

    CKvvFile r;
    ASSERT_EQ(r.Open(path.c_str()), 0);
    int period = -1;
    EXPECT_EQ(r.GetFramePeriod(&period), 0);
    // With a single frame, first and last are the same moment, so the mean is 0 / 1 = 0.
    EXPECT_EQ(period, 0);
    ASSERT_EQ(r.SetLoop(1), 0);
    auto read = MakeImage(0, 4, 1);
    for (int i = 0; i < 4; ++i) {
        // Clearing the buffer before each read keeps pixels left by the previous pass from
        // satisfying the comparison.
        memset(read->GetBits(), 0, 4);
        ASSERT_EQ(r.ReadFrame(read.get(), -1), 0) << i;
        EXPECT_EQ(memcmp(read->GetBits(), "\x01\x02\x03\x04", 4), 0);
    }
}

TEST(KvvWriter, ArgumentAndModeErrors)
{
    const std::string path = Out("errors.kvv");
    const std::string badDir = Out("no-such-folder\\x.kvv");
    // The code is kept positive so that it can serve as an index into KvvErrorTexts; the methods
    // return it negated.
    struct Case { const char* what; const char* path; int type, width, height, code; };
    // Each row breaks one argument and leaves the others valid, so the code can only come from
    // that argument. Width 6 is refused although 4 and 8 are accepted by other tests. In the last
    // row the parent folder does not exist, and creating a file does not create its folder.
    const Case creates[] = {
        {"null path", nullptr, 0, 8, 8, 1},
        {"type 1", path.c_str(), 1, 8, 8, 10},
        {"type -1", path.c_str(), -1, 8, 8, 10},
        {"width 6", path.c_str(), 0, 6, 8, 11},
        {"width 0", path.c_str(), 0, 0, 8, 11},
        {"width -4", path.c_str(), 3, -4, 8, 11},
        {"height 0", path.c_str(), 0, 8, 0, 12},
        {"height -1", path.c_str(), 6, 8, -1, 12},
        {"missing folder", badDir.c_str(), 0, 8, 8, 3},
    };
    for (const Case& c : creates) {
        CKvvFile f;
        EXPECT_EQ(f.Create(c.path, c.type, c.width, c.height), -c.code) << c.what;
        EXPECT_EQ(Text(f), KvvErrorTexts[c.code]) << c.what;
        EXPECT_FALSE(f.IsWriting()) << c.what;
    }

    // Nothing open.
    CKvvFile f;
    int v = 0, w = 0;
    CcImage* out = nullptr;
    auto gray = MakeImage(0, 8, 8);
    // Close has its own code for "nothing open", 5, whereas the other calls in this group report
    // 13.
    EXPECT_EQ(f.Close(), -5);
    EXPECT_EQ(f.GetFrameCount(&v), -13);
    EXPECT_EQ(f.GetFrameSize(&v, &w), -13);
    EXPECT_EQ(f.GetImageType(&v), -13);
    EXPECT_EQ(f.GetFramePeriod(&v), -13);
    EXPECT_EQ(f.SetLoop(1), -13);
    EXPECT_EQ(f.ResetTiming(), -13);
    EXPECT_EQ(f.ReadFrame(gray.get(), -1), -13);
    EXPECT_EQ(f.AddFrame(gray.get()), -13);
    EXPECT_EQ(f.CreateImage(&out), -13);
    // A null out pointer is tested first.
    EXPECT_EQ(f.GetFrameCount(nullptr), -1);
    EXPECT_EQ(f.GetFrameSize(&v, nullptr), -1);
    EXPECT_EQ(f.CreateImage(nullptr), -1);
    EXPECT_EQ(f.ReadFrame(nullptr, -1), -1);
    EXPECT_EQ(f.AddFrame(nullptr), -1);
    EXPECT_EQ(f.Open(nullptr), -1);

    // Write mode: reads refused; images must match the file's type and size.
    ASSERT_EQ(f.Create(path.c_str(), 0, 8, 8), 0);
    EXPECT_EQ(f.ReadFrame(gray.get(), -1), -15);
    // Same 8 x 8 size as the file, so only the pixel type is wrong; the next image is gray again,
    // so only its size is wrong.
    auto rgb = MakeImage(3, 8, 8);
    EXPECT_EQ(f.AddFrame(rgb.get()), -10);
    auto small = MakeImage(0, 4, 8);
    EXPECT_EQ(f.AddFrame(small.get()), -18);
    EXPECT_EQ(Text(f), "The dimensions of the source and destination images sizes are not equal.");
    // Never given a CreateBlank, so it has no pixels. That is reported as 16 rather than as a size
    // mismatch.
    CcGrayImage256 empty;
    EXPECT_EQ(f.AddFrame(&empty), -16);
    EXPECT_EQ(f.AddFrame(gray.get()), 0);
    ASSERT_EQ(f.Close(), 0);
    // Only the accepted frame is in the file: 96 + 8 x 8 = 160 bytes. The refused calls before it
    // added nothing and did not end the writing.
    EXPECT_EQ(ReadFileBytes(path).size(), 96u + 64);

    // Read mode: writes refused.
    ASSERT_EQ(f.Open(path.c_str()), 0);
    EXPECT_EQ(f.AddFrame(gray.get()), -14);
    EXPECT_EQ(f.ReadFrame(rgb.get(), -1), -10);
    EXPECT_EQ(f.ReadFrame(small.get(), -1), -18);
    EXPECT_EQ(f.ReadFrame(&empty, -1), -16);
}

TEST(KvvReader, SequenceEndLoopAndIndex)
{
    // The file was written by the independent Python writer.
    const size_t size = 80 * 60;
    auto frames = Frames("gray.raw", size);
    ASSERT_EQ(frames.size(), 12u);
    CKvvFile f;
    ASSERT_EQ(f.Open(Media("gray.kvv").c_str()), 0);
    EXPECT_TRUE(f.IsReading());
    int count = 0, period = 0;
    EXPECT_EQ(f.GetFrameCount(&count), 0);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(f.GetFramePeriod(&period), 0);
    EXPECT_EQ(period, 40);
    CcImage* raw = nullptr;
    ASSERT_EQ(f.CreateImage(&raw), 0);
    std::unique_ptr<CcImage> image(raw);
    // CreateImage picks the image class from the type stored in the file, so the caller need not
    // know it beforehand.
    EXPECT_EQ(image->GetPixelType(), 0);

    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
        EXPECT_EQ(Bits(image.get(), size), frames[static_cast<size_t>(i)]) << i;
    }
    // End of the stream once, then frame 0 again.
    EXPECT_EQ(f.ReadFrame(image.get(), -1), -25);
    EXPECT_EQ(Text(f), "Then end of the stream has been reached.");
    EXPECT_EQ(Text(f), "The last method call succeeded.");
    ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[0]);

    // An explicit index reads that frame and moves the sequence on from it.
    ASSERT_EQ(f.ReadFrame(image.get(), 7), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[7]);
    ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[8]);
    // A wrong-sized image leaves the position as it was.
    auto other = MakeImage(0, 80, 61);
    EXPECT_EQ(f.ReadFrame(other.get(), -1), -18);
    ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[9]);
    // Out-of-range indexes: code 21 and back to frame 0.
    for (int bad : {12, -2, 1000000}) {
        // 12 is the first index past the end of a 12-frame file, and -2 shows that only -1 has the
        // special meaning "next"; other negative values are range errors.
        EXPECT_EQ(f.ReadFrame(image.get(), bad), -21) << bad;
        EXPECT_EQ(Text(f), "The supplied image index is out of range. ");
    }
    ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[0]);

    // Looping: frame 0 follows the last frame without an error.
    ASSERT_EQ(f.SetLoop(1), 0);
    // Reading the last frame by index puts the sequence at the end, so the next -1 read has to
    // wrap.
    ASSERT_EQ(f.ReadFrame(image.get(), 11), 0);
    ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
    EXPECT_EQ(Bits(image.get(), size), frames[0]);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_FALSE(f.IsReading());
    EXPECT_EQ(f.Close(), -5);
    EXPECT_EQ(Text(f), "A video file is not currently loaded.");
}

TEST(KvvReader, CreatesImagesOfEachType)
{
    struct Case { const char* file; int type; int width; int height; };
    // The odd.kvv entry is 30 pixels wide, a frame of 30 x 20 = 600 bytes. It checks that the
    // reader copes with a width that is not a multiple of 4 and that its rows are compared without
    // padding.
    const Case cases[] = {{"gray.kvv", 0, 80, 60}, {"rgb.kvv", 3, 64, 48}, {"hsl.kvv", 6, 64, 48}, {"odd.kvv", 0, 30, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CKvvFile f;
        ASSERT_EQ(f.Open(Media(c.file).c_str()), 0);
        CcImage* raw = nullptr;
        ASSERT_EQ(f.CreateImage(&raw), 0);
        std::unique_ptr<CcImage> image(raw);
        EXPECT_EQ(image->GetPixelType(), c.type);
        int h = 0, w = 0;
        // GetSize on an image gives the height first, while GetFrameSize on a file gives the width
        // first.
        image->GetSize(&h, &w);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_EQ(f.ReadFrame(image.get(), -1), 0);
        const size_t size = static_cast<size_t>(c.width) * c.height * (c.type == 0 ? 1 : 3);
        // Drops the four characters of ".kvv" to find the matching raw file: "gray.kvv" becomes
        // "gray.raw".
        auto frames = Frames(std::string(c.file, strlen(c.file) - 4) + ".raw", size);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(Bits(image.get(), size), frames[0]);
    }
}

TEST(KvvReader, ErrorTextIsAlwaysTerminated)
{
    CKvvFile f;
    EXPECT_EQ(f.Open("videofile-media\\missing.kvv"), -4);
    char small[11];
    memset(small, 'Z', sizeof(small));
    // The buffer has 11 bytes but only 10 are declared. Nine characters and the terminator fit,
    // which cuts the text to "The named", and the eleventh byte must keep its 'Z' to show that
    // nothing was written past the declared size.
    EXPECT_EQ(f.GetErrorText(small, 10), 0);
    EXPECT_EQ(std::string(small), "The named");
    EXPECT_EQ(small[10], 'Z');
    // The text was handed out once: the code is back to 0.
    EXPECT_EQ(Text(f), "The last method call succeeded.");
    EXPECT_EQ(f.GetErrorText(nullptr, 10), -1);
}

TEST(KvvReader, ExclusiveOpen)
{
    // The file is opened with share mode 0: a second reader cannot open it.
    CKvvFile a, b;
    ASSERT_EQ(a.Open(Media("single.kvv").c_str()), 0);
    // A file that is in use gives the same code, 4, as a file that does not exist. The failed Open
    // leaves the object usable, as the second attempt below shows.
    EXPECT_EQ(b.Open(Media("single.kvv").c_str()), -4);
    EXPECT_EQ(Text(b), KvvErrorTexts[4]);
    a.Close();
    EXPECT_EQ(b.Open(Media("single.kvv").c_str()), 0);
}

TEST(KvvReader, DamagedFilesFailCleanly)
{
    // Mutations of a good 3-frame gray file (32 x 4), each with the code it must give.
    const int W = 32, H = 4;
    std::vector<std::vector<uint8_t>> frames;
    // The frames are filled with 10, 20 and 30, so a frame read from the wrong position shows up
    // in the comparison.
    for (int i = 0; i < 3; ++i) frames.emplace_back(static_cast<size_t>(W * H), static_cast<uint8_t>(10 * (i + 1)));
    Layout good;
    // The header is 56 bytes of the format's own fields followed by a 40-byte BITMAPINFOHEADER.
    // Fields not set below stay 0.
    good.bytes.assign(96, 0);
    memcpy(good.bytes.data(), "KVV ", 4);
    good.Put32(4, 1);
    good.Put32(8, 0);
    good.Put32(12, 3);
    good.Put32(16, 40);
    // From here on the offsets are those of the BITMAPINFOHEADER: its own size (40), width,
    // height, planes, bit count, image size at 76 and colours used at 88.
    good.Put32(56, 40);
    good.Put32(60, W);
    good.Put32(64, H);
    good.Put16(68, 1);
    good.Put16(70, 8);
    good.Put32(76, W * H);
    good.Put32(88, 256);
    for (auto& fr : frames) good.bytes.insert(good.bytes.end(), fr.begin(), fr.end());

    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below may not capture. They can still use W and
        // H because those are constants whose values are known at compile time.
        void (*mutate)(Layout&);
        int openCode;     // 0: opens
        int readsOk;      // frames that read back before the failure
        int readCode;     // code of the first failing sequential read
    };
    // Each row starts from the good file of 96 + 3 x 128 = 480 bytes. In the overflow row 65536 x
    // 65536 is 2^32, which wraps to 0 in 32 bits and would then match the stored size of 0. In the
    // huge row 40000 x 40000 = 1600000000 still fits in 32 bits, so only the comparison with the
    // file's length can refuse it. A frame count that is too large is not an Open error; it
    // surfaces as code 23 when the missing frame is read.
    const Case cases[] = {
        {"good", [](Layout&) {}, 0, 3, 25},
        {"magic", [](Layout& l) { l.bytes[3] = 'X'; }, 7, 0, 0},
        {"zero header (writer never closed)", [](Layout& l) { memset(l.bytes.data(), 0, 56); }, 7, 0, 0},
        {"type 1", [](Layout& l) { l.Put32(8, 1); }, 7, 0, 0},
        {"type 7", [](Layout& l) { l.Put32(8, 7); }, 7, 0, 0},
        {"type -1", [](Layout& l) { l.Put32(8, -1); }, 7, 0, 0},
        {"count -1", [](Layout& l) { l.Put32(12, -1); }, 7, 0, 0},
        {"type 3 with 8 bits", [](Layout& l) { l.Put32(8, 3); }, 8, 0, 0},
        {"bit count 24 for gray", [](Layout& l) { l.Put16(70, 24); }, 8, 0, 0},
        {"bit count 0", [](Layout& l) { l.Put16(70, 0); }, 8, 0, 0},
        {"width 0", [](Layout& l) { l.Put32(60, 0); }, 8, 0, 0},
        {"width -32", [](Layout& l) { l.Put32(60, -32); l.Put32(76, 128); }, 8, 0, 0},
        {"height 0", [](Layout& l) { l.Put32(64, 0); }, 8, 0, 0},
        {"height -4 (top-down)", [](Layout& l) { l.Put32(64, -4); }, 8, 0, 0},
        {"size image + 1", [](Layout& l) { l.Put32(76, W * H + 1); }, 8, 0, 0},
        {"size image - 1", [](Layout& l) { l.Put32(76, W * H - 1); }, 8, 0, 0},
        {"size image 0", [](Layout& l) { l.Put32(76, 0); }, 8, 0, 0},
        {"width x height overflows 32 bits", [](Layout& l) { l.Put32(60, 65536); l.Put32(64, 65536); l.Put32(76, 0); }, 8, 0, 0},
        {"huge frame, consistent header", [](Layout& l) { l.Put32(60, 40000); l.Put32(64, 40000); l.Put32(76, 1600000000); }, 8, 0, 0},
        {"frame larger than the file", [](Layout& l) { l.Put32(60, 400); l.Put32(76, 400 * H); }, 8, 0, 0},
        {"cut inside the header", [](Layout& l) { l.bytes.resize(30); }, 6, 0, 0},
        {"cut inside the format", [](Layout& l) { l.bytes.resize(70); }, 8, 0, 0},
        {"empty file", [](Layout& l) { l.bytes.clear(); }, 6, 0, 0},
        {"cut inside the last frame", [](Layout& l) { l.bytes.resize(l.bytes.size() - 5); }, 0, 2, 23},
        {"count larger than the frames", [](Layout& l) { l.Put32(12, 1000); }, 0, 3, 23},
        {"count 0", [](Layout& l) { l.Put32(12, 0); }, 0, 0, 25},
        {"negative period", [](Layout& l) { l.Put32(16, -5); }, 0, 3, 25},
    };
    // Must exist before the first Open, so that a message box raised by any of the cases is
    // recorded.
    MessageBoxCatcher boxes;
    const std::string path = Out("damaged.kvv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout l = good;
        c.mutate(l);
        // Every case rewrites the same path. This works because the CKvvFile of the previous pass
        // was destroyed at the end of its loop body, also after a continue, and so no longer holds
        // the file.
        ASSERT_TRUE(WriteFileBytes(path, l.bytes));
        CKvvFile f;
        const int r = f.Open(path.c_str());
        EXPECT_EQ(r, -c.openCode);
        EXPECT_EQ(Text(f), KvvErrorTexts[c.openCode]);
        if (r != 0) {
            EXPECT_FALSE(f.IsReading());
            // A deliberately invalid, non-null value that must not be used as a pointer; the call
            // is expected to fail because no file is open.
            CcImage* none = reinterpret_cast<CcImage*>(1);
            EXPECT_EQ(f.CreateImage(&none), -13);
            continue;
        }
        CcImage* raw = nullptr;
        ASSERT_EQ(f.CreateImage(&raw), 0);
        std::unique_ptr<CcImage> image(raw);
        for (int i = 0; i < c.readsOk; ++i) {
            ASSERT_EQ(f.ReadFrame(image.get(), -1), 0) << i;
            EXPECT_EQ(Bits(image.get(), W * H), frames[static_cast<size_t>(i)]);
        }
        // One read more than the good frames. For an undamaged file this is the ordinary end of
        // the stream, code 25.
        EXPECT_EQ(f.ReadFrame(image.get(), -1), -c.readCode);
        EXPECT_EQ(Text(f), KvvErrorTexts[c.readCode]);
    }
    // Handles pending window messages for a moment, so that a box appearing late is still caught.
    // The message on the next line indexes the list only when the check fails, that is, when there
    // is at least one entry.
    TestWindow::Pump(50);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
}

TEST(KvvReader, OpenWhileOpenClosesFirstAndWriterGetsItsHeader)
{
    // Opening while a written file is open finishes that file first.
    const std::string a = Out("first.kvv");
    CKvvFile f;
    ASSERT_EQ(f.Create(a.c_str(), 3, 4, 2), 0);
    auto image = MakeImage(3, 4, 2);
    ASSERT_EQ(f.AddFrame(image.get()), 0);
    ASSERT_EQ(f.Open(Media("single.kvv").c_str()), 0);
    // Read while f is still alive, so the finished header must come from the Open call and not
    // from the destructor. The size is 96 + 4 x 2 x 3 = 120 bytes.
    auto bytes = ReadFileBytes(a);
    ASSERT_EQ(bytes.size(), 96u + 24);
    EXPECT_EQ(memcmp(bytes.data(), "KVV ", 4), 0);
    int32_t count;
    memcpy(&count, bytes.data() + 12, 4);
    EXPECT_EQ(count, 1);
}

TEST(KvvWriter, DestructionFinishesAWrittenFile)
{
    const std::string path = Out("destroyed.kvv");
    {
        // The inner scope ends without a Close, leaving the destructor to write the header and
        // release the file before it is read below.
        CKvvFile f;
        ASSERT_EQ(f.Create(path.c_str(), 6, 4, 3), 0);
        auto image = MakeImage(6, 4, 3);
        ASSERT_EQ(f.AddFrame(image.get()), 0);
        ASSERT_EQ(f.AddFrame(image.get()), 0);
    }
    auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 96u + 2 * 36);
    EXPECT_EQ(memcmp(bytes.data(), "KVV ", 4), 0);
    int32_t fields[4];
    // Four consecutive 32-bit fields from offset 4; the last one, the period, is not checked
    // because it depends on timing.
    memcpy(fields, bytes.data() + 4, sizeof(fields));
    EXPECT_EQ(fields[0], 1);  // version
    EXPECT_EQ(fields[1], 6);  // type
    EXPECT_EQ(fields[2], 2);  // frames
    CKvvFile r;
    EXPECT_EQ(r.Open(path.c_str()), 0);
}

TEST(WinFile, OperationsWithoutAHandleFail)
{
    CWinFile f;
    char b[4];
    DWORD n = 7, size = 0;
    EXPECT_EQ(f.Read(b, 4, &n), -1);
    EXPECT_EQ(f.Write(b, 4, &n), -1);
    EXPECT_EQ(f.GetSize(&size), -1);
    EXPECT_EQ(f.Seek(0, 0, FILE_BEGIN), -1);
    // Closing without a handle counts as success here, unlike CKvvFile::Close, which reports an
    // error.
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.Open(Media("nothing-here").c_str(), GENERIC_READ, OPEN_EXISTING), -1);
    EXPECT_FALSE(f.IsOpen());
    ASSERT_EQ(f.Open(Media("single.kvv").c_str(), GENERIC_READ, OPEN_EXISTING), 0);
    EXPECT_EQ(f.GetSize(&size), 0);
    EXPECT_EQ(size, 96u + 32 * 24);
    // Offset 60 is the width field, 4 bytes into the bitmap header that starts at 56. Reading 32
    // there shows that the seek took effect, and n changing from 7 to 4 shows that the byte count
    // was stored.
    EXPECT_EQ(f.Seek(60, 0, FILE_BEGIN), 0);
    int32_t width = 0;
    EXPECT_EQ(f.Read(&width, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(width, 32);
}
