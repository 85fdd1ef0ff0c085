// Lookup tables, range colouring and pixel access of the three image
// classes, and their clipboard copies.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <vector>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"

namespace {

// One curve as x, y pairs: [i][0] is the grid position and [i][1] the level there. SetLut and
// GetLut take it flat through &c[0][0], as 512 floats. Palettes 103 and 104 are given just 128 or
// 64 pairs, so their tests fill the front of the array and leave the rest as it was.
typedef float Curve256[256][2];

// Fills the first n pairs with y = x = step * i. The step must match the palette's grid, so that n
// * step is 256: 128 pairs of step 2 end at 254, 64 pairs of step 4 end at 252. Pairs from n on
// keep their old contents.
void Identity(Curve256 c, int n = 256, int step = 1)
{
    for (int i = 0; i < n; ++i) c[i][0] = c[i][1] = float(step * i);
}

// The table comes back untyped, and its element type depends on the palette: WORD indices are read
// for 102 to 104, RGBQUAD colours for 101. There is no table before the image has pixels, so index
// the result only after a CreateBlank or a load.
const WORD* Indices(CcGrayImage256& g, int id) { return static_cast<const WORD*>(g.GetDisplayTable(id)); }
const RGBQUAD* Colours(CcGrayImage256& g, int id) { return static_cast<const RGBQUAD*>(g.GetDisplayTable(id)); }

// Red curve values of palette 101.
std::vector<int> RedCurve(CcGrayImage256& g, int channel = 1)
{
    Curve256 c;
    // Channels 1, 2 and 3 are red, green and blue. EXPECT is used because gtest's ASSERT macros
    // return without a value and so do not compile in a function that returns one.
    EXPECT_EQ(CC_OK, g.GetLut(101, channel, &c[0][0]));
    std::vector<int> out(256);
    for (int i = 0; i < 256; ++i) out[i] = int(c[i][1]);
    return out;
}

// Finds the coloured gray values by looking for red levels that differ from the identity curve. A
// colour whose red equals the value it paints goes unnoticed, so the tests pick colours that
// differ, such as red 1 for value 0 and red 9 for value 255.
std::vector<int> ColouredValues(CcGrayImage256& g)
{
    std::vector<int> out;
    std::vector<int> red = RedCurve(g);
    for (int i = 0; i < 256; ++i)
        if (red[i] != i) out.push_back(i);
    return out;
}

// Both ends are included, as in the colouring calls; a > b gives an empty list.
std::vector<int> Range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST(GrayLut, GridChecksAndTableRebuild)
{
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(2, 2, 0, ""));
    Curve256 c;
    // Palette 103 with pair 5 off its grid (x = 11 instead of 10).
    Identity(c, 128, 2);
    // The changed level sits in pair 3, ahead of the off-grid pair 5. A SetLut that stored pairs
    // while checking them would already have taken 250 when it met the bad x, so the old 6 and
    // index 3 (6 / 2) prove that a refused curve leaves nothing behind.
    c[5][0] = 11.0f;
    c[3][1] = 250.0f;
    EXPECT_EQ(CC_ERROR, g.SetLut(103, 0, &c[0][0]));
    Curve256 now;
    ASSERT_EQ(CC_OK, g.GetLut(103, 0, &now[0][0]));
    EXPECT_EQ(6.0f, now[3][1]);
    EXPECT_EQ(3, Indices(g, 103)[6]);
    // Palette 102 as a negative, with out-of-range levels clamped.
    Identity(c);
    for (int i = 0; i < 256; ++i) c[i][1] = float(255 - i);
    // The two ends leave the byte range on purpose: 300 must be held at 255 and -4 at 0. In
    // between, value 100 maps to 255 - 100 = 155.
    c[0][1] = 300.0f;
    c[255][1] = -4.0f;
    ASSERT_EQ(CC_OK, g.SetLut(102, 0, &c[0][0]));
    EXPECT_EQ(255, Indices(g, 102)[0]);
    EXPECT_EQ(155, Indices(g, 102)[100]);
    EXPECT_EQ(0, Indices(g, 102)[255]);
    // Palette 103: 255.9 and 256 both give index 127 (gray 254).
    for (float y : {255.9f, 256.0f}) {
        // The x column stays on the grid, so the levels alone are under test: 255.9 / 2 is 127.95
        // and is cut to 127, while 256 / 2 is 128 and has to be held at the last of the 128
        // indices.
        Identity(c, 128, 2);
        for (int i = 0; i < 128; ++i) c[i][1] = y;
        ASSERT_EQ(CC_OK, g.SetLut(103, 0, &c[0][0]));
        for (int v = 0; v < 256; ++v) ASSERT_EQ(127, Indices(g, 103)[v]) << y << " " << v;
    }
    // Palette 104: four values a level.
    Identity(c, 64, 4);
    // Pair 50 stands for values 200 to 203, since 50 * 4 = 200. Its level 100 becomes index 100 /
    // 4 = 25, while value 204 belongs to the untouched pair 51.
    c[50][1] = 100.0f;
    ASSERT_EQ(CC_OK, g.SetLut(104, 0, &c[0][0]));
    for (int v = 200; v < 204; ++v) EXPECT_EQ(25, Indices(g, 104)[v]);
    EXPECT_EQ(51, Indices(g, 104)[204]);
    // Palette 101 changes one colour byte per channel.
    Identity(c);
    // Channel 2 is green: value 200 gets green 100, while red and blue stay at 200.
    for (int i = 0; i < 256; ++i) c[i][1] = float(i / 2);
    ASSERT_EQ(CC_OK, g.SetLut(101, 2, &c[0][0]));
    EXPECT_EQ(200, Colours(g, 101)[200].rgbRed);
    EXPECT_EQ(100, Colours(g, 101)[200].rgbGreen);
    EXPECT_EQ(200, Colours(g, 101)[200].rgbBlue);

