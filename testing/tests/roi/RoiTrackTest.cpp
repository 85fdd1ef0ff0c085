// Mouse tracks with synthetic mouse points over a visible window: the
// geometry each track leaves, the capture and cursor clip while it runs and
// after, refused starts, and the rubber band that erases itself.
#include "RoiTestUtil.h"
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiFreeHand.h"
#include "CcRoiFreeHandLine.h"
#include "CcRoiPolyFreeHand.h"
#include "CcRoiPolyLine.h"
#include "CcRoiRect.h"
#include "ImportPatch.h"

namespace {

// A 200 x 100 client area over an image 100 high and 200 wide (H = 99), zoom 1.
struct Scene {
    TestWindow win{200, 100};
    std::unique_ptr<CcGrayImage256> img = MakeImage(100, 200);
    HWND Wnd() const { return win.Handle(); }
};

struct Move {
    int x, y;
};

// Runs one track: press at the first point, Track at the middle ones,
// release at the last. Checks the capture while it runs and after.
void RunTrack(Scene& s, CcRoi& roi, int trackMode, const std::vector<Move>& path, CcRoi* other = nullptr)
{
    ASSERT_GE(path.size(), 2u);
    ASSERT_EQ(CC_OK, roi.BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), path[0].x, path[0].y, trackMode, other, 1));
    EXPECT_EQ(s.Wnd(), GetCapture());
    for (size_t i = 1; i + 1 < path.size(); ++i)
        EXPECT_EQ(CC_OK, roi.Track(s.Wnd(), 0, 0, 1, s.img.get(), path[i].x, path[i].y, 0));
    EXPECT_EQ(CC_OK, roi.EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), path.back().x, path.back().y));
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(CC_ERROR, roi.Track(s.Wnd(), 0, 0, 1, s.img.get(), 1, 1, 0));
    EXPECT_EQ(CC_ERROR, roi.EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 1, 1));
}

// A shape of each kind in the middle of the 200 x 100 window (zigzag
// contours).
std::unique_ptr<CcRoi> MakeShape(int kind)
{
    static const stPOINTS zigzag[] = {{30, 70}, {60, 40}, {90, 70}, {120, 40}, {150, 65}};
    std::unique_ptr<CcRoi> roi;
    const stImageBox box = {40, 75, 120, 30};
    const stImageLine seg = {40, 30, 130, 80};
    const stSubPixelImagePoint at = {70.0f, 50.0f};
    stImageFreeHand contour = {0, 0, 0, 5, const_cast<stPOINTS*>(zigzag), nullptr};
    const void* rec = &box;
    switch (kind) {
    case CC_ROI_RECT: roi = std::make_unique<CcRoiRect>(); break;
    case CC_ROI_ELLIPSE: roi = std::make_unique<CcRoiEllipse>(); break;
    case CC_ROI_LINE: roi = std::make_unique<CcRoiLine>(); rec = &seg; break;
    case CC_ROI_POINT: roi = std::make_unique<CcRoiPoint>(); rec = &at; break;
    case CC_ROI_POLYFREEHAND: roi = std::make_unique<CcRoiPolyFreeHand>(); rec = &contour; break;
    case CC_ROI_FREEHAND: roi = std::make_unique<CcRoiFreeHand>(); rec = &contour; break;
    case CC_ROI_POLYLINE: roi = std::make_unique<CcRoiPolyLine>(); rec = &contour; break;
    default: roi = std::make_unique<CcRoiFreeHandLine>(); rec = &contour; break;
    }
    EXPECT_EQ(CC_OK, roi->SetData(rec));
    return roi;
}

const int kEveryKind[] = {CC_ROI_RECT,         CC_ROI_ELLIPSE,  CC_ROI_LINE,     CC_ROI_POINT,
                          CC_ROI_POLYFREEHAND, CC_ROI_FREEHAND, CC_ROI_POLYLINE, CC_ROI_FREEHANDLINE};

bool IsContour(int kind)
{
    return kind == CC_ROI_POLYFREEHAND || kind == CC_ROI_FREEHAND || kind == CC_ROI_POLYLINE ||
           kind == CC_ROI_FREEHANDLINE;
}

