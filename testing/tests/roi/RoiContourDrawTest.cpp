// Drawing of the contours against GDI's own polylines through the expected
// window points (mapped here from the display parameters; the free-hand
// outline through pixel centres), ending in the closing line or the last
// pixel.
#include "ContourTestUtil.h"
#include <cmath>

namespace {

// Draws every contour kind through the library and compares the pixels with a reference. In the
// first test the reference is made with plain GDI calls through points that Expect maps from the
// display parameters, without asking the library. The other tests set library output against
// itself: the free-hand outline against the polygon's, the window against a memory DC, and a twice
// inverted picture against its background. All of them use kShape, on a client area of 240 x 160
// and an image 121 wide and 81 high.
const int kCw = 240, kCh = 160;
const int kImgH = 81, kImgW = 121;   // H = 80, W = 120

typedef RoiDisplay Display;

// Covers scrolling, zoom and stretching, both into the window and into a destination rectangle.
// The offsets of 9 in the plain stretched entry must have no effect, whereas the stretched
// rectangle does subtract its 4 and 3.
const Display kDisplays[] = {
    {"scroll 1:1", CC_DISPLAY_SCROLL, 1, 0, 0, false, {}},
    {"scroll 1:1 scrolled", CC_DISPLAY_SCROLL, 1, 7, 5, false, {}},
    {"zoom 2 scrolled", CC_DISPLAY_SCROLL, 2, 20, 10, false, {}},
    {"stretched", 0, 1, 9, 9, false, {}},
    {"rect 1:1", CC_DISPLAY_SCROLL, 1, 3, 2, true, {30, 20, 200, 150}},
    {"rect zoom 3", CC_DISPLAY_SCROLL, 3, 10, 30, true, {15, 10, 200, 150}},
    {"rect stretched", 2, 1, 4, 3, true, {11, 7, 211, 147}},
};

// Cuts toward zero, which differs from floor for negative values. In "rect zoom 3" a centred y of
// 70 gives 10 + (80 - 70 - 30 + 0.5) * 3 = -48.5, which becomes -48, not -49.
long T(double v) { return static_cast<long>(std::trunc(v)); }

// The window (or destination) point of image point (x, y), worked out here.
POINT Expect(const Display& d, bool centre, double x, double y)
{
    // The last row and column index, not the counts: 80 and 120. Image y runs upward, so H - y
    // turns it into a row from the top.
    const double H = kImgH - 1, W = kImgW - 1;
    const double c = centre ? 0.5 : 0.0;
    const double L = d.toRect ? d.dest.left : 0, Tp = d.toRect ? d.dest.top : 0;
    // At zoom 1 the centre shows as one whole row up, with no half pixel in x: (12, 5) unscrolled
    // goes to (12, 75), or to (12, 74) when centred.
    if (d.mode == CC_DISPLAY_SCROLL && d.zoom == 1) {
        POINT p = {T(L + x - d.xs), T(Tp + H - y - d.ys - (centre ? 1 : 0))};
        return p;
    }
    if (d.mode == CC_DISPLAY_SCROLL) {
        // Half an image pixel is added before zooming. At zoom 2 scrolled by 20, 10, the point
        // (40, 70) goes to (40, 0), or to (41, 1) when centred.
        POINT p = {T(L + (x - d.xs + c) * d.zoom), T(Tp + (H - y - d.ys + c) * d.zoom)};
        return p;
    }
    if (!d.toRect) {
        // The centred form counts up from the last client row, 159, the plain one from 160. So
        // (40, 70) gives (81, 18) centred and (80, 20) otherwise.
        if (centre) {
            POINT p = {T((x + 0.5) * kCw / W), T((kCh - 1) - (y + 0.5) * (kCh / H))};
            return p;
        }
        POINT p = {T(x * kCw / W), T(kCh - y * (kCh / H))};
        return p;
    }
    // Kept in memory, so that the compiler cannot skip the rounding to float.
    volatile float sx = static_cast<float>((d.dest.right - d.dest.left) / W);
    volatile float sy = static_cast<float>((d.dest.bottom - d.dest.top) / H);
    // Here the offset is truncated before the corner is added, unlike the zoomed branch. With a
    // corner of 7 and an offset of -0.5 this gives 7, where truncating the sum would give 6.
    POINT p = {static_cast<LONG>(L + T((x - d.xs + c) * sx)), static_cast<LONG>(Tp + T((H - y - d.ys + c) * sy))};
    return p;
}

// The last pixel lies on no other segment.
const std::vector<int> kShape = {12, 5, 40, 70, 41, 70, 90, 30, 110, 72, 60, 10, 66, 10};

// A contour of the kind holding kShape.
std::unique_ptr<CcRoiContour> ShapeOf(int kind)
{
    auto roi = MakeContour(kind);
    EXPECT_EQ(CC_OK, SetPoints(*roi, kShape));
    return roi;
}

} // namespace