    // Refusals.
    Identity(c);
    EXPECT_EQ(CC_ERROR, g.SetLut(102, 0, nullptr));
    EXPECT_EQ(CC_ERROR, g.SetLut(100, 0, &c[0][0]));
    EXPECT_EQ(CC_ERROR, g.SetLut(105, 0, &c[0][0]));
    // The index palettes have a single curve, number 0; channels 1 to 3 belong to palette 101.
    EXPECT_EQ(CC_ERROR, g.SetLut(102, 1, &c[0][0]));
    EXPECT_EQ(CC_OK, g.SetLut(101, 0, &c[0][0]));  // accepted, nothing stored
    // Channel 0 of palette 101 can be set without effect but not read, as there is no single curve
    // to hand back.
    EXPECT_EQ(CC_ERROR, g.GetLut(101, 0, &c[0][0]));
    EXPECT_EQ(CC_ERROR, g.GetLut(101, 4, &c[0][0]));
    EXPECT_EQ(CC_ERROR, g.GetLut(103, 1, &c[0][0]));
    EXPECT_EQ(CC_ERROR, g.GetLut(102, 0, nullptr));
}

TEST(GrayLut, NewPixelsRebuildTablesButKeepCurves)
{
    CcGrayImage256 g;
    Curve256 c;
    Identity(c);
    for (int i = 0; i < 256; ++i) c[i][1] = float(255 - i);
    // Without pixels the curve is kept and no table is built.
    ASSERT_EQ(CC_OK, g.SetLut(102, 0, &c[0][0]));
    // The curve set above exists without a table, so a null table does not mean that the curve was
    // lost.
    EXPECT_EQ(nullptr, g.GetDisplayTable(102));
    ASSERT_EQ(CC_OK, g.CreateBlank(3, 3, 0, ""));
    // CreateBlank builds an identity table and does not apply the stored negative, which would
    // give 248. Curve and table agree again after the next SetLut.
    EXPECT_EQ(7, Indices(g, 102)[7]);
    ASSERT_EQ(CC_OK, g.SetLut(102, 0, &c[0][0]));
    EXPECT_EQ(248, Indices(g, 102)[7]);
    // A new picture: identity tables, the old curve.
    ASSERT_EQ(CC_OK, g.CreateBlank(4, 3, 0, ""));
    EXPECT_EQ(7, Indices(g, 102)[7]);
    Curve256 now;
    ASSERT_EQ(CC_OK, g.GetLut(102, 0, &now[0][0]));
    EXPECT_EQ(248.0f, now[7][1]);
    // Same after a stream read or a load.
    ASSERT_EQ(CC_OK, g.SetLut(102, 0, &c[0][0]));
    std::string path = TempPath("kv_lut.bmp");
    ASSERT_EQ(CC_OK, g.SaveBmp(path.c_str()));
    ASSERT_EQ(CC_OK, g.LoadBmp(path.c_str()));
    EXPECT_EQ(7, Indices(g, 102)[7]);
    // Identity tables of the coarser palettes divide by their step and drop the rest: 209 / 2
    // gives 104 and 209 / 4 gives 52.
    EXPECT_EQ(104, Indices(g, 103)[209]);
    EXPECT_EQ(52, Indices(g, 104)[209]);
    EXPECT_EQ(209, Colours(g, 101)[209].rgbGreen);
    DeleteFileA(path.c_str());
}

