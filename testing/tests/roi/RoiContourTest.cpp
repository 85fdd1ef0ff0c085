// The contour shapes: their empty state, the pixel lists and spans that
// tracks leave (worked examples, and random polygons written out for the
// Python oracle), the open kinds' row orders, hit tests, the box, and the
// point dump.
#include "ContourTestUtil.h"
#include "CcRoiRect.h"
#include <fstream>
#include <sstream>

namespace {

const std::string kOut = kRoiData + "out\\";

} // namespace

// The checks run on each kind twice: first without points, where spans, hit tests and drawing must
// refuse, then with points that bad records have to leave alone.
TEST(RoiContour, NewContoursAreEmptyAndRefuseEmptyRecords)
{
    ContourScene s;
    MemoryDc mem(20, 20);
    RECT dest = {0, 0, 20, 20};
    const struct {
        int kind;
        const char* className;
        const char* namePrefix;
    } kinds[] = {
        {CC_ROI_POLYFREEHAND, "CcRoiPolyFreeHand", "PolyFree."},
        {CC_ROI_FREEHAND, "CcRoiFreeHand", "Freehand."},
        {CC_ROI_POLYLINE, "CcRoiPolyLine", "PolyLine."},
        {CC_ROI_FREEHANDLINE, "CcRoiFreeHandLine", "FreeLine."},
    };
    // The colours last while some region lives.
    CcRoiRect keeper;
    const uint8_t normal[3] = {10, 20, 30};   // B, G, R
    ASSERT_EQ(CC_OK, CcRoi::SetNormalColor(normal));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.className);
        auto c = MakeContour(k.kind);
        EXPECT_EQ(k.kind, c->GetKind());
        EXPECT_EQ(CC_TYPE_ROI, c->GetType());
        char buf[32];
        ASSERT_EQ(CC_OK, c->GetClassName(buf, sizeof(buf)));
        EXPECT_STREQ(k.className, buf);
        EXPECT_EQ(0, strncmp(c->GetNamePtr(), k.namePrefix, strlen(k.namePrefix)));
        EXPECT_EQ(0, c->Reserved1(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(0, c->Reserved2());
        const stImageFreeHand* rec = static_cast<const stImageFreeHand*>(c->GetData());
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(30, rec->R);
        EXPECT_EQ(20, rec->G);
        EXPECT_EQ(10, rec->B);
        EXPECT_EQ(0, rec->count);
        EXPECT_EQ(nullptr, rec->points);
        EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), Four(c->GetRect()));
        EXPECT_EQ(nullptr, c->PrepareSpans());
        // Starts at 5 so that the 0 below can only come from GetRowSpan writing it.
        int n = 5;
        c->GetRowSpan(0, &n);
        EXPECT_EQ(0, n);
        EXPECT_EQ(CC_HIT_NONE, c->HitTest(s.Wnd(), 0, 0, 1, s.img.get(), 0, 99, 1));
        EXPECT_EQ(CC_ERROR, c->DrawToDC(mem.Dc(), s.Wnd(), 0, 0, 1, s.img.get(), 1, CC_PEN_NORMAL));
        EXPECT_EQ(CC_ERROR, c->DrawInRect(mem.Dc(), &dest, 0, 0, 1, s.img.get(), 1, CC_PEN_NORMAL));
        EXPECT_EQ(CC_ERROR, c->DrawToWindow(s.Wnd(), 0, 0, 1, s.img.get(), 1, CC_PEN_NORMAL));

        // Refused records leave the points as they were.
        ASSERT_EQ(CC_OK, SetPoints(*c, {1, 2, 3, 4}));
        stPOINTS one = {9, 9};
        // A count of 0, a negative count, and a count of 1 with no list: a record needs at least
        // one point and a pointer to it.
        const stImageFreeHand refused[] = {
            {0, 0, 0, 0, &one, nullptr}, {0, 0, 0, -3, &one, nullptr}, {0, 0, 0, 1, nullptr, nullptr}};
        EXPECT_EQ(CC_ERROR, c->SetData(nullptr));
        for (const auto& r : refused) EXPECT_EQ(CC_ERROR, c->SetData(&r));
        EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), PointsOf(*c));
        // SetData copies the points, not the colour.
        stImageFreeHand coloured = {1, 2, 3, 1, &one, nullptr};
        ASSERT_EQ(CC_OK, c->SetData(&coloured));
        // The caller's point changes after the call and the contour still answers 9, 9, so it
        // doesn't depend on the caller's list staying unchanged.
        one.x = 100;
        EXPECT_EQ(std::vector<int>({9, 9}), PointsOf(*c));
        EXPECT_EQ(30, rec->R);
        EXPECT_EQ(rec, c->GetData());
        EXPECT_EQ(std::vector<int>({9, 9, 9, 9}), Four(c->GetRect()));
    }
    // The normal colour is set by a static call and not per contour, so it is put back to green
    // before other tests draw.
    const uint8_t green[3] = {0, 255, 0};
    CcRoi::SetNormalColor(green);
}

