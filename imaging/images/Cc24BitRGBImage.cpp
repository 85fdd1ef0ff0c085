/*
 * Keeps a colour picture as blue, green, red byte triples and lets callers read, edit, tint, draw,
 * save and stream it. Reading, writing and range tinting see one active channel through
 * ChannelValue, while drawing, printing and the clipboard pass the whole DIB to shared helpers.
 * Tinting paints straight into the pixels, so BeginColorize has to copy them first; a Colorize
 * call puts that copy back before it paints, and EndColorize puts it back and frees it. A newly
 * made, loaded or streamed DIB enters through AdoptDib after ReleasePixels has dropped the old
 * block and its copy.
 */
#include "Cc24BitRGBImage.h"
#include "CcPropertyBag.h"
#include "Cc24BitDib.h"
#include "DibHelpers.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "ImageFileDialog.h"
#include <cstring>

// Static, so every image of this class hands the same buffer to the load path helper. The starting
// value is a file path, not a bare directory.
char Cc24BitRGBImage::s_loadDirectory[MAX_PATH] = "C:\\NONE.bmp";
char Cc24BitRGBImage::s_saveDirectory[MAX_PATH] = "C:\\NONE.bmp";

namespace {

// The filter is kept as one text with '%' between its parts; every '%'
// becomes a NUL, which gives the pairs ending in an empty pair.
void MakeFilter(char* out, int size)
{
    CopyBounded(out, size, "Bitmap Files(*.BMP)%*.bmp%All Files (*.*)%*.*%%%");
    // The end test follows the step to the next character, so a '%' just turned into NUL does not
    // stop the loop. It runs on to the end of the text.
    for (char* p = out; *p; ++p)
        if (*p == '%') *p = 0;
}

}  // namespace

Cc24BitRGBImage::Cc24BitRGBImage() { m_pixelType = CC_PIXEL_RGB24; }

Cc24BitRGBImage::~Cc24BitRGBImage() { m_backup.Free(); }

int Cc24BitRGBImage::GetClassName(char* buffer, int length)
{
    return CopyClassName("Cc24BitRGBImage", buffer, length);
}

void Cc24BitRGBImage::ReleasePixels()
{
    // A colouring backup belongs to the pixel block it was taken from.
    m_backup.Free();
    ReleaseDib();
}

// ---------------------------------------------------------------------------
// Channels and pixels.

int Cc24BitRGBImage::SetActiveChannel(int channel)
{
    // Hue, saturation and lightness exist in the enum but are refused here, and the channel chosen
    // before stays active.
    if (channel < CC_CHANNEL_LUMINANCE || channel > CC_CHANNEL_BLUE) return CC_ERROR;
    m_activeChannel = channel;
    return CC_OK;
}

int Cc24BitRGBImage::GetActiveChannel() { return m_activeChannel; }

float Cc24BitRGBImage::ChannelValue(int index) const
{
    const unsigned char* p = m_bits + static_cast<size_t>(index) * 3;
    switch (m_activeChannel) {
    case CC_CHANNEL_LUMINANCE:
        return static_cast<float>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
    case CC_CHANNEL_RED: return p[2];
    case CC_CHANNEL_GREEN: return p[1];
    case CC_CHANNEL_BLUE: return p[0];
    default: return -1.0f;
    }
}

// The sampler reads the active channel, so the same point gives another value after
// SetActiveChannel. It dereferences m_bits, which is why HasPixels() is passed along with it.
float* Cc24BitRGBImage::GetPixel(int x, int y)
{
    auto sample = [this](int index) { return ChannelValue(index); };
    return ReadPixel(x, y, HasPixels(), sample);
}

float* Cc24BitRGBImage::GetPixelInterpolated(float x, float y)
{
    auto sample = [this](int index) { return ChannelValue(index); };
    return ReadPixelInterpolated(x, y, HasPixels(), sample);
}