TEST(GrayColorize, Ranges)
{
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(2, 2, 0, ""));
    // Fractional bounds widen outwards to whole values: 10.5 goes down to 10 and 20.2 up to 21.
    // Value 22 must keep its gray.
    ASSERT_EQ(CC_OK, g.ColorizeRange(nullptr, 10.5f, 20.2f, 255, 0, 0));
    EXPECT_EQ(Range(10, 21), ColouredValues(g));
    EXPECT_EQ(255, RedCurve(g)[15]);
    EXPECT_EQ(0, RedCurve(g, 2)[15]);
    EXPECT_EQ(RGB(255, 0, 0), RGB(Colours(g, 101)[21].rgbRed, Colours(g, 101)[21].rgbGreen, Colours(g, 101)[21].rgbBlue));
    EXPECT_EQ(22, Colours(g, 101)[22].rgbGreen);
    // A second range replaces the first.
    ASSERT_EQ(CC_OK, g.ColorizeRange(nullptr, 100, 110, 0, 0, 255));
    EXPECT_EQ(Range(100, 110), ColouredValues(g));
    // Empty ranges are refused and change nothing.
    EXPECT_EQ(CC_ERROR, g.ColorizeRange(nullptr, 30, 20, 255, 0, 0));
    EXPECT_EQ(Range(100, 110), ColouredValues(g));
    // The top value alone; nothing above the values.
    ASSERT_EQ(CC_OK, g.ColorizeRange(nullptr, 255, 255, 9, 9, 9));
    EXPECT_EQ(9, RedCurve(g)[255]);
    EXPECT_EQ(std::vector<int>{255}, ColouredValues(g));
    // Both bounds lie above 255, so no value is left to paint and the colouring of 255 stays.
    EXPECT_EQ(CC_ERROR, g.ColorizeRange(nullptr, 300, 400, 1, 1, 1));
    EXPECT_EQ(std::vector<int>{255}, ColouredValues(g));
    // Below every value: value 0.
    ASSERT_EQ(CC_OK, g.ColorizeRange(nullptr, -5, 0, 1, 1, 1));
    EXPECT_EQ(std::vector<int>{0}, ColouredValues(g));
    // Begin and end clear the colouring.
    ASSERT_EQ(CC_OK, g.BeginColorize(0, 0));
    EXPECT_TRUE(ColouredValues(g).empty());

    // The middle record runs backwards. In a list it is skipped and the call still succeeds,
    // whereas ColorizeRange refuses such a range. The other two overlap at 6 and 7, so value 5
    // stays red and 6 to 8 turn blue.
    ColorRange rs[] = {{5, 7, 255, 0, 0}, {40, 30, 0, 255, 0}, {6, 8, 0, 0, 255}};
    ASSERT_EQ(CC_OK, g.ColorizeRanges(nullptr, rs, 3));
    EXPECT_EQ(Range(5, 8), ColouredValues(g));
    EXPECT_EQ(255, RedCurve(g)[5]);
    EXPECT_EQ(255, RedCurve(g, 3)[6]);  // the later record wins
    EXPECT_EQ(CC_ERROR, g.ColorizeRanges(nullptr, nullptr, 2));
    EXPECT_EQ(Range(5, 8), ColouredValues(g));
    ASSERT_EQ(CC_OK, g.EndColorize());
    EXPECT_TRUE(ColouredValues(g).empty());
}

TEST(GrayColorize, WithoutPixelsTheCurvesAreKept)
{
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.BeginColorize(0, 0));
    ASSERT_EQ(CC_OK, g.ColorizeRange(nullptr, 1, 2, 3, 4, 5));
    EXPECT_EQ(Range(1, 2), ColouredValues(g));
    ColorRange r = {50, 50, 1, 2, 3};
    ASSERT_EQ(CC_OK, g.ColorizeRanges(nullptr, &r, 1));
    EXPECT_EQ(Range(50, 50), ColouredValues(g));
    EXPECT_EQ(CC_ERROR, g.ColorizeRanges(nullptr, nullptr, 1));
    // The tables built with the pixels follow the kept curves only from the
    // next change on.
    ASSERT_EQ(CC_OK, g.CreateBlank(2, 2, 0, ""));
    // The stored red curve gives 1 for value 50, but the table made by CreateBlank is still the
    // identity.
    EXPECT_EQ(50, Colours(g, 101)[50].rgbRed);
    ASSERT_EQ(CC_OK, g.EndColorize());
    EXPECT_TRUE(ColouredValues(g).empty());
}

