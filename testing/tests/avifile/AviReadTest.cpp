// Reading AVI files made by ffmpeg: every frame compared with ffmpeg's own
// decode of the same file, and the files the class has to refuse.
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
#include "ModalDriver.h"
#include "TestWindow.h"

using namespace avitest;

namespace {

enum RefKind { REF_RGB555, REF_BGR24, REF_PAL8 };

// One file with the result expected from it. The image type is checked twice, as reported by the
// file and on the created image. The tolerance is the largest difference allowed in a single byte.
struct DecodeCase {
    const char* file;
    const char* reference;
    RefKind kind;
    int width, height, frames;
    int imageType;
    int tolerance;
};

// Only the Cinepak file may differ, by one level per byte; the others must match the reference
// exactly.
const DecodeCase kDecodeCases[] = {
    // Decoded to 16-bit RGB555 by the platform, widened by the class.
    {"msvideo1.avi", "msvideo1.rgb555", REF_RGB555, 64, 48, 6, CC_PIXEL_RGB24, 0},
    {"cinepak.avi", "cinepak.bgr24", REF_BGR24, 64, 48, 6, CC_PIXEL_RGB24, 1},
    // Raw, top-down, 31 columns: padded DIB rows.
    {"bgr24.avi", "bgr24.bgr24", REF_BGR24, 31, 17, 4, CC_PIXEL_RGB24, 0},
    {"bgr24even.avi", "bgr24even.bgr24", REF_BGR24, 32, 24, 3, CC_PIXEL_RGB24, 0},
    {"pal8.avi", "pal8.pal8", REF_PAL8, 31, 17, 4, CC_PIXEL_GRAY8, 0},
    // The first of two video streams (the second is 32x16 with 2 frames).
    {"two.avi", "two.bgr24", REF_BGR24, 40, 30, 3, CC_PIXEL_RGB24, 0},
};

// Picks the frame layout of the reference file: bytes per pixel, then extra bytes per frame. The
// 1024 is the palette of 256 entries of 4 bytes that ffmpeg stores with each raw pal8 frame.
std::vector<uint8_t> Reference(const DecodeCase& c, const std::vector<uint8_t>& raw, int index)
{
    switch (c.kind) {
    case REF_RGB555: return ReferenceFrame555(raw, c.width, c.height, index);
    case REF_BGR24: return ReferenceFrame(raw, c.width, c.height, 3, 0, index);
    case REF_PAL8: return ReferenceFrame(raw, c.width, c.height, 1, 1024, index);
    }
    // Reached only for a kind outside the enumeration. The caller treats an empty result as a
    // failure.
    return {};
}

// Takes ownership of the image that CreateImage hands out, and returns null when it fails.
std::unique_ptr<CcImage> MakeImage(CAviFile& avi)
{
    CcImage* image = nullptr;
    if (avi.CreateImage(&image) != 0) return nullptr;
    return std::unique_ptr<CcImage>(image);
}

}  // namespace

