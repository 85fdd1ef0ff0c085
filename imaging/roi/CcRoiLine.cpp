#include "CcRoiLine.h"
#include <climits>
#include <cstring>
#include <utility>

namespace {
enum { X1, Y1, X2, Y2 };

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }
}

CcRoiLine::CcRoiLine()
{
    InitKind(CC_ROI_LINE);
}

CcRoiLine::~CcRoiLine()
{
    if (m_pixelBlock) {
        GlobalUnlock(m_pixelBlock);
        GlobalFree(m_pixelBlock);
    }
}

int CcRoiLine::SetData(const void* record)
{
    if (!record) return CC_ERROR;
    std::memcpy(&m_line, record, sizeof(m_line));
    return CC_OK;
}

int* CcRoiLine::GetRect()
{
    m_rectResult[0] = m_line.x1;
    m_rectResult[1] = m_line.y1;
    m_rectResult[2] = m_line.x2;
    m_rectResult[3] = m_line.y2;
    return m_rectResult;
}

int CcRoiLine::SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int line[4],
                             int zoom)
{
    View view;
    if (!line || !MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return CC_ERROR;
    POINT a = view.ToImage(line[X1], line[Y1]), b = view.ToImage(line[X2], line[Y2]);
    m_line.x1 = a.x < 0 ? 0 : a.x;
    m_line.y1 = a.y > view.H ? view.H : a.y;
    m_line.x2 = b.x > view.W ? view.W : b.x;
    m_line.y2 = b.y < 0 ? 0 : b.y;
    return CC_OK;
}

int* CcRoiLine::ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view)) return m_window;
    POINT a = view.ToWindow(m_line.x1, m_line.y1), b = view.ToWindow(m_line.x2, m_line.y2);
    m_window[X1] = a.x;
    m_window[Y1] = a.y;
    m_window[X2] = b.x;
    m_window[Y2] = b.y;
    return m_window;
}

// ---- pixel list and spans --------------------------------------------------

