// A curve of a graph: a pen and a caller-owned array of break points.
#pragma once
#include "CcObject.h"

class CcCurve : public CcObject {
public:
    CcCurve();

    int SetAttributes(int style, int colour, int width);
    int GetAttributes(int* style, int* colour, int* width) const;
    // points: count pairs (x, y) in graph units, owned by the caller.
    int SetPoints(float* points, int count);
    float* GetPoints() const { return m_points; }
    int GetPointCount() const { return m_count; }

private:
    COLORREF m_colour;
    int m_style;  // pen style 0..4, or 5 for point marks without lines
    int m_width;
    int m_count;
    float* m_points;
};
