// The axis-parallel rectangle ROI: eight handles, full-row spans.
#pragma once
#include "CcRoiBox.h"

class CcRoiRect : public CcRoiBox {
public:
    CcRoiRect();

    int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                int zoom) override;
    int* GetColumnSpan(int x, int* count) override;
    int* GetRowSpan(int y, int* count) override;
};
