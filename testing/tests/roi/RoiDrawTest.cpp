// Drawing of the four shapes against GDI's own drawing of the expected
// shapes at the expected places (mapped here from the display parameters),
// into memory device contexts and a visible window; the point's label from
// the records of an enhanced metafile.
#include "RoiTestUtil.h"
#include <cmath>
#include <functional>
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"

namespace {

const int kCw = 240, kCh = 160;   // client area and memory DCs
const int kImgH = 81, kImgW = 121;  // H = 80, W = 120

typedef RoiDisplay Display;

const Display kDisplays[] = {
    {"scroll 1:1", CC_DISPLAY_SCROLL, 1, 0, 0, false, {}},
    {"scroll 1:1 scrolled", 0x10001, 1, 7, 5, false, {}},
    {"zoom 2 scrolled", CC_DISPLAY_SCROLL, 2, 20, 10, false, {}},
    {"stretched", 0, 1, 9, 9, false, {}},
    {"rect 1:1", CC_DISPLAY_SCROLL, 1, 3, 2, true, {30, 20, 200, 150}},
    {"rect zoom 2", CC_DISPLAY_SCROLL, 2, 10, 0, true, {15, 10, 200, 150}},
    {"rect stretched", 2, 1, 4, 3, true, {11, 7, 211, 147}},
};

// The image-to-window mapping of a display, worked out here.
POINT Expect(const Display& d, double x, double y)
{
    const double H = kImgH - 1, W = kImgW - 1;
    double px, py;
    if (d.mode % 0x10000 == CC_DISPLAY_SCROLL) {
        px = (x - d.xs) * d.zoom;
        py = (H - y - d.ys) * d.zoom;
        if (d.toRect) { px += d.dest.left; py += d.dest.top; }
        POINT p = {static_cast<LONG>(std::trunc(px)), static_cast<LONG>(std::trunc(py))};
        return p;
    }
    if (!d.toRect) {
        POINT p = {static_cast<LONG>(std::trunc(x * kCw / W)), static_cast<LONG>(std::trunc(kCh - y * (kCh / H)))};
        return p;
    }
    float sx = static_cast<float>((d.dest.right - d.dest.left) / W);
    float sy = static_cast<float>((d.dest.bottom - d.dest.top) / H);
    POINT p = {static_cast<LONG>(d.dest.left + std::trunc((x - d.xs) * sx)),
               static_cast<LONG>(d.dest.top + std::trunc((H - y - d.ys) * sy))};
    return p;
}

void Handle(HDC dc, POINT p)
{
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, p.x - 2, p.y - 2, p.x + 2, p.y + 2);
}

void BoxReference(HDC dc, HPEN pen, POINT a, POINT b, bool ellipse)
{
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, pen);
    if (ellipse)
        Ellipse(dc, a.x, a.y, b.x + 1, b.y + 1);
    else
        Rectangle(dc, a.x, a.y, b.x + 1, b.y + 1);
    Handle(dc, {(a.x + b.x) / 2, a.y});
    Handle(dc, {(a.x + b.x) / 2, b.y});
    Handle(dc, {a.x, (a.y + b.y) / 2});
    Handle(dc, {b.x, (a.y + b.y) / 2});
}

struct Shape {
    std::unique_ptr<CcRoi> roi;
    std::function<void(HDC, HPEN, const Display&)> reference;
};

