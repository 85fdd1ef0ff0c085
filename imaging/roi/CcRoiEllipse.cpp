/*
 * Lists the pixels an inscribed ellipse covers on a row or column, and hit-tests its handles and
 * inside. Both span getters go through AxisSpan, which turns the box into radii and centres and
 * has Solve find where the line cuts the outline. HitTest tries the handles first, then looks the
 * mouse position up in a row span.
 */
#include "CcRoiEllipse.h"
#include <cmath>

CcRoiEllipse::CcRoiEllipse() : CcRoiBox(true)
{
    InitKind(CC_ROI_ELLIPSE);
}

int CcRoiEllipse::Round(double v)
{
    return Trunc(v + 0.5);
}

namespace {

// Radius and centre of one axis, each a float32: the radius is half the
// absolute extent, the centre lies the radius before the high end.
void Axis(int low, int high, float* radius, float* centre)
{
    // The difference is taken in double so that far-apart ends cannot overflow an int. Low 0 and
    // high 10 give radius 5 and centre 5.
    float extent = static_cast<float>(std::fabs(static_cast<double>(high) - low));
    *radius = static_cast<float>(extent / 2.0);
    *centre = static_cast<float>(high - static_cast<double>(*radius));
}

float Square(float v)
{
    return static_cast<float>(static_cast<double>(v) * v);
}

} // namespace

int* CcRoiEllipse::Solve(float c, float c2, float r2, double d, float q, int* count)
{
    // x^2 + Bx + C = 0 with B = -2c, C = c^2 - (1 - d^2 / q) r^2.
    float C = static_cast<float>(c2 - (1.0 - d * d / q) * r2);
    float Bq = static_cast<float>(-2.0 * c);
    float D = static_cast<float>(static_cast<double>(Bq) * Bq - 4.0 * C);
    // Negated so that NaN also ends here: a box without height has q = 0 for its rows, and 0 / 0
    // then yields an empty span.
    if (!(D >= 0.0f)) {
        *count = 0;
        return m_spans;
    }
    double root = std::sqrt(static_cast<double>(D));
    // With radius 5 and centre 5 on both axes, row 8 has d = 3: C = 25 - 0.64 * 25 = 9, D = 100 -
    // 36 = 64, and the span runs from 1 to 9.
    return RunSpan(Round((-Bq - root) / 2.0), Round((-Bq + root) / 2.0), count);
}

int* CcRoiEllipse::AxisSpan(bool row, int at, int* count)
{
    int dummy = 0;
    if (!count) count = &dummy;
    // Relies on an ordered box, B <= T and L <= R; the limits themselves still belong to the
    // ellipse.
    if (row ? (at < m_rec[B] || at > m_rec[T]) : (at < m_rec[L] || at > m_rec[R])) {
        *count = 0;
        return m_spans;
    }
    float rx, ry, cx, cy;
    Axis(m_rec[L], m_rec[R], &rx, &cx);
    Axis(m_rec[B], m_rec[T], &ry, &cy);
    if (row) return Solve(cx, Square(cx), Square(rx), static_cast<double>(at) - cy, Square(ry), count);
    // A column is the same equation with the two axes exchanged.
    return Solve(cy, Square(cy), Square(ry), static_cast<double>(at) - cx, Square(rx), count);
}

int* CcRoiEllipse::GetRowSpan(int y, int* count) { return AxisSpan(true, y, count); }

int* CcRoiEllipse::GetColumnSpan(int x, int* count) { return AxisSpan(false, x, count); }

int CcRoiEllipse::HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                          int zoom)
{
    View view;
    if (!MakeView(window, xScroll, yScroll, mode, image, zoom, &view) || !view.usable) return CC_HIT_NONE;
    float fx, fy;
    view.ToImageF(mx, my, &fx, &fy);
    // Handle tolerances shrink with the ellipse, at most 5 image pixels.
    float tx = std::fabs(static_cast<float>((static_cast<double>(m_rec[R]) - m_rec[L]) / 4.0));
    float ty = std::fabs(static_cast<float>((static_cast<double>(m_rec[T]) - m_rec[B]) / 4.0));
    // A box 8 wide gives 2; one 40 wide gives 10, cut to 5. The comparison is strict, so a box
    // without width or height has no handle to hit.
    if (tx > 5.0f) tx = 5.0f;
    if (ty > 5.0f) ty = 5.0f;
    double cx = static_cast<int>((static_cast<int64_t>(m_rec[L]) + m_rec[R]) / 2);
    double cy = static_cast<int>((static_cast<int64_t>(m_rec[T]) + m_rec[B]) / 2);
    auto within = [](double a, float b, float t) { return std::fabs(a - b) < t; };
    int code = CC_HIT_NONE;
    if (within(cx, fx, tx) && within(m_rec[T], fy, ty))
        code = CC_HIT_TOP;
    else if (within(cx, fx, tx) && within(m_rec[B], fy, ty))
        code = CC_HIT_BOTTOM;
    else if (within(m_rec[L], fx, tx) && within(cy, fy, ty))
        code = CC_HIT_LEFT;
    else if (within(m_rec[R], fx, tx) && within(cy, fy, ty))
        code = CC_HIT_RIGHT;
    else {
        if (!PrepareSpans()) return CC_HIT_NONE;
        int n = 0;
        int* xs = GetRowSpan(Trunc(fy), &n);
        int ix = Trunc(fx);
        for (int i = 0; i < n && code != CC_HIT_INSIDE; ++i)
            if (xs[i] == ix) code = CC_HIT_INSIDE;
    }
    // A miss leaves the previous hit in place.
    if (code != CC_HIT_NONE) m_lastHit = code;
    return code;
}
