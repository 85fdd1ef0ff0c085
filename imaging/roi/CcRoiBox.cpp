#include "CcRoiBox.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

int Abs(int v) { return v < 0 ? -v : v; }

// How far beyond the visible area an ellipse's box may reach and still be
// handed to GDI whole. GDI's ellipse code walks the whole outline, and
// boxes of a million pixels and more crash or stall it.
const int64_t kEllipseReach = 1 << 15;

// One quarter of the outline of an ellipse (centre cx, cy; radii a, b) in
// the window: its points at every integer column and row of the area from
// x0 to x1 and y0 to y1 (signs sx, sy say which quarter), in order from
// the end of its horizontal axis to the end of its vertical one. The part
// of a quarter that lies in the area is one piece of it. (Both lists are
// the caller's, kept for the four quarters.)
// Offsets (dx, dy) >= 0 from the centre.
typedef std::pair<double, double> Offset;

void VisibleQuarter(double cx, double cy, double a, double b, int sx, int sy, double x0, double x1, double y0,
                    double y1, std::vector<Offset>& offsets, std::vector<POINT>& points)
{
    offsets.clear();
    points.clear();
    auto inside = [&](double dx, double dy) {
        const double x = cx + sx * dx, y = cy + sy * dy;
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    auto add = [&](double dx, double dy) {
        if (inside(dx, dy)) offsets.emplace_back(dx, dy);
    };
    auto other = [](double d, double r, double q) {
        const double u = r > 0 ? d / r : 0;
        return q * std::sqrt(std::max(0.0, 1 - u * u));
    };
    add(a, 0);
    add(0, b);
    // Columns and rows whose offset lies within the quarter.
    const double xa = sx > 0 ? std::max(x0, cx) : std::max(x0, cx - a);
    const double xb = sx > 0 ? std::min(x1, cx + a) : std::min(x1, cx);
    for (double x = std::ceil(xa); x <= xb; ++x) {
        const double dx = std::fabs(x - cx);
        add(dx, other(dx, a, b));
    }
    const double ya = sy > 0 ? std::max(y0, cy) : std::max(y0, cy - b);
    const double yb = sy > 0 ? std::min(y1, cy + b) : std::min(y1, cy);
    for (double y = std::ceil(ya); y <= yb; ++y) {
        const double dy = std::fabs(y - cy);
        add(other(dy, b, a), dy);
    }
    // Along the quarter dx falls while dy grows.
    std::sort(offsets.begin(), offsets.end(), [](const Offset& p, const Offset& q) {
        return p.first != q.first ? p.first > q.first : p.second < q.second;
    });
    for (const auto& o : offsets)
        points.push_back({static_cast<LONG>(std::floor(cx + sx * o.first + 0.5)),
                          static_cast<LONG>(std::floor(cy + sy * o.second + 0.5))});
}

// The part of the ellipse inscribed in the box from (left, top) to (right,
// bottom), both included, that lies in the visible area (and a margin of two
// pixels around it): four polylines, one a quarter, each leaving out its
// last point as the next one starts there, as a closed outline does.
void VisibleEllipse(HDC dc, const RECT& box, int left, int top, int right, int bottom)
{
    const double l = std::min(left, right), r = std::max(left, right);
    const double t = std::min(top, bottom), b = std::max(top, bottom);
    const double cx = (l + r) / 2, cy = (t + b) / 2, a = (r - l) / 2, h = (b - t) / 2;
    const double x0 = box.left - 2.0, x1 = box.right + 2.0, y0 = box.top - 2.0, y1 = box.bottom + 2.0;
    // Right to top, top to left, left to bottom, bottom to right.
    const int quarters[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    std::vector<Offset> offsets;
    std::vector<POINT> part;
    offsets.reserve(static_cast<size_t>(x1 - x0 + y1 - y0) + 4);
    part.reserve(offsets.capacity());
    for (int q = 0; q < 4; ++q) {
        VisibleQuarter(cx, cy, a, h, quarters[q][0], quarters[q][1], x0, x1, y0, y1, offsets, part);
        // The second and fourth quarters run from the vertical axis's end.
        if (q % 2 == 1) std::reverse(part.begin(), part.end());
        if (part.size() >= 2) Polyline(dc, part.data(), static_cast<int>(part.size()));
    }
}

} // namespace

void CcRoiBox::Outline(HDC dc, int left, int top, int right, int bottom) const
{
    if (!m_ellipse) {
        Rectangle(dc, left, top, right + 1, bottom + 1);
        return;
    }
    // The visible area (a context that cannot tell is taken as the origin).
    RECT box = {0, 0, 0, 0};
    if (GetClipBox(dc, &box) == ERROR) SetRectEmpty(&box);
    const bool inReach = std::min(left, right) >= box.left - kEllipseReach &&
                         std::max(left, right) <= box.right + kEllipseReach &&
                         std::min(top, bottom) >= box.top - kEllipseReach &&
                         std::max(top, bottom) <= box.bottom + kEllipseReach;
    if (inReach)
        Ellipse(dc, left, top, right + 1, bottom + 1);
    else
        VisibleEllipse(dc, box, left, top, right, bottom);
}

void CcRoiBox::DrawBand()
{
    if (m_trackDc) Outline(m_trackDc, m_window[L], m_window[T], m_window[R], m_window[B]);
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