// Steps are x, y and the flag: the first presses, the last releases, those between are moves. A
// segment lists its start and stops one short of its end, so an open contour leaves out the
// release point and a closed one adds a segment back to the first vertex. The shallow segment (0,
// 0) to (3, 1) gives x 0, 1, 2 with y 0, 1/3, 2/3 cut down to 0; rounding would put the last pixel
// in row 1.
TEST(RoiContour, WorkedExamplesThroughTracks)
{
    ContourScene s;
    const std::vector<int> none;
    struct Row {
        int y;
        std::vector<int> xs;
    };
    const struct {
        const char* what;
        int kind;
        std::vector<Step> steps;
        std::vector<int> points;   // empty: not checked
        // Expected pixels of chosen rows. In the closed kinds a row with a single listed pixel,
        // such as the tip of the diamond in row 0, answers none. In the U, row 5 has two spans, 0
        // to 3 and 6 to 9, and the gap 4, 5 stays out.
        std::vector<Row> rows;
    } cases[] = {
        {"closed click", CC_ROI_POLYFREEHAND, {{10, 20, 0}, {10, 20, 0}}, {10, 20, 11, 20}, {{20, {10, 11}}}},
        {"open click", CC_ROI_POLYLINE, {{10, 20, 0}, {10, 20, 0}}, {10, 20, 11, 20}, {{20, {10, 11}}}},
        {"three-vertex chain",
         CC_ROI_POLYFREEHAND,
         {{0, 0, 0}, {4, 0, 1}, {4, 4, 0}},
         {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 4, 1, 4, 2, 4, 3, 4, 4, 3, 3, 2, 2, 1, 1},
         {{0, Range(0, 4)}, {2, Range(2, 4)}, {4, none}}},
        {"shallow segment", CC_ROI_POLYLINE, {{0, 0, 0}, {3, 1, 0}}, {0, 0, 1, 0, 2, 0}, {{0, {0, 1, 2}}, {1, none}}},
        {"square",
         CC_ROI_POLYFREEHAND,
         {{0, 0, 0}, {4, 0, 1}, {4, 4, 1}, {0, 4, 0}},
         {},
         {{0, Range(0, 4)}, {1, Range(0, 4)}, {2, Range(0, 4)}, {3, Range(0, 4)}, {4, Range(0, 4)}, {5, none}}},
        {"diamond",
         CC_ROI_POLYFREEHAND,
         {{2, 0, 0}, {4, 2, 1}, {2, 4, 1}, {0, 2, 0}},
         {2, 0, 3, 1, 4, 2, 3, 3, 2, 4, 1, 3, 0, 2, 1, 1},
         {{0, none}, {1, Range(1, 3)}, {2, Range(0, 4)}, {3, Range(1, 3)}, {4, none}}},
        {"U shape",
         CC_ROI_POLYFREEHAND,
         {{0, 0, 0}, {9, 0, 1}, {9, 9, 1}, {6, 9, 1}, {6, 3, 1}, {3, 3, 1}, {3, 9, 1}, {0, 9, 0}},
         {},
         {{5, {0, 1, 2, 3, 6, 7, 8, 9}}, {3, Range(0, 9)}, {0, Range(0, 9)}}},
        {"free-hand U shape",
         CC_ROI_FREEHAND,
         {{0, 0, 0}, {9, 0, 0}, {9, 9, 0}, {6, 9, 0}, {6, 3, 0}, {3, 3, 0}, {3, 9, 0}, {0, 9, 0}},
         {},
         {{5, {0, 1, 2, 3, 6, 7, 8, 9}}, {3, Range(0, 9)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto roi = MakeContour(c.kind);
        ASSERT_EQ(CC_OK, DrawContour(s, *roi, c.steps));
        if (!c.points.empty()) {
            EXPECT_EQ(c.points, PointsOf(*roi));
        }
        ASSERT_NE(nullptr, roi->PrepareSpans());
        for (const Row& r : c.rows) EXPECT_EQ(r.xs, RowOf(*roi, r.y)) << "row " << r.y;
    }
    // The square covers 25 pixels in rows and in columns.
    auto square = MakeContour(CC_ROI_FREEHAND);
    ASSERT_EQ(CC_OK, DrawContour(s, *square, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
    const int* box = square->PrepareSpans();
    ASSERT_NE(nullptr, box);
    // Left, top, right, bottom with y growing upward, so top is 4 and bottom 0.
    EXPECT_EQ(std::vector<int>({0, 4, 4, 0}), Four(box));
    size_t rows = 0, columns = 0;
    for (int i = -1; i <= 5; ++i) {
        rows += RowOf(*square, i).size();
        columns += ColumnOf(*square, i).size();
    }
    EXPECT_EQ(25u, rows);
    EXPECT_EQ(25u, columns);
}

TEST(RoiContour, WhenAVertexIsFixed)
{
    ContourScene s;
    // A move without the flag only bends the rubber band of the click kinds;
    // the free-hand kinds fix a vertex there too.
    const std::vector<Step> detour = {{0, 0, 0}, {5, 40, 0}, {10, 0, 0}};
    auto poly = MakeContour(CC_ROI_POLYLINE);
    ASSERT_EQ(CC_OK, DrawContour(s, *poly, detour));
    std::vector<int> straight;
    // The click kind ignores the detour to (5, 40) and draws one segment from (0, 0) to (10, 0),
    // which lists x 0 to 9.
    for (int x = 0; x < 10; ++x) straight.insert(straight.end(), {x, 0});
    EXPECT_EQ(straight, PointsOf(*poly));
    auto free = MakeContour(CC_ROI_FREEHANDLINE);
    ASSERT_EQ(CC_OK, DrawContour(s, *free, detour));
    // A segment has as many points as its longer side has steps: max(5, 40) = 40 for each of the
    // two, with two numbers a point.
    EXPECT_EQ(80u * 2, PointsOf(*free).size());   // 40 up, 40 down

    // Moves that stay in place add zero-length segments and no points.
    auto still = MakeContour(CC_ROI_FREEHANDLINE);
    // The five segments give 0 + 0 + 3 + 0 + 2 points: x 3, 4, 5 from the third and 6, 7 from the
    // last; the release at 8 is not listed.
    ASSERT_EQ(CC_OK, DrawContour(s, *still, {{3, 3, 0}, {3, 3, 0}, {3, 3, 0}, {6, 3, 0}, {6, 3, 0}, {8, 3, 0}}));
    EXPECT_EQ(std::vector<int>({3, 3, 4, 3, 5, 3, 6, 3, 7, 3}), PointsOf(*still));
    // A release where the last vertex was fixed: the last segment is stretched.
    auto stretched = MakeContour(CC_ROI_FREEHANDLINE);
    // The last segment, (5, 3) to (5, 3), has no length and would add nothing. It gives its vertex
    // and the pixel to the right instead, so 3, 4 is followed by 5, 6. A plain click gives two
    // pixels the same way.
    ASSERT_EQ(CC_OK, DrawContour(s, *stretched, {{3, 3, 0}, {5, 3, 0}, {5, 3, 0}}));
    EXPECT_EQ(std::vector<int>({3, 3, 4, 3, 5, 3, 6, 3}), PointsOf(*stretched));
}

TEST(RoiContour, OpenKindsListTheirOwnPixelsInTheirOrder)
{
    // Row 5 is visited at 3, 1, 2 and again at 1.
    const std::vector<int> pts = {3, 5, 1, 5, 2, 5, 1, 5, 1, 6, 9, 9};
    const struct {
        int kind;
        // The polyline answers a row in the order in which its points were visited, the free-hand
        // line in ascending order; both keep the repeated 1.
        std::vector<int> row5;
    } cases[] = {{CC_ROI_POLYLINE, {3, 1, 2, 1}}, {CC_ROI_FREEHANDLINE, {1, 1, 2, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto roi = MakeContour(c.kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, pts));
        ASSERT_NE(nullptr, roi->PrepareSpans());
        EXPECT_EQ(c.row5, RowOf(*roi, 5));
        EXPECT_EQ(std::vector<int>({5, 5, 6}), ColumnOf(*roi, 1));
        EXPECT_EQ(std::vector<int>({9}), RowOf(*roi, 9));
        // Row 7 lies inside the box, which spans rows 5 to 9, but holds no point; row 100 lies
        // outside it. Both must come back empty.
        EXPECT_EQ(std::vector<int>(), RowOf(*roi, 7));
        EXPECT_EQ(std::vector<int>(), RowOf(*roi, 100));
    }
}

TEST(RoiContour, CompareOrdersByOneCoordinate)
{
    // a and c share x, b and c share y, and each pair differs in the other two fields. Both must
    // compare as 0, so the third field does not break a tie.
    const CcRoiContour::ScratchEntry a = {1, 9, 0}, b = {2, 3, 1}, c = {1, 3, 2};
    EXPECT_EQ(-1, CcRoiContour::CompareX(&a, &b));
    EXPECT_EQ(1, CcRoiContour::CompareX(&b, &a));
    EXPECT_EQ(0, CcRoiContour::CompareX(&a, &c));
    EXPECT_EQ(1, CcRoiContour::CompareY(&a, &b));
    EXPECT_EQ(-1, CcRoiContour::CompareY(&b, &a));
    EXPECT_EQ(0, CcRoiContour::CompareY(&b, &c));
}

// Writes, for each track, a K line with the kind and kH, what DrawContour puts out for the steps,
// a P line with the points, then R and C lines with the pixels of rows and columns, each list led
// by its length. The pixels are not judged here.
TEST(RoiContour, RandomTracksForTheOracle)
{
    // CreateDirectoryA makes one level at a time, so the parent comes first; the results are
    // ignored because either folder may exist already.
    CreateDirectoryA(kRoiData.c_str(), nullptr);
    CreateDirectoryA(kOut.c_str(), nullptr);
    ContourScene s;
    std::ofstream out(kOut + "contour_tracks.txt");
    // A fixed seed makes the same tracks on every run, so a mismatch can be reproduced; adding or
    // dropping a Next call changes the tracks after it.
    Lcg rng{2024};
    for (int kind : kContourKinds) {
        for (int i = 0; i < 60; ++i) {
            // Polygons of 2 to 9 events in an 80 x 80 area; every fifth one
            // of long segments over the whole image, every seventh with
            // repeated points.
            const int events = rng.Next(2, 9);
            const int span = i % 5 == 0 ? 199 : 79;
            std::vector<Step> steps;
            for (int e = 0; e < events; ++e) {
                Step st = {rng.Next(0, span), rng.Next(0, 99), rng.Next(0, 2) == 0 ? 0 : 1};
                if (i % 7 == 0 && e > 0 && rng.Next(0, 2) == 0) st = {steps.back().x, steps.back().y, st.flag};
                steps.push_back(st);
            }
            if (steps.size() == 1) steps.push_back(steps[0]);
            out << "K " << kind << ' ' << ContourScene::kH << '\n';
            auto roi = MakeContour(kind);
            ASSERT_EQ(CC_OK, DrawContour(s, *roi, steps, &out));
            const std::vector<int> pts = PointsOf(*roi);
            out << "P " << pts.size() / 2;
            for (int v : pts) out << ' ' << v;
            out << '\n';
            const int* box = roi->PrepareSpans();
            ASSERT_NE(nullptr, box);
            const int b[4] = {box[0], box[1], box[2], box[3]};
            // b[3] is the bottom, the smaller y, so the loop climbs from one row below the box to
            // one above it; the outer rows let the oracle see that nothing lies outside.
            for (int y = b[3] - 1; y <= b[1] + 1; ++y) {
                std::vector<int> v = RowOf(*roi, y);
                out << "R " << y << ' ' << v.size();
                for (int x : v) out << ' ' << x;
                out << '\n';
            }
            for (int x = b[0] - 1; x <= b[2] + 1; ++x) {
                std::vector<int> v = ColumnOf(*roi, x);
                out << "C " << x << ' ' << v.size();
                for (int y : v) out << ' ' << y;
                out << '\n';
            }
        }
    }
}

TEST(RoiContour, HitTests)
{
    ContourScene s;
    // A closed square (10, 10)-(20, 20) and an open line along row 30.
    auto closed = MakeContour(CC_ROI_POLYFREEHAND);
    ASSERT_EQ(CC_OK, DrawContour(s, *closed, {{10, 10, 0}, {20, 10, 1}, {20, 20, 1}, {10, 20, 0}}));
    auto open = MakeContour(CC_ROI_FREEHANDLINE);
    ASSERT_EQ(CC_OK, DrawContour(s, *open, {{40, 30, 0}, {60, 30, 0}}));   // pixels 40..59
    const int H = ContourScene::kH;
    // The closed kind hits by its filled pixels with no margin: x 20 hits, x 21 misses. The open
    // kind allows a distance that shrinks as the zoom grows: 4 image pixels at zoom 1, 1 at zoom
    // 2, 0 at zoom 4. It is measured for each axis apart: (63, 34) is 4 from (59, 30) both ways
    // and hits, though it lies more than 5 away in a straight line.
    const struct {
        const char* what;
        CcRoi* roi;
        int mode, zoom, x, y;   // image point (scroll display) or window point (stretched)
        int hit;
    } cases[] = {
        {"inside", closed.get(), 1, 1, 15, 15, CC_HIT_INSIDE},
        {"on the edge", closed.get(), 1, 1, 20, 12, CC_HIT_INSIDE},
        {"corner", closed.get(), 1, 1, 10, 10, CC_HIT_INSIDE},
        {"right of it", closed.get(), 1, 1, 21, 15, CC_HIT_NONE},
        {"above it", closed.get(), 1, 1, 15, 21, CC_HIT_NONE},
        {"zoom 1: 4 away", open.get(), 1, 1, 63, 34, CC_HIT_INSIDE},
        {"zoom 1: 5 away", open.get(), 1, 1, 64, 30, CC_HIT_NONE},
        {"zoom 1: 5 below", open.get(), 1, 1, 50, 25, CC_HIT_NONE},
        {"zoom 2: 1 away", open.get(), 1, 2, 60, 31, CC_HIT_INSIDE},
        {"zoom 2: 2 away", open.get(), 1, 2, 61, 30, CC_HIT_NONE},
        {"zoom 4: on it", open.get(), 1, 4, 59, 30, CC_HIT_INSIDE},
        {"zoom 4: 1 away", open.get(), 1, 4, 60, 30, CC_HIT_NONE},
        {"zoom 4: 1 above", open.get(), 1, 4, 45, 31, CC_HIT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Window point of the image point in this display.
        const int px = c.x * c.zoom, py = (H - c.y) * c.zoom;
        EXPECT_EQ(c.hit, c.roi->HitTest(s.Wnd(), 0, 0, c.mode, s.img.get(), px, py, c.zoom));
    }
    // Stretched, tolerance 10: window (50, 70) is image (49, 29), window
    // (50, 59) image (49, 40).
    EXPECT_EQ(CC_HIT_INSIDE, open->HitTest(s.Wnd(), 0, 0, 0, s.img.get(), 50, 70, 1));
    // Ten rows off the line misses already, so the distance has to be below 10; the point before
    // is one row off.
    EXPECT_EQ(CC_HIT_NONE, open->HitTest(s.Wnd(), 0, 0, 0, s.img.get(), 50, 59, 1));
    // With an image both points would hit, (50, 30) on the line and (15, 15) inside the square, so
    // only the null image makes them miss.
    EXPECT_EQ(CC_HIT_NONE, open->HitTest(s.Wnd(), 0, 0, 1, nullptr, 50, H - 30, 1));
    EXPECT_EQ(CC_HIT_NONE, closed->HitTest(s.Wnd(), 0, 0, 1, nullptr, 15, H - 15, 1));
}

TEST(RoiContour, BoxDuringANewTrackCoversTheVerticesAndTheBand)
{
    ContourScene s;
    const int H = ContourScene::kH;
    for (int kind : kContourKinds) {
        SCOPED_TRACE(kind);
        auto roi = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, {100, 90, 101, 91}));
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), 20, H - 30, CC_TRACK_NEW, nullptr, 1));
        EXPECT_EQ(std::vector<int>({20, 30, 20, 30}), Four(roi->GetRect()));
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 52, H - 10, 1));
        // Flag 0: the free-hand kinds fix a vertex at (5, 40), the click kinds only stretch the
        // band there. The box is the same either way.
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 5, H - 40, 0));
        EXPECT_EQ(std::vector<int>({5, 40, 52, 10}), Four(roi->GetRect()));
        // The old points stay until the release.
        EXPECT_EQ(std::vector<int>({100, 90, 101, 91}), PointsOf(*roi));
        ASSERT_EQ(CC_OK, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), 30, H - 35));
        // The first segment has the exact slope -5/8: it starts at the vertex.
        std::vector<int> pts = PointsOf(*roi);
        ASSERT_FALSE(pts.empty());
        EXPECT_EQ(20, pts[0]);
        EXPECT_EQ(30, pts[1]);
        const std::vector<int> box = Four(roi->GetRect());
        // Only right and bottom are checked: they come from (52, 10), a vertex in each kind, while
        // left and top depend on whether (5, 40) became one.
        EXPECT_EQ(52, box[2]);
        EXPECT_EQ(10, box[3]);
    }
}

