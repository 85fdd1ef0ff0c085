// Geometry of the four shapes: conversions, spans and hit tests, on worked
// examples; the span buffer for far extents; the zero-divisor cases.
#include "RoiTestUtil.h"
#include <climits>
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"

// ---- point ------------------------------------------------------------------

TEST(RoiPoint, WindowToPositionClampsAndTruncates)
{
    auto img = MakeImage(100, 200);   // H = 99, W = 199
    TestWindow win(150, 80);
    const struct {
        int mode, zoom, xs, ys, wx, wy;
        float fx, fy;
        int ix, iy;
    } cases[] = {
        {CC_DISPLAY_SCROLL, 4, 0, 0, 10, 10, 2.5f, 96.5f, 2, 96},
        {CC_DISPLAY_SCROLL, 1, 3, 4, 10, 10, 13.0f, 85.0f, 13, 85},
        {0x10001, 3, 1, 2, 7, 5, 7.0f / 3 + 1, 99 - 5.0f / 3 - 2, 3, 95},
        {CC_DISPLAY_SCROLL, 1, 0, 0, -20, 5, 0.0f, 94.0f, 0, 94},        // left of the image
        {CC_DISPLAY_SCROLL, 2, 0, 0, -20, 500, 0.0f, 0.0f, 0, 0},       // below it
        {CC_DISPLAY_SCROLL, 1, 0, 0, 400, -9, 199.0f, 99.0f, 199, 99},  // right and above
        // Stretched: x = trunc(wx * (W / Rc)), y = trunc((Bc - wy) * (H / Bc)).
        {0, 1, 50, 50, 75, 40, 99.0f, 49.0f, 99, 49},
        {CC_DISPLAY_SCROLL, 0, 9, 9, 75, 40, 99.0f, 49.0f, 99, 49},      // zoom 0 stretches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " zoom " << c.zoom << " at " << c.wx << "," << c.wy);
        CcRoiPoint p;
        const int wp[2] = {c.wx, c.wy};
        ASSERT_EQ(CC_OK, p.SetFromWindow(win.Handle(), c.xs, c.ys, c.mode, img.get(), wp, c.zoom));
        const stSubPixelImagePoint* d = static_cast<stSubPixelImagePoint*>(p.GetData());
        EXPECT_FLOAT_EQ(c.fx, d->x);
        EXPECT_FLOAT_EQ(c.fy, d->y);
        EXPECT_EQ(c.ix, p.GetIntX());
        EXPECT_EQ(c.iy, p.GetIntY());
        const int* r = p.GetRect();
        EXPECT_EQ(c.ix, r[0]);
        EXPECT_EQ(c.iy, r[1]);
        EXPECT_EQ(c.ix, r[2]);
        EXPECT_EQ(c.iy, r[3]);
    }
    CcRoiPoint p;
    const int wp[2] = {1, 1};
    EXPECT_EQ(CC_ERROR, p.SetFromWindow(win.Handle(), 0, 0, 1, nullptr, wp, 1));
    EXPECT_EQ(nullptr, p.ToWindow(win.Handle(), 0, 0, 1, nullptr, 1));
}