std::vector<Shape> Shapes()
{
    std::vector<Shape> v;
    {
        auto r = std::make_unique<CcRoiRect>();
        const stImageRect rec = {12, 70, 90, 25};
        r->SetData(&rec);
        v.push_back({std::move(r), [](HDC dc, HPEN pen, const Display& d) {
                         BoxReference(dc, pen, Expect(d, 12, 70), Expect(d, 90, 25), false);
                     }});
    }
    {
        auto e = std::make_unique<CcRoiEllipse>();
        const stImageEllipse rec = {20, 60, 100, 10};
        e->SetData(&rec);
        v.push_back({std::move(e), [](HDC dc, HPEN pen, const Display& d) {
                         BoxReference(dc, pen, Expect(d, 20, 60), Expect(d, 100, 10), true);
                     }});
    }
    {
        auto l = std::make_unique<CcRoiLine>();
        const stImageLine rec = {15, 5, 110, 72};
        l->SetData(&rec);
        v.push_back({std::move(l), [](HDC dc, HPEN pen, const Display& d) {
                         POINT a = Expect(d, 15, 5), b = Expect(d, 110, 72);
                         SelectObject(dc, GetStockObject(NULL_BRUSH));
                         SelectObject(dc, pen);
                         MoveToEx(dc, a.x, a.y, nullptr);
                         LineTo(dc, b.x, b.y);
                         Handle(dc, a);
                         Handle(dc, b);
                     }});
    }
    {
        auto p = std::make_unique<CcRoiPoint>();
        const stSubPixelImagePoint rec = {50.5f, 40.75f};
        p->SetData(&rec);
        p->SetName("label");
        v.push_back({std::move(p), [](HDC dc, HPEN pen, const Display& d) {
                         // Zoomed forms use the float position, the others the integer one.
                         bool floats = d.mode % 0x10000 == CC_DISPLAY_SCROLL ? d.zoom > 1 : d.toRect;
                         POINT c = floats ? Expect(d, 50.5, 40.75) : Expect(d, 50, 40);
                         SelectObject(dc, GetStockObject(NULL_BRUSH));
                         SelectObject(dc, pen);
                         Ellipse(dc, c.x - 10, c.y - 10, c.x + 10, c.y + 10);
                         MoveToEx(dc, c.x - 15, c.y, nullptr);
                         LineTo(dc, c.x + 15, c.y);
                         MoveToEx(dc, c.x, c.y - 15, nullptr);
                         LineTo(dc, c.x, c.y + 15);
                         SetBkMode(dc, TRANSPARENT);
                         SetTextAlign(dc, TA_BOTTOM);
                         TextOutA(dc, c.x + 8, c.y - 8, "label", 5);
                     }});
    }
    return v;
}

} // namespace

TEST(RoiDraw, ShapesMatchGdiDrawingInEveryMapping)
{
    TestWindow win(kCw, kCh);
    RECT rc;
    GetClientRect(win.Handle(), &rc);
    ASSERT_EQ(kCw, rc.right);
    ASSERT_EQ(kCh, rc.bottom);
    auto img = MakeImage(kImgH, kImgW);
    HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0)), red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    auto shapes = Shapes();
    for (const Display& d : kDisplays)
        for (Shape& s : shapes) {
            SCOPED_TRACE(std::string(d.what) + " " + s.roi->GetNamePtr());
            for (int pen : {CC_PEN_AUTO, CC_PEN_SELECTED}) {
                MemoryDc got(kCw, kCh), want(kCw, kCh);
                int r = d.toRect ? s.roi->DrawInRect(got.Dc(), &d.dest, d.xs, d.ys, d.mode, img.get(), d.zoom, pen)
                                 : s.roi->DrawToDC(got.Dc(), win.Handle(), d.xs, d.ys, d.mode, img.get(), d.zoom, pen);
                ASSERT_EQ(CC_OK, r);
                s.reference(want.Dc(), pen == CC_PEN_SELECTED ? red : green, d);
                ExpectSamePixels(want.Pixels(), got.Pixels(), kCw);
            }
        }
    DeleteObject(green);
    DeleteObject(red);
}

