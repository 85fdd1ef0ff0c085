// Drawing of the four shapes against GDI's own drawing of the expected
// shapes at the expected places (mapped here from the display parameters),
// into memory device contexts and a visible window; the point's label from
// the records of an enhanced metafile.
#include "RoiTestUtil.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"
#include "ImportPatch.h"
#include <psapi.h>
#include <winspool.h>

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

namespace {

// The Ellipse calls made while it lives. An ellipse more than 2^20 device
// pixels across is noted and not passed on: GDI would crash or stall on it.
struct EllipseWatch {
    static inline int calls = 0, huge = 0;
    static inline BOOL(WINAPI* real)(HDC, int, int, int, int) = nullptr;
    // Device pixels per logical unit, at most, read from the context.
    static double Scale(HDC dc)
    {
        POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
        LPtoDP(dc, p, 3);
        return std::max(std::hypot(p[1].x - p[0].x, p[1].y - p[0].y), std::hypot(p[2].x - p[0].x, p[2].y - p[0].y)) /
               1000;
    }
    static BOOL WINAPI Hook(HDC dc, int l, int t, int r, int b)
    {
        ++calls;
        const double across = std::max(std::fabs(double(r) - l), std::fabs(double(b) - t)) * Scale(dc);
        if (across > (1 << 20)) {
            ++huge;
            return TRUE;
        }
        return real(dc, l, t, r, b);
    }
    host::ImportPatch patch{"gdi32.dll", "Ellipse", reinterpret_cast<void*>(&Hook)};
    EllipseWatch()
    {
        real = reinterpret_cast<BOOL(WINAPI*)(HDC, int, int, int, int)>(patch.Original());
        calls = huge = 0;
    }
};

// The class-wide pens of a width for a while.
struct PenWidth {
    explicit PenWidth(int w) { EXPECT_EQ(CC_OK, CcRoi::SetPenWidth(w)); }
    ~PenWidth() { CcRoi::SetPenWidth(1); }
};

// A context's mapping: world transform (advanced mode), mapping mode,
// extents and origins; and the same worked out here, from logical units to
// device pixels and back.
struct Mapping {
    const char* what;
    bool advanced;
    XFORM world;
    int mapMode;
    SIZE windowExt, viewportExt;   // the viewport extent as GDI keeps it (isotropic: fitted)
    POINT windowOrg, viewportOrg;
    SIZE askedViewportExt;         // as set (isotropic mode fits it to the window's aspect)