std::vector<int> Four(const int* p) { return std::vector<int>(p, p + 4); }

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<int> Sides(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Paints a 200 x 100 client area with cells of many colours, so that any
// pixel a band leaves behind shows.
void PaintCells(HWND wnd)
{
    FillCells(wnd, 200, 100, [](int x, int y) { return RGB(x, y * 2, (x * 5 + y) & 255); });
}

// The window device contexts the library takes and gives back while it lives.
struct DcCounter {
    static inline int taken = 0, given = 0;
    static inline HDC(WINAPI* realGet)(HWND) = nullptr;
    static inline int(WINAPI* realRelease)(HWND, HDC) = nullptr;
    static HDC WINAPI Get(HWND w)
    {
        ++taken;
        return realGet(w);
    }
    static int WINAPI Release(HWND w, HDC dc)
    {
        ++given;
        return realRelease(w, dc);
    }
    host::ImportPatch get{"user32.dll", "GetDC", reinterpret_cast<void*>(&Get)};
    host::ImportPatch release{"user32.dll", "ReleaseDC", reinterpret_cast<void*>(&Release)};
    DcCounter()
    {
        realGet = reinterpret_cast<HDC(WINAPI*)(HWND)>(get.Original());
        realRelease = reinterpret_cast<int(WINAPI*)(HWND, HDC)>(release.Original());
        taken = given = 0;
    }
};

// The rectangles handed to ClipCursor while it lives, before the system
// fits them to the screen.
struct ClipRecorder {
    static inline std::vector<RECT> clips;
    static inline BOOL(WINAPI* real)(const RECT*) = nullptr;
    static BOOL WINAPI Clip(const RECT* r)
    {
        if (r) clips.push_back(*r);
        return real(r);
    }
    host::ImportPatch hook{"user32.dll", "ClipCursor", reinterpret_cast<void*>(&Clip)};
    ClipRecorder()
    {
        real = reinterpret_cast<BOOL(WINAPI*)(const RECT*)>(hook.Original());
        clips.clear();
    }
};

} // namespace

