/*
 * Keeps an 8-bit gray DIB with five palettes, their display tables, and the editable curves behind
 * four of them. TakeDib adopts the pixels and builds the palettes; drawing then selects one by the
 * low 16 bits of its id and afterwards puts the previous palette back. SetLut stores a curve and
 * pushes its levels into the matching table, and range colouring works through GetLut and SetLut
 * on the three RGB curves. Printing borrows the table of palette 101 for the chosen colours. Since
 * m_colors follows the last draw, saving, copying and streaming reload it from a palette table
 * first.
 */
#include "CcGrayImage256.h"
#include "DibHelpers.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "ImageFileDialog.h"
#include <cstring>

// One pair of paths serves the whole class: LoadBmp and SaveBmp pass the same address whichever
// image they are called on.
BmpPaths CcGrayImage256::s_paths = {"C:\\NONE.bmp", "C:\\NONE.bmp"};

namespace {

// Size of a full colour table: 256 RGBQUAD entries of 4 bytes.
const int kTableBytes = 1024;

// The ids must stay consecutive, because id - CC_PALETTE_DIB is the index into m_palettes, and
// CC_PALETTE_RGB must stay second, because the printing code addresses it as m_palettes[1].
bool IsPaletteId(int id) { return id >= CC_PALETTE_DIB && id <= CC_PALETTE_GRAY64; }

}  // namespace

// Starts with null palettes, so FreePalettes can run before anything was built, and with identity
// curves of (x, y) pairs. The x grid has to match the steps SetLut checks: 1 for the 256-entry
// curves, 2 for 128 entries and 4 for 64, so entry 10 of the 64-level curve is (40, 40).
CcGrayImage256::CcGrayImage256()
{
    m_pixelType = CC_PIXEL_GRAY8;
    std::memset(m_palettes, 0, sizeof(m_palettes));
    std::memset(m_printSaved, 0, sizeof(m_printSaved));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            m_lutRgb[c][i][0] = static_cast<float>(i);
            m_lutRgb[c][i][1] = static_cast<float>(i);
        }
    for (int i = 0; i < 256; ++i) m_lut256[i][0] = m_lut256[i][1] = static_cast<float>(i);
    for (int i = 0; i < 128; ++i) m_lut128[i][0] = m_lut128[i][1] = static_cast<float>(2 * i);
    for (int i = 0; i < 64; ++i) m_lut64[i][0] = m_lut64[i][1] = static_cast<float>(4 * i);
}

CcGrayImage256::~CcGrayImage256()
{
    // The pixel block itself is the base class's to free.
    FreePalettes();
}

int CcGrayImage256::GetClassName(char* buffer, int length)
{
    return CopyClassName("CcGrayImage256", buffer, length);
}

void* CcGrayImage256::GetBits() { return m_bits; }

// The table stays owned by the image and is freed by the next BuildPalettes or ReleasePixels, so a
// caller must not keep the pointer across a change of pixels. Null for an unknown id or while no
// table is built.
const void* CcGrayImage256::GetDisplayTable(int paletteId) const
{
    int id = paletteId & 0xFFFF;
    if (!IsPaletteId(id)) return nullptr;
    return m_palettes[id - CC_PALETTE_DIB].table;
}

// ---------------------------------------------------------------------------
// Palettes and display tables.

void CcGrayImage256::FreePalettes()
{
    // Clearing the three members after freeing makes a second call harmless; BuildPalettes,
    // ReleasePixels and the destructor all call this without checking whether palettes exist.
    for (Palette& p : m_palettes) {
        FreeLockedBlock(p.handle);
        if (p.palette) DeleteObject(p.palette);
        p.handle = nullptr;
        p.table = nullptr;
        p.palette = nullptr;
    }
}