TEST(GrayPixels, ReadWriteAndInterpolate)
{
    CcGrayImage256 g;
    // A failed read gives a pointer to -1, not null, so the result can be dereferenced even
    // without pixels.
    EXPECT_EQ(-1.0f, *g.GetPixel(0, 0));
    g.SetPixel(5.0f);  // nothing remembered: nothing happens
    // The height comes first: 3 rows of 4 bytes, so p[4] is the pixel at x = 0, y = 1.
    ASSERT_EQ(CC_OK, g.CreateBlank(3, 4, 0, ""));
    unsigned char* p = static_cast<unsigned char*>(g.GetBits());
    p[0] = 10;
    p[1] = 20;
    p[4] = 30;
    // The limits are the fixed ends of the byte range and not taken from the pixels, which hold at
    // most 30 here.
    EXPECT_EQ(0.0f, g.GetMinValue());
    EXPECT_EQ(255.0f, g.GetMaxValue());
    // The gray image reports -1 as its flag, though setting one is accepted.
    EXPECT_EQ(-1, g.GetAutoScale());
    EXPECT_EQ(CC_OK, g.SetAutoScale(1));
    // Bilinear reads: halfway between 10 and 20 is 15, and halfway down from 10 to 30 is 20. At
    // (0.25, 0.5) the sum is 3.75 + 2.5 + 11.25 = 17.5; the fourth neighbour, p[5], is 0 and drops
    // out.
    EXPECT_EQ(15.0f, *g.GetPixelInterpolated(0.5f, 0.0f));
    EXPECT_EQ(20.0f, *g.GetPixelInterpolated(0.0f, 0.5f));
    EXPECT_FLOAT_EQ(10 * 0.75f * 0.5f + 20 * 0.25f * 0.5f + 30 * 0.75f * 0.5f, *g.GetPixelInterpolated(0.25f, 0.5f));
    EXPECT_EQ(-1.0f, *g.GetPixelInterpolated(3.5f, 0.0f));  // ceil(x) = width
    EXPECT_EQ(-1.0f, *g.GetPixelInterpolated(-0.5f, 0.0f));
    EXPECT_EQ(-1.0f, *g.GetPixelInterpolated(0.0f, 2.5f));
    // SetPixel writes where the last read went. After a read outside the picture there is no such
    // place, so nothing may change, be it after an interpolated read or a plain one.
    g.SetPixel(99.0f);
    EXPECT_EQ(10, p[0]);
    EXPECT_EQ(-1.0f, *g.GetPixel(4, 0));
    g.SetPixel(99.0f);
    for (int i = 0; i < 12; ++i) EXPECT_NE(99, p[i]);
    // The value is cut to a whole number and its low byte is stored, without clamping: 300.7
    // becomes 300 and then 300 - 256 = 44, and -1 becomes 255.
    struct Case {
        float value;
        int stored;
    } cases[] = {{300.7f, 44}, {256.0f, 0}, {-1.0f, 255}, {7.9f, 7}};
    for (const Case& c : cases) {
        g.GetPixel(2, 1);
        g.SetPixel(c.value);
        EXPECT_EQ(c.stored, p[2 + 1 * 4]) << c.value;
        EXPECT_EQ(float(c.stored), *g.GetPixel(2, 1));
    }
    // The remembered index is forgotten with the pixels.
    g.GetPixel(3, 2);
    ASSERT_EQ(CC_OK, g.CreateBlank(1, 1, 0, ""));
    g.SetPixel(77.0f);
    EXPECT_EQ(0, static_cast<unsigned char*>(g.GetBits())[0]);
}

