// Layout and drawing of a graph.
#include "CcGraph.h"
#include "GraphPixels.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

using graph_pixels::Clamp;
using graph_pixels::Shift;
using graph_pixels::Truncate;

namespace {

// Labels show value / 10^exponent in this many decimals; others use "%7.2f".
int LabelPrecision(int precision)
{
    return precision >= 0 && precision <= 5 ? precision : 2;
}

const char* LabelFormat(int precision)
{
    static const char* const kFormats[6] = {"%7.0f", "%7.1f", "%7.2f", "%7.3f", "%7.4f", "%7.5f"};
    // LabelPrecision returns 0 to 5, so the index stays inside the six formats whatever the
    // settings hold.
    return kFormats[LabelPrecision(precision)];
}

// Digits of |v| written with p decimals, without sign and point: the digits
// of round(|v| x 10^p), or p (at least 1) when that is 0.
long long ValueDigits(float v, int p)
{
    double a = std::fabs(static_cast<double>(v));
    // A NaN is the one value unequal to itself; it counts as 0.
    if (a != a) a = 0.0;
    // Infinity has to be cut here: divided by ten it stays infinite, and the digit loop below
    // would not end.
    if (a > FLT_MAX) a = FLT_MAX;
    // For example, 12.5 with p = 2 becomes floor(1250.5) = 1250, and three divisions by ten bring
    // it below 10, which gives 4 digits.
    double scaled = std::floor(a * std::pow(10.0, p) + 0.5);
    if (scaled < 1.0) return std::max(p, 1);
    long long digits = 1;
    while (scaled >= 10.0) {
        scaled /= 10.0;
        ++digits;
    }
    return digits;
}

// Characters that the labels of one axis take, as the layout counts them.
long long LabelChars(float vMin, float vMax, int precision, int exponent)
{
    int p = LabelPrecision(precision);
    // The wider limit decides, the point adds one, and each power of ten taken out by the exponent
    // saves one character. Limits 0 and 100 with precision 2 give 5 + 1 = 6 characters for
    // "100.00", and 5 with exponent 1.
    return std::max(ValueDigits(vMax, p), ValueDigits(vMin, p)) + (p > 0 ? 1 : 0) - static_cast<long long>(exponent);
}

void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void TextAt(HDC dc, int x, int y, const char* text, size_t max)
{
    // TextOutA takes a count, so the text needs no terminator; strnlen keeps the read within max
    // bytes when the buffer is filled to its end.
    TextOutA(dc, x, y, text, static_cast<int>(strnlen(text, max)));
}

// "%s *(E%d)" with the exponent when it is not 0, else the title itself.
void AxisTitle(HDC dc, int x, int y, const char* title, int exponent)
{
    char text[128];
    // At most 79 characters of the title are read. With the longest int exponent the text comes to
    // 79 + 4 + 11 + 1 = 95 characters, which fits the buffer.
    if (exponent != 0)
        std::snprintf(text, sizeof(text), "%.79s *(E%d)", title, exponent);
    else
        std::snprintf(text, sizeof(text), "%.79s", title);
    TextAt(dc, x, y, text, sizeof(text));
}

// One axis of marks: where the other axis's minimum, crossing and maximum
// lie, and how a line across the axis at position p is drawn.
struct MarkAxis {
    bool vertical;  // marks across the y axis are horizontal lines
    int crossMin, crossCross, crossMax;
    bool crossInRange;

    void Across(HDC dc, int p, int a, int b) const
    {
        // p is the y of a horizontal line or the x of a vertical one; a and b are its ends along
        // the other axis.
        if (vertical)
            Line(dc, a, p, b, p);
        else
            Line(dc, p, a, p, b);
    }
    // Grid line, or ticks of len pixels at the minimum and the crossing and
    // inward from the maximum.
    void Mark(HDC dc, int p, int len, bool grid) const
    {
        if (grid) {
            Across(dc, p, crossMin, crossMax);
            return;
        }
        Across(dc, p, Shift(crossMin, -len), Shift(crossMin, len));
        if (crossInRange) Across(dc, p, Shift(crossCross, -len), Shift(crossCross, len));
        Across(dc, p, crossMax, Shift(crossMax, -len));
    }
};

// Largest magnification of the stored extents that drawing takes: beyond it
// every pen of the graph would be thousands of pixels wide.
const long long kMaxScale = 64;

bool ScaleFits(long long windowExt, long long viewportExt)
{
    // The two extents of an axis may differ in sign to flip its direction, so only their sizes are
    // compared.
    if (windowExt < 0) windowExt = -windowExt;
    if (viewportExt < 0) viewportExt = -viewportExt;
    // Comparing with a product avoids a division by the window extent. A window extent of 1 takes
    // viewport extents up to 64, and a window extent of 0 fits nothing.
    return windowExt != 0 && viewportExt <= kMaxScale * windowExt;
}

// Where the crossing lies between the minimum and the maximum (0 at the
// minimum, 1 at the maximum), in double so that ranges wider than a float
// stay finite.
float CrossingFraction(float vMin, float cross, float vMax)
{
    // Limits -10 and 30 with the crossing at 0 give 10 / (10 + 30) = 0.25. A crossing outside the
    // limits gives a fraction below 0 or above 1. The divisor amounts to vMax - vMin, so the
    // limits must differ.
    double below = static_cast<double>(cross) - vMin;
    return static_cast<float>(below / (below + (static_cast<double>(vMax) - cross)));
}

} // namespace