TEST(RoiPoint, HitToleranceIsFiveOverZoom)
{
    // 101 high, 201 wide over a 200 x 100 client area: the stretched mapping
    // is 1:1 (W / Rc = H / Bc = 1) and matches scroll mode at zoom 1.
    auto img = MakeImage(101, 201);
    TestWindow win(200, 100);
    RECT rc;
    GetClientRect(win.Handle(), &rc);
    ASSERT_EQ(200, rc.right);
    ASSERT_EQ(100, rc.bottom);
    CcRoiPoint p;
    const stSubPixelImagePoint at = {40.0f, 60.0f};   // window (40, 40)
    p.SetData(&at);
    const struct {
        int mode, zoom, mx, my, hit;
    } cases[] = {
        {CC_DISPLAY_SCROLL, 1, 44, 40, 0},  {CC_DISPLAY_SCROLL, 1, 45, 40, -1},  // strict: 5 misses
        {CC_DISPLAY_SCROLL, 1, 40, 36, 0},  {CC_DISPLAY_SCROLL, 1, 40, 35, -1},
        {CC_DISPLAY_SCROLL, 1, 36, 44, 0},  {CC_DISPLAY_SCROLL, 1, 44, 45, -1},
        // zoom 5: window (200, 200) is the point; 1 image pixel = 5 window pixels
        {CC_DISPLAY_SCROLL, 5, 204, 200, 0}, {CC_DISPLAY_SCROLL, 5, 205, 200, -1},
        // zoom 0 in scroll mode: the stretched mapping, tolerance 5 (not 5 / 0)
        {CC_DISPLAY_SCROLL, 0, 44, 40, 0},  {CC_DISPLAY_SCROLL, 0, 45, 40, -1},
        {CC_DISPLAY_SCROLL, -3, 40, 44, 0}, {CC_DISPLAY_SCROLL, -3, 40, 46, -1},
        {0, 1, 44, 40, 0},                  {0, 2, 43, 40, -1},                  // 5 / z in every mode
        {0, 2, 42, 40, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, p.HitTest(win.Handle(), 0, 0, c.mode, img.get(), c.mx, c.my, c.zoom))
            << "mode " << c.mode << " zoom " << c.zoom << " at " << c.mx << "," << c.my;
    EXPECT_EQ(-1, p.HitTest(win.Handle(), 0, 0, 1, nullptr, 40, 40, 1));
}

TEST(RoiPoint, SpansHoldTheOnePixel)
{
    CcRoiPoint p;
    const stSubPixelImagePoint at = {7.75f, 3.5f};
    p.SetData(&at);
    const int* box = p.PrepareSpans();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(std::vector<int>({7, 3, 7, 3}), std::vector<int>(box, box + 4));
    int n = -1;
    EXPECT_EQ(std::vector<int>({7}), RowOf(p, 3));
    EXPECT_EQ(1, (p.GetRowSpan(3, &n), n));
    p.GetRowSpan(4, &n);
    EXPECT_EQ(0, n);
    EXPECT_EQ(std::vector<int>({3}), ColumnOf(p, 7));
    p.GetColumnSpan(8, &n);
    EXPECT_EQ(0, n);
}

// ---- rectangle -------------------------------------------------------------

TEST(RoiRect, SpansCoverEveryPixelOfTheRecord)
{
    const struct {
        stImageRect rec;
        std::vector<int> row, column;
    } cases[] = {
        {{5, 20, 9, 10}, Range(5, 9), Range(10, 20)},
        {{4, 4, 4, 4}, {4}, {4}},                    // one pixel fits the buffer
        {{9, 3, 2, 3}, {}, {3}},                     // left > right: empty rows
        {{-3, 2, 1, -2}, Range(-3, 1), Range(-2, 2)},  // outside the image: not clamped
    };
    for (const auto& c : cases) {
        CcRoiRect r;
        r.SetData(&c.rec);
        const int* box = r.PrepareSpans();
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(std::vector<int>({c.rec.left, c.rec.top, c.rec.right, c.rec.bottom}), std::vector<int>(box, box + 4));
        EXPECT_EQ(c.row, RowOf(r, c.rec.bottom));
        EXPECT_EQ(c.column, ColumnOf(r, c.rec.left));
    }
}

TEST(RoiRect, HitCodesOnAHundredPixelSquare)
{
    auto img = MakeImage(200, 200);   // H = 199
    TestWindow win(200, 200);
    CcRoiRect r;
    // Window rectangle {50, 50, 150, 150} at zoom 1.
    const stImageRect rec = {50, 149, 150, 49};
    r.SetData(&rec);
    const int* w = r.ToWindow(win.Handle(), 0, 0, 1, img.get(), 1);
    ASSERT_EQ(std::vector<int>({50, 50, 150, 150}), std::vector<int>(w, w + 4));
    const struct {
        int mx, my, code;
    } cases[] = {
        {103, 50, 1}, {100, 154, 2}, {46, 100, 3}, {154, 96, 4},   // middles, within 4
        {50, 53, 5},  {147, 50, 6},  {50, 150, 7}, {153, 146, 8},  // corners
        {100, 100, 0}, {60, 60, 0},                               // strictly inside
        {50, 80, -1}, {105, 50, -1}, {155, 100, -1}, {160, 160, -1},  // on the edge, past a handle, outside
    };
    for (const auto& c : cases) {
        r.HitTest(win.Handle(), 0, 0, 1, img.get(), 0, 0, 1);   // a miss keeps the last code
        EXPECT_EQ(c.code, r.HitTest(win.Handle(), 0, 0, 1, img.get(), c.mx, c.my, 1)) << c.mx << "," << c.my;
    }
    // Middle handles come first: on a rectangle 6 pixels wide a point near the
    // top-left corner and the top middle is the top handle.
    const stImageRect narrow = {50, 149, 56, 49};
    r.SetData(&narrow);
    EXPECT_EQ(1, r.HitTest(win.Handle(), 0, 0, 1, img.get(), 51, 51, 1));
    EXPECT_EQ(-1, r.HitTest(win.Handle(), 0, 0, 1, nullptr, 51, 51, 1));
}

// ---- line ------------------------------------------------------------------

TEST(RoiLine, PixelListsOfWorkedSegments)
{
    const struct {
        stImageLine seg;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {{2, 7, 5, 7}, {{2, 7}, {3, 7}, {4, 7}}},
        {{5, 7, 2, 7}, {{2, 7}, {3, 7}, {4, 7}}},
        {{0, 0, 3, 9}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}}},
        {{4, 1, 4, 4}, {{4, 1}, {4, 2}, {4, 3}}},
        {{0, 0, 3, 3}, {{0, 0}, {1, 1}, {2, 2}}},   // 45 degrees: shallow branch
        {{3, 3, 3, 3}, {}},
    };
    for (const auto& c : cases) {
        CcRoiLine l;
        l.SetData(&c.seg);
        ASSERT_NE(nullptr, l.PrepareSpans());
        int n = 0;
        const stPOINTS* px = l.Pixels(&n);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < n; ++i) got.push_back({px[i].x, px[i].y});
        EXPECT_EQ(c.pixels, got) << c.seg.x1 << "," << c.seg.y1 << " - " << c.seg.x2 << "," << c.seg.y2;
    }
    CcRoiLine l;
    const stImageLine seg = {2, 7, 5, 7};
    l.SetData(&seg);
    const int* box = l.PrepareSpans();
    EXPECT_EQ(std::vector<int>({2, 7, 5, 7}), std::vector<int>(box, box + 4));
    EXPECT_EQ(std::vector<int>({2, 3, 4}), RowOf(l, 7));
    EXPECT_EQ(std::vector<int>(), ColumnOf(l, 5));
    EXPECT_EQ(std::vector<int>({7}), ColumnOf(l, 3));
    const int* rect = l.GetRect();
    EXPECT_EQ(std::vector<int>({2, 7, 5, 7}), std::vector<int>(rect, rect + 4));
}

