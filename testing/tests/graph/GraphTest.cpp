// Curves and graphs: defaults, accessors, axis corrections, the value/pixel
// mapping and creation through the class factory.
#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CcCurve.h"
#include "CcGraph.h"
#include "CcObjectStream.h"
#include "GraphTestUtil.h"
#include "ImageTestUtil.h"

TEST(Curve, DefaultsAndAccessors)
{
    CcCurve c;
    EXPECT_EQ(CC_TYPE_CURVE, c.GetType());
    int style = 0, colour = 1, width = 0;
    c.GetAttributes(&style, &colour, &width);
    EXPECT_EQ(-1, style);
    EXPECT_EQ(0, colour);
    EXPECT_EQ(-1, width);
    EXPECT_EQ(-1, c.GetPointCount());
    EXPECT_EQ(nullptr, c.GetPoints());

    float pts[4] = {1, 2, 3, 4};
    EXPECT_EQ(CC_ERROR, c.SetPoints(nullptr, 2));
    EXPECT_EQ(-1, c.GetPointCount());
    EXPECT_EQ(CC_OK, c.SetPoints(pts, 2));
    EXPECT_EQ(pts, c.GetPoints());
    EXPECT_EQ(2, c.GetPointCount());
    // Setting order is style, colour, width; reading gives the same order.
    EXPECT_EQ(CC_OK, c.SetAttributes(3, 0x123456, 7));
    c.GetAttributes(&style, &colour, &width);
    EXPECT_EQ(3, style);
    EXPECT_EQ(0x123456, colour);
    EXPECT_EQ(7, width);
    // Neither class has a stream form.
    char name[50];
    EXPECT_EQ(CC_ERROR, c.GetClassName(name, sizeof(name)));
    CcGraph g;
    EXPECT_EQ(CC_ERROR, g.GetClassName(name, sizeof(name)));
}

TEST(Graph, DefaultsAndAccessorOrders)
{
    CcGraph g;
    EXPECT_EQ(CC_TYPE_GRAPH, g.GetType());
    float xmin, xmax, ymin, ymax, xc, yc;
    int xe, xp, ye, yp;
    g.GetAxes(&xmin, &xmax, &ymin, &ymax, &xe, &xp, &ye, &yp);
    EXPECT_EQ(0.0f, xmin);
    EXPECT_EQ(500.0f, xmax);
    EXPECT_EQ(0.0f, ymin);
    EXPECT_EQ(500.0f, ymax);
    EXPECT_EQ(0, xe);
    EXPECT_EQ(2, xp);
    EXPECT_EQ(0, ye);
    EXPECT_EQ(2, yp);
    g.GetAxisCrossing(&xc, &yc);
    EXPECT_EQ(0.0f, xc);
    EXPECT_EQ(0.0f, yc);
    int v[8];
    g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3, 1, 1, 0, 0}), std::vector<int>(v, v + 8));
    char t[80], x[80], y[80];
    g.GetTitles(t, x, y);
    EXPECT_STREQ("Title of Graph", t);
    EXPECT_STREQ("X Axis", x);
    EXPECT_STREQ("Y Axis", y);

    // Grid markings: counts first, then flags, each x before y.
    g.SetGridMarkings(11, 12, 13, 14, 15, 16, 17, 18);
    g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ((std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18}), std::vector<int>(v, v + 8));
    GraphSettingsFile s = Saved(g);
    // Stored: x major grid, x minor grid, y major grid, y minor grid, then the
    // x major, y major, x minor, y minor counts.
    EXPECT_EQ(15, s.xMajorGrid);
    EXPECT_EQ(17, s.xMinorGrid);
    EXPECT_EQ(16, s.yMajorGrid);
    EXPECT_EQ(18, s.yMinorGrid);
    EXPECT_EQ(11, s.xMajorTicks);
    EXPECT_EQ(12, s.yMajorTicks);
    EXPECT_EQ(13, s.xMinorTicks);
    EXPECT_EQ(14, s.yMinorTicks);

    g.SetAxisCrossing(5.5f, -2.0f);
    g.GetAxisCrossing(&xc, &yc);
    EXPECT_EQ(5.5f, xc);
    EXPECT_EQ(-2.0f, yc);

    // Titles: graph, X, Y; at most 79 characters are kept.
    std::string longTitle(200, 'g');
    g.SetTitles(longTitle.c_str(), "Time", "Volts");
    g.GetTitles(t, x, y);
    EXPECT_EQ(std::string(79, 'g'), t);
    EXPECT_STREQ("Time", x);
    EXPECT_STREQ("Volts", y);
}

