// Drawing a graph: layout, labels, titles and marks read back from metafile
// records; curves, squares and marks read back from a memory DC; and the
// caller's DC left as it was.
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "GraphTestUtil.h"
#include "TestWindow.h"

namespace {

// Windows and memory canvases all use this one size, so loops over kW by kH visit every pixel of a
// canvas.
const int kW = 400, kH = 300;

// The plot rectangle of a window frame kW x kH, from the DC's text metrics and
// the number of label characters on each axis.
RECT ExpectedPlot(const TEXTMETRICA& tm, int xchars, int ychars, RECT frame = {0, 0, kW, kH})
{
    // The left margin grows with the y labels, the right one with half an x label. With
    // tmMaxCharWidth 14, tmHeight 16 and 6 characters per axis, half is 7 and the plot is left 57,
    // top 35, right 364, bottom 236. The halving comes last and rounds down: 7 * 3 / 2 is 10.
    int half = tm.tmMaxCharWidth / 2;
    return {frame.left + half * ychars + 15, frame.top + 2 * tm.tmHeight + 3,
            frame.right - (half * xchars / 2 + 15), frame.bottom - 4 * tm.tmHeight};
}

// Turns axis values into the logical coordinates the graph draws in, not device pixels. Logical y
// grows upward: Y(ymin) is plot.top as a number, and the origins set by Draw place it at the
// plot's bottom edge. That is why the tests add to Y to go above a line and subtract to go below
// it. For device pixels they use DeviceOf.
struct Axes {
    RECT plot;
    float xmin, xmax, ymin, ymax;
    int X(float v) const { return ValueToPixel(plot.right, plot.left, xmin, xmax, v); }
    int Y(float v) const { return ValueToPixel(plot.bottom, plot.top, ymin, ymax, v); }
};

// Text must match exactly, including its leading blanks. The alignment is part of the key because
// the same label, such as "   0.00", is written on both axes: right-aligned for y, centred for x.
std::vector<POINT> PositionsOf(const EmfLog& log, const std::string& text, UINT align)
{
    std::vector<POINT> out;
    for (const EmfLog::Text& t : log.texts)
        if (t.text == text && t.align == align) out.push_back(t.at);
    return out;
}

// A linear search is needed because POINT has no equality operator of its own.
bool HasPoint(const std::vector<POINT>& v, POINT p)
{
    for (const POINT& q : v)
        if (q.x == p.x && q.y == p.y) return true;
    return false;
}

// Direction counts: a segment drawn from b to a does not match. Expected segments therefore have
// to name their ends in the order the graph draws them.
bool HasSegment(const EmfLog& log, POINT a, POINT b, UINT style)
{
    for (const EmfLog::Segment& s : log.lines)
        if (s.penStyle == style && s.a.x == a.x && s.a.y == a.y && s.b.x == b.x && s.b.y == b.y) return true;
    return false;
}

}  // namespace

