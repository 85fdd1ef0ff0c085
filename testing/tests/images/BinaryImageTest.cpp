// The binary label image: label curves and its one display table, label
// colouring with window invalidation, label-only pixel writes, blank images,
// constants, clipboard and the records it reads back.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

#include "CcBinaryImage.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"
#include "VectorStream.h"

namespace {

// One curve is 256 pairs of x at [i][0] and y at [i][1]. It is handed over as &c[0][0] without a
// length, so a buffer must hold all 512 floats.
typedef float Curve[256][2];

// y values of one label curve (channel 1 red, 2 green, 3 blue).
std::vector<int> CurveY(CcBinaryImage& b, int channel)
{
    Curve c;
    // EXPECT, because gtest's ASSERT macros return without a value and so compile only in void
    // functions.
    EXPECT_EQ(CC_OK, b.GetLut(101, channel, &c[0][0]));
    std::vector<int> y(256);
    for (int i = 0; i < 256; ++i) y[i] = int(c[i][1]);
    return y;
}

// Colour (0x00RRGGBB) of display-table entry v.
uint32_t TableColour(const CcBinaryImage& b, int v)
{
    // The image must already have pixels, since GetDisplayTable() is null before that. RGBQUAD
    // stores blue first; packing red into the top byte lets the tests compare with constants such
    // as 0x1122EE.
    const RGBQUAD& q = b.GetDisplayTable()[v];
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

// Whether a window has anything waiting to be painted.
bool NeedsPaint(HWND wnd)
{
    RECT r;
    return GetUpdateRect(wnd, &r, FALSE) != FALSE;
}

// Clears the update region so that a later NeedsPaint() can only come from the call under test. A
// failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
// test as well.
void Validate(HWND wnd)
{
    ValidateRect(wnd, nullptr);
    ASSERT_FALSE(NeedsPaint(wnd));
}

}  // namespace

TEST(Binary, NewImageCurvesAndConstants)
{
    BoxRecorder boxes;
    CcBinaryImage b;
    EXPECT_EQ(CC_PIXEL_BINARY, b.GetPixelType());
    char name[32];
    ASSERT_EQ(CC_OK, b.GetClassName(name, sizeof(name)));
    EXPECT_STREQ("CcBinaryImage", name);
    // Before any pixels: label 1 at 255, everything else 0, in all curves.
    for (int ch = 1; ch <= 3; ++ch) {
        std::vector<int> y = CurveY(b, ch);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(i == 1 ? 255 : 0, y[i]) << ch << " " << i;
    }
    // The curves can be read without pixels, but the display table exists only once there are
    // some.
    EXPECT_EQ(nullptr, b.GetDisplayTable());
    EXPECT_EQ(0.0f, b.GetMinValue());
    EXPECT_EQ(1.0f, b.GetMaxValue());
    EXPECT_EQ(1, b.GetBytesPerPixel());
    EXPECT_EQ(-1, b.GetAutoScale());
    // Setting auto-scale is accepted and changes nothing: the answer stays -1.
    EXPECT_EQ(CC_OK, b.SetAutoScale(1));
    EXPECT_EQ(-1, b.GetAutoScale());
    EXPECT_EQ(CC_OK, b.BeginColorize(3, 4));
    // Range lists are not a label operation: the base class's box.
    ColorRange r = {0, 1, 1, 2, 3};
    EXPECT_EQ(CC_ERROR, b.ColorizeRanges(nullptr, &r, 1));
    // A count of exactly one also shows that none of the calls above raised a box.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("This is a Virtual Function", boxes.Boxes()[0].text);
    EXPECT_EQ("Error", boxes.Boxes()[0].caption);
    EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), boxes.Boxes()[0].type);
}

