/*
 * Turns a chain of mouse-drawn segments into a list of pixels, and moves, measures, hit-tests,
 * dumps and draws that list. BeginTrack, repeated Track calls and EndTrack run in that order: for
 * a new contour they fill a segment table, which BuildFromSegments then rasterises into m_rec; for
 * a move or copy they shift the points already in m_rec. The rubber band is inverted on the
 * screen, so each drawing must be matched by one more with the same geometry to remove it. The
 * segment table is shared by all objects of one kind, so two of them must not build a new contour
 * at the same time.
 */
#include "CcRoiContour.h"
#include <climits>
#include <cstdio>
#include <cstring>

#include "CcMessageBox.h"

namespace {

// Callers widen 32-bit coordinates before subtracting, since the difference of two of them can
// need 33 bits.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// v + d kept as a 32-bit value (the coordinates wrap rather than overflow).
int32_t Add32(int32_t v, int64_t d)
{
    // The sum is made in unsigned arithmetic, where wrapping is defined; signed overflow would not
    // be. 2147483647 + 1 comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

LONG ClampLong(int64_t v)
{
    // Unlike Add32 this saturates, so a clip edge pushed past the 32-bit range stays at its own
    // end instead of changing sign.
    return static_cast<LONG>(v < LONG_MIN ? LONG_MIN : v > LONG_MAX ? LONG_MAX : v);
}

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Writes the pixels of one segment into a list of capacity entries from *k on:
// the end point is left out, and a point whose minor coordinate jumps by more
// than one from the previous point's is moved one pixel towards it.
class Rasteriser {
public:
    // The list belongs to the caller and must hold capacity entries for as long as Segment is
    // called.
    Rasteriser(stPOINTS* list, int capacity) : m_list(list), m_capacity(capacity) {}

    // Steps one pixel at a time along the longer axis and computes the other coordinate from y = s
    // * x + c. From (0, 0) to (4, 2) x runs through 0, 1, 2, 3, which gives four entries; (4, 2)
    // is left to the next segment as its start. A segment of no length writes nothing.
    void Segment(const POINT& from, const POINT& to)
    {
        const int64_t x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
        const bool horizontal = y0 == y1;
        const bool vertical = !horizontal && x0 == x1;
        float s = 0, c = 0;
        // Horizontal and vertical segments skip the line equation: a vertical one would divide by
        // zero here, and a horizontal one has slope 0. The division by s further down therefore
        // has a nonzero s.
        if (!horizontal && !vertical) {
            s = static_cast<float>(static_cast<double>(y0 - y1) / static_cast<double>(x0 - x1));
            c = static_cast<float>(static_cast<double>(y0) - static_cast<double>(x0) * s);
        }
        // Equal lengths go to the x branch. BuildFromSegments counts max(dx, dy) entries for a
        // segment, so this choice and that count must stay in step.
        if (Abs64(x0 - x1) < Abs64(y0 - y1)) {
            const int64_t step = y1 > y0 ? 1 : -1;
            for (int64_t y = y0; y != y1; y += step) {
                int64_t x = vertical ? x0 : CcRoi::Trunc((static_cast<double>(y) - c) / s);
                Emit(Towards(x, m_prev.x), y);
            }
        } else {
            const int64_t step = x1 > x0 ? 1 : -1;
            for (int64_t x = x0; x != x1; x += step) {
                int64_t y = horizontal ? y0 : CcRoi::Trunc(static_cast<double>(x) * s + c);
                Emit(x, Towards(y, m_prev.y));
            }
        }
    }
    int Written() const { return m_k; }

private:
    // With a previous value of 5, 6 stays 6, 7 becomes 6 and 9 becomes 8: a larger jump is
    // shortened by one, not closed. The very first point has no predecessor and is taken as it is.
    int64_t Towards(int64_t v, int64_t previous) const
    {
        if (!m_any) return v;
        if (v > previous + 1) return v - 1;
        if (v < previous - 1) return v + 1;
        return v;
    }
    void Emit(int64_t x, int64_t y)
    {
        // The previous point is carried over from one segment to the next, so the first pixel of a
        // segment is also compared with the last pixel of the one before.
        m_prev.x = static_cast<int32_t>(x);
        m_prev.y = static_cast<int32_t>(y);
        m_any = true;
        // Once the list is full further points are dropped, but m_prev still follows them.
        if (m_k < m_capacity) m_list[m_k++] = m_prev;
    }

    stPOINTS* m_list;
    int m_capacity;
    int m_k = 0;
    bool m_any = false;
    stPOINTS m_prev = {0, 0};
};

} // namespace

CcRoiContour::Shared& CcRoiContour::Kind() const
{
    // One entry for each kind code from 0 to CC_ROI_POINT, living until the program ends;
    // traits.kind must lie in that range.
    static Shared shared[CC_ROI_POINT + 1];
    return shared[m_traits.kind];
}

// BeginTrack asks this before it reads another object's data as a stImageFreeHand, because other
// kinds keep different records.
bool CcRoiContour::IsContourKind(int kind)
{
    return kind == CC_ROI_FREEHANDLINE || kind == CC_ROI_POLYLINE || kind == CC_ROI_FREEHAND ||
           kind == CC_ROI_POLYFREEHAND;
}

// The traits are held by reference and must outlive the contour. Counting the instance here pairs
// with the destructor, which frees the kind's shared blocks when the count returns to 0.
CcRoiContour::CcRoiContour(const Traits& traits) : m_traits(traits)
{
    InitKind(traits.kind);
    uint8_t normal[3];
    GetNormalColor(normal);
    // GetNormalColor delivers blue, green, red, so the indices run backwards.
    m_rec.R = normal[2];
    m_rec.G = normal[1];
    m_rec.B = normal[0];
    ++Kind().instances;
}

CcRoiContour::~CcRoiContour()
{
    // Before the points and the kind's segment list go.
    AbandonTrack();
    FreeLocked(&m_rec.block);
    Shared& kind = Kind();
    if (--kind.instances == 0) {
        FreeLocked(&kind.rowBlock);
        FreeLocked(&kind.columnBlock);
        FreeLocked(&kind.segmentBlock);
        // The pointers and the capacity are reset because the Shared entry outlives its objects:
        // the next object of this kind must find them empty and allocate again.
        kind.rows = kind.columns = nullptr;
        kind.segments = nullptr;
        kind.capacity = 0;
    }
}

CcRoiContour::Segment* CcRoiContour::Segments()
{
    // The table is allocated at full size, so its address stays fixed while segments are added.
    // After a failed allocation the pointer remains null, the caller gets null, and the next call
    // tries again.
    Shared& kind = Kind();
    if (!kind.segments)
        kind.segments = static_cast<Segment*>(
            AllocLocked(static_cast<int64_t>(kMaxSegments) * sizeof(Segment), &kind.segmentBlock));
    return kind.segments;
}

// ---- data ------------------------------------------------------------------

int CcRoiContour::SetData(const void* record)
{
    // A null or empty record is refused and the present points stay. The points are copied, so the
    // caller keeps its own list; the colour in the record is not taken over.
    const stImageFreeHand* r = static_cast<const stImageFreeHand*>(record);
    if (!r || r->count <= 0 || !r->points) return CC_ERROR;
    // The new list is made before the old one goes, so a record that is this
    // contour's own, or a failed allocation, loses nothing.
    HGLOBAL block = nullptr;
    stPOINTS* copy = static_cast<stPOINTS*>(AllocLocked(static_cast<int64_t>(r->count) * sizeof(stPOINTS), &block));
    if (!copy) return CC_ERROR;
    const int count = r->count;
    std::memcpy(copy, r->points, static_cast<size_t>(count) * sizeof(stPOINTS));
    FreeLocked(&m_rec.block);
    m_rec.points = copy;
    m_rec.block = block;
    m_rec.count = count;
    return CC_OK;
}

void CcRoiContour::ClearPoints()
{
    FreeLocked(&m_rec.block);
    m_rec.points = nullptr;
    m_rec.count = 0;
}

int* CcRoiContour::GetRect()
{
    // While a new contour is being drawn the box comes from the segment table, since the pixel
    // list is not built yet. The first start and all the ends are enough, because each segment
    // starts where the one before ended. A chain from (2, 3) to (8, 10) gives {2, 10, 8, 3}. The
    // result lies in the object and is overwritten by the next call.
    Shared& kind = Kind();
    if (m_trackMode == CC_TRACK_NEW && kind.segments) {
        const Segment* s = kind.segments;
        int box[4] = {s[0].imageStart.x, s[0].imageStart.y, s[0].imageStart.x, s[0].imageStart.y};
        for (int i = 0; i <= m_vertex; ++i) {
            const POINT& p = s[i].imageEnd;
            if (p.x < box[0]) box[0] = p.x;
            if (p.y > box[1]) box[1] = p.y;
            if (p.x > box[2]) box[2] = p.x;
            if (p.y < box[3]) box[3] = p.y;
        }
        std::memcpy(m_rectResult, box, sizeof(box));
    } else if (HasPoints()) {
        PointBox(m_rectResult);
    } else {
        std::memset(m_rectResult, 0, sizeof(m_rectResult));
    }
    return m_rectResult;
}

void CcRoiContour::PointBox(int box[4]) const
{
    // Reads the first point unchecked, so HasPoints must hold before the call.
    const stPOINTS* p = m_rec.points;
    box[0] = box[2] = p[0].x;
    box[1] = box[3] = p[0].y;
    for (int i = 1; i < m_rec.count; ++i) {
        if (p[i].x < box[0]) box[0] = p[i].x;
        if (p[i].y > box[1]) box[1] = p[i].y;
        if (p[i].x > box[2]) box[2] = p[i].x;
        if (p[i].y < box[3]) box[3] = p[i].y;
    }
}

int CcRoiContour::DumpPoints(const char* path)
{
    if (!path) return CC_ERROR;
    std::FILE* f = std::fopen(path, "w");
    if (!f) return CC_ERROR;
    // A contour without points leaves an empty file and still returns CC_OK.
    for (int i = 0; HasPoints() && i < m_rec.count; ++i)
        std::fprintf(f, "%d\t%d\t%d\n", i, m_rec.points[i].x, m_rec.points[i].y);
    std::fclose(f);
    return CC_OK;
}

// ---- tracking --------------------------------------------------------------

POINT CcRoiContour::ToImage(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx,
                            int my) const
{
    View view;
    // Without a view the result is pixel (0, 0).
    if (!MakeView(window, xScroll, yScroll, mode, image, m_zoom, &view)) {
        POINT none = {0, 0};
        return none;
    }
    return view.ToImage(mx, my);
}

void CcRoiContour::MovePoints(int64_t dx, int64_t dy)
{
    for (int i = 0; HasPoints() && i < m_rec.count; ++i) {
        m_rec.points[i].x = Add32(m_rec.points[i].x, dx);
        m_rec.points[i].y = Add32(m_rec.points[i].y, dy);
    }
}

void CcRoiContour::NarrowClip(RECT* clip, HWND window, int xScroll, int yScroll, int mode, CcImage* image,
                              int mx, int my)
{
    // The clip shrinks by the distance from the grab point to each side of the box. With a client
    // area from 0 to 500, a contour from 100 to 160 and a grab at 120, left becomes 20 and right
    // 460: at either limit the contour just touches the edge. Without a box or a view the clip is
    // left as it was.
    View view;
    const int* box = PrepareSpans();
    if (!box || !MakeView(window, xScroll, yScroll, mode, image, m_zoom, &view)) return;
    const POINT topLeft = view.ToWindow(box[0], box[1]), bottomRight = view.ToWindow(box[2], box[3]);
    clip->left = ClampLong(clip->left + Abs64(static_cast<int64_t>(mx) - topLeft.x));
    clip->right = ClampLong(clip->right - Abs64(static_cast<int64_t>(mx) - bottomRight.x));
    clip->top = ClampLong(clip->top + Abs64(static_cast<int64_t>(my) - topLeft.y));
    clip->bottom = ClampLong(clip->bottom - Abs64(static_cast<int64_t>(my) - bottomRight.y));
}

void CcRoiContour::DrawSegment(int i) const
{
    const Segment* s = Kind().segments;
    HDC dc = TrackDc();
    if (!dc || !s) return;
    MoveToEx(dc, s[i].windowStart.x, s[i].windowStart.y, nullptr);
    LineTo(dc, s[i].windowEnd.x, s[i].windowEnd.y);
}

void CcRoiContour::InvertContour(HWND window, const Mapper& map)
{
    // The flag flips only when the drawing succeeded, so it keeps telling whether the contour is
    // inverted on the screen at present.
    if (DrawMappedToWindow(window, map, CC_PEN_XOR) == CC_OK) m_bandShown = !m_bandShown;
}

void CcRoiContour::DrawBand(HWND window, int xScroll, int yScroll, int mode, CcImage* image)
{
    if (m_trackMode == CC_TRACK_NEW) {
        DrawSegment(m_vertex);
        return;
    }
    Mapper map;
    if (!window || !MakeView(window, xScroll, yScroll, mode, image, m_zoom, &map.view) || !map.view.usable) return;
    // Kept before drawing so that HideBand can invert through the very same mapping, whatever the
    // scroll is by then.
    m_bandMap = map;
    InvertContour(window, map);
}

void CcRoiContour::HideBand()
{
    // The scroll or the window may have changed since the band was drawn:
    // it is taken away where it was drawn, not where the contour would be
    // drawn now.
    if (m_trackMode == CC_TRACK_NEW)
        DrawSegment(m_vertex);
    else if (m_bandShown)
        InvertContour(m_trackWnd, m_bandMap);
}

void CcRoiContour::EraseBand()
{
    // A new contour's band is every segment drawn so far: the fixed ones,
    // then the running one; a move's is the contour where it was last
    // inverted.
    if (m_trackMode == CC_TRACK_NEW)
        for (int i = 0; i < m_vertex; ++i) DrawSegment(i);
    // Handles the running segment m_vertex, which the loop leaves out; drawing it in both places
    // would bring it back.
    HideBand();
    m_bandShown = false;
}

void CcRoiContour::LimitBox()
{
    CcMessageBox(GetFocus(), "You have exceded 100000 points in FreeHand ROI", "Error...", MB_OK);
}

int CcRoiContour::BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                             int trackMode, CcRoi* other, int zoom)
{
    // Comes before ToImage, which converts with the track's zoom.
    StartTrack(window, trackMode, zoom, trackMode == CC_TRACK_NEW);
    m_last = ToImage(window, xScroll, yScroll, mode, image, mx, my);
    switch (trackMode) {
    // From here on a copy behaves like a move: the copied points follow the mouse. They must be in
    // place before NarrowClip measures the contour.
    case CC_TRACK_COPY:
        // Only another contour's record is a contour record; one without
        // points gives nothing to copy.
        if (!other || !IsContourKind(other->GetKind()) || !other->GetData() || SetData(other->GetData()) < 0)
            return RefuseTrack();
        break;
    case CC_TRACK_MOVE:
        break;
    case CC_TRACK_NEW: {
        Segment* s = Segments();
        if (!s) return RefuseTrack();
        m_vertex = 0;
        s[0].windowStart.x = s[0].windowEnd.x = mx;
        s[0].windowStart.y = s[0].windowEnd.y = my;
        // The first segment starts with both ends at the click; Track then pulls its end along.
        s[0].imageStart = s[0].imageEnd = m_last;
        break;
    }
    default:
        return RefuseTrack();
    }
    RECT clip = ClientClip(window);
    if (trackMode != CC_TRACK_NEW) NarrowClip(&clip, window, xScroll, yScroll, mode, image, mx, my);
    ClipCursor(&clip);
    DrawBand(window, xScroll, yScroll, mode, image);
    return CC_OK;
}

