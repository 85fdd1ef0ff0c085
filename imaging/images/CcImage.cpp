/*
 * Common base of the image classes: it holds one locked pixel DIB, an optional 8-bit overlay of
 * the same width and height, a counted link to a calibration and a list of attached objects.
 * AdoptDib takes a new block and derives the size and pointers from it, and ReleaseDib drops it
 * together with the overlay. Window and rectangle drawing choose source and destination in
 * DrawDibSized or DrawDibInRect, and BlitDib then hands the rows to GDI. Clipboard and print calls
 * do their own transfer and put the overlay on top. Operations that depend on the pixel format
 * only show a message here until a derived class overrides them.
 */
#include "CcImage.h"
#include "DibHelpers.h"
#include "CcCalibration.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "CcRoi.h"
#include "ImageGeometry.h"
#include "PaddedRows.h"
#include <commdlg.h>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One print-dialog record for the whole library, so the printer chosen in
// one dialog is offered again in the next.
PRINTDLGA g_printDialog;
// Set by the first constructor that runs, so that later images do not clear the printer choice the
// record already holds.
bool g_printDialogReady = false;

// The 20 colours of the overlay's colour table (red, green, blue).
const unsigned char kOverlayColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Header and colour table of a DIB as handed to GDI (biSizeImage cleared, as
// the rows GDI gets are padded).
struct GdiInfo {
    // The colours must follow the header directly: callers cast this struct to BITMAPINFO, which
    // has the same layout but room for one colour only.
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// The result is independent of the source block, so the size fields can be changed without
// touching the image. An 8-bit DIB with biClrUsed 0 gets 256 colours; a 24-bit one gets none, and
// its table stays zeroed.
void MakeGdiInfo(const BITMAPINFO* info, GdiInfo* out)
{
    std::memset(out, 0, sizeof(*out));
    out->header = info->bmiHeader;
    out->header.biSize = sizeof(BITMAPINFOHEADER);
    out->header.biSizeImage = 0;
    if (info->bmiHeader.biBitCount <= 8) {
        DWORD n = info->bmiHeader.biClrUsed ? info->bmiHeader.biClrUsed
                                             : (1u << info->bmiHeader.biBitCount);
        // Keeps the copy below within the 256 entries of the local table.
        if (n > 256) n = 256;
        out->header.biClrUsed = n;
        std::memcpy(out->colors, info->bmiColors, n * sizeof(RGBQUAD));
    }
}

int BytesPerPixel(const BITMAPINFO* info) { return info->bmiHeader.biBitCount / 8; }
int InfoWidth(const BITMAPINFO* info) { return info->bmiHeader.biWidth; }
int InfoHeight(const BITMAPINFO* info) { return info->bmiHeader.biHeight; }

// A client rectangle starts at 0,0, so right and bottom are its width and height. On failure the
// outputs stay untouched, which is why callers preset them.
bool ClientSize(HWND window, int* cw, int* ch)
{
    RECT r;
    if (!window || !GetClientRect(window, &r)) return false;
    *cw = r.right;
    *ch = r.bottom;
    return true;
}

}  // namespace

CcImage::CcImage()
{
    SetType(CC_TYPE_IMAGE);
    // A stock object needs no release, and the DeleteObject in the destructor does no harm to it.
    m_overlayPalette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    std::memset(&m_docInfo, 0, sizeof(m_docInfo));
    if (!g_printDialogReady) {
        std::memset(&g_printDialog, 0, sizeof(g_printDialog));
        g_printDialog.lStructSize = sizeof(PRINTDLGA);
        g_printDialogReady = true;
    }
}

// Every pointer into the DIB dies with the block, so all are cleared together.
CcImage::~CcImage()
{
    FreeOverlay();
    FreeLockedBlock(m_dibHandle);
    m_dibHandle = nullptr;
    m_dib = nullptr;
    m_bits = nullptr;
    m_colors = nullptr;
    if (m_overlayPalette) DeleteObject(m_overlayPalette);
    // The list is a member and is destroyed after this body, so the flag is in force when its
    // destructor runs.
    m_objects.SetOwnsObjects(1);
}

void CcImage::VirtualFunctionMessage()
{
    MessageBeep(MB_OK);
    CcMessageBox(GetFocus(), "This is a Virtual Function", "Error", MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Stream part: the attached-object list.

int CcImage::ReadFrom(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    // Only a negative stream result counts as failure; zero and positive ones become CC_OK.
    return stream->ReadObject(&m_objects) < 0 ? CC_ERROR : CC_OK;
}

int CcImage::WriteTo(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    return stream->WriteObject(&m_objects) < 0 ? CC_ERROR : CC_OK;
}

// ---------------------------------------------------------------------------
// Base slots: only the message.

int CcImage::CopyToClipboard(HWND, int, RECT*) { VirtualFunctionMessage(); return CC_ERROR; }
// Works for every image without an override: it gives the start of the adopted pixels, or null
// after ReleaseDib.
void* CcImage::GetBits() { return m_bits; }
int CcImage::DrawInRect(HDC, RECT*, int, int, int, int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::DrawToDC(HDC, HWND, int, int, int, int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::DrawToWindow(HWND, int, int, int, int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::Print(HWND, int, int, int, int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::GetLut(int, int, float*) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::SetLut(int, int, const float*) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::LoadBmp(const char*) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::SaveBmp(const char*) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::CreateBlank(int, int, int, const char*) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::BeginColorize(int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::ColorizeRange(HWND, float, float, int, int, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::ColorizeRanges(HWND, ColorRange*, int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::EndColorize() { VirtualFunctionMessage(); return CC_ERROR; }
float CcImage::GetMinValue() { VirtualFunctionMessage(); return -1.0f; }
float CcImage::GetMaxValue() { VirtualFunctionMessage(); return -1.0f; }
int CcImage::GetBytesPerPixel() { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::SetAutoScale(int) { VirtualFunctionMessage(); return CC_ERROR; }
int CcImage::GetAutoScale() { VirtualFunctionMessage(); return CC_ERROR; }

// The result lies in a member, so the caller must not free it, and a later call that uses the same
// member overwrites it.
float* CcImage::GetPixelInterpolated(float, float)
{
    VirtualFunctionMessage();
    m_pixelResult = -1.0f;
    return &m_pixelResult;
}

float* CcImage::GetPixel(int, int)
{
    VirtualFunctionMessage();
    m_pixelResult = -1.0f;
    return &m_pixelResult;
}

void CcImage::SetPixel(float) { VirtualFunctionMessage(); }
// Null tells the caller that there is no cut-out; unlike the slots above, this one shows no
// message.
CcImage* CcImage::ExtractRoi(CcRoi*, int, int) { return nullptr; }

// ---------------------------------------------------------------------------
// Region extraction shared by the classes.

CcImage* CcImage::ExtractRegion(CcRoi* roi, int fill, int align, MakeImage make, const CopyPixel* walks,
                                int walkCount)
{
    // Cuts the region into a new image from make, which the caller then owns. Pixels the row lists
    // do not name keep whatever CreateBlank put there.
    if (!roi) return nullptr;
    const int* box = roi->PrepareSpans();
    if (!box) return nullptr;
    // The box is half open: rows min y to max y - 1, and the last entry of
    // every row list stays behind.
    const int minX = box[0], maxY = box[1], maxX = box[2], minY = box[3];
    // Widened to 64 bits before subtracting, so extreme box corners cannot overflow the
    // difference.
    const int64_t span = static_cast<int64_t>(maxX) - minX;
    const int64_t height = static_cast<int64_t>(maxY) - minY;
    // Nothing to cut from a box without area (a point, a straight line, a
    // single row, a box turned inside out).
    if (span <= 0 || height <= 0) return nullptr;
    // Aligned: always the next multiple of 4 above the span.
    const int64_t width = align == 1 ? span / 4 * 4 + 4 : span;
    // The aligned width is what must fit. In an image 100 wide, an aligned span of 98 becomes 100
    // and passes, while a span of 100 becomes 104 and is refused.
    if (m_width < width || m_height < height) return nullptr;

    char name[CC_NAME_SIZE];
    // Names the cut-out image-region; snprintf shortens a long pair to the buffer and still
    // terminates it.
    std::snprintf(name, sizeof(name), "%s-%s", GetNamePtr(), roi->GetNamePtr());
    CcImage* image = make();
    if (!image) return nullptr;
    // Height comes before width in this call. The pixels are checked as well as the result,
    // because the walks write straight into them.
    if (image->CreateBlank(static_cast<int>(height), static_cast<int>(width), fill, name) != CC_OK ||
        !image->HasPixels()) {
        delete image;
        return nullptr;
    }
    // The bounds come from the image as it was really created, not from the size that was asked
    // for.
    const int64_t targetWidth = image->m_width, targetHeight = image->m_height;
    // Each walk is a full pass over the region with its own copy function, so a class that keeps
    // more than one buffer per image can copy them all.
    for (int k = 0; k < walkCount; ++k) {
        for (int64_t y = minY; y < maxY; ++y) {
            int n = 0;
            const int* xs = roi->GetRowSpan(static_cast<int>(y), &n);
            if (!xs) continue;
            const int64_t ty = y - minY;
            // Region rows may lie outside the source; they are skipped, not clamped, so no edge
            // row is repeated.
            if (y < 0 || y >= m_height || ty >= targetHeight) continue;
            // A row list of 5 entries therefore copies 4 pixels, and a list of one entry copies
            // none.
            for (int i = 0; i + 1 < n; ++i) {
                const int64_t x = xs[i], tx = x - minX;
                if (x < 0 || x >= m_width || tx < 0 || tx >= targetWidth) continue;
                // Walks receive pixel indices, not byte offsets. In an image 100 wide, x 5 in row
                // 2 is index 205, and each walk scales it by its own sample size.
                walks[k](this, image, static_cast<size_t>(y * m_width + x),
                         static_cast<size_t>(ty * targetWidth + tx));
            }
        }
    }
    return image;
}

void CcImage::CopyDibByte(CcImage* source, CcImage* target, size_t from, size_t to)
{
    target->m_bits[to] = source->m_bits[from];
}

// Three bytes per pixel with no row padding: index 10 starts at byte 30.
void CcImage::CopyDibTriple(CcImage* source, CcImage* target, size_t from, size_t to)
{
    std::memcpy(target->m_bits + 3 * to, source->m_bits + 3 * from, 3);
}

// ---------------------------------------------------------------------------
// Non-virtual operations.

int CcImage::GetSize(int* height, int* width)
{
    // Either pointer may be null when the caller wants only one of the two values.
    if (height) *height = m_height;
    if (width) *width = m_width;
    return CC_OK;
}

int CcImage::MarkModified()
{
    m_dataState = 2;
    return CC_OK;
}

int CcImage::SetTag(int value)
{
    m_tag = value;
    return CC_OK;
}

// Source 1 can be chosen only while an overlay exists. A refused call leaves the earlier choice in
// place.
int CcImage::SetPixelSource(int source)
{
    if (source == 0) {
        m_pixelSource = 0;
        return CC_OK;
    }
    if (source == 1 && m_overlayBits) {
        m_pixelSource = 1;
        return CC_OK;
    }
    return CC_ERROR;
}

// The image keeps one use count on its calibration and gives it back when another one is set or
// ReleaseCalibration is called. A refused calibration changes nothing.
int CcImage::SetCalibration(CcCalibration* calibration)
{
    if (!calibration || calibration->GetType() != CC_TYPE_CALIBRATION) return CC_ERROR;
    // AdoptDib and ReleaseDib store sizes of zero or more, so -1 cannot match them if GetSize
    // leaves a value unset.
    int w = -1, h = -1;
    calibration->GetSize(&w, &h);
    if (w != m_width || h != m_height) return CC_ERROR;
    if (m_calibration) m_calibration->DecUseCount();
    m_calibration = calibration;
    m_calibration->IncUseCount();
    return CC_OK;
}

int CcImage::ReleaseCalibration()
{
    if (m_calibration) {
        m_calibration->DecUseCount();
        m_calibration = nullptr;
    }
    return CC_OK;
}

int CcImage::ImageToWorld(const float point[2], float result[2])
{
    if (!point || !result) return CC_ERROR;
    if (m_calibration) {
        if (m_calibration->ImageToWorld(point, result) < 0) return CC_ERROR;
        return CC_OK;
    }
    // Without a calibration, world coordinates equal image coordinates.
    result[0] = point[0];
    result[1] = point[1];
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Pixel block.

void CcImage::ReleaseDib()
{
    // The overlay has to go with the pixels: its block was sized from the old width and height,
    // and ClearOverlay and the drawing code compute its extent from the current ones.
    FreeLockedBlock(m_dibHandle);
    m_dibHandle = nullptr;
    m_dib = nullptr;
    m_bits = nullptr;
    m_colors = nullptr;
    m_height = 0;
    m_width = 0;
    m_pixelIndex = -1;
    FreeOverlay();
}

// The image owns the handle from here on and frees it later. A block held before is not freed
// here, so ReleaseDib has to come first.
void CcImage::AdoptDib(HGLOBAL handle, BITMAPINFOHEADER* dib)
{
    m_dibHandle = handle;
    m_dib = dib;
    // Only the low 16 bits are kept, so sizes up to 65535 come through unchanged.
    m_width = static_cast<int>(dib->biWidth & 0xFFFF);
    m_height = static_cast<int>(dib->biHeight & 0xFFFF);
    // The number of table entries decides where the pixels start. With a 40-byte header, an 8-bit
    // DIB with biClrUsed 0 has 256 entries and its pixels begin at 40 + 256 * 4 = 1064; a 24-bit
    // one without a table begins at 40.
    DWORD colors = 0;
    if (dib->biClrUsed != 0)
        colors = dib->biClrUsed;
    else if (dib->biBitCount <= 8)
        colors = 1u << dib->biBitCount;
    m_colors = reinterpret_cast<RGBQUAD*>(reinterpret_cast<unsigned char*>(dib) + dib->biSize);
    m_bits = reinterpret_cast<unsigned char*>(m_colors) + colors * sizeof(RGBQUAD);
    m_pixelIndex = -1;
}

// ---------------------------------------------------------------------------
// Overlay plane.

int CcImage::CreateOverlay()
{
    // Replaces any earlier overlay, so pointers obtained from GetOverlayBits before this call are
    // no longer valid.
    if (!HasPixels()) return CC_ERROR;
    FreeOverlay();
    // 1064 is the 40-byte header plus 256 colours of 4 bytes. The pixels follow with one byte each
    // and no row padding.
    SIZE_T size = static_cast<SIZE_T>(m_height) * static_cast<SIZE_T>(m_width) + 1064;
    // Zeroed memory makes every overlay pixel 0, the transparent value, and leaves the header
    // fields not set below at 0, which means uncompressed with a full colour table.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    void* p = handle ? GlobalLock(handle) : nullptr;
    if (!p) {
        if (handle) GlobalFree(handle);
        CcMessageBox(nullptr, "Can't Create Memory for Overlay", "Overlay Error", MB_OK);
        return CC_ERROR;
    }
    m_overlayHandle = handle;
    m_overlayDib = static_cast<BITMAPINFOHEADER*>(p);
    m_overlayDib->biSize = 40;
    m_overlayDib->biWidth = m_width;
    m_overlayDib->biHeight = m_height;
    m_overlayDib->biPlanes = 1;
    m_overlayDib->biBitCount = 8;
    m_overlayColors = reinterpret_cast<RGBQUAD*>(static_cast<unsigned char*>(p) + 40);
    for (int v = 0; v < 256; ++v) {
        RGBQUAD q = {0, 0, 0, 0};
        // The 20 colours repeat twelve times over 0 to 239: value 33 takes entry 33 % 20 = 13,
        // pure red. Values 240 to 255 stay black.
        if (v < 240) {
            const unsigned char* c = kOverlayColours[v % 20];
            q.rgbRed = c[0];
            q.rgbGreen = c[1];
            q.rgbBlue = c[2];
        }
        m_overlayColors[v] = q;
    }
    m_overlayBits = static_cast<unsigned char*>(p) + 1064;
    return CC_OK;
}

int CcImage::FreeOverlay()
{
    FreeLockedBlock(m_overlayHandle);
    m_overlayHandle = nullptr;
    m_overlayDib = nullptr;
    m_overlayBits = nullptr;
    m_overlayColors = nullptr;
    // The pixel source stays as chosen: source 1 without an overlay reads
    // -1.0 and writes nothing.
    return CC_OK;
}

int CcImage::ClearOverlay()
{
    if (!HasPixels()) return CC_ERROR;
    // An existing block is cleared in place, so pointers to it stay valid; a new one comes zeroed
    // from CreateOverlay.
    if (m_overlayBits)
        std::memset(m_overlayBits, 0, static_cast<size_t>(m_height) * static_cast<size_t>(m_width));
    else
        CreateOverlay();
    return CC_OK;
}

// Creates the overlay on first use, so merely asking for it allocates memory. The result is null
// without pixels or when the allocation fails.
unsigned char* CcImage::GetOverlayBits()
{
    if (!HasPixels()) return nullptr;
    if (!m_overlayBits) CreateOverlay();
    return m_overlayBits;
}

int CcImage::DrawOverlayToWindow(HWND window, int mode, int xScroll, int yScroll, int zoom)
{
    if (!HasPixels() || zoom <= 0 || !window) return CC_ERROR;
    if (!m_overlayBits) {
        CcMessageBox(GetFocus(), "No Overlay to Display", "Error", MB_OK);
        return CC_ERROR;
    }
    HDC dc = GetDC(window);
    if (!dc) return CC_ERROR;
    int result = DrawOverlayToDC(dc, window, mode, xScroll, yScroll, zoom);
    ReleaseDC(window, dc);
    return result;
}

// Draws the overlay into a memory bitmap first and then ORs that onto the target. Black is 0 in
// every channel, so pixels of value 0 leave the picture below as it was.
int CcImage::DrawOverlayToDC(HDC dc, HWND sizing, int mode, int xScroll, int yScroll, int zoom)
{
    if (!HasPixels() || zoom <= 0 || !dc || !sizing || !m_overlayBits) return CC_ERROR;
    int cw = 0, ch = 0;
    if (!ClientSize(sizing, &cw, &ch)) return CC_ERROR;
    // A window without client area, such as a minimised one, has nothing to draw and is no error.
    if (cw <= 0 || ch <= 0) return CC_OK;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return CC_ERROR;
    // Made from dc and not from mem: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, cw, ch);
    if (!bitmap) {
        DeleteDC(mem);
        return CC_ERROR;
    }
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // The bitmap's content is undefined until drawn: start it transparent.
    PatBlt(mem, 0, 0, cw, ch, BLACKNESS);
    HPALETTE oldPalette = SelectPalette(mem, m_overlayPalette, FALSE);
    // This mode drops surplus pixels when shrinking instead of combining them, so no colours arise
    // that the table does not hold.
    SetStretchBltMode(mem, COLORONCOLOR);
    DrawDibSized(mem, cw, ch, reinterpret_cast<const BITMAPINFO*>(m_overlayDib), m_overlayBits,
                 DIB_RGB_COLORS, mode, xScroll, yScroll, zoom);
    BitBlt(dc, 0, 0, cw, ch, mem, 0, 0, SRCPAINT);
    if (oldPalette) SelectPalette(mem, oldPalette, FALSE);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Window to image.

int CcImage::WindowToImage(HWND window, int xScroll, int yScroll, int mode, const POINT* windowPoint,
                           POINT* imagePoint, int zoom)
{
    if (!window || !windowPoint || !imagePoint || zoom <= 0) return CC_ERROR;
    int cw = 0, ch = 0;
    // If the window size cannot be read, the mapping runs with a 0 by 0 client area.
    ClientSize(window, &cw, &ch);
    int x = 0, y = 0;
    if (!MapWindowToImage(m_width, m_height, cw, ch, xScroll, yScroll, mode, zoom, windowPoint->x,
                          windowPoint->y, &x, &y))
        return CC_ERROR;
    // Written only after a successful mapping, so the caller's point keeps its value on CC_ERROR.
    imagePoint->x = x;
    imagePoint->y = y;
    return CC_OK;
}

// Unlike WindowToImage, the mapping writes straight into imagePoint, so its content should be used
// only after CC_OK.
int CcImage::WindowToImageF(HWND window, int xScroll, int yScroll, int mode, const POINT* windowPoint,
                            float imagePoint[2], int zoom)
{
    if (!window || !windowPoint || !imagePoint || zoom <= 0) return CC_ERROR;
    int cw = 0, ch = 0;
    ClientSize(window, &cw, &ch);
    if (!MapWindowToImageF(m_width, m_height, cw, ch, xScroll, yScroll, mode, zoom, windowPoint->x,
                           windowPoint->y, &imagePoint[0], &imagePoint[1]))
        return CC_ERROR;
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Drawing geometry.

int CcImage::BlitDib(HDC dc, const BITMAPINFO* info, const void* bits, UINT use, const DibBlit& b)
{
    if (!dc || !info || !bits) return CC_ERROR;
    int width = InfoWidth(info), height = InfoHeight(info);
    if (width <= 0 || height <= 0) return CC_ERROR;
    GdiInfo gi;
    MakeGdiInfo(info, &gi);
    // GDI expects every row to start on a 4-byte boundary: an 8-bit row of 101 pixels takes 104
    // bytes. The header made above and these rows must describe the same width and height.
    PaddedRows rows(bits, width, height, BytesPerPixel(info));
    if (!rows.Bits()) return CC_ERROR;
    const BITMAPINFO* bi = reinterpret_cast<const BITMAPINFO*>(&gi);
    SetStretchBltMode(dc, COLORONCOLOR);
    if (!b.stretch)
        SetDIBitsToDevice(dc, b.dx, b.dy, b.dw, b.dh, b.sx, b.sy, 0, height, rows.Bits(), bi, use);
    else if (b.sw > 0 && b.sh > 0)
        StretchDIBits(dc, b.dx, b.dy, b.dw, b.dh, b.sx, b.sy, b.sw, b.sh, rows.Bits(), bi, use, SRCCOPY);
    return CC_OK;
}

// Scroll modes show a part at a fixed scale, and other modes stretch the whole picture over cw by
// ch. A scroll mode with a zoom below 1 draws nothing and returns CC_OK.
int CcImage::DrawDibSized(HDC dc, int cw, int ch, const BITMAPINFO* info, const void* bits, UINT use,
                          int mode, int xScroll, int yScroll, int zoom)
{
    if (!dc || !info || !bits) return CC_ERROR;
    int width = InfoWidth(info), height = InfoHeight(info);
    if (IsScrollMode(mode) && zoom == 1)
        return BlitDib(dc, info, bits, use, {false, 0, 0, width, height, xScroll, -yScroll, 0, 0});
    if (IsScrollMode(mode) && zoom > 1) {
        // The source part is the client area divided by the zoom, and its y counts from the bottom
        // row of the DIB. Client 800 by 600, zoom 2, image height 1000 and yScroll 50 give 400 by
        // 300 pixels from y = 1000 - 300 - 50 = 650, which is 50 rows below the top.
        int sw = cw / zoom, sh = ch / zoom;
        return BlitDib(dc, info, bits, use,
                       {true, 0, 0, cw, ch, xScroll, height - sh - yScroll, sw, sh});
    }
    if (!IsScrollMode(mode))
        return BlitDib(dc, info, bits, use, {true, 0, 0, cw, ch, 0, 0, width, height});
    return CC_OK;
}

// In scroll modes only the left and top of dest count. The size follows from the image, so 200 by
// 100 at zoom 3 covers 600 by 300 and may pass the right and bottom edges. Other modes fill dest
// exactly.
int CcImage::DrawDibInRect(HDC dc, const RECT* dest, const BITMAPINFO* info, const void* bits,
                           UINT use, int mode, int xScroll, int yScroll, int zoom)
{
    if (!dc || !dest || !info || !bits) return CC_ERROR;
    int width = InfoWidth(info), height = InfoHeight(info);
    if (IsScrollMode(mode) && zoom == 1)
        return BlitDib(dc, info, bits, use,
                       {false, dest->left, dest->top, width, height, xScroll, -yScroll, 0, 0});
    if (IsScrollMode(mode) && zoom > 1)
        return BlitDib(dc, info, bits, use,
                       {true, dest->left, dest->top, zoom * width, zoom * height, xScroll, -yScroll,
                        width, height});
    if (!IsScrollMode(mode))
        return BlitDib(dc, info, bits, use,
                       {true, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top,
                        0, 0, width, height});
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Clipboard.

int CcImage::CopyDibToClipboard(HWND window, const RECT* area, const BITMAPINFO* info,
                                const void* bits, UINT use, HPALETTE palette)
{
    // The info and bits may come from a display copy, but must have this image's width and height,
    // since the row padding is computed from those.
    if (!HasPixels() || !info || !bits) return CC_ERROR;
    int left = 0, bottom = 0, aw = m_width, ah = m_height;
    if (area) {
        left = area->left;
        bottom = area->bottom;
        aw = area->right - area->left;
        // The area is in image coordinates with y pointing up, so top must be the larger value:
        // top 80 and bottom 30 give 50 rows. An area the other way round ends in CC_ERROR.
        ah = area->top - area->bottom;
    }
    if (aw <= 0 || ah <= 0) return CC_ERROR;
    GdiInfo gi;
    MakeGdiInfo(info, &gi);
    PaddedRows rows(bits, m_width, m_height, BytesPerPixel(info));
    // May create an empty overlay. If that fails, the picture is still copied, just without one.
    unsigned char* overlay = GetOverlayBits();
    PaddedRows overlayRows(overlay, m_width, m_height, 1);
    if (!rows.Bits()) return CC_ERROR;

    HDC dc = GetDC(window);
    if (!dc) return CC_ERROR;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, aw, ah) : nullptr;
    if (!bitmap) {
        if (mem) DeleteDC(mem);
        ReleaseDC(window, dc);
        return CC_ERROR;
    }
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = SelectPalette(mem, palette, FALSE);
        if (!oldPalette) CcMessageBox(nullptr, "Returned NULL from SelectPalette", "ERROR", MB_OK);
        RealizePalette(mem);
    }
    SetStretchBltMode(mem, COLORONCOLOR);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    StretchDIBits(mem, 0, 0, aw, ah, left, bottom, aw, ah, rows.Bits(),
                  reinterpret_cast<const BITMAPINFO*>(&gi), use, SRCCOPY);
    if (overlayRows.Bits()) {
        GdiInfo oi;
        MakeGdiInfo(reinterpret_cast<const BITMAPINFO*>(m_overlayDib), &oi);
        StretchDIBits(mem, 0, 0, aw, ah, left, bottom, aw, ah, overlayRows.Bits(),
                      reinterpret_cast<const BITMAPINFO*>(&oi), DIB_RGB_COLORS, SRCPAINT);
    }
    // The clipboard must not receive a bitmap that is still selected into a DC.
    SelectObject(mem, oldBitmap);
    bool placed = false;
    if (OpenClipboard(window)) {
        EmptyClipboard();
        // Once this succeeds the system owns the bitmap, so it is deleted below only when it was
        // not placed.
        placed = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
        CloseClipboard();
    }
    if (!placed) DeleteObject(bitmap);
    if (oldPalette) SelectPalette(mem, oldPalette, FALSE);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    return placed ? CC_OK : CC_ERROR;
}

// ---------------------------------------------------------------------------
// Printing.

int CcImage::PrintDib(HWND window, int mode, int xScroll, int yScroll, int zoom,
                      PrintColours* colours)
{
    if (!HasPixels()) return CC_ERROR;
    // Without a window, the image's own size stands in for the client area.
    int sw = m_width, sh = m_height;
    if (window) {
        if (!ClientSize(window, &sw, &sh)) return CC_ERROR;
    }
    PrintLayout layout;
    // Refuse what cannot be laid out before a dialog is shown.
    if (!ComputePrintLayout(m_width, m_height, sw, sh, 0, 0, mode, xScroll, yScroll, zoom, &layout))
        return CC_ERROR;

    g_printDialog.lStructSize = sizeof(PRINTDLGA);
    g_printDialog.hwndOwner = GetFocus();
    // Asks the dialog for a printer DC. The other fields of the shared record are kept, which is
    // how the last printer is offered again.
    g_printDialog.Flags = PD_RETURNDC;
    g_printDialog.hDC = nullptr;
    if (!PrintDlgA(&g_printDialog) || !g_printDialog.hDC) return CC_ERROR;
    HDC printer = g_printDialog.hDC;
    // The DC now belongs to this function, and every exit below deletes it.
    g_printDialog.hDC = nullptr;

    // The layout works with half the printable size: a page 4800 dots wide is passed as 2400.
    int hw = GetDeviceCaps(printer, HORZRES) / 2;
    int hh = GetDeviceCaps(printer, VERTRES) / 2;
    if (!ComputePrintLayout(m_width, m_height, sw, sh, hw, hh, mode, xScroll, yScroll, zoom,
                            &layout)) {
        DeleteDC(printer);
        return CC_ERROR;
    }
    UINT use = DIB_RGB_COLORS;
    // Runs after the last layout check, so the failures above have no colours to restore. When
    // Prepare itself fails, Restore is not called.
    if (colours && colours->Prepare(printer, &use) < 0) {
        DeleteDC(printer);
        return CC_ERROR;
    }
    int result = CC_ERROR;
    std::memset(&m_docInfo, 0, sizeof(m_docInfo));
    m_docInfo.cbSize = sizeof(DOCINFOA);
    m_docInfo.lpszDocName = GetNamePtr();
    m_docInfo.lpszOutput = nullptr;
    PaddedRows rows(m_bits, m_width, m_height, m_dib->biBitCount / 8);
    if (rows.Bits() && StartDocA(printer, &m_docInfo) > 0) {
        if (StartPage(printer) > 0) {
            GdiInfo gi;
            MakeGdiInfo(DibInfo(), &gi);
            SetStretchBltMode(printer, COLORONCOLOR);
            StretchDIBits(printer, 0, 0, layout.printedWidth, layout.printedHeight, layout.srcX,
                          layout.srcY, layout.srcWidth, layout.srcHeight, rows.Bits(),
                          reinterpret_cast<const BITMAPINFO*>(&gi), use, SRCCOPY);
            unsigned char* overlay = GetOverlayBits();
            if (overlay) {
                // One brush per overlay value, created when the value first appears and kept for
                // the rest of the page.
                HBRUSH brushes[256] = {};
                for (int y = layout.yFirst; y < layout.y1; ++y) {
                    // The layout may reach past the image, so each row and column is checked
                    // before the overlay is read.
                    if (y < 0 || y >= m_height) continue;
                    for (int x = layout.x0; x < layout.x0 + layout.columns; ++x) {
                        if (x < 0 || x >= m_width) continue;
                        unsigned char v = overlay[static_cast<size_t>(y) * m_width + x];
                        if (!v) continue;
                        if (!brushes[v]) {
                            const RGBQUAD& q = m_overlayColors[v];
                            brushes[v] = CreateSolidBrush(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
                        }
                        RECT r;
                        // Each overlay pixel becomes a square of block printer dots. Image rows
                        // count upward and the page downward, so with y1 = 50 and block 4, row 49
                        // prints at top 0 and row 48 at top 4.
                        r.left = (x - layout.x0) * layout.block;
                        r.top = (layout.y1 - 1 - y) * layout.block;
                        // FillRect leaves out the right and bottom edges. The extra dot makes
                        // neighbouring squares overlap by one, so no gaps show between them.
                        r.right = r.left + layout.block + 1;
                        r.bottom = r.top + layout.block + 1;
                        FillRect(printer, &r, brushes[v]);
                    }
                }
                for (HBRUSH b : brushes)
                    if (b) DeleteObject(b);
            }
            EndPage(printer);
            result = CC_OK;
        }
        EndDoc(printer);
    }
    // Also reached when the document could not be started, so a successful Prepare is always
    // undone, and while the printer DC still exists.
    if (colours) colours->Restore(printer);
    DeleteDC(printer);
    return result;
}

// ---------------------------------------------------------------------------
// Pictures in their own colours (the 24-bit images).

int CcImage::DrawOwnColoursToWindow(HWND window, int mode, int xScroll, int yScroll, int zoom)
{
    // For these pictures nothing to draw counts as success: missing pixels, a null window and a
    // failed GetDC all return CC_OK.
    if (!HasPixels() || !window) return CC_OK;
    HDC dc = GetDC(window);
    if (!dc) return CC_OK;
    RECT r;
    GetClientRect(window, &r);
    DrawDibSized(dc, r.right, r.bottom, DibInfo(), m_bits, DIB_RGB_COLORS, mode, xScroll, yScroll,
                 zoom);
    ReleaseDC(window, dc);
    return CC_OK;
}

// Without a sizing window the client size stays 0 by 0. A scroll mode at zoom 1 still draws, as it
// takes its size from the image, but larger zooms have an empty source and draw nothing.
int CcImage::DrawOwnColoursToDC(HDC dc, HWND sizing, int mode, int xScroll, int yScroll, int zoom)
{
    if (!HasPixels() || !dc) return CC_OK;
    RECT r = {0, 0, 0, 0};
    if (sizing) GetClientRect(sizing, &r);
    DrawDibSized(dc, r.right, r.bottom, DibInfo(), m_bits, DIB_RGB_COLORS, mode, xScroll, yScroll,
                 zoom);
    return CC_OK;
}

int CcImage::DrawOwnColoursInRect(HDC dc, RECT* dest, int mode, int xScroll, int yScroll, int zoom)
{
    if (!HasPixels() || !dc || !dest) return CC_OK;
    DrawDibInRect(dc, dest, DibInfo(), m_bits, DIB_RGB_COLORS, mode, xScroll, yScroll, zoom);
    return CC_OK;
}

int CcImage::CopyOwnColoursToClipboard(HWND window, RECT* area)
{
    if (!HasPixels()) return CC_ERROR;
    // The pixels carry their own colours, so no palette is selected.
    return CopyDibToClipboard(window, area, DibInfo(), m_bits, DIB_RGB_COLORS, nullptr);
}