TEST(Graph, SetAxesCorrections)
{
    const char* negative = "You cannot have a negative Precision.\n\nPrecision will be set to default.";
    const char* tooLarge = "A Maximum Precision of 5 is allowed.\n\nPrecision will be set to default.";
    const char* equal = "The Minimum and Maximum values cannot be equal.";
    struct Case {
        float xmin, xmax, ymin, ymax;
        int xp, yp;
        std::vector<std::string> boxes;
        float wantXmax, wantYmax;
        int wantXp, wantYp;
    } cases[] = {
        {0, 10, 0, 20, 0, 5, {}, 10, 20, 0, 5},
        {0, 10, 10, 10, 7, 2, {tooLarge, equal}, 10, 11, 2, 2},
        {-1, 10, 0, 20, -1, -3, {negative, negative}, 10, 20, 2, 2},
        {3, 3, 4, 4, 6, -1, {negative, tooLarge, equal, equal}, 4, 5, 2, 2},
        {0, 10, 0, 20, 2, 6, {tooLarge}, 10, 20, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxes.size());
        BoxRecorder boxes;
        CcGraph g;
        EXPECT_EQ(CC_OK, g.SetAxes(c.xmin, c.xmax, c.ymin, c.ymax, 1, c.xp, -2, c.yp));
        float xmin, xmax, ymin, ymax;
        int xe, xp, ye, yp;
        g.GetAxes(&xmin, &xmax, &ymin, &ymax, &xe, &xp, &ye, &yp);
        EXPECT_EQ(c.xmin, xmin);
        EXPECT_EQ(c.wantXmax, xmax);
        EXPECT_EQ(c.ymin, ymin);
        EXPECT_EQ(c.wantYmax, ymax);
        EXPECT_EQ(1, xe);
        EXPECT_EQ(-2, ye);
        EXPECT_EQ(c.wantXp, xp);
        EXPECT_EQ(c.wantYp, yp);
        ASSERT_EQ(c.boxes.size(), boxes.Boxes().size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(c.boxes[i], boxes.Boxes()[i].text);
            EXPECT_EQ("Error", boxes.Boxes()[i].caption);
        }
    }
}