int CcRoiContour::Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                        int addPoint)
{
    // A negative mode means that no track is running.
    if (m_trackMode < 0) return CC_ERROR;
    const bool building = m_trackMode == CC_TRACK_NEW;
    // Must run before the segment's end or the points change, because it removes the band by
    // drawing the old shape again.
    HideBand();
    const POINT p = ToImage(window, xScroll, yScroll, mode, image, mx, my);
    Segment* s = Kind().segments;
    if (building) {
        s[m_vertex].windowEnd.x = mx;
        s[m_vertex].windowEnd.y = my;
        s[m_vertex].imageEnd = p;
    } else {
        // The shift is taken from the previous mouse position, not from the grab point: after (10,
        // 10), a call at (13, 9) moves every point by (3, -1).
        MovePoints(static_cast<int64_t>(p.x) - m_last.x, static_cast<int64_t>(p.y) - m_last.y);
    }
    m_last = p;
    DrawBand(window, xScroll, yScroll, mode, image);
    if (!building) return CC_OK;
    if (m_traits.everyMove || addPoint == 1) {
        // The last usable index is 99999. At the limit the running segment is not fixed and
        // CC_ERROR is returned, but the track goes on and its end still follows the mouse.
        if (m_vertex >= kMaxSegments - 1) {
            LimitBox();
            return CC_ERROR;
        }
        ++m_vertex;
        s[m_vertex].windowStart = s[m_vertex].windowEnd = s[m_vertex - 1].windowEnd;
        s[m_vertex].imageStart = s[m_vertex].imageEnd = s[m_vertex - 1].imageEnd;
        // Drawn at once, because the next HideBand draws this segment again to remove it.
        DrawSegment(m_vertex);
    }
    return CC_OK;
}