TEST(RoiDraw, DrawToWindowDrawsWhatDrawToDcDraws)
{
    TestWindow win(kCw, kCh);
    auto img = MakeImage(kImgH, kImgW);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    for (Shape& s : Shapes()) {
        SCOPED_TRACE(s.roi->GetNamePtr());
        FillWindow(win.Handle(), RGB(0, 0, 0));
        s.roi->SetSelected(1);
        ASSERT_EQ(CC_OK, s.roi->DrawToWindow(win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_AUTO));
        MemoryDc want(kCw, kCh);
        s.reference(want.Dc(), red, kDisplays[0]);
        ExpectSamePixels(want.Pixels(), TestWindow::ReadPixels(win.Handle(), kCw, kCh), kCw);
    }
    DeleteObject(red);
    MemoryDc mem(10, 10);
    RECT dest = {0, 0, 10, 10};
    for (Shape& s : Shapes()) {
        EXPECT_EQ(CC_ERROR, s.roi->DrawToWindow(nullptr, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawToWindow(win.Handle(), 0, 0, 1, nullptr, 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawToDC(nullptr, win.Handle(), 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawToDC(mem.Dc(), nullptr, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawInRect(mem.Dc(), nullptr, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawInRect(nullptr, &dest, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
        EXPECT_EQ(CC_ERROR, s.roi->DrawInRect(mem.Dc(), &dest, 0, 0, 1, nullptr, 1, CC_PEN_AUTO));
    }
}

namespace {

struct EmfFindings {
    bool text = false;
    POINT reference = {0, 0};
    std::string string;
    DWORD align = 0;
    DWORD bkMode = 0;
};

int CALLBACK EmfRecord(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM lp)
{
    EmfFindings* f = reinterpret_cast<EmfFindings*>(lp);
    const BYTE* base = reinterpret_cast<const BYTE*>(rec);
    switch (rec->iType) {
    case EMR_SETTEXTALIGN: f->align = reinterpret_cast<const EMRSETTEXTALIGN*>(rec)->iMode; break;
    case EMR_SETBKMODE: f->bkMode = reinterpret_cast<const EMRSETBKMODE*>(rec)->iMode; break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: {
        const EMREXTTEXTOUTA* t = reinterpret_cast<const EMREXTTEXTOUTA*>(rec);
        f->text = true;
        f->reference = {t->emrtext.ptlReference.x, t->emrtext.ptlReference.y};
        f->string.clear();
        for (DWORD i = 0; i < t->emrtext.nChars; ++i) {
            if (rec->iType == EMR_EXTTEXTOUTA)
                f->string += static_cast<char>(base[t->emrtext.offString + i]);
            else
                f->string += static_cast<char>(reinterpret_cast<const WCHAR*>(base + t->emrtext.offString)[i]);
        }
        break;
    }
    default: break;
    }
    return 1;
}

} // namespace

TEST(RoiDraw, PointLabelSitsEightRightAndAboveWithItsBottomOnTheLine)
{
    auto img = MakeImage(kImgH, kImgW);
    const struct {
        int mode, zoom;
        float x, y;
        POINT centre;
    } cases[] = {
        {CC_DISPLAY_SCROLL, 1, 50.0f, 40.0f, {50, 40}},
        {CC_DISPLAY_SCROLL, 4, 10.5f, 70.25f, {42, 39}},   // (10.5 * 4, (80 - 70.25) * 4)
    };
    for (const auto& c : cases) {
        CcRoiPoint p;
        const stSubPixelImagePoint at = {c.x, c.y};
        p.SetData(&at);
        p.SetName("P-label");
        HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, emf);
        RECT dest = {0, 0, kCw, kCh};
        ASSERT_EQ(CC_OK, p.DrawInRect(emf, &dest, 0, 0, c.mode, img.get(), c.zoom, CC_PEN_AUTO));
        HENHMETAFILE meta = CloseEnhMetaFile(emf);
        EmfFindings f;
        EnumEnhMetaFile(nullptr, meta, EmfRecord, &f, nullptr);
        DeleteEnhMetaFile(meta);
        ASSERT_TRUE(f.text);
        EXPECT_EQ("P-label", f.string);
        EXPECT_EQ(c.centre.x + 8, f.reference.x);
        EXPECT_EQ(c.centre.y - 8, f.reference.y);
        EXPECT_EQ(static_cast<DWORD>(TA_BOTTOM), f.align & (TA_BOTTOM | TA_BASELINE | TA_CENTER | TA_RIGHT));
        EXPECT_EQ(static_cast<DWORD>(TRANSPARENT), f.bkMode);
    }
}

// Ellipses far larger than the drawing area (radii of a million pixels and
// more) are drawn as the part of their outline that can be seen: an arc
// through the area is drawn where the ellipse passes, nothing else is, and
// an area wholly inside the ellipse stays empty.
TEST(RoiDraw, HugeEllipsesDrawTheirVisibleArc)
{
    const int w = 64, h = 48, H = h - 1;
    TestWindow win(w, h);
    auto img = MakeImage(h, w);
    typedef std::vector<std::pair<int, int>> Pixels;
    // The window pixels of a column or row across the area, and of a handle.
    auto column = [&](int x) { Pixels p; for (int y = 0; y < h; ++y) p.push_back({x, y}); return p; };
    auto row = [&](int y) { Pixels p; for (int x = 0; x < w; ++x) p.push_back({x, y}); return p; };
    auto handle = [](int x, int y) {
        Pixels p;
        for (int v = y - 2; v < y + 2; ++v)
            for (int u = x - 2; u < x + 2; ++u) p.push_back({u, v});
        return p;
    };
    auto join = [](Pixels a, const Pixels& b) { a.insert(a.end(), b.begin(), b.end()); return a; };
    const int64_t kBig = int64_t(1) << 29;
    // Window boxes, both corners included; what is drawn besides the arc is
    // the white handles that fall in the area.
    const struct {
        const char* what;
        int64_t l, t, r, b;
        Pixels drawn;
    } cases[] = {
        {"right end in the area, radius 10^6", 30 - 2000000, 24 - 1000000, 30, 24 + 1000000,
         join(column(30), handle(30, 24))},
        {"right end in the area, radius 10^8", 30 - 200000000, 24 - 100000000, 30, 24 + 100000000,
         join(column(30), handle(30, 24))},
        {"right end in the area, radius 2^29", 30 - 2 * kBig, 24 - kBig, 30, 24 + kBig,
         join(column(30), handle(30, 24))},
        {"top end in the area, radius 10^7", 20 - 10000000, 12, 20 + 10000000, 12 + 20000000,
         join(row(12), handle(20, 12))},
        {"the area inside it", 32 - 100000000, 24 - 100000000, 32 + 100000000, 24 + 100000000, {}},
        {"flat, 2^30 wide", 32 - kBig, 14, 32 + kBig, 34, join(join(row(14), row(34)), join(handle(32, 14), handle(32, 34)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CcRoiEllipse e;
        const stImageEllipse rec = {int32_t(c.l), int32_t(H - c.t), int32_t(c.r), int32_t(H - c.b)};
        e.SetData(&rec);
        MemoryDc mem(w, h);
        ASSERT_EQ(CC_OK, e.DrawToDC(mem.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
        std::vector<uint32_t> want(size_t(w) * h, 0);
        for (const auto& p : c.drawn)
            if (p.first >= 0 && p.first < w && p.second >= 0 && p.second < h) want[size_t(p.second) * w + p.first] = 1;
        std::vector<uint32_t> got = mem.Pixels();
        for (uint32_t& v : got) v = v != 0;
        ExpectSamePixels(want, got, w);
        // Moved with the mouse, its rubber band shows and goes again.
        FillCells(win.Handle(), w, h, [](int x, int y) { return RGB(x * 4, y * 5, 90); });
        const std::vector<uint32_t> before = TestWindow::ReadPixels(win.Handle(), w, h);
        ASSERT_EQ(CC_OK, e.BeginTrack(win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 10, 10, CC_TRACK_MOVE,
                                      nullptr, 1));
        ASSERT_EQ(CC_OK, e.Track(win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 13, 11, 0));
        if (!c.drawn.empty()) {
            EXPECT_FALSE(TestWindow::ReadPixels(win.Handle(), w, h) == before);
        }
        ASSERT_EQ(CC_OK, e.EndTrack(win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 13, 11));
        ExpectSamePixels(before, TestWindow::ReadPixels(win.Handle(), w, h), w);
    }
}