// Old palettes go first, even when there are no pixels to build new ones from. One kind that fails
// does not stop the rest: the result becomes CC_ERROR, but the other palettes remain usable.
int CcGrayImage256::BuildPalettes()
{
    FreePalettes();
    if (!HasPixels()) return CC_ERROR;
    int result = CC_OK;
    for (int kind = 0; kind < 5; ++kind) {
        Palette& p = m_palettes[kind];
        p.palette = CreateDisplayPalette(m_dib, &p.handle, &p.table, kind);
        if (!p.palette) result = CC_ERROR;
    }
    return result;
}

void CcGrayImage256::ReleasePixels()
{
    FreePalettes();
    ReleaseDib();
    m_numColors = 0;
    m_colorTableSize = 0;
}

// The DIB has to be adopted before BuildPalettes, which reads m_dib and gives up without pixels. A
// failed palette is not reported here; code that uses the tables checks them for null.
void CcGrayImage256::TakeDib(HGLOBAL handle, BITMAPINFOHEADER* dib)
{
    AdoptDib(handle, dib);
    m_numColors = 256;
    m_colorTableSize = kTableBytes;
    BuildPalettes();
}

UINT CcGrayImage256::SelectDrawPalette(HDC dc, int paletteId, HPALETTE* previous)
{
    int id = paletteId & 0xFFFF;
    if (!IsPaletteId(id)) {
        // Nothing selected: the colour table of the previous draw is used.
        *previous = SelectTablePalette(dc, nullptr, nullptr, m_colors, 0);
        return DIB_RGB_COLORS;
    }
    Palette& p = m_palettes[id - CC_PALETTE_DIB];
    *previous = SelectTablePalette(dc, p.palette, p.table, m_colors, m_colorTableSize);
    // The first two palettes have RGBQUAD tables, while the gray ones hold WORD indices into the
    // selected palette, so GDI must be told which kind it is reading.
    return id <= CC_PALETTE_RGB ? DIB_RGB_COLORS : DIB_PAL_COLORS;
}

// ---------------------------------------------------------------------------
// Drawing.

int CcGrayImage256::DrawInRect(HDC dc, RECT* dest, int paletteId, int mode, int xScroll, int yScroll,
                               int zoom)
{
    if (!dc) return CC_ERROR;
    // An image without pixels counts as drawn, not as an error; only a missing device context
    // fails.
    if (!HasPixels() || !dest) return CC_OK;
    HPALETTE previous = nullptr;
    UINT use = SelectDrawPalette(dc, paletteId, &previous);
    DrawDibInRect(dc, dest, DibInfo(), m_bits, use, mode, xScroll, yScroll, zoom);
    if (previous) SelectPalette(dc, previous, FALSE);
    return CC_OK;
}

int CcGrayImage256::DrawToDC(HDC dc, HWND sizing, int paletteId, int mode, int xScroll, int yScroll,
                             int zoom)
{
    if (!dc) return CC_ERROR;
    if (!HasPixels()) return CC_OK;
    // Without a sizing window the rectangle stays empty, and DrawDibSized receives 0 for both
    // width and height.
    RECT r = {0, 0, 0, 0};
    if (sizing) GetClientRect(sizing, &r);
    HPALETTE previous = nullptr;
    UINT use = SelectDrawPalette(dc, paletteId, &previous);
    DrawDibSized(dc, r.right, r.bottom, DibInfo(), m_bits, use, mode, xScroll, yScroll, zoom);
    if (previous) SelectPalette(dc, previous, FALSE);
    return CC_OK;
}

int CcGrayImage256::DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll, int zoom)
{
    return Dib8Steps<CcGrayImage256>::DrawToWindow(this, window, paletteId, mode, xScroll, yScroll, zoom);
}

// ---------------------------------------------------------------------------
// Printing: through palette 101, with the colours of the chosen palette.

