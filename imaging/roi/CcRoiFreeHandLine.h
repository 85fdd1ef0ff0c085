// The open free-hand line: a vertex at every mouse move.
#pragma once
#include "CcRoiContour.h"

class CcRoiFreeHandLine : public CcRoiContour {
public:
    CcRoiFreeHandLine();
};
