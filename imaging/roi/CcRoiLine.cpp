/*
 * Keeps a straight segment as two end points, lists its pixels and lets the mouse draw, drag and
 * stretch it. PrepareSpans fills m_pixels, and the row and column getters filter that list through
 * Collect, so it must run again after the end points change. While tracking, the ends live in
 * m_window, where Move shifts them and Release takes the last step and puts them in order.
 * m_lastHit, set by HitTest, tells Move and NarrowClip which end a resize drags.
 */
#include "CcRoiLine.h"
#include <climits>
#include <cstring>
#include <utility>

namespace {
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
}

CcRoiLine::CcRoiLine()
{
    InitKind(CC_ROI_LINE);
}

CcRoiLine::~CcRoiLine()
{
    // Comes first, while virtual calls still reach this class's drawing; the base destructor would
    // be too late for that.
    AbandonTrack();
    FreeLocked(&m_pixelBlock);
}

// ---- pixel list and spans --------------------------------------------------

int* CcRoiLine::PrepareSpans()
{
    // 64-bit differences, since two int coordinates can lie further apart than an int holds. n,
    // the longer extent, is also the number of pixels the loops below produce.
    const int64_t dx = static_cast<int64_t>(m_rec[X2]) - m_rec[X1], dy = static_cast<int64_t>(m_rec[Y2]) - m_rec[Y1];
    const int64_t n = Abs64(dx) > Abs64(dy) ? Abs64(dx) : Abs64(dy);
    if (!ReserveSpans(dx, dy)) return nullptr;
    void* pixels = m_pixels;
    if (!GrowLocked(2 * n, sizeof(stPOINTS), &m_pixelBlock, &pixels, &m_pixelCapacity)) return nullptr;
    m_pixels = static_cast<stPOINTS*>(pixels);

    // Order is left, top, right, bottom, with top the larger y. The end points themselves may come
    // in either order.
    m_bounds[0] = m_rec[X1] < m_rec[X2] ? m_rec[X1] : m_rec[X2];
    m_bounds[1] = m_rec[Y1] > m_rec[Y2] ? m_rec[Y1] : m_rec[Y2];
    m_bounds[2] = m_rec[X1] > m_rec[X2] ? m_rec[X1] : m_rec[X2];
    m_bounds[3] = m_rec[Y1] < m_rec[Y2] ? m_rec[Y1] : m_rec[Y2];

    const bool horizontal = m_rec[Y1] == m_rec[Y2];
    const bool vertical = !horizontal && m_rec[X1] == m_rec[X2];
    float s = 0, c = 0;
    // Slope and intercept are needed for slanted lines alone; skipping the others also avoids
    // dividing by a zero dx.
    if (!horizontal && !vertical) {
        s = static_cast<float>(static_cast<double>(dy) / static_cast<double>(dx));
        c = static_cast<float>(m_rec[Y2] - static_cast<double>(m_rec[X2]) * s);
    }
    int k = 0;
    // Stepping along the longer axis leaves no gaps; equal extents go by x. In the y branch a
    // slanted line has a nonzero s, so the division holds.
    if (Abs64(dx) < Abs64(dy)) {
        for (int64_t y = m_bounds[3]; y < m_bounds[1]; ++y, ++k) {
            m_pixels[k].x = vertical ? m_rec[X1] : Trunc((static_cast<double>(y) - c) / s);
            m_pixels[k].y = static_cast<int32_t>(y);
        }
    } else {
        // The high end is exclusive: (0,0) to (4,2) has s = 0.5 and c = 0 and lists x 0 to 3 with
        // y 0, 0, 1, 1. Coinciding ends give an empty list.
        for (int64_t x = m_bounds[0]; x < m_bounds[2]; ++x, ++k) {
            m_pixels[k].x = static_cast<int32_t>(x);
            m_pixels[k].y = horizontal ? m_rec[Y1] : Trunc(static_cast<double>(x) * s + c);
        }
    }
    m_pixelCount = k;
    return m_bounds;
}

// Scans the whole pixel list on each call. Rows and columns share m_spans, so a result lasts until
// the next call.
int* CcRoiLine::Collect(bool byRow, int at, int* count)
{
    int k = 0;
    for (int i = 0; i < m_pixelCount && k < m_spanCapacity; ++i) {
        const stPOINTS& p = m_pixels[i];
        if ((byRow ? p.y : p.x) == at) m_spans[k++] = byRow ? p.x : p.y;
    }
    if (count) *count = k;
    return m_spans;
}

int* CcRoiLine::GetRowSpan(int y, int* count) { return Collect(true, y, count); }

int* CcRoiLine::GetColumnSpan(int x, int* count) { return Collect(false, x, count); }

// ---- hit test and drawing --------------------------------------------------