int CcRoiContour::EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my)
{
    if (m_trackMode < 0) return CC_ERROR;
    const bool building = m_trackMode == CC_TRACK_NEW;
    // The whole band goes before the contour is drawn normally: the
    // segments fixed so far too, which the contour drawn at the release
    // would not cover wherever the scroll changed or its pixels differ from
    // the lines drawn with the mouse.
    EraseBand();
    // Follows EraseBand, which still needs the track's mode and device context; building was read
    // above for the same reason.
    FinishTrack();
    const POINT p = ToImage(window, xScroll, yScroll, mode, image, mx, my);
    if (!building) {
        MovePoints(static_cast<int64_t>(p.x) - m_last.x, static_cast<int64_t>(p.y) - m_last.y);
        DrawToWindow(window, xScroll, yScroll, mode, image, m_zoom, CC_PEN_NORMAL);
        return CC_OK;
    }
    Segment* s = Kind().segments;
    Segment& last = s[m_vertex];
    last.windowEnd.x = mx;
    last.windowEnd.y = my;
    last.imageEnd = p;
    // A last segment of no length would add no pixel, and a single click would leave
    // BuildFromSegments with nothing to list. A click at (5, 5) on an open kind is stretched to
    // (7, 5) and yields (5, 5) and (6, 5). A closed kind is stretched to (6, 5), and its closing
    // segment back to (5, 5) supplies the second pixel.
    if (SamePoint(last.imageStart, last.imageEnd)) {
        const int add = m_traits.closed ? 1 : 2;
        last.imageEnd.x = Add32(last.imageEnd.x, add);
        last.windowEnd.x = Add32(last.windowEnd.x, add);
    }
    if (m_traits.closed) {
        // The closing segment needs a free entry of its own. At the limit the track has already
        // ended, and m_rec is left without the new chain.
        if (m_vertex >= kMaxSegments - 1) {
            LimitBox();
            return CC_ERROR;
        }
        ++m_vertex;
        s[m_vertex].windowStart = s[m_vertex - 1].windowEnd;
        s[m_vertex].imageStart = s[m_vertex - 1].imageEnd;
        s[m_vertex].windowEnd = s[0].windowStart;
        s[m_vertex].imageEnd = s[0].imageStart;
    }
    if (BuildFromSegments() < 0) return CC_ERROR;
    DrawToWindow(window, xScroll, yScroll, mode, image, m_zoom, CC_PEN_NORMAL);
    return CC_OK;
}

