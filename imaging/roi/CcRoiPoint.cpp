/*
 * Holds a single position twice, as floats in m_point and as whole pixels in m_ix and m_iy, and
 * draws, hit-tests and tracks it. SetData and SetFromWindow write both forms together; spans and
 * unscaled drawing use the integers, scaled drawing and hit tests the floats. m_window is the
 * marker's last window point, shared by drawing and tracking. During a track the marker at the old
 * point is drawn again to remove it before m_window changes.
 */
#include "CcRoiPoint.h"
#include <cmath>
#include <cstring>

CcRoiPoint::CcRoiPoint()
{
    InitKind(CC_ROI_POINT);
}

CcRoiPoint::~CcRoiPoint()
{
    // Called while EraseBand still resolves to this class; in the base destructor it no longer
    // would.
    AbandonTrack();
}

int CcRoiPoint::SetData(const void* record)
{
    if (!record) return CC_ERROR;
    std::memcpy(&m_point, record, sizeof(m_point));
    // The whole-pixel form has to follow each change of m_point, or spans and drawing would
    // disagree.
    m_ix = Trunc(m_point.x);
    m_iy = Trunc(m_point.y);
    return CC_OK;
}

int* CcRoiPoint::GetRect()
{
    m_rectResult[0] = m_rectResult[2] = m_ix;
    m_rectResult[1] = m_rectResult[3] = m_iy;
    return m_rectResult;
}

int CcRoiPoint::SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image,
                              const int point[2], int zoom)
{
    View view;
    if (!point || !MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return CC_ERROR;
    // Enlarged scrolling views keep the fraction: window x 6 at zoom 4 with xs 10 gives 11.5, and
    // m_ix 11. Other views yield whole pixels, and the floats are set from those.
    if (view.scroll && view.zoom > 1) {
        m_point.y = static_cast<float>(view.H - static_cast<double>(point[1]) / view.zoom - view.ys);
        m_point.x = static_cast<float>(static_cast<double>(point[0]) / view.zoom + view.xs);
        m_ix = Trunc(m_point.x);
        m_iy = Trunc(m_point.y);
    } else {
        POINT p = view.ToImage(point[0], point[1]);
        m_ix = p.x;
        m_iy = p.y;
        m_point.x = static_cast<float>(m_ix);
        m_point.y = static_cast<float>(m_iy);
    }
    auto clampInt = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    auto clampFloat = [](float v, int hi) { return v < 0.0f ? 0.0f : v > hi ? static_cast<float>(hi) : v; };
    // Both forms are clamped to the same limits, so that they stay in step.
    m_iy = clampInt(m_iy, view.H);
    m_ix = clampInt(m_ix, view.W);
    m_point.y = clampFloat(m_point.y, view.H);
    m_point.x = clampFloat(m_point.x, view.W);
    return CC_OK;
}

int* CcRoiPoint::ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return nullptr;
    // The result is the member m_window itself, so the next conversion or drawing overwrites it.
    WindowPoint(view);
    return m_window;
}

void CcRoiPoint::WindowPoint(const View& v)
{
    if (v.scroll && v.zoom > 1) {
        // Reverses the mapping of SetFromWindow: 11.5 with xs 10 at zoom 4 comes back as 6. The y
        // axis is flipped, as image rows count upwards.
        m_window[0] = WindowCoord(v.zoom * (static_cast<double>(m_point.x) - v.xs));
        m_window[1] = WindowCoord((v.H - static_cast<double>(m_point.y) - v.ys) * v.zoom);
    } else {
        POINT p = v.ToWindow(m_ix, m_iy);
        m_window[0] = p.x;
        m_window[1] = p.y;
    }
}

void CcRoiPoint::Marker(HDC dc, int x, int y)
{
    Ellipse(dc, x - 10, y - 10, x + 10, y + 10);
    MoveToEx(dc, x - 15, y, nullptr);
    LineTo(dc, x + 15, y);
    MoveToEx(dc, x, y - 15, nullptr);
    LineTo(dc, x, y + 15);
}

