/*
 * Configures the shared contour as a closed polygon built by clicks.
 */
#include "CcRoiPolyFreeHand.h"

namespace {
const CcRoiContour::Traits kTraits = {CC_ROI_POLYFREEHAND, true, false, true};
}

CcRoiPolyFreeHand::CcRoiPolyFreeHand() : CcRoiContour(kTraits) {}
