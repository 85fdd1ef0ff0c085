// Helpers of the contour tests: the four kinds by code, a scene of a visible
// window over an image, tracks given in image coordinates, the point list.
#pragma once
#include "RoiTestUtil.h"
#include <ostream>
#include "CcRoiFreeHand.h"
#include "CcRoiFreeHandLine.h"
#include "CcRoiPolyFreeHand.h"
#include "CcRoiPolyLine.h"

const int kContourKinds[] = {CC_ROI_POLYFREEHAND, CC_ROI_FREEHAND, CC_ROI_POLYLINE, CC_ROI_FREEHANDLINE};

inline std::unique_ptr<CcRoiContour> MakeContour(int kind)
{
    switch (kind) {
    case CC_ROI_POLYFREEHAND: return std::make_unique<CcRoiPolyFreeHand>();
    case CC_ROI_FREEHAND: return std::make_unique<CcRoiFreeHand>();
    case CC_ROI_POLYLINE: return std::make_unique<CcRoiPolyLine>();
    default: return std::make_unique<CcRoiFreeHandLine>();
    }
}

inline bool IsClosedKind(int kind) { return kind == CC_ROI_POLYFREEHAND || kind == CC_ROI_FREEHAND; }

// A 200 x 100 client area over an image 100 high and 200 wide, shown 1:1:
// image (x, y) is window (x, kH - y).
struct ContourScene {
    static const int kH = 99;
    TestWindow win{200, 100};
    std::unique_ptr<CcGrayImage256> img = MakeImage(100, 200);
    HWND Wnd() const { return win.Handle(); }
};

// One mouse event in image coordinates; flag is the add-point flag of a move.
struct Step {
    int x, y, flag;
};

// Presses at the first step, moves through the middle ones, releases at the
// last; the answer of EndTrack. With a log, writes the events in window
// coordinates (B, T, E lines).
inline int DrawContour(ContourScene& s, CcRoi& roi, const std::vector<Step>& steps, std::ostream* log = nullptr)
{
    const int H = ContourScene::kH;
    EXPECT_GE(steps.size(), 2u);
    if (steps.size() < 2) return CC_ERROR;
    if (log) *log << "B " << steps[0].x << ' ' << H - steps[0].y << '\n';
    EXPECT_EQ(CC_OK, roi.BeginTrack(s.Wnd(), 0, 0, CC_DISPLAY_SCROLL, s.img.get(), steps[0].x, H - steps[0].y,
                                    CC_TRACK_NEW, nullptr, 1));
    for (size_t i = 1; i + 1 < steps.size(); ++i) {
        if (log) *log << "T " << steps[i].x << ' ' << H - steps[i].y << ' ' << steps[i].flag << '\n';
        EXPECT_EQ(CC_OK, roi.Track(s.Wnd(), 0, 0, CC_DISPLAY_SCROLL, s.img.get(), steps[i].x, H - steps[i].y,
                                   steps[i].flag));
    }
    if (log) *log << "E " << steps.back().x << ' ' << H - steps.back().y << '\n';
    return roi.EndTrack(s.Wnd(), 0, 0, CC_DISPLAY_SCROLL, s.img.get(), steps.back().x, H - steps.back().y);
}

// The point list as x, y, x, y, ...
inline std::vector<int> PointsOf(CcRoi& roi)
{
    const stImageFreeHand* rec = static_cast<const stImageFreeHand*>(roi.GetData());
    std::vector<int> v;
    for (int i = 0; rec && rec->points && i < rec->count; ++i) {
        v.push_back(rec->points[i].x);
        v.push_back(rec->points[i].y);
    }
    return v;
}

// Sets a point list given as x, y, x, y, ...
inline int SetPoints(CcRoi& roi, const std::vector<int>& xy)
{
    std::vector<stPOINTS> pts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) pts.push_back({xy[i], xy[i + 1]});
    stImageFreeHand rec = {0, 0, 0, static_cast<int>(pts.size()), pts.data(), nullptr};
    return roi.SetData(&rec);
}

inline std::vector<int> Four(const int* p) { return p ? std::vector<int>(p, p + 4) : std::vector<int>(); }