// Writes to the pixel at m_pixelIndex, which must have been set beforehand; an index outside the
// image is ignored. With m_pixelSource at 1 the byte goes to the overlay and the picture stays as
// it is.
void Cc24BitRGBImage::SetPixel(float value)
{
    if (m_pixelIndex < 0 || m_pixelIndex >= m_width * m_height) return;
    // Keeps the low 8 bits, so 300 becomes 44. The luminance case works from the unmasked value
    // and clamps instead.
    BYTE v = static_cast<BYTE>(static_cast<long long>(value) & 0xFF);
    if (m_pixelSource == 1) {
        if (m_overlayBits) m_overlayBits[m_pixelIndex] = v;
        return;
    }
    if (!m_bits) return;
    unsigned char* p = m_bits + static_cast<size_t>(m_pixelIndex) * 3;
    switch (m_activeChannel) {
    case CC_CHANNEL_RED: p[2] = v; break;
    case CC_CHANNEL_GREEN: p[1] = v; break;
    case CC_CHANNEL_BLUE: p[0] = v; break;
    case CC_CHANNEL_LUMINANCE: {
        // The luminance weights add up to 1, so moving all three bytes by delta moves the
        // luminance by delta and keeps the differences between the channels. A grey of 100 set to
        // 150 gets a delta of about 50 in each byte. Where a byte is clamped, the pixel ends short
        // of the value asked for.
        float delta = value - ChannelValue(m_pixelIndex);
        for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>(Clamp255(p[i] + delta));
        break;
    }
    default: break;
    }
}

float Cc24BitRGBImage::GetMinValue() { return 0.0f; }
float Cc24BitRGBImage::GetMaxValue() { return 255.0f; }
int Cc24BitRGBImage::GetBytesPerPixel() { return 3; }
// The byte range is fixed, so the flag is accepted without effect and GetAutoScale keeps answering
// 1.
int Cc24BitRGBImage::SetAutoScale(int) { return CC_OK; }
int Cc24BitRGBImage::GetAutoScale() { return 1; }
// There is no palette and so no curve to read or set; both calls report an error and leave pairs
// alone.
int Cc24BitRGBImage::GetLut(int, int, float*) { return CC_ERROR; }
int Cc24BitRGBImage::SetLut(int, int, const float*) { return CC_ERROR; }
CcImage* Cc24BitRGBImage::ExtractRoi(CcRoi* roi, int fill, int align)
{
    static const CopyPixel walks[] = {&CopyDibTriple};
    return ExtractRegion(roi, fill, align, &NewImageOf<Cc24BitRGBImage>, walks, 1);
}

// ---------------------------------------------------------------------------
// Colouring.

void Cc24BitRGBImage::RestoreBackup()
{
    // Without a backup this does nothing, so colouring without BeginColorize paints on top of what
    // earlier calls painted.
    if (m_backup.flag != 1 || !m_backup.bits || !m_bits) return;
    size_t size = static_cast<size_t>(m_width) * m_height * 3;
    // A copy of another size was taken from another pixel block. Writing it back would overrun the
    // present block or fill only part of it, so it is dropped.
    if (size != m_backup.size) {
        m_backup.Free();
        return;
    }
    std::memcpy(m_bits, m_backup.bits, size);
}

int Cc24BitRGBImage::BeginColorize(int, int)
{
    // A second call without EndColorize takes the pixels as they are now, tint included, because
    // the earlier copy is freed and not restored.
    m_backup.Free();
    if (!HasPixels()) return CC_ERROR;
    return m_backup.Take(m_bits, static_cast<size_t>(m_width) * m_height * 3) ? CC_OK : CC_ERROR;
}

