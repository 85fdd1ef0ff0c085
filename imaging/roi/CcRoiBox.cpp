#include "CcRoiBox.h"
#include <utility>

namespace {
int Abs(int v) { return v < 0 ? -v : v; }
}

void CcRoiBox::Outline(HDC dc, int left, int top, int right, int bottom) const
{
    if (m_ellipse)
        Ellipse(dc, left, top, right + 1, bottom + 1);
    else
        Rectangle(dc, left, top, right + 1, bottom + 1);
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