TEST(RgbPixels, ChannelsAndLuminance)
{
    Cc24BitRGBImage c;
    ASSERT_EQ(CC_OK, c.CreateBlank(2, 3, 0, ""));
    unsigned char* p = static_cast<unsigned char*>(c.GetBits());
    // Pixels are stored blue first, so red is at offset 2. The rows follow each other without
    // padding, which lets i count through the picture.
    auto set = [&](int i, int r, int g, int b) { p[i * 3 + 2] = BYTE(r); p[i * 3 + 1] = BYTE(g); p[i * 3] = BYTE(b); };
    auto rgb = [&](int i) { return RGB(p[i * 3 + 2], p[i * 3 + 1], p[i * 3]); };
    set(0, 255, 255, 255);
    set(1, 200, 0, 0);
    set(2, 0, 0, 0);
    EXPECT_EQ(0, c.GetActiveChannel());
    // Channel 0 reads the luminance: 0.299 * 200 = 59.8.
    EXPECT_FLOAT_EQ(59.8f, *c.GetPixel(1, 0));
    c.GetPixel(0, 0);
    // Writing a luminance clamps the channels, so white stays white at 300.
    c.SetPixel(300.0f);
    EXPECT_EQ(RGB(255, 255, 255), rgb(0));
    c.SetPixel(0.0f);
    EXPECT_EQ(RGB(0, 0, 0), rgb(0));
    c.GetPixel(1, 0);
    // A luminance write shifts the three channels by the difference: 100 - 59.8 = 40.2 turns (200,
    // 0, 0) into (240, 40, 40).
    c.SetPixel(100.0f);
    EXPECT_EQ(RGB(240, 40, 40), rgb(1));
    ASSERT_EQ(CC_OK, c.SetActiveChannel(1));
    c.GetPixel(2, 0);
    // A single channel takes the low byte instead of clamping: 300 - 256 = 44.
    c.SetPixel(300.0f);
    EXPECT_EQ(RGB(44, 0, 0), rgb(2));
    ASSERT_EQ(CC_OK, c.SetActiveChannel(3));
    EXPECT_EQ(40.0f, *c.GetPixel(1, 0));
    EXPECT_EQ(40.0f, *c.GetPixelInterpolated(1.0f, 0.0f));
    EXPECT_EQ(-1.0f, *c.GetPixelInterpolated(2.5f, 0.0f));
    EXPECT_EQ(-1.0f, *c.GetPixel(3, 0));
    // The read at x = 3 was outside, so pixel 2, read and written earlier, must not be hit.
    c.SetPixel(1.0f);
    EXPECT_EQ(RGB(44, 0, 0), rgb(2));
    EXPECT_EQ(CC_ERROR, c.SetActiveChannel(4));
    EXPECT_EQ(3, c.GetActiveChannel());
    float lut[512];
    EXPECT_EQ(CC_ERROR, c.GetLut(101, 1, lut));
    EXPECT_EQ(CC_ERROR, c.SetLut(101, 1, lut));
    EXPECT_EQ(1, c.GetAutoScale());
    EXPECT_EQ(3, c.GetBytesPerPixel());
}