// Tints the pixels whose active channel lies from low to high, both ends included. Each call
// starts again from the backup, so a new tint replaces the last one. With low above high the call
// returns before that, and the last tint stays.
int Cc24BitRGBImage::ColorizeRange(HWND window, float low, float high, int red, int green, int blue)
{
    if (low > high) return CC_OK;
    RestoreBackup();
    if (m_activeChannel < CC_CHANNEL_LUMINANCE || m_activeChannel > CC_CHANNEL_BLUE) return CC_ERROR;
    if (HasPixels()) {
        // A single channel is compared as a byte with the clamped limits. Luminance is compared as
        // a float with the limits as given, so 124.2 falls within 124.1 to 124.3.
        int lo8 = Clamp255(low), hi8 = Clamp255(high);
        int n = m_width * m_height;
        for (int i = 0; i < n; ++i) {
            unsigned char* p = m_bits + static_cast<size_t>(i) * 3;
            bool paint;
            if (m_activeChannel == CC_CHANNEL_LUMINANCE) {
                float v = ChannelValue(i);
                paint = low <= v && v <= high;
            } else {
                int v = static_cast<int>(ChannelValue(i));
                paint = lo8 <= v && v <= hi8;
            }
            if (paint) {
                p[2] = static_cast<unsigned char>(red);
                p[1] = static_cast<unsigned char>(green);
                p[0] = static_cast<unsigned char>(blue);
            }
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

// Does the work of ColorizeRange for several ranges in one pass. One reversed range anywhere ends
// the call before a pixel changes. The search does not stop at the first match, so a later
// matching range paints over an earlier one.
int Cc24BitRGBImage::ColorizeRanges(HWND window, ColorRange* ranges, int count)
{
    if (!ranges) return CC_ERROR;
    for (int r = 0; r < count; ++r)
        if (ranges[r].low > ranges[r].high) return CC_OK;
    RestoreBackup();
    if (m_activeChannel < CC_CHANNEL_LUMINANCE || m_activeChannel > CC_CHANNEL_BLUE) return CC_ERROR;
    if (HasPixels()) {
        int n = m_width * m_height;
        for (int i = 0; i < n; ++i) {
            unsigned char* p = m_bits + static_cast<size_t>(i) * 3;
            // Luminance is taken once, before painting, while a single channel is read again for
            // each range and sees what an earlier range painted. On red, if 0 to 10 paints red
            // 200, a following range of 190 to 210 matches that pixel too.
            float lum = m_activeChannel == CC_CHANNEL_LUMINANCE ? ChannelValue(i) : 0.0f;
            for (int r = 0; r < count; ++r) {
                float v = m_activeChannel == CC_CHANNEL_LUMINANCE ? lum : ChannelValue(i);
                if (ranges[r].low <= v && v <= ranges[r].high) {
                    p[2] = static_cast<unsigned char>(ranges[r].red);
                    p[1] = static_cast<unsigned char>(ranges[r].green);
                    p[0] = static_cast<unsigned char>(ranges[r].blue);
                }
            }
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

// Tests all three channels together, whatever channel is active: lo0 and hi0 bound red, lo1 and
// hi1 green, lo2 and hi2 blue. Each low must be strictly below its high, so 5 to 5 is refused, and
// the earlier tint is then left in place.
int Cc24BitRGBImage::ColorizeBox(HWND window, int lo0, int hi0, int lo1, int hi1, int lo2, int hi2,
                                 int red, int green, int blue)
{
    if (lo0 >= hi0 || lo1 >= hi1 || lo2 >= hi2) return CC_ERROR;
    RestoreBackup();
    // Only the outer side of each limit is clamped. A range of 300 to 400 becomes 300 to 255 and
    // so matches nothing.
    lo0 = lo0 < 0 ? 0 : lo0; lo1 = lo1 < 0 ? 0 : lo1; lo2 = lo2 < 0 ? 0 : lo2;
    hi0 = hi0 > 255 ? 255 : hi0; hi1 = hi1 > 255 ? 255 : hi1; hi2 = hi2 > 255 ? 255 : hi2;
    red = ClampInt(red); green = ClampInt(green); blue = ClampInt(blue);
    if (HasPixels()) {
        int n = m_width * m_height;
        for (int i = 0; i < n; ++i) {
            unsigned char* p = m_bits + static_cast<size_t>(i) * 3;
            if (lo0 <= p[2] && p[2] <= hi0 && lo1 <= p[1] && p[1] <= hi1 && lo2 <= p[0] && p[0] <= hi2) {
                p[2] = static_cast<unsigned char>(red);
                p[1] = static_cast<unsigned char>(green);
                p[0] = static_cast<unsigned char>(blue);
            }
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

int Cc24BitRGBImage::EndColorize()
{
    // Without a copy there is nothing to undo, and the call still succeeds.
    if (!m_backup.handle) return CC_OK;
    RestoreBackup();
    m_backup.Free();
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Drawing, printing, clipboard: the DIB's own colours, no palette.

int Cc24BitRGBImage::DrawToWindow(HWND window, int, int mode, int xScroll, int yScroll, int zoom)
{
    return DrawOwnColoursToWindow(window, mode, xScroll, yScroll, zoom);
}

int Cc24BitRGBImage::DrawToDC(HDC dc, HWND sizing, int, int mode, int xScroll, int yScroll, int zoom)
{
    return DrawOwnColoursToDC(dc, sizing, mode, xScroll, yScroll, zoom);
}

int Cc24BitRGBImage::DrawInRect(HDC dc, RECT* dest, int, int mode, int xScroll, int yScroll, int zoom)
{
    return DrawOwnColoursInRect(dc, dest, mode, xScroll, yScroll, zoom);
}

int Cc24BitRGBImage::Print(HWND window, int, int mode, int xScroll, int yScroll, int zoom)
{
    return PrintDib(window, mode, xScroll, yScroll, zoom);
}

int Cc24BitRGBImage::CopyToClipboard(HWND window, int, RECT* area)
{
    return CopyOwnColoursToClipboard(window, area);
}

// ---------------------------------------------------------------------------
// Blank images and files.

int Cc24BitRGBImage::CreateBlank(int height, int width, int fill, const char* name)
{
    char safeName[CC_NAME_SIZE];
    CopyBounded(safeName, CC_NAME_SIZE, name);
    // The same size is refilled in place, with the low 8 bits of fill in all three bytes of a
    // pixel.
    if (HasPixels() && height == m_height && width == m_width) {
        std::memset(m_bits, fill & 0xFF, static_cast<size_t>(height) * width * 3);
        SetName(safeName);
        return CC_OK;
    }
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib = nullptr;
    // The size is checked before the release, so a refused size leaves the present picture alone.
    // An allocation that fails afterwards leaves the image without pixels.
    if (Blank24BitDibSize(height, width)) {
        ReleasePixels();
        dib = static_cast<BITMAPINFOHEADER*>(CreateBlankDib24(height, width, fill & 0xFF, &handle));
    }
    if (!dib) {
        CcMessageBox(nullptr, "Could not make Blank DIB", "Error", MB_OK | MB_ICONWARNING);
        return CC_ERROR;
    }
    SetName(safeName);
    AdoptDib(handle, dib);
    return CC_OK;
}

int Cc24BitRGBImage::LoadBmp(const char* path)
{
    char chosen[MAX_PATH] = "*.bmp";
    char title[512] = "";
    char filter[128];
    MakeFilter(filter, sizeof(filter));
    path = ChooseLoadPath(path, filter, s_loadDirectory, chosen, title, sizeof(title));
    // No path ends the call before ReleasePixels, so the present picture stays. Failures further
    // down leave the image empty.
    if (!path) return CC_ERROR;

    ReleasePixels();
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib = static_cast<BITMAPINFOHEADER*>(LoadDib24(path, &handle));
    if (!dib) {
        CcMessageBox(nullptr, "Could not open DIB file", "Error", MB_OK | MB_ICONWARNING);
        return CC_ERROR;
    }
    if (DibNumColors(dib) != 0) {
        CcMessageBox(GetFocus(), "This type of Object only handles 24Bit RBG Color BitMaps", "Error",
                     MB_OK);
        // The image has not adopted this block yet, so it must be freed here or it would leak.
        FreeLockedBlock(handle);
        return CC_ERROR;
    }
    char name[CC_NAME_SIZE];
    TitleWithoutExtension(title, name, CC_NAME_SIZE);
    SetName(name);
    AdoptDib(handle, dib);
    return CC_OK;
}

int Cc24BitRGBImage::SaveBmp(const char* path)
{
    if (!HasPixels()) {
        CcMessageBox(nullptr, "No Image to save", "Error", MB_OK);
        return CC_ERROR;
    }
    char chosen[MAX_PATH] = "*.bmp";
    char filter[128];
    MakeFilter(filter, sizeof(filter));
    path = ChooseSavePath(path, filter, s_saveDirectory, chosen);
    if (!path) return CC_ERROR;
    return SaveDib24(m_dib, path) == CC_OK ? CC_OK : CC_ERROR;
}

// ---------------------------------------------------------------------------
// Object stream body.

int Cc24BitRGBImage::WriteTo(CcObjectStream* stream)
{
    if (!stream || !HasPixels()) return CC_ERROR;
    // The pixel record goes out before the base class's part. ReadFrom takes them in the same
    // order, so the two methods must change together.
    if (Write24BitBody(stream, "Cc24BitRGBImage_Size", "Cc24BitRGBImage_Data", m_dib, m_height,
                       m_width) < 0)
        return CC_ERROR;
    return CcImage::WriteTo(stream);
}

int Cc24BitRGBImage::ReadFrom(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    // The picture stays when the record cannot be read.
    CcPropertyBag bag;
    if (stream->ReadObject(&bag) < 0) return CC_ERROR;
    ReleasePixels();
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib =
        Read24BitBody(&bag, "Cc24BitRGBImage_Size", "Cc24BitRGBImage_Data", &handle);
    // The old pixels are gone by now: a record that was read but holds no usable DIB leaves the
    // image empty.
    if (!dib) return CC_ERROR;
    AdoptDib(handle, dib);
    return CcImage::ReadFrom(stream);
}