    void Apply(HDC dc) const
    {
        if (advanced) {
            ASSERT_NE(0, SetGraphicsMode(dc, GM_ADVANCED));
            ASSERT_TRUE(SetWorldTransform(dc, &world));
        }
        SetMapMode(dc, mapMode);
        if (mapMode == MM_ISOTROPIC || mapMode == MM_ANISOTROPIC) {
            SetWindowExtEx(dc, windowExt.cx, windowExt.cy, nullptr);
            SetViewportExtEx(dc, askedViewportExt.cx, askedViewportExt.cy, nullptr);
            SIZE kept;
            GetViewportExtEx(dc, &kept);
            ASSERT_EQ(viewportExt.cx, kept.cx);
            ASSERT_EQ(viewportExt.cy, kept.cy);
        }
        SetWindowOrgEx(dc, windowOrg.x, windowOrg.y, nullptr);
        SetViewportOrgEx(dc, viewportOrg.x, viewportOrg.y, nullptr);
    }
    void Map(double x, double y, double* X, double* Y) const
    {
        const double wx = advanced ? x * world.eM11 + y * world.eM21 + world.eDx : x;
        const double wy = advanced ? x * world.eM12 + y * world.eM22 + world.eDy : y;
        *X = (wx - windowOrg.x) * viewportExt.cx / windowExt.cx + viewportOrg.x;
        *Y = (wy - windowOrg.y) * viewportExt.cy / windowExt.cy + viewportOrg.y;
    }
    // The logical point that lands on device point (X, Y).
    void Unmap(double X, double Y, double* x, double* y) const
    {
        double e, f, ax, bx, cx, dx;
        Map(0, 0, &e, &f);
        Map(1, 0, &ax, &bx);
        Map(0, 1, &cx, &dx);
        const double a = ax - e, b = bx - f, c = cx - e, d = dx - f, det = a * d - b * c;
        *x = (d * (X - e) - c * (Y - f)) / det;
        *y = (a * (Y - f) - b * (X - e)) / det;
    }
    bool Upright() const { return !advanced || (world.eM12 == 0 && world.eM21 == 0); }
};

const XFORM kIdentity = {1, 0, 0, 1, 0, 0};
const double kTurn30 = 0.52359877559829887;
const double kTurn45 = 0.78539816339744831;
// The world transform of a turn by 45 degrees about the origin.
const XFORM kWorldTurn45 = {float(std::cos(kTurn45)), float(std::sin(kTurn45)), float(-std::sin(kTurn45)),
                            float(std::cos(kTurn45)), 0, 0};

const Mapping kMappings[] = {
    {"anisotropic, 100 pixels a unit", false, kIdentity, MM_ANISOTROPIC, {1, 1}, {100, 100}, {0, 0}, {0, 0},
     {100, 100}},
    {"isotropic, y up, centred", false, kIdentity, MM_ISOTROPIC, {1, 1}, {30, -30}, {0, 0}, {80, 60}, {50, -30}},
    {"x flipped, both origins moved", false, kIdentity, MM_ANISOTROPIC, {-2, 1}, {7, 5}, {10, -4}, {100, 30},
     {7, 5}},
    {"1:1, viewport origin far off", false, kIdentity, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {-70000, 50000}, {1, 1}},
    {"world scaled and moved", true, {20, 0, 0, 12, 5, -7}, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
    {"world a quarter turn", true, {0, 25, -25, 0, 80, 60}, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
    {"world turned 30 degrees, 4 pixels a unit", true,
     {float(std::cos(kTurn30)), float(std::sin(kTurn30)), float(-std::sin(kTurn30)), float(std::cos(kTurn30)), 3, 9},
     MM_ANISOTROPIC, {1, 1}, {4, 4}, {0, 0}, {0, 0}, {4, 4}},
};

// An ellipse in device pixels: C + U cos t + V sin t.
struct DeviceEllipse {
    double cx, cy, ux, uy, vx, vy;

    // Distance of pixel (x, y) from the outline, for half axes U and V at
    // right angles (every mapping here): the point in the frame of the
    // axes, then the nearest point of the ellipse by bisection of the
    // Lagrange condition.
    double Distance(double x, double y) const
    {
        double e0 = std::hypot(ux, uy), e1 = std::hypot(vx, vy);
        double y0 = std::fabs(((x - cx) * ux + (y - cy) * uy) / e0);
        double y1 = std::fabs(((x - cx) * vx + (y - cy) * vy) / e1);
        if (e0 < e1) {
            std::swap(e0, e1);
            std::swap(y0, y1);
        }
        if (y1 == 0) {
            // On the long axis: the nearest point is its end, or off the axis.
            const double k = e0 * y0 / (e0 * e0 - e1 * e1);
            if (e0 == e1 || k >= 1) return std::fabs(y0 - e0);
            return std::hypot(e0 * k - y0, e1 * std::sqrt(1 - k * k));
        }
        if (y0 == 0) return std::fabs(y1 - e1);
        // The nearest point is (r y0 / (s + r), y1 / (s + 1)) in units of e1, with r = (e0/e1)^2 and s the root of
        // (r z0 / (s + r))^2 + (z1 / (s + 1))^2 = 1.
        const double z0 = y0 / e0, z1 = y1 / e1, r = (e0 / e1) * (e0 / e1), n0 = r * z0;
        const double g0 = z0 * z0 + z1 * z1 - 1;
        if (g0 == 0) return 0;
        double lo = z1 - 1, hi = g0 < 0 ? 0 : std::hypot(n0, z1) - 1;
        for (int i = 0; i < 2000; ++i) {
            const double s = (lo + hi) / 2;
            if (s == lo || s == hi) break;
            const double a = n0 / (s + r), b = z1 / (s + 1), g = a * a + b * b - 1;
            if (g > 0)
                lo = s;
            else if (g < 0)
                hi = s;
            else
                lo = hi = s;
        }
        const double s = (lo + hi) / 2;
        return std::hypot(r * y0 / (s + r) - y0, y1 / (s + 1) - y1);
    }
    // Where the outline crosses column x (or row y): 0, 1 or 2 values.
    std::vector<double> Cross(bool column, double at) const
    {
        // at = c + a cos t + b sin t = c + r cos(t - phi)
        const double c = column ? cx : cy, a = column ? ux : uy, b = column ? vx : vy;
        const double r = std::hypot(a, b), phi = std::atan2(b, a);
        std::vector<double> v;
        if (r == 0 || std::fabs(at - c) > r) return v;
        for (double s : {1.0, -1.0}) {
            const double t = phi + s * std::acos((at - c) / r);
            v.push_back(column ? cy + uy * std::cos(t) + vy * std::sin(t) : cx + ux * std::cos(t) + vx * std::sin(t));
        }
        return v;
    }
};

// Where GDI puts Ellipse(l, t, r, b) (r, b excluded) on a context of mapping
// m: an upright box has its corners mapped and rounded, and the ellipse
// inscribed in its pixels; a turned one is the mapped ellipse, half a pixel
// in.
DeviceEllipse WhereGdiPutsIt(const Mapping& m, int l, int t, int r, int b)
{
    if (m.Upright()) {
        double x0, y0, x1, y1;
        m.Map(l, t, &x0, &y0);
        m.Map(r, b, &x1, &y1);
        x0 = std::floor(x0 + 0.5), x1 = std::floor(x1 + 0.5), y0 = std::floor(y0 + 0.5), y1 = std::floor(y1 + 0.5);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        return {(x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2, (x1 - x0 - 1) / 2, 0, 0, (y1 - y0 - 1) / 2};
    }
    double cx, cy, ax, ay, bx, by;
    m.Map((double(l) + r) / 2, (double(t) + b) / 2, &cx, &cy);
    m.Map(r, (double(t) + b) / 2, &ax, &ay);
    m.Map((double(l) + r) / 2, b, &bx, &by);
    double ux = ax - cx, uy = ay - cy, vx = bx - cx, vy = by - cy;
    const double ku = 1 - 0.5 / std::hypot(ux, uy), kv = 1 - 0.5 / std::hypot(vx, vy);
    return {cx - 0.5, cy - 0.5, ux * ku, uy * ku, vx * kv, vy * kv};
}

// What an outline drawn with a pen `pen` pixels wide must look like in a
// w x h picture: every pixel of the outline's colour near the outline
// (within half the pen, the rounding of the outline's points to pixels and
// half a pixel), every pixel well inside the stroke drawn, and (thin pens)
// a drawn pixel at each column and row the outline crosses. Pixels of the
// white handles stand for either. Answers how many pixels have the
// outline's colour.
size_t CheckStroke(const std::vector<uint32_t>& px, int w, int h, const DeviceEllipse& e, double pen)
{
    const uint32_t kOutline = 0x00FF00, kHandle = 0xFFFFFF;
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * w + x] & 0xFFFFFF : 0; };
    size_t lit = 0, distant = 0, missing = 0, other = 0;
    std::string where;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = at(x, y);
            if (c == kHandle) continue;
            const double d = e.Distance(x, y);
            if (c == kOutline) {
                ++lit;
                if (d > pen / 2 + 1.5 && distant++ == 0)
                    where = std::to_string(x) + "," + std::to_string(y) + " at " + std::to_string(d);
            } else if (c != 0) {
                ++other;
            } else if (d < pen / 2 - 1.5) {
                ++missing;
            }
        }
    EXPECT_EQ(0u, distant) << "drawn away from the outline, first at " << where;
    EXPECT_EQ(0u, missing) << "not drawn inside the stroke";
    EXPECT_EQ(0u, other) << "pixels of another colour";
    if (pen <= 1) {
        size_t gaps = 0;
        auto drawn = [&](int x, int y) {
            for (int v = y - 1; v <= y + 1; ++v)
                for (int u = x - 1; u <= x + 1; ++u)
                    if (at(u, v)) return true;
            return false;
        };
        for (int x = 0; x < w; ++x)
            for (double y : e.Cross(true, x))
                if (y >= 0 && y <= h - 1) gaps += !drawn(x, int(std::floor(y + 0.5)));
        for (int y = 0; y < h; ++y)
            for (double x : e.Cross(false, y))
                if (x >= 0 && x <= w - 1) gaps += !drawn(int(std::floor(x + 0.5)), y);
        EXPECT_EQ(0u, gaps) << "columns or rows the outline crosses with nothing drawn";
    }
    return lit;
}

// Two pictures whose lit pixels each have a lit pixel of the other within one
// pixel, and that differ in fewer than a quarter of them; the count of lit
// pixels of the first.
size_t ExpectNearlySamePixels(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, int w, int h)
{
    auto on = [&](const std::vector<uint32_t>& p, int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && (p[size_t(y) * w + x] & 0xFFFFFF);
    };
    auto nearby = [&](const std::vector<uint32_t>& p, int x, int y) {
        for (int v = y - 1; v <= y + 1; ++v)
            for (int u = x - 1; u <= x + 1; ++u)
                if (on(p, u, v)) return true;
        return false;
    };
    size_t lit = 0, onlyWant = 0, onlyGot = 0, exact = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            lit += on(want, x, y);
            exact += on(want, x, y) != on(got, x, y);
            if (on(want, x, y) && !nearby(got, x, y)) ++onlyWant;
            if (on(got, x, y) && !nearby(want, x, y)) ++onlyGot;
        }
    EXPECT_EQ(0u, onlyWant) << "GDI's pixels with none of ours nearby";
    EXPECT_EQ(0u, onlyGot) << "our pixels with none of GDI's nearby";
    EXPECT_LT(exact, lit / 4 + 4) << "pixels that differ";
    return lit;
}

} // namespace

