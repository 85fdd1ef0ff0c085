/*
 * Configures the shared contour as a closed free-hand outline and supplies its own point mapping,
 * which aims at pixel centres in enlarged views.
 */
#include "CcRoiFreeHand.h"

namespace {
const CcRoiContour::Traits kTraits = {CC_ROI_FREEHAND, true, true, true};
}

CcRoiFreeHand::CcRoiFreeHand() : CcRoiContour(kTraits) {}

CcRoiFreeHand::~CcRoiFreeHand()
{
    // Has to run here: from the base destructor, virtual calls would no longer reach this class's
    // MapPoint.
    AbandonTrack();
}

POINT CcRoiFreeHand::MapPoint(const Mapper& map, int x, int y) const
{
    const double fx = x, fy = y;
    POINT p = {0, 0};
    if (!map.toRect) {
        const View& v = map.view;
        if (v.scroll && v.zoom == 1) {
            p.x = WindowCoord(fx - v.xs);
            p.y = WindowCoord(static_cast<double>(v.H) - fy - v.ys - 1);
        } else if (v.scroll) {
            // The half moves the vertex to the middle of its enlarged pixel: fx 3, xs 1 and zoom 4
            // give 2.5 * 4 = 10, midway between 8 and 12.
            p.x = WindowCoord((fx - v.xs + 0.5) * v.zoom);
            p.y = WindowCoord((v.H - fy - v.ys + 0.5) * v.zoom);
        } else {
            p.x = WindowCoord((fx + 0.5) * v.Rc / v.W);
            p.y = WindowCoord((v.Bc - 1) - (fy + 0.5) * (v.Bc / v.H));
        }
        return p;
    }
    const DestView& d = map.dest;
    if (d.scroll && d.zoom == 1) {
        p.x = WindowCoord(static_cast<double>(d.L) + fx - d.xs);
        p.y = WindowCoord(static_cast<double>(d.T) + d.H - fy - d.ys - 1);
    } else if (d.scroll) {
        p.x = WindowCoord(d.L + (fx - d.xs + 0.5) * d.zoom);
        p.y = WindowCoord(d.T + (d.H - fy - d.ys + 0.5) * d.zoom);
    } else {
        p.x = WindowCoord(d.L + static_cast<double>(Trunc((fx - d.xs + 0.5) * d.sx)));
        p.y = WindowCoord(d.T + static_cast<double>(Trunc((d.H - fy - d.ys + 0.5) * d.sy)));
    }
    return p;
}