TEST(Binary, LutArguments)
{
    CcBinaryImage b;
    ASSERT_EQ(CC_OK, b.CreateBlank(2, 3, 0, ""));
    Curve good;
    // An identity curve, so table entry 200 must show 200 in the channel that was set.
    for (int i = 0; i < 256; ++i) { good[i][0] = float(i); good[i][1] = float(i); }
    good[5][1] = 300.0f;  // clamped to 255
    good[6][1] = -4.0f;   // clamped to 0
    good[7][1] = 99.9f;   // truncated
    Curve offGrid;
    memcpy(offGrid, good, sizeof(good));
    // The x of each pair has to equal its index. SetLut refuses this curve, while GetLut still
    // succeeds because it only writes to the buffer it gets.
    offGrid[9][0] = 10.0f;
    struct Case {
        int palette, channel;
        const float* pairs;
        int set, get;
    } cases[] = {
        {101, 1, &good[0][0], CC_OK, CC_OK},       {101, 2, &good[0][0], CC_OK, CC_OK},
        {101, 3, &good[0][0], CC_OK, CC_OK},       {101, 0, &good[0][0], CC_ERROR, CC_ERROR},
        {101, 4, &good[0][0], CC_ERROR, CC_ERROR}, {102, 0, &good[0][0], CC_ERROR, CC_ERROR},
        {102, 1, &good[0][0], CC_ERROR, CC_ERROR}, {100, 1, &good[0][0], CC_ERROR, CC_ERROR},
        {101, 1, &offGrid[0][0], CC_ERROR, CC_OK}, {101, 1, nullptr, CC_ERROR, CC_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.palette) + "/" + std::to_string(c.channel));
        CcBinaryImage fresh;
        // A new image for each case, so the table starts from the standard colours and not from
        // the curve of the case before.
        ASSERT_EQ(CC_OK, fresh.CreateBlank(2, 3, 0, ""));
        std::vector<uint32_t> before(256);
        for (int v = 0; v < 256; ++v) before[v] = TableColour(fresh, v);
        EXPECT_EQ(c.set, fresh.SetLut(c.palette, c.channel, c.pairs));
        Curve out;
        // The null of the last case is passed on here, so it checks that GetLut refuses it too.
        EXPECT_EQ(c.get, fresh.GetLut(c.palette, c.channel, c.pairs ? &out[0][0] : nullptr));
        if (c.set == CC_OK) {
            // One colour byte of every entry follows the clamped curve.
            int shift = 8 * (3 - c.channel);
            // Channel 1 gives a shift of 16 (red), channel 3 a shift of 0 (blue).
            EXPECT_EQ(255u, (TableColour(fresh, 5) >> shift) & 0xFF);
            EXPECT_EQ(0u, (TableColour(fresh, 6) >> shift) & 0xFF);
            EXPECT_EQ(99u, (TableColour(fresh, 7) >> shift) & 0xFF);
            EXPECT_EQ(200u, (TableColour(fresh, 200) >> shift) & 0xFF);
            // c.channel % 3 + 1 is the next channel, with 3 going round to 1. Its byte is still
            // the 255 of standard white, so setting one curve leaves the others alone.
            EXPECT_EQ(255u, (TableColour(fresh, 200) >> (8 * (3 - (c.channel % 3 + 1)))) & 0xFF);
            // Clamping applies to the table only; the curve gives back the 300 it was set to.
            EXPECT_EQ(300.0f, out[5][1]);
        } else {
            // A refused curve must leave no trace, neither in the table nor in the stored curve.
            for (int v = 0; v < 256; ++v) ASSERT_EQ(before[v], TableColour(fresh, v)) << v;
            EXPECT_EQ(0, CurveY(fresh, 1)[1]);
        }
    }
}