// On a context with a mapping of its own (scaled, flipped, moved, turned),
// an ellipse is judged by its size in device pixels: one that GDI's ellipse
// code could not walk (here the outline reaches tens of thousands of device
// pixels beyond the area, in a few logical units) is drawn as its visible
// arc, in device pixels, where GDI puts the ellipse, with the pen as wide as
// GDI draws it; an ordinary one still goes to GDI.
TEST(RoiDraw, EllipsesOnMappedContextsLandWhereGdiPutsThem)
{
    const int w = 160, h = 120;
    TestWindow win(w, h);
    auto img = MakeImage(100, 100);
    const int H = 99;
    // Ellipses by their device size, and the point of their outline (at
    // angle t from the horizontal axis) that passes the middle of the
    // picture: GDI draws the first itself; the next two reach beyond the
    // area too far for it (though it can still draw them here), the second
    // of them showing the sharp end of a long narrow one (t 0: a point near
    // that end, where a handle sits, far enough from it for the handle to
    // leave most of the picture); the last two would crash it.
    const struct {
        const char* what;
        double across, high, t;
        bool gdi;
    } sizes[] = {{"ordinary", 3000, 2100, 0.87, true},
                 {"beyond reach", 90000, 63000, 0.87, false},
                 {"sharp end of a long narrow one", 400, 120000, 0, false},
                 {"a million and a half pixels round", 3e6, 3e6, 0.87, false},
                 {"huge", 1e9, 7e8, 0.87, false}};
    for (const Mapping& m : kMappings)
        for (const auto& size : sizes)
            for (int penWidth : {0, 1}) {
                SCOPED_TRACE(testing::Message() << m.what << ", " << size.what << ", pen " << penWidth);
                // The logical box (GDI's box ends a unit after the record's
                // right and bottom).
                double x0, y0, x1, y1, x2, y2;
                m.Map(0, 0, &x0, &y0);
                m.Map(1, 0, &x1, &y1);
                m.Map(0, 1, &x2, &y2);
                const double a = std::max(3.0, std::floor(size.across / 2 / std::hypot(x1 - x0, y1 - y0)));
                const double b = std::max(3.0, std::floor(size.high / 2 / std::hypot(x2 - x0, y2 - y0)));
                const double gap = std::max(40 / std::hypot(x2 - x0, y2 - y0), 3.0);
                const double angle = size.t ? size.t : std::asin(1 - gap / b);
                double px, py;
                m.Unmap(w / 2, h / 2, &px, &py);
                const int l = int(std::floor(px - a * std::cos(angle) - a + 0.5)), r = l + int(2 * a) - 1;
                const int t = int(std::floor(py - b * std::sin(angle) - b + 0.5)), bottom = t + int(2 * b) - 1;
                ASSERT_LT(std::fabs(double(l)), 1 << 30);
                ASSERT_LT(std::fabs(double(t)), 1 << 30);
                CcRoiEllipse e;
                const stImageEllipse rec = {l, H - t, r, H - bottom};
                e.SetData(&rec);
                PenWidth pen(penWidth);
                MemoryDc got(w, h);
                m.Apply(got.Dc());
                {
                    EllipseWatch watch;
                    ASSERT_TRUE(watch.patch.Active());
                    ASSERT_EQ(CC_OK, e.DrawToDC(got.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1,
                                                CC_PEN_NORMAL));
                    EXPECT_EQ(0, watch.huge) << "an ellipse GDI cannot draw went to it whole";
                    EXPECT_EQ(size.gdi ? 1 : 0, watch.calls) << (size.gdi ? "not drawn by GDI" : "drawn by GDI");
                }
                // GDI's pen: the logical width mapped along x, at least a pixel.
                POINT step[2] = {{0, 0}, {penWidth, 0}};
                LPtoDP(got.Dc(), step, 2);
                const double stroke =
                    std::max(1.0, std::floor(std::hypot(step[1].x - step[0].x, step[1].y - step[0].y)));
                const size_t enough = size_t(50 * std::min(stroke, 10.0));
                const std::vector<uint32_t> pixels = got.Pixels();
                if (size.across < 1e6 && (m.Upright() || m.world.eM11 == 0)) {
                    // GDI's own drawing of it, on a context of the same mapping
                    // (not for a turn other than a quarter one: the GDI here
                    // draws such an ellipse upright).
                    MemoryDc want(w, h);
                    m.Apply(want.Dc());
                    HPEN green = CreatePen(PS_SOLID, penWidth, RGB(0, 255, 0));
                    BoxReference(want.Dc(), green, {l, t}, {r, bottom}, true);
                    DeleteObject(green);
                    if (size.gdi)
                        ExpectSamePixels(want.Pixels(), pixels, w);
                    else
                        EXPECT_GT(ExpectNearlySamePixels(want.Pixels(), pixels, w, h), enough);
                }
                if (!size.gdi) {
                    const DeviceEllipse where = WhereGdiPutsIt(m, l, t, r + 1, bottom + 1);
                    EXPECT_GT(CheckStroke(pixels, w, h, where, stroke), enough);
                }
            }
}