TEST(GraphDraw, DefaultLabelsTitlesTicksAndLayout)
{
    TestWindow wnd(kW, kH);
    // No setter is called, so this test pins down the defaults: both axes 0 to 500, two decimals,
    // three major marks and three minor ticks between them, grid on.
    CcGraph g;
    TEXTMETRICA tm;
    // Recording also fills tm, which ExpectedPlot needs, so the expected layout can only be worked
    // out after this call.
    EmfLog log = RecordEmf([&](HDC dc) { EXPECT_EQ(CC_OK, g.Draw(wnd.Handle(), dc, 0)); }, &tm);
    // "500.00" has the 5 digits 50000 and a point: 6 characters per axis.
    Axes a = {ExpectedPlot(tm, 6, 6), 0, 500, 0, 500};
    // Read after Draw, because Draw computes the plot rectangle that the saved settings then hold.
    GraphSettingsFile s = Saved(g);
    EXPECT_EQ(a.plot.left, s.plotLeft);
    EXPECT_EQ(a.plot.top, s.plotTop);
    EXPECT_EQ(a.plot.right, s.plotRight);
    EXPECT_EQ(a.plot.bottom, s.plotBottom);
    // The crossing (0, 0) is the plot's lower left corner.
    EXPECT_TRUE(HasPoint(log.windowOrgs, {a.plot.left, a.plot.top}));
    EXPECT_TRUE(HasPoint(log.viewportOrgs, {a.plot.left, a.plot.bottom}));

    // Labels are padded on the left to seven characters, though the layout counts only the six of
    // "500.00".
    const char* labels[] = {"   0.00", " 250.00", " 500.00"};
    const float values[] = {0, 250, 500};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(labels[k]);
        // The text hangs down from its reference point, so raising that point by half the text
        // height centres the label on its grid line. The 3 keeps a gap to the axis.
        EXPECT_TRUE(HasPoint(PositionsOf(log, labels[k], TA_RIGHT), {a.X(0) - 3, a.Y(values[k]) + tm.tmHeight / 2}));
        EXPECT_TRUE(HasPoint(PositionsOf(log, labels[k], TA_TOP | TA_CENTER), {a.X(values[k]), a.Y(0) - 3}));
        // Major grid lines across the plot, solid.
        EXPECT_TRUE(HasSegment(log, {a.X(0), a.Y(values[k])}, {a.X(500), a.Y(values[k])}, PS_SOLID));
        EXPECT_TRUE(HasSegment(log, {a.X(values[k]), a.Y(0)}, {a.X(values[k]), a.Y(500)}, PS_SOLID));
    }
    EXPECT_TRUE(HasPoint(PositionsOf(log, "Title of Graph", TA_BOTTOM | TA_CENTER), {a.X(250), a.Y(500) + tm.tmHeight}));
    EXPECT_TRUE(HasPoint(PositionsOf(log, "X Axis", TA_TOP | TA_CENTER), {a.X(250), a.Y(0) - tm.tmHeight}));
    EXPECT_TRUE(HasPoint(PositionsOf(log, "Y Axis", TA_BOTTOM | TA_LEFT), {a.X(0), a.Y(500)}));
    // Three labels on each of two axes plus the graph title and two axis titles: 3 + 3 + 3.
    EXPECT_EQ(9u, log.texts.size());

    // Minor ticks (dotted): 3 between each pair of majors, none above 500;
    // each at the minimum, the crossing and inward from the maximum.
    std::multiset<int> ys, xs;
    for (const EmfLog::Segment& seg : log.lines) {
        // The pen style alone tells minor ticks from the rest: grid lines and axes are solid.
        if (seg.penStyle != PS_DOT) continue;
        // A horizontal tick marks a y value and a vertical one an x value, so the constant
        // coordinate is what gets collected.
        if (seg.a.y == seg.b.y) ys.insert(seg.a.y);
        else if (seg.a.x == seg.b.x) xs.insert(seg.a.x);
        else ADD_FAILURE() << "slanted minor tick";
    }
    // Multisets keep duplicates. The crossing lies on the minimum here, so two of the three ticks
    // for a value share a position and a plain set could not tell whether both were drawn.
    std::multiset<int> wantY, wantX;
    for (float v : {62.5f, 125.0f, 187.5f, 312.5f, 375.0f, 437.5f})
        for (int k = 0; k < 3; ++k) {
            // Majors are 250 apart, so three minors divide that into steps of 250 / 4 = 62.5. Six
            // values with three ticks each give 18 entries per axis.
            wantY.insert(a.Y(v));
            wantX.insert(a.X(v));
        }
    EXPECT_EQ(wantY, ys);
    EXPECT_EQ(wantX, xs);
    // At the minimum a tick reaches 2 pixels to both sides; at the maximum, checked next, it
    // starts on the edge and goes only inward.
    EXPECT_TRUE(HasSegment(log, {a.X(0) - 2, a.Y(62.5f)}, {a.X(0) + 2, a.Y(62.5f)}, PS_DOT));
    EXPECT_TRUE(HasSegment(log, {a.X(500), a.Y(62.5f)}, {a.X(500) - 2, a.Y(62.5f)}, PS_DOT));
    // Everything drawn is undone: one save, one restore.
    EXPECT_EQ(1, log.saves);
    EXPECT_EQ(1, log.restores);
}