int CcGrayImage256::Print(HWND window, int paletteId, int mode, int xScroll, int yScroll, int zoom)
{
    // Carries the image, the palette id and the previously selected palette between the two
    // callbacks of PrintDib, so that Restore can undo what Prepare did.
    struct GrayColours : PrintColours {
        GrayColours(CcGrayImage256* image, int paletteId) : image(image), paletteId(paletteId) {}
        int Prepare(HDC printer, UINT* use) override
        {
            return image->PreparePrintColours(printer, paletteId, use, &previous);
        }
        void Restore(HDC printer) override { image->RestorePrintColours(printer, previous); }

        CcGrayImage256* image;
        int paletteId;
        HPALETTE previous = nullptr;
    } colours(this, paletteId);
    return PrintDib(window, mode, xScroll, yScroll, zoom, &colours);
}

// Overwrites the RGB table with the colours of the chosen palette, after copying the table to
// m_printSaved for RestorePrintColours. For CC_PALETTE_RGB itself the table already holds the
// right colours and is left as it is.
int CcGrayImage256::PreparePrintColours(HDC printer, int paletteId, UINT* use, HPALETTE* previous)
{
    *use = DIB_RGB_COLORS;
    *previous = nullptr;
    int id = paletteId & 0xFFFF;
    if (!IsPaletteId(id)) return CC_ERROR;
    RGBQUAD* rgb = static_cast<RGBQUAD*>(m_palettes[1].table);
    if (!rgb) return CC_ERROR;
    std::memcpy(m_printSaved, rgb, sizeof(m_printSaved));
    if (id == CC_PALETTE_DIB) {
        if (m_palettes[0].table) std::memcpy(rgb, m_palettes[0].table, kTableBytes);
    } else if (id >= CC_PALETTE_GRAY256) {
        const WORD* t = static_cast<const WORD*>(m_palettes[id - CC_PALETTE_DIB].table);
        // Gray tables hold palette indices, so the factor turns them back into levels: index 100
        // of the 128-level palette prints as 200, and index 63 of the 64-level one as 252. Without
        // a table the pixel value itself is the level.
        int factor = id == CC_PALETTE_GRAY256 ? 1 : (id == CC_PALETTE_GRAY128 ? 2 : 4);
        for (int v = 0; v < 256; ++v) {
            int g = t ? t[v] * factor : v;
            if (g > 255) g = 255;
            BYTE b = static_cast<BYTE>(g);
            rgb[v].rgbRed = rgb[v].rgbGreen = rgb[v].rgbBlue = b;
            rgb[v].rgbReserved = 0;
        }
    }
    *previous = SelectTablePalette(printer, m_palettes[1].palette, rgb, m_colors, kTableBytes);
    return CC_OK;
}

// Relies on the snapshot PreparePrintColours took; until this runs, palette 101 shows the printing
// colours instead of its own curves.
void CcGrayImage256::RestorePrintColours(HDC printer, HPALETTE previous)
{
    if (m_palettes[1].table) std::memcpy(m_palettes[1].table, m_printSaved, kTableBytes);
    if (previous) SelectPalette(printer, previous, FALSE);
}

// ---------------------------------------------------------------------------
// Clipboard.

int CcGrayImage256::CopyToClipboard(HWND window, int paletteId, RECT* area)
{
    if (!HasPixels()) return CC_ERROR;
    int id = paletteId & 0xFFFF;
    // An id that is neither the DIB palette nor a gray one falls back to the RGB palette instead
    // of failing.
    int index = 1;
    UINT use = DIB_RGB_COLORS;
    if (id == CC_PALETTE_DIB) {
        index = 0;
    } else if (id >= CC_PALETTE_GRAY256 && id <= CC_PALETTE_GRAY64) {
        index = id - CC_PALETTE_DIB;
        use = DIB_PAL_COLORS;
    }
    Palette& p = m_palettes[index];
    if (p.table) std::memcpy(m_colors, p.table, static_cast<size_t>(m_colorTableSize));
    return CopyDibToClipboard(window, area, DibInfo(), m_bits, use, p.palette);
}

// ---------------------------------------------------------------------------
// Lookup tables.