namespace {

// The records of an enhanced metafile between two comments that mark where
// a drawing starts and ends, as their bytes.
const char kStart[] = "drawing starts", kEnd[] = "drawing ends";

struct Marked {
    int depth = 0;   // 1 between the marks
    std::vector<std::vector<BYTE>> records;
};

bool IsMark(const ENHMETARECORD* rec, const char* mark)
{
    if (rec->iType != EMR_GDICOMMENT) return false;
    const EMRGDICOMMENT* c = reinterpret_cast<const EMRGDICOMMENT*>(rec);
    return c->cbData == std::strlen(mark) && std::memcmp(c->Data, mark, c->cbData) == 0;
}

int CALLBACK MarkedRecord(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM lp)
{
    Marked* m = reinterpret_cast<Marked*>(lp);
    if (IsMark(rec, kStart)) {
        ++m->depth;
    } else if (IsMark(rec, kEnd)) {
        --m->depth;
    } else if (m->depth == 1) {
        const BYTE* p = reinterpret_cast<const BYTE*>(rec);
        m->records.emplace_back(p, p + rec->nSize);
    }
    return 1;
}

// Records a drawing on a new metafile context of mapping m (applied before
// the start mark, after a clip region of clip in device units where given)
// and answers the records between the marks.
std::vector<std::vector<BYTE>> Record(const Mapping& m, const std::function<void(HDC)>& draw,
                                      const RECT* clip = nullptr)
{
    HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, emf);
    if (!emf) return {};
    if (clip) IntersectClipRect(emf, clip->left, clip->top, clip->right, clip->bottom);
    m.Apply(emf);
    GdiComment(emf, sizeof(kStart) - 1, reinterpret_cast<const BYTE*>(kStart));
    draw(emf);
    GdiComment(emf, sizeof(kEnd) - 1, reinterpret_cast<const BYTE*>(kEnd));
    HENHMETAFILE meta = CloseEnhMetaFile(emf);
    Marked marked;
    EnumEnhMetaFile(nullptr, meta, MarkedRecord, &marked, nullptr);
    DeleteEnhMetaFile(meta);
    EXPECT_EQ(0, marked.depth);
    return marked.records;
}