TEST(Binary, ColorizeRangeByLabelPairs)
{
    // The second window is never passed to a call; it shows that only the given one is
    // invalidated.
    TestWindow win(120, 40), other(120, 40);
    CcBinaryImage b;
    ASSERT_EQ(CC_OK, b.CreateBlank(2, 2, 0, ""));
    const uint32_t kWhite = 0xFFFFFF, kColour = 0x1122EE;
    // Only the exact pairs 0..0, 0..1 and 1..1 colour anything. Other ranges still return CC_OK
    // but leave the standard colours, white for label 0 and black for label 1: 0.5..1 does not
    // colour label 1 although 1 lies within it.
    struct Case {
        float low, high;
        uint32_t label0, label1;
    } cases[] = {
        {1.0f, 1.0f, kWhite, kColour}, {0.0f, 1.0f, kColour, kColour}, {0.0f, 0.0f, kColour, 0},
        {0.5f, 1.0f, kWhite, 0},       {1.0f, 0.0f, kWhite, 0},        {0.0f, 1.0001f, kWhite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        ASSERT_NO_FATAL_FAILURE(Validate(win.Handle()));
        ASSERT_NO_FATAL_FAILURE(Validate(other.Handle()));
        // Start from another colouring: each call begins at the standard setting.
        ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 0.0f, 1.0f, 9, 9, 9));
        ASSERT_EQ(CC_OK, b.ColorizeRange(win.Handle(), c.low, c.high, 0x11, 0x22, 0xEE));
        EXPECT_EQ(c.label0, TableColour(b, 0));
        EXPECT_EQ(c.label1, TableColour(b, 1));
        EXPECT_EQ(kWhite, TableColour(b, 2));
        EXPECT_EQ(kWhite, TableColour(b, 255));
        // The curves must agree with the table: red is the top byte of the colour, blue the
        // lowest.
        EXPECT_EQ(int(c.label1 >> 16), CurveY(b, 1)[1]);
        EXPECT_EQ(int(c.label1 & 0xFF), CurveY(b, 3)[1]);
        // The whole window waits to be repainted; no other window does.
        RECT r, client;
        ASSERT_TRUE(GetUpdateRect(win.Handle(), &r, FALSE));
        GetClientRect(win.Handle(), &client);
        EXPECT_TRUE(EqualRect(&r, &client));
        EXPECT_FALSE(NeedsPaint(other.Handle()));
    }
    // Without a window nothing is invalidated anywhere.
    ASSERT_NO_FATAL_FAILURE(Validate(win.Handle()));
    ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 1.0f, 1.0f, 1, 2, 3));
    EXPECT_EQ(0x010203u, TableColour(b, 1));
    EXPECT_FALSE(NeedsPaint(win.Handle()));
    EXPECT_FALSE(NeedsPaint(other.Handle()));
    // The end of a colouring puts the standard colours back; its start does nothing.
    ASSERT_EQ(CC_OK, b.BeginColorize(0, 0));
    EXPECT_EQ(0x010203u, TableColour(b, 1));
    ASSERT_EQ(CC_OK, b.EndColorize());
    EXPECT_EQ(0u, TableColour(b, 1));
    EXPECT_EQ(kWhite, TableColour(b, 0));
}

TEST(Binary, CurvesWithoutPixelsAreKeptUntilThePixelsCome)
{
    CcBinaryImage b;
    ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 1.0f, 1.0f, 255, 0, 0));
    EXPECT_EQ(nullptr, b.GetDisplayTable());
    EXPECT_EQ(255, CurveY(b, 1)[1]);
    EXPECT_EQ(0, CurveY(b, 2)[1]);
    // Colouring first puts the standard setting into the curves, so label 0 is now 255 in green as
    // well, where a new image has 0.
    EXPECT_EQ(255, CurveY(b, 2)[0]);
    Curve c;
    for (int i = 0; i < 256; ++i) { c[i][0] = float(i); c[i][1] = 17.0f; }
    ASSERT_EQ(CC_OK, b.SetLut(101, 2, &c[0][0]));
    EXPECT_EQ(17, CurveY(b, 2)[1]);
    ASSERT_EQ(CC_OK, b.EndColorize());
    EXPECT_EQ(0, CurveY(b, 1)[1]);
    EXPECT_EQ(nullptr, b.GetDisplayTable());
    // Pixels bring the standard setting, applied.
    ASSERT_EQ(CC_OK, b.SetLut(101, 3, &c[0][0]));
    // The blue curve was just set to 17 throughout; creating the pixels replaces it, which is why
    // label 0 reads 255 at the end.
    ASSERT_EQ(CC_OK, b.CreateBlank(3, 3, 1, ""));
    ASSERT_NE(nullptr, b.GetDisplayTable());
    EXPECT_EQ(0u, TableColour(b, 1));
    EXPECT_EQ(0xFFFFFFu, TableColour(b, 0));
    EXPECT_EQ(255, CurveY(b, 3)[0]);
}