float* CcGrayImage256::Curve(int paletteId, int channel, int* count)
{
    if (paletteId == CC_PALETTE_RGB && channel >= 1 && channel <= 3) {
        *count = 256;
        return &m_lutRgb[channel - 1][0][0];
    }
    if (channel != 0) return nullptr;
    switch (paletteId) {
    case CC_PALETTE_GRAY256: *count = 256; return &m_lut256[0][0];
    case CC_PALETTE_GRAY128: *count = 128; return &m_lut128[0][0];
    case CC_PALETTE_GRAY64: *count = 64; return &m_lut64[0][0];
    default: return nullptr;
    }
}

// The caller's buffer must hold two floats per entry: 512 for the RGB and 256-level curves, 256
// for 128 levels, 128 for 64.
int CcGrayImage256::GetLut(int paletteId, int channel, float* pairs)
{
    if (!pairs) return CC_ERROR;
    int n = 0;
    const float* curve = Curve(paletteId, channel, &n);
    if (!curve) return CC_ERROR;
    std::memcpy(pairs, curve, static_cast<size_t>(n) * 2 * sizeof(float));
    return CC_OK;
}

int CcGrayImage256::SetLut(int paletteId, int channel, const float* pairs)
{
    if (!pairs) return CC_ERROR;
    int n = 0, step = 0;
    switch (paletteId) {
    case CC_PALETTE_RGB: n = 256; step = 1; break;
    case CC_PALETTE_GRAY256: n = 256; step = 1; break;
    case CC_PALETTE_GRAY128: n = 128; step = 2; break;
    case CC_PALETTE_GRAY64: n = 64; step = 4; break;
    default: return CC_ERROR;
    }
    // The x values are fixed and only y may change. The check covers the whole grid before
    // anything is stored, so a rejected call leaves curve and table as they were. Small whole
    // numbers are exact in a float, so comparing with != is reliable.
    for (int i = 0; i < n; ++i)
        if (pairs[2 * i] != static_cast<float>(step * i)) return CC_ERROR;
    // Palette 101 with a channel other than 1 to 3 stores nothing.
    if (paletteId == CC_PALETTE_RGB && (channel < 1 || channel > 3)) return CC_OK;
    float* curve = Curve(paletteId, channel, &n);
    if (!curve) return CC_ERROR;
    std::memcpy(curve, pairs, static_cast<size_t>(n) * 2 * sizeof(float));
    RebuildTable(paletteId, channel);
    return CC_OK;
}

void CcGrayImage256::RebuildTable(int paletteId, int channel)
{
    int n = 0;
    const float* curve = Curve(paletteId, channel, &n);
    if (!curve) return;
    for (int i = 0; i < n; ++i) SetTableLevel(paletteId, channel, i, curve[2 * i + 1]);
}

// Writes one curve level into the display table. The id must already be a valid one, since it is
// used unmasked as an index.
void CcGrayImage256::SetTableLevel(int paletteId, int channel, int i, float y)
{
    // Without pixels there are no tables yet; they are built with the pixels.
    if (!HasPixels()) return;
    void* table = m_palettes[paletteId - CC_PALETTE_DIB].table;
    if (!table) return;
    if (paletteId == CC_PALETTE_RGB) {
        RGBQUAD& q = static_cast<RGBQUAD*>(table)[i];
        BYTE v = static_cast<BYTE>(ClampLutLevel(y));
        if (channel == 1) q.rgbRed = v;
        else if (channel == 2) q.rgbGreen = v;
        else q.rgbBlue = v;
        return;
    }
    WORD* t = static_cast<WORD*>(table);
    if (paletteId == CC_PALETTE_GRAY256) {
        t[i] = static_cast<WORD>(ClampLutLevel(y));
    } else if (paletteId == CC_PALETTE_GRAY128) {
        // Two neighbouring pixel values share one of 128 levels: y = 200 at i = 10 stores index
        // 100 for pixels 20 and 21. The result stays within 0 to 127.
        WORD v = y > 255.0f ? 127 : (y >= 0.0f ? static_cast<WORD>(static_cast<int>(y / 2.0f)) : 0);
        t[2 * i] = t[2 * i + 1] = v;
    } else {
        // The same with four pixel values to each of 64 levels: y = 200 stores index 50, and 255
        // gives 63.
        WORD v = y > 255.0f ? 63 : (y >= 0.0f ? static_cast<WORD>(static_cast<int>(y / 4.0f)) : 0);
        for (int k = 0; k < 4; ++k) t[4 * i + k] = v;
    }
}

