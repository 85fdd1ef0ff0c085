// Drawing of the three image classes: every window pixel is checked against
// the image pixel that the window-to-image mapping names, and the whole
// window against GDI's own rendering of the same bits (padded by the test).
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcGrayImage256.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"

namespace {

// CreateBlank takes the height first, so the calls below pass kH before kW.
const int kW = 37, kH = 29;  // rows of 37 and 111 bytes: not multiples of 4

// Writes kW * kH * bpp bytes without row padding, so the image must already have been created at
// kH x kW. bpp counts bytes per pixel, not bits. Each byte depends only on (x, y, c), which lets a
// test recompute a pixel instead of reading it back.
void FillPattern(CcImage* img, int bpp)
{
    unsigned char* bits = static_cast<unsigned char*>(img->GetBits());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < bpp; ++c) bits[(y * kW + x) * bpp + c] = PatternByte(x, y, c);
}

// Colour (0x00RRGGBB) of image pixel (x, y) as the class shows it.
uint32_t Expected(CcImage* img, int bpp, int x, int y, const uint32_t* grayMap)
{
    // Rows follow each other without padding: with bpp 3, pixel (2, 1) starts at byte (1 * 37 + 2)
    // * 3 = 117.
    const unsigned char* p = static_cast<const unsigned char*>(img->GetBits()) + (y * kW + x) * bpp;
    // One-byte pixels are indices into grayMap, so it must have 256 entries here; three-byte
    // callers pass nullptr.
    if (bpp == 1) return grayMap[p[0]];
    // The bytes lie blue, green, red in memory, hence p[2] goes into the red position.
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// A binary image of labels 0 to 3, the standard label colours (label 1
// black, every other value white) and GDI's picture of the same bits.
struct LabelPicture {
    CcBinaryImage img;
    uint32_t map[256];
    RefDib ref;
    // The checks are EXPECT because gtest's fatal ASSERT macros return from the function and
    // cannot be used in a constructor.
    LabelPicture()
    {
        EXPECT_EQ(CC_OK, img.CreateBlank(kH, kW, 0, ""));
        unsigned char* bits = static_cast<unsigned char*>(img.GetBits());
        // The x * y term keeps the rows from being mere shifts of one another. Pixel (1, 0) gives
        // 7 % 4 = 3, shown white; pixel (2, 1) gives (14 + 13 + 2) % 4 = 1, shown black.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) bits[y * kW + x] = static_cast<unsigned char>((x * 7 + y * 13 + x * y) % 4);
        RGBQUAD table[256];
        for (int v = 0; v < 256; ++v) {
            // map and table must describe the same colours: map serves the pixel by pixel check,
            // table goes into GDI's reference picture.
            map[v] = v == 1 ? 0u : 0xFFFFFFu;
            BYTE level = v == 1 ? 0 : 255;
            table[v] = {level, level, level, 0};
        }
        ref = MakeRefDib(bits, kW, kH, 1, table);
    }
    // Returns the colour shown for the label, not the label itself. y counts from the bottom row,
    // so the top left of an unscrolled drawing is At(0, kH - 1).
    uint32_t At(int x, int y) { return map[static_cast<uint8_t*>(img.GetBits())[y * kW + x]]; }
};

// A memory context over a 32-bit top-down DIB section of w x h, cleared black.
struct MemoryTarget {
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    // The bitmap the context held at first; the destructor needs it to free the section.
    HGDIOBJ old = nullptr;
    // Points into the section's own memory and is valid only as long as the section exists.
    uint32_t* px = nullptr;
    int w, h;
    MemoryTarget(int width, int height) : w(width), h(height)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = 40;
        bi.bmiHeader.biWidth = w;
        // The negative height puts the top row first, so px[y * w + x] uses the same coordinates
        // as drawing calls. At 32 bits a pixel the rows need no padding.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        section = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        px = static_cast<uint32_t*>(bits);
        old = SelectObject(dc, section);
        ReleaseDC(nullptr, screen);
        // Has to follow SelectObject, since PatBlt clears whatever bitmap the context holds.
        Clear();
    }
    ~MemoryTarget()
    {
        // GDI does not delete a bitmap that is still selected into a context, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(section);
        DeleteDC(dc);
    }
    // GDI may batch drawing calls; the flush makes sure they have reached the section's memory
    // before px is read directly.
    void Clear() { PatBlt(dc, 0, 0, w, h, BLACKNESS); GdiFlush(); }
    std::vector<uint32_t> Pixels()
    {
        GdiFlush();
        std::vector<uint32_t> out(px, px + static_cast<size_t>(w) * h);
        // The top byte of a 32-bit pixel carries no colour, so it is masked off before pictures
        // are compared.
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
    uint32_t At(int x, int y) { GdiFlush(); return px[y * w + x] & 0xFFFFFF; }
};

// The low 16 bits of mode choose the geometry: 1 scrolls by xs, ys image pixels and magnifies by
// zoom, other values stretch the whole image over the target.
struct DrawCase {
    int mode, zoom, xs, ys;
};

// GDI's own rendering of the bits, with the calls the geometry names.
void ReferenceDraw(HWND wnd, const RefDib& ref, UINT use, const DrawCase& c, int cw, int ch)
{
    HDC dc = GetDC(wnd);
    // COLORONCOLOR repeats or drops pixels without blending, so each result is an exact source
    // colour.
    SetStretchBltMode(dc, COLORONCOLOR);
    bool scroll = (c.mode & 0xFFFF) == 1;
    // A DIB's source y counts from the bottom row, so scrolling down lowers it. For zoom 3 and
    // scroll 10,4 in a window 84 high, the source is 84 / 3 = 28 rows starting at 29 - 28 - 4 =
    // -3. The window's top row then shows image row 24, four below the picture's top row 28.
    if (scroll && c.zoom == 1)
        SetDIBitsToDevice(dc, 0, 0, kW, kH, c.xs, -c.ys, 0, kH, ref.bits.data(), ref.Info(), use);
    else if (scroll)
        StretchDIBits(dc, 0, 0, cw, ch, c.xs, kH - ch / c.zoom - c.ys, cw / c.zoom, ch / c.zoom,
                      ref.bits.data(), ref.Info(), use, SRCCOPY);
    else
        StretchDIBits(dc, 0, 0, cw, ch, 0, 0, kW, kH, ref.bits.data(), ref.Info(), use, SRCCOPY);
    ReleaseDC(wnd, dc);
}

// Draws each case into a fresh window and checks it twice: pixel by pixel through WindowToImage,
// then as a whole against ReferenceDraw. A failed ASSERT leaves only this function; the calling
// test goes on. grayMap may be null only when bpp is 3.
void CheckDrawing(CcImage* img, int bpp, int paletteId, const uint32_t* grayMap, const RefDib& ref,
                  UINT refUse)
{
    // 0x10001 has 1 in its low word and must still scroll. The last case passes a zoom and offsets
    // in a stretch mode; the reference ignores them, so the class has to as well.
    const DrawCase cases[] = {{1, 1, 0, 0}, {1, 1, 5, 3}, {1, 2, 3, 0}, {1, 3, 10, 4},
                              {0x10001, 2, 0, 0}, {2, 1, 0, 0}, {0, 3, 7, 7}};
    for (const DrawCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " zoom " + std::to_string(c.zoom) + " scroll " +
                     std::to_string(c.xs) + "," + std::to_string(c.ys));
        // Stretch windows are whole multiples of the image so every window
        // pixel has one source pixel.
        bool scroll = (c.mode & 0xFFFF) == 1;
        // 120 and 84 divide evenly by zooms 1, 2 and 3, so the reference's integer divisions lose
        // nothing. They also exceed the image at zoom 1, leaving window pixels outside the
        // picture.
        int cw = scroll ? 120 : kW * 4, ch = scroll ? 84 : kH * 4;
        TestWindow win(cw, ch);
        RECT rc;
        GetClientRect(win.Handle(), &rc);
        ASSERT_EQ(cw, rc.right);
        ASSERT_EQ(ch, rc.bottom);
        // Both renderings start from black, so pixels that neither covers compare equal.
        FillWindow(win.Handle(), RGB(0, 0, 0));
        ASSERT_EQ(CC_OK, img->DrawToWindow(win.Handle(), paletteId, c.mode, c.xs, c.ys, c.zoom));
        std::vector<uint32_t> got = ReadWindow(win.Handle(), cw, ch);
        int checked = 0;
        for (int Y = 0; Y < ch; ++Y)
            for (int X = 0; X < cw; ++X) {
                POINT wp = {X, Y}, ip;
                ASSERT_EQ(CC_OK, img->WindowToImage(win.Handle(), c.xs, c.ys, c.mode, &wp, &ip, c.zoom));
                // Pixels beyond the picture have no source to compare with; the whole-window
                // comparison below covers them.
                if (ip.x < 0 || ip.x >= kW || ip.y < 0 || ip.y >= kH) continue;
                ASSERT_EQ(Expected(img, bpp, ip.x, ip.y, grayMap), got[Y * cw + X])
                    << "window " << X << "," << Y << " image " << ip.x << "," << ip.y;
                ++checked;
            }
        // Guards against a mapping that sends nearly everything outside and leaves the loop with
        // nothing to test. The smallest case, zoom 1 scrolled by 5,3, still shows 32 * 26 = 832
        // pixels.
        EXPECT_GT(checked, 500);
        // Without this, the class's own picture would remain and hide pixels the reference fails
        // to draw.
        FillWindow(win.Handle(), RGB(0, 0, 0));
        ReferenceDraw(win.Handle(), ref, refUse, c, cw, ch);
        EXPECT_TRUE(ReadWindow(win.Handle(), cw, ch) == got);
    }
}

}  // namespace

