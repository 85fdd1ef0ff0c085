/*
 * Shows and edits an 8-bit image of labels in colours that come from three curves, one each for
 * red, green and blue. The curves are the master copy: SetLut, ColorizeRange and StandardCurves
 * change them, ApplyCurves turns them into the display table, and drawing uses that table through
 * SelectOwnPalette, so colouring leaves the pixels alone. TakeDib brings in new pixels together
 * with palette and table, and ReleasePixels drops them together. Loading, blanking and reading
 * from a stream are handed to Dib8Steps, which is a friend of the class.
 */
#include "CcBinaryImage.h"
#include "CcMessageBox.h"
#include "DibHelpers.h"
#include "ImageFileDialog.h"
#include "ImageGeometry.h"
#include <cstring>

// One pair of paths for all binary images, used by both LoadBmp and SaveBmp.
BmpPaths CcBinaryImage::s_paths = {"C:\\NONE.bmp", "C:\\NONE.bmp"};

namespace {
// 256 entries of 4 bytes each, the size of an RGBQUAD.
const int kTableBytes = 1024;
}  // namespace

CcBinaryImage::CcBinaryImage()
{
    m_pixelType = CC_PIXEL_BINARY;
    // Until the image gets pixels: label 1 at full intensity, the rest 0.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // The first number of a pair is the label, the second its level. The labels are set
            // here once: SetLut refuses pairs that would change them, and the other methods write
            // levels only.
            m_curves[c][i][0] = static_cast<float>(i);
            m_curves[c][i][1] = i == 1 ? 255.0f : 0.0f;
        }
}

CcBinaryImage::~CcBinaryImage()
{
    // The pixel block itself is the base class's to free.
    FreePalette();
}

int CcBinaryImage::GetClassName(char* buffer, int length)
{
    return CopyClassName("CcBinaryImage", buffer, length);
}

void* CcBinaryImage::GetBits() { return m_bits; }

// ---------------------------------------------------------------------------
// Palette, display table and label curves.

void CcBinaryImage::FreePalette()
{
    // m_table belongs to the block behind m_tableHandle, so both are cleared together. ApplyCurves
    // takes the null table as the sign that there is nothing to update, and a later call, such as
    // the destructor's, meets no stale handle.
    FreeLockedBlock(m_tableHandle);
    m_tableHandle = nullptr;
    m_table = nullptr;
    // GDI does not delete a palette that is still selected into a DC, which is why DrawInRect and
    // DrawToDC put the previous one back.
    if (m_palette) DeleteObject(m_palette);
    m_palette = nullptr;
}

void CcBinaryImage::ReleasePixels()
{
    FreePalette();
    ReleaseDib();
    m_numColors = 0;
    m_colorTableSize = 0;
}

// Overwrites m_palette and m_tableHandle without freeing them, so ReleasePixels must have run
// before. The curves are reset last, when the new table exists to receive them; colours set
// through SetLut therefore do not outlast a change of pixels.
void CcBinaryImage::TakeDib(HGLOBAL handle, BITMAPINFOHEADER* dib)
{
    AdoptDib(handle, dib);
    m_numColors = 256;
    m_colorTableSize = kTableBytes;
    void* table = nullptr;
    m_palette = CreateDisplayPalette(m_dib, &m_tableHandle, &table, 1);
    m_table = static_cast<RGBQUAD*>(table);
    ApplyStandardCurves();
}

// Changes the curves only. Nothing shows until ApplyCurves runs, which lets ColorizeRange add its
// colours in between.
void CcBinaryImage::StandardCurves()
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) m_curves[c][i][1] = i == 1 ? 0.0f : 255.0f;
}

void CcBinaryImage::ApplyCurves()
{
    // The table exists only while the image has pixels.
    if (!m_table) return;
    // Entry i serves pixel value i, so a pixel of 1 takes its red, green and blue from position 1
    // of the three curves.
    for (int i = 0; i < 256; ++i) {
        m_table[i].rgbRed = static_cast<BYTE>(ClampLutLevel(m_curves[0][i][1]));
        m_table[i].rgbGreen = static_cast<BYTE>(ClampLutLevel(m_curves[1][i][1]));
        m_table[i].rgbBlue = static_cast<BYTE>(ClampLutLevel(m_curves[2][i][1]));
    }
}

void CcBinaryImage::ApplyStandardCurves()
{
    StandardCurves();
    ApplyCurves();
}