// ---------------------------------------------------------------------------
// Range colouring through palette 101.

int CcGrayImage256::BeginColorize(int, int)
{
    float curve[256][2];
    for (int c = 1; c <= 3; ++c) {
        // The curve is read first only for its x values, which SetLut checks; just the y values
        // are replaced by the identity.
        GetLut(CC_PALETTE_RGB, c, &curve[0][0]);
        for (int i = 0; i < 256; ++i) curve[i][1] = static_cast<float>(i);
        SetLut(CC_PALETTE_RGB, c, &curve[0][0]);
    }
    return CC_OK;
}

// Ending resets the RGB curves to the identity; it does not bring back curves that were set before
// colouring began.
int CcGrayImage256::EndColorize() { return BeginColorize(0, 0); }

// Finds the grid entries that enclose low to high, widening outward to whole entries. On the grid
// 0 to 255, 10.5 to 20.2 gives 10 to 21, while 10 to 20 gives exactly 10 to 20. A low below the
// grid starts at 0 and a high above it ends at 255.
bool CcGrayImage256::RangeIndices(const float (*x)[2], float low, float high, int* start, int* end)
{
    // Start: the segment holding low; low on the last grid value colours
    // that value alone, and a low above the grid colours nothing.
    int s = 0;
    if (!(low < x[0][0])) {
        s = -1;
        for (int d = 0; d < 255; ++d)
            if (x[d][0] <= low && low < x[d + 1][0]) {
                s = d;
                break;
            }
        if (s < 0) {
            if (low == x[255][0]) s = 255;
            else return false;
        }
    }
    int e = 0;
    if (high > x[255][0]) {
        e = 255;
    } else {
        for (int d = 0; d < 255; ++d)
            if (x[d][0] < high && high <= x[d + 1][0]) {
                e = d + 1;
                break;
            }
    }
    if (s < 0) s = 0;
    if (e > 255) e = 255;
    // A reversed range ends up here: low 30 with high 10 gives start 30 and end 10, and colours
    // nothing.
    if (s > e) return false;
    *start = s;
    *end = e;
    return true;
}

int CcGrayImage256::ColorizeRange(HWND, float low, float high, int red, int green, int blue)
{
    float curves[3][256][2];
    for (int c = 0; c < 3; ++c) GetLut(CC_PALETTE_RGB, c + 1, &curves[c][0][0]);
    int start = 0, end = 0;
    // The red curve's x grid stands for all three channels. Leaving here, before the first SetLut,
    // keeps the current colouring when the range hits nothing.
    if (!RangeIndices(curves[0], low, high, &start, &end)) return CC_ERROR;
    const int colour[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        // Going back to the identity first means a new range replaces earlier colouring instead of
        // adding to it.
        for (int i = 0; i < 256; ++i) curves[c][i][1] = static_cast<float>(i);
        for (int i = start; i <= end; ++i) curves[c][i][1] = static_cast<float>(colour[c]);
        SetLut(CC_PALETTE_RGB, c + 1, &curves[c][0][0]);
    }
    return CC_OK;
}