TEST(Draw, GrayImageThroughItsOwnColours)
{
    BoxRecorder boxes;
    CcGrayImage256 img;
    ASSERT_EQ(CC_OK, img.CreateBlank(kH, kW, 0, ""));
    FillPattern(&img, 1);
    uint32_t map[256];
    RGBQUAD ramp[256];
    for (int v = 0; v < 256; ++v) {
        // Each value appears as an equal mix: 0x80 becomes 0x808080.
        map[v] = v * 0x010101u;
        ramp[v] = {BYTE(v), BYTE(v), BYTE(v), 0};
    }
    RefDib ref = MakeRefDib(static_cast<uint8_t*>(img.GetBits()), kW, kH, 1, ramp);
    CheckDrawing(&img, 1, 100, map, ref, DIB_RGB_COLORS);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Draw, GrayImageThroughLookupTables)
{
    BoxRecorder boxes;
    CcGrayImage256 img;
    ASSERT_EQ(CC_OK, img.CreateBlank(kH, kW, 0, ""));
    FillPattern(&img, 1);
    // Palette 101: red curve inverted, green halved, blue untouched.
    float curve[256][2];
    // Each entry is a pair: the input value in column 0 and the output in column 1.
    for (int i = 0; i < 256; ++i) { curve[i][0] = float(i); curve[i][1] = float(255 - i); }
    ASSERT_EQ(CC_OK, img.SetLut(101, 1, &curve[0][0]));
    // Only the outputs are rewritten, column 0 still holds 0 to 255. Reusing the buffer means the
    // red curve must have been taken over by the SetLut call above.
    for (int i = 0; i < 256; ++i) curve[i][1] = float(i / 2);
    ASSERT_EQ(CC_OK, img.SetLut(101, 2, &curve[0][0]));
    uint32_t map[256];
    RGBQUAD table[256];
    for (int v = 0; v < 256; ++v) {
        // Value 100 gives red 155, green 50 and blue 100, that is 0x9B3264. The RGBQUAD below
        // lists the same colour blue first.
        map[v] = (uint32_t(255 - v) << 16) | (uint32_t(v / 2) << 8) | uint32_t(v);
        table[v] = {BYTE(v), BYTE(v / 2), BYTE(255 - v), 0};
    }
    RefDib ref = MakeRefDib(static_cast<uint8_t*>(img.GetBits()), kW, kH, 1, table);
    CheckDrawing(&img, 1, 101, map, ref, DIB_RGB_COLORS);

    // Palette 102 as a negative, drawn through palette indices.
    for (int i = 0; i < 256; ++i) { curve[i][0] = float(i); curve[i][1] = float(255 - i); }
    // Channel 0 sets all three colours at once, as the gray results in map require.
    ASSERT_EQ(CC_OK, img.SetLut(102, 0, &curve[0][0]));
    for (int v = 0; v < 256; ++v) map[v] = (255 - v) * 0x010101u;
    TestWindow win(kW, kH);
    FillWindow(win.Handle(), RGB(0, 0, 0));
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 102, 1, 0, 0, 1));
    std::vector<uint32_t> got = ReadWindow(win.Handle(), kW, kH);
    // The window is exactly as large as the image, so the row flip can be written out here without
    // WindowToImage: window row 0 shows image row 28.
    for (int Y = 0; Y < kH; ++Y)
        for (int X = 0; X < kW; ++X)
            ASSERT_EQ(map[PatternByte(X, kH - 1 - Y, 0)], got[Y * kW + X]) << X << "," << Y;
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Draw, RgbAndHslImages)
{
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "Cc24BitHSLImage" : "Cc24BitRGBImage");
        std::unique_ptr<CcImage> img;
        if (which) img.reset(new Cc24BitHSLImage); else img.reset(new Cc24BitRGBImage);
        ASSERT_EQ(CC_OK, img->CreateBlank(kH, kW, 0, ""));
        // Only the bytes behind GetBits are written, so the HSL image too is expected to be drawn
        // from its RGB data.
        FillPattern(img.get(), 3);
        RefDib ref = MakeRefDib(static_cast<uint8_t*>(img->GetBits()), kW, kH, 3, nullptr);
        // The palette id is ignored by the colour images.
        CheckDrawing(img.get(), 3, 0, nullptr, ref, DIB_RGB_COLORS);
    }
}

