// Contour tracks over a visible window: moving and copying, refused starts,
// the cursor clip, the window's pixels after a track, and the segment limit.
#include "ContourTestUtil.h"
#include "CcRoiRect.h"

namespace {

const int H = ContourScene::kH;

std::vector<int> RectOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The list is x, y pairs and dy is in image rows, so a positive dy moves up; the list is taken by
// value, so the caller's stays as it is.
std::vector<int> Shifted(std::vector<int> xy, int dx, int dy)
{
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        xy[i] += dx;
        xy[i + 1] += dy;
    }
    return xy;
}

const std::vector<int> kZigZag = {10, 20, 11, 21, 12, 22, 13, 21, 14, 20, 15, 21, 16, 22, 16, 23, 16, 24};

} // namespace

TEST(RoiContourTrack, MoveAndCopyShiftThePointsByTheMouse)
{
    ContourScene s;
    for (int kind : kContourKinds) {
        SCOPED_TRACE(kind);
        // Move: press at image (50, 50), release at (60, 45).
        auto roi = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, kZigZag));
        // Window row H - y holds image row y at zoom 1, so a move down in the window lowers image
        // y. The shift is measured from the press, not added up move by move: after 2, 7 in
        // between, the release at (60, 45) still gives 10, -5 from (50, 50).
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 50, H - 50, CC_TRACK_MOVE, nullptr, 1));
        EXPECT_EQ(s.Wnd(), GetCapture());
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 52, H - 57, 1));
        EXPECT_EQ(Shifted(kZigZag, 2, 7), PointsOf(*roi));
        ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 60, H - 45));
        EXPECT_EQ(Shifted(kZigZag, 10, -5), PointsOf(*roi));
        EXPECT_EQ(nullptr, GetCapture());

        // Copy from a contour of another kind, and from itself.
        auto other = MakeContour(kind == CC_ROI_FREEHAND ? CC_ROI_POLYLINE : CC_ROI_FREEHAND);
        ASSERT_EQ(CC_OK, SetPoints(*other, {70, 70, 71, 71, 72, 72}));
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 80, H - 80, CC_TRACK_COPY, other.get(), 1));
        EXPECT_EQ(std::vector<int>({70, 70, 71, 71, 72, 72}), PointsOf(*roi));
        // The release at image (77, 81) after a press at (80, 80) shifts by -3, 1, so 70, 70
        // becomes 67, 71.
        ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 77, H - 81));
        EXPECT_EQ(std::vector<int>({67, 71, 68, 72, 69, 73}), PointsOf(*roi));
        EXPECT_EQ(std::vector<int>({70, 70, 71, 71, 72, 72}), PointsOf(*other));
        // Source and target are one object here, so the points must survive their own replacement;
        // the release at (81, 82) then shifts them by 1, 2.
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 80, H - 80, CC_TRACK_COPY, roi.get(), 1));
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 81, H - 80, 0));
        ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 81, H - 82));
        EXPECT_EQ(std::vector<int>({68, 73, 69, 74, 70, 75}), PointsOf(*roi));
    }
}

TEST(RoiContourTrack, RefusedStartsHoldNothingAndChangeNothing)
{
    ContourScene s;
    RECT free;
    // The clip before any track, to compare with. The cursor clip holds for the whole screen, so a
    // refused start that left one behind would go on confining the mouse.
    GetClipCursor(&free);
    CcRoiRect rect;
    // Filled, so that the copy is refused for its shape and not for lack of data.
    const stImageRect r = {1, 9, 8, 2};
    rect.SetData(&r);
    auto empty = MakeContour(CC_ROI_POLYLINE);
    for (int kind : kContourKinds) {
        SCOPED_TRACE(kind);
        auto roi = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, kZigZag));
        const struct {
            const char* what;
            int mode;
            CcRoi* other;
        } refused[] = {
            {"copy of nothing", CC_TRACK_COPY, nullptr},
            {"copy of a rectangle", CC_TRACK_COPY, &rect},
            {"copy of a contour without points", CC_TRACK_COPY, empty.get()},
            {"resize", CC_TRACK_RESIZE, nullptr},
            {"mode 4", 4, nullptr},
            {"mode -1", -1, nullptr},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(CC_ERROR, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 20, c.mode, c.other, 1));
            EXPECT_EQ(nullptr, GetCapture());
            RECT clip;
            GetClipCursor(&clip);
            EXPECT_EQ(RectOf(free), RectOf(clip));
            // No track is open after a refused start, so both calls fail as well and must not
            // touch the points.
            EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 30, 30, 1));
            EXPECT_EQ(CC_ERROR, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 30, 30));
            EXPECT_EQ(kZigZag, PointsOf(*roi));
        }
    }
}

