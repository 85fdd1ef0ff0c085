// Region-of-interest base class: kinds and default names, the class-wide pens
// and colours, the virtual interface every shape answers, the window/image
// mappings, the mouse-tracking frame, the span buffer, the ROI file and the
// object-record body.
#pragma once
#include <windows.h>
#include <cstdint>
#include "CcObject.h"

class CcImage;
class CcObjectStream;

// Kind codes (the ROI file header repeats them).
enum {
    CC_ROI_NONE = -1,
    CC_ROI_RECT = 0,
    CC_ROI_LINE = 1,
    CC_ROI_FREEHANDLINE = 2,
    CC_ROI_POLYLINE = 3,
    CC_ROI_ELLIPSE = 4,
    CC_ROI_FREEHAND = 5,
    CC_ROI_POLYFREEHAND = 6,
    CC_ROI_POINT = 7
};

// Track modes (argument of BeginTrack).
enum {
    CC_TRACK_COPY = 0,
    CC_TRACK_MOVE = 1,
    CC_TRACK_NEW = 2,
    CC_TRACK_RESIZE = 3
};

// Hit codes (result of HitTest).
enum {
    CC_HIT_NONE = -1,
    CC_HIT_INSIDE = 0,
    CC_HIT_TOP = 1,
    CC_HIT_BOTTOM = 2,
    CC_HIT_LEFT = 3,
    CC_HIT_RIGHT = 4,
    CC_HIT_TOPLEFT = 5,
    CC_HIT_TOPRIGHT = 6,
    CC_HIT_BOTTOMLEFT = 7,
    CC_HIT_BOTTOMRIGHT = 8
};

// Pen selector of the draw operations.
enum {
    CC_PEN_AUTO = -1,
    CC_PEN_NORMAL = 0,
    CC_PEN_SELECTED = 1,
    CC_PEN_XOR = 2
};

// Data records, in image coordinates (y counts from the bottom row).
struct stImageBox {
    int32_t left, top, right, bottom;
};
typedef stImageBox stImageRect;
typedef stImageBox stImageEllipse;
struct stImageLine {
    int32_t x1, y1, x2, y2;
};
struct stSubPixelImagePoint {
    float x, y;
};
struct stPOINTS {
    int32_t x, y;
};
// Contour record as held in memory; stored as six int32 (colour, count and
// two zero words in place of the two references).
struct stImageFreeHand {
    int R, G, B;
    int count;
    stPOINTS* points;
    HGLOBAL block;
};
static_assert(sizeof(stImageBox) == 16 && sizeof(stImageLine) == 16, "16-byte data records");
static_assert(sizeof(stSubPixelImagePoint) == 8 && sizeof(stPOINTS) == 8, "8-byte data records");

#pragma pack(push, 1)
// Header of a ROI file, 272 bytes, followed by the data.
struct CcRoiFileHeader {
    uint32_t version;   // float32 1.0
    int32_t kind;
    int32_t size;       // data bytes (fixed kinds) or point count (contours)
    char name[CC_NAME_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(CcRoiFileHeader) == 272, "ROI file header is 272 bytes");

class CcRoi : public CcObject {
public:
    CcRoi();
    ~CcRoi() override;

    // Slots 1 to 3 and 6, 7: the object-record body, the class name and the
    // ROI file, the same for every kind (the kind table says what differs).
    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;
    int GetClassName(char* buffer, int length) override;

    virtual int SaveToFile(const char* path);                                             // 6
    virtual int LoadFromFile(const char* path);                                           // 7
    virtual int SetData(const void* record);                                              // 8
    virtual void* GetData();                                                              // 9
    virtual int BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx,
                           int my, int trackMode, CcRoi* other, int zoom);                // 10
    virtual int Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                      int addPoint);                                                      // 11
    virtual int EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx,
                         int my);                                                         // 12
    virtual int* GetRect();                                                               // 13
    virtual int DrawInRect(HDC dc, const RECT* dest, int xScroll, int yScroll, int mode, CcImage* image,
                           int zoom, int pen);                                            // 14
    virtual int DrawToDC(HDC dc, HWND sizing, int xScroll, int yScroll, int mode, CcImage* image,
                         int zoom, int pen);                                              // 15
    virtual int DrawToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom,
                             int pen);                                                    // 16
    virtual int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                        int zoom);                                                        // 17
    virtual int* PrepareSpans();                                                          // 18
    virtual int* GetColumnSpan(int x, int* count);                                        // 19
    virtual int* GetRowSpan(int y, int* count);                                           // 20
    virtual int Reserved1(int, int, int, int, int, int);                                  // 21
    virtual int Reserved2();                                                              // 22

    int GetKind() const { return m_kind; }
    int SetSelected(int flag);
    int IsSelected() const { return m_selected; }

    // Class-wide pens and colours (colours as B, G, R bytes).
    static int SetPenWidth(int width);
    static int SetSelectedColor(const uint8_t colour[3]);
    static int GetSelectedColor(uint8_t out[3]);
    static int SetNormalColor(const uint8_t colour[3]);
    static int GetNormalColor(uint8_t out[3]);
    // Number of live ROI objects of any kind.
    static int InstanceCount();

    // What both mappings take from the display: image height - 1 and
    // width - 1, scroll, zoom, and whether the scroll form applies
    // (CC_DISPLAY_SCROLL with a zoom of 1 or more).
    struct Display {
        int H = 0, W = 0;
        int xs = 0, ys = 0;
        int zoom = 1;
        bool scroll = false;
        // In the stretched form a zero divisor makes the mapping unusable:
        // conversions then give 0 and drawing and hit tests refuse.
        bool usable = true;

        bool Set(int xScroll, int yScroll, int mode, CcImage* image, int zoomArg);
    };
    // The mapping between a window's client area and the image.
    struct View : Display {
        double Rc = 0, Bc = 0;    // client right and bottom

        POINT ToImage(int px, int py) const;
        POINT ToWindow(int x, int y) const;
        // The mouse point as a floating-point image position (hit tests).
        void ToImageF(int px, int py, float* fx, float* fy) const;
    };
    // The destination-rectangle mapping of DrawInRect.
    struct DestView : Display {
        int L = 0, T = 0;
        float sx = 0, sy = 0;

        POINT ToDest(int x, int y) const;
    };
    // Both answer false for a NULL image (or window).
    static bool MakeView(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom, View* view);
    static bool MakeDestView(const RECT* dest, int xScroll, int yScroll, int mode, CcImage* image, int zoom,
                             DestView* view);
    // Either mapping, as the draw operations use it.
    struct Mapper {
        bool toRect = false;
        View view;
        DestView dest;
        POINT Map(int x, int y) const { return toRect ? dest.ToDest(x, y) : view.ToWindow(x, y); }
    };
    // Truncation toward zero, kept inside the int range (NaN gives 0).
    static int Trunc(double v);
    // A window or device coordinate: truncated and kept within +-2^30, so
    // that handles and outlines around it stay inside the int range.
    static int WindowCoord(double v);