void CcGraph::ApplyMapping(HDC dc) const
{
    // The mode comes first because GDI ignores extents set under the fixed modes such as MM_TEXT.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, m_s.windowOrgX, m_s.windowOrgY, nullptr);
    SetViewportOrgEx(dc, m_s.viewportOrgX, m_s.viewportOrgY, nullptr);
    // Both axes must fit; one that does not sends both to the fallback, so that they keep a common
    // scale there.
    if (ScaleFits(m_s.windowExtX, m_s.viewportExtX) && ScaleFits(m_s.windowExtY, m_s.viewportExtY)) {
        SetWindowExtEx(dc, m_s.windowExtX, m_s.windowExtY, nullptr);
        SetViewportExtEx(dc, m_s.viewportExtX, m_s.viewportExtY, nullptr);
    } else {
        // One logical unit per device pixel, with logical y growing upward: a point 10 units above
        // the window origin lands 10 pixels above the viewport origin.
        SetWindowExtEx(dc, 1, -1, nullptr);
        SetViewportExtEx(dc, 1, 1, nullptr);
    }
}

// Computes the plot rectangle from the frame size and the label widths, then the origins from the
// plot rectangle, and leaves the mapping set in dc. Drawing and hit tests both use the values
// stored here, so this has to run before either of them.
void CcGraph::Layout(HWND wnd, HDC dc, int printing, TEXTMETRICA* tm)
{
    SetMapMode(dc, MM_ANISOTROPIC);
    RECT frame = {0, 0, 0, 0};
    if (printing == 1) {
        int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        // A printed page keeps a margin of one twentieth on each side: 2000 pixels of width give a
        // frame from 100 to 1900.
        frame = {w / 20, h / 20, w - w / 20, h - h / 20};
    } else if (!GetClientRect(wnd, &frame)) {
        frame = {0, 0, 0, 0};
    }
    m_frameWidth = Clamp(static_cast<long long>(frame.right) - frame.left);
    m_frameHeight = Clamp(static_cast<long long>(frame.bottom) - frame.top);

    // Cleared first, so that the metrics read as zeros if the call below fails.
    std::memset(tm, 0, sizeof(*tm));
    // The metrics come in logical units of the mapping that dc has at this point, before
    // ApplyMapping sets the graph's own.
    GetTextMetricsA(dc, tm);
    long long xchars = LabelChars(m_s.xMin, m_s.xMax, m_s.xPrecision, m_s.xExponent);
    long long ychars = LabelChars(m_s.yMin, m_s.yMax, m_s.yPrecision, m_s.yExponent);
    long long half = tm->tmMaxCharWidth / 2;
    // The x labels are centred on their marks, so only half of the last one reaches past the plot,
    // while the left margin below must hold whole y labels. With a maximum character width of 14
    // and 6 characters on both axes, the right margin is 7 * 6 / 2 + 15 = 36 and the left one 7 *
    // 6 + 15 = 57.
    m_s.plotRight = Clamp(frame.right - (half * xchars / 2 + 15));
    m_s.plotLeft = Clamp(frame.left + half * ychars + 15);
    m_s.plotTop = Clamp(frame.top + 2LL * tm->tmHeight + 3);
    m_s.plotBottom = Clamp(frame.bottom - 4LL * tm->tmHeight);

    float fx = CrossingFraction(m_s.xMin, m_s.xCross, m_s.xMax);
    float fy = CrossingFraction(m_s.yMin, m_s.yCross, m_s.yMax);
    double width = static_cast<double>(static_cast<long long>(m_s.plotRight) - m_s.plotLeft);
    double height = static_cast<double>(static_cast<long long>(m_s.plotBottom) - m_s.plotTop);
    // A plot from 57 to 457 with a fraction of 0.25 puts the origin at 57 + 100 = 157. The y
    // origin is counted up from the bottom edge, because device y grows downward.
    m_s.viewportOrgX = Shift(m_s.plotLeft, Truncate(width * fx, 0));
    m_s.viewportOrgY = Shift(m_s.plotBottom, -static_cast<long long>(Truncate(height * fy, 0)));
    // The window origin is the crossing in logical units and the viewport origin is the same point
    // in device pixels. Setting them as a pair is what puts the crossing in its place on the plot.
    m_s.windowOrgX = PixelX(m_s.xCross);
    m_s.windowOrgY = PixelY(m_s.yCross);
    ApplyMapping(dc);
}