TEST(RoiTrack, RectangleTracksEndNormalAndGrowNewOnes)
{
    Scene s;
    const struct {
        const char* what;
        stImageRect start;
        int mode;
        std::vector<Move> path;
        std::vector<int> window, record;
    } cases[] = {
        {"click", {0, 0, 0, 0}, CC_TRACK_NEW, {{100, 50}, {100, 50}}, {100, 50, 101, 51}, {100, 49, 101, 48}},
        {"drag", {0, 0, 0, 0}, CC_TRACK_NEW, {{10, 10}, {40, 30}, {40, 30}}, {10, 10, 41, 31}, {10, 89, 41, 68}},
        {"drag up-left", {0, 0, 0, 0}, CC_TRACK_NEW, {{40, 30}, {10, 10}, {10, 10}}, {11, 11, 40, 30}, {11, 88, 40, 69}},
        {"release off the last move", {0, 0, 0, 0}, CC_TRACK_NEW, {{10, 10}, {40, 30}, {45, 33}}, {10, 10, 40, 30},
         {10, 89, 40, 69}},
        {"move", {10, 89, 41, 68}, CC_TRACK_MOVE, {{20, 20}, {25, 22}, {30, 25}}, {20, 15, 51, 36}, {20, 84, 51, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CcRoiRect r;
        r.SetData(&c.start);
        RunTrack(s, r, c.mode, c.path);
        EXPECT_EQ(c.record, Four(r.GetRect()));
        EXPECT_EQ(c.window, Four(r.ToWindow(s.Wnd(), 0, 0, 1, s.img.get(), 1)));
    }
}

TEST(RoiTrack, ResizeMovesTheHandleOfTheLastHit)
{
    Scene s;
    const stImageRect start = {10, 89, 41, 68};   // window {10, 10, 41, 31}
    const struct {
        Move grab;
        int code;
        Move to;
        std::vector<int> record;
    } cases[] = {
        {{41, 31}, CC_HIT_BOTTOMRIGHT, {50, 40}, {10, 89, 50, 59}},
        {{10, 10}, CC_HIT_TOPLEFT, {5, 2}, {5, 97, 41, 68}},
        {{25, 10}, CC_HIT_TOP, {29, 4}, {10, 95, 41, 68}},
        {{41, 20}, CC_HIT_RIGHT, {60, 25}, {10, 89, 60, 68}},
        {{10, 31}, CC_HIT_BOTTOMLEFT, {2, 35}, {2, 89, 41, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CcRoiRect r;
        r.SetData(&start);
        ASSERT_EQ(c.code, r.HitTest(s.Wnd(), 0, 0, 1, s.img.get(), c.grab.x, c.grab.y, 1));
        RunTrack(s, r, CC_TRACK_RESIZE, {c.grab, c.to});
        EXPECT_EQ(c.record, Four(r.GetRect()));
    }
    // The ellipse's handles: the right one.
    CcRoiEllipse e;
    const stImageEllipse oval = {10, 89, 40, 69};   // window {10, 10, 40, 30}
    e.SetData(&oval);
    ASSERT_EQ(CC_HIT_RIGHT, e.HitTest(s.Wnd(), 0, 0, 1, s.img.get(), 40, 20, 1));
    RunTrack(s, e, CC_TRACK_RESIZE, {{40, 20}, {45, 22}, {50, 20}});
    EXPECT_EQ(std::vector<int>({10, 89, 50, 69}), Four(e.GetRect()));
    // Grabbed inside after a handle: the last hit is the inside (0), and a
    // resize moves no side.
    ASSERT_EQ(CC_HIT_RIGHT, e.HitTest(s.Wnd(), 0, 0, 1, s.img.get(), 50, 20, 1));
    ASSERT_EQ(CC_HIT_INSIDE, e.HitTest(s.Wnd(), 0, 0, 1, s.img.get(), 30, 20, 1));
    RunTrack(s, e, CC_TRACK_RESIZE, {{30, 20}, {36, 24}, {40, 26}});
    EXPECT_EQ(std::vector<int>({10, 89, 50, 69}), Four(e.GetRect()));
    // The line's first end point.
    CcRoiLine l;
    const stImageLine seg = {10, 59, 50, 79};   // window (10, 40) - (50, 20)
    l.SetData(&seg);
    ASSERT_EQ(CC_HIT_TOPLEFT, l.HitTest(s.Wnd(), 0, 0, 1, s.img.get(), 10, 40, 1));
    RunTrack(s, l, CC_TRACK_RESIZE, {{10, 40}, {0, 45}});
    EXPECT_EQ(std::vector<int>({0, 54, 50, 79}), Four(l.GetRect()));
}

TEST(RoiTrack, LineAndEllipseTracks)
{
    Scene s;
    const struct {
        const char* what;
        std::vector<Move> path;
        std::vector<int> record;
    } lines[] = {
        {"right to left", {{50, 20}, {30, 30}, {10, 40}}, {10, 59, 50, 79}},
        {"vertical upwards", {{30, 60}, {30, 10}}, {30, 89, 30, 39}},
        {"past the top edge", {{20, 50}, {60, -20}}, {20, 49, 60, 119}},   // y2 is only kept >= 0
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.what);
        CcRoiLine l;
        RunTrack(s, l, CC_TRACK_NEW, c.path);
        EXPECT_EQ(c.record, Four(l.GetRect()));
    }
    const struct {
        const char* what;
        std::vector<Move> path;
        std::vector<int> record;
    } ellipses[] = {
        {"click", {{100, 50}, {100, 50}}, {100, 49, 100, 49}},
        {"drag", {{10, 10}, {40, 30}}, {10, 89, 40, 69}},
        {"drag up-left", {{40, 30}, {20, 20}, {10, 10}}, {10, 89, 40, 69}},
    };
    for (const auto& c : ellipses) {
        SCOPED_TRACE(c.what);
        CcRoiEllipse e;
        RunTrack(s, e, CC_TRACK_NEW, c.path);
        EXPECT_EQ(c.record, Four(e.GetRect()));
    }
}

TEST(RoiTrack, PointFollowsTheMouseAndResizeMovesIt)
{
    Scene s;
    CcRoiPoint p;
    RunTrack(s, p, CC_TRACK_NEW, {{30, 40}, {35, 45}, {50, 60}});
    EXPECT_EQ(std::vector<int>({50, 39, 50, 39}), Four(p.GetRect()));
    RunTrack(s, p, CC_TRACK_RESIZE, {{50, 60}, {55, 60}, {60, 62}});
    EXPECT_EQ(std::vector<int>({60, 37, 60, 37}), Four(p.GetRect()));
    CcRoiPoint other;
    const stSubPixelImagePoint at = {10.0f, 89.0f};
    other.SetData(&at);
    RunTrack(s, p, CC_TRACK_COPY, {{0, 0}, {20, 80}}, &other);
    EXPECT_EQ(std::vector<int>({20, 19, 20, 19}), Four(p.GetRect()));
}

TEST(RoiTrack, CopyStartsFromAnotherOfTheSameKind)
{
    Scene s;
    CcRoiRect other, r;
    const stImageRect rec = {50, 80, 70, 60};   // window {50, 19, 70, 39}
    other.SetData(&rec);
    RunTrack(s, r, CC_TRACK_COPY, {{55, 25}, {65, 30}}, &other);
    EXPECT_EQ(std::vector<int>({60, 75, 80, 55}), Four(r.GetRect()));
    EXPECT_EQ(std::vector<int>({50, 80, 70, 60}), Four(other.GetRect()));
    CcRoiLine otherLine, l;
    const stImageLine seg = {5, 50, 25, 60};
    otherLine.SetData(&seg);
    RunTrack(s, l, CC_TRACK_COPY, {{0, 0}, {3, -2}}, &otherLine);
    EXPECT_EQ(std::vector<int>({8, 52, 28, 62}), Four(l.GetRect()));
}

TEST(RoiTrack, RefusedStartsHoldNothing)
{
    Scene s;
    RECT free;
    GetClipCursor(&free);
    auto rois = AllKinds();
    CcRoiRect otherRect;
    CcRoiPoint otherPoint;
    for (auto& roi : rois) {
        SCOPED_TRACE(roi->GetNamePtr());
        const stImageRect rec = {3, 9, 7, 2};
        roi->SetData(&rec);
        std::vector<int> before = Four(roi->GetRect());
        CcRoi* foreign = roi->GetKind() == CC_ROI_POINT ? static_cast<CcRoi*>(&otherRect) : &otherPoint;
        const struct {
            int mode;
            CcRoi* other;
        } refused[] = {{CC_TRACK_COPY, nullptr}, {CC_TRACK_COPY, foreign}, {4, nullptr}, {-1, nullptr}};
        for (const auto& c : refused) {
            EXPECT_EQ(CC_ERROR, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, c.mode, c.other, 1)) << c.mode;
            EXPECT_EQ(nullptr, GetCapture());
            RECT clip;
            GetClipCursor(&clip);
            EXPECT_TRUE(SameRect(free, clip));
            EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 30, 30, 1));
            EXPECT_EQ(CC_ERROR, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 30, 30));
            EXPECT_EQ(before, Four(roi->GetRect()));
        }
    }
}