TEST(Graph, EqualLimitsAlwaysComeApart)
{
    // Beyond 2^24 floats lie further apart than 1.0: the maximum goes to the
    // next float instead; at the top of the range the minimum steps down.
    struct Case {
        float v, wantMin, wantMax;
    } cases[] = {
        {10.0f, 10.0f, 11.0f},
        {16777215.0f, 16777215.0f, 16777216.0f},
        {16777216.0f, 16777216.0f, 16777218.0f},
        {3e38f, 3e38f, std::nextafter(3e38f, FLT_MAX)},
        {-3e38f, -3e38f, std::nextafter(-3e38f, 0.0f)},
        {FLT_MAX, std::nextafter(FLT_MAX, 0.0f), FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        BoxRecorder boxes;
        CcGraph g;
        g.SetAxes(c.v, c.v, c.v, c.v, 0, 2, 0, 2);
        float xmin, xmax, ymin, ymax;
        g.GetAxes(&xmin, &xmax, &ymin, &ymax, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(c.wantMin, xmin);
        EXPECT_EQ(c.wantMax, xmax);
        EXPECT_EQ(c.wantMin, ymin);
        EXPECT_EQ(c.wantMax, ymax);
        EXPECT_TRUE(std::isfinite(xmax) && std::isfinite(xmin));
        EXPECT_EQ(2u, boxes.Boxes().size());
    }
}

TEST(Graph, SetAxesTakesOnlyFiniteLimits)
{
    // Each limit that is no finite number keeps the current one (x -5..5,
    // y 10..20); limits that come out equal are set apart with the message.
    const float inf = HUGE_VALF, nan = std::nanf("");
    struct Case {
        float xmin, xmax, ymin, ymax;
        float want[4];
        size_t boxes;
    } cases[] = {
        {inf, inf, inf, inf, {-5, 5, 10, 20}, 0},
        {-inf, -inf, -inf, -inf, {-5, 5, 10, 20}, 0},
        {nan, nan, nan, nan, {-5, 5, 10, 20}, 0},
        {-inf, inf, -nan, nan, {-5, 5, 10, 20}, 0},
        {inf, 7, nan, 30, {-5, 7, 10, 30}, 0},
        {1, -inf, -inf, 12, {1, 5, 10, 12}, 0},
        {nan, 2, 15, inf, {-5, 2, 15, 20}, 0},
        {-3, nan, -inf, 11, {-3, 5, 10, 11}, 0},
        {9, -inf, 25, nan, {9, 5, 25, 20}, 0},      // the other way round is kept
        {5, nan, inf, 10, {5, 6, 10, 11}, 2},        // equal once the current ones stay
        {nan, -5, 20, -inf, {-5, -4, 20, 21}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xmin << " " << c.xmax << " " << c.ymin << " " << c.ymax);
        BoxRecorder boxes;
        CcGraph g;
        g.SetAxes(-5, 5, 10, 20, 0, 2, 0, 2);
        EXPECT_EQ(CC_OK, g.SetAxes(c.xmin, c.xmax, c.ymin, c.ymax, 1, 3, -1, 4));
        float l[4];
        int xe, xp, ye, yp;
        g.GetAxes(&l[0], &l[1], &l[2], &l[3], &xe, &xp, &ye, &yp);
        EXPECT_EQ(std::vector<float>(c.want, c.want + 4), std::vector<float>(l, l + 4));
        for (float v : l) EXPECT_TRUE(std::isfinite(v)) << v;
        EXPECT_NE(l[0], l[1]);
        EXPECT_NE(l[2], l[3]);
        // The formats are taken whatever the limits.
        EXPECT_EQ((std::vector<int>{1, 3, -1, 4}), (std::vector<int>{xe, xp, ye, yp}));
        ASSERT_EQ(c.boxes, boxes.Boxes().size());
        for (const auto& b : boxes.Boxes()) EXPECT_EQ("The Minimum and Maximum values cannot be equal.", b.text);
    }
}

TEST(Graph, ValueToPixelAndBack)
{
    // (v - vmin) / u + pmin with u = (vmax - vmin) / (pmax - pmin) as a float.
    EXPECT_EQ(50, ValueToPixel(450, 50, 0.0f, 500.0f, 0.0f));
    EXPECT_EQ(450, ValueToPixel(450, 50, 0.0f, 500.0f, 500.0f));
    EXPECT_EQ(250, ValueToPixel(450, 50, 0.0f, 500.0f, 250.0f));
    EXPECT_EQ(51, ValueToPixel(450, 50, 0.0f, 500.0f, 2.4f));   // 51.92
    EXPECT_EQ(46, ValueToPixel(450, 50, 0.0f, 500.0f, -3.9f));  // 46.88
    EXPECT_EQ(-3, ValueToPixel(400, 0, 0.0f, 500.0f, -3.9f));   // -3.12, toward zero
    EXPECT_FLOAT_EQ(250.0f, PixelToValue(450, 50, 0.0f, 500.0f, 250));
    EXPECT_FLOAT_EQ(-12.5f, PixelToValue(450, 50, 0.0f, 500.0f, 40));
    // Any input gives a defined pixel: NaN the minimum, the rest clamped.
    float nan = std::nanf("");
    EXPECT_EQ(50, ValueToPixel(450, 50, 0.0f, 500.0f, nan));
    EXPECT_EQ(50, ValueToPixel(450, 50, 7.0f, 7.0f, 7.0f));        // 0 / 0
    EXPECT_EQ(INT_MAX, ValueToPixel(450, 50, 7.0f, 7.0f, 8.0f));   // 1 / 0
    EXPECT_EQ(INT_MIN, ValueToPixel(450, 50, 7.0f, 7.0f, 6.0f));
    EXPECT_EQ(INT_MAX, ValueToPixel(450, 50, 0.0f, 1e-30f, FLT_MAX));
    EXPECT_EQ(5, ValueToPixel(5, 5, 0.0f, 500.0f, 300.0f));        // collapsed plot
    EXPECT_EQ(INT_MIN, ValueToPixel(INT_MAX, INT_MIN, 0.0f, 1.0f, -FLT_MAX));
    // Ranges wider than a float holds map like any other.
    struct Wide {
        float vmin, vmax, v;
        int pixel;
    } wide[] = {
        {-3e38f, 3e38f, -3e38f, 50}, {-3e38f, 3e38f, 0.0f, 250}, {-3e38f, 3e38f, 3e38f, 450},
        {-3e38f, 3e38f, 1.5e38f, 350}, {-FLT_MAX, FLT_MAX, 0.0f, 250}, {-FLT_MAX, FLT_MAX, FLT_MAX, 450},
        {3e38f, -3e38f, -1.5e38f, 350},
    };
    for (const Wide& w : wide) {
        SCOPED_TRACE(w.v);
        // Within a pixel (the unit is rounded to a float), and back within
        // a millionth of the range.
        EXPECT_NEAR(w.pixel, ValueToPixel(450, 50, w.vmin, w.vmax, w.v), 1);
        EXPECT_NEAR(w.v, PixelToValue(450, 50, w.vmin, w.vmax, w.pixel), 1e-6 * 2 * FLT_MAX);
    }
    // Beyond the float range a value is the largest float of its sign.
    EXPECT_EQ(FLT_MAX, PixelToValue(450, 50, -3e38f, 3e38f, 500));
    EXPECT_EQ(-FLT_MAX, PixelToValue(450, 50, -3e38f, 3e38f, 0));
}

TEST(Graph, FactoryCreatesCurvesAndGraphs)
{
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"CcCurve", CC_TYPE_CURVE}, {"CcGraph", CC_TYPE_GRAPH}};
    for (const Case& c : cases) {
        CcObject* obj = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(c.name, &obj)) << c.name;
        std::unique_ptr<CcObject> owned(obj);
        EXPECT_EQ(c.type, obj->GetType()) << c.name;
    }
    CcObject* obj = reinterpret_cast<CcObject*>(1);
    EXPECT_EQ(CC_ERROR, CcObjectStream::CreateObject("ccgraph", &obj));
    EXPECT_EQ(nullptr, obj);
}