TEST(AviRead, FramesEqualFfmpegDecode)
{
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> raw = ReadWholeFile(MediaPath(c.reference));
        ASSERT_FALSE(raw.empty());

        CAviFile avi;
        ASSERT_EQ(0, avi.Open(MediaPath(c.file).c_str()));
        EXPECT_TRUE(avi.IsReading());
        EXPECT_FALSE(avi.IsWriting());
        // -2 is neither a pixel type these tests expect nor the -1 reported for unusable video, so
        // an output left unwritten shows up.
        int count = 0, width = 0, height = 0, type = -2;
        ASSERT_EQ(0, avi.GetFrameCount(&count));
        EXPECT_EQ(c.frames, count);
        ASSERT_EQ(0, avi.GetFrameSize(&width, &height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        ASSERT_EQ(0, avi.GetImageType(&type));
        EXPECT_EQ(c.imageType, type);

        std::unique_ptr<CcImage> image = MakeImage(avi);
        ASSERT_TRUE(image);
        EXPECT_EQ(c.imageType, image->GetPixelType());
        int h = 0, w = 0;
        image->GetSize(&h, &w);
        EXPECT_EQ(c.height, h);
        EXPECT_EQ(c.width, w);

        // Read in an order that is not the file's, to catch a reader that
        // only ever steps forward.
        for (int i : {count - 1, 0, 2, 1, 3, 4, 5}) {
            // The list serves files of up to six frames; shorter ones skip the surplus. With 3
            // frames the order is 2, 0, 2, 1, which also reads one frame twice.
            if (i >= count) continue;
            SCOPED_TRACE("frame " + std::to_string(i));
            ASSERT_EQ(0, avi.ReadFrame(image.get(), i));
            const std::vector<uint8_t> expected = Reference(c, raw, i);
            ASSERT_FALSE(expected.empty());
            EXPECT_LE(MaxDifference(ImageBytes(image.get()), expected), c.tolerance);
        }
        EXPECT_EQ(0, avi.Close());
        EXPECT_FALSE(avi.IsReading());
    }
}

// Each 5-bit channel is multiplied by 8, with the low bits left at zero, so full intensity is 248
// and not 255. For 0x1234 the channels are red 4, green 17 and blue 20, which gives the bytes 160,
// 136, 32 in B, G, R order.
TEST(AviRead, SixteenBitSamplesWidenByShifting)
{
    // 4x2 frame, top row 0x7FFF 0x001F 0x03E0 0x7C00, bottom row
    // 0x0000 0x1234 0x5555 0x2AAA; the image keeps B, G, R bytes bottom row first.
    const uint8_t expected[2][12] = {
        {0, 0, 0, 160, 136, 32, 168, 80, 168, 80, 168, 80},
        {248, 248, 248, 248, 0, 0, 0, 248, 0, 0, 0, 248},
    };
    CAviFile avi;
    ASSERT_EQ(0, avi.Open(MediaPath("rgb555.avi").c_str()));
    std::unique_ptr<CcImage> image = MakeImage(avi);
    ASSERT_TRUE(image);
    ASSERT_EQ(0, avi.ReadFrame(image.get(), 1));
    const std::vector<uint8_t> bytes = ImageBytes(image.get());
    // 4 x 2 pixels of 3 bytes; each half of the buffer is one row.
    ASSERT_EQ(24u, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(expected[0], expected[0] + 12), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    EXPECT_EQ(std::vector<uint8_t>(expected[1], expected[1] + 12), std::vector<uint8_t>(bytes.begin() + 12, bytes.end()));
}

TEST(AviRead, HslModeFillsBothPlanes)
{
    const std::vector<uint8_t> raw = ReadWholeFile(MediaPath("bgr24.bgr24"));
    CAviFile avi;
    // A mode other than the supported ones is refused. The valid mode is set before Open, and the
    // type reported afterwards depends on it.
    EXPECT_EQ(-1, avi.SetHslMode(2));
    ASSERT_EQ(0, avi.SetHslMode(1));
    ASSERT_EQ(0, avi.Open(MediaPath("bgr24.avi").c_str()));
    int type = -2;
    ASSERT_EQ(0, avi.GetImageType(&type));
    EXPECT_EQ(CC_PIXEL_HSL24, type);
    std::unique_ptr<CcImage> image = MakeImage(avi);
    ASSERT_TRUE(image);
    ASSERT_EQ(CC_PIXEL_HSL24, image->GetPixelType());
    ASSERT_EQ(0, avi.ReadFrame(image.get(), 2));
    const std::vector<uint8_t> rgb = ImageBytes(image.get());
    // HSL mode must leave the colour pixels exactly as a plain read would deliver them.
    EXPECT_EQ(ReferenceFrame(raw, 31, 17, 3, 0, 2), rgb);

    // The H/S/L plane was rebuilt from the new pixels.
    Cc24BitHSLImage* hsl = static_cast<Cc24BitHSLImage*>(image.get());
    const unsigned char* plane = static_cast<const unsigned char*>(hsl->GetHSLBits());
    ASSERT_NE(nullptr, plane);
    int mismatches = 0;
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) {
        char out[3] = {};
        // The pixels are stored as B, G, R while the conversion takes R, G, B, hence the falling
        // offsets. Both planes use the same offset p, so this relies on them having the same
        // layout.
        Cc24BitHSLImage::RGBToHSL(rgb[p + 2], rgb[p + 1], rgb[p], out);
        if (memcmp(out, plane + p, 3) != 0) ++mismatches;
    }
    EXPECT_EQ(0, mismatches);
}

TEST(AviRead, FilesWithoutUsableVideo)
{
    struct Refusal {
        const char* file;
        int openResult;
    };
    // Audio only: opens with no video stream. Y800: no decompressor, so no
    // frame getter. 32-bit frames: no library image type fits.
    const Refusal cases[] = {{"audio.avi", 0}, {"y800.avi", -1}, {"bgra.avi", 0}, {"missing.avi", -1}};
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.file);
        CAviFile avi;
        ASSERT_EQ(c.openResult, avi.Open(MediaPath(c.file).c_str()));
        EXPECT_EQ(c.openResult == 0, avi.IsReading() != 0);
        int type = -2;
        EXPECT_EQ(-1, avi.GetImageType(&type));
        if (c.openResult == 0) {
            EXPECT_EQ(-1, type);
        }
        // Starts as a non-null marker that is never dereferenced, so the check below proves that a
        // failing CreateImage clears the pointer.
        CcImage* image = reinterpret_cast<CcImage*>(1);
        EXPECT_EQ(-1, avi.CreateImage(&image));
        EXPECT_EQ(nullptr, image);
        Cc24BitRGBImage rgb;
        ASSERT_EQ(0, rgb.CreateBlank(16, 32, 0, ""));
        EXPECT_EQ(-1, avi.ReadFrame(&rgb, 0));
        // Only this file lacks a video stream altogether, so only here must the frame count and
        // the frame pointer be refused too.
        if (std::string(c.file) == "audio.avi") {
            int count = -2;
            EXPECT_EQ(-1, avi.GetFrameCount(&count));
            EXPECT_EQ(nullptr, avi.GetFrameDib(0));
        }
        // Close mirrors Open: it gives 0 after a successful open and -1 when nothing is held.
        EXPECT_EQ(c.openResult, avi.Close());
    }
}

