// Hit tests, value conversion and break-point editing of a graph, all against
// the mapping of its last layout.
#include "CcGraph.h"
#include "CcMessageBox.h"
#include "GraphPixels.h"
#include <cstdio>
#include <cstring>

using graph_pixels::Distance;

// Converts a copy of the point under the graph's stored mapping; saving and restoring the DC
// leaves the caller's own mapping as it was.
POINT CcGraph::DeviceToLogical(HDC dc, const POINT& device) const
{
    POINT p = device;
    int saved = SaveDC(dc);
    ApplyMapping(dc);
    DPtoLP(dc, &p, 1);
    if (saved) RestoreDC(dc, saved);
    return p;
}

// The first match wins, in order of curves and then of points, so of overlapping points the one on
// the earlier curve is taken. A hit changes the selection of both the point and the curve.
int CcGraph::HitTest(HDC dc, POINT* point, HitRule rule)
{
    if (!m_curves || !point) return -1;
    POINT at = DeviceToLogical(dc, *point);
    int count = m_curves->GetCount();
    for (int i = 0; i < count; ++i) {
        CcCurve* curve = static_cast<CcCurve*>(m_curves->GetAt(i));
        if (!curve) {
            CcMessageBox(GetFocus(), "Null Curve in 'IsCursorOnBP'", "Graph Error", MB_OK);
            continue;
        }
        const float* points = curve->GetPoints();
        int n = points ? curve->GetPointCount() : 0;
        for (int j = 0; j < n; ++j) {
            // PixelX and the converted cursor are both in logical units, so the tolerance is too:
            // a distance of 4 hits and 5 misses.
            bool nearX = Distance(PixelX(points[2 * j]), at.x) < 5;
            bool nearY = Distance(PixelY(points[2 * j + 1]), at.y) < 5;
            bool hit = rule == kHitX ? nearX : rule == kHitY ? nearY : nearX && nearY;
            if (hit) {
                // The point index means something only together with its curve, so both are
                // selected at once; SelectedPointCurve later reads them as a pair.
                m_selectedBP = j;
                m_curves->Select(i);
                return j;
            }
            // A search that ends without a hit thus leaves no point selected, provided there was a
            // point to test.
            m_selectedBP = -1;
        }
    }
    return -1;
}

int CcGraph::IsCursorOnBP(HDC dc, POINT* point)
{
    return HitTest(dc, point, kHitBoth);
}

int CcGraph::IsCursorOnBPX(HDC dc, POINT* point)
{
    return HitTest(dc, point, kHitX);
}

int CcGraph::IsCursorOnBPY(HDC dc, POINT* point)
{
    return HitTest(dc, point, kHitY);
}

int CcGraph::IsCursorOnSelectedBP(HDC dc, POINT* point)
{
    // Only the selected curve is searched, so a point of another curve lying on top cannot take
    // over the selection.
    CcCurve* curve = SelectedCurve();
    if (!curve || !point) return -1;
    POINT at = DeviceToLogical(dc, *point);
    const float* points = curve->GetPoints();
    int n = points ? curve->GetPointCount() : 0;
    for (int j = 0; j < n; ++j) {
        if (Distance(PixelX(points[2 * j]), at.x) < 5 && Distance(PixelY(points[2 * j + 1]), at.y) < 5) {
            m_selectedBP = j;
            return j;
        }
        m_selectedBP = -1;
    }
    return -1;
}

int CcGraph::IsCursorOnOrigin(HDC, POINT* point)
{
    if (!point) return 0;
    // The viewport origin is in device pixels like the cursor, so no conversion and no DC are
    // needed. A distance of 9 on both axes still counts as a hit.
    return Distance(point->x, m_s.viewportOrgX) <= 9 && Distance(point->y, m_s.viewportOrgY) <= 9 ? 1 : 0;
}

int CcGraph::MoveOrigin(POINT* point)
{
    if (!point) return CC_ERROR;
    // Moves only the viewport origin, in device pixels. ApplyMapping uses it until the next Layout
    // computes the origin again.
    m_s.viewportOrgX = point->x;
    m_s.viewportOrgY = point->y;
    return CC_OK;
}

int CcGraph::CursorToValue(HDC dc, POINT* point, POINT* logical, float values[2])
{
    if (!point) return CC_ERROR;
    POINT at = DeviceToLogical(dc, *point);
    // Either output may be null when the caller wants only the other one.
    if (logical) *logical = at;
    if (values) {
        values[0] = PixelToValue(m_s.plotRight, m_s.plotLeft, m_s.xMin, m_s.xMax, at.x);
        values[1] = PixelToValue(m_s.plotBottom, m_s.plotTop, m_s.yMin, m_s.yMax, at.y);
    }
    return CC_OK;
}

CcCurve* CcGraph::SelectedPointCurve() const
{
    if (m_selectedBP < 0) return nullptr;
    CcCurve* curve = SelectedCurve();
    // The index is checked against the curve selected now, since the selection or its point count
    // may have changed after the hit test. The methods that edit a point rely on this check for
    // their array access.
    if (!curve || !curve->GetPoints() || m_selectedBP >= curve->GetPointCount()) return nullptr;
    return curve;
}

int CcGraph::MoveSelectedBP(HDC dc, POINT* point)
{
    CcCurve* curve = SelectedPointCurve();
    if (!curve || !point) return CC_ERROR;
    float values[2];
    // CursorToValue fails only on a null point, which is ruled out above, so both values are set
    // here.
    CursorToValue(dc, point, nullptr, values);
    // The curve's own array is changed in place; nothing is redrawn here.
    curve->GetPoints()[2 * m_selectedBP] = values[0];
    curve->GetPoints()[2 * m_selectedBP + 1] = values[1];
    return CC_OK;
}

int CcGraph::SetSelectedBP(float x, float y)
{
    CcCurve* curve = SelectedPointCurve();
    if (!curve) return CC_ERROR;
    curve->GetPoints()[2 * m_selectedBP] = x;
    curve->GetPoints()[2 * m_selectedBP + 1] = y;
    return CC_OK;
}

int CcGraph::GetSelectedBP(float* x, float* y)
{
    CcCurve* curve = SelectedPointCurve();
    if (!curve) return CC_ERROR;
    if (x) *x = curve->GetPoints()[2 * m_selectedBP];
    if (y) *y = curve->GetPoints()[2 * m_selectedBP + 1];
    return CC_OK;
}

int CcGraph::ShowCurveInfo()
{
    if (!m_curves) return CC_ERROR;
    char text[800] = "";
    size_t used = 0;
    int count = m_curves->GetCount();
    for (int i = 0; i < count; ++i) {
        CcCurve* curve = static_cast<CcCurve*>(m_curves->GetAt(i));
        char line[160];
        int n = std::snprintf(line, sizeof(line), "%d: Class==%p, DataAddr=%p, #pts=%d \n", i,
                              static_cast<void*>(curve), curve ? static_cast<void*>(curve->GetPoints()) : nullptr,
                              curve ? curve->GetPointCount() : -1);
        // A line goes in whole or the list ends. The test leaves one byte for the terminator: with
        // 790 bytes used, a line of 9 characters fits and one of 10 does not.
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof(text)) break;
        // The extra byte copies the terminator, which the next line then overwrites, so the text
        // is a complete string after each curve.
        std::memcpy(text + used, line, static_cast<size_t>(n) + 1);
        used += static_cast<size_t>(n);
    }
    CcMessageBox(GetFocus(), text, "Curve Information", MB_OK);
    return CC_OK;
}