TEST(RoiTrack, CursorClipWhileTrackingAndNoneAfter)
{
    Scene s;
    RECT free;
    GetClipCursor(&free);
    const RECT client = ScreenClient(s.Wnd());
    // Moving a rectangle with window {10, 10, 41, 31} grabbed at (20, 20):
    // the clip keeps the whole rectangle in the client area.
    CcRoiRect r;
    const stImageRect rec = {10, 89, 41, 68};
    r.SetData(&rec);
    ASSERT_EQ(CC_OK, r.BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, CC_TRACK_MOVE, nullptr, 1));
    RECT clip;
    GetClipCursor(&clip);
    const RECT moving = {client.left + 10, client.top + 10, client.right - 21, client.bottom - 11};
    EXPECT_TRUE(SameRect(moving, clip)) << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom;
    ASSERT_EQ(CC_OK, r.EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20));
    GetClipCursor(&clip);
    EXPECT_TRUE(SameRect(free, clip));

    // A new point or rectangle is confined to the client area itself.
    CcRoiPoint p;
    ASSERT_EQ(CC_OK, p.BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, CC_TRACK_NEW, nullptr, 1));
    GetClipCursor(&clip);
    EXPECT_TRUE(SameRect(client, clip));
    ASSERT_EQ(CC_OK, p.EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20));
    GetClipCursor(&clip);
    EXPECT_TRUE(SameRect(free, clip));
}

TEST(RoiTrack, FailedConversionShowsTheBoxAndGoesOn)
{
    Scene s;
    BoxRecorder boxes;
    HWND gone = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    CcRoiRect r;
    ASSERT_EQ(CC_OK, r.BeginTrack(gone, 0, 0, 1, s.img.get(), 5, 5, CC_TRACK_NEW, nullptr, 1));
    ASSERT_EQ(2u, boxes.Boxes().size());
    for (const auto& b : boxes.Boxes()) {
        EXPECT_EQ("ROI Conversion", b.text);
        EXPECT_EQ("Error", b.caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK), b.type);
    }
    EXPECT_EQ(CC_OK, r.EndTrack(gone, 0, 0, 1, s.img.get(), 8, 9));
    EXPECT_EQ(nullptr, GetCapture());
}

TEST(RoiTrack, RubberBandDrawnTwiceRestoresThePixels)
{
    Scene s;
    // A pattern in the window, and GDI's own R2_NOT outlines on a copy of it.
    FillCells(s.Wnd(), 200, 100, [](int x, int y) { return RGB(x, y * 2, (x + y) & 255); });
    const std::vector<uint32_t> original = TestWindow::ReadPixels(s.Wnd(), 200, 100);

    struct Case {
        CcRoi* roi;
        void (*reference)(HDC);
    };
    CcRoiRect r;
    CcRoiEllipse e;
    CcRoiLine l;
    CcRoiPoint p;
    const Case cases[] = {
        {&r, [](HDC d) { Rectangle(d, 20, 20, 61, 51); }},
        {&e, [](HDC d) { Ellipse(d, 20, 20, 61, 51); }},
        {&l, [](HDC d) { MoveToEx(d, 20, 20, nullptr); LineTo(d, 60, 50); }},
        {&p, [](HDC d) {
             Ellipse(d, 50, 40, 70, 60);
             MoveToEx(d, 45, 50, nullptr); LineTo(d, 75, 50);
             MoveToEx(d, 60, 35, nullptr); LineTo(d, 60, 65);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roi->GetNamePtr());
        ASSERT_EQ(CC_OK, c.roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, CC_TRACK_NEW, nullptr, 1));
        ASSERT_EQ(CC_OK, c.roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 90, 70, 0));
        ASSERT_EQ(CC_OK, c.roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 60, 50, 0));
        // Only the band at its last place shows, as GDI draws it.
        MemoryDc ref(200, 100);
        std::vector<uint32_t> shown = TestWindow::ReadPixels(s.Wnd(), 200, 100);
        HDC rdc = ref.Dc();
        HDC wdc = GetDC(s.Wnd());
        BitBlt(rdc, 0, 0, 200, 100, wdc, 0, 0, SRCCOPY);
        ReleaseDC(s.Wnd(), wdc);
        // ref now holds the window with the band; undo the band with GDI's own
        // shape: what remains must be the original picture.
        SetROP2(rdc, R2_NOT);
        SelectObject(rdc, GetStockObject(NULL_BRUSH));
        c.reference(rdc);
        std::vector<uint32_t> undone = ref.Pixels();
        size_t differing = 0;
        for (size_t i = 0; i < original.size(); ++i) differing += (shown[i] & 0xFFFFFF) != (original[i] & 0xFFFFFF);
        EXPECT_GT(differing, 30u);
        for (size_t i = 0; i < original.size(); ++i)
            ASSERT_EQ(original[i] & 0xFFFFFF, undone[i]) << "pixel " << i % 200 << "," << i / 200;
        ASSERT_EQ(CC_OK, c.roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 60, 50));
        std::vector<uint32_t> after = TestWindow::ReadPixels(s.Wnd(), 200, 100);
        for (size_t i = 0; i < original.size(); ++i)
            ASSERT_EQ(original[i] & 0xFFFFFF, after[i] & 0xFFFFFF) << "pixel " << i % 200 << "," << i / 200;
    }
}