TEST(AviRead, ReadFrameRefusesWhatDoesNotFit)
{
    CAviFile avi;
    Cc24BitRGBImage rgb;
    // 48 rows by 64 columns of 24-bit pixels is exactly what msvideo1.avi needs. The refusals of
    // this image therefore come from the missing file or the frame index, not from the image.
    ASSERT_EQ(0, rgb.CreateBlank(48, 64, 77, ""));
    // Nothing open yet.
    EXPECT_EQ(-1, avi.ReadFrame(&rgb, 0));
    int count = 0, width = 0, height = 0, type = 0;
    EXPECT_EQ(-1, avi.GetFrameCount(&count));
    EXPECT_EQ(-1, avi.GetFrameSize(&width, &height));
    EXPECT_EQ(-1, avi.GetImageType(&type));
    EXPECT_EQ(-1, avi.Close());
    EXPECT_EQ(-1, avi.Open(nullptr));

    ASSERT_EQ(0, avi.Open(MediaPath("msvideo1.avi").c_str()));
    EXPECT_EQ(-1, avi.GetFrameSize(nullptr, &height));
    EXPECT_EQ(-1, avi.GetFrameSize(&width, nullptr));
    EXPECT_EQ(-1, avi.ReadFrame(nullptr, 0));
    // The file has 6 frames, so 5 is the last valid index.
    EXPECT_EQ(-1, avi.ReadFrame(&rgb, 6));   // past the last frame
    EXPECT_EQ(-1, avi.ReadFrame(&rgb, -1));

    // Other size or other kind of image: refused, the image untouched.
    struct Target {
        const char* what;
        std::unique_ptr<CcImage> image;
    };
    // Each target is wrong in one respect: one row short, one column too wide, the wrong pixel
    // type, or no pixels. The fill value 77 makes a partial write visible when the bytes are
    // compared before and after.
    std::vector<Target> targets;
    targets.push_back({"rgb 64x47", std::unique_ptr<CcImage>(new Cc24BitRGBImage)});
    targets.back().image->CreateBlank(47, 64, 77, "");
    targets.push_back({"rgb 65x48", std::unique_ptr<CcImage>(new Cc24BitRGBImage)});
    targets.back().image->CreateBlank(48, 65, 77, "");
    targets.push_back({"gray 64x48", std::unique_ptr<CcImage>(new CcGrayImage256)});
    targets.back().image->CreateBlank(48, 64, 77, "");
    targets.push_back({"rgb without pixels", std::unique_ptr<CcImage>(new Cc24BitRGBImage)});
    for (Target& t : targets) {
        SCOPED_TRACE(t.what);
        const std::vector<uint8_t> before = ImageBytes(t.image.get());
        EXPECT_EQ(-1, avi.ReadFrame(t.image.get(), 0));
        EXPECT_EQ(before, ImageBytes(t.image.get()));
    }
    // A 24-bit image is right for this file.
    EXPECT_EQ(0, avi.ReadFrame(&rgb, 5));

    // Opening another file closes the first.
    ASSERT_EQ(0, avi.Open(MediaPath("pal8.avi").c_str()));
    ASSERT_EQ(0, avi.GetFrameSize(&width, &height));
    EXPECT_EQ(31, width);
    EXPECT_EQ(17, height);
    // This image was accepted for the previous file. It must be refused now, because the check has
    // to use the 31 x 17 grey format of the file just opened.
    EXPECT_EQ(-1, avi.ReadFrame(&rgb, 0));
    EXPECT_EQ(0, avi.Close());
    EXPECT_EQ(-1, avi.Close());
    EXPECT_EQ(-1, avi.ReadFrame(&rgb, 0));
}