TEST(RoiContourDraw, OutlinesMatchGdiInEveryMapping)
{
    TestWindow win(kCw, kCh);
    auto img = MakeImage(kImgH, kImgW);
    for (int kind : kContourKinds) {
        auto roi = ShapeOf(kind);
        // Only this kind goes through pixel centres; CC_ROI_FREEHANDLINE uses the plain mapping.
        const bool centre = kind == CC_ROI_FREEHAND;
        for (const Display& d : kDisplays)
            for (int pen : {CC_PEN_AUTO, CC_PEN_SELECTED}) {
                SCOPED_TRACE(std::string(roi->GetNamePtr()) + " " + d.what + (pen == CC_PEN_AUTO ? "" : " selected"));
                MemoryDc got(kCw, kCh), want(kCw, kCh);
                const int r = d.toRect
                                  ? roi->DrawInRect(got.Dc(), &d.dest, d.xs, d.ys, d.mode, img.get(), d.zoom, pen)
                                  : roi->DrawToDC(got.Dc(), win.Handle(), d.xs, d.ys, d.mode, img.get(), d.zoom, pen);
                ASSERT_EQ(CC_OK, r);
                const COLORREF colour = pen == CC_PEN_SELECTED ? RGB(255, 0, 0) : RGB(0, 255, 0);
                const stImageFreeHand* rec = static_cast<const stImageFreeHand*>(roi->GetData());
                // Drawing stores the colour of the pen used in the contour's record, so this can
                // only be checked after the draw.
                EXPECT_EQ(std::vector<int>({GetRValue(colour), GetGValue(colour), GetBValue(colour)}),
                          std::vector<int>({rec->R, rec->G, rec->B}));

                HPEN gdiPen = CreatePen(PS_SOLID, 1, colour);
                HGDIOBJ old = SelectObject(want.Dc(), gdiPen);
                std::vector<POINT> pts;
                for (size_t i = 0; i < kShape.size(); i += 2) pts.push_back(Expect(d, centre, kShape[i], kShape[i + 1]));
                MoveToEx(want.Dc(), pts[0].x, pts[0].y, nullptr);
                // LineTo leaves out its end pixel, but the next segment starts there, so only the
                // very last pixel is still missing after the loop.
                for (size_t i = 1; i < pts.size(); ++i) LineTo(want.Dc(), pts[i].x, pts[i].y);
                // Closed kinds get their closing line only when drawn to a DC, not into a
                // rectangle. That line starts on the missing last pixel and leaves out its own
                // end, the first point, which is already drawn. Otherwise the last pixel is set
                // alone.
                if (IsClosedKind(kind) && !d.toRect) {
                    const POINT closing[2] = {pts.back(), pts.front()};
                    Polyline(want.Dc(), closing, 2);
                } else {
                    SetPixel(want.Dc(), pts.back().x, pts.back().y, colour);
                }
                // The pen has to be out of the DC before it is deleted, because GDI doesn't delete
                // a selected pen.
                SelectObject(want.Dc(), old);
                DeleteObject(gdiPen);
                ExpectSamePixels(want.Pixels(), got.Pixels(), kCw);
            }
    }
}