TEST(RoiLine, HitTestTolerancesAndEndPoints)
{
    auto img = MakeImage(100, 100);   // H = 99
    TestWindow win(100, 100);
    const stImageLine vertical = {20, 10, 20, 80};
    const stImageLine horizontal = {10, 50, 80, 50};
    const struct {
        const stImageLine* seg;
        int mode, zoom, mx, my, code;
    } cases[] = {
        // zoom 4: window = image * 4 with y = (99 - iy) * 4
        {&vertical, 1, 4, 19 * 4, (99 - 40) * 4, -1},   // one pixel left of a vertical line
        {&vertical, 1, 4, 20 * 4, (99 - 40) * 4, 0},
        {&horizontal, 1, 4, 40 * 4, (99 - 51) * 4, 0},  // one pixel above a horizontal line
        {&horizontal, 1, 4, 40 * 4, (99 - 52) * 4, -1},
        {&vertical, 1, 1, 24, 99 - 40, 0},              // zoom 1: within 5
        {&vertical, 1, 1, 25, 99 - 40, -1},
        {&vertical, 1, 2, 21 * 2, (99 - 40) * 2, 0},    // zoom 2: within 2
        {&vertical, 1, 2, 22 * 2, (99 - 40) * 2, -1},
        {&vertical, 1, 1, 22, 99 - 12, 5},              // near the first end
        {&vertical, 1, 1, 18, 99 - 78, 8},              // near the second end
    };
    for (const auto& c : cases) {
        CcRoiLine l;
        l.SetData(c.seg);
        EXPECT_EQ(c.code, l.HitTest(win.Handle(), 0, 0, c.mode, img.get(), c.mx, c.my, c.zoom))
            << "zoom " << c.zoom << " at " << c.mx << "," << c.my;
    }
    // Stretched 1:1 (201 wide, 101 high over 200 x 100): a click 9 image
    // pixels left of a vertical line hits, 10 pixels misses.
    auto wide = MakeImage(101, 201);
    TestWindow stretch(200, 100);
    CcRoiLine l;
    const stImageLine farLine = {50, 10, 50, 90};
    l.SetData(&farLine);
    EXPECT_EQ(0, l.HitTest(stretch.Handle(), 0, 0, 0, wide.get(), 41, 50, 1));
    EXPECT_EQ(-1, l.HitTest(stretch.Handle(), 0, 0, 0, wide.get(), 40, 50, 1));
    EXPECT_EQ(0, l.HitTest(stretch.Handle(), 0, 0, CC_DISPLAY_SCROLL, wide.get(), 59, 50, 0));  // zoom 0: t = 10
    EXPECT_EQ(-1, l.HitTest(stretch.Handle(), 0, 0, CC_DISPLAY_SCROLL, wide.get(), 60, 50, 0));
    // A segment whose ends coincide: only the end point hits.
    const stImageLine dot = {30, 30, 30, 30};
    l.SetData(&dot);
    EXPECT_EQ(5, l.HitTest(win.Handle(), 0, 0, 1, img.get(), 32, 99 - 30, 1));
    EXPECT_EQ(-1, l.HitTest(win.Handle(), 0, 0, 1, img.get(), 40, 99 - 30, 1));
}