TEST(GraphDraw, ExponentScalesLabelsAndTitle)
{
    TestWindow wnd(kW, kH);
    CcGraph g;
    // The last four arguments are exponent and precision for x, then the same for y. Only x gets
    // exponent 2, so 500 is labelled 500 / 10^2 = "5.00", four characters instead of six.
    g.SetAxes(0, 500, 0, 500, 2, 2, 0, 2);
    TEXTMETRICA tm;
    EmfLog log = RecordEmf([&](HDC dc) { g.Draw(wnd.Handle(), dc, 0); }, &tm);
    // Two characters fewer on x for the exponent.
    Axes a = {ExpectedPlot(tm, 4, 6), 0, 500, 0, 500};
    EXPECT_TRUE(HasPoint(PositionsOf(log, "   5.00", TA_TOP | TA_CENTER), {a.X(500), a.Y(0) - 3}));
    EXPECT_TRUE(HasPoint(PositionsOf(log, "   2.50", TA_TOP | TA_CENTER), {a.X(250), a.Y(0) - 3}));
    EXPECT_TRUE(HasPoint(PositionsOf(log, " 500.00", TA_RIGHT), {a.X(0) - 3, a.Y(500) + tm.tmHeight / 2}));
    EXPECT_TRUE(HasPoint(PositionsOf(log, "X Axis *(E2)", TA_TOP | TA_CENTER), {a.X(250), a.Y(0) - tm.tmHeight}));
    // With exponent 0 the y title gets no suffix.
    EXPECT_TRUE(HasPoint(PositionsOf(log, "Y Axis", TA_BOTTOM | TA_LEFT), {a.X(0), a.Y(500)}));
}

