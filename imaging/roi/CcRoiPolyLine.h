// The open polyline drawn click by click; its rows list the pixels in the
// order the line visits them.
#pragma once
#include "CcRoiContour.h"

class CcRoiPolyLine : public CcRoiContour {
public:
    CcRoiPolyLine();
};