// Colours all the ranges in one pass over local curves and stores them once at the end. Where
// ranges overlap the later one wins, one that hits nothing is skipped, and a count of 0 just
// resets the colouring.
int CcGrayImage256::ColorizeRanges(HWND, ColorRange* ranges, int count)
{
    if (!ranges) return CC_ERROR;
    float curves[3][256][2];
    for (int c = 0; c < 3; ++c) {
        GetLut(CC_PALETTE_RGB, c + 1, &curves[c][0][0]);
        for (int i = 0; i < 256; ++i) curves[c][i][1] = static_cast<float>(i);
    }
    for (int r = 0; r < count; ++r) {
        int start = 0, end = 0;
        if (!RangeIndices(curves[0], ranges[r].low, ranges[r].high, &start, &end)) continue;
        const int colour[3] = {ranges[r].red, ranges[r].green, ranges[r].blue};
        for (int c = 0; c < 3; ++c)
            for (int i = start; i <= end; ++i) curves[c][i][1] = static_cast<float>(colour[c]);
    }
    for (int c = 0; c < 3; ++c) SetLut(CC_PALETTE_RGB, c + 1, &curves[c][0][0]);
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Constants.

float CcGrayImage256::GetMinValue() { return 0.0f; }
float CcGrayImage256::GetMaxValue() { return 255.0f; }
int CcGrayImage256::GetBytesPerPixel() { return 1; }
int CcGrayImage256::SetAutoScale(int) { return CC_OK; }
// SetAutoScale ignores its flag here, so there is no setting to report; the deep gray classes keep
// one and override both.
int CcGrayImage256::GetAutoScale() { return -1; }

// ---------------------------------------------------------------------------
// Pixels.

float* CcGrayImage256::GetPixel(int x, int y) { return ReadBytePixel(x, y); }

float* CcGrayImage256::GetPixelInterpolated(float x, float y) { return ReadBytePixelInterpolated(x, y); }

void CcGrayImage256::SetPixel(float value)
{
    // Truncated toward zero, low 8 bits kept (256.0 stores 0, -1.0 stores 255).
    WriteByteAtIndex(static_cast<BYTE>(static_cast<long long>(value) & 0xFF));
}

CcImage* CcGrayImage256::ExtractRoi(CcRoi* roi, int fill, int align)
{
    static const CopyPixel walks[] = {&CopyDibByte};
    // The last argument is the length of walks and must change along with it.
    return ExtractRegion(roi, fill, align, &NewImageOf<CcGrayImage256>, walks, 1);
}

// ---------------------------------------------------------------------------
// Files.

int CcGrayImage256::LoadBmp(const char* path)
{
    return Dib8Steps<CcGrayImage256>::LoadBmp(this, path, &s_paths);
}

int CcGrayImage256::SaveBmp(const char* path)
{
    if (!HasPixels()) {
        CcMessageBox(nullptr, "No Image to save", "Error", MB_OK);
        return CC_ERROR;
    }
    // The file carries the image's own colours whatever was drawn last.
    if (m_palettes[0].table) std::memcpy(m_colors, m_palettes[0].table, kTableBytes);
    return SaveDib8As(m_dib, GetNamePtr(), path, &s_paths);
}

int CcGrayImage256::CreateBlank(int height, int width, int fill, const char* name)
{
    return Dib8Steps<CcGrayImage256>::CreateBlank(this, height, width, fill, name);
}

// ---------------------------------------------------------------------------
// Object stream body.

int CcGrayImage256::WriteTo(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    if (!HasPixels()) return CC_ERROR;
    // Like SaveBmp, puts the image's own colours back before writing, so the record does not
    // depend on the palette last drawn with.
    if (m_palettes[0].table) std::memcpy(m_colors, m_palettes[0].table, kTableBytes);
    if (WriteDib8Bag(stream, GetNamePtr(), m_dib, m_colorTableSize) < 0) return CC_ERROR;
    // The base class's part follows the DIB bag; a reader has to take them in the same order.
    return CcImage::WriteTo(stream);
}

int CcGrayImage256::ReadFrom(CcObjectStream* stream)
{
    return Dib8Steps<CcGrayImage256>::ReadFrom(this, stream);
}