// The clip a track starts with: the client area in screen coordinates,
// narrowed so that a moved shape stays inside, or shifted by the distance
// between the mouse and the handle being dragged.
TEST(RoiTrack, CursorClipOfEachShapeAndHandle)
{
    Scene s;
    ClipRecorder clips;
    ASSERT_TRUE(clips.hook.Active());
    const RECT c = ScreenClient(s.Wnd());
    ASSERT_GT(c.top, 3);   // no shift below takes the rectangle's clip under 0
    CcRoiRect rect;
    const stImageRect box = {10, 89, 41, 68};   // window {10, 10, 41, 31}
    rect.SetData(&box);
    CcRoiEllipse oval;
    const stImageEllipse ovalBox = {10, 89, 40, 69};   // window {10, 10, 40, 30}
    oval.SetData(&ovalBox);
    CcRoiLine line, otherLine;
    const stImageLine seg = {10, 59, 50, 79};   // window (10, 40) - (50, 20)
    line.SetData(&seg);
    otherLine.SetData(&seg);
    const struct {
        const char* what;
        CcRoi* roi;
        int mode;
        Move grab;
        int code;   // the hit test's answer at the grab (resize only)
        std::vector<int> delta;   // added to the client's left, top, right, bottom
    } cases[] = {
        {"rectangle bottom-right", &rect, CC_TRACK_RESIZE, {43, 33}, CC_HIT_BOTTOMRIGHT, {2, 2, 2, 2}},
        {"rectangle top", &rect, CC_TRACK_RESIZE, {27, 8}, CC_HIT_TOP, {0, -2, 0, -2}},
        {"rectangle left", &rect, CC_TRACK_RESIZE, {8, 22}, CC_HIT_LEFT, {-2, 0, -2, 0}},
        {"rectangle bottom-left", &rect, CC_TRACK_RESIZE, {12, 34}, CC_HIT_BOTTOMLEFT, {2, 3, 2, 3}},
        {"rectangle inside", &rect, CC_TRACK_RESIZE, {20, 20}, CC_HIT_INSIDE, {0, 0, 0, 0}},
        {"ellipse top", &oval, CC_TRACK_RESIZE, {27, 8}, CC_HIT_TOP, {0, -2, 0, -2}},
        {"ellipse bottom", &oval, CC_TRACK_RESIZE, {24, 33}, CC_HIT_BOTTOM, {0, 3, 0, 3}},
        {"ellipse left", &oval, CC_TRACK_RESIZE, {8, 19}, CC_HIT_LEFT, {-2, 0, -2, 0}},
        {"ellipse right", &oval, CC_TRACK_RESIZE, {43, 21}, CC_HIT_RIGHT, {3, 0, 3, 0}},
        {"ellipse inside", &oval, CC_TRACK_RESIZE, {25, 20}, CC_HIT_INSIDE, {0, 0, 0, 0}},
        {"ellipse moved", &oval, CC_TRACK_MOVE, {25, 20}, 0, {15, 10, -15, -10}},
        {"line moved", &line, CC_TRACK_MOVE, {30, 30}, 0, {20, 10, -20, -10}},
        {"line copied", &line, CC_TRACK_COPY, {30, 26}, 0, {20, 6, -20, -14}},
        {"new line", &line, CC_TRACK_NEW, {30, 30}, 0, {0, 0, 0, 0}},
        {"line first end", &line, CC_TRACK_RESIZE, {12, 42}, CC_HIT_TOPLEFT, {2, 2, 2, 2}},
        {"line second end", &line, CC_TRACK_RESIZE, {47, 18}, CC_HIT_BOTTOMRIGHT, {-3, -2, -3, -2}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        rect.SetData(&box);
        oval.SetData(&ovalBox);
        line.SetData(&seg);
        if (k.mode == CC_TRACK_RESIZE) {
            ASSERT_EQ(k.code, k.roi->HitTest(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y, 1));
        }
        clips.clips.clear();
        ASSERT_EQ(CC_OK, k.roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y, k.mode,
                                           k.mode == CC_TRACK_COPY ? &otherLine : nullptr, 1));
        ASSERT_EQ(1u, clips.clips.size());
        EXPECT_EQ(std::vector<int>({c.left + k.delta[0], c.top + k.delta[1], c.right + k.delta[2],
                                    c.bottom + k.delta[3]}),
                  Sides(clips.clips[0]));
        ASSERT_EQ(CC_OK, k.roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y));
    }

    // A client area partly at negative screen coordinates: only the
    // rectangle raises its clip's left and top to 0.
    ASSERT_TRUE(SetWindowPos(s.Wnd(), nullptr, -150, -90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    const RECT n = ScreenClient(s.Wnd());
    ASSERT_LT(n.left, -2);
    ASSERT_LT(n.top, -2);
    const struct {
        const char* what;
        CcRoi* roi;
        int mode;
        Move grab;
        std::vector<int> want;
    } negative[] = {
        {"new rectangle", &rect, CC_TRACK_NEW, {30, 30}, {0, 0, n.right, n.bottom}},
        {"new ellipse", &oval, CC_TRACK_NEW, {30, 30}, Sides(n)},
        {"new line", &line, CC_TRACK_NEW, {30, 30}, Sides(n)},
        {"ellipse top", &oval, CC_TRACK_RESIZE, {27, 8}, {n.left, n.top - 2, n.right, n.bottom - 2}},
        {"rectangle top", &rect, CC_TRACK_RESIZE, {27, 8}, {0, 0, n.right, n.bottom - 2}},
    };
    for (const auto& k : negative) {
        SCOPED_TRACE(k.what);
        rect.SetData(&box);
        oval.SetData(&ovalBox);
        if (k.mode == CC_TRACK_RESIZE) {
            ASSERT_EQ(CC_HIT_TOP, k.roi->HitTest(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y, 1));
        }
        clips.clips.clear();
        ASSERT_EQ(CC_OK,
                  k.roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y, k.mode, nullptr, 1));
        ASSERT_EQ(1u, clips.clips.size());
        EXPECT_EQ(k.want, Sides(clips.clips[0]));
        ASSERT_EQ(CC_OK, k.roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), k.grab.x, k.grab.y));
    }
}

