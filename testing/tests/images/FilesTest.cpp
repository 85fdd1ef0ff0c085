// BMP files and stream records of the image classes, checked against
// ffmpeg's files and (by image_file_checks) ffmpeg's decode and a Python
// reader.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcGrayImage256.h"
#include "CcList.h"
#include "CcPropertyBag.h"
#include "DibHelpers.h"
#include "ImageTestUtil.h"
#include "VectorStream.h"

namespace {

// Fills an image of w x h with the pattern (bpp bytes a pixel).
void Pattern(CcImage* img, int w, int h, int bpp)
{
    // Rows are indexed without padding, so w and h have to be the image's own size; nothing here
    // checks them. In an image 11 wide with 3 bytes a pixel, channel 0 of pixel (2, 1) is byte (11
    // + 2) * 3 = 39.
    unsigned char* bits = static_cast<unsigned char*>(img->GetBits());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c) bits[(y * w + x) * bpp + c] = PatternByte(x, y, c);
}

// The image's rows top row first (as ffmpeg's raw frames).
std::vector<uint8_t> TopDown(CcImage* img, int bpp)
{
    // GetSize hands back the height first and the width second, the same order CreateBlank takes
    // them in.
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    const uint8_t* bits = static_cast<const uint8_t*>(img->GetBits());
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * bpp);
    // Image memory holds the bottom row first, so memory row y lands in output row h - 1 - y: with
    // 30 rows, row 0 becomes row 29. The bytes within a row keep their order, blue first for
    // colour pixels.
    for (int y = 0; y < h; ++y) memcpy(&out[static_cast<size_t>(h - 1 - y) * w * bpp], bits + static_cast<size_t>(y) * w * bpp, static_cast<size_t>(w) * bpp);
    return out;
}

// Passes when the image reports 0 x 0 and has no pixel pointer. The sizes start at -1 so that a
// GetSize that left them untouched would fail instead of looking like an empty image.
void ExpectNoPixels(CcImage* img)
{
    int h = -1, w = -1;
    img->GetSize(&h, &w);
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(nullptr, img->GetBits());
}

// Flattens the recorded message boxes to "caption: text" in the order they are held, so a test can
// compare the whole list at once and also notice an extra, absent or reordered box.
std::vector<std::string> Texts(const BoxRecorder& r)
{
    std::vector<std::string> t;
    for (const auto& b : r.Boxes()) t.push_back(b.caption + ": " + b.text);
    return t;
}

}  // namespace

