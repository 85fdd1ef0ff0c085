/*
 * Hit-tests a rectangle in window coordinates and reports its full width or height as the span of
 * a row or column.
 */
#include "CcRoiRect.h"
#include <cstdint>

namespace {
// Within four window pixels.
bool Near(int a, int b)
{
    // 64-bit, because the difference of two ints may not fit an int.
    int64_t d = static_cast<int64_t>(a) - b;
    return d >= -4 && d <= 4;
}
}

CcRoiRect::CcRoiRect() : CcRoiBox(false)
{
    InitKind(CC_ROI_RECT);
}

int CcRoiRect::HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my, int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view) || !view.usable) return CC_HIT_NONE;
    // Testing in the window keeps the handles' reach the same on screen at any zoom.
    POINT a = view.ToWindow(m_rec[L], m_rec[T]), b = view.ToWindow(m_rec[R], m_rec[B]);
    int left = a.x, top = a.y, right = b.x, bottom = b.y;
    int cx = static_cast<int>((static_cast<int64_t>(left) + right) / 2);
    int cy = static_cast<int>((static_cast<int64_t>(top) + bottom) / 2);
    // Middle handles first, then corners, then the strict inside.
    const struct {
        bool hit;
        int code;
    } tests[] = {
        {Near(mx, cx) && Near(my, top), CC_HIT_TOP},
        {Near(mx, cx) && Near(my, bottom), CC_HIT_BOTTOM},
        {Near(mx, left) && Near(my, cy), CC_HIT_LEFT},
        {Near(mx, right) && Near(my, cy), CC_HIT_RIGHT},
        {Near(mx, left) && Near(my, top), CC_HIT_TOPLEFT},
        {Near(mx, right) && Near(my, top), CC_HIT_TOPRIGHT},
        {Near(mx, left) && Near(my, bottom), CC_HIT_BOTTOMLEFT},
        {Near(mx, right) && Near(my, bottom), CC_HIT_BOTTOMRIGHT},
        {left < mx && mx < right && top < my && my < bottom, CC_HIT_INSIDE},
    };
    // The first match wins, so on a rectangle small enough for handles to overlap the middle ones
    // take precedence. A miss leaves m_lastHit unchanged.
    for (const auto& t : tests) {
        if (!t.hit) continue;
        m_lastHit = t.code;
        return t.code;
    }
    return CC_HIT_NONE;
}

int* CcRoiRect::GetRowSpan(int, int* count)
{
    // Each row of a rectangle has the same span, so the row number is ignored and not checked
    // against the box; callers stay within B and T themselves.
    return RunSpan(m_rec[L], m_rec[R], count);
}

int* CcRoiRect::GetColumnSpan(int, int* count)
{
    return RunSpan(m_rec[B], m_rec[T], count);
}
