// Hit tests, the origin, value conversion and break-point editing, against
// the mapping of the last drawing.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>

#include "CcGraph.h"
#include "GraphTestUtil.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"

namespace {

const int kW = 400, kH = 300;

// Two curves drawn once on a memory DC, so that the graph has a layout.
struct Scene {
    TestWindow wnd{kW, kH};
    MemoryCanvas canvas{kW, kH};
    float first[6] = {100, 100, 200, 300, 400, 250};
    float second[4] = {50, 450, 450, 50};
    CcCurve a, b;
    CcList list;
    CcGraph graph;
    GraphSettingsFile s;

    Scene()
    {
        a.SetAttributes(PS_SOLID, 0, 1);
        a.SetPoints(first, 3);
        b.SetAttributes(PS_SOLID, 0, 1);
        b.SetPoints(second, 2);
        list.AddTail(&a);
        list.AddTail(&b);
        graph.SetCurveList(&list);
        Redraw();
    }
    void Redraw()
    {
        graph.Draw(wnd.Handle(), canvas.Dc(), 0);
        s = Saved(graph);
    }
    POINT Device(const float* p, int i, int dx = 0, int dy = 0) const
    {
        POINT d = DeviceOf(s, p[2 * i], p[2 * i + 1]);
        return {d.x + dx, d.y + dy};
    }
};

}  // namespace

TEST(GraphEdit, BreakPointHitTests)
{
    Scene sc;
    HDC dc = sc.canvas.Dc();
    enum Op { kBoth, kX, kY };
    struct Case {
        Op op;
        int curve, point, dx, dy;
        int want;
    } cases[] = {
        {kBoth, 0, 1, 4, 4, 1},   {kBoth, 0, 1, -4, -4, 1}, {kBoth, 0, 1, 5, 0, -1},
        {kBoth, 0, 1, 0, 5, -1},  {kBoth, 0, 1, 0, -5, -1}, {kBoth, 1, 1, 4, -4, 1},
        {kBoth, 0, 0, 0, 0, 0},   {kX, 0, 2, 4, 60, 2},     {kX, 0, 2, 5, 0, -1},
        {kY, 1, 0, 70, 4, 0},     {kY, 1, 0, 0, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " curve " << c.curve << " point " << c.point << " d "
                                        << c.dx << "," << c.dy);
        // Start from a selection (the middle point of the first curve), so
        // that a miss shows what it clears.
        POINT start = sc.Device(sc.first, 1);
        ASSERT_EQ(1, sc.graph.IsCursorOnBP(dc, &start));
        POINT p = sc.Device(c.curve ? sc.second : sc.first, c.point, c.dx, c.dy);
        int got = c.op == kBoth ? sc.graph.IsCursorOnBP(dc, &p)
                                : c.op == kX ? sc.graph.IsCursorOnBPX(dc, &p) : sc.graph.IsCursorOnBPY(dc, &p);
        EXPECT_EQ(c.want, got);
        float x = 0, y = 0;
        if (c.want >= 0) {
            // The found point and its curve are the selection.
            EXPECT_EQ(c.curve, sc.list.GetSelectedIndex());
            ASSERT_EQ(CC_OK, sc.graph.GetSelectedBP(&x, &y));
            const float* pts = c.curve ? sc.second : sc.first;
            EXPECT_EQ(pts[2 * c.want], x);
            EXPECT_EQ(pts[2 * c.want + 1], y);
            if (c.op == kBoth) {
                EXPECT_EQ(c.want, sc.graph.IsCursorOnSelectedBP(dc, &p));
            }
        } else {
            // A miss clears the break point and leaves the curve selected.
            EXPECT_EQ(0, sc.list.GetSelectedIndex());
            EXPECT_EQ(CC_ERROR, sc.graph.GetSelectedBP(&x, &y));
            EXPECT_EQ(CC_ERROR, sc.graph.SetSelectedBP(1, 1));
        }
    }
    // Only the selected curve counts for IsCursorOnSelectedBP, and it keeps
    // the list's selection.
    sc.list.Select(1);
    POINT onFirst = sc.Device(sc.first, 0);
    EXPECT_EQ(-1, sc.graph.IsCursorOnSelectedBP(dc, &onFirst));
    EXPECT_EQ(1, sc.list.GetSelectedIndex());
    sc.list.Select(-1);
    EXPECT_EQ(-1, sc.graph.IsCursorOnSelectedBP(dc, &onFirst));

    // A NULL entry is reported and skipped; without a list nothing is found.
    BoxRecorder boxes;
    sc.list.AddHead(nullptr);
    POINT onSecond = sc.Device(sc.second, 1);
    EXPECT_EQ(1, sc.graph.IsCursorOnBP(dc, &onSecond));
    EXPECT_EQ(2, sc.list.GetSelectedIndex());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Null Curve in 'IsCursorOnBP'", boxes.Boxes()[0].text);
    EXPECT_EQ("Graph Error", boxes.Boxes()[0].caption);
    CcGraph bare;
    EXPECT_EQ(-1, bare.IsCursorOnBP(dc, &onSecond));
    EXPECT_EQ(-1, bare.IsCursorOnBPX(dc, &onSecond));
    EXPECT_EQ(-1, bare.IsCursorOnSelectedBP(dc, &onSecond));
}