TEST(RgbColorize, BackupRangesAndBoxes)
{
    Cc24BitRGBImage c;
    ASSERT_EQ(CC_OK, c.CreateBlank(1, 4, 0, ""));
    unsigned char* p = static_cast<unsigned char*>(c.GetBits());
    // The reds are spread so that each range below picks out certain pixels; green 5 and blue 6
    // are the same in each pixel.
    const int reds[4] = {50, 120, 160, 250};
    for (int i = 0; i < 4; ++i) { p[i * 3 + 2] = BYTE(reds[i]); p[i * 3 + 1] = 5; p[i * 3] = 6; }
    std::vector<uint8_t> original(p, p + 12);
    auto red = [&](int i) { return int(p[i * 3 + 2]); };
    ASSERT_EQ(CC_OK, c.SetActiveChannel(1));
    // Keeps a copy of the pixels. Later colouring calls start again from it, and EndColorize puts
    // it back.
    ASSERT_EQ(CC_OK, c.BeginColorize(0, 0));
    ASSERT_EQ(CC_OK, c.ColorizeRange(nullptr, 40, 130, 1, 2, 3));
    EXPECT_EQ(1, red(0));
    EXPECT_EQ(1, red(1));
    ASSERT_EQ(CC_OK, c.ColorizeRange(nullptr, 150, 170, 9, 9, 9));
    EXPECT_EQ(50, red(0));  // only the latest range stays
    EXPECT_EQ(9, red(2));
    // Unlike the gray image, an empty range counts as success here, and the painting of the call
    // before stays.
    EXPECT_EQ(CC_OK, c.ColorizeRange(nullptr, 20, 10, 7, 7, 7));  // empty: nothing
    EXPECT_EQ(9, red(2));
    // A later record tests what an earlier one painted.
    ColorRange rs[] = {{0, 100, 200, 0, 0}, {150, 255, 10, 0, 0}};
    ASSERT_EQ(CC_OK, c.ColorizeRanges(nullptr, rs, 2));
    EXPECT_EQ(10, red(0));
    EXPECT_EQ(120, red(1));
    EXPECT_EQ(10, red(2));
    EXPECT_EQ(CC_ERROR, c.ColorizeRanges(nullptr, nullptr, 1));
    // Boxes of one value are refused.
    EXPECT_EQ(CC_ERROR, c.ColorizeBox(nullptr, 50, 50, 0, 255, 0, 255, 1, 1, 1));
    EXPECT_EQ(10, red(0));
    // The box needs red, green and blue inside their ranges together, which here holds for pixel 1
    // (120, 5, 6) and pixel 2. Bounds outside 0 to 255 are accepted, and the colour 300, -1, 7 is
    // clamped to 255, 0, 7.
    ASSERT_EQ(CC_OK, c.ColorizeBox(nullptr, 100, 170, -5, 300, 0, 10, 300, -1, 7));
    EXPECT_EQ(RGB(255, 0, 7), RGB(p[5], p[4], p[3]));
    EXPECT_EQ(50, red(0));
    ASSERT_EQ(CC_OK, c.EndColorize());
    EXPECT_TRUE(std::vector<uint8_t>(p, p + 12) == original);
    EXPECT_EQ(CC_OK, c.EndColorize());

    // Luminance ranges compare the unclamped float bounds.
    ASSERT_EQ(CC_OK, c.SetActiveChannel(0));
    // The luminance of pixel 0 is 14.95 + 2.935 + 0.684 = 18.569. The lower bound lies 0.01 below
    // it, so rounding the bound up to 19 would miss the pixel.
    ASSERT_EQ(CC_OK, c.ColorizeRange(nullptr, 0.299f * 50 + 0.587f * 5 + 0.114f * 6 - 0.01f, 20.0f, 0, 0, 0));
    EXPECT_EQ(0, red(0));

    // A backup of another size is not restored into new pixels.
    ASSERT_EQ(CC_OK, c.BeginColorize(0, 0));
    ASSERT_EQ(CC_OK, c.CreateBlank(5, 5, 33, ""));
    // The backup holds 12 bytes, the new picture 5 * 5 * 3 = 75. Luminance 33 is outside 0 to 10,
    // so the last byte, 74, keeps its fill.
    ASSERT_EQ(CC_OK, c.ColorizeRange(nullptr, 0, 10, 1, 1, 1));
    EXPECT_EQ(33, static_cast<unsigned char*>(c.GetBits())[74]);
    EXPECT_EQ(CC_OK, c.EndColorize());
}

