// Writing AVI files: the frames written are read back by the class itself
// here, and by ffprobe and ffmpeg in check_written.py (which reads the
// expected pixels this test leaves next to each file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "CAviFile.h"
#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "CcImage.h"

using namespace avitest;

namespace {

// Gives an image object without pixels yet; a pixel type outside these three gives null, which
// PatternImage passes on as its own failure.
std::unique_ptr<CcImage> NewImage(int type)
{
    switch (type) {
    case CC_PIXEL_GRAY8: return std::unique_ptr<CcImage>(new CcGrayImage256);
    case CC_PIXEL_RGB24: return std::unique_ptr<CcImage>(new Cc24BitRGBImage);
    case CC_PIXEL_HSL24: return std::unique_ptr<CcImage>(new Cc24BitHSLImage);
    }
    return nullptr;
}

// An image of the given kind whose every byte depends on position and frame.
std::unique_ptr<CcImage> PatternImage(int type, int width, int height, int frame)
{
    std::unique_ptr<CcImage> image = NewImage(type);
    // CreateBlank takes the height first, whereas CAviFile::Create takes the width first.
    if (!image || image->CreateBlank(height, width, 0, "") != 0) return nullptr;
    uint8_t* bits = static_cast<uint8_t*>(image->GetBits());
    const int bpp = image->GetBytesPerPixel();
    // The sum wraps at 256. For x 1, y 2, frame 1, channel 1 it is 7 + 26 + 29 + 85 = 147.
    // Channels lie 85 apart and successive frames 29 apart, so swapped channels or mixed-up frames
    // change the bytes. Rows follow each other without padding.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c)
                bits[(y * width + x) * bpp + c] = static_cast<uint8_t>(x * 7 + y * 13 + frame * 29 + c * 85);
    return image;
}

// The image rows in ffmpeg's raw order (top row first).
void AppendTopDown(std::vector<uint8_t>& out, CcImage* image)
{
    int height = 0, width = 0;
    image->GetSize(&height, &width);
    const size_t row = static_cast<size_t>(width) * image->GetBytesPerPixel();
    const uint8_t* bits = static_cast<const uint8_t*>(image->GetBits());
    // Memory row 0 is the bottom of the picture, so the rows are appended from the last to the
    // first.
    for (int y = height - 1; y >= 0; --y) out.insert(out.end(), bits + y * row, bits + (y + 1) * row);
}

// One file to write; name is the stem of both the .avi and its .s0.raw file. Bitmap rows in an AVI
// are padded to four bytes, so the sizes cover both situations: 31 RGB pixels take 93 bytes and
// need padding to 96, while 32 take exactly 96.
struct WriteCase {
    const char* name;
    int type, width, height, frames;
};

// Names and sizes are repeated in check_written.py.
const WriteCase kWriteCases[] = {
    {"gray31x17", CC_PIXEL_GRAY8, 31, 17, 3},
    {"gray32x8", CC_PIXEL_GRAY8, 32, 8, 2},
    {"rgb31x17", CC_PIXEL_RGB24, 31, 17, 3},
    {"rgb32x8", CC_PIXEL_RGB24, 32, 8, 2},
    {"hsl30x10", CC_PIXEL_HSL24, 30, 10, 2},
};

class AviWrite : public ::testing::Test {
protected:
    // The result is not checked, since the call also fails when the folder is already there from
    // an earlier run.
    static void SetUpTestSuite() { CreateDirectoryA("avifile-written", nullptr); }
};

}  // namespace