int CcRoiContour::BuildFromSegments()
{
    const Segment* s = Kind().segments;
    // Adds up exactly the entries the Rasteriser will write: (0, 0) to (4, 2) and on to (4, 5)
    // need 4 + 3 = 7. The sum is 64-bit because many long segments can exceed an int; such a total
    // is refused, as is 0.
    int64_t total = 0;
    for (int i = 0; i <= m_vertex; ++i) {
        const int64_t dx = Abs64(static_cast<int64_t>(s[i].imageEnd.x) - s[i].imageStart.x);
        const int64_t dy = Abs64(static_cast<int64_t>(s[i].imageEnd.y) - s[i].imageStart.y);
        total += dx > dy ? dx : dy;
    }
    if (total <= 0 || total > INT_MAX) return CC_ERROR;
    HGLOBAL block = nullptr;
    stPOINTS* list = static_cast<stPOINTS*>(AllocLocked(total * static_cast<int64_t>(sizeof(stPOINTS)), &block));
    if (!list) return CC_ERROR;
    // One Rasteriser serves the whole chain, so that jumps are also evened out where two segments
    // meet.
    Rasteriser raster(list, static_cast<int>(total));
    for (int i = 0; i <= m_vertex; ++i) raster.Segment(s[i].imageStart, s[i].imageEnd);
    FreeLocked(&m_rec.block);
    m_rec.points = list;
    m_rec.block = block;
    m_rec.count = raster.Written();
    return CC_OK;
}