std::vector<DWORD> Types(const std::vector<std::vector<BYTE>>& records)
{
    std::vector<DWORD> t;
    for (const auto& r : records) t.push_back(reinterpret_cast<const ENHMETARECORD*>(r.data())->iType);
    return t;
}

} // namespace

// An ordinary ellipse reaches the context as GDI's own calls would: on a
// recording metafile context of any mapping, the ellipse's drawing records
// exactly what GDI records for its pen, ellipse and handles, and no saving,
// mapping or restoring of the context's state. One beyond reach is drawn as
// its visible arc with the context's state set aside and given back.
TEST(RoiDraw, OrdinaryEllipsesRecordNoStateChanges)
{
    TestWindow win(160, 120);
    auto img = MakeImage(100, 100);
    const int H = 99;
    const std::vector<DWORD> kState = {EMR_SAVEDC,         EMR_RESTOREDC,        EMR_SETMAPMODE,
                                       EMR_SETWINDOWORGEX, EMR_SETWINDOWEXTEX,   EMR_SETVIEWPORTORGEX,
                                       EMR_SETVIEWPORTEXTEX, EMR_MODIFYWORLDTRANSFORM, EMR_SETWORLDTRANSFORM};
    auto count = [](const std::vector<DWORD>& types, DWORD type) {
        return std::count(types.begin(), types.end(), type);
    };
    for (const Mapping& m : kMappings) {
        SCOPED_TRACE(m.what);
        // An ellipse about 80 by 60 device pixels (at least 6 units) around
        // device point (80, 60); corners as drawn, in logical units.
        double cx, cy, ux, uy;
        m.Unmap(80, 60, &cx, &cy);
        m.Map(0, 0, &ux, &uy);
        double x1, y1;
        m.Map(1, 1, &x1, &y1);
        const int rx = int(std::max(3.0, std::floor(40 / std::fabs(x1 - ux))));
        const int ry = int(std::max(3.0, std::floor(30 / std::fabs(y1 - uy))));
        const POINT a = {int(std::lround(cx)) - rx, int(std::lround(cy)) - ry};
        const POINT b = {int(std::lround(cx)) + rx, int(std::lround(cy)) + ry};
        CcRoiEllipse e;
        const stImageEllipse rec = {a.x, H - a.y, b.x, H - b.y};
        e.SetData(&rec);
        const auto got = Record(m, [&](HDC dc) {
            ASSERT_EQ(CC_OK, e.DrawToDC(dc, win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
        });
        HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
        const auto want = Record(m, [&](HDC dc) { BoxReference(dc, green, a, b, true); });
        DeleteObject(green);
        const std::vector<DWORD> types = Types(got);
        for (DWORD state : kState) EXPECT_EQ(0, count(types, state)) << "record type " << state;
        EXPECT_EQ(1, count(types, EMR_ELLIPSE));
        EXPECT_EQ(Types(want), types);
        EXPECT_TRUE(want == got) << "records differ from GDI's own";

        // Far beyond reach: no ellipse, the state set aside once and then
        // given back.
        CcRoiEllipse huge;
        const stImageEllipse beyond = {-200000000, H + 100000000, 50, H - 100000000};
        huge.SetData(&beyond);
        const std::vector<DWORD> arc = Types(Record(m, [&](HDC dc) {
            ASSERT_EQ(CC_OK, huge.DrawToDC(dc, win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
        }));
        EXPECT_EQ(0, count(arc, EMR_ELLIPSE));
        EXPECT_EQ(1, count(arc, EMR_SAVEDC));
        EXPECT_EQ(1, count(arc, EMR_RESTOREDC));
        EXPECT_LT(std::find(arc.begin(), arc.end(), EMR_SAVEDC), std::find(arc.begin(), arc.end(), EMR_RESTOREDC));
    }
}

namespace {

// The bytes of memory the process has committed at its peak so far.
SIZE_T PeakCommitted()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) ? counters.PeakPagefileUsage
                                                                                      : 0;
}

} // namespace

// A clip region that lies wholly off the drawing surface (to the right, the
// left, above or below) leaves nothing visible, whatever rectangle the
// context answers for it: a huge ellipse draws nothing, hands GDI no ellipse
// and takes no memory worth counting, and the surface stays as it was.
TEST(RoiDraw, HugeEllipsesOnAClipOffTheSurfaceDrawNothing)
{
    TestWindow win(160, 120);
    auto img = MakeImage(100, 100);
    const int H = 99, kFar = 1 << 29;
    const struct {
        const char* what;
        RECT clip;
    } clips[] = {
        {"clip off to the right", {kFar, 0, kFar + 10, 10}},
        {"clip off to the left", {-kFar, 0, -kFar + 10, 10}},
        {"clip off above", {0, -kFar, 10, -kFar + 10}},
        {"clip off below", {0, kFar, 10, kFar + 10}},
    };
    // Window boxes: reaching far right and far left, standing upright far
    // above, below and across the surface; and an ordinary one on it.
    const struct {
        const char* what;
        stImageEllipse box;
    } ellipses[] = {
        {"wide, to the right", {200, H, 500000000, H - 100}},
        {"wide, to the left", {-500000000, H, -100, H - 100}},
        {"tall, above", {20, H + 500000000, 60, H + 1000}},
        {"tall, below", {20, H - 1000, 60, H - 500000000}},
        {"tall, across", {20, H + 500000000, 60, H - 500000000}},
        {"ordinary", {20, H - 20, 60, H - 50}},
    };
    EllipseWatch watch;
    for (const auto& c : clips)
        for (const auto& e : ellipses) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << e.what);
            MemoryDc mem(160, 120);
            const RECT surface = {0, 0, 160, 120};
            FillRect(mem.Dc(), &surface, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            const std::vector<uint32_t> before = mem.Pixels();
            ASSERT_NE(ERROR, IntersectClipRect(mem.Dc(), c.clip.left, c.clip.top, c.clip.right, c.clip.bottom));
            RECT box;
            ASSERT_EQ(NULLREGION, GetClipBox(mem.Dc(), &box));
            CcRoiEllipse roi;
            roi.SetData(&e.box);
            watch.calls = watch.huge = 0;
            const SIZE_T peak = PeakCommitted();
            ASSERT_EQ(CC_OK, roi.DrawToDC(mem.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
            EXPECT_EQ(0, watch.huge) << "ellipses beyond reach handed to GDI";
            EXPECT_EQ(0, watch.calls) << "ellipses drawn where nothing is visible";
            EXPECT_LT(PeakCommitted() - peak, SIZE_T(64) << 20) << "bytes committed by the drawing";
            ExpectSamePixels(before, mem.Pixels(), 160);
        }
}

// On a turned mapping whose clip box, mapped back to device pixels, spans
// far more than the surface (45 degrees, then a thousand times wider and a
// thousand times flatter), an ellipse is judged against the area that is
// visible: no ellipse reaching beyond reach of it goes to GDI or into a
// metafile, while an ordinary one still reaches the context as one plain
// Ellipse call and nothing else. On a memory context (its surface bounds
// the area) and on a metafile context with a clip region.
TEST(RoiDraw, TurnedStretchedMappingsJudgeTheReachByTheVisibleArea)
{
    TestWindow win(160, 120);
    auto img = MakeImage(100, 100);
    const int H = 99;
    const Mapping m = {"world turned 45 degrees, 1000 times wider and flatter", true, kWorldTurn45,
                       MM_ANISOTROPIC, {1, 1000}, {1000, 1}, {0, 0}, {0, 0}, {1000, 1}};
    // Whether an ellipse box (logical units) lies within reach of the
    // 160 x 120 area, in device pixels, with a pixel to spare for rounding.
    auto withinReach = [&](double l, double t, double r, double b) {
        double cx, cy, ux, uy, vx, vy, ox, oy;
        m.Map((l + r) / 2, (t + b) / 2, &cx, &cy);
        m.Map(0, 0, &ox, &oy);
        m.Map((r - l) / 2, 0, &ux, &uy);
        m.Map(0, (b - t) / 2, &vx, &vy);
        ux -= ox, uy -= oy, vx -= ox, vy -= oy;
        const double hw = std::hypot(ux, vx), hh = std::hypot(uy, vy), reach = (1 << 15) + 1;
        return cx - hw >= -reach && cx + hw <= 160 + reach && cy - hh >= -reach && cy + hh <= 120 + reach;
    };
    const std::vector<DWORD> kState = {EMR_SAVEDC, EMR_SETMAPMODE, EMR_MODIFYWORLDTRANSFORM, EMR_SETWORLDTRANSFORM};
    // Half sizes in logical units: device half widths of about 2 * 10^4
    // (ordinary), then 10^5 up to 10^8 pixels.
    for (int half : {20, 100, 1000, 10000, 100000}) {
        SCOPED_TRACE(testing::Message() << "half size " << half);
        double cx, cy;
        m.Unmap(80, 60, &cx, &cy);
        const POINT a = {int(std::lround(cx)) - half, int(std::lround(cy)) - half};
        const POINT b = {int(std::lround(cx)) + half, int(std::lround(cy)) + half};
        const bool ordinary = withinReach(a.x, a.y, b.x + 1, b.y + 1);
        EXPECT_EQ(half == 20, ordinary);
        CcRoiEllipse e;
        const stImageEllipse rec = {a.x, H - a.y, b.x, H - b.y};
        e.SetData(&rec);
        auto draw = [&](HDC dc) {
            ASSERT_EQ(CC_OK, e.DrawToDC(dc, win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
        };
        {
            SCOPED_TRACE("memory context");
            MemoryDc mem(160, 120);
            m.Apply(mem.Dc());
            EllipseWatch watch;
            draw(mem.Dc());
            EXPECT_EQ(0, watch.huge) << "ellipses beyond reach handed to GDI";
            EXPECT_EQ(ordinary ? 1 : 0, watch.calls);
        }
        SCOPED_TRACE("metafile context with a clip region");
        const RECT surface = {0, 0, 160, 120};
        const auto records = Record(
            m,
            [&](HDC dc) {
                RECT box;
                ASSERT_EQ(SIMPLEREGION, GetClipBox(dc, &box));
                draw(dc);
            },
            &surface);
        int ellipsesRecorded = 0;
        std::vector<DWORD> types = Types(records);
        for (const auto& r : records) {
            const ENHMETARECORD* rec = reinterpret_cast<const ENHMETARECORD*>(r.data());
            if (rec->iType != EMR_ELLIPSE) continue;
            ++ellipsesRecorded;
            const RECTL& box = reinterpret_cast<const EMRELLIPSE*>(rec)->rclBox;
            EXPECT_TRUE(withinReach(box.left, box.top, box.right, box.bottom))
                << "ellipse recorded: " << box.left << ", " << box.top << ", " << box.right << ", " << box.bottom;
        }
        EXPECT_EQ(ordinary ? 1 : 0, ellipsesRecorded);
        if (ordinary) {
            for (DWORD state : kState) EXPECT_EQ(0, std::count(types.begin(), types.end(), state)) << state;
        }
    }
}

// A printer context has neither a system region nor a clip region: on a
// turned or sheared mapping an ellipse is judged against the printable page.
// An ordinary ellipse (about 800 x 600 device pixels at 1000, 1000 of the
// page) reaches the printer as one plain Ellipse call; one reaching far
// beyond the page is never handed to GDI whole. Printed into a file of its
// own through the suite's PDF printer.
TEST(RoiPrinter, EllipsesOnTurnedMappingsAreJudgedAgainstThePage)
{
    char printer[256];
    DWORD length = sizeof(printer);
    ASSERT_TRUE(GetDefaultPrinterA(printer, &length)) << "the tests need the PDF printer";
    TestWindow win(160, 120);
    auto img = MakeImage(100, 100);
    const int H = 99;
    const Mapping mappings[] = {
        {"world turned 45 degrees", true, kWorldTurn45, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
        {"world a quarter turn", true, {0, 1, -1, 0, 0, 0}, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
        {"world sheared", true, {1, 0, 0.5f, 1, 0, 0}, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}},
    };
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(sizeof(folder), folder));
    const std::string output = std::string(folder) + "kv_roi_printer.ps";
    DeleteFileA(output.c_str());
    HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    DOCINFOA doc = {sizeof(doc), "ROI ellipses", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    const int pageW = GetDeviceCaps(dc, HORZRES), pageH = GetDeviceCaps(dc, VERTRES);
    ASSERT_GT(pageW, 2000);
    ASSERT_GT(pageH, 2000);
    {
        // What makes a printer differ from a window or memory context here.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(0, GetRandomRgn(dc, rgn, SYSRGN));
        EXPECT_EQ(0, GetClipRgn(dc, rgn));
        DeleteObject(rgn);
    }
    const struct {
        const char* what;
        double halfX, halfY;   // logical units
        bool ordinary;
    } sizes[] = {{"ordinary", 400, 300, true}, {"far beyond the page", 1e7, 7e6, false}};
    for (const Mapping& m : mappings)
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << m.what << ", " << size.what);
            const int saved = SaveDC(dc);
            ASSERT_NE(0, saved);
            m.Apply(dc);
            double cx, cy;
            m.Unmap(1000, 1000, &cx, &cy);
            const int l = int(std::lround(cx - size.halfX)), t = int(std::lround(cy - size.halfY));
            const int r = int(std::lround(cx + size.halfX)), b = int(std::lround(cy + size.halfY));
            CcRoiEllipse e;
            const stImageEllipse rec = {l, H - t, r, H - b};
            e.SetData(&rec);
            {
                EllipseWatch watch;
                ASSERT_TRUE(watch.patch.Active());
                ASSERT_EQ(CC_OK, e.DrawToDC(dc, win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, CC_PEN_NORMAL));
                EXPECT_EQ(0, watch.huge) << "an ellipse far beyond the page went to GDI whole";
                EXPECT_EQ(size.ordinary ? 1 : 0, watch.calls);
            }
            ASSERT_TRUE(RestoreDC(dc, saved));
        }
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The job was printed, into its file.
    EXPECT_GT(ReadFileBytes(output).size(), 0u);
    DeleteFileA(output.c_str());
}