// A press while a track runs (its release never came) starts a new track:
// the device context, capture and cursor clip of the first go back, whether
// the second starts or is refused.
TEST(RoiTrack, PressDuringATrackGivesBackWhatTheTrackHeld)
{
    Scene s;
    RECT free;
    GetClipCursor(&free);
    CcRoiRect r;
    CcRoiEllipse e;
    CcRoiLine l;
    CcRoiPoint p;
    CcRoiPolyFreeHand poly;
    CcRoi* const rois[] = {&r, &e, &l, &p, &poly};
    for (CcRoi* roi : rois) {
        SCOPED_TRACE(roi->GetNamePtr());
        for (bool refused : {false, true}) {
            SCOPED_TRACE(refused ? "second press refused" : "second press starts");
            DcCounter dcs;
            ASSERT_TRUE(dcs.get.Active() && dcs.release.Active());
            ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, CC_TRACK_NEW, nullptr, 1));
            ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 40, 30, 1));
            if (refused) {
                EXPECT_EQ(CC_ERROR,
                          roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 50, 50, CC_TRACK_COPY, nullptr, 1));
                EXPECT_EQ(CC_ERROR, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 60, 60));
            } else {
                ASSERT_EQ(CC_OK,
                          roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 50, 50, CC_TRACK_NEW, nullptr, 1));
                EXPECT_EQ(s.Wnd(), GetCapture());
                ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 60, 40, 1));
                ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 70, 60));
            }
            EXPECT_GE(DcCounter::taken, 1);
            EXPECT_EQ(DcCounter::taken, DcCounter::given);
            EXPECT_EQ(nullptr, GetCapture());
            RECT clip;
            GetClipCursor(&clip);
            EXPECT_TRUE(SameRect(free, clip));
        }
    }
}

