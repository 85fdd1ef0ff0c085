// The closed free-hand outline: a vertex at every mouse move, joined back to
// the first one when the track ends, drawn through pixel centres.
#pragma once
#include "CcRoiContour.h"

class CcRoiFreeHand : public CcRoiContour {
public:
    CcRoiFreeHand();
    // A running track's band goes through this class's mapping.
    ~CcRoiFreeHand() override;

protected:
    // Points are drawn through the centres of their pixels.
    POINT MapPoint(const Mapper& map, int x, int y) const override;
};