protected:
    // Contour kinds: leaves the ROI without points, as a stored contour of
    // count 0 reads back; the other kinds have nothing to clear. (After the
    // slots above, so their order stays.)
    virtual void ClearPoints();

    // The shape drawn on dc through map (the three draw operations check
    // their arguments and the mapping, then call this).
    virtual int DrawMapped(HDC dc, const Mapper& map, int pen);
    // DrawMapped on a context of window's own, given back afterwards.
    int DrawMappedToWindow(HWND window, const Mapper& map, int pen);

    // Draws the rubber band of the running track once more, so that it goes
    // from the window before the track is ended without its release.
    virtual void EraseBand();

    // Kind constructors: kind code, name counter and default name.
    void InitKind(int kind);

    // Selects NULL_BRUSH and the pen of the selector on dc; the pen's colour.
    COLORREF SelectPen(HDC dc, int pen) const;
    // Selects WHITE_PEN and WHITE_BRUSH and draws a handle square at (x, y).
    static void DrawHandle(HDC dc, int x, int y);

    // The tracking frame: device context (R2_NOT, NULL_BRUSH) and capture,
    // zoom and mode (a track still running is ended first, its rubber band
    // taken away); the client rectangle in screen coordinates (with the
    // "ROI Conversion" box on failure); the end of a track.
    void StartTrack(HWND window, int trackMode, int zoom, bool takeDc);
    static RECT ClientClip(HWND window);
    void FinishTrack();
    // A track that ends without its release (a press while it runs, or the
    // region going away): its rubber band is taken from the window as the
    // release would take it, nothing of the release is drawn, and the track
    // is finished. A destructor of each class that draws a band calls it, so
    // that the band is erased while the class's own drawing still answers.
    void AbandonTrack();
    // A refused BeginTrack: releases what StartTrack took, idle, -1.
    int RefuseTrack();
    // The track's device context, or NULL when the track has none or it is
    // no longer its window's: a context goes with its window, and the
    // platform hands the same handle to the next GetDC of another window, so
    // once the window has gone (or the context has passed to another window)
    // the context is neither drawn on nor given back.
    HDC TrackDc() const;
    // Whether other can be the start of a mode-0 track of this kind.
    bool SameKind(const CcRoi* other) const { return other && other->m_kind == m_kind; }

    // A zero-filled movable block of bytes, locked (NULL when it cannot be
    // had), and its release.
    static void* AllocLocked(int64_t bytes, HGLOBAL* block);
    static void FreeLocked(HGLOBAL* block);
    // Makes a block of capacity entries of entrySize bytes hold at least
    // need entries: a larger block is had before the old one goes; false
    // when it cannot be had (the old block stays).
    static bool GrowLocked(int64_t need, size_t entrySize, HGLOBAL* block, void** entries, int* capacity);

    // Makes the span buffer hold the Part's 2 x extent and one entry more
    // than the larger extent (extents as absolute differences); false when
    // the memory cannot be had. The buffer only grows.
    bool ReserveSpans(int64_t dx, int64_t dy);
    // Writes a run of values lo..hi into the span buffer, cut at its capacity.
    int* RunSpan(int64_t lo, int64_t hi, int* count);

    int m_kind = CC_ROI_NONE;
    int m_zoom = 1;
    int m_lastHit = CC_HIT_NONE;
    int m_selected = 0;
    int m_rectResult[4] = {0, 0, 0, 0};
    int m_bounds[4] = {0, 0, 0, 0};
    int* m_spans = nullptr;
    HGLOBAL m_spanBlock = nullptr;
    int m_spanCapacity = 0;
    int m_trackMode = -1;
    HWND m_trackWnd = nullptr;

private:
    // Gives the track's device context back while it is still its window's,
    // and forgets it either way.
    void ReleaseTrackDc();
    bool IsContour() const;
    int SaveData(HANDLE file);
    int LoadData(HANDLE file, const CcRoiFileHeader& header);
    // A contour's point list from a record item of pointBytes bytes that
    // must hold count (> 0) points.
    int TakePoints(const char* points, int pointBytes, int32_t count);

    HDC m_trackDc = nullptr;
};
