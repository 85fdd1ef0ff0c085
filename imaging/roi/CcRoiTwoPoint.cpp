/*
 * Keeps a shape as two image points and lets a mouse drag change them. During a drag m_window
 * leads: BeginTrack fills it, Move and Release get each new mouse position, and SetFromWindow then
 * turns it back into m_rec. Track and EndTrack return an error while m_trackMode is negative.
 */
#include "CcRoiTwoPoint.h"
#include <cstring>

int CcRoiTwoPoint::SetData(const void* record)
{
    if (!record) return CC_ERROR;
    // The record must hold four 32-bit integers, because the full size of m_rec is copied
    // unchecked.
    std::memcpy(m_rec, record, sizeof(m_rec));
    return CC_OK;
}

int* CcRoiTwoPoint::GetRect()
{
    // Callers get a copy that the next call overwrites; writing to it does not change the record,
    // unlike with GetData.
    for (int i = 0; i < 4; ++i) m_rectResult[i] = m_rec[i];
    return m_rectResult;
}

int CcRoiTwoPoint::SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image,
                                 const int points[4], int zoom)
{
    View view;
    if (!points || !MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return CC_ERROR;
    POINT a = view.ToImage(points[0], points[1]), b = view.ToImage(points[2], points[3]);
    // With an image height of 480, a first y of 500 becomes 480 and a second y of -3 becomes 0.
    m_rec[0] = a.x < 0 ? 0 : a.x;
    m_rec[1] = a.y > view.H ? view.H : a.y;
    m_rec[2] = b.x > view.W ? view.W : b.x;
    m_rec[3] = b.y < 0 ? 0 : b.y;
    return CC_OK;
}

int* CcRoiTwoPoint::ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom)
{
    View view;
    // Without a view the earlier window points are returned unchanged, so the result is never
    // null.
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return m_window;
    POINT a = view.ToWindow(m_rec[0], m_rec[1]), b = view.ToWindow(m_rec[2], m_rec[3]);
    m_window[0] = a.x;
    m_window[1] = a.y;
    m_window[2] = b.x;
    m_window[3] = b.y;
    return m_window;
}

int CcRoiTwoPoint::BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                              int trackMode, CcRoi* other, int zoom)
{
    StartTrack(window, trackMode, zoom, true);
    switch (trackMode) {
    case CC_TRACK_COPY:
        // The cast below relies on this check, so it must stay first.
        if (!SameKind(other)) return RefuseTrack();
        std::memcpy(m_window,
                    static_cast<CcRoiTwoPoint*>(other)->ToWindow(window, xScroll, yScroll, mode, image, zoom),
                    sizeof(m_window));
        break;
    case CC_TRACK_MOVE:
    case CC_TRACK_RESIZE:
        ToWindow(window, xScroll, yScroll, mode, image, zoom);
        break;
    case CC_TRACK_NEW:
        // Both points start at the mouse, so a new shape has no extent until the first movement.
        m_window[0] = m_window[2] = mx;
        m_window[1] = m_window[3] = my;
        break;
    default:
        return RefuseTrack();
    }
    RECT clip = ClientClip(window);
    NarrowClip(&clip, mx, my);
    ClipCursor(&clip);
    m_last.x = mx;
    m_last.y = my;
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

int CcRoiTwoPoint::Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int)
{
    if (m_trackMode < 0) return CC_ERROR;
    // Drawing the band again where it was last drawn removes it, so this must come before Move and
    // the update of m_last.
    DrawBand();
    Move(mx, my);
    m_last.x = mx;
    m_last.y = my;
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

int CcRoiTwoPoint::EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    if (m_trackMode < 0) return CC_ERROR;
    // This removes the last band; no new one is drawn here afterwards.
    DrawBand();
    Release(mx, my);
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    FinishTrack();
    return CC_OK;
}