TEST(AviRead, DiagnosticBoxesListTheFields)
{
    CAviFile avi;
    // Made before the catcher exists, so this call must fail without putting up a box that would
    // wait for a user.
    EXPECT_EQ(-1, avi.ShowAviInfo());
    ASSERT_EQ(0, avi.Open(MediaPath("msvideo1.avi").c_str()));
    // Has to be in place before the three calls below, whose message boxes would otherwise block
    // the test.
    MessageBoxCatcher catcher;
    EXPECT_EQ(0, avi.ShowAviInfo());
    EXPECT_EQ(0, avi.ShowAviStreamInfo());
    EXPECT_EQ(0, avi.ShowFrameFormatInfo(0));
    const std::vector<MessageBoxCatcher::Box>& boxes = catcher.Boxes();
    // The boxes are kept in call order, so the indices below follow the three Show calls. An exact
    // count also catches an extra box.
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("ShowAviInfo()", boxes[0].caption);
    EXPECT_NE(std::string::npos, boxes[0].text.find("dwWidth: 64"));
    EXPECT_NE(std::string::npos, boxes[0].text.find("dwLength: 6"));
    EXPECT_EQ("ShowAviStreamInfo()", boxes[1].caption);
    EXPECT_NE(std::string::npos, boxes[1].text.find("fccHandler: MSVC"));
    EXPECT_NE(std::string::npos, boxes[1].text.find("dwRate: 20"));
    EXPECT_EQ("ShowFrameFormatInfo()", boxes[2].caption);
    // The box describes the decoded frame, which is 16-bit here although the class delivers 24-bit
    // images. The positive height means that the bottom row comes first.
    EXPECT_NE(std::string::npos, boxes[2].text.find("biBitCount: 16"));
    EXPECT_NE(std::string::npos, boxes[2].text.find("biHeight: 48"));

    const BITMAPINFOHEADER* dib = static_cast<const BITMAPINFOHEADER*>(avi.GetFrameDib(3));
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(64, dib->biWidth);
    EXPECT_EQ(nullptr, avi.GetFrameDib(100));
}