// Hue, saturation and lightness all run from 0 to 240 here, so green's 120 degrees is hue 80 and
// full saturation is 240. Grays have no hue or saturation and expect 0 for both.
TEST(HslConversion, KnownValues)
{
    struct Case {
        int r, g, b, h, s, l;
    } cases[] = {{255, 0, 0, 0, 240, 120},   {0, 255, 0, 80, 240, 120}, {0, 0, 255, 160, 240, 120},
                 {255, 0, 255, 200, 240, 120}, {255, 255, 255, 0, 0, 240}, {128, 128, 128, 0, 0, 120},
                 {0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        char out[3];
        ASSERT_EQ(CC_OK, Cc24BitHSLImage::RGBToHSL(BYTE(c.r), BYTE(c.g), BYTE(c.b), out));
        // The output is stored lightness, saturation, hue, the reverse of the argument order, just
        // as RGB pixels are stored blue first. The BYTE cast matters because a signed char would
        // turn 240 into -16 and the comparison would fail.
        EXPECT_EQ(c.h, BYTE(out[2])) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(c.s, BYTE(out[1])) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(c.l, BYTE(out[0])) << c.r << "," << c.g << "," << c.b;
    }
    // The way back scales 240 steps up to 255. Lightness 120 is half of the range, which gives
    // 127.5, and the expected byte is 127: the fraction is dropped, not rounded up.
    struct Back {
        int h, s, l, r, g, b;
    } backs[] = {{0, 240, 120, 255, 0, 0}, {80, 240, 120, 0, 255, 0}, {0, 0, 240, 255, 255, 255},
                 {0, 0, 120, 127, 127, 127}};  // the lossy round trip of gray 128
    for (const Back& c : backs) {
        char out[3];
        ASSERT_EQ(CC_OK, Cc24BitHSLImage::HSLToRGB(BYTE(c.h), BYTE(c.s), BYTE(c.l), out));
        EXPECT_EQ(c.r, BYTE(out[2]));
        EXPECT_EQ(c.g, BYTE(out[1]));
        EXPECT_EQ(c.b, BYTE(out[0]));
    }
    char out[3];
    // 240 is the last valid value. Each of the three calls puts just one component out of range,
    // so a bounds check lost for a single component shows up by itself.
    EXPECT_EQ(CC_ERROR, Cc24BitHSLImage::HSLToRGB(241, 0, 0, out));
    EXPECT_EQ(CC_ERROR, Cc24BitHSLImage::HSLToRGB(0, 241, 0, out));
    EXPECT_EQ(CC_ERROR, Cc24BitHSLImage::HSLToRGB(0, 0, 241, out));
    EXPECT_EQ(CC_ERROR, Cc24BitHSLImage::HSLToRGB(0, 0, 0, nullptr));
    EXPECT_EQ(CC_ERROR, Cc24BitHSLImage::RGBToHSL(1, 2, 3, nullptr));
    // The hue is in degrees and is wrapped into 0 to 360 first. At 15 degrees the value is on the
    // rising ramp from 0 to 60, so 15 / 60 = 0.25 of the way from the first argument to the
    // second.
    EXPECT_DOUBLE_EQ(0.25, Cc24BitHSLImage::HueToRGB(0.0, 1.0, 375.0));  // 375 - 360 = 15
    // -150 + 360 = 210, which lies on the falling ramp from 180 to 240: (240 - 210) / 60 = 0.5.
    EXPECT_DOUBLE_EQ(0.5, Cc24BitHSLImage::HueToRGB(0.0, 1.0, -150.0));  // 210
}

TEST(HslConversion, TablesForTheIndependentCheck)
{
    // image_file_checks compares these with Python's colorsys.
    FILE* f = fopen((kData + "hsl_rgb_to_hsl.csv").c_str(), "w");
    // An ASSERT, as the fprintf calls below must not get a null file.
    ASSERT_NE(nullptr, f);
    // The steps 5, 15 and 17 all divide 255, so both 0 and 255 are reached in each channel. That
    // makes 52 * 18 * 16 = 14976 rows.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 17) {
                char out[3];
                ASSERT_EQ(CC_OK, Cc24BitHSLImage::RGBToHSL(BYTE(r), BYTE(g), BYTE(b), out));
                // Columns are the three inputs, then hue, saturation and lightness; reading out
                // from index 2 down to 0 undoes the reversed storage order.
                fprintf(f, "%d,%d,%d,%d,%d,%d\n", r, g, b, BYTE(out[2]), BYTE(out[1]), BYTE(out[0]));
            }
    // Closing flushes the first table and has to come before f is reused for the second one.
    fclose(f);
    f = fopen((kData + "hsl_hsl_to_rgb.csv").c_str(), "w");
    ASSERT_NE(nullptr, f);
    // The loops stop at 240 inclusive, the largest value HSLToRGB accepts. The steps 6, 12 and 10
    // all divide 240, giving 41 * 21 * 25 = 21525 rows.
    for (int h = 0; h <= 240; h += 6)
        for (int s = 0; s <= 240; s += 12)
            for (int l = 0; l <= 240; l += 10) {
                char out[3];
                ASSERT_EQ(CC_OK, Cc24BitHSLImage::HSLToRGB(BYTE(h), BYTE(s), BYTE(l), out));
                fprintf(f, "%d,%d,%d,%d,%d,%d\n", h, s, l, BYTE(out[2]), BYTE(out[1]), BYTE(out[0]));
            }
    fclose(f);
}

// The .raw files hold ffmpeg's own frames of the same pictures, so a match shows that row order,
// channel order and header handling are right without relying on the library's own writer.
TEST(Files, FfmpegBmpsLoadPixelForPixel)
{
    BoxRecorder boxes;
    std::vector<uint8_t> gray = Data("ff_gray_40x30.raw"), bgr = Data("ff_bgr24_40x30.raw");
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.LoadBmp((kData + "ff_gray_40x30.bmp").c_str()));
    // Loading names the image after the file, without folder or extension.
    EXPECT_STREQ("ff_gray_40x30", g.GetNamePtr());
    EXPECT_TRUE(TopDown(&g, 1) == gray);
    for (int which = 0; which < 2; ++which) {
        // One branch needs the cast because the two new expressions have unrelated pointer types;
        // with one of them a CcImage pointer, the other converts to it.
        std::unique_ptr<CcImage> img(which ? static_cast<CcImage*>(new Cc24BitHSLImage) : new Cc24BitRGBImage);
        ASSERT_EQ(CC_OK, img->LoadBmp((kData + "ff_bgr24_40x30.bmp").c_str()));
        EXPECT_STREQ("ff_bgr24_40x30", img->GetNamePtr());
        EXPECT_TRUE(TopDown(img.get(), 3) == bgr);
        if (which) {
            // The plane holds the H/S/L of every pixel.
            Cc24BitHSLImage* hsl = static_cast<Cc24BitHSLImage*>(img.get());
            const uint8_t* p = hsl->GetHSLBits();
            const uint8_t* rgb = static_cast<const uint8_t*>(hsl->GetBits());
            for (int i = 0; i < 40 * 30; ++i) {
                char e[3];
                // Pixels are stored blue, green, red, so red is at i * 3 + 2. The expected triple
                // e has the plane's byte order and can be compared directly.
                Cc24BitHSLImage::RGBToHSL(rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], e);
                // ASSERT stops at the first wrong pixel; i is its index in memory order, counted
                // from the bottom row.
                ASSERT_EQ(0, memcmp(e, p + i * 3, 3)) << i;
            }
        }
    }
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // box, so index 0 exists.
    EXPECT_TRUE(boxes.Boxes().empty()) << Texts(boxes)[0];
}

