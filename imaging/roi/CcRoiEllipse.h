// The axis-parallel ellipse inscribed in a box: four handles, spans from the
// ellipse equation in single precision.
#pragma once
#include "CcRoiBox.h"

class CcRoiEllipse : public CcRoiBox {
public:
    CcRoiEllipse();

    int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                int zoom) override;
    int* GetColumnSpan(int x, int* count) override;
    int* GetRowSpan(int y, int* count) override;

    // trunc(v + 0.5).
    static int Round(double v);

private:
    // The span of row at (row) or column at.
    int* AxisSpan(bool row, int at, int* count);
    // The values from lo to hi of a span solved for one row (or column):
    // centre c and radius r on the solved axis, c2 and r2 their squares,
    // d the offset from the other axis's centre, q its radius squared.
    int* Solve(float c, float c2, float r2, double d, float q, int* count);
};