TEST(Binary, BlankImagesAndLabelPixels)
{
    BoxRecorder boxes;
    CcBinaryImage b;
    // A fill other than 0 or 1 fills with 0.
    ASSERT_EQ(CC_OK, b.CreateBlank(4, 5, 7, "seven"));
    const unsigned char* p = static_cast<const unsigned char*>(b.GetBits());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(0, p[i]);
    EXPECT_STREQ("seven", b.GetNamePtr());
    // Same size: fill and name only, the colours stay.
    ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 0.0f, 0.0f, 0, 255, 0));
    ASSERT_EQ(CC_OK, b.CreateBlank(4, 5, 1, "one"));
    // The same size keeps the same buffer, so a pointer from GetBits() stays usable.
    EXPECT_EQ(p, b.GetBits());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(1, p[i]);
    EXPECT_STREQ("one", b.GetNamePtr());
    EXPECT_EQ(0x00FF00u, TableColour(b, 0));
    // A new size: new pixels and the standard colours.
    ASSERT_EQ(CC_OK, b.CreateBlank(5, 4, -3, ""));
    // 4 x 5 and 5 x 4 both hold 20 pixels, yet this counts as a new size: height and width matter,
    // not the byte count.
    EXPECT_EQ(0xFFFFFFu, TableColour(b, 0));
    EXPECT_EQ(0, static_cast<const unsigned char*>(b.GetBits())[19]);
    EXPECT_TRUE(boxes.Boxes().empty());

    // Only the labels 0 and 1 are written, in the image or in the overlay.
    unsigned char* q = static_cast<unsigned char*>(b.GetBits());
    // 5 is no label, so it shows whether a write was refused. Column 2 of row 1 at width 4 is
    // index 1 * 4 + 2 = 6.
    q[6] = 5;
    struct Case {
        float value;
        int stored;
    } cases[] = {{1.0f, 1}, {0.0f, 0}, {0.5f, 5}, {2.0f, 5}, {-1.0f, 5}, {255.0f, 5}, {0.999f, 5}};
    for (const Case& c : cases) {
        q[6] = 5;
        // GetPixel also remembers the position, and SetPixel, which takes only a value, writes
        // there. The read must come first.
        ASSERT_EQ(5.0f, *b.GetPixel(2, 1));
        b.SetPixel(c.value);
        EXPECT_EQ(c.stored, q[6]) << c.value;
        EXPECT_EQ(float(c.stored), *b.GetPixel(2, 1));
    }
    // Column 4 lies outside a width of 4: the read gives -1 and clears the remembered position.
    EXPECT_EQ(-1.0f, *b.GetPixel(4, 0));
    b.SetPixel(1.0f);  // nothing remembered
    for (int i = 0; i < 20; ++i) ASSERT_NE(1, q[i]);
    unsigned char* ov = b.GetOverlayBits();
    ASSERT_NE(nullptr, ov);
    ASSERT_EQ(CC_OK, b.SetPixelSource(1));
    // Called only to remember the position: column 1 of row 2 is index 2 * 4 + 1 = 9, now in the
    // overlay.
    b.GetPixel(1, 2);
    b.SetPixel(0.5f);
    EXPECT_EQ(0, ov[9]);
    b.SetPixel(1.0f);
    EXPECT_EQ(1, ov[9]);
    EXPECT_EQ(1.0f, *b.GetPixelInterpolated(1.0f, 2.0f));
    EXPECT_EQ(0, q[9]);
}

