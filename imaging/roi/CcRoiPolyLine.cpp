/*
 * Configures the shared contour as an open polyline with unsorted rows.
 */
#include "CcRoiPolyLine.h"

namespace {
const CcRoiContour::Traits kTraits = {CC_ROI_POLYLINE, false, false, false};
}

CcRoiPolyLine::CcRoiPolyLine() : CcRoiContour(kTraits) {}
