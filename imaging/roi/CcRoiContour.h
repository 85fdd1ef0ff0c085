// What the four contour shapes share: a chain of straight segments drawn with
// the mouse and kept as the list of pixels it passes through. The kinds differ
// only in the traits below (closed or open, when a vertex is fixed, how rows
// are listed) and, for the free-hand outline, in the mapping used to draw.
#pragma once
#include "CcRoi.h"

class CcRoiContour : public CcRoi {
public:
    struct Traits {
        int kind;
        // Joined back to the first vertex: closing segment and limit check at
        // the end of a track, filled spans, inside-hit test, closing line.
        bool closed;
        // A vertex is fixed at every Track call (else only with the add-point
        // flag 1).
        bool everyMove;
        // Open kinds: row lists sorted by x (else in contour order).
        bool sortedRows;
    };

    // A contour can have at most this many segments.
    static const int kMaxSegments = 100000;

    ~CcRoiContour() override;

    int SetData(const void* record) override;
    void* GetData() override { return &m_rec; }
    int* GetRect() override;
    int BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                   int trackMode, CcRoi* other, int zoom) override;
    int Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
              int addPoint) override;
    int EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my) override;
    int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                int zoom) override;
    int* PrepareSpans() override;
    int* GetColumnSpan(int x, int* count) override;
    int* GetRowSpan(int y, int* count) override;

    // Writes the point list as text, one "index<TAB>x<TAB>y" line a point.
    int DumpPoints(const char* path);

    // An entry of the span scratch blocks: a point and its place in the list.
    struct ScratchEntry {
        int x, y, index;
    };
    // Sort orders of the scratch entries, by x and by y ascending.
    static int CompareX(const void* a, const void* b);
    static int CompareY(const void* a, const void* b);

    // Whether a kind code is one of the contour kinds.
    static bool IsContourKind(int kind);

protected:
    explicit CcRoiContour(const Traits& traits);

    int DrawMapped(HDC dc, const Mapper& map, int pen) override;
    // No points, as a never-drawn contour has.
    void ClearPoints() override;
    // Where an image point is drawn (the free-hand outline draws through
    // pixel centres).
    virtual POINT MapPoint(const Mapper& map, int x, int y) const { return map.Map(x, y); }
    void EraseBand() override;

private:
    // A segment of the chain being drawn, in window and image coordinates.
    struct Segment {
        POINT windowStart, windowEnd, imageStart, imageEnd;
    };
    // What the objects of one kind share.
    struct Shared {
        int instances = 0;
        Segment* segments = nullptr;
        HGLOBAL segmentBlock = nullptr;
        ScratchEntry* rows = nullptr;
        ScratchEntry* columns = nullptr;
        HGLOBAL rowBlock = nullptr;
        HGLOBAL columnBlock = nullptr;
        int capacity = 0;
    };
    Shared& Kind() const;
    // The kind's segment table, made at its first new-contour track.
    Segment* Segments();

    bool HasPoints() const { return m_rec.points && m_rec.count > 0; }
    // The bounding box {min x, max y, max x, min y} of the points.
    void PointBox(int box[4]) const;
    POINT ToImage(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my) const;
    // Every point moved by (dx, dy).
    void MovePoints(int64_t dx, int64_t dy);
    // The cursor clip of a move grabbed at (mx, my): the contour's box stays
    // in the client area.
    void NarrowClip(RECT* clip, HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my);
    // Segment i drawn on the track's device context.
    void DrawSegment(int i) const;
    // The rubber band of the running track: the segment being drawn, or the
    // inverted contour of a move.
    void DrawBand(HWND window, int xScroll, int yScroll, int mode, CcImage* image);
    // The rubber band taken away from where it was last drawn: the segment
    // being drawn, or the inverted contour through the mapping it was drawn
    // with.
    void HideBand();
    // The contour inverted on a context of the window's own, through map.
    void InvertContour(HWND window, const Mapper& map);
    // The points of segments 0 to m_vertex, in a new list that replaces the
    // old one only when it could be had.
    int BuildFromSegments();
    static void LimitBox();
    // Row (byRow) or column span.
    int* AxisSpan(bool byRow, int at, int* count);

    const Traits& m_traits;
    stImageFreeHand m_rec = {0, 0, 0, 0, nullptr, nullptr};
    int m_vertex = 0;
    POINT m_last = {0, 0};
    // The inverted contour of a move: the mapping it was drawn through and
    // whether it shows.
    Mapper m_bandMap;
    bool m_bandShown = false;
    int m_rowScratch = 0;
    int m_columnScratch = 0;
};