TEST(GraphDraw, PrecisionsAndPrintedPage)
{
    TestWindow wnd(kW, kH);
    // Only the y precision varies, so only the left margin moves. top is the padded label as
    // written, chars the unpadded count used for the layout: "    500" is seven characters long
    // but counts as 3.
    struct Case {
        int precision;
        const char* top;
        int chars;  // label characters of "500" in that precision
    } cases[] = {{0, "    500", 3}, {1, "  500.0", 5}, {5, "500.00000", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        CcGraph g;
        g.SetAxes(0, 500, 0, 500, 0, 2, 0, c.precision);
        TEXTMETRICA tm;
        EmfLog log = RecordEmf([&](HDC dc) { g.Draw(wnd.Handle(), dc, 0); }, &tm);
        Axes a = {ExpectedPlot(tm, 6, c.chars), 0, 500, 0, 500};
        EXPECT_TRUE(HasPoint(PositionsOf(log, c.top, TA_RIGHT), {a.X(0) - 3, a.Y(500) + tm.tmHeight / 2}));
    }
    // On a page: a frame around the whole page, margins of 1/20.
    CcGraph g;
    TEXTMETRICA tm;
    int pw = 0, ph = 0;
    EmfLog log = RecordEmf(
        [&](HDC dc) {
            // The page size is known only through the recording DC, so it is taken inside the
            // callback and kept for the checks below.
            pw = GetDeviceCaps(dc, HORZRES);
            ph = GetDeviceCaps(dc, VERTRES);
            // With the last argument 1 there is no window to measure; the page itself is the
            // frame.
            g.Draw(nullptr, dc, 1);
        },
        &tm);
    ASSERT_FALSE(log.rects.empty());
    // Metafile rectangles are stored inclusive-inclusive.
    EXPECT_EQ(0, log.rects[0].left);
    EXPECT_EQ(0, log.rects[0].top);
    EXPECT_EQ(pw - 1, log.rects[0].right);
    EXPECT_EQ(ph - 1, log.rects[0].bottom);
    // The text margins come on top of the page margins. A page 1000 wide gives a frame from 50 to
    // 950, and the plot lies inside that.
    RECT plot = ExpectedPlot(tm, 6, 6, {pw / 20, ph / 20, pw - pw / 20, ph - ph / 20});
    EXPECT_TRUE(HasPoint(log.windowOrgs, {plot.left, plot.top}));
    EXPECT_TRUE(HasPoint(log.viewportOrgs, {plot.left, plot.bottom}));
}

TEST(GraphDraw, TicksWithoutGridAndCrossingOutsideTheRange)
{
    TestWindow wnd(kW, kH);
    CcGraph g;
    // Three majors and one minor between them on both axes; the four zeros turn the grid lines
    // off, leaving ticks.
    g.SetGridMarkings(3, 3, 1, 1, 0, 0, 0, 0);
    g.SetAxisCrossing(-100, 250);  // x crossing outside 0..500, y inside
    TEXTMETRICA tm;
    EmfLog log = RecordEmf([&](HDC dc) { g.Draw(wnd.Handle(), dc, 0); }, &tm);
    Axes a = {ExpectedPlot(tm, 6, 6), 0, 500, 0, 500};
    // The horizontal axis at y = 250; no vertical axis and no marks at x = -100.
    EXPECT_TRUE(HasSegment(log, {a.X(0), a.Y(250)}, {a.X(500), a.Y(250)}, PS_SOLID));
    for (const EmfLog::Segment& s : log.lines) {
        // X(-100) lies left of the plot, so a vertical segment there could only be the axis that
        // must be left out.
        EXPECT_FALSE(s.a.x == a.X(-100) && s.b.x == a.X(-100)) << "axis at the outside crossing";
        // Ticks at a crossing would start 4 (major) or 2 (minor) pixels to its left, so these two
        // starts catch both kinds.
        EXPECT_FALSE(s.a.y == s.b.y && (s.a.x == a.X(-100) - 4 || s.a.x == a.X(-100) - 2)) << "tick at the crossing";
    }
    // Major ticks: 4 pixels each side of the minimum, inward from the maximum,
    // and across the horizontal axis at the crossing.
    EXPECT_TRUE(HasSegment(log, {a.X(0) - 4, a.Y(250)}, {a.X(0) + 4, a.Y(250)}, PS_SOLID));
    EXPECT_TRUE(HasSegment(log, {a.X(500), a.Y(500)}, {a.X(500) - 4, a.Y(500)}, PS_SOLID));
    EXPECT_TRUE(HasSegment(log, {a.X(250), a.Y(250) - 4}, {a.X(250), a.Y(250) + 4}, PS_SOLID));
    EXPECT_TRUE(HasSegment(log, {a.X(250), a.Y(500)}, {a.X(250), a.Y(500) - 4}, PS_SOLID));
    // One minor tick halfway, 2 pixels each side.
    EXPECT_TRUE(HasSegment(log, {a.X(125), a.Y(0) - 2}, {a.X(125), a.Y(0) + 2}, PS_DOT));
    EXPECT_TRUE(HasSegment(log, {a.X(125), a.Y(250) - 2}, {a.X(125), a.Y(250) + 2}, PS_DOT));
}

TEST(GraphDraw, TickCountsAreBounded)
{
    TestWindow wnd(kW, kH);
    // labelsPerAxis is an exact count, except when it is 0 with two or more majors: then the count
    // depends on the plot's size and only bounds are checked.
    struct Case {
        int majors, minors;
        size_t labelsPerAxis;
        bool minorTicks;
    } cases[] = {
        {1, 3, 0, false},        // a single major mark has no step
        {0, 3, 0, false},
        {-7, -7, 0, false},
        {2, 0, 2, false},
        {2, -1, 2, false},
        {5, 1, 5, true},
        {2000000000, 2000000000, 0, false},  // as many as there are pixels, no room for minors
        {50, 2000000000, 50, true},          // minors only as many as there are pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.majors);
        CcGraph g;
        g.SetGridMarkings(c.majors, c.majors, c.minors, c.minors, 0, 0, 0, 0);
        TEXTMETRICA tm;
        EmfLog log = RecordEmf([&](HDC dc) { g.Draw(wnd.Handle(), dc, 0); }, &tm);
        Axes a = {ExpectedPlot(tm, 6, 6), 0, 500, 0, 500};
        // The three titles are always written and are not labels. The count is unsigned, so fewer
        // than three texts would wrap to a huge number and fail the checks below.
        size_t labels = log.texts.size() - 3;
        size_t dotted = 0;
        for (const EmfLog::Segment& s : log.lines) dotted += s.penStyle == PS_DOT;
        if (c.labelsPerAxis || c.majors < 2) {
            EXPECT_EQ(2 * c.labelsPerAxis, labels);
        } else {
            // At least the two end labels on each axis, and at most one label per pixel of plot
            // width and height.
            EXPECT_GE(labels, 4u);
            EXPECT_LE(labels, static_cast<size_t>((a.plot.right - a.plot.left) + (a.plot.bottom - a.plot.top)));
        }
        EXPECT_EQ(c.minorTicks, dotted > 0);
        // Each minor value is drawn up to three times, at the minimum, the crossing and the
        // maximum, hence three ticks per pixel at most.
        EXPECT_LE(dotted, 3u * static_cast<size_t>((a.plot.right - a.plot.left) + (a.plot.bottom - a.plot.top)));
    }
}

TEST(GraphDraw, CurvesSquaresAndMarksInPixels)
{
    TestWindow wnd(kW, kH);
    // Canvas pixels read as 0xRRGGBB, while GDI colours are 0xBBGGRR. Red is therefore 0xFF0000
    // here but 0x0000FF in SetAttributes; green is the same in both.
    const uint32_t red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00;
    float marks[] = {100, 100, 300, 100};
    float line[] = {100, 400, 250, 350, 400, 300};
    float unused[] = {200, 200};
    CcCurve a, b, empty, none;
    a.SetAttributes(5, 0x0000FF, 1);   // point marks in red
    a.SetPoints(marks, 2);
    b.SetAttributes(PS_SOLID, 0xFF0000, 1);  // blue line
    b.SetPoints(line, 3);
    empty.SetAttributes(PS_SOLID, 0x00FF00, 3);
    empty.SetPoints(unused, 0);
    none.SetAttributes(PS_SOLID, 0x00FF00, 3);  // no points at all
    CcList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&empty);
    list.AddTail(&none);
    CcGraph g;
    g.SetCurveList(&list);

    auto draw = [&](MemoryCanvas& c) { EXPECT_EQ(CC_OK, g.Draw(wnd.Handle(), c.Dc(), 0)); };
    MemoryCanvas plain(kW, kH);
    draw(plain);
    // Indexes follow the order of AddTail from 0, so this selects the blue line. The graph is not
    // told again; the next draw picks up the change from the list.
    list.Select(1);
    MemoryCanvas selected(kW, kH);
    draw(selected);
    GraphSettingsFile s = Saved(g);

    for (int k = 0; k < 2; ++k) {
        POINT p = DeviceOf(s, marks[2 * k], marks[2 * k + 1]);
        // A 4-pixel square outline: 12 red pixels, the inside left white.
        EXPECT_EQ(12, plain.CountAround(p.x, p.y, 3, red)) << k;
        EXPECT_EQ(0xFFFFFFu, plain.At(p.x, p.y));
    }
    POINT mid = DeviceOf(s, 200, 100);
    EXPECT_EQ(0, plain.CountAround(mid.x, mid.y, 2, red)) << "no line between point marks";
    // The middle of the first segment: halfway from (100, 400) to (250, 350). The radius of 1
    // allows for rounding.
    POINT segment = DeviceOf(s, 175, 375);
    EXPECT_GT(plain.CountAround(segment.x, segment.y, 1, blue), 0);
    // Selected: the same line with squares on its points.
    for (int k = 0; k < 3; ++k) {
        POINT p = DeviceOf(s, line[2 * k], line[2 * k + 1]);
        // The line already colours some pixels that the square also covers, so the gain is less
        // than a full outline; six more is enough to prove the square.
        EXPECT_GE(selected.CountAround(p.x, p.y, 3, blue), plain.CountAround(p.x, p.y, 3, blue) + 6) << k;
    }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_NE(green, selected.At(x, y)) << "a curve without points drew";

    // Marks on the selected curve's points with the DC's pen; indexes
    // outside the curve are skipped.
    MemoryCanvas marked(kW, kH);
    // No curve with points is green, so each green pixel in this canvas comes from the calls
    // below.
    HPEN pen = CreatePen(PS_SOLID, 1, 0x00FF00);
    HGDIOBJ old = SelectObject(marked.Dc(), pen);
    // The selected curve has three points, so 0 and 2 are valid, 3 is just past the end, and the
    // other two are far out on either side.
    int indexes[] = {0, 2, 3, -1, 1000};
    EXPECT_EQ(CC_OK, g.DrawBPMarks(wnd.Handle(), marked.Dc(), indexes, 5, 0));
    // Polylines without points draw nothing.
    EXPECT_EQ(CC_OK, g.DrawPolyline(wnd.Handle(), marked.Dc(), nullptr, 3, 0));
    EXPECT_EQ(CC_OK, g.DrawPolyline(wnd.Handle(), marked.Dc(), unused, 0, 0));
    // The pen must leave the DC before DeleteObject, which fails for a pen that is still selected.
    SelectObject(marked.Dc(), old);
    DeleteObject(pen);
    int total = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) total += marked.At(x, y) == green;
    for (int k : {0, 2}) {
        POINT p = DeviceOf(s, line[2 * k], line[2 * k + 1]);
        // An outline 10 pixels wide has 4 * 10 - 4 = 36 pixels. The total of 72 below then leaves
        // no room for a mark from a skipped index or from the empty polylines.
        EXPECT_EQ(36, marked.CountAround(p.x, p.y, 6, green)) << k;  // a 10-pixel square outline
    }
    EXPECT_EQ(72, total) << "only the two squares";

    // A polyline through given points with the DC's pen.
    MemoryCanvas poly(kW, kH);
    SelectObject(poly.Dc(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(CC_OK, g.DrawPolyline(wnd.Handle(), poly.Dc(), line, 3, 0));
    EXPECT_GT(poly.CountAround(segment.x, segment.y, 1, 0x000000), 0);
}

TEST(GraphDraw, CallersDcStateIsKept)
{
    TestWindow wnd(kW, kH);
    float pts[] = {100, 100, 200, 200};
    CcCurve curve;
    curve.SetAttributes(PS_DASH, 0xFF, 1);
    curve.SetPoints(pts, 2);
    CcList list;
    list.AddTail(&curve);
    list.Select(0);
    CcGraph g;
    g.SetCurveList(&list);
    MemoryCanvas c(kW, kH);
    HDC dc = c.Dc();
    // Drawn once with the DC still in its initial state, so the graph already holds a plot layout
    // when the cursor functions are called.
    g.Draw(wnd.Handle(), dc, 0);

    HPEN pen = CreatePen(PS_SOLID, 3, 0x123456);
    SelectObject(dc, pen);
    // The mode has to come first: in MM_TEXT, Windows ignores the extents set below. The odd,
    // differing values make a reset or swapped setting show up.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 3, nullptr);
    SetViewportExtEx(dc, 4, 5, nullptr);
    SetWindowOrgEx(dc, 3, 4, nullptr);
    SetViewportOrgEx(dc, 5, 6, nullptr);
    HRGN clip = CreateRectRgn(10, 20, 30, 40);
    SelectClipRgn(dc, clip);
    // SelectClipRgn works on a copy, so the region can be deleted at once.
    DeleteObject(clip);
    SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    SetBkMode(dc, OPAQUE);
    MoveToEx(dc, 7, 8, nullptr);

    struct State {
        int mapMode, bkMode;
        UINT align;
        POINT wo, vo, pos;
        SIZE we, ve;
        RECT clip;
        HGDIOBJ pen;
        bool operator==(const State& o) const
        {
            // Comparing raw bytes is valid only because snapshot clears the whole struct first;
            // otherwise padding could differ between equal states.
            return std::memcmp(this, &o, sizeof(*this)) == 0;
        }
    };
    auto snapshot = [&]() {
        State st;
        std::memset(&st, 0, sizeof(st));
        st.mapMode = GetMapMode(dc);
        st.bkMode = GetBkMode(dc);
        st.align = GetTextAlign(dc);
        GetWindowOrgEx(dc, &st.wo);
        GetViewportOrgEx(dc, &st.vo);
        GetCurrentPositionEx(dc, &st.pos);
        GetWindowExtEx(dc, &st.we);
        GetViewportExtEx(dc, &st.ve);
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn returns 1 only when a clip region is set; without one the box stays zero and
        // differs from the region set above. Only the bounding box is compared.
        if (GetClipRgn(dc, r) == 1) GetRgnBox(r, &st.clip);
        DeleteObject(r);
        st.pen = GetCurrentObject(dc, OBJ_PEN);
        return st;
    };
    State before = snapshot();
    POINT p = {50, 50};
    int idx[] = {0, 1};
    float values[2];
    const std::pair<const char*, std::function<void()>> ops[] = {
        {"Draw", [&] { g.Draw(wnd.Handle(), dc, 0); }},
        {"DrawBPMarks", [&] { g.DrawBPMarks(wnd.Handle(), dc, idx, 2, 0); }},
        {"DrawPolyline", [&] { g.DrawPolyline(wnd.Handle(), dc, pts, 2, 0); }},
        {"IsCursorOnBP", [&] { g.IsCursorOnBP(dc, &p); }},
        {"IsCursorOnBPX", [&] { g.IsCursorOnBPX(dc, &p); }},
        {"IsCursorOnBPY", [&] { g.IsCursorOnBPY(dc, &p); }},
        {"IsCursorOnSelectedBP", [&] { g.IsCursorOnSelectedBP(dc, &p); }},
        {"CursorToValue", [&] { g.CursorToValue(dc, &p, nullptr, values); }},
        {"MoveSelectedBP", [&] { g.MoveSelectedBP(dc, &p); }},
    };
    // The operations run one after another on the same DC and are all compared with the one
    // snapshot. If one leaks state, later ones may fail too, so the first name reported is the one
    // to look at.
    for (const auto& op : ops) {
        op.second();
        EXPECT_TRUE(before == snapshot()) << op.first;
    }
    EXPECT_EQ(pen, GetCurrentObject(dc, OBJ_PEN));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GraphDraw, RangesWiderThanAFloat)
{
    TestWindow wnd(kW, kH);
    CcGraph g;
    // Each limit fits in a float, whose maximum is about 3.4e38, but the spans of 4e38 and 6e38 do
    // not. Computing max - min in float would give infinity.
    g.SetAxes(-2e38f, 2e38f, -3e38f, 3e38f, 38, 1, 38, 1);
    TEXTMETRICA tm;
    EmfLog log = RecordEmf([&](HDC dc) { g.Draw(wnd.Handle(), dc, 0); }, &tm);
    GraphSettingsFile s = Saved(g);
    // "3.0" and "2.0" in units of 10^38: three characters on each axis.
    RECT plot = ExpectedPlot(tm, 3, 3);
    EXPECT_EQ(plot.left, s.plotLeft);
    EXPECT_EQ(plot.right, s.plotRight);
    Axes a = {plot, -2e38f, 2e38f, -3e38f, 3e38f};
    for (const EmfLog::Text& t : log.texts) {
        // Overflow in the span or the step would surface as "inf" or "nan" in a label.
        EXPECT_EQ(std::string::npos, t.text.find("nan")) << t.text;
        EXPECT_EQ(std::string::npos, t.text.find("inf")) << t.text;
    }
    // The minus sign is padded like a digit in the text but is not counted in the three characters
    // of the layout.
    const char* yLabels[] = {"   -3.0", "    0.0", "    3.0"};
    const char* xLabels[] = {"   -2.0", "    0.0", "    2.0"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float ys[] = {-3e38f, 0, 3e38f}, xs[] = {-2e38f, 0, 2e38f};
        float y = ys[k], x = xs[k];
        EXPECT_TRUE(HasPoint(PositionsOf(log, yLabels[k], TA_RIGHT), {a.X(-2e38f) - 3, a.Y(y) + tm.tmHeight / 2}));
        EXPECT_TRUE(HasPoint(PositionsOf(log, xLabels[k], TA_TOP | TA_CENTER), {a.X(x), a.Y(-3e38f) - 3}));
    }
    // The crossing (0, 0) halfway along both axes, the graph title above it.
    EXPECT_TRUE(HasPoint(log.viewportOrgs, {plot.left + (plot.right - plot.left) / 2,
                                            plot.bottom - (plot.bottom - plot.top) / 2}));
    // The centre may fall between two pixels, so one pixel of rounding is allowed.
    EXPECT_NEAR((plot.left + plot.right) / 2.0, a.X(0), 1.0);
    EXPECT_TRUE(HasPoint(PositionsOf(log, "Title of Graph", TA_BOTTOM | TA_CENTER), {a.X(0), a.Y(3e38f) + tm.tmHeight}));

    // A curve through the middle is drawn there.
    float pts[] = {-1e38f, -1.5e38f, 1e38f, 1.5e38f};
    CcCurve curve;
    curve.SetAttributes(PS_SOLID, 0x0000FF, 1);
    curve.SetPoints(pts, 2);
    CcList list;
    list.AddTail(&curve);
    g.SetCurveList(&list);
    MemoryCanvas c(kW, kH);
    g.Draw(wnd.Handle(), c.Dc(), 0);
    // Read again because the second draw goes to a different DC, whose text metrics may give
    // another plot rectangle.
    s = Saved(g);
    POINT middle = DeviceOf(s, 0, 0);
    EXPECT_GT(c.CountAround(middle.x, middle.y, 1, 0xFF0000), 0);
}

TEST(GraphDraw, CurvesAndMarksStayInThePlotAndTheCallersClip)
{
    TestWindow wnd(kW, kH);
    const uint32_t blue = 0x0000FF, red = 0xFF0000, green = 0x00FF00, magenta = 0xFF00FF;
    // Lines and squares that leave the plot on every side, some just beyond
    // an edge.
    float line[] = {-200, 250, 250, 800, 700, 250, 250, -300, 505, 100, 250, 250, 50, 100};
    // Most centres lie 2 or 3 units outside 0..500, close enough for part of the square to reach
    // back into the plot. Only (250, 400) is fully inside.
    float marks[] = {-3, 400, 503, 40, 100, 502, 400, -2, 250, 400};
    CcCurve a, b;
    a.SetAttributes(PS_SOLID, 0xFF0000, 1);  // blue, selected: squares on its points
    a.SetPoints(line, 7);
    b.SetAttributes(5, 0x0000FF, 1);         // red point marks
    b.SetPoints(marks, 5);
    CcList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.Select(0);
    CcGraph g;
    g.SetCurveList(&list);
    // One index for each of the seven points of the selected curve, including those outside the
    // plot.
    int indexes[] = {0, 1, 2, 3, 4, 5, 6};

    // Produces all four colours: the curves in blue and red, marks in green, and a polyline
    // through the red points in magenta. Both pens are deleted only after the old one is selected
    // again.
    auto draw = [&](MemoryCanvas& c) {
        HDC dc = c.Dc();
        g.Draw(wnd.Handle(), dc, 0);
        HPEN pen = CreatePen(PS_SOLID, 1, 0x00FF00);
        HGDIOBJ old = SelectObject(dc, pen);
        g.DrawBPMarks(wnd.Handle(), dc, indexes, 7, 0);
        HPEN polyPen = CreatePen(PS_SOLID, 1, 0xFF00FF);
        SelectObject(dc, polyPen);
        g.DrawPolyline(wnd.Handle(), dc, marks, 5, 0);
        SelectObject(dc, old);
        DeleteObject(pen);
        DeleteObject(polyPen);
    };
    // Each colour is drawn, and only inside r (inclusive).
    auto expectOnlyInside = [&](const MemoryCanvas& c, RECT r, const char* what) {
        for (uint32_t rgb : {blue, red, green, magenta}) {
            SCOPED_TRACE(rgb);
            int in = 0, out = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (c.At(x, y) == rgb) ++(x >= r.left && x <= r.right && y >= r.top && y <= r.bottom ? in : out);
            // Without this a draw that produced nothing would pass the check for strays.
            EXPECT_GT(in, 0);
            EXPECT_EQ(0, out) << "drawn outside " << what;
        }
    };

    MemoryCanvas whole(kW, kH);
    draw(whole);
    GraphSettingsFile s = Saved(g);
    expectOnlyInside(whole, {s.plotLeft, s.plotTop, s.plotRight, s.plotBottom}, "the plot");

    // The caller clips to the left half: nothing lands in the right half.
    MemoryCanvas half(kW, kH);
    // A region excludes its right and bottom edges, so this covers columns 0 to 199; the check
    // below uses kW / 2 - 1 for that reason.
    HRGN left = CreateRectRgn(0, 0, kW / 2, kH);
    SelectClipRgn(half.Dc(), left);
    draw(half);
    expectOnlyInside(half, {0, 0, kW / 2 - 1, kH - 1}, "the caller's clip region");
    // And the caller's region is the same afterwards.
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(1, GetClipRgn(half.Dc(), after));
    // left was copied on selection and is untouched since, so it still serves as the reference.
    // EqualRgn compares the full shape, not just the bounding box.
    EXPECT_TRUE(EqualRgn(left, after));
    DeleteObject(after);
    DeleteObject(left);
}