void CcGraph::ClipToPlot(HDC dc) const
{
    // Clip regions are in device pixels and ignore the mapping, as the plot edges do. A region
    // leaves out its right and bottom edges, hence the extra 1 that keeps the last column and row
    // of the plot visible.
    HRGN plot = CreateRectRgn(m_s.plotLeft, m_s.plotTop, Shift(m_s.plotRight, 1), Shift(m_s.plotBottom, 1));
    if (!plot) return;
    // Narrows the caller's clip region (the callers restore it with the DC).
    ExtSelectClipRgn(dc, plot, RGN_AND);
    // GDI works with a copy of the region, so the handle can go at once.
    DeleteObject(plot);
}

CcCurve* CcGraph::SelectedCurve() const
{
    // Null stands for no curve list, no selection or an empty slot, so callers test the result
    // before use.
    if (!m_curves) return nullptr;
    int selected = m_curves->GetSelectedIndex();
    if (selected < 0) return nullptr;
    return static_cast<CcCurve*>(m_curves->GetAt(selected));
}

void CcGraph::DrawAxesAndTitles(HDC dc, const TEXTMETRICA& tm)
{
    const GraphSettingsFile& s = m_s;
    // The axis through the crossing is drawn only while the crossing lies within the limits; the
    // frame below is drawn in either case.
    if (s.xMin <= s.xCross && s.xCross <= s.xMax) Line(dc, PixelX(s.xCross), PixelY(s.yMin), PixelX(s.xCross), PixelY(s.yMax));
    if (s.yMin <= s.yCross && s.yCross <= s.yMax) Line(dc, PixelX(s.xMin), PixelY(s.yCross), PixelX(s.xMax), PixelY(s.yCross));
    MoveToEx(dc, PixelX(s.xMin), PixelY(s.yMin), nullptr);
    LineTo(dc, PixelX(s.xMin), PixelY(s.yMax));
    LineTo(dc, PixelX(s.xMax), PixelY(s.yMax));
    LineTo(dc, PixelX(s.xMax), PixelY(s.yMin));
    LineTo(dc, PixelX(s.xMin), PixelY(s.yMin));

    // The middle is found in double because the difference of two floats may exceed the float
    // range: limits of -3e38 and 3e38 are 6e38 apart.
    int middle = PixelX(graph_pixels::ToFloat(s.xMin + (static_cast<double>(s.xMax) - s.xMin) / 2));
    SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    // One text height beyond the plot edge leaves the row next to the plot to the y title. Layout
    // keeps two text heights and 3 pixels free at the top for these two rows.
    TextAt(dc, middle, Shift(PixelY(s.yMax), tm.tmHeight), s.graphTitle, sizeof(s.graphTitle));
    SetTextAlign(dc, TA_TOP | TA_CENTER);
    AxisTitle(dc, middle, Shift(PixelY(s.yMin), -static_cast<long long>(tm.tmHeight)), s.xTitle, s.xExponent);
    SetTextAlign(dc, TA_BOTTOM | TA_LEFT);
    AxisTitle(dc, PixelX(s.xMin), PixelY(s.yMax), s.yTitle, s.yExponent);
}