TEST(HslImage, PlaneChannelsAndUpdates)
{
    // Must exist before the failing calls below: a real message box would wait for a click and
    // stall the test.
    BoxRecorder boxes;
    Cc24BitHSLImage h;
    EXPECT_EQ(CC_PIXEL_HSL24, h.GetPixelType());
    EXPECT_EQ(CC_CHANNEL_HUE, h.GetActiveChannel());
    EXPECT_EQ(CC_ERROR, h.SetActiveChannel(0));
    // Without pixels both conversions fail, each with its own box. The refused SetActiveChannel
    // before them shows none, hence two boxes.
    EXPECT_EQ(CC_ERROR, h.DoConvert());
    EXPECT_EQ(CC_ERROR, h.UpdateRGB());
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ("Error in DoConvert.", boxes.Boxes()[0].text);
    EXPECT_EQ("Error in UpdateRGB.", boxes.Boxes()[1].text);
    EXPECT_EQ("Error", boxes.Boxes()[1].caption);
    boxes.Clear();

    ASSERT_EQ(CC_OK, h.CreateBlank(2, 3, 0, ""));
    ASSERT_EQ(CC_OK, h.CreateBlank(2, 3, 255, ""));
    const unsigned char* plane = h.GetHSLBits();
    unsigned char* dib = static_cast<unsigned char*>(h.GetBits());
    for (int i = 0; i < 6; ++i) {
        // White in the HSL plane: the first byte of a pixel is the luminance, full at 240 rather
        // than 255, and the other two are 0.
        EXPECT_EQ(240, plane[i * 3]);
        EXPECT_EQ(0, plane[i * 3 + 1]);
        EXPECT_EQ(0, plane[i * 3 + 2]);
        EXPECT_EQ(255, dib[i * 3]);
    }
    // A direct write into the DIB, then DoConvert.
    dib[2] = 255; dib[1] = 0; dib[0] = 0;  // pixel 0 red
    // The plane is separate from the DIB and does not notice direct writes. GetPixel reads the
    // plane, so red shows up as hue 0, saturation 240 and luminance 120 after this call.
    ASSERT_EQ(CC_OK, h.DoConvert());
    EXPECT_EQ(0.0f, *h.GetPixel(0, 0));
    ASSERT_EQ(CC_OK, h.SetActiveChannel(5));
    EXPECT_EQ(240.0f, *h.GetPixel(0, 0));
    ASSERT_EQ(CC_OK, h.SetActiveChannel(6));
    EXPECT_EQ(120.0f, *h.GetPixel(0, 0));
    // Halfway between red with luminance 120 and white with 240.
    EXPECT_EQ(180.0f, *h.GetPixelInterpolated(0.5f, 0.0f));
    // SetPixel writes the plane only, until UpdateRGB.
    h.GetPixel(1, 0);
    h.SetPixel(0.0f);
    EXPECT_EQ(255, dib[3]);
    ASSERT_EQ(CC_OK, h.UpdateRGB());
    EXPECT_EQ(0, dib[3]);
    // A plane value above 240 fails the conversion unless clamped.
    h.GetPixel(2, 0);
    // SetPixel stores 250 unchecked. UpdateRGB then refuses it with a box; with clamping on, the
    // same value counts as 240 and gives white.
    h.SetPixel(250.0f);
    EXPECT_EQ(CC_ERROR, h.UpdateRGB());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Error in UpdateRGB.", boxes.Boxes()[0].text);
    h.SetClampHSL(1);
    EXPECT_EQ(CC_OK, h.UpdateRGB());
    EXPECT_EQ(255, dib[6]);
    float lut[512];
    EXPECT_EQ(CC_ERROR, h.GetLut(101, 1, lut));
    EXPECT_EQ(CC_ERROR, h.SetLut(101, 1, lut));
}

TEST(HslImage, ColouringPaintsThePlane)
{
    Cc24BitHSLImage h;
    ASSERT_EQ(CC_OK, h.CreateBlank(1, 3, 0, ""));
    unsigned char* dib = static_cast<unsigned char*>(h.GetBits());
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};  // hues 0, 80, 160
    for (int i = 0; i < 3; ++i) { dib[i * 3 + 2] = BYTE(colours[i][0]); dib[i * 3 + 1] = BYTE(colours[i][1]); dib[i * 3] = BYTE(colours[i][2]); }
    // Brings the plane in line with the bytes written above; the ranges below test the plane's
    // hues, not the DIB.
    ASSERT_EQ(CC_OK, h.DoConvert());
    std::vector<uint8_t> original(dib, dib + 9);
    ASSERT_EQ(CC_OK, h.BeginColorize(0, 0));
    ASSERT_EQ(CC_OK, h.ColorizeRange(nullptr, 70, 90, 255, 255, 255));  // the green pixel
    EXPECT_EQ(RGB(255, 255, 255), RGB(dib[5], dib[4], dib[3]));
    EXPECT_EQ(RGB(255, 0, 0), RGB(dib[2], dib[1], dib[0]));
    ASSERT_EQ(CC_OK, h.ColorizeRange(nullptr, 150, 170, 0, 0, 0));  // only the latest stays
    EXPECT_EQ(RGB(0, 255, 0), RGB(dib[5], dib[4], dib[3]));
    EXPECT_EQ(RGB(0, 0, 0), RGB(dib[8], dib[7], dib[6]));
    // The first record turns the red pixel blue, hue 160, so the second record catches it along
    // with the pixel that was blue from the start.
    ColorRange rs[] = {{0, 10, 0, 0, 255}, {150, 170, 255, 0, 0}};  // red->blue, then blue->red
    ASSERT_EQ(CC_OK, h.ColorizeRanges(nullptr, rs, 2));
    EXPECT_EQ(RGB(255, 0, 0), RGB(dib[2], dib[1], dib[0]));  // painted twice
    EXPECT_EQ(RGB(255, 0, 0), RGB(dib[8], dib[7], dib[6]));
    EXPECT_EQ(CC_ERROR, h.ColorizeBox(nullptr, 0, 0, 0, 240, 0, 240, 1, 1, 1));
    // Pure green is hue 80, saturation 240, luminance 120, inside all three ranges; red and blue
    // fail on the hue.
    ASSERT_EQ(CC_OK, h.ColorizeBox(nullptr, 70, 90, 200, 255, 100, 140, 0, 0, 255));
    EXPECT_EQ(RGB(0, 0, 255), RGB(dib[5], dib[4], dib[3]));
    ASSERT_EQ(CC_OK, h.EndColorize());
    EXPECT_TRUE(std::vector<uint8_t>(dib, dib + 9) == original);
    // The plane is restored as well as the DIB: the green pixel has its hue 80 back.
    EXPECT_EQ(80.0f, *h.GetPixel(1, 0));
}