// Writes 256 pairs, 512 floats, so the caller's array must have room for them. Channels 1, 2 and 3
// are red, green and blue, kept at 0, 1 and 2 in m_curves.
int CcBinaryImage::GetLut(int paletteId, int channel, float* pairs)
{
    if (!pairs || paletteId != CC_PALETTE_RGB || channel < 1 || channel > 3) return CC_ERROR;
    std::memcpy(pairs, m_curves[channel - 1], sizeof(m_curves[0]));
    return CC_OK;
}

int CcBinaryImage::SetLut(int paletteId, int channel, const float* pairs)
{
    if (!pairs || paletteId != CC_PALETTE_RGB) return CC_ERROR;
    // The first number of each pair must be exactly its position, 0 to 255, because ApplyCurves
    // finds a level by position and does not look at that number. The checks come before the copy,
    // so a refused curve changes nothing.
    for (int i = 0; i < 256; ++i)
        if (pairs[2 * i] != static_cast<float>(i)) return CC_ERROR;
    if (channel < 1 || channel > 3) return CC_ERROR;
    std::memcpy(m_curves[channel - 1], pairs, sizeof(m_curves[0]));
    ApplyCurves();
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Drawing, printing and clipboard, always in the label colours.

HPALETTE CcBinaryImage::SelectOwnPalette(HDC dc)
{
    // The caller selects the returned palette back into the DC when it is not null.
    return SelectTablePalette(dc, m_palette, m_table, m_colors, m_colorTableSize);
}

int CcBinaryImage::DrawInRect(HDC dc, RECT* r, int, int mode, int xScroll, int yScroll, int zoom)
{
    if (!dc) return CC_ERROR;
    // No pixels or no rectangle counts as nothing to draw and succeeds, while a missing DC is an
    // error.
    if (!HasPixels() || !r) return CC_OK;
    const int rw = r->right - r->left, rh = r->bottom - r->top;
    DibBlit blit = {true, r->left, r->top, rw, rh, 0, 0, m_width, m_height};
    if (IsScrollMode(mode) && zoom == 1) {
        blit = {false, r->left, r->top, rw, rh, xScroll, -yScroll, 0, 0};
    } else if (IsScrollMode(mode) && zoom > 1) {
        // Source rows count from the bottom of the DIB, so the top offset is turned round. With
        // height 100, a rectangle from 0 to 80, zoom 2 and yScroll 10, sh is 40 and the source
        // starts at 100 - 40 - 10 = 50: rows 50 to 89 from the bottom, which are rows 10 to 49
        // from the top.
        int sw = r->right / zoom, sh = r->bottom / zoom;
        blit = {true, r->left, r->top, rw, rh, xScroll, m_height - sh - yScroll, sw, sh};
    } else if (IsScrollMode(mode)) {
        return CC_OK;  // no magnification to draw with
    }
    HPALETTE previous = SelectOwnPalette(dc);
    BlitDib(dc, DibInfo(), m_bits, DIB_RGB_COLORS, blit);
    if (previous) SelectPalette(dc, previous, FALSE);
    return CC_OK;
}

int CcBinaryImage::DrawToDC(HDC dc, HWND sizing, int, int mode, int xScroll, int yScroll, int zoom)
{
    if (!dc) return CC_ERROR;
    if (!HasPixels()) return CC_OK;
    // Without a sizing window the size stays 0 by 0 and is passed on like that.
    RECT r = {0, 0, 0, 0};
    if (sizing) GetClientRect(sizing, &r);
    HPALETTE previous = SelectOwnPalette(dc);
    DrawDibSized(dc, r.right, r.bottom, DibInfo(), m_bits, DIB_RGB_COLORS, mode, xScroll, yScroll, zoom);
    if (previous) SelectPalette(dc, previous, FALSE);
    return CC_OK;
}

int CcBinaryImage::DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll, int zoom)
{
    return Dib8Steps<CcBinaryImage>::DrawToWindow(this, window, paletteId, mode, xScroll, yScroll, zoom);
}

int CcBinaryImage::Print(HWND window, int, int mode, int xScroll, int yScroll, int zoom)
{
    // The label colours are selected for the print; nothing is saved, so
    // nothing is put back.
    struct LabelColours : PrintColours {
        explicit LabelColours(CcBinaryImage* image) : image(image) {}
        int Prepare(HDC printer, UINT* use) override
        {
            *use = DIB_RGB_COLORS;
            image->SelectOwnPalette(printer);
            return CC_OK;
        }
        void Restore(HDC) override {}

        CcBinaryImage* image;
    } colours(this);
    return PrintDib(window, mode, xScroll, yScroll, zoom, &colours);
}