TEST(Draw, IntoMemoryContextAndRectangle)
{
    Cc24BitRGBImage img;
    ASSERT_EQ(CC_OK, img.CreateBlank(kH, kW, 0, ""));
    FillPattern(&img, 3);
    // Supplies only a client size to DrawToDC, four times the image each way; the pixels land in
    // the memory context.
    TestWindow sizing(148, 116);
    RECT rc;
    GetClientRect(sizing.Handle(), &rc);
    ASSERT_EQ(148, rc.right);
    ASSERT_EQ(116, rc.bottom);
    MemoryTarget target(148, 116);
    HDC mem = target.dc;
    auto at = [&](int X, int Y) { return target.At(X, Y); };
    auto image = [&](int x, int y) { return Expected(&img, 3, x, y, nullptr); };

    // Slot 9, stretch mode: the image over the sizing window's client area.
    ASSERT_EQ(CC_OK, img.DrawToDC(mem, sizing.Handle(), 0, 2, 0, 0, 1));
    EXPECT_EQ(image(0, kH - 1), at(0, 0));
    EXPECT_EQ(image(kW - 1, 0), at(147, 115));
    // At four window pixels per image pixel, 7 / 4 = 1: column 1, and one row below the top row.
    EXPECT_EQ(image(1, kH - 2), at(7, 7));
    // Slot 8: placed at the rectangle's corner; zoom 2 doubles every pixel.
    PatBlt(mem, 0, 0, 148, 116, BLACKNESS);
    // Only 6 x 4 pixels, far smaller than the image. In scroll mode this class takes just the
    // corner from it: the image's last pixel is expected at (40, 34), well outside the rectangle.
    RECT r = {4, 6, 10, 10};
    ASSERT_EQ(CC_OK, img.DrawInRect(mem, &r, 0, 1, 0, 0, 1));
    EXPECT_EQ(0u, at(3, 6));
    EXPECT_EQ(image(0, kH - 1), at(4, 6));
    EXPECT_EQ(image(kW - 1, 0), at(4 + kW - 1, 6 + kH - 1));
    PatBlt(mem, 0, 0, 148, 116, BLACKNESS);
    ASSERT_EQ(CC_OK, img.DrawInRect(mem, &r, 0, 1, 0, 0, 2));
    // One pixel in from the corner is still image pixel 0 at zoom 2; two pixels in is the next
    // one.
    EXPECT_EQ(image(0, kH - 1), at(5, 7));
    EXPECT_EQ(image(1, kH - 2), at(6, 8));
    // Other modes fill the rectangle.
    PatBlt(mem, 0, 0, 148, 116, BLACKNESS);
    RECT full = {0, 0, kW * 2, kH * 2};
    ASSERT_EQ(CC_OK, img.DrawInRect(mem, &full, 0, 5, 0, 0, 1));
    EXPECT_EQ(image(kW - 1, 0), at(kW * 2 - 1, kH * 2 - 1));
    // The first column right of the rectangle must stay black.
    EXPECT_EQ(0u, at(kW * 2, 0));

    // Without pixels nothing is drawn and 0 comes back; the gray class refuses
    // a missing device context.
    Cc24BitRGBImage empty;
    EXPECT_EQ(CC_OK, empty.DrawInRect(mem, &r, 0, 1, 0, 0, 1));
    CcGrayImage256 gray;
    // This image has no pixels either, so the error shows that the missing context is noticed
    // before the empty image, which alone gives CC_OK.
    EXPECT_EQ(CC_ERROR, gray.DrawToDC(nullptr, sizing.Handle(), 100, 1, 0, 0, 1));
    EXPECT_EQ(CC_OK, gray.DrawToDC(mem, sizing.Handle(), 100, 1, 0, 0, 1));
    EXPECT_EQ(CC_OK, gray.DrawToWindow(sizing.Handle(), 100, 1, 0, 0, 1));
}

