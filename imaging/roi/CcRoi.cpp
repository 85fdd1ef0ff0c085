/*
 * Carries what the ROI shapes have in common: pens, names, coordinate mapping, the mouse tracking
 * frame, the span buffer and storage. The kind set by InitKind selects a row of kKinds, which
 * decides the names and whether the data is a fixed record or a contour with a point list. Drawing
 * builds a view, refuses an unusable one and passes the rest to DrawMapped. Files and object
 * records fetch the data with GetData and hand it back through SetData. Pens, colours and name
 * counters are shared by all ROIs, and the pens exist from the first object to the last.
 */
#include "CcRoi.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CcImage.h"
#include "DibHelpers.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "CcPropertyBag.h"

namespace {

// What differs between the kinds in names, files and object records.
struct KindInfo {
    const char* className;
    const char* nameFormat;
    const char* member;    // data member: the bag key is "<class>::<member>"
    // A size of 0 is also what IsContour tests. The readers use 16-byte record buffers, so a
    // larger fixed record needs larger buffers there.
    int dataSize;          // bytes of the fixed record; 0 for the contours
};

// Indexed by kind number, which is also written into ROI files, so moving a row changes how
// existing files are read.
const KindInfo kKinds[] = {
    {"CcRoiRect", "Rect.%d", "stImageRect", 16},
    {"CcRoiLine", "Line.%d", "stImageLine", 16},
    {"CcRoiFreeHandLine", "FreeLine.%d", "stImageFreeHand", 0},
    {"CcRoiPolyLine", "PolyLine.%d", "stImageFreeHand", 0},
    {"CcRoiEllipse", "Ellipse.%d", "stImageEllipse", 16},
    {"CcRoiFreeHand", "Freehand.%d", "stImageFreeHand", 0},
    {"CcRoiPolyFreeHand", "PolyFree.%d", "stImageFreeHand", 0},
    {"CcRoiPoint", "P.%d", "stSubPixelImagePoint", 8},
};
const int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

// Gives null for a number outside the table; callers take that as an ROI without a kind and refuse
// the work.
const KindInfo* Kind(int kind)
{
    return kind >= 0 && kind < kKindCount ? &kKinds[kind] : nullptr;
}

// Compared as an integer when a file is loaded, so only this exact bit pattern is accepted.
const uint32_t kVersion = 0x3F800000;   // float32 1.0
const int kContourRecordSize = 24;       // R, G, B, count and two zero words

// State shared by all ROI objects of all kinds.
struct ClassState {
    int instances = 0;
    HPEN selectedPen = nullptr;
    HPEN normalPen = nullptr;
    // Colours are stored blue, green, red: {0, 0, 255} is red.
    uint8_t selectedColour[3] = {0, 0, 255};
    uint8_t normalColour[3] = {0, 255, 0};
    // These are not reset when the last ROI goes, unlike the pens and colours, so numbering
    // continues.
    int nameCounters[kKindCount] = {};
};
ClassState g_state;

// RGB takes red first, hence the reversed indices.
COLORREF ColourOf(const uint8_t c[3])
{
    return RGB(c[2], c[1], c[0]);
}

// The slot takes ownership of the new pen; passing null just empties the slot.
void ReplacePen(HPEN* slot, HPEN pen)
{
    if (*slot) DeleteObject(*slot);
    *slot = pen;
}

// The pen is created before anything is changed, so on failure the old pen and its stored colour
// still match.
int SetColourPen(HPEN* slot, uint8_t* stored, const uint8_t colour[3])
{
    if (!colour) return CC_ERROR;
    HPEN pen = CreatePen(PS_SOLID, 1, ColourOf(colour));
    if (!pen) return CC_ERROR;
    ReplacePen(slot, pen);
    std::memcpy(stored, colour, 3);
    return CC_OK;
}

// Saturates instead of wrapping, for coordinate sums formed in 64 bits.
int Clamp(int64_t v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// A property bag that also tells where a binary item is and how long it is.
class RoiBag : public CcPropertyBag {
public:
    // Both type and name must match, and the first match wins. The result points into the bag's
    // own data, so it must be used while the bag lives; *length is set only on success.
    const char* Binary(const char* name, int* length) const
    {
        for (int i = 0; i < m_count; ++i) {
            const CcPropertyItem& item = m_items[i];
            if (item.type != CC_PROP_BINARY || std::strcmp(item.name, name) != 0) continue;
            *length = item.length;
            return m_data + item.offset;
        }
        return nullptr;
    }
};

// Reads or writes exactly n bytes in pieces that ReadFile/WriteFile take.
bool TransferAll(HANDLE file, void* buffer, int64_t n, bool write)
{
    char* p = static_cast<char*>(buffer);
    while (n > 0) {
        // Pieces are at most 16 MB, so 40 MB go as 16, 16 and 8.
        DWORD part = n > (1 << 24) ? (1 << 24) : static_cast<DWORD>(n), done = 0;
        BOOL ok = write ? WriteFile(file, p, part, &done, nullptr) : ReadFile(file, p, part, &done, nullptr);
        // A short transfer is a failure too, which is how a read past the end of the file is
        // noticed.
        if (!ok || done != part) return false;
        p += part;
        n -= part;
    }
    return true;
}

// A file handle closed when it goes.
struct FileCloser {
    HANDLE h;
    // Closes on every return path; a failed CreateFileA leaves INVALID_HANDLE_VALUE, which is
    // skipped.
    ~FileCloser()
    {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

} // namespace

// ---- construction and class-wide state ------------------------------------

CcRoi::CcRoi()
{
    SetType(CC_TYPE_ROI);
    // The first live object makes the pens and sets the default colours again, so colours chosen
    // earlier do not outlast the last ROI.
    if (g_state.instances == 0) {
        ReplacePen(&g_state.selectedPen, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
        ReplacePen(&g_state.normalPen, CreatePen(PS_SOLID, 1, RGB(0, 255, 0)));
        const uint8_t selected[3] = {0, 0, 255}, normal[3] = {0, 255, 0};
        std::memcpy(g_state.selectedColour, selected, 3);
        std::memcpy(g_state.normalColour, normal, 3);
    }
    ++g_state.instances;
}

// Ends a running track with FinishTrack, not AbandonTrack: inside this destructor a virtual
// EraseBand would reach only the empty base version.
CcRoi::~CcRoi()
{
    // The shapes have taken their bands away already; what the track still
    // holds goes back.
    if (m_trackMode >= 0) FinishTrack();
    FreeLocked(&m_spanBlock);
    // The last object deletes the shared pens; the next constructor call then sees a count of 0
    // and makes new ones.
    if (--g_state.instances == 0) {
        ReplacePen(&g_state.selectedPen, nullptr);
        ReplacePen(&g_state.normalPen, nullptr);
    }
}

// The counter goes up before it is used, so the first rectangle is "Rect.1". An unknown kind is
// stored, but the name stays as it was.
void CcRoi::InitKind(int kind)
{
    m_kind = kind;
    const KindInfo* info = Kind(kind);
    if (!info) return;
    char name[64];
    std::snprintf(name, sizeof(name), info->nameFormat, ++g_state.nameCounters[kind]);
    Rename(name);
}

int CcRoi::InstanceCount() { return g_state.instances; }

// Only 1 selects; any other value, negative ones included, deselects.
int CcRoi::SetSelected(int flag)
{
    m_selected = flag == 1 ? 1 : 0;
    return CC_OK;
}

// Both pens are created before either is replaced. If the selected pen fails, both old pens stay;
// if only the normal one fails, the new selected pen is already in place when CC_ERROR is
// returned.
int CcRoi::SetPenWidth(int width)
{
    HPEN selected = CreatePen(PS_SOLID, width, ColourOf(g_state.selectedColour));
    HPEN normal = CreatePen(PS_SOLID, width, ColourOf(g_state.normalColour));
    if (!selected) {
        if (normal) DeleteObject(normal);
        return CC_ERROR;
    }
    ReplacePen(&g_state.selectedPen, selected);
    if (!normal) return CC_ERROR;
    ReplacePen(&g_state.normalPen, normal);
    return CC_OK;
}

int CcRoi::SetSelectedColor(const uint8_t colour[3])
{
    return SetColourPen(&g_state.selectedPen, g_state.selectedColour, colour);
}

int CcRoi::SetNormalColor(const uint8_t colour[3])
{
    return SetColourPen(&g_state.normalPen, g_state.normalColour, colour);
}

int CcRoi::GetSelectedColor(uint8_t out[3])
{
    if (out) std::memcpy(out, g_state.selectedColour, 3);
    return CC_OK;
}

int CcRoi::GetNormalColor(uint8_t out[3])
{
    if (out) std::memcpy(out, g_state.normalColour, 3);
    return CC_OK;
}

// CC_PEN_AUTO follows the ROI's own selected flag, CC_PEN_SELECTED overrides it, and other values
// give the normal pen. The hollow brush keeps closed shapes from covering the picture.
COLORREF CcRoi::SelectPen(HDC dc, int pen) const
{
    bool selected = pen == CC_PEN_SELECTED || (pen == CC_PEN_AUTO && m_selected == 1);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, selected ? g_state.selectedPen : g_state.normalPen);
    return ColourOf(selected ? g_state.selectedColour : g_state.normalColour);
}

// Rectangle leaves out its right and bottom edge, so the handle covers x - 2 to x + 1, 4 x 4
// pixels. The white pen and brush stay selected, so call SelectPen again before drawing more of
// the shape.
void CcRoi::DrawHandle(HDC dc, int x, int y)
{
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, x - 2, y - 2, x + 2, y + 2);
}

// ---- base answers ----------------------------------------------------------

int CcRoi::SetData(const void*) { return CC_ERROR; }
// A null here makes SaveData and WriteTo fail for an ROI that has no data of its own.
void* CcRoi::GetData() { return nullptr; }
int CcRoi::BeginTrack(HWND, int, int, int, CcImage*, int, int, int, CcRoi*, int) { return CC_ERROR; }
int CcRoi::Track(HWND, int, int, int, CcImage*, int, int, int) { return CC_ERROR; }
int CcRoi::EndTrack(HWND, int, int, int, CcImage*, int, int) { return CC_ERROR; }
int* CcRoi::GetRect() { return nullptr; }
int CcRoi::DrawMapped(HDC, const Mapper&, int) { return CC_ERROR; }

// Draws into a given rectangle: toRect marks map.dest, not map.view, as the filled mapping.
int CcRoi::DrawInRect(HDC dc, const RECT* dest, int xScroll, int yScroll, int mode, CcImage* image, int zoom,
                      int pen)
{
    Mapper map;
    map.toRect = true;
    if (m_kind == CC_ROI_NONE || !dc || !MakeDestView(dest, xScroll, yScroll, mode, image, zoom, &map.dest) ||
        !map.dest.usable)
        return CC_ERROR;
    return DrawMapped(dc, map, pen);
}

// The sizing window only supplies the client size for the mapping; the output goes to dc.
int CcRoi::DrawToDC(HDC dc, HWND sizing, int xScroll, int yScroll, int mode, CcImage* image, int zoom, int pen)
{
    Mapper map;
    if (m_kind == CC_ROI_NONE || !dc || !sizing ||
        !MakeView(sizing, xScroll, yScroll, mode, image, zoom, &map.view) || !map.view.usable)
        return CC_ERROR;
    return DrawMapped(dc, map, pen);
}

int CcRoi::DrawToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom, int pen)
{
    Mapper map;
    if (m_kind == CC_ROI_NONE || !window ||
        !MakeView(window, xScroll, yScroll, mode, image, zoom, &map.view) || !map.view.usable)
        return CC_ERROR;
    return DrawMappedToWindow(window, map, pen);
}

// The context is released whatever DrawMapped answers, and its result is passed on.
int CcRoi::DrawMappedToWindow(HWND window, const Mapper& map, int pen)
{
    HDC dc = GetDC(window);
    if (!dc) return CC_ERROR;
    int r = DrawMapped(dc, map, pen);
    ReleaseDC(window, dc);
    return r;
}
int CcRoi::HitTest(HWND, int, int, int, CcImage*, int, int, int) { return CC_HIT_NONE; }
int* CcRoi::PrepareSpans() { return nullptr; }

// Sets the count to 0 so that a caller looping over the span does nothing.
int* CcRoi::GetColumnSpan(int, int* count)
{
    if (count) *count = 0;
    return nullptr;
}

int* CcRoi::GetRowSpan(int, int* count)
{
    if (count) *count = 0;
    return nullptr;
}

int CcRoi::Reserved1(int, int, int, int, int, int) { return m_kind == CC_ROI_NONE ? CC_ERROR : CC_OK; }
int CcRoi::Reserved2() { return CC_OK; }
void CcRoi::ClearPoints() {}
void CcRoi::EraseBand() {}

int CcRoi::GetClassName(char* buffer, int length)
{
    const KindInfo* info = Kind(m_kind);
    return info ? CopyClassName(info->className, buffer, length) : CC_ERROR;
}

// An ROI without a kind is not a contour, so the storage code has to check Kind separately.
bool CcRoi::IsContour() const
{
    const KindInfo* info = Kind(m_kind);
    return info && info->dataSize == 0;
}

// ---- mappings --------------------------------------------------------------

int CcRoi::Trunc(double v)
{
    // Only NaN differs from itself. It and the range limits are dealt with first because
    // converting such a double to int is undefined.
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

// Stops at plus or minus 2^30, which leaves room to add small offsets in int, such as the 2 pixels
// in DrawHandle. NaN passes both comparisons and becomes 0 in Trunc.
int CcRoi::WindowCoord(double v)
{
    const double limit = 1 << 30;
    return Trunc(v < -limit ? -limit : v > limit ? limit : v);
}

// False means there is no image; a view that exists but cannot map is reported through usable, so
// callers must check both.
bool CcRoi::Display::Set(int xScroll, int yScroll, int mode, CcImage* image, int zoomArg)
{
    if (!image) return false;
    int h = 0, w = 0;
    image->GetSize(&h, &w);
    // H and W are the highest row and column index, not the size: 640 columns give W = 639.
    H = h - 1;
    W = w - 1;
    xs = xScroll;
    ys = yScroll;
    zoom = zoomArg;
    // A zoom below 1 falls back to stretching, so the scroll formulas may divide by zoom.
    scroll = (mode & 0xFFFF) == CC_DISPLAY_SCROLL && zoom >= 1;
    // Stretching divides by W and H, which are 0 for an image one pixel wide or high.
    usable = scroll || (W != 0 && H != 0);
    return true;
}

// The client size is read only for stretching. An empty client area makes the view unusable but
// still returns true.
bool CcRoi::MakeView(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom, View* view)
{
    if (!view->Set(xScroll, yScroll, mode, image, zoom)) return false;
    if (!view->scroll) {
        RECT rc = {0, 0, 0, 0};
        if (window) GetClientRect(window, &rc);
        view->Rc = rc.right;
        view->Bc = rc.bottom;
        view->usable = view->usable && rc.right != 0 && rc.bottom != 0;
    }
    return true;
}

// Rows are flipped through H. With H = 99, zoom 4, xs = 5 and ys = 0, window point (10, 10) gives
// image point (7, 97). An unusable view answers (0, 0).
POINT CcRoi::View::ToImage(int px, int py) const
{
    POINT p = {0, 0};
    if (scroll && zoom == 1) {
        p.x = Clamp(static_cast<int64_t>(px) + xs);
        p.y = Clamp(static_cast<int64_t>(H) - py - ys);
    } else if (scroll) {
        p.x = Clamp(static_cast<int64_t>(px / zoom) + xs);
        p.y = Clamp(static_cast<int64_t>(H) - py / zoom - ys);
    } else if (usable) {
        p.x = Trunc(px * (W / Rc));
        p.y = Trunc((Bc - py) * (H / Bc));
    }
    return p;
}

// In scroll mode the result is the top left corner of the zoomed pixel: with zoom 4, xs = 5, ys =
// 0 and H = 99, image point (7, 97) gives (8, 8), and window columns 8 to 11 map back to 7.
POINT CcRoi::View::ToWindow(int x, int y) const
{
    POINT p = {0, 0};
    if (scroll) {
        p.x = WindowCoord((static_cast<double>(x) - xs) * zoom);
        p.y = WindowCoord((static_cast<double>(H) - y - ys) * zoom);
    } else if (usable) {
        p.x = WindowCoord(x * Rc / W);
        p.y = WindowCoord(Bc - y * (Bc / H));
    }
    return p;
}

// Keeps the fraction that ToImage cuts off: px = 10 with zoom 4 and xs = 5 gives 7.5 instead of 7.
void CcRoi::View::ToImageF(int px, int py, float* fx, float* fy) const
{
    double x = 0, y = 0;
    if (scroll && zoom == 1) {
        x = static_cast<double>(xs) + px;
        y = static_cast<double>(H) - py - ys;
    } else if (scroll) {
        x = static_cast<double>(px) / zoom + xs;
        y = H - static_cast<double>(py) / zoom - ys;
    } else if (usable) {
        x = px * (W / Rc);
        y = (Bc - py) * (H / Bc);
    }
    *fx = static_cast<float>(x);
    *fy = static_cast<float>(y);
}

bool CcRoi::MakeDestView(const RECT* dest, int xScroll, int yScroll, int mode, CcImage* image, int zoom,
                         DestView* view)
{
    if (!dest || !view->Set(xScroll, yScroll, mode, image, zoom)) return false;
    view->L = dest->left;
    view->T = dest->top;
    // The scales are needed only for stretching, and usable guarantees that W and H are not 0. A
    // width of 300 over W = 100 gives sx = 3.
    if (!view->scroll && view->usable) {
        view->sx = static_cast<float>((static_cast<double>(dest->right) - dest->left) / view->W);
        view->sy = static_cast<float>((static_cast<double>(dest->bottom) - dest->top) / view->H);
    }
    return true;
}

// Unlike View::ToWindow, this applies the scroll offsets when stretching too. The scaled offset is
// truncated before L or T is added, so rounding does not depend on where the rectangle lies.
POINT CcRoi::DestView::ToDest(int x, int y) const
{
    POINT p = {L, T};
    if (scroll) {
        p.x = WindowCoord(L + (static_cast<double>(x) - xs) * zoom);
        p.y = WindowCoord(T + (static_cast<double>(H) - y - ys) * zoom);
    } else if (usable) {
        p.x = WindowCoord(L + static_cast<double>(Trunc((static_cast<double>(x) - xs) * sx)));
        p.y = WindowCoord(T + static_cast<double>(Trunc((static_cast<double>(H) - y - ys) * sy)));
    }
    return p;
}

// ---- tracking frame --------------------------------------------------------

void CcRoi::StartTrack(HWND window, int trackMode, int zoom, bool takeDc)
{
    // A press while a track still runs (its release never came) ends that
    // track first: its rubber band goes from the window, drawn once more
    // with the context that drew it, then its device context, cursor clip
    // and capture go back.
    AbandonTrack();
    m_trackWnd = window;
    m_trackDc = nullptr;
    // Only a window that exists gives the track a context (GetDC of no
    // window at all would hand out the screen's).
    if (takeDc && IsWindow(window)) {
        m_trackDc = GetDC(window);
        if (m_trackDc) {
            // R2_NOT inverts the pixels below, so drawing the same band a second time restores the
            // picture.
            SetROP2(m_trackDc, R2_NOT);
            SelectObject(m_trackDc, GetStockObject(NULL_BRUSH));
        }
    }
    // With the capture, mouse messages keep coming when the cursor leaves the window.
    SetCapture(window);
    m_zoom = zoom;
    // 0 or more marks a running track, -1 none; AbandonTrack and the destructor rely on this.
    m_trackMode = trackMode;
}

// Returns the client area in screen coordinates, the form ClipCursor expects.
RECT CcRoi::ClientClip(HWND window)
{
    RECT rc = {0, 0, 0, 0};
    GetClientRect(window, &rc);
    POINT topLeft = {rc.left, rc.top}, bottomRight = {rc.right, rc.bottom};
    if (!ClientToScreen(window, &topLeft)) CcMessageBox(window, "ROI Conversion", "Error", MB_OK);
    if (!ClientToScreen(window, &bottomRight)) CcMessageBox(window, "ROI Conversion", "Error", MB_OK);
    RECT clip = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return clip;
}

// Gives the context only while it still belongs to the tracked window. The window may have been
// destroyed during the track, and then neither drawing nor ReleaseDC may use the old handle.
HDC CcRoi::TrackDc() const
{
    if (!m_trackDc || !IsWindow(m_trackWnd) || WindowFromDC(m_trackDc) != m_trackWnd) return nullptr;
    return m_trackDc;
}

// Goes through TrackDc so that a stale handle is dropped instead of released.
void CcRoi::ReleaseTrackDc()
{
    if (HDC dc = TrackDc()) ReleaseDC(m_trackWnd, dc);
    m_trackDc = nullptr;
}

// Does not erase the band. It lifts the cursor clip and the capture unconditionally, so its
// callers here first check that a track is running.
void CcRoi::FinishTrack()
{
    ReleaseTrackDc();
    ClipCursor(nullptr);
    ReleaseCapture();
    m_trackMode = -1;
}

void CcRoi::AbandonTrack()
{
    if (m_trackMode < 0) return;
    // The band must go first, because FinishTrack gives away the context needed to erase it.
    EraseBand();
    FinishTrack();
}

// Ends a track like FinishTrack but leaves the cursor clip alone; the CC_ERROR result lets a
// caller return it directly.
int CcRoi::RefuseTrack()
{
    ReleaseTrackDc();
    ReleaseCapture();
    m_trackMode = -1;
    return CC_ERROR;
}

// ---- span buffer -----------------------------------------------------------

void* CcRoi::AllocLocked(int64_t bytes, HGLOBAL* block)
{
    *block = nullptr;
    // A negative size would turn into a huge unsigned one, so it is refused here; *block is then
    // already null and can go to FreeLocked.
    return bytes > 0 ? AllocLockedBlock(static_cast<unsigned long long>(bytes), block) : nullptr;
}

// Clearing the handle makes a second call harmless.
void CcRoi::FreeLocked(HGLOBAL* block)
{
    FreeLockedBlock(*block);
    *block = nullptr;
}

// Capacity counts entries, not bytes. The old contents are not carried over, and the old block is
// freed only once the new one is held, so a failure leaves buffer and capacity as they were.
bool CcRoi::GrowLocked(int64_t need, size_t entrySize, HGLOBAL* block, void** entries, int* capacity)
{
    if (need <= *capacity) return true;
    if (need > INT_MAX) return false;
    HGLOBAL grown = nullptr;
    void* p = AllocLocked(need * static_cast<int64_t>(entrySize), &grown);
    if (!p) return false;
    FreeLocked(block);
    *block = grown;
    *entries = p;
    *capacity = static_cast<int>(need);
    return true;
}

bool CcRoi::ReserveSpans(int64_t dx, int64_t dy)
{
    int64_t a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    int64_t extent = a > b ? a : b;
    // Room for 2 * extent entries, but at least extent + 1: an extent of 10 reserves 20, an extent
    // of 0 reserves 1.
    int64_t need = 2 * extent > extent + 1 ? 2 * extent : extent + 1;
    // GrowLocked writes through a void**, so the typed pointer takes a detour through a local.
    void* spans = m_spans;
    if (!GrowLocked(need, sizeof(int), &m_spanBlock, &spans, &m_spanCapacity)) return false;
    m_spans = static_cast<int*>(spans);
    return true;
}

// Writes lo to hi inclusive: 3 to 6 gives 3, 4, 5, 6 and a count of 4, while hi below lo gives 0.
// The 64-bit counter lets the loop end even at INT_MAX. The result is the shared buffer, which the
// next call overwrites, and ReserveSpans must have made it large enough, as surplus values are
// dropped.
int* CcRoi::RunSpan(int64_t lo, int64_t hi, int* count)
{
    int k = 0;
    for (int64_t v = lo; v <= hi && k < m_spanCapacity; ++v) m_spans[k++] = static_cast<int>(v);
    if (count) *count = k;
    return m_spans;
}

// ---- ROI file --------------------------------------------------------------

int CcRoi::SaveData(HANDLE file)
{
    const KindInfo* info = Kind(m_kind);
    void* data = GetData();
    if (!info || !data) return CC_ERROR;
    CcRoiFileHeader header;
    std::memset(&header, 0, sizeof(header));
    header.version = kVersion;
    header.kind = m_kind;
    const void* payload = data;
    int64_t bytes = info->dataSize;
    // For contours header.size is the number of points, for the other kinds the number of data
    // bytes. LoadData reads it the same way.
    if (IsContour()) {
        const stImageFreeHand* contour = static_cast<const stImageFreeHand*>(data);
        header.size = contour->points && contour->count > 0 ? contour->count : 0;
        payload = contour->points;
        bytes = static_cast<int64_t>(header.size) * sizeof(stPOINTS);
    } else {
        header.size = info->dataSize;
    }
    // The NUL is not copied; the zeroed header supplies it.
    std::memcpy(header.name, m_name, std::strlen(m_name));
    if (!TransferAll(file, &header, sizeof(header), true)) return CC_ERROR;
    if (bytes > 0 && !TransferAll(file, const_cast<void*>(payload), bytes, true)) return CC_ERROR;
    return CC_OK;
}

int CcRoi::SaveToFile(const char* path)
{
    // Checked before CREATE_ALWAYS, which would empty an existing file.
    if (!path || !Kind(m_kind)) return CC_ERROR;
    FileCloser file = {CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return CC_ERROR;
    return SaveData(file.h);
}

int CcRoi::LoadData(HANDLE file, const CcRoiFileHeader& header)
{
    const KindInfo* info = Kind(m_kind);
    // The file position must be right behind the header here.
    if (!IsContour()) {
        if (header.size != info->dataSize) return CC_ERROR;
        char record[16];
        if (!TransferAll(file, record, info->dataSize, false)) return CC_ERROR;
        return SetData(record) < 0 ? CC_ERROR : CC_OK;
    }
    // Contours: a count of 0 is a contour without points (as one that was
    // never drawn is saved); otherwise a positive count whose points are all
    // in the file.
    int64_t count = header.size;
    if (count == 0) {
        ClearPoints();
        return CC_OK;
    }
    if (count < 0) return CC_ERROR;
    int64_t bytes = count * static_cast<int64_t>(sizeof(stPOINTS));
    LARGE_INTEGER size, here, zero;
    zero.QuadPart = 0;
    // The bytes left in the file are compared with the count before allocating, so a wrong count
    // cannot ask for a huge block.
    if (!GetFileSizeEx(file, &size) || !SetFilePointerEx(file, zero, &here, FILE_CURRENT)) return CC_ERROR;
    if (size.QuadPart - here.QuadPart < bytes) return CC_ERROR;
    HGLOBAL block = nullptr;
    stPOINTS* points = static_cast<stPOINTS*>(AllocLocked(bytes, &block));
    int r = CC_ERROR;
    if (points && TransferAll(file, points, bytes, false)) {
        // The block is freed right after SetData, which therefore has to copy the points. The file
        // holds no contour colours, so they are passed as 0.
        stImageFreeHand record = {0, 0, 0, static_cast<int>(count), points, block};
        r = SetData(&record) < 0 ? CC_ERROR : CC_OK;
    }
    FreeLocked(&block);
    return r;
}

int CcRoi::LoadFromFile(const char* path)
{
    if (!path || !Kind(m_kind)) return CC_ERROR;
    FileCloser file = {CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return CC_ERROR;
    CcRoiFileHeader header;
    if (!TransferAll(file.h, &header, sizeof(header), false)) return CC_ERROR;
    // Kind, version and fixed size are checked before the ROI is touched, so a file of another
    // kind leaves name and data alone.
    if (header.version != kVersion || header.kind != m_kind) return CC_ERROR;
    if (!IsContour() && header.size != Kind(m_kind)->dataSize) return CC_ERROR;
    // The name is taken before the data, so a file whose data fails still
    // renames the ROI.
    header.name[CC_NAME_SIZE - 1] = '\0';
    Rename(header.name);
    return LoadData(file.h, header);
}

// ---- object-record body ----------------------------------------------------

int CcRoi::WriteTo(CcObjectStream* stream)
{
    const KindInfo* info = Kind(m_kind);
    void* data = GetData();
    if (!stream || !info || !data) return CC_ERROR;
    char key[CC_NAME_SIZE];
    std::snprintf(key, sizeof(key), "%s::%s", info->className, info->member);
    CcPropertyBag bag;
    // Fixed kinds store one item, such as "CcRoiRect::stImageRect". Contours store a record under
    // that form of key and, if there are points, a second item with "::stPOINTS" appended.
    if (!IsContour()) {
        if (bag.AddBinary(key, data, info->dataSize) < 0) return CC_ERROR;
    } else {
        const stImageFreeHand* contour = static_cast<const stImageFreeHand*>(data);
        int count = contour->points && contour->count > 0 ? contour->count : 0;
        // Same field order as stImageFreeHand, with zeros in place of the point pointer and block
        // handle, which mean nothing once stored.
        const int32_t stored[6] = {contour->R, contour->G, contour->B, count, 0, 0};
        static_assert(sizeof(stored) == kContourRecordSize, "stored contour record is 24 bytes");
        if (bag.AddBinary(key, stored, sizeof(stored)) < 0) return CC_ERROR;
        std::snprintf(key, sizeof(key), "%s::%s::stPOINTS", info->className, info->member);
        if (count > 0) {
            int64_t bytes = static_cast<int64_t>(count) * sizeof(stPOINTS);
            if (bytes > INT_MAX || bag.AddBinary(key, contour->points, static_cast<int>(bytes)) < 0)
                return CC_ERROR;
        }
    }
    return stream->WriteObject(&bag) < 0 ? CC_ERROR : CC_OK;
}

// Refuses a missing item, a count below 1 and a list shorter than the count; dividing the byte
// length avoids overflow in a product. The points are copied to a locked block so that SetData
// gets the same kind of record as from LoadData, and that block is freed afterwards.
int CcRoi::TakePoints(const char* points, int pointBytes, int32_t count)
{
    if (!points || count <= 0 || pointBytes / static_cast<int>(sizeof(stPOINTS)) < count) return CC_ERROR;
    HGLOBAL block = nullptr;
    stPOINTS* copy = static_cast<stPOINTS*>(AllocLocked(static_cast<int64_t>(count) * sizeof(stPOINTS), &block));
    if (!copy) return CC_ERROR;
    std::memcpy(copy, points, static_cast<size_t>(count) * sizeof(stPOINTS));
    stImageFreeHand record = {0, 0, 0, count, copy, block};
    int r = SetData(&record);
    FreeLocked(&block);
    return r < 0 ? CC_ERROR : CC_OK;
}

int CcRoi::ReadFrom(CcObjectStream* stream)
{
    const KindInfo* info = Kind(m_kind);
    if (!stream || !info) return CC_ERROR;
    RoiBag bag;
    if (stream->ReadObject(&bag) < 0) return CC_ERROR;
    char key[CC_NAME_SIZE];
    std::snprintf(key, sizeof(key), "%s::%s", info->className, info->member);
    int length = 0;
    const char* item = bag.Binary(key, &length);
    if (!IsContour()) {
        // A missing item (or one of another size) leaves the record as it was.
        if (!item || length != info->dataSize) return CC_OK;
        char record[16];
        std::memcpy(record, item, info->dataSize);
        return SetData(record) < 0 ? CC_ERROR : CC_OK;
    }
    // Contours: the points are replaced only by a complete, consistent pair.
    if (!item || length != kContourRecordSize) return CC_ERROR;
    int32_t stored[6];
    // Copied out of the bag because the item may lie at an offset not aligned for int32_t.
    std::memcpy(stored, item, sizeof(stored));
    const int32_t count = stored[3];
    if (count == 0) {
        // A contour without points is written with no point list.
        ClearPoints();
    } else {
        std::snprintf(key, sizeof(key), "%s::%s::stPOINTS", info->className, info->member);
        int pointBytes = 0;
        const char* points = bag.Binary(key, &pointBytes);
        // A negative count also ends up here and is refused by TakePoints before any point is
        // replaced.
        if (TakePoints(points, pointBytes, count) < 0) return CC_ERROR;
    }
    // TakePoints passes zero colours to SetData, so the stored ones are written into the live
    // record last.
    stImageFreeHand* live = static_cast<stImageFreeHand*>(GetData());
    if (live) {
        live->R = stored[0];
        live->G = stored[1];
        live->B = stored[2];
    }
    return CC_OK;
}