void CcGraph::DrawTicks(HDC dc, const TEXTMETRICA& tm, bool yAxis, HPEN solid, HPEN dotted)
{
    const GraphSettingsFile& s = m_s;
    long long majors = yAxis ? s.yMajorTicks : s.xMajorTicks;
    long long minors = yAxis ? s.yMinorTicks : s.xMinorTicks;
    // Only the value 1 turns a grid on; with other values the axis gets ticks.
    bool majorGrid = (yAxis ? s.yMajorGrid : s.xMajorGrid) == 1;
    bool minorGrid = (yAxis ? s.yMinorGrid : s.xMinorGrid) == 1;
    double vMin = yAxis ? s.yMin : s.xMin, vMax = yAxis ? s.yMax : s.xMax;
    int precision = yAxis ? s.yPrecision : s.xPrecision;
    double scale = std::pow(10.0, yAxis ? s.yExponent : s.xExponent);

    // No axis gets more marks than it has pixels on the plot and in the frame.
    long long extent = yAxis ? graph_pixels::Distance(s.plotBottom, s.plotTop)
                             : graph_pixels::Distance(s.plotRight, s.plotLeft);
    long long pixels = std::min<long long>(extent, std::max(0, yAxis ? m_frameHeight : m_frameWidth));
    majors = std::min(majors, pixels);
    // The marks include both limits, so fewer than two leave no interval, and majors - 1 is a
    // divisor below.
    if (majors < 2) return;
    // Minor marks are counted per interval. With 400 pixels and 5 major marks, each of the 4
    // intervals takes at most 400 / 4 - 1 = 99.
    minors = std::min(minors, pixels / (majors - 1) - 1);

    MarkAxis axis;
    axis.vertical = yAxis;
    if (yAxis) {
        axis.crossMin = PixelX(s.xMin);
        axis.crossCross = PixelX(s.xCross);
        axis.crossMax = PixelX(s.xMax);
        axis.crossInRange = s.xMin <= s.xCross && s.xCross <= s.xMax;
        SetTextAlign(dc, TA_RIGHT);
    } else {
        axis.crossMin = PixelY(s.yMin);
        axis.crossCross = PixelY(s.yCross);
        axis.crossMax = PixelY(s.yMax);
        axis.crossInRange = s.yMin <= s.yCross && s.yCross <= s.yMax;
        SetTextAlign(dc, TA_TOP | TA_CENTER);
    }

    // Steps and tick values in double: the range of two floats may be wider
    // than a float holds.
    double step = (vMax - vMin) / static_cast<double>(majors - 1);
    for (long long k = 0; k < majors; ++k) {
        // Computed from k each time instead of by adding up steps, so rounding errors do not
        // accumulate. Limits 0 and 100 with 5 marks give 0, 25, 50, 75 and 100.
        float v = graph_pixels::ToFloat(static_cast<double>(k) * step + vMin);
        int at = yAxis ? PixelY(v) : PixelX(v);
        // The longest finite double has 309 digits before the point, so sign, point and five
        // decimals bring a label to 316 characters at most.
        char label[512];
        std::snprintf(label, sizeof(label), LabelFormat(precision), v / scale);
        // The y labels are right-aligned and end 3 units before the axis; the shift by half a text
        // height centres them on their mark.
        if (yAxis)
            TextAt(dc, Shift(axis.crossMin, -3), Shift(at, tm.tmHeight / 2), label, sizeof(label));
        else
            TextAt(dc, at, Shift(axis.crossMin, -3), label, sizeof(label));
        SelectObject(dc, solid);
        axis.Mark(dc, at, 4, majorGrid);
        if (minors < 1) continue;
        SelectObject(dc, dotted);
        // Minor marks split the interval into minors + 1 parts: a step of 25 with 4 of them gives
        // marks 5 apart.
        double minorStep = step / static_cast<double>(minors + 1);
        for (long long j = 1; j <= minors; ++j) {
            double mv = v + static_cast<double>(j) * minorStep;
            // The last major mark sits on the maximum, so the minor marks that would follow it are
            // dropped here.
            if (!(mv > vMin && mv < vMax)) continue;
            axis.Mark(dc, yAxis ? PixelY(static_cast<float>(mv)) : PixelX(static_cast<float>(mv)), 2, minorGrid);
        }
        // Leaves the solid pen selected for whatever is drawn after the last mark.
        SelectObject(dc, solid);
    }
}