// ---- ellipse ---------------------------------------------------------------

TEST(RoiEllipse, SpansOfWorkedEllipses)
{
    CcRoiEllipse e;
    const stImageEllipse rec = {0, 10, 20, 0};
    e.SetData(&rec);
    ASSERT_NE(nullptr, e.PrepareSpans());
    int n = 0;
    EXPECT_EQ(Range(0, 20), RowOf(e, 5));
    EXPECT_EQ(std::vector<int>({10}), RowOf(e, 0));
    EXPECT_EQ(std::vector<int>({10}), RowOf(e, 10));
    EXPECT_EQ(std::vector<int>(), RowOf(e, 11));
    EXPECT_EQ(Range(0, 10), ColumnOf(e, 10));
    EXPECT_EQ(std::vector<int>(), ColumnOf(e, 21));

    // A flat ellipse: empty rows, one entry per column.
    const stImageEllipse flat = {3, 6, 9, 6};
    e.SetData(&flat);
    ASSERT_NE(nullptr, e.PrepareSpans());
    EXPECT_EQ(0, (e.GetRowSpan(6, &n), n));
    for (int x = 3; x <= 9; ++x) EXPECT_EQ(std::vector<int>({6}), ColumnOf(e, x)) << x;

    // A record that is not normal: the row lists fit the buffer.
    const stImageEllipse back = {20, 4, 0, 4};
    e.SetData(&back);
    ASSERT_NE(nullptr, e.PrepareSpans());
    EXPECT_EQ(0, (e.GetRowSpan(4, &n), n));   // flat as well
    const stImageEllipse backTall = {20, 0, 0, 10};
    e.SetData(&backTall);
    ASSERT_NE(nullptr, e.PrepareSpans());
    EXPECT_EQ(0, (e.GetRowSpan(5, &n), n));   // y above top: outside
}

TEST(RoiEllipse, RoundAddsAHalfAndTruncates)
{
    const struct {
        double v;
        int r;
    } cases[] = {{-0.7, 0}, {2.5, 3}, {2.49, 2}, {-1.5, -1}, {-1.6, -1}, {0.0, 0}, {1e30, INT_MAX}};
    for (const auto& c : cases) EXPECT_EQ(c.r, CcRoiEllipse::Round(c.v)) << c.v;
}

TEST(RoiEllipse, HandleTolerancesShrinkWithTheEllipse)
{
    auto img = MakeImage(200, 200);   // H = 199
    TestWindow win(200, 200);
    // zoom 1: window x = image x, window y = 199 - image y.
    const struct {
        stImageEllipse rec;
        float mx, my;   // image position of the click
        int code;
    } cases[] = {
        {{100, 150, 108, 50}, 101.0f, 100.0f, 3},   // 8 wide: tx = 2
        {{100, 150, 140, 50}, 124.0f, 150.0f, 1},   // 40 wide: tx = 5, |120 - 124| < 5
        {{100, 150, 140, 50}, 125.0f, 150.0f, -1},  // 5 misses (strict), and row 150 spans x = 120 only
        {{100, 150, 108, 50}, 105.0f, 150.0f, 1},   // |104 - 105| < 2
        {{100, 150, 108, 50}, 106.0f, 150.0f, -1},
        {{100, 150, 140, 50}, 120.0f, 52.0f, 2},
        {{100, 150, 140, 50}, 102.0f, 100.0f, 3},
        {{100, 150, 140, 50}, 138.0f, 98.0f, 4},
        {{100, 150, 140, 50}, 120.0f, 120.0f, 0},
        {{100, 150, 140, 50}, 101.0f, 140.0f, -1},  // inside the box, outside the ellipse
        {{100, 100, 140, 100}, 120.0f, 100.0f, -1}, // flat: never hit
    };
    for (const auto& c : cases) {
        CcRoiEllipse e;
        e.SetData(&c.rec);
        int mx = static_cast<int>(c.mx), my = 199 - static_cast<int>(c.my);
        EXPECT_EQ(c.code, e.HitTest(win.Handle(), 0, 0, 1, img.get(), mx, my, 1)) << c.mx << "," << c.my;
    }
}