TEST(RoiContourTrack, CursorClipKeepsAMovedContourInTheClientArea)
{
    ContourScene s;
    RECT free;
    GetClipCursor(&free);
    const RECT client = ScreenClient(s.Wnd());
    auto roi = MakeContour(CC_ROI_POLYFREEHAND);
    // Box x 10..30, y 20..40: window left 10, right 30, top 59, bottom 79.
    ASSERT_EQ(CC_OK, SetPoints(*roi, {10, 20, 30, 20, 30, 40, 10, 40}));
    ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 70, CC_TRACK_MOVE, nullptr, 1));
    RECT clip;
    GetClipCursor(&clip);
    // The cursor may go as far as the box has room. At the press (20, 70) it is 10 from the box's
    // left, 11 below its top, 10 from its right and 9 above its bottom; the client area shrinks by
    // these amounts on the matching sides.
    EXPECT_EQ(std::vector<int>({client.left + 10, client.top + 11, client.right - 10, client.bottom - 9}),
              RectOf(clip));
    ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 70));
    GetClipCursor(&clip);
    EXPECT_EQ(RectOf(free), RectOf(clip));
    // A new contour is confined to the client area itself.
    ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, 70, CC_TRACK_NEW, nullptr, 1));
    GetClipCursor(&clip);
    EXPECT_EQ(RectOf(client), RectOf(clip));
    ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 25, 70));
    GetClipCursor(&clip);
    EXPECT_EQ(RectOf(free), RectOf(clip));
}

TEST(RoiContourTrack, MoveLeavesOnlyTheFinalContourInTheWindow)
{
    // A pattern in the window; after a move the window must hold the pattern
    // with the contour drawn once, normally, at its final place: every
    // inverted outline drawn during the track has erased itself, the last
    // pixel of the open kinds included.
    ContourScene s;
    // Neighbouring pixels differ in colour, so an outline erased one pixel off shows. With x up to
    // 199, y * 2 up to 198 and the third value masked, each channel fits a byte.
    FillCells(s.Wnd(), 200, 100, [](int x, int y) { return RGB(x, y * 2, (x * 3 + y) & 255); });
    for (int kind : kContourKinds) {
        {
            SCOPED_TRACE(kind);
            const int mode = CC_TRACK_MOVE;
            MemoryDc expected(200, 100);
            HDC wdc = GetDC(s.Wnd());
            BitBlt(expected.Dc(), 0, 0, 200, 100, wdc, 0, 0, SRCCOPY);
            ReleaseDC(s.Wnd(), wdc);
            const std::vector<uint32_t> before = expected.Pixels();

            auto roi = MakeContour(kind);
            ASSERT_EQ(CC_OK, SetPoints(*roi, kZigZag));
            // Window x, y and flag: entry 0 presses, 1 to 4 are moves with both flag values, 5
            // releases. In all, the contour goes 45 right and 15 down.
            const int path[][3] = {{40, 40, 0}, {47, 45, 1}, {70, 30, 0}, {60, 20, 1}, {90, 60, 0}, {85, 55, 0}};
            ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), path[0][0], path[0][1], mode, nullptr, 1));
            for (int i = 1; i < 5; ++i)
                ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), path[i][0], path[i][1], path[i][2]));
            ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), path[5][0], path[5][1]));

            // Has to come after EndTrack, when the contour holds its final points; drawn over the
            // copied pattern, it gives the wanted picture.
            ASSERT_EQ(CC_OK, roi->DrawToDC(expected.Dc(), s.Wnd(), 0, 0, 1, s.img.get(), 1, CC_PEN_NORMAL));
            const std::vector<uint32_t> want = expected.Pixels();
            const std::vector<uint32_t> got = ReadWindow(s.Wnd(), 200, 100);
            size_t drawn = 0, bad = 0, first = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                drawn += want[i] != before[i];
                if (want[i] != got[i] && bad++ == 0) first = i;
            }
            // Without this a contour that drew nothing in either picture would pass; kZigZag has
            // nine points, hence more than 8.
            EXPECT_GT(drawn, 8u);
            EXPECT_EQ(0u, bad) << "first at " << first % 200 << "," << first / 200;
            // Back to the pattern for the next track.
            wdc = GetDC(s.Wnd());
            MemoryDc pattern(200, 100);
            // The next kind copies its pattern from the window again, so this contour must be gone
            // by then. The size is 200 x 100 pixels of 4 bytes.
            std::memcpy(const_cast<uint32_t*>(pattern.Bits()), before.data(), before.size() * 4);
            BitBlt(wdc, 0, 0, 200, 100, pattern.Dc(), 0, 0, SRCCOPY);
            ReleaseDC(s.Wnd(), wdc);
        }
    }
}