int CcBinaryImage::CopyToClipboard(HWND window, int, RECT* area)
{
    if (!HasPixels()) return CC_ERROR;
    // The curves may have changed since the DIB's own colour table was last written, so the
    // display table is copied over it first and the clipboard gets the present label colours.
    if (m_table) std::memcpy(m_colors, m_table, static_cast<size_t>(m_colorTableSize));
    return CopyDibToClipboard(window, area, DibInfo(), m_bits, DIB_RGB_COLORS, m_palette);
}

// ---------------------------------------------------------------------------
// Label colouring.

int CcBinaryImage::BeginColorize(int, int) { return CC_OK; }

// Colours labels by rewriting the curves, so BeginColorize has no pixels to save. Only the exact
// limits 1 to 1, 0 to 1 and 0 to 0 pick labels; others, such as 0.5 to 1, leave the standard
// colours and still succeed. With 1 to 1 and 255, 0, 0, label 1 shows red and the other values
// white.
int CcBinaryImage::ColorizeRange(HWND window, float low, float high, int red, int green, int blue)
{
    StandardCurves();
    int first = 1, last = 0;  // the labels to colour; none when first > last
    if (low == 1.0f && high == 1.0f) {
        first = last = 1;
    } else if (low == 0.0f && high == 1.0f) {
        first = 0;
        last = 1;
    } else if (low == 0.0f && high == 0.0f) {
        first = last = 0;
    }
    const int colour[3] = {red, green, blue};
    for (int v = first; v <= last; ++v)
        for (int c = 0; c < 3; ++c) m_curves[c][v][1] = static_cast<float>(colour[c]);
    ApplyCurves();
    if (window) InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

// Goes back to the standard colours, not to curves that were set through SetLut before the
// colouring.
int CcBinaryImage::EndColorize()
{
    ApplyStandardCurves();
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Constants.

float CcBinaryImage::GetMinValue() { return 0.0f; }
// A fixed answer for the two normal labels; the pixels are not searched.
float CcBinaryImage::GetMaxValue() { return 1.0f; }
int CcBinaryImage::GetBytesPerPixel() { return 1; }
int CcBinaryImage::SetAutoScale(int) { return CC_OK; }
int CcBinaryImage::GetAutoScale() { return -1; }

// ---------------------------------------------------------------------------
// Pixels.

float* CcBinaryImage::GetPixel(int x, int y) { return ReadBytePixel(x, y); }

float* CcBinaryImage::GetPixelInterpolated(float x, float y) { return ReadBytePixelInterpolated(x, y); }

void CcBinaryImage::SetPixel(float value)
{
    // Only the two labels are stored.
    if (value == 0.0f || value == 1.0f) WriteByteAtIndex(static_cast<BYTE>(value));
}

CcImage* CcBinaryImage::ExtractRoi(CcRoi* roi, int fill, int align)
{
    // The labels are copied as they are; the blank image takes only 0 or 1
    // as its fill.
    static const CopyPixel walks[] = {&CopyDibByte};
    return ExtractRegion(roi, fill, align, &NewImageOf<CcBinaryImage>, walks, 1);
}

// ---------------------------------------------------------------------------
// Files and blank images.

int CcBinaryImage::LoadBmp(const char* path)
{
    return Dib8Steps<CcBinaryImage>::LoadBmp(this, path, &s_paths);
}

int CcBinaryImage::SaveBmp(const char* path)
{
    if (!HasPixels()) {
        CcMessageBox(nullptr, "No Image to save", "Error", MB_OK);
        return CC_ERROR;
    }
    // The file gets the colour table as it is now.
    return SaveDib8As(m_dib, GetNamePtr(), path, &s_paths);
}

int CcBinaryImage::CreateBlank(int height, int width, int fill, const char* name)
{
    // Labels only: another fill fills with 0.
    if (fill != 0 && fill != 1) fill = 0;
    return Dib8Steps<CcBinaryImage>::CreateBlank(this, height, width, fill, name);
}

// ---------------------------------------------------------------------------
// Object stream body: the DIB with the colour table it holds now.

int CcBinaryImage::WriteTo(CcObjectStream* stream)
{
    if (!stream || !HasPixels()) return CC_ERROR;
    // The DIB goes out before the base class's part, so a reader has to take them in that order.
    if (WriteDib8Bag(stream, GetNamePtr(), m_dib, m_colorTableSize) < 0) return CC_ERROR;
    return CcImage::WriteTo(stream);
}

int CcBinaryImage::ReadFrom(CcObjectStream* stream)
{
    return Dib8Steps<CcBinaryImage>::ReadFrom(this, stream);
}