// Writes each case, leaves the expected pixels for the checker, then reopens the file and compares
// every frame.
TEST_F(AviWrite, FramesComeBackAsWritten)
{
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        const std::string path = WrittenPath(std::string(c.name) + ".avi");
        // Removes a leftover, so that what is read back comes from this run.
        DeleteFileA(path.c_str());
        std::vector<std::unique_ptr<CcImage>> frames;
        std::vector<uint8_t> expected;
        {
            // The writer lives in its own scope and is closed before the file is opened again
            // below. Close is called explicitly so that its result can be checked.
            CAviFile avi;
            ASSERT_EQ(0, avi.Create(path.c_str(), c.type, c.width, c.height));
            EXPECT_TRUE(avi.IsWriting());
            EXPECT_FALSE(avi.IsReading());
            for (int f = 0; f < c.frames; ++f) {
                // The images stay alive in frames because the read-back loop compares against
                // them.
                frames.push_back(PatternImage(c.type, c.width, c.height, f));
                ASSERT_TRUE(frames.back());
                ASSERT_EQ(0, avi.WriteFrame(frames.back().get()));
                // This top-down copy is for the checker only; the comparison below uses the
                // images' own bottom-up bytes.
                AppendTopDown(expected, frames.back().get());
            }
            ASSERT_EQ(0, avi.Close());
            EXPECT_FALSE(avi.IsWriting());
        }
        ASSERT_TRUE(WriteWholeFile(WrittenPath(std::string(c.name) + ".s0.raw"), expected.data(), expected.size()));

        // Read back through the class: same size, type and pixels.
        CAviFile avi;
        ASSERT_EQ(0, avi.Open(path.c_str()));
        int count = 0, width = 0, height = 0, type = -2;
        ASSERT_EQ(0, avi.GetFrameCount(&count));
        EXPECT_EQ(c.frames, count);
        ASSERT_EQ(0, avi.GetFrameSize(&width, &height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        ASSERT_EQ(0, avi.GetImageType(&type));
        // HSL frames are reported as RGB24 when read, yet the comparison below expects the same
        // bytes, so their three channels must be stored without conversion.
        EXPECT_EQ(c.type == CC_PIXEL_GRAY8 ? CC_PIXEL_GRAY8 : CC_PIXEL_RGB24, type);
        CcImage* raw = nullptr;
        ASSERT_EQ(0, avi.CreateImage(&raw));
        // The caller owns what CreateImage hands out, so it goes into a smart pointer at once.
        std::unique_ptr<CcImage> image(raw);
        for (int f = 0; f < c.frames; ++f) {
            ASSERT_EQ(0, avi.ReadFrame(image.get(), f));
            EXPECT_EQ(ImageBytes(frames[f].get()), ImageBytes(image.get())) << "frame " << f;
        }
    }
}

// Adds a second stream before any frame is written and checks that all frames land there, leaving
// the first stream empty.
TEST_F(AviWrite, AddedStreamTakesTheFrames)
{
    const std::string path = WrittenPath("twostreams.avi");
    DeleteFileA(path.c_str());
    std::vector<uint8_t> second;
    {
        CAviFile avi;
        ASSERT_EQ(0, avi.Create(path.c_str(), CC_PIXEL_RGB24, 16, 12));
        ASSERT_EQ(0, avi.AddVideoStream(CC_PIXEL_GRAY8, 10, 6));
        // The current stream is the new one: a frame of the first stream's
        // kind no longer fits.
        std::unique_ptr<CcImage> old = PatternImage(CC_PIXEL_RGB24, 16, 12, 0);
        EXPECT_EQ(-1, avi.WriteFrame(old.get()));
        for (int f = 0; f < 2; ++f) {
            // Pattern numbers 5 and 6 here and 9 below keep all three frames of the stream
            // distinct.
            std::unique_ptr<CcImage> image = PatternImage(CC_PIXEL_GRAY8, 10, 6, f + 5);
            ASSERT_EQ(0, avi.WriteFrame(image.get()));
            AppendTopDown(second, image.get());
        }
        // Once frames are in the file the platform takes no further stream.
        EXPECT_EQ(-1, avi.AddVideoStream(CC_PIXEL_GRAY8, 10, 6));
        std::unique_ptr<CcImage> image = PatternImage(CC_PIXEL_GRAY8, 10, 6, 9);
        // The refused stream must not disturb the writer: this frame still goes to the second
        // stream.
        ASSERT_EQ(0, avi.WriteFrame(image.get()));
        AppendTopDown(second, image.get());
        ASSERT_EQ(0, avi.Close());
    }
    // The s1 in the name is the zero-based stream number. The file holds three frames of 10 x 6
    // bytes, 180 in all.
    ASSERT_TRUE(WriteWholeFile(WrittenPath("twostreams.s1.raw"), second.data(), second.size()));

    // Reading gives the first stream, which has no frames.
    CAviFile avi;
    ASSERT_EQ(0, avi.Open(path.c_str()));
    // The count starts at -1 because the expected answer is 0, which an untouched variable must
    // not imitate.
    int count = -1, width = 0, height = 0;
    ASSERT_EQ(0, avi.GetFrameCount(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(0, avi.GetFrameSize(&width, &height));
    EXPECT_EQ(16, width);
    EXPECT_EQ(12, height);
}

// Runs one CAviFile object through failed creation, writing and reading, and expects -1 for each
// call that does not suit its state.
TEST_F(AviWrite, RefusesWhatDoesNotFitTheStream)
{
    const std::string path = WrittenPath("refusals.avi");
    CAviFile avi;
    // Bad creation arguments leave nothing open.
    struct BadCreate {
        int type, width, height;
    };
    // These are unsupported pixel types, zero or negative sides, and a size whose byte count goes
    // far beyond 32 bits.
    const BadCreate bad[] = {{CC_PIXEL_BINARY, 8, 8}, {CC_PIXEL_INT16, 8, 8}, {-1, 8, 8},
                             {CC_PIXEL_RGB24, 0, 8}, {CC_PIXEL_RGB24, 8, 0}, {CC_PIXEL_GRAY8, -4, 8},
                             {CC_PIXEL_RGB24, 0x7FFFFFFF, 0x7FFFFFFF}};
    for (const BadCreate& b : bad) {
        SCOPED_TRACE(std::to_string(b.type) + " " + std::to_string(b.width) + "x" + std::to_string(b.height));
        EXPECT_EQ(-1, avi.Create(path.c_str(), b.type, b.width, b.height));
        EXPECT_FALSE(avi.IsWriting());
        // Close also answers -1 when nothing is open, which shows that the failed Create left no
        // file behind.
        EXPECT_EQ(-1, avi.Close());
    }
    EXPECT_EQ(-1, avi.Create(nullptr, CC_PIXEL_GRAY8, 8, 8));
    EXPECT_EQ(-1, avi.Create("avifile-written\\no such folder\\x.avi", CC_PIXEL_GRAY8, 8, 8));
    EXPECT_FALSE(avi.IsWriting());
    EXPECT_EQ(-1, avi.AddVideoStream(CC_PIXEL_GRAY8, 8, 8));  // no file

    std::unique_ptr<CcImage> gray = PatternImage(CC_PIXEL_GRAY8, 8, 4, 0);
    EXPECT_EQ(-1, avi.WriteFrame(gray.get()));  // nothing open

    ASSERT_EQ(0, avi.Create(path.c_str(), CC_PIXEL_GRAY8, 8, 4));
    EXPECT_EQ(-1, avi.AddVideoStream(CC_PIXEL_BINARY, 8, 8));
    EXPECT_EQ(-1, avi.AddVideoStream(CC_PIXEL_GRAY8, 0, 8));
    // Ten streams at most (the platform may allow fewer).
    int streams = 1;
    while (streams < 12 && avi.AddVideoStream(CC_PIXEL_GRAY8, 8, 4) == 0) ++streams;
    // The count starts at 1 for the stream Create made, so 10 means nine additions succeeded. The
    // loop gives up at 12, which lets a missing limit fail the upper check instead of running on.
    EXPECT_GE(streams, 8);
    EXPECT_LE(streams, 10);
    EXPECT_EQ(-1, avi.WriteFrame(nullptr));
    // The stream is 8x4 grey, and each of these images breaks one condition: pixel type, width,
    // height, or having pixels at all.
    std::unique_ptr<CcImage> rgb = PatternImage(CC_PIXEL_RGB24, 8, 4, 0);
    std::unique_ptr<CcImage> wide = PatternImage(CC_PIXEL_GRAY8, 9, 4, 0);
    std::unique_ptr<CcImage> tall = PatternImage(CC_PIXEL_GRAY8, 8, 5, 0);
    std::unique_ptr<CcImage> empty = NewImage(CC_PIXEL_GRAY8);
    EXPECT_EQ(-1, avi.WriteFrame(rgb.get()));
    EXPECT_EQ(-1, avi.WriteFrame(wide.get()));
    EXPECT_EQ(-1, avi.WriteFrame(tall.get()));
    EXPECT_EQ(-1, avi.WriteFrame(empty.get()));
    // The same grey image was refused while nothing was open. It is accepted now, so the refusals
    // just before did not spoil the stream.
    EXPECT_EQ(0, avi.WriteFrame(gray.get()));
    // The reading side is closed to a file being written.
    int count = 0;
    EXPECT_EQ(-1, avi.GetFrameCount(&count));
    CcImage* created = nullptr;
    EXPECT_EQ(-1, avi.CreateImage(&created));
    EXPECT_EQ(-1, avi.ReadFrame(gray.get(), 0));
    EXPECT_EQ(0, avi.Close());

    // A file open for reading takes no frames and no streams.
    ASSERT_EQ(0, avi.Open(MediaPath("pal8.avi").c_str()));
    std::unique_ptr<CcImage> pal = PatternImage(CC_PIXEL_GRAY8, 31, 17, 0);
    EXPECT_EQ(-1, avi.WriteFrame(pal.get()));
    EXPECT_EQ(-1, avi.AddVideoStream(CC_PIXEL_GRAY8, 31, 17));
    EXPECT_EQ(0, avi.Close());
}