// ---- hit test and drawing --------------------------------------------------

int CcRoiContour::HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                          int zoom)
{
    View view;
    if (!HasPoints() || !MakeView(window, xScroll, yScroll, mode, image, zoom, &view) || !view.usable)
        return CC_HIT_NONE;
    const POINT p = view.ToImage(mx, my);
    // A closed contour is hit when the row list for the mouse's y contains its x. PrepareSpans has
    // to run first to make the lists ready for GetRowSpan.
    if (m_traits.closed) {
        if (!PrepareSpans()) return CC_HIT_NONE;
        int n = 0;
        const int* xs = GetRowSpan(p.y, &n);
        if (!xs) return CC_HIT_NONE;
        for (int i = 0; i < n; ++i)
            if (xs[i] == p.x) return CC_HIT_INSIDE;
        return CC_HIT_NONE;
    }
    // An open contour is hit near any of its points. The comparison is strict: 5 accepts up to 4
    // pixels away on each axis, and 1 accepts the exact pixel alone.
    const int64_t t = !view.scroll ? 10 : zoom == 1 ? 5 : zoom <= 3 ? 2 : 1;
    for (int i = 0; i < m_rec.count; ++i)
        if (Abs64(static_cast<int64_t>(m_rec.points[i].x) - p.x) < t &&
            Abs64(static_cast<int64_t>(m_rec.points[i].y) - p.y) < t)
            return CC_HIT_INSIDE;
    return CC_HIT_NONE;
}