TEST(GraphEdit, OriginAndValues)
{
    Scene sc;
    HDC dc = sc.canvas.Dc();
    POINT o = {sc.s.viewportOrgX, sc.s.viewportOrgY};
    struct Case {
        int dx, dy, want;
    } cases[] = {{0, 0, 1}, {9, 9, 1}, {-9, 9, 1}, {10, 0, 0}, {0, -10, 0}, {9, 10, 0}};
    for (const Case& c : cases) {
        POINT p = {o.x + c.dx, o.y + c.dy};
        EXPECT_EQ(c.want, sc.graph.IsCursorOnOrigin(dc, &p)) << c.dx << "," << c.dy;
    }
    // The crossing (0, 0) lies at the origin.
    POINT logical;
    float v[2];
    EXPECT_EQ(CC_OK, sc.graph.CursorToValue(dc, &o, &logical, v));
    EXPECT_EQ(sc.s.windowOrgX, logical.x);
    EXPECT_EQ(sc.s.windowOrgY, logical.y);
    EXPECT_FLOAT_EQ(0.0f, v[0]);
    EXPECT_FLOAT_EQ(0.0f, v[1]);
    // A device point goes to the value the mapping puts there (within a pixel).
    POINT p = DeviceOf(sc.s, 250, 125);
    sc.graph.CursorToValue(dc, &p, &logical, v);
    float ux = 500.0f / (sc.s.plotRight - sc.s.plotLeft), uy = 500.0f / (sc.s.plotBottom - sc.s.plotTop);
    EXPECT_NEAR(250.0f, v[0], ux);
    EXPECT_NEAR(125.0f, v[1], uy);
    EXPECT_FLOAT_EQ(PixelToValue(sc.s.plotRight, sc.s.plotLeft, 0, 500, logical.x), v[0]);
    EXPECT_FLOAT_EQ(PixelToValue(sc.s.plotBottom, sc.s.plotTop, 0, 500, logical.y), v[1]);

    // Moving the origin moves the crossing until the next layout.
    POINT moved = {o.x + 40, o.y - 30};
    EXPECT_EQ(CC_OK, sc.graph.MoveOrigin(&moved));
    EXPECT_EQ(1, sc.graph.IsCursorOnOrigin(dc, &moved));
    EXPECT_EQ(0, sc.graph.IsCursorOnOrigin(dc, &o));
    sc.graph.CursorToValue(dc, &moved, nullptr, v);
    EXPECT_FLOAT_EQ(0.0f, v[0]);
    EXPECT_FLOAT_EQ(0.0f, v[1]);
    sc.Redraw();
    EXPECT_EQ(1, sc.graph.IsCursorOnOrigin(dc, &o));
}