TEST(Draw, UnknownPaletteKeepsThePreviousTableAndSaysSo)
{
    BoxRecorder boxes;
    CcGrayImage256 img;
    ASSERT_EQ(CC_OK, img.CreateBlank(4, 4, 200, ""));
    float curve[256][2];
    for (int i = 0; i < 256; ++i) { curve[i][0] = float(i); curve[i][1] = 0.0f; }
    ASSERT_EQ(CC_OK, img.SetLut(101, 2, &curve[0][0]));  // green off
    TestWindow win(4, 4);
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 101, 1, 0, 0, 1));
    EXPECT_EQ(RGB(200, 0, 200), win.Pixel(1, 1));
    // Drops anything recorded so far, so the count below belongs to the draw with palette 99
    // alone.
    boxes.Clear();
    // Blacks out the first picture, so the colour read at the end can only come from the second
    // draw.
    FillWindow(win.Handle(), RGB(0, 0, 0));
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 99, 1, 0, 0, 1));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Returned NULL from SelectPalette", boxes.Boxes()[0].text);
    EXPECT_EQ("ERROR", boxes.Boxes()[0].caption);
    EXPECT_EQ(RGB(200, 0, 200), win.Pixel(1, 1));
}

TEST(Draw, OverlayIsOredOverThePicture)
{
    BoxRecorder boxes;
    CcGrayImage256 img;
    // Ten rows of 12 pixels, so overlay index x + 9 * 12 is the top row, shown at window y 0.
    ASSERT_EQ(CC_OK, img.CreateBlank(10, 12, 0x40, ""));
    ASSERT_EQ(CC_OK, img.CreateOverlay());
    unsigned char* ov = img.GetOverlayBits();
    ov[3 + 9 * 12] = 13;   // red, in the top row of the picture
    ov[5 + 9 * 12] = 20;   // colour number 0: black, invisible
    ov[7 + 9 * 12] = 16;   // blue
    TestWindow win(30, 20);
    // Garbage in the window outside the picture must stay as it is.
    FillWindow(win.Handle(), RGB(0, 0x11, 0));
    // The picture has to be drawn before the overlay, which is combined with whatever the window
    // already shows.
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    ASSERT_EQ(CC_OK, img.DrawOverlayToWindow(win.Handle(), 1, 0, 0, 1));
    EXPECT_EQ(RGB(0x40, 0x40, 0x40), win.Pixel(0, 0));
    // ORing red into the gray gives 0x40 | 0xFF = 0xFF for red and leaves the other channels at
    // 0x40.
    EXPECT_EQ(RGB(0xFF, 0x40, 0x40), win.Pixel(3, 0));
    EXPECT_EQ(RGB(0x40, 0x40, 0x40), win.Pixel(5, 0));
    EXPECT_EQ(RGB(0x40, 0x40, 0xFF), win.Pixel(7, 0));
    EXPECT_EQ(RGB(0, 0x11, 0), win.Pixel(20, 15));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Draw, BinaryImageInItsLabelColoursWhateverThePalette)
{
    BoxRecorder boxes;
    LabelPicture p;
    // All three ids must give the same picture and no message, unlike the gray class, which
    // reports an unknown id.
    for (int id : {100, 104, 7}) {
        SCOPED_TRACE("palette id " + std::to_string(id));
        CheckDrawing(&p.img, 1, id, p.map, p.ref, DIB_RGB_COLORS);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Draw, BinaryImageIntoContextAndItsOwnRectangleGeometry)
{
    BoxRecorder boxes;
    LabelPicture p;
    CcBinaryImage& img = p.img;
    const RefDib& ref = p.ref;
    auto label = [&](int x, int y) { return p.At(x, y); };
    // Equal sizes, both cleared black, so comparing them whole also catches pixels drawn outside
    // the target area.
    MemoryTarget got(160, 120), want(160, 120);

    // Slot 9 through a sizing window, stretch mode: GDI's stretch of the bits.
    TestWindow sizing(148, 116);
    ASSERT_EQ(CC_OK, img.DrawToDC(got.dc, sizing.Handle(), 102, 2, 0, 0, 1));
    SetStretchBltMode(want.dc, COLORONCOLOR);
    StretchDIBits(want.dc, 0, 0, 148, 116, 0, 0, kW, kH, ref.bits.data(), ref.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_TRUE(got.Pixels() == want.Pixels());
    EXPECT_EQ(label(0, kH - 1), got.At(0, 0));
    EXPECT_EQ(label(kW - 1, 0), got.At(147, 115));

    // Slot 8: the destination rectangle sizes the transfer in every mode.
    struct Case {
        // Right and bottom matter beyond the size: in scroll mode with a zoom above 1 they set how
        // much of the source is taken.
        RECT r;
        int mode, zoom, xs, ys;
    } cases[] = {{{5, 4, 5 + kW, 4 + kH}, 1, 1, 0, 0}, {{5, 4, 65, 54}, 1, 1, 3, 2},
                 {{0, 0, 2 * kW, 2 * kH}, 1, 2, 0, 0}, {{6, 3, 90, 70}, 1, 3, 2, 1},
                 {{7, 9, 7 + 3 * kW, 9 + 2 * kH}, 0x20002, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rect " + std::to_string(c.r.left) + "," + std::to_string(c.r.top) + " zoom " +
                     std::to_string(c.zoom) + " mode " + std::to_string(c.mode));
        got.Clear();
        want.Clear();
        RECT r = c.r;
        ASSERT_EQ(CC_OK, img.DrawInRect(got.dc, &r, 103, c.mode, c.xs, c.ys, c.zoom));
        int rw = r.right - r.left, rh = r.bottom - r.top;
        SetStretchBltMode(want.dc, COLORONCOLOR);
        // At 1:1 the rectangle's size is the transfer size. Magnified, the source extent comes
        // from the right and bottom edges, not from width and height: for {6, 3, 90, 70} at zoom 3
        // with scroll 2,1 it is 90 / 3 = 30 by 70 / 3 = 23 pixels, starting at row 29 - 23 - 1 =
        // 5, stretched over 84 x 67.
        if ((c.mode & 0xFFFF) == 1 && c.zoom == 1)
            SetDIBitsToDevice(want.dc, r.left, r.top, rw, rh, c.xs, -c.ys, 0, kH, ref.bits.data(), ref.Info(),
                              DIB_RGB_COLORS);
        else if ((c.mode & 0xFFFF) == 1)
            StretchDIBits(want.dc, r.left, r.top, rw, rh, c.xs, kH - r.bottom / c.zoom - c.ys, r.right / c.zoom,
                          r.bottom / c.zoom, ref.bits.data(), ref.Info(), DIB_RGB_COLORS, SRCCOPY);
        else
            StretchDIBits(want.dc, r.left, r.top, rw, rh, 0, 0, kW, kH, ref.bits.data(), ref.Info(),
                          DIB_RGB_COLORS, SRCCOPY);
        EXPECT_TRUE(got.Pixels() == want.Pixels());
    }
    // Worked by hand: the picture's corners at 1:1 and doubled.
    got.Clear();
    RECT r1 = {5, 4, 5 + kW, 4 + kH};
    img.DrawInRect(got.dc, &r1, 100, 1, 0, 0, 1);
    EXPECT_EQ(label(0, kH - 1), got.At(5, 4));
    EXPECT_EQ(label(kW - 1, 0), got.At(5 + kW - 1, 4 + kH - 1));
    EXPECT_EQ(0u, got.At(4, 4));
    got.Clear();
    // Twice the image's size from the origin, so zoom 2 takes exactly the whole image: 74 / 2 = 37
    // by 58 / 2 = 29.
    RECT r2 = {0, 0, 2 * kW, 2 * kH};
    img.DrawInRect(got.dc, &r2, 100, 1, 0, 0, 2);
    EXPECT_EQ(label(0, kH - 1), got.At(1, 1));
    EXPECT_EQ(label(1, kH - 2), got.At(2, 2));
    EXPECT_EQ(label(kW - 1, 0), got.At(2 * kW - 1, 2 * kH - 1));

    // Scroll mode without a magnification draws nothing; no context is refused.
    got.Clear();
    // The geometry divides by zoom, so values below 1 have no usable source extent; the call still
    // reports CC_OK.
    for (int zoom : {0, -2}) EXPECT_EQ(CC_OK, img.DrawInRect(got.dc, &r2, 100, 1, 0, 0, zoom));
    for (uint32_t p : got.Pixels()) ASSERT_EQ(0u, p);
    EXPECT_EQ(CC_ERROR, img.DrawInRect(nullptr, &r2, 100, 1, 0, 0, 1));
    EXPECT_EQ(CC_ERROR, img.DrawToDC(nullptr, sizing.Handle(), 100, 1, 0, 0, 1));
    EXPECT_TRUE(boxes.Boxes().empty());
}
