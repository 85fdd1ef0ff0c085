/*
 * Configures the shared contour as an open line drawn free-hand.
 */
#include "CcRoiFreeHandLine.h"

namespace {
const CcRoiContour::Traits kTraits = {CC_ROI_FREEHANDLINE, false, true, true};
}

CcRoiFreeHandLine::CcRoiFreeHandLine() : CcRoiContour(kTraits) {}