TEST(GraphEdit, MovingTheSelectedBreakPoint)
{
    Scene sc;
    HDC dc = sc.canvas.Dc();
    float x, y;
    POINT p = sc.Device(sc.first, 2);
    // Nothing selected yet.
    EXPECT_EQ(CC_ERROR, sc.graph.MoveSelectedBP(dc, &p));
    EXPECT_EQ(CC_ERROR, sc.graph.SetSelectedBP(1, 2));
    EXPECT_EQ(CC_ERROR, sc.graph.GetSelectedBP(&x, &y));

    ASSERT_EQ(2, sc.graph.IsCursorOnBP(dc, &p));
    POINT to = DeviceOf(sc.s, 350, 150);
    float want[2];
    sc.graph.CursorToValue(dc, &to, nullptr, want);
    EXPECT_EQ(CC_OK, sc.graph.MoveSelectedBP(dc, &to));
    EXPECT_EQ(want[0], sc.first[4]);
    EXPECT_EQ(want[1], sc.first[5]);
    EXPECT_NEAR(350.0f, sc.first[4], 2.0f);
    EXPECT_NEAR(150.0f, sc.first[5], 2.0f);
    EXPECT_EQ(CC_OK, sc.graph.SetSelectedBP(12.5f, 42.0f));
    EXPECT_EQ(12.5f, sc.first[4]);
    EXPECT_EQ(42.0f, sc.first[5]);
    ASSERT_EQ(CC_OK, sc.graph.GetSelectedBP(&x, &y));
    EXPECT_EQ(12.5f, x);
    EXPECT_EQ(42.0f, y);

    // A stale index (the curve now has 2 points) and a changed selection
    // answer -1 and touch nothing.
    float shorter[4] = {1, 2, 3, 4};
    sc.a.SetPoints(shorter, 2);
    EXPECT_EQ(CC_ERROR, sc.graph.MoveSelectedBP(dc, &to));
    EXPECT_EQ(CC_ERROR, sc.graph.SetSelectedBP(9, 9));
    EXPECT_EQ(CC_ERROR, sc.graph.GetSelectedBP(&x, &y));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(shorter, shorter + 4));
    sc.a.SetPoints(sc.first, 3);
    sc.list.Select(-1);
    EXPECT_EQ(CC_ERROR, sc.graph.SetSelectedBP(9, 9));
    EXPECT_EQ(12.5f, sc.first[4]);
}

TEST(GraphEdit, CurveInformation)
{
    BoxRecorder boxes;
    CcGraph g;
    EXPECT_EQ(CC_ERROR, g.ShowCurveInfo());
    EXPECT_TRUE(boxes.Boxes().empty());

    float pts[2] = {1, 2};
    CcCurve c;
    c.SetPoints(pts, 1);
    CcList list;
    list.AddTail(&c);
    list.AddTail(nullptr);
    g.SetCurveList(&list);
    EXPECT_EQ(CC_OK, g.ShowCurveInfo());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Curve Information", boxes.Boxes()[0].caption);
    char want[200];
    std::snprintf(want, sizeof(want), "0: Class==%p, DataAddr=%p, #pts=1 \n1: Class==%p, DataAddr=%p, #pts=-1 \n",
                  static_cast<void*>(&c), static_cast<void*>(pts), nullptr, nullptr);
    EXPECT_EQ(want, boxes.Boxes()[0].text);

    // Many entries: whole lines up to 800 bytes, the rest left out.
    for (int i = 0; i < 60; ++i) list.AddTail(&c);
    boxes.Clear();
    EXPECT_EQ(CC_OK, g.ShowCurveInfo());
    ASSERT_EQ(1u, boxes.Boxes().size());
    const std::string& text = boxes.Boxes()[0].text;
    EXPECT_LT(text.size(), 800u);
    EXPECT_GT(text.size(), 700u);
    EXPECT_EQ('\n', text.back());
    EXPECT_EQ(0u, text.find("0: Class=="));
}