int CcRoiLine::HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view) || !view.usable) return CC_HIT_NONE;
    POINT p = view.ToImage(mx, my);
    const int64_t ix = p.x, iy = p.y;
    // Tolerance in image pixels, smaller as the zoom grows. The comparison is strict, so 1 demands
    // the exact pixel.
    const int64_t t = !view.scroll ? 10 : zoom == 1 ? 5 : zoom <= 3 ? 2 : 1;
    auto within = [t](int64_t a, int64_t b) { return Abs64(a - b) < t; };
    int code = CC_HIT_NONE;
    // The ends are tested before the body, otherwise a grab near an end could count as a move of
    // the whole line.
    if (within(m_rec[X1], ix) && within(m_rec[Y1], iy)) {
        code = CC_HIT_TOPLEFT;
    } else if (within(m_rec[X2], ix) && within(m_rec[Y2], iy)) {
        code = CC_HIT_BOTTOMRIGHT;
    } else if (PrepareSpans()) {
        for (int64_t r = iy - t; r <= iy + t && code < 0; ++r) {
            // Near the int limits iy - t or iy + t leaves the range, and the cast below would turn
            // it into another row.
            if (r < INT_MIN || r > INT_MAX) continue;
            int n = 0;
            int* xs = GetRowSpan(static_cast<int>(r), &n);
            for (int i = 0; i < n && code < 0; ++i)
                if (within(ix, xs[i])) code = CC_HIT_INSIDE;
        }
    } else if (PrepareSpans()) {
        // A second chance by columns when the first preparation failed.
        for (int64_t col = ix - t; col <= ix + t && code < 0; ++col) {
            if (col < INT_MIN || col > INT_MAX) continue;
            int n = 0;
            int* ys = GetColumnSpan(static_cast<int>(col), &n);
            for (int i = 0; i < n && code < 0; ++i)
                if (within(iy, ys[i])) code = CC_HIT_INSIDE;
        }
    }
    if (code != CC_HIT_NONE) m_lastHit = code;
    return code;
}

int CcRoiLine::DrawMapped(HDC dc, const Mapper& map, int pen)
{
    POINT a = map.Map(m_rec[X1], m_rec[Y1]), b = map.Map(m_rec[X2], m_rec[Y2]);
    SelectPen(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    DrawHandle(dc, a.x, a.y);
    DrawHandle(dc, b.x, b.y);
    return CC_OK;
}

// ---- tracking --------------------------------------------------------------

void CcRoiLine::DrawBand()
{
    HDC dc = TrackDc();
    if (!dc) return;
    MoveToEx(dc, m_window[X1], m_window[Y1], nullptr);
    LineTo(dc, m_window[X2], m_window[Y2]);
}

void CcRoiLine::NarrowClip(RECT* clip, int mx, int my)
{
    // Insets the clip by the mouse's distance to the line's extremes, so that the line stays
    // inside, not just the cursor. With ends at x 20 and 60 and the mouse at 30, left gains 10 and
    // right loses 30. X1 counts as the left end, the order Release leaves; y may run either way,
    // hence top and bottom.
    if (m_trackMode != CC_TRACK_RESIZE) {
        int top = m_window[Y1] < m_window[Y2] ? m_window[Y1] : m_window[Y2];
        int bottom = m_window[Y1] > m_window[Y2] ? m_window[Y1] : m_window[Y2];
        clip->left += static_cast<LONG>(Abs64(static_cast<int64_t>(mx) - m_window[X1]));
        clip->right -= static_cast<LONG>(Abs64(static_cast<int64_t>(mx) - m_window[X2]));
        clip->top += static_cast<LONG>(Abs64(static_cast<int64_t>(my) - top));
        clip->bottom -= static_cast<LONG>(Abs64(static_cast<int64_t>(my) - bottom));
    } else if (m_lastHit == CC_HIT_TOPLEFT || m_lastHit == CC_HIT_BOTTOMRIGHT) {
        int end = m_lastHit == CC_HIT_TOPLEFT ? X1 : X2;
        // Shifts the clip by the grab offset, so the limit applies to the end point and not to the
        // cursor. end + 1 relies on each y following its x in the enum.
        int dx = mx - m_window[end], dy = my - m_window[end + 1];
        clip->left += dx;
        clip->right += dx;
        clip->top += dy;
        clip->bottom += dy;
    }
}

// A new line's second end jumps to the mouse; otherwise the ends move by the step since m_last,
// which preserves the offset at which they were grabbed.
void CcRoiLine::Move(int mx, int my)
{
    int dx = mx - m_last.x, dy = my - m_last.y;
    if (m_trackMode == CC_TRACK_NEW) {
        m_window[X2] = mx;
        m_window[Y2] = my;
    } else if (m_trackMode == CC_TRACK_RESIZE) {
        if (m_lastHit == CC_HIT_TOPLEFT) {
            m_window[X1] += dx;
            m_window[Y1] += dy;
        } else if (m_lastHit == CC_HIT_BOTTOMRIGHT) {
            m_window[X2] += dx;
            m_window[Y2] += dy;
        }
    } else {
        m_window[X1] += dx;
        m_window[X2] += dx;
        m_window[Y1] += dy;
        m_window[Y2] += dy;
    }
}

void CcRoiLine::Release(int mx, int my)
{
    // The last step must precede the ordering, because Move picks the end by its index and a swap
    // would exchange the two.
    Move(mx, my);
    // End points in order: left to right, and top to bottom when vertical.
    if (m_window[X2] < m_window[X1]) {
        std::swap(m_window[X1], m_window[X2]);
        std::swap(m_window[Y1], m_window[Y2]);
    } else if (m_window[X1] == m_window[X2] && m_window[Y2] < m_window[Y1]) {
        std::swap(m_window[Y1], m_window[Y2]);
    }
}