// A press while a track runs takes the running track's rubber band from the
// window before it gives the track's device context back: the window holds
// the picture it held before the first press (a refused press), or what the
// second track alone draws on that picture (a press that starts a track), at
// the press and after the release. For each shape, the first track drawing
// a new shape or moving one.
TEST(RoiTrack, PressDuringATrackTakesItsRubberBandAway)
{
    Scene s;
    auto paint = [&] { PaintCells(s.Wnd()); };
    auto read = [&] { return TestWindow::ReadPixels(s.Wnd(), 200, 100); };
    const auto make = MakeShape;
    const auto& kinds = kEveryKind;
    const Move second[] = {{150, 20}, {170, 60}, {180, 70}};   // press, move, release
    auto secondTrack = [&](CcRoi& roi, std::vector<uint32_t>* atPress, std::vector<uint32_t>* atEnd) {
        ASSERT_EQ(CC_OK, roi.BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), second[0].x, second[0].y, CC_TRACK_NEW,
                                        nullptr, 1));
        *atPress = read();
        ASSERT_EQ(CC_OK, roi.Track(s.Wnd(), 0, 0, 1, s.img.get(), second[1].x, second[1].y, 1));
        ASSERT_EQ(CC_OK, roi.EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), second[2].x, second[2].y));
        *atEnd = read();
    };
    for (int kind : kinds)
        for (int firstMode : {CC_TRACK_NEW, CC_TRACK_MOVE})
            for (bool refused : {true, false}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << (firstMode == CC_TRACK_NEW ? ", new" : ", move")
                                                << (refused ? ", second press refused" : ", second press starts"));
                // What the second track alone leaves on the picture.
                std::vector<uint32_t> wantAtPress, wantAtEnd;
                paint();
                const std::vector<uint32_t> before = read();
                if (!refused) {
                    auto alone = make(kind);
                    secondTrack(*alone, &wantAtPress, &wantAtEnd);
                    paint();
                }
                auto roi = make(kind);
                ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 60, 50, firstMode, nullptr, 1));
                ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 75, 40, 1));
                ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 95, 62, 1));
                ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 90, 65, 0));
                ASSERT_NE(before, read()) << "the first track's band shows";
                if (refused) {
                    EXPECT_EQ(CC_ERROR, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), second[0].x, second[0].y,
                                                        CC_TRACK_COPY, nullptr, 1));
                    ExpectSamePixels(before, read(), 200);
                    EXPECT_EQ(CC_ERROR, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 10, 10));
                    ExpectSamePixels(before, read(), 200);
                } else {
                    std::vector<uint32_t> atPress, atEnd;
                    secondTrack(*roi, &atPress, &atEnd);
                    ExpectSamePixels(wantAtPress, atPress, 200);
                    ExpectSamePixels(wantAtEnd, atEnd, 200);
                }
                EXPECT_EQ(nullptr, GetCapture());
            }
}

namespace {

// Tracks a shape of a kind over a painted window while the window scrolls
// (between two moves, and again before the end): press, three moves (the
// first fixes a vertex of a new contour), each with the scroll the window has
// at that moment, then the release, or the region destroyed without one.
// The window must then hold the picture it held before the press, with only
// what a release itself draws (a contour drawn normally at its final place,
// through the final scroll); the capture is given back.
void TrackWhileScrolling(int kind, int trackMode, bool destroyed)
{
    SCOPED_TRACE(testing::Message() << "kind " << kind << ", track mode " << trackMode
                                    << (destroyed ? ", destroyed" : ", released"));
    Scene s;
    PaintCells(s.Wnd());
    auto read = [&] { return TestWindow::ReadPixels(s.Wnd(), 200, 100); };
    const struct {
        int x, y, xs, ys, addPoint;
    } path[] = {{60, 50, 0, 0, 0}, {75, 40, 0, 0, 1}, {95, 62, 0, 0, 0}, {90, 65, 14, 9, 0}, {92, 60, 20, 4, 0}};
    const int n = sizeof(path) / sizeof(path[0]);
    const std::vector<uint32_t> before = read();
    auto roi = MakeShape(kind);
    auto other = MakeShape(kind);
    ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), path[0].xs, path[0].ys, CC_DISPLAY_SCROLL, s.img.get(), path[0].x,
                                     path[0].y, trackMode, other.get(), 1));
    for (int i = 1; i + 1 < n; ++i)
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), path[i].xs, path[i].ys, CC_DISPLAY_SCROLL, s.img.get(), path[i].x,
                                    path[i].y, path[i].addPoint));
    ASSERT_NE(before, read()) << "the band shows";
    MemoryDc want(200, 100);
    std::memcpy(const_cast<uint32_t*>(want.Bits()), before.data(), before.size() * 4);
    if (destroyed) {
        roi.reset();
    } else {
        ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), path[n - 1].xs, path[n - 1].ys, CC_DISPLAY_SCROLL, s.img.get(),
                                       path[n - 1].x, path[n - 1].y));
        if (IsContour(kind)) {
            ASSERT_EQ(CC_OK, roi->DrawToDC(want.Dc(), s.Wnd(), path[n - 1].xs, path[n - 1].ys, CC_DISPLAY_SCROLL,
                                           s.img.get(), 1, CC_PEN_NORMAL));
        }
    }
    ExpectSamePixels(want.Pixels(), read(), 200);
    EXPECT_EQ(nullptr, GetCapture());
}

} // namespace