TEST(Binary, BlankImageShowsWhiteAndLabelOneBlack)
{
    BoxRecorder boxes;
    CcBinaryImage b;
    ASSERT_EQ(CC_OK, b.CreateBlank(100, 100, 0, ""));
    TestWindow win(100, 100);
    // Black beforehand, so any white found afterwards was drawn by the image.
    FillWindow(win.Handle(), RGB(0, 0, 0));
    ASSERT_EQ(CC_OK, b.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    std::vector<uint32_t> px = ReadWindow(win.Handle(), 100, 100);
    for (uint32_t p : px) ASSERT_EQ(0xFFFFFFu, p);
    // Image rows count from the bottom and window rows from the top, so window row 40 of 100 is
    // image row 59.
    b.GetPixel(30, 99 - 40);  // window row 40
    b.SetPixel(1.0f);
    // Palette 104 instead of 100 makes no difference to the colours of a label image.
    ASSERT_EQ(CC_OK, b.DrawToWindow(win.Handle(), 104, 1, 0, 0, 1));
    px = ReadWindow(win.Handle(), 100, 100);
    for (int i = 0; i < 100 * 100; ++i) ASSERT_EQ(i == 40 * 100 + 30 ? 0u : 0xFFFFFFu, px[i]) << i;
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Binary, ClipboardInTheLabelColours)
{
    TestWindow win(30, 20);
    CcBinaryImage b;
    EXPECT_EQ(CC_ERROR, b.CopyToClipboard(win.Handle(), 100, nullptr));
    // A width of 9 is no multiple of 4, so the rows of a Windows bitmap need padding that the
    // image's own rows lack.
    ASSERT_EQ(CC_OK, b.CreateBlank(6, 9, 0, ""));  // rows of 9 bytes
    unsigned char* p = static_cast<unsigned char*>(b.GetBits());
    // Written directly, so the value 2 gets in although SetPixel would refuse it; it shows white
    // like label 0.
    for (int i = 0; i < 54; ++i) p[i] = BYTE(i % 3);
    ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 1.0f, 1.0f, 0, 0, 255));
    ASSERT_EQ(CC_OK, b.CopyToClipboard(win.Handle(), 102, nullptr));
    BITMAP info;
    std::vector<uint32_t> px;
    ASSERT_NO_FATAL_FAILURE(ReadClipboardBitmap(win.Handle(), 9, 6, &px, &info));
    // 9 is a multiple of 3, so all rows hold the same 0, 1, 2 pattern. The mask drops the top
    // byte, which carries no colour.
    for (int i = 0; i < 54; ++i) ASSERT_EQ(p[i] == 1 ? 0x0000FFu : 0xFFFFFFu, px[i] & 0xFFFFFF) << i;
}

TEST(Binary, RecordsComeBackWithStandardColours)
{
    CcObject* o = nullptr;
    ASSERT_EQ(CC_OK, CcObjectStream::CreateObject("CcBinaryImage", &o));
    // The caller owns what the factory creates.
    std::unique_ptr<CcBinaryImage> b(static_cast<CcBinaryImage*>(o));
    ASSERT_EQ(CC_OK, b->CreateBlank(3, 5, 1, "labels"));
    // One differing pixel, so the comparison of bytes does not run over a uniform image.
    static_cast<unsigned char*>(b->GetBits())[7] = 0;
    // Red must not survive the record: label 1 reads black again in the copy.
    ASSERT_EQ(CC_OK, b->ColorizeRange(nullptr, 1.0f, 1.0f, 255, 0, 0));
    std::vector<uint8_t> bytes = WriteRecord(b.get());
    int code = 0;
    std::unique_ptr<CcImage> back(ReadRecord(bytes, &code));
    ASSERT_EQ(CC_OK, code);
    char name[32];
    back->GetClassName(name, sizeof(name));
    // The class is checked before the cast below relies on it.
    ASSERT_STREQ("CcBinaryImage", name);
    EXPECT_STREQ("labels", back->GetNamePtr());
    CcBinaryImage* bb = static_cast<CcBinaryImage*>(back.get());
    EXPECT_EQ(0, memcmp(bb->GetBits(), b->GetBits(), 15));
    EXPECT_EQ(0u, TableColour(*bb, 1));
    EXPECT_EQ(0xFFFFFFu, TableColour(*bb, 0));
    // Read into an existing image of another size.
    CcBinaryImage target;
    ASSERT_EQ(CC_OK, target.CreateBlank(9, 9, 0, ""));
    ASSERT_EQ(CC_OK, target.ColorizeRange(nullptr, 0.0f, 0.0f, 1, 2, 3));
    // The 9 x 9 target takes the record's 3 x 5 pixels and loses its own colouring, so label 0 is
    // white again.
    ASSERT_EQ(CC_OK, ReadRecordInto(bytes, &target));
    EXPECT_EQ(0, memcmp(target.GetBits(), b->GetBits(), 15));
    EXPECT_EQ(0xFFFFFFu, TableColour(target, 0));
}