TEST(RoiContourDraw, FreeHandOutlineSitsOneRowHigherAtZoomOne)
{
    TestWindow win(kCw, kCh);
    auto img = MakeImage(kImgH, kImgW);
    CcRoiPolyFreeHand poly;
    CcRoiFreeHand free;
    ASSERT_EQ(CC_OK, SetPoints(poly, kShape));
    ASSERT_EQ(CC_OK, SetPoints(free, kShape));
    MemoryDc a(kCw, kCh), b(kCw, kCh);
    ASSERT_EQ(CC_OK, poly.DrawToDC(a.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
    ASSERT_EQ(CC_OK, free.DrawToDC(b.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
    const std::vector<uint32_t> low = a.Pixels(), high = b.Pixels();
    size_t set = 0;
    for (int y = 0; y + 1 < kCh; ++y)
        for (int x = 0; x < kCw; ++x) {
            ASSERT_EQ(low[(y + 1) * kCw + x], high[y * kCw + x]) << x << "," << y;
            set += high[y * kCw + x] != 0;
        }
    // Two blank bitmaps would also pass the shifted comparison, so a real outline is required.
    EXPECT_GT(set, 100u);
}

TEST(RoiContourDraw, DrawToWindowDrawsWhatDrawToDcDraws)
{
    TestWindow win(kCw, kCh);
    auto img = MakeImage(kImgH, kImgW);
    for (int kind : kContourKinds) {
        auto roi = ShapeOf(kind);
        SCOPED_TRACE(roi->GetNamePtr());
        // Black matches the zeroed bitmap of the memory DC that the window is compared with.
        FillWindow(win.Handle(), RGB(0, 0, 0));
        roi->SetSelected(1);
        ASSERT_EQ(CC_OK, roi->DrawToWindow(win.Handle(), 3, 2, CC_DISPLAY_SCROLL, img.get(), 2, CC_PEN_AUTO));
        MemoryDc want(kCw, kCh);
        ASSERT_EQ(CC_OK, roi->DrawToDC(want.Dc(), win.Handle(), 3, 2, CC_DISPLAY_SCROLL, img.get(), 2, CC_PEN_AUTO));
        ExpectSamePixels(want.Pixels(), ReadWindow(win.Handle(), kCw, kCh), kCw);
        EXPECT_EQ(CC_ERROR, roi->DrawToWindow(nullptr, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, roi->DrawToWindow(win.Handle(), 0, 0, 1, nullptr, 1, CC_PEN_AUTO));
    }
}

TEST(RoiContourDraw, InvertedOutlineDrawnTwiceLeavesNothing)
{
    TestWindow win(kCw, kCh);
    auto img = MakeImage(kImgH, kImgW);
    for (int kind : kContourKinds) {
        auto roi = ShapeOf(kind);
        SCOPED_TRACE(roi->GetNamePtr());
        MemoryDc dc(kCw, kCh);
        HBRUSH b = CreateSolidBrush(RGB(30, 60, 90));
        RECT all = {0, 0, kCw, kCh};
        FillRect(dc.Dc(), &all, b);
        DeleteObject(b);
        const std::vector<uint32_t> before = dc.Pixels();
        ASSERT_EQ(CC_OK, roi->DrawToDC(dc.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_XOR));
        const std::vector<uint32_t> once = dc.Pixels();
        // The last point's pixel is inverted like the lines.
        const POINT last = Expect(kDisplays[0], kind == CC_ROI_FREEHAND, 66, 10);
        // Subtracting from 0xFFFFFF inverts each channel without a borrow: 0x1E3C5A, the brush
        // colour, becomes 0xE1C3A5. It works because no other segment crosses this pixel and flips
        // it back.
        EXPECT_EQ(0xFFFFFFu - 0x1E3C5Au, once[last.y * kCw + last.x]);
        ASSERT_EQ(CC_OK, roi->DrawToDC(dc.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_XOR));
        ExpectSamePixels(before, dc.Pixels(), kCw);
    }
}