// ---- span buffer for far extents -------------------------------------------

TEST(RoiSpans, FarExtentsFailCleanlyOrFitTheBuffer)
{
    // Extents whose doubled size passes 32 bits: no buffer, NULL.
    CcRoiRect r;
    const stImageRect huge = {INT_MIN, INT_MAX, INT_MAX, INT_MIN};
    r.SetData(&huge);
    EXPECT_EQ(nullptr, r.PrepareSpans());
    CcRoiEllipse e;
    e.SetData(&huge);
    EXPECT_EQ(nullptr, e.PrepareSpans());
    CcRoiLine l;
    const stImageLine longLine = {INT_MIN, 0, INT_MAX, 5};
    l.SetData(&longLine);
    EXPECT_EQ(nullptr, l.PrepareSpans());

    // A wide ellipse far from the origin: its float32 lists may pass the box
    // by a pixel, but never the buffer (2 x the larger extent).
    const stImageEllipse wide = {6000, 9000, 6030, 8990};
    e.SetData(&wide);
    ASSERT_NE(nullptr, e.PrepareSpans());
    for (int y = 8990; y <= 9000; ++y) {
        int n = 0;
        e.GetRowSpan(y, &n);
        EXPECT_LE(n, 60) << y;
    }
    // A line that grows after a shorter one keeps a whole, fresh list.
    const stImageLine shortLine = {0, 0, 2, 0}, longer = {0, 0, 300, 7};
    l.SetData(&shortLine);
    ASSERT_NE(nullptr, l.PrepareSpans());
    l.SetData(&longer);
    ASSERT_NE(nullptr, l.PrepareSpans());
    int n = 0;
    l.Pixels(&n);
    EXPECT_EQ(300, n);
}

// ---- zero divisors ---------------------------------------------------------

TEST(RoiMapping, ZeroDivisorsRefuseDrawingAndHitTests)
{
    TestWindow win(80, 60);
    HWND empty = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, win.Handle(), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, empty);
    MemoryDc mem(80, 60);
    auto wide1 = MakeImage(50, 1), high1 = MakeImage(1, 50), normal = MakeImage(50, 50);
    RECT dest = {0, 0, 80, 60};
    const struct {
        HWND wnd;
        CcImage* img;
        bool rectOk;   // DrawInRect needs only the image to be more than one pixel each way
    } cases[] = {{win.Handle(), wide1.get(), false}, {win.Handle(), high1.get(), false},
                 {empty, normal.get(), true}};
    auto rois = AllKinds();
    for (const auto& c : cases)
        for (auto& roi : rois) {
            SCOPED_TRACE(roi->GetNamePtr());
            EXPECT_EQ(CC_ERROR, roi->DrawToWindow(c.wnd, 0, 0, 0, c.img, 1, CC_PEN_AUTO));
            EXPECT_EQ(CC_ERROR, roi->DrawToDC(mem.Dc(), c.wnd, 0, 0, 0, c.img, 1, CC_PEN_AUTO));
            EXPECT_EQ(c.rectOk ? CC_OK : CC_ERROR, roi->DrawInRect(mem.Dc(), &dest, 0, 0, 0, c.img, 1, CC_PEN_AUTO));
            EXPECT_EQ(CC_HIT_NONE, roi->HitTest(c.wnd, 0, 0, 0, c.img, 10, 10, 1));
            // Scroll mode divides by nothing: the same cases draw there.
            EXPECT_EQ(CC_OK, roi->DrawToDC(mem.Dc(), c.wnd, 0, 0, 1, c.img, 2, CC_PEN_AUTO));
        }
    // Track conversions give 0 (and clamp).
    CcRoiRect r;
    const stImageRect start = {3, 4, 5, 2};
    r.SetData(&start);
    ASSERT_EQ(CC_OK, r.BeginTrack(win.Handle(), 0, 0, 0, wide1.get(), 30, 30, CC_TRACK_NEW, nullptr, 1));
    EXPECT_EQ(CC_OK, r.EndTrack(win.Handle(), 0, 0, 0, wide1.get(), 40, 40));
    const int* g = r.GetRect();
    EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), std::vector<int>(g, g + 4));
    const int* w = r.ToWindow(win.Handle(), 0, 0, 0, wide1.get(), 1);
    EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), std::vector<int>(w, w + 4));
    DestroyWindow(empty);
}