int CcRoiContour::DrawMapped(HDC dc, const Mapper& map, int pen)
{
    if (!HasPoints()) return CC_ERROR;
    const COLORREF colour = SelectPen(dc, pen);
    // The record takes the colour of the pen last drawn with, the inverting pass included.
    m_rec.R = GetRValue(colour);
    m_rec.G = GetGValue(colour);
    m_rec.B = GetBValue(colour);
    // R2_NOT inverts what is on the screen and ignores the pen's colour, so a second identical
    // pass restores it.
    if (pen == CC_PEN_XOR) SetROP2(dc, R2_NOT);
    const POINT first = MapPoint(map, m_rec.points[0].x, m_rec.points[0].y);
    // A list of one point skips the loop, and the end pixel is then the first point.
    POINT last = first;
    MoveToEx(dc, first.x, first.y, nullptr);
    for (int i = 1; i < m_rec.count; ++i) {
        last = MapPoint(map, m_rec.points[i].x, m_rec.points[i].y);
        LineTo(dc, last.x, last.y);
    }
    // LineTo leaves out its end pixel. The closing line covers the last point by starting there;
    // without that line the last pixel has to be set separately below.
    if (m_traits.closed && !map.toRect) {
        LineTo(dc, first.x, first.y);
    } else if (pen == CC_PEN_XOR) {
        // Inverted like the lines, so that drawing twice leaves no dot.
        PatBlt(dc, last.x, last.y, 1, 1, DSTINVERT);
    } else {
        SetPixel(dc, last.x, last.y, colour);
    }
    return CC_OK;
}