// The rubber band goes from where it was drawn, whatever the scroll is when
// the track ends. For each shape, drawn new, moved and copied.
TEST(RoiTrack, ScrollBetweenTwoMovesLeavesNoBand)
{
    for (int kind : kEveryKind)
        for (int trackMode : {CC_TRACK_NEW, CC_TRACK_MOVE, CC_TRACK_COPY}) TrackWhileScrolling(kind, trackMode, false);
}

// A region destroyed while its track runs (no release came) takes its rubber
// band from the window as the release would, and draws nothing of the
// release. For each shape, drawn new, moved and copied.
TEST(RoiTrack, RegionDestroyedDuringATrackTakesItsBandAway)
{
    for (int kind : kEveryKind)
        for (int trackMode : {CC_TRACK_NEW, CC_TRACK_MOVE, CC_TRACK_COPY}) TrackWhileScrolling(kind, trackMode, true);
}

namespace {

// How a track whose window has gone is ended.
enum class GoneEnd {
    Destroyed,        // the region is destroyed
    TrackAndRelease,  // Track and EndTrack with the gone window's handle, then destroyed
    RefusedPress,     // a press on another window that is refused, then destroyed
};

// A track over window A, drawn new or moved; A destroyed while it runs;
// window B painted, a context of it held (the platform may hand B the very
// handle the track took from A); then the track ended as end says. The
// track must neither draw on B nor give B's context back: B's pixels stay
// as painted, and the held context is still B's and still draws.
void TrackOutlivingItsWindow(int kind, int trackMode, GoneEnd end)
{
    SCOPED_TRACE(testing::Message() << "kind " << kind << (trackMode == CC_TRACK_NEW ? ", new" : ", moved")
                                    << ", ended by "
                                    << (end == GoneEnd::Destroyed         ? "the region's destruction"
                                        : end == GoneEnd::TrackAndRelease ? "Track and EndTrack"
                                                                          : "a refused press"));
    auto img = MakeImage(100, 200);
    auto a = std::make_unique<TestWindow>(200, 100);
    const HWND gone = a->Handle();
    auto roi = MakeShape(kind);
    ASSERT_EQ(CC_OK, roi->BeginTrack(gone, 0, 0, CC_DISPLAY_SCROLL, img.get(), 60, 50, trackMode, nullptr, 1));
    ASSERT_EQ(CC_OK, roi->Track(gone, 0, 0, CC_DISPLAY_SCROLL, img.get(), 70, 55, 1));
    a.reset();
    ASSERT_FALSE(IsWindow(gone));

    TestWindow b(200, 100, "other window");
    PaintCells(b.Handle());
    const std::vector<uint32_t> painted = TestWindow::ReadPixels(b.Handle(), 200, 100);
    HDC held = GetDC(b.Handle());
    ASSERT_NE(nullptr, held);

    switch (end) {
    case GoneEnd::Destroyed:
        break;
    case GoneEnd::TrackAndRelease:
        EXPECT_EQ(CC_OK, roi->Track(gone, 0, 0, CC_DISPLAY_SCROLL, img.get(), 80, 60, 1));
        EXPECT_EQ(CC_OK, roi->EndTrack(gone, 0, 0, CC_DISPLAY_SCROLL, img.get(), 85, 62));
        EXPECT_EQ(CC_ERROR, roi->EndTrack(gone, 0, 0, CC_DISPLAY_SCROLL, img.get(), 85, 62));
        break;
    case GoneEnd::RefusedPress:
        EXPECT_EQ(CC_ERROR,
                  roi->BeginTrack(b.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 30, 30, CC_TRACK_COPY, nullptr, 1));
        break;
    }
    roi.reset();
    EXPECT_EQ(nullptr, GetCapture());
    ExpectSamePixels(painted, TestWindow::ReadPixels(b.Handle(), 200, 100), 200);

    // The held context is still B's and draws on it.
    EXPECT_EQ(b.Handle(), WindowFromDC(held));
    EXPECT_TRUE(PatBlt(held, 0, 0, 8, 8, WHITENESS)) << "the held context was given back under its owner";
    EXPECT_EQ(0xFFFFFFu, TestWindow::ReadPixels(b.Handle(), 200, 100)[4 * 200 + 4] & 0xFFFFFF);
    ReleaseDC(b.Handle(), held);
}

} // namespace

// A track's device context goes with the window it came from: once that
// window is destroyed, ending the track in any way draws nothing on, and
// gives nothing back of, another window that now holds the same context.
// For each shape, drawn new and moved.
TEST(RoiTrack, TrackOutlivingItsWindowLeavesOtherWindowsAlone)
{
    for (int kind : kEveryKind)
        for (int trackMode : {CC_TRACK_NEW, CC_TRACK_MOVE})
            for (GoneEnd end : {GoneEnd::Destroyed, GoneEnd::TrackAndRelease, GoneEnd::RefusedPress})
                TrackOutlivingItsWindow(kind, trackMode, end);
}