TEST(RoiContourTrack, SegmentLimitShowsItsBoxAndKeepsTheOldPoints)
{
    ContourScene s;
    for (int kind : {CC_ROI_FREEHAND, CC_ROI_FREEHANDLINE}) {
        SCOPED_TRACE(kind);
        auto roi = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, kZigZag));
        BoxRecorder boxes;
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 10, 50, CC_TRACK_NEW, nullptr, 1));
        // Each move fixes a vertex: 99999 moves make segments 0 to 99999.
        int refused = -1;
        // Flag 0 is enough, as the free-hand kinds fix a vertex at each move. x goes 11, 10, 11
        // and so on, and ends at 11 on the odd move 99999. The loop stops at the first refusal.
        for (int i = 1; i <= 99999 && refused < 0; ++i)
            if (roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 10 + (i & 1), 50, 0) != CC_OK) refused = i;
        EXPECT_EQ(-1, refused);
        EXPECT_TRUE(boxes.Boxes().empty());
        // The next two moves are refused with the box; the track goes on.
        EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 12, 50, 0));
        EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 13, 50, 0));
        ASSERT_EQ(2u, boxes.Boxes().size());
        for (const auto& b : boxes.Boxes()) {
            EXPECT_EQ("You have exceded 100000 points in FreeHand ROI", b.text);
            EXPECT_EQ("Error...", b.caption);
            EXPECT_EQ(static_cast<UINT>(MB_OK), b.type);
        }
        EXPECT_EQ(s.Wnd(), GetCapture());
        // Empties the list so that the counts below are those of the release alone.
        boxes.Clear();
        const int ended = roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 14, 50);
        EXPECT_EQ(nullptr, GetCapture());
        // A closed contour needs one segment more, from the release to the first vertex, and all
        // 100000 are taken; an open one ends with the segment it has.
        if (IsClosedKind(kind)) {
            // No room for the closing segment.
            EXPECT_EQ(CC_ERROR, ended);
            EXPECT_EQ(1u, boxes.Boxes().size());
            EXPECT_EQ(kZigZag, PointsOf(*roi));
        } else {
            // 99999 segments of one pixel and the last one from 11 to 14.
            EXPECT_EQ(CC_OK, ended);
            EXPECT_TRUE(boxes.Boxes().empty());
            std::vector<int> pts = PointsOf(*roi);
            // Each one-pixel segment lists its start, 99999 points in all; the last runs from 11
            // to 14 and adds 11, 12, 13. The refused moves to 12 and 13 left no vertex. That makes
            // 100002 points, two numbers each.
            ASSERT_EQ(2u * (99999 + 3), pts.size());
            EXPECT_EQ(std::vector<int>({10, 49, 11, 49}), std::vector<int>(pts.begin(), pts.begin() + 4));
            EXPECT_EQ(std::vector<int>({11, 49, 12, 49, 13, 49}), std::vector<int>(pts.end() - 6, pts.end()));
        }
        EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 12, 50, 0));
    }
}