TEST(AviRead, DrawFramePaintsTheFrameCentred)
{
    const std::vector<uint8_t> raw = ReadWholeFile(MediaPath("bgr24even.bgr24"));
    TestWindow window(120, 90);
    ASSERT_NE(nullptr, window.Handle());
    CAviFile avi;
    // Drawing needs both an open file and a window; each is left out once before the real call.
    EXPECT_EQ(-1, avi.DrawFrame(window.Handle(), 0));
    ASSERT_EQ(0, avi.Open(MediaPath("bgr24even.avi").c_str()));
    EXPECT_EQ(-1, avi.DrawFrame(nullptr, 0));
    ASSERT_EQ(0, avi.DrawFrame(window.Handle(), 1));

    // Where the frame lands in client coordinates: centred in the window rectangle.
    RECT wr;
    GetWindowRect(window.Handle(), &wr);
    POINT origin = {0, 0};
    ClientToScreen(window.Handle(), &origin);
    // The frame is centred in the whole window, borders and caption included, while the pixels are
    // read from the client area. The distance between the two origins is therefore taken off: a
    // window 136 wide with a left border of 8 gives (136 - 32) / 2 - 8 = 44.
    const int left = (wr.right - wr.left - 32) / 2 - (origin.x - wr.left);
    const int top = (wr.bottom - wr.top - 24) / 2 - (origin.y - wr.top);
    int cw = 0, ch = 0;
    const std::vector<uint32_t> client = window.ReadClient(&cw, &ch);
    // These four checks are fatal because the loop below indexes the client pixels without any
    // test of its own.
    ASSERT_GE(left, 0);
    ASSERT_GE(top, 0);
    ASSERT_LE(left + 32, cw);
    ASSERT_LE(top + 24, ch);
    const std::vector<uint8_t> frame = ReferenceFrame(raw, 32, 24, 3, 0, 1);  // bottom row first
    int mismatches = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The reference holds the bottom row first, so screen row 0 is stored row 23, which
            // starts at byte 23 x 32 x 3 = 2208.
            const uint8_t* p = &frame[((23 - y) * 32 + x) * 3];
            const uint32_t expected = p[0] | (p[1] << 8) | (p[2] << 16);
            // The mask drops the unused top byte; blue is in the low byte on both sides.
            if ((client[(top + y) * cw + left + x] & 0xFFFFFF) != expected) ++mismatches;
        }
    }
    EXPECT_EQ(0, mismatches);
}

TEST(AviRead, FailedOpenHoldsNothing)
{
    // A file the class holds open cannot be deleted; once released it can.
    CreateDirectoryA("avifile-written", nullptr);
    const std::string copy = WrittenPath("held.avi");
    struct Case {
        const char* source;
        int openResult;
    };
    const Case cases[] = {{"msvideo1.avi", 0}, {"y800.avi", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Works on a copy because the test deletes the file. FALSE allows a copy left by an
        // earlier run to be overwritten.
        ASSERT_TRUE(CopyFileA(MediaPath(c.source).c_str(), copy.c_str(), FALSE));
        CAviFile avi;
        ASSERT_EQ(c.openResult, avi.Open(copy.c_str()));
        if (c.openResult == 0) {
            EXPECT_FALSE(DeleteFileA(copy.c_str()));
            EXPECT_EQ(0, avi.Close());
        }
        // In the refused case there was no Close and the object still exists, so the deletion
        // succeeds only if Open itself released the file.
        EXPECT_TRUE(DeleteFileA(copy.c_str()));
    }
    // The same for a creation that fails after the file was made.
    CAviFile avi;
    // The frame size is far beyond what can be allocated, so the creation has to fail.
    EXPECT_EQ(-1, avi.Create(copy.c_str(), CC_PIXEL_GRAY8, 0x7FFFFFFF, 0x7FFFFFFF));
    // The result is ignored because the file may already be gone. What counts is the next check: a
    // handle still held would keep the file in place.
    DeleteFileA(copy.c_str());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(copy.c_str()));
}
