// The Input page's lookup table on its own: lengths from the board's answer,
// the identity and inverse tables, and the curve's points against the
// single-precision computation of lut_curve.py.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "CInputLookupTable.h"

namespace {

// The length is the answer plus one, held within 0 to 65536: 255 gives 256, 65535 just reaches the
// limit, and 65536 stays on it. The largest long is among the cases because adding one to it
// before limiting it would overflow.
TEST(InputLookupTable, LengthIsTheAnswerPlusOneWithinZeroTo65536)
{
    const struct {
        long answer, length;
    } cases[] = {
        {255, 256}, {0, 1}, {-1, 0}, {-5, 0}, {65535, 65536}, {65536, 65536}, {70000, 65536},
        {0x7FFFFFFFL, 65536}, {-0x7FFFFFFFL - 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CInputLookupTable::LengthFromCapability(c.answer), c.length) << c.answer;
}

// Changed is read before Identity and Inverse run, so nothing is claimed about the flag after
// them. The graph area is a valid 100 x 50 one, so the empty curve comes from the table having no
// entries.
TEST(InputLookupTable, AFreshTableHasNothing)
{
    CInputLookupTable t;
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Length(), 0);
    EXPECT_FALSE(t.Changed());
    t.Identity();
    t.Inverse();
    RECT page = {0, 0, 200, 200}, graph = {10, 10, 110, 60};
    EXPECT_TRUE(t.CurvePoints(page, graph).empty());
}

TEST(InputLookupTable, AnAreaOf100By50WithTheIdentity)
{
    // Point 255 of the identity lies 99 pixels right of the area's left edge
    // and one line below its top.
    std::vector<LONG> identity(256);
    for (LONG i = 0; i < 256; ++i) identity[static_cast<size_t>(i)] = i;
    const int left = 30, top = 40;
    // The bottom argument is the area's last pixel row, top + 49 for a height of 50. Entry 255
    // ends 48 rows above it, at top + 1.
    std::vector<POINT> p = CInputLookupTable::CurvePoints(identity.data(), 256, left, top + 49, 100, 50);
    ASSERT_EQ(p.size(), 256u);
    EXPECT_EQ(p[0].x, left);
    EXPECT_EQ(p[0].y, top + 49);
    EXPECT_EQ(p[255].x, left + 99);
    EXPECT_EQ(p[255].y, top + 1);
}

TEST(InputLookupTable, PointsInPageCoordinates)
{
    // The page and the graph area as window rectangles on the screen.
    RECT page = {200, 100, 900, 700};
    RECT graph = {250, 180, 350, 230};  // 100 x 50
    std::vector<LONG> values(256);
    for (LONG i = 0; i < 256; ++i) values[static_cast<size_t>(i)] = i;
    // A RECT's bottom edge lies just outside it, hence the minus one: 230 - 1 - 100 = 129 is the
    // last row in page coordinates, and 250 - 200 = 50 the left edge.
    std::vector<POINT> p = CInputLookupTable::CurvePoints(values.data(), 256, graph.left - page.left,
                                                          graph.bottom - 1 - page.top, 100, 50);
    EXPECT_EQ(p[255].x, 50 + 99);
    EXPECT_EQ(p[255].y, 129 - 48);
}

struct CurveCase {
    int width = 0, height = 0;
    std::vector<LONG> entries;
    std::vector<long> expected;  // x0 y0 x1 y1 ...
};

// Each line holds width, height, entry count and entries, then a semicolon and the expected pairs.
// Lines without a semicolon are skipped, and a file that cannot be opened gives an empty list.
std::vector<CurveCase> ReadCases(const char* path)
{
    std::vector<CurveCase> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t split = line.find(';');
        if (split == std::string::npos) continue;
        std::istringstream head(line.substr(0, split)), tail(line.substr(split + 1));
        CurveCase c;
        long n = 0;
        head >> c.width >> c.height >> n;
        LONG v;
        while (head >> v) c.entries.push_back(v);
        long p;
        while (tail >> p) c.expected.push_back(p);
        // A case whose entries do not match its announced count is dropped, which the caller
        // notices as a wrong number of cases.
        if (static_cast<long>(c.entries.size()) == n) cases.push_back(c);
    }
    return cases;
}

TEST(InputLookupTable, PointsMatchTheSinglePrecisionComputation)
{
    std::vector<CurveCase> cases = ReadCases("kvaqn-lut-curve.txt");
    // Without this stop, an empty list would let the loop below pass with nothing compared.
    ASSERT_EQ(cases.size(), 5u) << "lut_curve.py has not written kvaqn-lut-curve.txt";
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.entries.size() << " entries");
        const int left = 7, bottom = 300;
        std::vector<POINT> p = CInputLookupTable::CurvePoints(c.entries.data(), static_cast<long>(c.entries.size()),
                                                              left, bottom, c.width, c.height);
        ASSERT_EQ(p.size() * 2, c.expected.size());
        int wrong = 0;
        for (size_t i = 0; i < p.size() && wrong < 5; ++i) {
            // Expected y values count upwards from the bottom row while page coordinates grow
            // downwards, so y is subtracted where x is added.
            if (p[i].x != left + c.expected[2 * i] || p[i].y != bottom - c.expected[2 * i + 1]) {
                ADD_FAILURE() << "point " << i << ": " << p[i].x - left << ", " << bottom - p[i].y << " instead of "
                              << c.expected[2 * i] << ", " << c.expected[2 * i + 1];
                ++wrong;
            }
        }
    }
}

TEST(InputLookupTable, EntriesFarOutsideTheAreaStayDrawable)
{
    const LONG entries[] = {0x7FFFFFFFL, -0x7FFFFFFFL - 1, 5};
    std::vector<POINT> p = CInputLookupTable::CurvePoints(entries, 3, 0, 100, 30, 1000);
    ASSERT_EQ(p.size(), 3u);
    // A huge positive entry lands far above the area, so its y is strongly negative. The outer
    // bounds keep both points well inside the range of a LONG.
    EXPECT_LT(p[0].y, -100000);
    EXPECT_GT(p[1].y, 100000);
    EXPECT_LT(p[0].y, 0x7FFFFFF);
    EXPECT_GT(p[1].y, -0x7FFFFFF);
}

}  // namespace
