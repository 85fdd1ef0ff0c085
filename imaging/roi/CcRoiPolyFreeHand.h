// The closed polygon drawn click by click: a vertex at each click, joined back
// to the first one when the track ends.
#pragma once
#include "CcRoiContour.h"

class CcRoiPolyFreeHand : public CcRoiContour {
public:
    CcRoiPolyFreeHand();
};