TEST(Clipboard, GrayAreaWithOverlay)
{
    TestWindow win(50, 40);
    CcGrayImage256 g;
    EXPECT_EQ(CC_ERROR, g.CopyToClipboard(win.Handle(), 100, nullptr));
    // A width of 45 is no multiple of 4, while DIB rows are padded to 4 bytes. A copy that mixed
    // up the two row lengths would come out slanted.
    ASSERT_EQ(CC_OK, g.CreateBlank(60, 45, 0, ""));  // rows of 45 bytes
    unsigned char* p = static_cast<unsigned char*>(g.GetBits());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 45; ++x) p[y * 45 + x] = BYTE(x * 5 + y);
    g.GetOverlayBits()[12 + 49 * 45] = 13;  // red, top-left of the area
    // The area counts rows from the bottom, so top is the larger number; right and top are
    // excluded. The overlay mark at column 12, row 49 lands at x = 12 - 10 = 2, r = 49 - 20 = 29.
    RECT area = {10, 50, 30, 20};           // columns 10..29, rows 20..49
    ASSERT_EQ(CC_OK, g.CopyToClipboard(win.Handle(), 100, &area));
    BITMAP info;
    std::vector<uint32_t> px;  // bottom-up: row 0 is image row 20
    // A failed ASSERT inside the helper leaves just the helper. This wrapper ends the test too,
    // before px and info are used.
    ASSERT_NO_FATAL_FAILURE(ReadClipboardBitmap(win.Handle(), 20, 30, &px, &info));
    EXPECT_EQ(20, info.bmWidth);
    EXPECT_EQ(30, info.bmHeight);
    for (int r = 0; r < 30; ++r)
        for (int x = 0; x < 20; ++x) {
            int v = p[(r + 20) * 45 + x + 10];
            // Spreads the gray byte over red, green and blue.
            uint32_t want = v * 0x010101u;
            if (x == 2 && r == 29) want = 0xFF0000u | want;  // ORed red
            ASSERT_EQ(want, px[r * 20 + x] & 0xFFFFFF) << x << "," << r;
        }
    // An area with no width or height is refused.
    RECT flat = {10, 20, 30, 20};
    EXPECT_EQ(CC_ERROR, g.CopyToClipboard(win.Handle(), 100, &flat));
}

TEST(Clipboard, RgbWholeImage)
{
    TestWindow win(50, 40);
    Cc24BitRGBImage c;
    EXPECT_EQ(CC_ERROR, c.CopyToClipboard(win.Handle(), 0, nullptr));
    ASSERT_EQ(CC_OK, c.CreateBlank(5, 7, 0, ""));  // rows of 21 bytes
    unsigned char* p = static_cast<unsigned char*>(c.GetBits());
    for (int i = 0; i < 35 * 3; ++i) p[i] = BYTE(i * 2);
    ASSERT_EQ(CC_OK, c.CopyToClipboard(win.Handle(), 0, nullptr));
    BITMAP info;
    std::vector<uint32_t> px;
    ASSERT_NO_FATAL_FAILURE(ReadClipboardBitmap(win.Handle(), 7, 5, &px, &info));
    // Both sides run bottom row first without padding, so one index serves both. The bytes are
    // blue, green, red and are put together as 0x00RRGGBB.
    for (int i = 0; i < 35; ++i)
        ASSERT_EQ((uint32_t(p[i * 3 + 2]) << 16) | (uint32_t(p[i * 3 + 1]) << 8) | p[i * 3], px[i] & 0xFFFFFF) << i;
}
