#include "CcRoiBox.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

int Abs(int v) { return v < 0 ? -v : v; }

// How far beyond the visible area, in device pixels, an ellipse may reach
// and still be handed to GDI whole. GDI's ellipse code walks the whole
// outline in device pixels, and outlines of a million pixels and more crash
// or stall it, however small the ellipse is in the context's own units.
const double kEllipseReach = 1 << 15;

const double kPi = 3.14159265358979323846;

// The mapping of a context from its logical units to device pixels: the
// world transform (advanced graphics mode only), then window to viewport.
// x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct Mapping {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    double X(double x, double y) const { return x * m11 + y * m21 + dx; }
    double Y(double x, double y) const { return x * m12 + y * m22 + dy; }
    // Neither turned nor sheared: a box stays a box.
    bool Upright() const { return m12 == 0 && m21 == 0; }
};

Mapping ContextMapping(HDC dc)
{
    XFORM world = {1, 0, 0, 1, 0, 0};
    if (GetGraphicsMode(dc) == GM_ADVANCED && !GetWorldTransform(dc, &world)) {
        const XFORM identity = {1, 0, 0, 1, 0, 0};
        world = identity;
    }
    POINT windowOrg = {0, 0}, viewportOrg = {0, 0};
    SIZE windowExt = {1, 1}, viewportExt = {1, 1};
    GetWindowOrgEx(dc, &windowOrg);
    GetViewportOrgEx(dc, &viewportOrg);
    GetWindowExtEx(dc, &windowExt);
    GetViewportExtEx(dc, &viewportExt);
    const double sx = windowExt.cx ? static_cast<double>(viewportExt.cx) / windowExt.cx : 1;
    const double sy = windowExt.cy ? static_cast<double>(viewportExt.cy) / windowExt.cy : 1;
    Mapping m;
    m.m11 = world.eM11 * sx;
    m.m21 = world.eM21 * sx;
    m.dx = (static_cast<double>(world.eDx) - windowOrg.x) * sx + viewportOrg.x;
    m.m12 = world.eM12 * sy;
    m.m22 = world.eM22 * sy;
    m.dy = (static_cast<double>(world.eDy) - windowOrg.y) * sy + viewportOrg.y;
    return m;
}