int CcRoiPoint::DrawMapped(HDC dc, const Mapper& map, int pen)
{
    SelectPen(dc, pen);
    if (!map.toRect) {
        WindowPoint(map.view);
    } else {
        const DestView& d = map.dest;
        if (d.scroll && d.zoom == 1) {
            POINT p = d.ToDest(m_ix, m_iy);
            m_window[0] = p.x;
            m_window[1] = p.y;
        } else {
            double fx = static_cast<double>(m_point.x) - d.xs, fy = d.H - static_cast<double>(m_point.y) - d.ys;
            // A scrolling destination scales both axes by the zoom, a fitted one each axis by its
            // own factor.
            double kx = d.scroll ? d.zoom : d.sx, ky = d.scroll ? d.zoom : d.sy;
            m_window[0] = WindowCoord(d.L + fx * kx);
            m_window[1] = WindowCoord(d.T + fy * ky);
        }
    }
    const int x = m_window[0], y = m_window[1];
    Marker(dc, x, y);
    SetBkMode(dc, TRANSPARENT);
    // With this alignment the name sits above and to the right of the centre, its lower left
    // corner at the given offset.
    SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    TextOutA(dc, x + 8, y - 8, m_name, static_cast<int>(std::strlen(m_name)));
    return CC_OK;
}

int CcRoiPoint::HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                        int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view) || !view.usable) return CC_HIT_NONE;
    float fx, fy;
    view.ToImageF(mx, my, &fx, &fy);
    // Five window pixels expressed in image pixels: 1.25 at zoom 4. Zooms below 1 count as 1,
    // which also rules out a division by zero.
    const float tolerance = 5.0f / static_cast<float>(zoom > 1 ? zoom : 1);
    return std::fabs(m_point.x - fx) < tolerance && std::fabs(m_point.y - fy) < tolerance ? CC_HIT_INSIDE
                                                                                          : CC_HIT_NONE;
}

int* CcRoiPoint::PrepareSpans()
{
    // Needs no span buffer, so unlike the list-based shapes it cannot fail.
    m_bounds[0] = m_bounds[2] = m_ix;
    m_bounds[1] = m_bounds[3] = m_iy;
    return m_bounds;
}

int* CcRoiPoint::GetColumnSpan(int x, int* count)
{
    // The pointer is valid even for a column the point is not on; count alone tells whether the
    // entry applies. Rows and columns share this one entry.
    m_spanEntry = m_iy;
    if (count) *count = x == m_ix ? 1 : 0;
    return &m_spanEntry;
}

int* CcRoiPoint::GetRowSpan(int y, int* count)
{
    m_spanEntry = m_ix;
    if (count) *count = y == m_iy ? 1 : 0;
    return &m_spanEntry;
}

// ---- tracking: the point follows the mouse ---------------------------------

int CcRoiPoint::BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                           int trackMode, CcRoi* other, int zoom)
{
    // Resizing means nothing for a point: it moves instead.
    StartTrack(window, trackMode == CC_TRACK_RESIZE ? CC_TRACK_MOVE : trackMode, zoom, true);
    const int* start = nullptr;
    // Switches on the caller's mode, not the stored one, in which a resize has already become a
    // move. StartTrack has run by now, so refusals leave through RefuseTrack.
    switch (trackMode) {
    case CC_TRACK_COPY:
        if (!SameKind(other)) return RefuseTrack();
        // The kind check above is what makes the downcast valid.
        start = static_cast<CcRoiPoint*>(other)->ToWindow(window, xScroll, yScroll, mode, image, zoom);
        break;
    case CC_TRACK_MOVE:
    case CC_TRACK_RESIZE:
        start = ToWindow(window, xScroll, yScroll, mode, image, zoom);
        break;
    case CC_TRACK_NEW:
        m_window[0] = mx;
        m_window[1] = my;
        break;
    default:
        return RefuseTrack();
    }
    // For a move, start is this object's own m_window, and memcpy must not be given overlapping
    // ranges.
    if (start && start != m_window) std::memcpy(m_window, start, sizeof(m_window));
    RECT clip = ClientClip(window);
    ClipCursor(&clip);
    // Draws the first band; Follow counts on one being on screen when it draws again to remove it.
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

void CcRoiPoint::DrawBand() const
{
    if (HDC dc = TrackDc()) Marker(dc, m_window[0], m_window[1]);
}

void CcRoiPoint::EraseBand()
{
    DrawBand();
}

int CcRoiPoint::Follow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    // Must come before m_window changes, since the old band disappears only when redrawn at its
    // old place.
    DrawBand();
    m_window[0] = mx;
    m_window[1] = my;
    return SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
}

int CcRoiPoint::Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int)
{
    if (m_trackMode < 0) return CC_ERROR;
    Follow(window, xScroll, yScroll, mode, image, mx, my);
    // Follow has removed the old band, so this puts up the new one. EndTrack leaves this step out
    // and no band remains.
    DrawBand();
    return CC_OK;
}

int CcRoiPoint::EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    if (m_trackMode < 0) return CC_ERROR;
    Follow(window, xScroll, yScroll, mode, image, mx, my);
    FinishTrack();
    return CC_OK;
}