TEST(Files, RefusedFilesLeaveNoPixels)
{
    BoxRecorder boxes;
    // A 16-colour 8-bit file: header, 16 colours, unpadded rows.
    std::vector<uint8_t> ff = Data("ff_gray_40x30.bmp");
    // 54 is the 14-byte file header plus the 40-byte info header, and 64 is 16 colours of 4 bytes.
    std::vector<uint8_t> pal16(ff.begin(), ff.begin() + 54 + 64);
    // 1078 is where the pixels of a full 256-colour file start: 54 + 256 * 4. The source's other
    // 240 colours are left out.
    pal16.insert(pal16.end(), ff.begin() + 1078, ff.end());
    // The size at offset 2, the pixel offset at 10 and the colour count at 14 + 32 must all agree
    // with the shortened table. Otherwise the loader would refuse the layout and the image class
    // would never get to see the colour count.
    PutLe32(pal16, 2, static_cast<uint32_t>(pal16.size()));
    PutLe32(pal16, 10, 54 + 64);
    PutLe32(pal16, 14 + 32, 16);
    ASSERT_TRUE(WriteFileBytes(kData + "pal16.bmp", pal16));
    // A 24-bit file whose header declares one colour.
    std::vector<uint8_t> rgb = Data("ff_bgr24_40x30.bmp");
    std::vector<uint8_t> counted(rgb.begin(), rgb.begin() + 54);
    // One 4-byte colour entry goes between headers and pixels, which moves the pixel offset from
    // 54 to 58. The layout stays consistent, so the DIB opens and the class itself refuses it.
    counted.insert(counted.end(), 4, 0);
    counted.insert(counted.end(), rgb.begin() + 54, rgb.end());
    PutLe32(counted, 2, static_cast<uint32_t>(counted.size()));
    PutLe32(counted, 10, 58);
    PutLe32(counted, 14 + 32, 1);
    ASSERT_TRUE(WriteFileBytes(kData + "counted24.bmp", counted));

    // The expected boxes are in the order shown. The 24-bit loader reports its own reason first
    // and the image class adds the general one; the 8-bit loader shows nothing, so gray has one
    // box. A width of 40 needs no padding (40 or 120 bytes a row), while a width of 10 pads 10
    // bytes to 12 and 30 to 32.
    struct Case {
        const char* cls;
        const char* file;
        std::vector<std::string> boxes;
    } cases[] = {
        {"gray", "ff_bgr24_40x30.bmp", {"Error: Could not open DIB file"}},
        {"gray", "ff_gray_10x6.bmp", {"Error: Could not open DIB file"}},  // padded rows
        {"gray", "missing.bmp", {"Error: Could not open DIB file"}},
        {"gray", "pal16.bmp", {"Error: This type of Object only handles 256 Color BitMaps"}},
        {"rgb", "ff_gray_40x30.bmp",
         {"File Error: Can't open .bmp files other than 24-bit color", "Error: Could not open DIB file"}},
        {"rgb", "ff_bgr24_10x6.bmp", {"File Error: Incorrect Header; Can't open file", "Error: Could not open DIB file"}},
        {"rgb", "missing.bmp", {"File I/O Error: Can't open file", "Error: Could not open DIB file"}},
        {"rgb", "counted24.bmp", {"Error: This type of Object only handles 24Bit RBG Color BitMaps"}},
        {"hsl", "ff_gray_40x30.bmp",
         {"File Error: Can't open .bmp files other than 24-bit color", "Error: Could not open DIB file"}},
        {"hsl", "ff_bgr24_10x6.bmp", {"File Error: Incorrect Header; Can't open file", "Error: Could not open DIB file"}},
        {"hsl", "missing.bmp", {"File I/O Error: Can't open file", "Error: Could not open DIB file"}},
        {"hsl", "counted24.bmp", {"Error: This type of Object only handles 24Bit RBG Color BitMaps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.file);
        std::unique_ptr<CcImage> img;
        if (!strcmp(c.cls, "gray")) img.reset(new CcGrayImage256);
        else if (!strcmp(c.cls, "rgb")) img.reset(new Cc24BitRGBImage);
        else img.reset(new Cc24BitHSLImage);
        // The image starts with a picture so that the checks below show a refused load drops it;
        // on a fresh object they would pass even if LoadBmp did nothing.
        ASSERT_EQ(CC_OK, img->CreateBlank(7, 9, 1, ""));
        boxes.Clear();
        EXPECT_EQ(CC_ERROR, img->LoadBmp((kData + c.file).c_str()));
        EXPECT_EQ(c.boxes, Texts(boxes));
        ExpectNoPixels(img.get());
        if (!strcmp(c.cls, "hsl")) {
            EXPECT_EQ(nullptr, static_cast<Cc24BitHSLImage*>(img.get())->GetHSLBits());
        }
    }
}

// Pixels are taken only right behind the colour table: a file whose pixel
// offset leaves a gap is refused by every loader, while its packed twin (the
// same picture, made by make_gap_bmps.py) loads byte for byte.
TEST(Files, PixelsMustFollowTheColourTable)
{
    BoxRecorder boxes;
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        std::string gap = kData + "gap_" + std::to_string(bits) + ".bmp";
        std::string packed = kData + "packed_" + std::to_string(bits) + ".bmp";
        std::vector<uint8_t> raw = Data(("packed_" + std::to_string(bits) + ".raw").c_str());
        // A picture of 5 x 3 pixels has 15 bytes at 8 bits and 45 at 24 bits, with no padding
        // counted.
        ASSERT_EQ(5u * 3u * bits / 8, raw.size());
        // Both loaders are called through one pointer, so they must keep the same signature.
        auto load = bits == 8 ? LoadDib8 : LoadDib24;
        boxes.Clear();
        // Starts as a value that is not null, so the check after the call proves that a refusing
        // loader clears the handle itself.
        HGLOBAL handle = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(nullptr, load(gap.c_str(), &handle));
        EXPECT_EQ(nullptr, handle);
        std::vector<std::string> expected;
        // Only the 24-bit loader explains a refusal in a box; the 8-bit one fails silently.
        if (bits == 24) expected = {"File Error: Incorrect Header; Can't open file"};
        EXPECT_EQ(expected, Texts(boxes));

        void* dib = load(packed.c_str(), &handle);
        ASSERT_NE(nullptr, dib);
        // Compared in stored order, without TopDown: the .raw file keeps the rows as they are in
        // the BMP.
        EXPECT_EQ(raw, std::vector<uint8_t>(DibBits(dib), DibBits(dib) + raw.size()));
        // A successful load hands over a locked global block. The caller owns it and has to unlock
        // it before freeing it.
        GlobalUnlock(handle);
        GlobalFree(handle);
    }

    // The same two files through the image classes, which add their own box after that of the
    // loader.
    struct Case {
        const char* cls;
        int bits;
        std::vector<std::string> boxes;
    } cases[] = {
        {"gray", 8, {"Error: Could not open DIB file"}},
        {"rgb", 24, {"File Error: Incorrect Header; Can't open file", "Error: Could not open DIB file"}},
        {"hsl", 24, {"File Error: Incorrect Header; Can't open file", "Error: Could not open DIB file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<CcImage> img;
        if (!strcmp(c.cls, "gray")) img.reset(new CcGrayImage256);
        else if (!strcmp(c.cls, "rgb")) img.reset(new Cc24BitRGBImage);
        else img.reset(new Cc24BitHSLImage);
        std::string suffix = "_" + std::to_string(c.bits) + ".bmp";
        boxes.Clear();
        EXPECT_EQ(CC_ERROR, img->LoadBmp((kData + "gap" + suffix).c_str()));
        EXPECT_EQ(c.boxes, Texts(boxes));
        ExpectNoPixels(img.get());

        boxes.Clear();
        // The object that has just refused a file is used again, so a failed load must leave it
        // able to take a good one.
        ASSERT_EQ(CC_OK, img->LoadBmp((kData + "packed" + suffix).c_str()));
        EXPECT_TRUE(boxes.Boxes().empty());
        std::vector<uint8_t> raw = Data(("packed_" + std::to_string(c.bits) + ".raw").c_str());
        const uint8_t* p = static_cast<const uint8_t*>(img->GetBits());
        // Checked before p + raw.size() is formed and read from.
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(raw, std::vector<uint8_t>(p, p + raw.size()));
    }
}

TEST(Files, LibraryBmpsForFfmpeg)
{
    BoxRecorder boxes;
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(30, 40, 0, ""));
    Pattern(&g, 40, 30, 1);
    // Drawn through an inverted palette 102 first: the file still carries
    // the image's own colours.
    float curve[256][2];
    // Each pair is an input value and its output, so 10 maps to 245 and the picture would be drawn
    // as a negative.
    for (int i = 0; i < 256; ++i) { curve[i][0] = float(i); curve[i][1] = float(255 - i); }
    ASSERT_EQ(CC_OK, g.SetLut(102, 0, &curve[0][0]));
    // The device context of the whole screen; it must be released with the same null window it was
    // taken with.
    HDC screen = GetDC(nullptr);
    RECT r = {0, 0, 40, 30};
    g.DrawInRect(screen, &r, 102, 1, 0, 0, 1);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(CC_OK, g.SaveBmp((kData + "lib_gray_40x30.bmp").c_str()));
    // The pixels are written beside the BMP, top row first, to be compared with what ffmpeg
    // decodes from it.
    ASSERT_TRUE(WriteFileBytes(kData + "lib_gray_40x30.raw", TopDown(&g, 1)));

    Cc24BitRGBImage c;
    ASSERT_EQ(CC_OK, c.CreateBlank(30, 40, 0, ""));
    Pattern(&c, 40, 30, 3);
    ASSERT_EQ(CC_OK, c.SaveBmp((kData + "lib_rgb_40x30.bmp").c_str()));
    ASSERT_TRUE(WriteFileBytes(kData + "lib_rgb_40x30.raw", TopDown(&c, 3)));

    // The HSL image saves the picture of its plane: the lossy round trip.
    Cc24BitHSLImage h;
    ASSERT_EQ(CC_OK, h.CreateBlank(30, 40, 0, ""));
    Pattern(&h, 40, 30, 3);
    // Pattern writes only the RGB pixels. DoConvert then brings the plane in line with them;
    // without it the save would work from the plane of the blank picture.
    ASSERT_EQ(CC_OK, h.DoConvert());
    // SaveBmp on this class also rewrites the image's own pixels from the plane, so they have to
    // be copied both before and after the call.
    std::vector<uint8_t> before = TopDown(&h, 3);
    ASSERT_EQ(CC_OK, h.SaveBmp((kData + "lib_hsl_40x30.bmp").c_str()));
    std::vector<uint8_t> after = TopDown(&h, 3);
    // The two must differ: equal pixels would mean that the save had not gone through the plane,
    // since this pattern does not survive the round trip unchanged.
    EXPECT_FALSE(before == after);
    // Every saved pixel is the conversion back of its plane pixel.
    const uint8_t* plane = h.GetHSLBits();
    const uint8_t* bits = static_cast<const uint8_t*>(h.GetBits());
    for (int i = 0; i < 40 * 30; ++i) {
        char e[3];
        // The plane stores lightness first while HSLToRGB takes hue first, hence the indexes run
        // from 2 down to 0.
        ASSERT_EQ(CC_OK, Cc24BitHSLImage::HSLToRGB(plane[i * 3 + 2], plane[i * 3 + 1], plane[i * 3], e));
        ASSERT_EQ(0, memcmp(e, bits + i * 3, 3)) << i;
    }
    // The reference is the picture after the save, as that is what the file holds; the pattern
    // from before would not match.
    ASSERT_TRUE(WriteFileBytes(kData + "lib_hsl_40x30.raw", after));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Files, UnpaddedRowsRoundTripAndSaveFailures)
{
    BoxRecorder boxes;
    // Rows of 10 and 30 bytes are stored without padding and read back.
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(6, 10, 0, "narrow"));
    Pattern(&g, 10, 6, 1);
    std::string path = kData + "narrow_gray.bmp";
    ASSERT_EQ(CC_OK, g.SaveBmp(path.c_str()));
    // 60 pixel bytes plus 1078 for headers and 256 colours make 1138. Rows padded to 12 bytes
    // would make 1150, so the size alone tells the two layouts apart.
    EXPECT_EQ(10u * 6 + 1078, ReadFileBytes(path).size());
    CcGrayImage256 g2;
    ASSERT_EQ(CC_OK, g2.LoadBmp(path.c_str()));
    EXPECT_TRUE(TopDown(&g, 1) == TopDown(&g2, 1));
    Cc24BitRGBImage c;
    ASSERT_EQ(CC_OK, c.CreateBlank(6, 10, 0, ""));
    Pattern(&c, 10, 6, 3);
    path = kData + "narrow_rgb.bmp";
    ASSERT_EQ(CC_OK, c.SaveBmp(path.c_str()));
    // 180 + 54 = 234 bytes; rows padded to 32 bytes would give 246.
    EXPECT_EQ(30u * 6 + 54, ReadFileBytes(path).size());
    Cc24BitRGBImage c2;
    ASSERT_EQ(CC_OK, c2.LoadBmp(path.c_str()));
    EXPECT_TRUE(TopDown(&c, 3) == TopDown(&c2, 3));
    EXPECT_TRUE(boxes.Boxes().empty());

    // A file that cannot be created is a failure.
    const char* bad = "images_data\\no such folder\\x.bmp";
    // g and c still hold pictures here, so the error comes from creating the file and not from
    // having nothing to save.
    EXPECT_EQ(CC_ERROR, g.SaveBmp(bad));
    EXPECT_EQ(CC_ERROR, c.SaveBmp(bad));
    Cc24BitHSLImage h;
    ASSERT_EQ(CC_OK, h.CreateBlank(2, 2, 9, ""));
    EXPECT_EQ(CC_ERROR, h.SaveBmp(bad));
    // Nothing to save.
    boxes.Clear();
    CcGrayImage256 empty;
    EXPECT_EQ(CC_ERROR, empty.SaveBmp(path.c_str()));
    Cc24BitRGBImage emptyRgb;
    EXPECT_EQ(CC_ERROR, emptyRgb.SaveBmp(path.c_str()));
    Cc24BitHSLImage emptyHsl;
    EXPECT_EQ(CC_ERROR, emptyHsl.SaveBmp(path.c_str()));
    // One box for each of the three classes. The list was cleared just before, so boxes from the
    // failed saves above cannot count.
    ASSERT_EQ(3u, boxes.Boxes().size());
    for (const auto& b : boxes.Boxes()) EXPECT_EQ("Error: No Image to save", b.caption + ": " + b.text);
}

TEST(Stream, ImagesComeBackWithNamePixelsAndAttachedObjects)
{
    struct Case {
        const char* cls;
        int bpp;
    } cases[] = {{"CcGrayImage256", 1}, {"Cc24BitRGBImage", 3}, {"Cc24BitHSLImage", 3}, {"CcBinaryImage", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        CcObject* o = nullptr;
        // The object is made from its class name, and the caller owns it from then on. The cast
        // below is valid only because the names in the table are all image classes.
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(c.cls, &o));
        std::unique_ptr<CcImage> img(static_cast<CcImage*>(o));
        ASSERT_EQ(CC_OK, img->CreateBlank(6, 11, 0, "rec"));
        Pattern(img.get(), 11, 6, c.bpp);
        if (c.bpp == 3 && c.cls[4] == 'H') static_cast<Cc24BitHSLImage*>(img.get())->DoConvert();
        // Two kinds of attached object, one with a value inside, go through the record. They are
        // handed to the image's list and not deleted here.
        CcPropertyBag* bag = new CcPropertyBag;
        bag->SetName("note");
        bag->AddInt("answer", 42);
        img->GetObjectList()->AddTail(bag);
        CcList* inner = new CcList;
        inner->SetName("inner");
        img->GetObjectList()->AddTail(inner);
        std::vector<uint8_t> bytes = WriteRecord(img.get());
        // The record and its pixels are also kept as files, so that a reader outside this library
        // can check the format.
        ASSERT_TRUE(WriteFileBytes(kData + "lib_stream_" + c.cls + ".bin", bytes));
        ASSERT_TRUE(WriteFileBytes(kData + "lib_stream_" + c.cls + ".raw", TopDown(img.get(), c.bpp)));

        int code = 0;
        // ReadRecord is given only the bytes, so the class of the new object has to come from the
        // record; the class name check below confirms it.
        std::unique_ptr<CcImage> back(ReadRecord(bytes, &code));
        ASSERT_EQ(CC_OK, code);
        char name[64];
        back->GetClassName(name, sizeof(name));
        EXPECT_STREQ(c.cls, name);
        EXPECT_STREQ("rec", back->GetNamePtr());
        int h = 0, w = 0;
        back->GetSize(&h, &w);
        EXPECT_EQ(6, h);
        EXPECT_EQ(11, w);
        EXPECT_TRUE(TopDown(back.get(), c.bpp) == TopDown(img.get(), c.bpp));
        // The count is asserted first because GetAt(0) and GetAt(1) are used without a null check.
        // The order of the list must survive as well: the bag first, then the inner list.
        ASSERT_EQ(2, back->GetObjectList()->GetCount());
        CcObject* first = back->GetObjectList()->GetAt(0);
        EXPECT_STREQ("note", first->GetNamePtr());
        int answer = 0;
        EXPECT_EQ(CC_OK, static_cast<CcPropertyBag*>(first)->GetInt("answer", &answer));
        EXPECT_EQ(42, answer);
        EXPECT_STREQ("inner", back->GetObjectList()->GetAt(1)->GetNamePtr());
        if (c.bpp == 3 && c.cls[4] == 'H') {
            Cc24BitHSLImage* hb = static_cast<Cc24BitHSLImage*>(back.get());
            EXPECT_EQ(0, memcmp(hb->GetHSLBits(), static_cast<Cc24BitHSLImage*>(img.get())->GetHSLBits(), 6 * 11 * 3));
        }
    }
}

// A body whose bag record cannot be read leaves the picture as it was; a
// whole body of another picture replaces it.
TEST(Stream, UnreadableBodyKeepsTheColourPicture)
{
    for (const char* cls : {"Cc24BitRGBImage", "Cc24BitHSLImage"}) {
        SCOPED_TRACE(cls);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(cls, &o));
        std::unique_ptr<CcImage> source(static_cast<CcImage*>(o));
        ASSERT_EQ(CC_OK, source->CreateBlank(2, 3, 200, ""));
        VectorStream written;
        ASSERT_EQ(CC_OK, source->WriteTo(&written));
        const std::vector<uint8_t> body = written.data;
        // The body is the picture's bag record, then the attached-object list.
        VectorStream listPart;
        // The qualified call skips the class's own WriteTo and runs the base version, which writes
        // just the list part. Its length is what separates the two parts of the body.
        ASSERT_EQ(CC_OK, source->CcImage::WriteTo(&listPart));
        // Guards the unsigned subtraction below, which would wrap to a huge size if the list part
        // were not the shorter one.
        ASSERT_LT(listPart.data.size(), body.size());
        const size_t bagSize = body.size() - listPart.data.size();

        // o can be reused, since source already owns the first object.
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(cls, &o));
        std::unique_ptr<CcImage> img(static_cast<CcImage*>(o));
        // Size and content both differ from the source picture (6 x 11 against 2 x 3), so a partly
        // applied read could not pass unnoticed.
        ASSERT_EQ(CC_OK, img->CreateBlank(6, 11, 0, ""));
        Pattern(img.get(), 11, 6, 3);
        bool hsl = cls[5] == 'H';
        if (hsl) static_cast<Cc24BitHSLImage*>(img.get())->DoConvert();
        const std::vector<uint8_t> pixels = TopDown(img.get(), 3);
        std::vector<uint8_t> plane;
        if (hsl) {
            const uint8_t* p = static_cast<Cc24BitHSLImage*>(img.get())->GetHSLBits();
            plane.assign(p, p + 6 * 11 * 3);
        }
        // Cuts the bag record at nothing at all, after 9 bytes, halfway and one byte short of its
        // end. The explicit size_t casts give the list a single type, which the loop needs.
        for (size_t keep : {size_t(0), size_t(9), bagSize / 2, bagSize - 1}) {
            SCOPED_TRACE(keep);
            VectorStream cut;
            cut.data.assign(body.begin(), body.begin() + keep);
            // The same image takes the cut bodies one after another, so a later pass also shows
            // that an earlier failure left nothing behind.
            EXPECT_EQ(CC_ERROR, img->ReadFrom(&cut));
            int h = 0, w = 0;
            img->GetSize(&h, &w);
            EXPECT_EQ(6, h);
            EXPECT_EQ(11, w);
            // TopDown would copy from a null pointer if the picture had been dropped, so the test
            // stops here in that case.
            ASSERT_NE(nullptr, img->GetBits());
            EXPECT_EQ(pixels, TopDown(img.get(), 3));
            if (hsl) {
                const uint8_t* p = static_cast<Cc24BitHSLImage*>(img.get())->GetHSLBits();
                ASSERT_NE(nullptr, p);
                EXPECT_EQ(plane, std::vector<uint8_t>(p, p + plane.size()));
            }
        }
        // A new stream is used for the full body, and the image that refused the cut ones now has
        // to accept it.
        VectorStream whole;
        whole.data = body;
        EXPECT_EQ(CC_OK, img->ReadFrom(&whole));
        int h = 0, w = 0;
        img->GetSize(&h, &w);
        EXPECT_EQ(2, h);
        EXPECT_EQ(3, w);
        // 2 * 3 pixels of 3 bytes are 18 bytes, all with the fill value 200 given to the source's
        // CreateBlank.
        EXPECT_EQ(std::vector<uint8_t>(2 * 3 * 3, 200), TopDown(img.get(), 3));
    }
}