int* CcRoiLine::PrepareSpans()
{
    const int64_t dx = static_cast<int64_t>(m_line.x2) - m_line.x1, dy = static_cast<int64_t>(m_line.y2) - m_line.y1;
    const int64_t n = Abs64(dx) > Abs64(dy) ? Abs64(dx) : Abs64(dy);
    if (!ReserveSpans(dx, dy)) return nullptr;
    if (2 * n > m_pixelCapacity) {
        // The new block is had before the old one goes.
        if (2 * n > INT_MAX || 2 * n > static_cast<int64_t>(SIZE_MAX / sizeof(stPOINTS))) return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(2 * n) * sizeof(stPOINTS));
        if (!block) return nullptr;
        stPOINTS* pixels = static_cast<stPOINTS*>(GlobalLock(block));
        if (!pixels) {
            GlobalFree(block);
            return nullptr;
        }
        if (m_pixelBlock) {
            GlobalUnlock(m_pixelBlock);
            GlobalFree(m_pixelBlock);
        }
        m_pixelBlock = block;
        m_pixels = pixels;
        m_pixelCapacity = static_cast<int>(2 * n);
        m_pixelCount = 0;
    }

    m_bounds[0] = m_line.x1 < m_line.x2 ? m_line.x1 : m_line.x2;
    m_bounds[1] = m_line.y1 > m_line.y2 ? m_line.y1 : m_line.y2;
    m_bounds[2] = m_line.x1 > m_line.x2 ? m_line.x1 : m_line.x2;
    m_bounds[3] = m_line.y1 < m_line.y2 ? m_line.y1 : m_line.y2;

    const bool horizontal = m_line.y1 == m_line.y2;
    const bool vertical = !horizontal && m_line.x1 == m_line.x2;
    float s = 0, c = 0;
    if (!horizontal && !vertical) {
        s = static_cast<float>(static_cast<double>(dy) / static_cast<double>(dx));
        c = static_cast<float>(m_line.y2 - static_cast<double>(m_line.x2) * s);
    }
    int k = 0;
    if (Abs64(dx) < Abs64(dy)) {
        for (int64_t y = m_bounds[3]; y < m_bounds[1]; ++y, ++k) {
            m_pixels[k].x = vertical ? m_line.x1 : Trunc((static_cast<double>(y) - c) / s);
            m_pixels[k].y = static_cast<int32_t>(y);
        }
    } else {
        for (int64_t x = m_bounds[0]; x < m_bounds[2]; ++x, ++k) {
            m_pixels[k].x = static_cast<int32_t>(x);
            m_pixels[k].y = horizontal ? m_line.y1 : Trunc(static_cast<double>(x) * s + c);
        }
    }
    m_pixelCount = k;
    return m_bounds;
}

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
    const int64_t t = !view.scroll ? 10 : zoom == 1 ? 5 : zoom <= 3 ? 2 : 1;
    auto within = [t](int64_t a, int64_t b) { return Abs64(a - b) < t; };
    int code = CC_HIT_NONE;
    if (within(m_line.x1, ix) && within(m_line.y1, iy)) {
        code = CC_HIT_TOPLEFT;
    } else if (within(m_line.x2, ix) && within(m_line.y2, iy)) {
        code = CC_HIT_BOTTOMRIGHT;
    } else if (PrepareSpans()) {
        for (int64_t r = iy - t; r <= iy + t && code < 0; ++r) {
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
    POINT a = map.Map(m_line.x1, m_line.y1), b = map.Map(m_line.x2, m_line.y2);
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
    if (!m_trackDc) return;
    MoveToEx(m_trackDc, m_window[X1], m_window[Y1], nullptr);
    LineTo(m_trackDc, m_window[X2], m_window[Y2]);
}

int CcRoiLine::BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                          int trackMode, CcRoi* other, int zoom)
{
    StartTrack(window, trackMode, zoom, true);
    switch (trackMode) {
    case CC_TRACK_COPY:
        if (!SameKind(other)) return RefuseTrack();
        std::memcpy(m_window, static_cast<CcRoiLine*>(other)->ToWindow(window, xScroll, yScroll, mode, image, zoom),
                    sizeof(m_window));
        break;
    case CC_TRACK_MOVE:
    case CC_TRACK_RESIZE:
        ToWindow(window, xScroll, yScroll, mode, image, zoom);
        break;
    case CC_TRACK_NEW:
        m_window[X1] = m_window[X2] = mx;
        m_window[Y1] = m_window[Y2] = my;
        break;
    default:
        return RefuseTrack();
    }

    RECT clip = ClientClip(window);
    if (trackMode != CC_TRACK_RESIZE) {
        int top = m_window[Y1] < m_window[Y2] ? m_window[Y1] : m_window[Y2];
        int bottom = m_window[Y1] > m_window[Y2] ? m_window[Y1] : m_window[Y2];
        clip.left += static_cast<LONG>(Abs64(static_cast<int64_t>(mx) - m_window[X1]));
        clip.right -= static_cast<LONG>(Abs64(static_cast<int64_t>(mx) - m_window[X2]));
        clip.top += static_cast<LONG>(Abs64(static_cast<int64_t>(my) - top));
        clip.bottom -= static_cast<LONG>(Abs64(static_cast<int64_t>(my) - bottom));
    } else if (m_lastHit == CC_HIT_TOPLEFT || m_lastHit == CC_HIT_BOTTOMRIGHT) {
        int end = m_lastHit == CC_HIT_TOPLEFT ? 0 : 2;
        int dx = mx - m_window[end], dy = my - m_window[end + 1];
        clip.left += dx;
        clip.right += dx;
        clip.top += dy;
        clip.bottom += dy;
    }
    ClipCursor(&clip);

    m_last.x = mx;
    m_last.y = my;
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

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
    m_last.x = mx;
    m_last.y = my;
}

int CcRoiLine::Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int)
{
    if (m_trackMode < 0) return CC_ERROR;
    DrawBand();
    Move(mx, my);
    DrawBand();
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    return CC_OK;
}

int CcRoiLine::EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    if (m_trackMode < 0) return CC_ERROR;
    DrawBand();
    Move(mx, my);
    // End points in order: left to right, and top to bottom when vertical.
    if (m_window[X2] < m_window[X1]) {
        std::swap(m_window[X1], m_window[X2]);
        std::swap(m_window[Y1], m_window[Y2]);
    } else if (m_window[X1] == m_window[X2] && m_window[Y2] < m_window[Y1]) {
        std::swap(m_window[Y1], m_window[Y2]);
    }
    SetFromWindow(window, xScroll, yScroll, mode, image, m_window, m_zoom);
    FinishTrack();
    return CC_OK;
}
