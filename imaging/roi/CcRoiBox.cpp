#include "CcRoiBox.h"
#include <cstring>
#include <utility>

#include "CcImage.h"

namespace {
enum { L, T, R, B };

int Abs(int v) { return v < 0 ? -v : v; }
}

int CcRoiBox::SetData(const void* record)
{
    if (!record) return CC_ERROR;
    std::memcpy(&m_box, record, sizeof(m_box));
    return CC_OK;
}

int* CcRoiBox::GetRect()
{
    m_rectResult[0] = m_box.left;
    m_rectResult[1] = m_box.top;
    m_rectResult[2] = m_box.right;
    m_rectResult[3] = m_box.bottom;
    return m_rectResult;
}

int CcRoiBox::SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int rect[4],
                            int zoom)
{
    View view;
    if (!rect || !MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return CC_ERROR;
    POINT a = view.ToImage(rect[L], rect[T]), b = view.ToImage(rect[R], rect[B]);
    m_box.left = a.x < 0 ? 0 : a.x;
    m_box.top = a.y > view.H ? view.H : a.y;
    m_box.right = b.x > view.W ? view.W : b.x;
    m_box.bottom = b.y < 0 ? 0 : b.y;
    return CC_OK;
}

int* CcRoiBox::ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return m_window;
    POINT a = view.ToWindow(m_box.left, m_box.top), b = view.ToWindow(m_box.right, m_box.bottom);
    m_window[L] = a.x;
    m_window[T] = a.y;
    m_window[R] = b.x;
    m_window[B] = b.y;
    return m_window;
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
    POINT a = map.Map(m_box.left, m_box.top), b = map.Map(m_box.right, m_box.bottom);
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

int CcRoiBox::BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                         int trackMode, CcRoi* other, int zoom)
{
    StartTrack(window, trackMode, zoom, true);
    switch (trackMode) {
    case CC_TRACK_COPY:
        if (!SameKind(other)) return RefuseTrack();
        std::memcpy(m_window, static_cast<CcRoiBox*>(other)->ToWindow(window, xScroll, yScroll, mode, image, zoom),
                    sizeof(m_window));
        break;
    case CC_TRACK_MOVE:
    case CC_TRACK_RESIZE:
        ToWindow(window, xScroll, yScroll, mode, image, zoom);
        break;
    case CC_TRACK_NEW:
        m_window[L] = m_window[R] = mx;
        m_window[T] = m_window[B] = my;
        break;
    default:
        return RefuseTrack();
    }

    // Keep the box, or the handle being dragged, inside the client area.
    RECT clip = ClientClip(window);
    if (trackMode != CC_TRACK_RESIZE) {
        clip.left += Abs(mx - m_window[L]);
        clip.right -= Abs(mx - m_window[R]);
        clip.top += Abs(my - m_window[T]);
        clip.bottom -= Abs(my - m_window[B]);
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
        clip.top += dy;
        clip.bottom += dy;
        clip.left += dx;
        clip.right += dx;
    }
    if (!m_ellipse) {
        if (clip.top < 0) clip.top = 0;
        if (clip.left < 0) clip.left = 0;
    }
    ClipCursor(&clip);

    m_last.x = mx;
    m_last.y = my;
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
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
    m_last.x = mx;
    m_last.y = my;
}

int CcRoiBox::Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int)
{
    if (m_trackMode < 0) return CC_ERROR;
    DrawBand();
    Move(mx, my);
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

int CcRoiBox::EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    if (m_trackMode < 0) return CC_ERROR;
    DrawBand();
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
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    FinishTrack();
    return CC_OK;
}

int* CcRoiBox::PrepareSpans()
{
    if (!ReserveSpans(static_cast<int64_t>(m_box.right) - m_box.left, static_cast<int64_t>(m_box.top) - m_box.bottom))
        return nullptr;
    m_bounds[0] = m_box.left;
    m_bounds[1] = m_box.top;
    m_bounds[2] = m_box.right;
    m_bounds[3] = m_box.bottom;
    return m_bounds;
}