TEST(Stream, GrayRecordKeepsItsOwnColoursAfterAPaletteDraw)
{
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(3, 4, 0, "c"));
    HDC screen = GetDC(nullptr);
    RECT r = {0, 0, 4, 3};
    // Drawing through another palette may change the colours in use, so it has to happen before
    // the record is written for the test to mean anything.
    g.DrawInRect(screen, &r, 103, 1, 0, 0, 1);
    ReleaseDC(nullptr, screen);
    std::vector<uint8_t> bytes = WriteRecord(&g);
    int code = 0;
    std::unique_ptr<CcImage> back(ReadRecord(bytes, &code));
    ASSERT_EQ(CC_OK, code);
    const RGBQUAD* t = static_cast<const RGBQUAD*>(static_cast<CcGrayImage256*>(back.get())->GetDisplayTable(100));
    ASSERT_NE(nullptr, t);
    // The image's own colours are a plain ramp: entry 200 must have red 200 and blue 200.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(v, t[v].rgbRed);
        EXPECT_EQ(v, t[v].rgbBlue);
    }
}

TEST(Files, BinaryBmpsCarryTheColourTableAsItIs)
{
    BoxRecorder boxes;
    CcBinaryImage b;
    ASSERT_EQ(CC_OK, b.CreateBlank(30, 40, 0, "labels"));
    unsigned char* bits = static_cast<unsigned char*>(b.GetBits());
    // Labels 0, 1 and 2 in blocks of 5 columns by 3 rows. Pixel (12, 7) gives 12 / 5 = 2 and 7 / 3
    // = 2, and 4 % 3 is label 1.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) bits[y * 40 + x] = static_cast<unsigned char>((x / 5 + y / 3) % 3);
    // One reference serves both BMPs below, because a draw alters the colour table and not the
    // labels.
    ASSERT_TRUE(WriteFileBytes(kData + "lib_binary_40x30.raw", TopDown(&b, 1)));
    // Never drawn: the blank DIB's gray ramp.
    ASSERT_EQ(CC_OK, b.SaveBmp((kData + "lib_binary_blank.bmp").c_str()));
    // After a draw: the label colours (label 1 black, the rest white).
    HDC screen = GetDC(nullptr);
    RECT r = {0, 0, 40, 30};
    // The draw has to sit between the two saves: it is what puts the label colours into the table
    // that the second file and the record carry.
    ASSERT_EQ(CC_OK, b.DrawInRect(screen, &r, 100, 1, 0, 0, 1));
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(CC_OK, b.SaveBmp((kData + "lib_binary_drawn.bmp").c_str()));
    ASSERT_TRUE(WriteFileBytes(kData + "lib_stream_binary_drawn.bin", WriteRecord(&b)));
    // A saved file loads back with the standard colours and its name.
    CcBinaryImage back;
    // The colours are changed first so that the load has something to undo.
    ASSERT_EQ(CC_OK, back.ColorizeRange(nullptr, 0.0f, 1.0f, 1, 2, 3));
    ASSERT_EQ(CC_OK, back.LoadBmp((kData + "lib_binary_blank.bmp").c_str()));
    EXPECT_STREQ("lib_binary_blank", back.GetNamePtr());
    // The file was saved before the draw and b is read after it, so equality also shows that
    // drawing leaves the labels alone.
    EXPECT_TRUE(TopDown(&back, 1) == TopDown(&b, 1));
    // The loaded file carries the gray ramp, where entry 0 is black. Red 255 for label 0 and red 0
    // for label 1 show that the display table is the standard one and not the file's.
    EXPECT_EQ(0, back.GetDisplayTable()[1].rgbRed);
    EXPECT_EQ(255, back.GetDisplayTable()[0].rgbRed);
    EXPECT_TRUE(boxes.Boxes().empty());

    // The gray image's refusals and save failures hold for labels too.
    struct Case {
        const char* file;
        const char* box;
    } refused[] = {{"ff_bgr24_40x30.bmp", "Error: Could not open DIB file"},
                   {"ff_gray_10x6.bmp", "Error: Could not open DIB file"},
                   {"pal16.bmp", "Error: This type of Object only handles 256 Color BitMaps"}};
    // pal16.bmp is written by RefusedFilesLeaveNoPixels, so that test must have run before this
    // one for the file to be there.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.file);
        CcBinaryImage img;
        ASSERT_EQ(CC_OK, img.CreateBlank(7, 9, 1, ""));
        boxes.Clear();
        EXPECT_EQ(CC_ERROR, img.LoadBmp((kData + c.file).c_str()));
        EXPECT_EQ(std::vector<std::string>{c.box}, Texts(boxes));
        ExpectNoPixels(&img);
        // A refused load drops the display table together with the pixels.
        EXPECT_EQ(nullptr, img.GetDisplayTable());
    }
    boxes.Clear();
    EXPECT_EQ(CC_ERROR, b.SaveBmp("images_data\\no such folder\\x.bmp"));
    CcBinaryImage empty;
    EXPECT_EQ(CC_ERROR, empty.SaveBmp((kData + "never.bmp").c_str()));
    // A single box for two failed saves: a file that cannot be created is reported only by the
    // return code, while an empty image also shows a message.
    EXPECT_EQ(std::vector<std::string>{"Error: No Image to save"}, Texts(boxes));
}