// Sets a context's mapping aside: logical units become device pixels.
void DeviceUnits(HDC dc)
{
    if (GetGraphicsMode(dc) == GM_ADVANCED) ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

// The width in device pixels of the context's pen, as GDI draws it under
// the context's mapping (a width of 0, or a pen that is not a plain one,
// draws one pixel wide; GDI maps a step along x of the pen's width), and
// its logical width.
int PenDeviceWidth(HDC dc, LOGPEN* logical)
{
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    if (!pen || GetObjectType(pen) != OBJ_PEN || GetObject(pen, sizeof(*logical), logical) != sizeof(*logical) ||
        logical->lopnWidth.x <= 0)
        return 1;
    POINT step[2] = {{0, 0}, {logical->lopnWidth.x, 0}};
    if (!LPtoDP(dc, step, 2)) return 1;
    const double width = std::floor(std::hypot(static_cast<double>(step[1].x) - step[0].x,
                                               static_cast<double>(step[1].y) - step[0].y));
    return !(width >= 1) ? 1 : width > (1 << 20) ? (1 << 20) : static_cast<int>(width);
}

// An ellipse in device pixels: the points C + U cos t + V sin t.
struct Curve {
    double cx, cy, ux, uy, vx, vy;

    double X(double t) const { return cx + ux * std::cos(t) + vx * std::sin(t); }
    double Y(double t) const { return cy + uy * std::cos(t) + vy * std::sin(t); }
    // Half its extent across and down.
    double HalfWidth() const { return std::hypot(ux, vx); }
    double HalfHeight() const { return std::hypot(uy, vy); }
    // A line run through twice, there and back.
    bool Flat() const { return ux * vy - uy * vx == 0; }
    bool Finite() const
    {
        return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(HalfWidth()) && std::isfinite(HalfHeight());
    }
};

// The ellipse that Ellipse(left, top, right, bottom) draws in device pixels
// on a context of mapping m; false when it draws nothing (an empty box).
bool DeviceCurve(const Mapping& m, int left, int top, int right, int bottom, Curve* c)
{
    if (m.Upright()) {
        // As GDI does: the corners mapped and rounded, the box put in order,
        // the ellipse inscribed in its pixels (right and bottom excluded).
        double x0 = std::floor(m.X(left, top) + 0.5), x1 = std::floor(m.X(right, bottom) + 0.5);
        double y0 = std::floor(m.Y(left, top) + 0.5), y1 = std::floor(m.Y(right, bottom) + 0.5);
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        *c = {(x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2, (x1 - 1 - x0) / 2, 0, 0, (y1 - 1 - y0) / 2};
        return x1 > x0 && y1 > y0;
    }
    // Turned or sheared: the centre and the two half axes mapped, each half
    // axis half a pixel shorter and the centre half a pixel up and left, as
    // the pixels of an upright box are taken.
    const double mx = (static_cast<double>(left) + right) / 2, my = (static_cast<double>(top) + bottom) / 2;
    const double hx = (static_cast<double>(right) - left) / 2, hy = (static_cast<double>(bottom) - top) / 2;
    double ux = hx * m.m11, uy = hx * m.m12, vx = hy * m.m21, vy = hy * m.m22;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double ku = lu > 0.5 ? (lu - 0.5) / lu : 0, kv = lv > 0.5 ? (lv - 0.5) / lv : 0;
    *c = {m.X(mx, my) - 0.5, m.Y(mx, my) - 0.5, ux * ku, uy * ku, vx * kv, vy * kv};
    return hx != 0 && hy != 0;
}

// A point of the outline: where along it (t in [0, 2 pi), counted from an
// end of its horizontal extent), the pixel, and whether it lies in the area
// being drawn.
struct Crossing {
    double t;
    POINT p;
    bool inside;
};

double Turn(double t)
{
    t = std::fmod(t, 2 * kPi);
    return t < 0 ? t + 2 * kPi : t;
}

// The parts of ellipse c that pass through the area (pixels from x0 to x1
// and y0 to y1, in device units): its points at every column and row of the
// area and at its four extremes, in order along the outline, drawn as a
// polyline for each run of them inside the area. A flat ellipse is run
// through once.
void VisibleArc(HDC dc, const Curve& c, double x0, double x1, double y0, double y1)
{
    if (!(x0 <= x1 && y0 <= y1)) return;
    // The outline's coordinate along each axis is centre + r cos(t - phi).
    const double rx = c.HalfWidth(), ry = c.HalfHeight();
    const double phiX = std::atan2(c.vx, c.ux), phiY = std::atan2(c.vy, c.uy);
    // A flat one is taken from one end (phi) to the other (phi + pi).
    const bool flat = c.Flat();
    const double phi = rx > 0 ? phiX : phiY;
    std::vector<Crossing> points;
    points.reserve(static_cast<size_t>(2 * (x1 - x0 + y1 - y0) + 12));
    auto add = [&](double t, double x, double y) {
        t = Turn(t - phi);
        if (flat && t > kPi) return;
        const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        const POINT p = {static_cast<LONG>(std::floor(x + 0.5)), static_cast<LONG>(std::floor(y + 0.5))};
        points.push_back({t, p, inside});
    };
    for (double t : {phiX, phiX + kPi, phiY, phiY + kPi}) add(t, c.X(t), c.Y(t));
    auto solve = [](double at, double centre, double r, double* d) {
        if (!(r > 0)) return false;
        const double q = (at - centre) / r;
        if (q < -1 || q > 1) return false;
        *d = std::acos(q);
        return true;
    };
    double d = 0;
    for (double x = std::ceil(x0); x <= x1; ++x)
        if (solve(x, c.cx, rx, &d))
            for (double t : {phiX + d, phiX - d}) add(t, x, c.Y(t));
    for (double y = std::ceil(y0); y <= y1; ++y)
        if (solve(y, c.cy, ry, &d))
            for (double t : {phiY + d, phiY - d}) add(t, c.X(t), y);
    if (points.empty()) return;
    std::sort(points.begin(), points.end(), [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
    // Runs start after a point outside the area, so that none is cut where
    // t comes round; an outline wholly inside is one run, closed unless flat.
    const size_t n = points.size();
    size_t last = 0;
    while (last < n && points[last].inside) ++last;
    const bool inside = last == n;
    if (inside) last = n - 1;
    std::vector<POINT> run;
    run.reserve(n + 1);
    auto flush = [&]() {
        if (run.size() >= 2) Polyline(dc, run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    for (size_t k = 1; k <= n + (inside && !flat ? 1 : 0); ++k) {
        const Crossing& p = points[(last + k) % n];
        if (!p.inside) {
            flush();
        } else if (run.empty() || run.back().x != p.p.x || run.back().y != p.p.y) {
            run.push_back(p.p);
        }
    }
    flush();
}

// The visible area of a context in device pixels as far as it can be told
// without changing the context. On an upright mapping it is the clip box,
// which comes in whole logical units, mapped through m; slackX and slackY say
// how far, in device pixels, the mapped box may be off the area because of
// that (a logical unit each way). A turned mapping maps the clip box to a
// slanted box whose bounds can be far larger than the area, so there the
// context's own regions in device pixels tell it instead, or, on a raster
// context that has neither (a printer), its surface. A context that cannot
// tell its clip box is taken as the origin.
struct VisibleBox {
    double left = 0, top = 0, right = 0, bottom = 0, slackX = 0, slackY = 0;
    // Nothing of the context can be drawn on: its clip region is empty.
    bool none = false;
    // Where the area lies is not known closely enough to hand GDI an
    // ellipse whole.
    bool unknown = false;
};

// The bounds in device pixels of what a context's regions leave visible: its
// system region (kept in screen coordinates, so moved by the context's
// origin) and its clip region, as far as it has them; false when it has
// neither, or when they do not meet.
bool DeviceRegionBounds(HDC dc, RECT* bounds)
{
    std::unique_ptr<std::remove_pointer<HRGN>::type, decltype(&DeleteObject)> rgn(CreateRectRgn(0, 0, 0, 0),
                                                                                    &DeleteObject);
    if (!rgn) return false;
    bool known = false;
    RECT r;
    POINT origin = {0, 0};
    if (GetRandomRgn(dc, rgn.get(), SYSRGN) == 1 && GetRgnBox(rgn.get(), &r) != ERROR && GetDCOrgEx(dc, &origin)) {
        OffsetRect(&r, -origin.x, -origin.y);
        *bounds = r;
        known = true;
    }
    if (GetClipRgn(dc, rgn.get()) == 1 && GetRgnBox(rgn.get(), &r) != ERROR) {
        if (known && !IntersectRect(bounds, bounds, &r)) return false;
        if (!known) *bounds = r;
        known = true;
    }
    return known && bounds->left < bounds->right && bounds->top < bounds->bottom;
}

// The surface of a raster context in device pixels (a printer's printable
// page), for a context that has neither a system nor a clip region; false
// for a metafile, which has no surface of its own (what it answers is its
// reference device's), and for any other kind of device.
bool RasterSurface(HDC dc, RECT* bounds)
{
    const DWORD type = GetObjectType(dc);
    if (type != OBJ_DC && type != OBJ_MEMDC) return false;
    const int technology = GetDeviceCaps(dc, TECHNOLOGY);
    if (technology != DT_RASDISPLAY && technology != DT_RASPRINTER && technology != DT_RASCAMERA) return false;
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    if (width <= 0 || height <= 0) return false;
    SetRect(bounds, 0, 0, width, height);
    return true;
}

VisibleBox MappedClipBox(HDC dc, const Mapping& m)
{
    VisibleBox box;
    RECT clip;
    const int region = GetClipBox(dc, &clip);
    if (region == ERROR) return box;
    // An empty clip region comes with a rectangle that may lie anywhere,
    // reversed or not: it tells nothing of any area.
    if (region == NULLREGION) {
        box.none = true;
        return box;
    }
    if (!m.Upright()) {
        RECT device;
        if (DeviceRegionBounds(dc, &device) || RasterSurface(dc, &device)) {
            box.left = device.left;
            box.top = device.top;
            box.right = device.right;
            box.bottom = device.bottom;
        } else {
            box.unknown = true;
        }
        return box;
    }
    const double xs[4] = {m.X(clip.left, clip.top), m.X(clip.right, clip.top), m.X(clip.left, clip.bottom),
                          m.X(clip.right, clip.bottom)};
    const double ys[4] = {m.Y(clip.left, clip.top), m.Y(clip.right, clip.top), m.Y(clip.left, clip.bottom),
                          m.Y(clip.right, clip.bottom)};
    box.left = *std::min_element(xs, xs + 4);
    box.right = *std::max_element(xs, xs + 4);
    box.top = *std::min_element(ys, ys + 4);
    box.bottom = *std::max_element(ys, ys + 4);
    box.slackX = std::fabs(m.m11) + std::fabs(m.m21);
    box.slackY = std::fabs(m.m12) + std::fabs(m.m22);
    return box;
}

// The parts of ellipse c that pass through the visible area (and a margin
// as wide as the pen and two pixels more), drawn in device pixels with the
// pen as wide as GDI would draw it (width, of the logical pen logical). The
// context's state is set aside for this and given back; nothing is drawn on
// a context whose state cannot be kept aside.
void DrawVisibleArc(HDC dc, const Curve& c, int width, const LOGPEN& logical)
{
    const int saved = SaveDC(dc);
    if (!saved) return;
    DeviceUnits(dc);
    RECT box = {0, 0, 0, 0};
    const int region = GetClipBox(dc, &box);
    if (region == NULLREGION) {
        RestoreDC(dc, saved);
        return;
    }
    if (region == ERROR) SetRectEmpty(&box);
    // A plain pen whose width the mapping changes is drawn as a pen of its
    // device width.
    HPEN pen = nullptr;
    if (logical.lopnWidth.x > 0 && width != logical.lopnWidth.x)
        pen = CreatePen(logical.lopnStyle, width, logical.lopnColor);
    if (pen) SelectObject(dc, pen);
    const double w = c.HalfWidth(), h = c.HalfHeight(), margin = 2.0 + width;
    VisibleArc(dc, c, std::max(box.left - margin, std::floor(c.cx - w) - margin),
               std::min(box.right + margin, std::ceil(c.cx + w) + margin),
               std::max(box.top - margin, std::floor(c.cy - h) - margin),
               std::min(box.bottom + margin, std::ceil(c.cy + h) + margin));
    RestoreDC(dc, saved);
    if (pen) DeleteObject(pen);
}

// Ellipse(left, top, right, bottom) for ellipses of any size: one whose
// outline reaches more than kEllipseReach device pixels beyond the visible
// area is drawn as the parts of its outline that pass through that area.
// The reach is judged from what the context tells without being changed, so
// that an ordinary ellipse reaches the context as a plain Ellipse call and
// nothing else (a metafile records only the ellipse). Nothing is drawn on a
// context whose clip region is empty.
void AnyEllipse(HDC dc, int left, int top, int right, int bottom)
{
    const Mapping m = ContextMapping(dc);
    LOGPEN logical = {PS_SOLID, {1, 0}, 0};
    const int width = PenDeviceWidth(dc, &logical);
    Curve c;
    const bool drawn = DeviceCurve(m, left, top, right, bottom, &c);
    const VisibleBox box = MappedClipBox(dc, m);
    if (box.none) return;
    // Within reach of the box less its slack is within reach of the area
    // itself.
    const double w = c.HalfWidth(), h = c.HalfHeight();
    const double reachX = kEllipseReach - box.slackX, reachY = kEllipseReach - box.slackY;
    const bool inReach = !box.unknown && c.Finite() && c.cx - w >= box.left - reachX &&
                         c.cx + w <= box.right + reachX && c.cy - h >= box.top - reachY &&
                         c.cy + h <= box.bottom + reachY;
    if (inReach)
        Ellipse(dc, left, top, right, bottom);
    else if (drawn && c.Finite())
        DrawVisibleArc(dc, c, width, logical);
}

} // namespace

CcRoiBox::~CcRoiBox()
{
    AbandonTrack();
}

void CcRoiBox::Outline(HDC dc, int left, int top, int right, int bottom) const
{
    if (m_ellipse)
        AnyEllipse(dc, left, top, right + 1, bottom + 1);
    else
        Rectangle(dc, left, top, right + 1, bottom + 1);
}

void CcRoiBox::DrawBand()
{
    if (HDC dc = TrackDc()) Outline(dc, m_window[L], m_window[T], m_window[R], m_window[B]);
}

int CcRoiBox::DrawMapped(HDC dc, const Mapper& map, int pen)
{
    POINT a = map.Map(m_rec[L], m_rec[T]), b = map.Map(m_rec[R], m_rec[B]);
    SelectPen(dc, pen);
    Outline(dc, a.x, a.y, b.x, b.y);
    int cx = static_cast<int>((static_cast<int64_t>(a.x) + b.x) / 2);
    int cy = static_cast<int>((static_cast<int64_t>(a.y) + b.y) / 2);
    DrawHandle(dc, cx, a.y);
    DrawHandle(dc, cx, b.y);
    DrawHandle(dc, a.x, cy);
    DrawHandle(dc, b.x, cy);
    return CC_OK;
}

void CcRoiBox::NarrowClip(RECT* clip, int mx, int my)
{
    // Keep the box, or the handle being dragged, inside the client area.
    if (m_trackMode != CC_TRACK_RESIZE) {
        clip->left += Abs(mx - m_window[L]);
        clip->right -= Abs(mx - m_window[R]);
        clip->top += Abs(my - m_window[T]);
        clip->bottom -= Abs(my - m_window[B]);
    } else {
        int dx = 0, dy = 0;
        switch (m_lastHit) {
        case CC_HIT_TOP: case CC_HIT_TOPLEFT: case CC_HIT_TOPRIGHT: dy = my - m_window[T]; break;
        case CC_HIT_BOTTOM: case CC_HIT_BOTTOMLEFT: case CC_HIT_BOTTOMRIGHT: dy = my - m_window[B]; break;
        default: break;
        }
        switch (m_lastHit) {
        case CC_HIT_LEFT: case CC_HIT_TOPLEFT: case CC_HIT_BOTTOMLEFT: dx = mx - m_window[L]; break;
        case CC_HIT_RIGHT: case CC_HIT_TOPRIGHT: case CC_HIT_BOTTOMRIGHT: dx = mx - m_window[R]; break;
        default: break;
        }
        clip->top += dy;
        clip->bottom += dy;
        clip->left += dx;
        clip->right += dx;
    }
    if (!m_ellipse) {
        if (clip->top < 0) clip->top = 0;
        if (clip->left < 0) clip->left = 0;
    }
}

void CcRoiBox::Move(int mx, int my)
{
    int dx = mx - m_last.x, dy = my - m_last.y;
    if (m_trackMode == CC_TRACK_NEW) {
        m_window[R] = mx;
        m_window[B] = my;
    } else if (m_trackMode == CC_TRACK_RESIZE) {
        switch (m_lastHit) {
        case CC_HIT_TOP: m_window[T] += dy; break;
        case CC_HIT_BOTTOM: m_window[B] += dy; break;
        case CC_HIT_LEFT: m_window[L] += dx; break;
        case CC_HIT_RIGHT: m_window[R] += dx; break;
        case CC_HIT_TOPLEFT: m_window[T] += dy; m_window[L] += dx; break;
        case CC_HIT_TOPRIGHT: m_window[T] += dy; m_window[R] += dx; break;
        case CC_HIT_BOTTOMLEFT: m_window[B] += dy; m_window[L] += dx; break;
        case CC_HIT_BOTTOMRIGHT: m_window[B] += dy; m_window[R] += dx; break;
        default: break;
        }
    } else {
        m_window[L] += dx;
        m_window[R] += dx;
        m_window[T] += dy;
        m_window[B] += dy;
    }
}

void CcRoiBox::Release(int mx, int my)
{
    if (m_trackMode != CC_TRACK_NEW) {
        Move(mx, my);
    } else if (m_ellipse) {
        m_window[R] = mx;
        m_window[B] = my;
    } else {
        // A new rectangle keeps the corner of the last move and gains a
        // pixel where it ends on the release point.
        if (m_window[B] == my) m_window[B] = my + 1;
        if (m_window[R] == mx) m_window[R] = mx + 1;
    }
    if (m_window[T] > m_window[B]) std::swap(m_window[T], m_window[B]);
    if (m_window[R] < m_window[L]) std::swap(m_window[L], m_window[R]);
}

int* CcRoiBox::PrepareSpans()
{
    if (!ReserveSpans(static_cast<int64_t>(m_rec[R]) - m_rec[L], static_cast<int64_t>(m_rec[T]) - m_rec[B]))
        return nullptr;
    for (int i = 0; i < 4; ++i) m_bounds[i] = m_rec[i];
    return m_bounds;
}