void CcGraph::DrawCurves(HDC dc)
{
    if (!m_curves) return;
    // Kept in the member because the loop compares each index with it to mark the selected curve.
    m_selectedCurve = m_curves->GetSelectedIndex();
    int count = m_curves->GetCount();
    for (int i = 0; i < count; ++i) {
        CcCurve* curve = static_cast<CcCurve*>(m_curves->GetAt(i));
        if (!curve) {
            MessageBeep(0);
            continue;
        }
        m_currentCurve = curve;
        int style = 0, colour = 0, width = 0;
        curve->GetAttributes(&style, &colour, &width);
        // Style 5 draws squares without a line. As a GDI pen style 5 is PS_NULL, which would leave
        // the squares without an outline, so a solid pen takes its place.
        HPEN pen = CreatePen(style == 5 ? PS_SOLID : style, width, static_cast<COLORREF>(colour));
        HGDIOBJ before = pen ? SelectObject(dc, pen) : nullptr;
        const float* points = curve->GetPoints();
        int n = curve->GetPointCount();
        if (points && n >= 1) {
            // The selected curve shows its points as squares in addition to its line.
            bool squares = style == 5 || i == m_selectedCurve;
            MoveToEx(dc, PixelX(points[0]), PixelY(points[1]), nullptr);
            // Points are stored as x, y pairs, so point j lies at 2 * j and 2 * j + 1 and the
            // array holds 2 * n floats.
            for (int j = 1; j < n && style != 5; ++j) LineTo(dc, PixelX(points[2 * j]), PixelY(points[2 * j + 1]));
            for (int j = 0; j < n && squares; ++j) {
                int x = PixelX(points[2 * j]), y = PixelY(points[2 * j + 1]);
                Rectangle(dc, Shift(x, -2), Shift(y, -2), Shift(x, 2), Shift(y, 2));
            }
        }
        // The pen must be out of the DC before it is deleted, as GDI does not delete a selected
        // pen.
        if (before) SelectObject(dc, before);
        if (pen) DeleteObject(pen);
    }
}

int CcGraph::Draw(HWND wnd, HDC dc, int printing)
{
    HPEN solid = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    int saved = SaveDC(dc);
    // The page outline is drawn before Layout changes the mapping, so it uses the coordinates the
    // caller set up.
    if (printing == 1) Rectangle(dc, 0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    TEXTMETRICA tm;
    Layout(wnd, dc, printing, &tm);
    SelectObject(dc, solid);
    SetBkMode(dc, TRANSPARENT);
    DrawAxesAndTitles(dc, tm);
    DrawTicks(dc, tm, true, solid, dotted);
    DrawTicks(dc, tm, false, solid, dotted);
    // Clipping starts only now, because titles and labels lie outside the plot; curves must not
    // run over them.
    ClipToPlot(dc);
    DrawCurves(dc);
    // Restoring also puts the caller's pen back, which frees both pens for deletion.
    if (saved) RestoreDC(dc, saved);
    DeleteObject(solid);
    DeleteObject(dotted);
    return CC_OK;
}

template <class DrawFn>
void CcGraph::InPlot(HWND wnd, HDC dc, int printing, DrawFn draw)
{
    // Runs the same layout as Draw, so that marks and lines fall on the curves already drawn for
    // the same window or page.
    int saved = SaveDC(dc);
    TEXTMETRICA tm;
    Layout(wnd, dc, printing, &tm);
    ClipToPlot(dc);
    // A return inside the callback leaves only the callback, so the DC is still restored below.
    draw();
    if (saved) RestoreDC(dc, saved);
}

int CcGraph::DrawBPMarks(HWND wnd, HDC dc, int* indexes, int count, int printing)
{
    InPlot(wnd, dc, printing, [&] {
        CcCurve* curve = SelectedCurve();
        const float* points = curve ? curve->GetPoints() : nullptr;
        int n = curve ? curve->GetPointCount() : 0;
        if (!points || !indexes) return;
        for (int k = 0; k < count; ++k) {
            int i = indexes[k];
            // Indexes that the selected curve does not have are skipped and the rest are still
            // marked.
            if (i < 0 || i >= n) continue;
            int x = PixelX(points[2 * i]), y = PixelY(points[2 * i + 1]);
            // These squares reach 5 units each way, against 2 for those of DrawCurves, so they
            // stay visible around them.
            Rectangle(dc, Shift(x, -5), Shift(y, -5), Shift(x, 5), Shift(y, 5));
        }
    });
    return CC_OK;
}

int CcGraph::DrawPolyline(HWND wnd, HDC dc, float* points, int count, int printing)
{
    InPlot(wnd, dc, printing, [&] {
        if (!points || count < 1) return;
        MoveToEx(dc, PixelX(points[0]), PixelY(points[1]), nullptr);
        for (int j = 1; j < count; ++j) LineTo(dc, PixelX(points[2 * j]), PixelY(points[2 * j + 1]));
    });
    return CC_OK;
}