TEST(RoiContour, DumpPointsWritesIndexAndPointPerLine)
{
    auto roi = MakeContour(CC_ROI_POLYLINE);
    ASSERT_EQ(CC_OK, SetPoints(*roi, {7, -8, 123456, 0}));
    const std::string path = TempPath("dump.txt");
    ASSERT_EQ(CC_OK, roi->DumpPoints(path.c_str()));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ("0\t7\t-8\r\n1\t123456\t0\r\n", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(CC_ERROR, roi->DumpPoints(nullptr));
    EXPECT_EQ(CC_ERROR, roi->DumpPoints((kRoiData + "no\\such\\folder\\dump.txt").c_str()));
    DeleteFileA(path.c_str());
}

TEST(RoiContour, ReleaseWhosePointsCannotBeHadKeepsTheOldOnes)
{
    // Two segments of 2^31 pixels each: more points than a list can hold.
    ContourScene s;
    // From -2^30 to 2^30 is 2^31, one more than a 32-bit int holds, though both ends fit; a length
    // computed in int would overflow.
    const int away = 1 << 30;
    for (int kind : {CC_ROI_POLYLINE, CC_ROI_FREEHAND}) {
        auto roi = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*roi, {1, 2, 3, 4}));
        ASSERT_EQ(CC_OK, roi->BeginTrack(s.Wnd(), 0, 0, 1, s.img.get(), -away, 50, CC_TRACK_NEW, nullptr, 1));
        ASSERT_EQ(CC_OK, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), away, 50, 1));
        EXPECT_EQ(CC_ERROR, roi->EndTrack(s.Wnd(), 0, 0, 1, s.img.get(), -away, 50));
        EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), PointsOf(*roi));
        // A failed release still ends the track: the capture is gone and the next Track is
        // refused.
        EXPECT_EQ(nullptr, GetCapture());
        EXPECT_EQ(CC_ERROR, roi->Track(s.Wnd(), 0, 0, 1, s.img.get(), 1, 1, 1));
    }
}
