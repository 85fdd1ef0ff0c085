/*
 * Keeps one picture in two forms: a DIB of blue, green, red bytes and a plane of the same size
 * with lightness, saturation, hue bytes. Loading, blank creation and stream reading set up both.
 * Channel reads, pixel writes and colouring work on the plane. Neither form follows the other by
 * itself: a plane changed by SetPixel needs UpdateRGB, a DIB written directly needs DoConvert.
 * Colouring runs from BeginColorize, which backs up the DIB pixels, through Colorize calls that
 * each start from that backup, to EndColorize, which puts the picture back.
 */
#include "Cc24BitHSLImage.h"
#include "CcPropertyBag.h"
#include "Cc24BitDib.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "DibHelpers.h"
#include "ImageFileDialog.h"
#include <climits>
#include <cstring>

char Cc24BitHSLImage::s_loadDirectory[MAX_PATH] = "C:\\NONE.bmp";
char Cc24BitHSLImage::s_saveDirectory[MAX_PATH] = "C:\\NONE.bmp";

namespace {

const char kHslFilter[] = "Bitmap Files (*.BMP)\0*.bmp\0All Files (*.*)\0*.*\0\0";

// A new locked plane block of size bytes; on failure the DIB block is freed,
// the failure shown and NULL returned.
unsigned char* NewPlane(size_t size, HGLOBAL dibHandle, HGLOBAL* planeHandle)
{
    *planeHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!*planeHandle) {
        FreeLockedBlock(dibHandle);
        CcMessageBox(nullptr, "Memory Allocation Failure", "Memory Error", MB_OK);
        return nullptr;
    }
    unsigned char* plane = static_cast<unsigned char*>(GlobalLock(*planeHandle));
    // This block was never locked, so it is freed directly, while the DIB block is locked and goes
    // through FreeLockedBlock.
    if (!plane) {
        GlobalFree(*planeHandle);
        *planeHandle = nullptr;
        FreeLockedBlock(dibHandle);
        CcMessageBox(nullptr, "Unable to allocate HSL memory.", "File Error", MB_OK);
        return nullptr;
    }
    return plane;
}

}  // namespace

Cc24BitHSLImage::Cc24BitHSLImage() { m_pixelType = CC_PIXEL_HSL24; }

Cc24BitHSLImage::~Cc24BitHSLImage()
{
    FreePlane();
    m_backup.Free();
}

int Cc24BitHSLImage::GetClassName(char* buffer, int length)
{
    return CopyClassName("Cc24BitHSLImage", buffer, length);
}

// Clearing both members matters: the other methods take a null m_plane to mean that there is no
// plane.
void Cc24BitHSLImage::FreePlane()
{
    FreeLockedBlock(m_planeHandle);
    m_planeHandle = nullptr;
    m_plane = nullptr;
}

// Backup, plane and DIB go together, so that no plane or backup of an old size is left beside the
// next picture.
void Cc24BitHSLImage::ReleasePixels()
{
    m_backup.Free();
    FreePlane();
    ReleaseDib();
}

// ---------------------------------------------------------------------------
// Conversions.

int Cc24BitHSLImage::RGBToHSL(unsigned char r, unsigned char g, unsigned char b, char* out)
{
    if (!out) return CC_ERROR;
    // Example: pure blue (0, 0, 255) has max 1 and min 0, so L is 0.5, S is 1 and H is 4 * 60 =
    // 240 degrees. On the 0..240 scale that is hue 160, saturation 240, lightness 120.
    double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    double max = R > G ? (R > B ? R : B) : (G > B ? G : B);
    double min = R < G ? (R < B ? R : B) : (G < B ? G : B);
    double L = (max + min) / 2.0;
    double S = 0.0, H = 0.0;
    // A gray has no hue and keeps S and H at 0. The test also keeps the divisions below from
    // dividing by zero, since d is 0 for a gray.
    if (max != min) {
        double d = max - min;
        S = L <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
        // The strongest channel picks the part of the colour circle, in units of 60 degrees. Only
        // the red case can go negative: (255, 0, 128) gives about -30.1 degrees, which becomes
        // 329.9 and is stored as 219.
        if (R == max) H = (G - B) / d;
        else if (G == max) H = 2.0 + (B - R) / d;
        else H = 4.0 + (R - G) / d;
        H *= 60.0;
        if (H < 0.0) H += 360.0;
    }
    // All three values are truncated, so a conversion there and back can lose a step: gray 128
    // gives lightness 120, which comes back as 127. Values above 127 pass through char and must be
    // read back as unsigned char.
    out[2] = static_cast<char>(static_cast<int>(H * 240.0 / 360.0));
    out[1] = static_cast<char>(static_cast<int>(S * 240.0));
    out[0] = static_cast<char>(static_cast<int>(L * 240.0));
    return CC_OK;
}

// Gives one colour channel at a hue: it rises from m1 to m2 over the first 60 degrees, stays at m2
// up to 180, falls back to m1 by 240 and stays there. HSLToRGB passes hues from -120 to 480, so a
// single turn either way brings them into range.
double Cc24BitHSLImage::HueToRGB(double m1, double m2, double hue)
{
    if (hue > 360.0) hue -= 360.0;
    if (hue < 0.0) hue += 360.0;
    if (hue < 60.0) return m1 + (m2 - m1) * hue / 60.0;
    if (hue < 180.0) return m2;
    if (hue < 240.0) return m1 + (m2 - m1) * (240.0 - hue) / 60.0;
    return m1;
}

int Cc24BitHSLImage::HSLToRGB(unsigned char h, unsigned char s, unsigned char l, char* out)
{
    if (h > 240 || s > 240 || l > 240 || !out) return CC_ERROR;
    double hue = h * 360.0 / 240.0, L = l / 240.0, S = s / 240.0;
    // m2 is the strongest channel and m1 the weakest, with L halfway between them. Example: hue
    // 160, saturation 240, lightness 120 gives 240 degrees, m2 = 1 and m1 = 0; red is looked up at
    // 360 and green at 240, both 0, and blue at 120, which is 1, so the result is (0, 0, 255).
    double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
    double m1 = 2.0 * L - m2;
    double R, G, B;
    // Without saturation the hue has no effect, and all channels equal the lightness.
    if (S == 0.0) {
        R = G = B = L;
    } else {
        R = HueToRGB(m1, m2, hue + 120.0);
        G = HueToRGB(m1, m2, hue);
        B = HueToRGB(m1, m2, hue - 120.0);
    }
    out[2] = static_cast<char>(static_cast<int>(R * 255.0));
    out[1] = static_cast<char>(static_cast<int>(G * 255.0));
    out[0] = static_cast<char>(static_cast<int>(B * 255.0));
    return CC_OK;
}

int Cc24BitHSLImage::ConvertRGBToHSL(const unsigned char* rgb, unsigned char* plane, int height,
                                     int width)
{
    if (!rgb || !plane || height <= 0 || width <= 0) return CC_ERROR;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            // Both buffers hold packed triples without row padding, so one offset serves both. At
            // width 10, the pixel with j = 2 in row i = 1 starts at byte 36.
            size_t o = (static_cast<size_t>(j) + static_cast<size_t>(width) * i) * 3;
            char hsl[3];
            if (RGBToHSL(rgb[o + 2], rgb[o + 1], rgb[o], hsl) < 0) return CC_ERROR;
            std::memcpy(plane + o, hsl, 3);
        }
    return CC_OK;
}

int Cc24BitHSLImage::ConvertHSLToRGB(unsigned char* rgb, const unsigned char* plane, int height,
                                     int width)
{
    if (!rgb || !plane || height <= 0 || width <= 0) return CC_ERROR;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            size_t o = (static_cast<size_t>(j) + static_cast<size_t>(width) * i) * 3;
            unsigned char h = plane[o + 2], s = plane[o + 1], l = plane[o];
            // SetPixel can store bytes from 241 to 255, which HSLToRGB refuses. With m_clamp set
            // they count as 240; without it the conversion stops at the first such pixel with
            // CC_ERROR, and the pixels before it are already written.
            if (m_clamp) {
                if (h > 240) h = 240;
                if (s > 240) s = 240;
                if (l > 240) l = 240;
            }
            char out[3];
            if (HSLToRGB(h, s, l, out) < 0) return CC_ERROR;
            std::memcpy(rgb + o, out, 3);
        }
    return CC_OK;
}

int Cc24BitHSLImage::DoConvert()
{
    if (ConvertRGBToHSL(m_bits, m_plane, m_height, m_width) < 0) {
        CcMessageBox(nullptr, "Error in DoConvert.", "Error", MB_OK);
        return CC_ERROR;
    }
    return CC_OK;
}

int Cc24BitHSLImage::UpdateRGB()
{
    if (ConvertHSLToRGB(m_bits, m_plane, m_height, m_width) < 0) {
        CcMessageBox(nullptr, "Error in UpdateRGB.", "Error", MB_OK);
        return CC_ERROR;
    }
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Channels and pixels: the plane.

int Cc24BitHSLImage::SetActiveChannel(int channel)
{
    // A refused channel leaves the active one as it was.
    if (channel < CC_CHANNEL_HUE || channel > CC_CHANNEL_LIGHTNESS) return CC_ERROR;
    m_activeChannel = channel;
    return CC_OK;
}

int Cc24BitHSLImage::GetActiveChannel() { return m_activeChannel; }

// Neither the plane nor the index is checked here. The colouring loops test m_plane first and keep
// the index below width * height.
int Cc24BitHSLImage::PlaneByte(int index) const
{
    const unsigned char* p = m_plane + static_cast<size_t>(index) * 3;
    switch (m_activeChannel) {
    case CC_CHANNEL_HUE: return p[2];
    case CC_CHANNEL_SATURATION: return p[1];
    case CC_CHANNEL_LIGHTNESS: return p[0];
    default: return -1;
    }
}

// The value comes from the active channel of the plane, so after a direct write into the DIB it is
// out of date until DoConvert has run.
float* Cc24BitHSLImage::GetPixel(int x, int y)
{
    auto sample = [this](int index) { return static_cast<float>(PlaneByte(index)); };
    return ReadPixel(x, y, HasPixels() && m_plane != nullptr, sample);
}

float* Cc24BitHSLImage::GetPixelInterpolated(float x, float y)
{
    auto sample = [this](int index) { return static_cast<float>(PlaneByte(index)); };
    return ReadPixelInterpolated(x, y, HasPixels() && m_plane != nullptr, sample);
}

// The target is the pixel held in m_pixelIndex, not an argument. An index outside the picture is
// ignored without an error.
void Cc24BitHSLImage::SetPixel(float value)
{
    if (m_pixelIndex < 0 || m_pixelIndex >= m_width * m_height) return;
    // The value is truncated and only its low 8 bits are kept, so it wraps instead of being
    // limited: 300 is stored as 44 and -1 as 255.
    BYTE v = static_cast<BYTE>(static_cast<long long>(value) & 0xFF);
    // Source 1 means the overlay, which has one byte per pixel, so the index is used without the
    // factor 3 and the plane stays unchanged.
    if (m_pixelSource == 1) {
        if (m_overlayBits) m_overlayBits[m_pixelIndex] = v;
        return;
    }
    if (!m_plane) return;
    unsigned char* p = m_plane + static_cast<size_t>(m_pixelIndex) * 3;
    switch (m_activeChannel) {
    case CC_CHANNEL_HUE: p[2] = v; break;
    case CC_CHANNEL_SATURATION: p[1] = v; break;
    case CC_CHANNEL_LIGHTNESS: p[0] = v; break;
    default: break;
    }
}

// These are the limits of a stored byte. RGBToHSL itself gives no more than 240.
float Cc24BitHSLImage::GetMinValue() { return 0.0f; }
float Cc24BitHSLImage::GetMaxValue() { return 255.0f; }
int Cc24BitHSLImage::GetBytesPerPixel() { return 3; }
int Cc24BitHSLImage::SetAutoScale(int) { return CC_OK; }
int Cc24BitHSLImage::GetAutoScale() { return 1; }
int Cc24BitHSLImage::GetLut(int, int, float*) { return CC_ERROR; }
int Cc24BitHSLImage::SetLut(int, int, const float*) { return CC_ERROR; }
// The plane bytes are copied rather than recomputed from the DIB, so plane changes not yet passed
// to the DIB, and values that a new conversion would round, are kept.
CcImage* Cc24BitHSLImage::ExtractRoi(CcRoi* roi, int fill, int align)
{
    // The picture first, then its hue, saturation and lightness.
    static const CopyPixel walks[] = {&CopyDibTriple, &CopyPlaneTriple};
    if (!m_plane) return nullptr;
    return ExtractRegion(roi, fill, align, &NewImageOf<Cc24BitHSLImage>, walks, 2);
}

// The positions from and to count pixels, not bytes, and both images must already have a plane.
void Cc24BitHSLImage::CopyPlaneTriple(CcImage* source, CcImage* target, size_t from, size_t to)
{
    std::memcpy(static_cast<Cc24BitHSLImage*>(target)->m_plane + 3 * to,
                static_cast<Cc24BitHSLImage*>(source)->m_plane + 3 * from, 3);
}

// ---------------------------------------------------------------------------
// Colouring: paints in the plane and rebuilds the DIB from it.

int Cc24BitHSLImage::BeginColorize(int, int)
{
    // An earlier backup is dropped before anything can fail, so a failed start leaves no old
    // picture to restore.
    m_backup.Free();
    if (!HasPixels()) return CC_ERROR;
    // Only the DIB pixels are saved. RestoreBackup recomputes the plane from them, so plane
    // changes that were not passed on with UpdateRGB are lost at the first restore.
    return m_backup.Take(m_bits, static_cast<size_t>(m_width) * m_height * 3) ? CC_OK : CC_ERROR;
}

int Cc24BitHSLImage::RestoreBackup()
{
    // Having no backup counts as success: a Colorize call without BeginColorize then paints on the
    // current picture, and its paint stays.
    if (m_backup.flag != 1 || !m_backup.bits) return CC_OK;
    size_t size = static_cast<size_t>(m_width) * m_height * 3;
    // A backup of another size belongs to an earlier picture. It is discarded, and the current
    // pixels are left alone.
    if (!HasPixels() || size != m_backup.size) {
        m_backup.Free();
        return CC_OK;
    }
    std::memcpy(m_bits, m_backup.bits, size);
    return ConvertRGBToHSL(m_bits, m_plane, m_height, m_width);
}

int Cc24BitHSLImage::ColorizeRange(HWND window, float low, float high, int red, int green, int blue)
{
    // An inverted range counts as success and returns before the restore, so the previous
    // colouring stays visible.
    if (low > high) return CC_OK;
    char colour[3];
    RGBToHSL(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
             static_cast<unsigned char>(blue), colour);
    // Restoring first keeps paint from piling up: when the caller moves the limits, pixels that
    // fall outside the new range get their old colour back.
    if (RestoreBackup() < 0) return CC_ERROR;
    if (m_activeChannel < CC_CHANNEL_HUE || m_activeChannel > CC_CHANNEL_LIGHTNESS) return CC_ERROR;
    if (!HasPixels() || !m_plane) return CC_OK;
    // The limits are truncated to whole bytes and both are included: 99.7 to 120.2 paints the
    // values 99 to 120.
    int lo8 = Clamp255(low), hi8 = Clamp255(high);
    int n = m_width * m_height;
    for (int i = 0; i < n; ++i) {
        int v = PlaneByte(i);
        // All three bytes are replaced, not just the active channel, so the pixel takes on the
        // full colour.
        if (lo8 <= v && v <= hi8) std::memcpy(m_plane + static_cast<size_t>(i) * 3, colour, 3);
    }
    if (ConvertHSLToRGB(m_bits, m_plane, m_height, m_width) < 0) return CC_ERROR;
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

int Cc24BitHSLImage::ColorizeRanges(HWND window, ColorRange* ranges, int count)
{
    if (!ranges) return CC_ERROR;
    // A single inverted range cancels the whole call before anything is restored or painted.
    for (int r = 0; r < count; ++r)
        if (ranges[r].low > ranges[r].high) return CC_OK;
    if (RestoreBackup() < 0) return CC_ERROR;
    if (m_activeChannel < CC_CHANNEL_HUE || m_activeChannel > CC_CHANNEL_LIGHTNESS) return CC_ERROR;
    if (!HasPixels() || !m_plane) return CC_OK;
    int n = m_width * m_height;
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < count; ++r) {
            // The byte is read again for each range, so a painted pixel is tested against later
            // ranges with its new colour. With hue active, a pixel of hue 5 painted blue by a
            // range 0..10 has hue 160 and is painted again by a later range 150..170. The order of
            // the ranges therefore matters.
            float v = static_cast<float>(PlaneByte(i));
            if (ranges[r].low <= v && v <= ranges[r].high) {
                char colour[3];
                RGBToHSL(static_cast<unsigned char>(ranges[r].red),
                         static_cast<unsigned char>(ranges[r].green),
                         static_cast<unsigned char>(ranges[r].blue), colour);
                std::memcpy(m_plane + static_cast<size_t>(i) * 3, colour, 3);
            }
        }
    if (ConvertHSLToRGB(m_bits, m_plane, m_height, m_width) < 0) return CC_ERROR;
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

int Cc24BitHSLImage::ColorizeBox(HWND window, int lo0, int hi0, int lo1, int hi1, int lo2, int hi2,
                                 int red, int green, int blue)
{
    // Equal limits are refused too, so a single value needs limits one apart. The pairs bound hue,
    // saturation and lightness in that order, whatever channel is active.
    if (lo0 >= hi0 || lo1 >= hi1 || lo2 >= hi2) return CC_ERROR;
    char colour[3];
    // The colour parts are limited to 0..255 here, while ColorizeRange and ColorizeRanges keep
    // only their low byte.
    RGBToHSL(static_cast<unsigned char>(ClampInt(red)), static_cast<unsigned char>(ClampInt(green)),
             static_cast<unsigned char>(ClampInt(blue)), colour);
    if (RestoreBackup() < 0) return CC_ERROR;
    lo0 = lo0 < 0 ? 0 : lo0; lo1 = lo1 < 0 ? 0 : lo1; lo2 = lo2 < 0 ? 0 : lo2;
    hi0 = hi0 > 255 ? 255 : hi0; hi1 = hi1 > 255 ? 255 : hi1; hi2 = hi2 > 255 ? 255 : hi2;
    if (!HasPixels() || !m_plane) return CC_OK;
    int n = m_width * m_height;
    for (int i = 0; i < n; ++i) {
        unsigned char* p = m_plane + static_cast<size_t>(i) * 3;
        if (lo0 <= p[2] && p[2] <= hi0 && lo1 <= p[1] && p[1] <= hi1 && lo2 <= p[0] && p[0] <= hi2)
            std::memcpy(p, colour, 3);
    }
    if (ConvertHSLToRGB(m_bits, m_plane, m_height, m_width) < 0) return CC_ERROR;
    InvalidateRect(window, nullptr, TRUE);
    return CC_OK;
}

int Cc24BitHSLImage::EndColorize()
{
    if (!m_backup.handle) return CC_OK;
    // The backup is freed only after the restore has succeeded, so a failed call can be repeated.
    if (RestoreBackup() < 0) return CC_ERROR;
    m_backup.Free();
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Drawing, printing, clipboard: as the RGB image.

int Cc24BitHSLImage::DrawToWindow(HWND window, int, int mode, int xScroll, int yScroll, int zoom)
{
    // The palette id is left unnamed and not passed on, here and in the four methods below.
    return DrawOwnColoursToWindow(window, mode, xScroll, yScroll, zoom);
}

int Cc24BitHSLImage::DrawToDC(HDC dc, HWND sizing, int, int mode, int xScroll, int yScroll, int zoom)
{
    return DrawOwnColoursToDC(dc, sizing, mode, xScroll, yScroll, zoom);
}

int Cc24BitHSLImage::DrawInRect(HDC dc, RECT* dest, int, int mode, int xScroll, int yScroll, int zoom)
{
    return DrawOwnColoursInRect(dc, dest, mode, xScroll, yScroll, zoom);
}

int Cc24BitHSLImage::Print(HWND window, int, int mode, int xScroll, int yScroll, int zoom)
{
    return PrintDib(window, mode, xScroll, yScroll, zoom);
}

int Cc24BitHSLImage::CopyToClipboard(HWND window, int, RECT* area)
{
    return CopyOwnColoursToClipboard(window, area);
}

// ---------------------------------------------------------------------------
// Blank images and files.

void* Cc24BitHSLImage::CreateBlankHSL(int height, int width, int fill, HGLOBAL* out)
{
    if (out) *out = nullptr;
    size_t size = Blank24BitDibSize(height, width);
    if (!out || !size) return nullptr;
    HGLOBAL dibHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BITMAPINFOHEADER* dib = dibHandle ? static_cast<BITMAPINFOHEADER*>(GlobalLock(dibHandle)) : nullptr;
    if (!dib) {
        if (dibHandle) GlobalFree(dibHandle);
        CcMessageBox(nullptr, "Memory Allocation Failure", "Memory Error", MB_OK);
        return nullptr;
    }
    dib->biSize = 40;
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = 24;
    size_t planeSize = size - 40;
    HGLOBAL planeHandle = nullptr;
    // On failure NewPlane has already freed the DIB block and shown the message, so nothing is
    // left to clean up.
    unsigned char* plane = NewPlane(planeSize, dibHandle, &planeHandle);
    if (!plane) return nullptr;
    fill = ClampInt(fill);
    char hsl[3];
    if (RGBToHSL(static_cast<unsigned char>(fill), static_cast<unsigned char>(fill),
                 static_cast<unsigned char>(fill), hsl) < 0) {
        FreeLockedBlock(planeHandle);
        FreeLockedBlock(dibHandle);
        CcMessageBox(nullptr, "Unable to convert RGB values.", "File Error", MB_OK);
        return nullptr;
    }
    // A gray has three equal bytes in the DIB, so one memset fills it. The plane bytes differ, as
    // white is 240, 0, 0, and must be copied as triples.
    std::memset(reinterpret_cast<unsigned char*>(dib) + 40, fill, planeSize);
    for (size_t o = 0; o < planeSize; o += 3) std::memcpy(plane + o, hsl, 3);
    // The old plane is given up only after the last step that can fail. The new plane belongs to
    // the object from here on, but the DIB belongs to the caller, who must adopt or free it.
    FreePlane();
    m_planeHandle = planeHandle;
    m_plane = plane;
    *out = dibHandle;
    return dib;
}

int Cc24BitHSLImage::CreateBlank(int height, int width, int fill, const char* name)
{
    char safeName[CC_NAME_SIZE];
    // The name is copied before the pixels are released and is set only once the blank picture
    // exists.
    CopyBounded(safeName, CC_NAME_SIZE, name);
    // With an unchanged size both blocks are refilled in place, so pointers to the pixels and the
    // plane stay valid.
    if (HasPixels() && m_plane && height == m_height && width == m_width) {
        unsigned char g = static_cast<unsigned char>(fill & 0xFF);
        char hsl[3];
        RGBToHSL(g, g, g, hsl);
        size_t size = static_cast<size_t>(height) * width * 3;
        std::memset(m_bits, g, size);
        for (size_t o = 0; o < size; o += 3) std::memcpy(m_plane + o, hsl, 3);
        SetName(safeName);
        return CC_OK;
    }
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib = nullptr;
    // An impossible size is found before the release and leaves the current picture in place. If
    // an allocation fails after it, the object has no picture.
    if (Blank24BitDibSize(height, width)) {
        ReleasePixels();
        dib = static_cast<BITMAPINFOHEADER*>(CreateBlankHSL(height, width, fill, &handle));
    }
    if (!dib) {
        CcMessageBox(nullptr, "Could not make Blank DIB", "Error", MB_OK | MB_ICONWARNING);
        return CC_ERROR;
    }
    SetName(safeName);
    AdoptDib(handle, dib);
    return CC_OK;
}

void* Cc24BitHSLImage::ConvertRGBDibToHSL(const char* path, HGLOBAL* out)
{
    if (out) *out = nullptr;
    if (!path || !out) return nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CcMessageBox(nullptr, "Can't open file", "File I/O Error", MB_OK);
        return nullptr;
    }
    BITMAPFILEHEADER fh;
    DWORD got = 0;
    if (!ReadFile(file, &fh, sizeof(fh), &got, nullptr) || got != sizeof(fh)) {
        CloseHandle(file);
        CcMessageBox(nullptr, "Can't read 'BITMAPFILEHEADER' info from file", "File I/O Error", MB_OK);
        return nullptr;
    }
    // These are the letters BM, read as a little-endian word.
    if (fh.bfType != 0x4D42) {
        CloseHandle(file);
        CcMessageBox(nullptr, "Not a DIB type file format", "File Type Error", MB_OK);
        return nullptr;
    }
    // The declared size must be covered by the file before anything is allocated.
    LARGE_INTEGER fileSize;
    // Starting from 0 makes a failed size query end in the error below, because any positive rest
    // exceeds 0 - 14.
    fileSize.QuadPart = 0;
    GetFileSizeEx(file, &fileSize);
    // The block takes everything after the 14-byte file header. A declared size of 14 or less
    // leaves nothing and is refused.
    long long rest = static_cast<long long>(fh.bfSize) - 14;
    if (rest <= 0 || rest > fileSize.QuadPart - 14) {
        CloseHandle(file);
        CcMessageBox(nullptr, "Problem reading in information into memory", "File I/O Error", MB_OK);
        return nullptr;
    }
    size_t blockSize = static_cast<size_t>(rest);
    HGLOBAL dibHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockSize);
    BITMAPINFOHEADER* dib = dibHandle ? static_cast<BITMAPINFOHEADER*>(GlobalLock(dibHandle)) : nullptr;
    if (!dib) {
        if (dibHandle) GlobalFree(dibHandle);
        CloseHandle(file);
        CcMessageBox(nullptr, "Memory Allocation Failure", "Memory Error", MB_OK);
        return nullptr;
    }
    got = 0;
    BOOL read = ReadFile(file, dib, static_cast<DWORD>(blockSize), &got, nullptr);
    // The file is closed before the checks, so their common error exit has only the block to free.
    CloseHandle(file);
    const char* error = nullptr;
    const char* caption = "File Error";
    // The order matters: the header fields are looked at only after the read is known to be
    // complete and at least 40 bytes long.
    if (!read || got != blockSize) {
        error = "Problem reading in information into memory";
        caption = "File I/O Error";
    } else if (blockSize < 40 || dib->biSize != 40) {
        error = "Bad BITMAPINFOHEADER size in file";
    } else if (dib->biCompression != 0) {
        error = "Can't open .bmp files using Compression";
    } else if (dib->biBitCount != 24) {
        error = "Can't open .bmp files other than 24-bit color";
    } else {
        long long w = dib->biWidth, h = dib->biHeight;
        long long pixels = w * h * 3;
        long long colours = static_cast<long long>(DibNumColors(dib)) * 4;
        // The sizes must agree exactly. A 4 by 2 picture without a colour table has 24 pixel
        // bytes, so bfOffBits must be 54 and bfSize 78. Negative heights, which mark top-down
        // bitmaps, are refused.
        if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF ||
            fh.bfOffBits != 14 + 40 + colours ||
            pixels != static_cast<long long>(fh.bfSize) - fh.bfOffBits ||
            40 + colours + pixels > static_cast<long long>(blockSize))
            error = "Incorrect Header; Can't open file";
    }
    if (error) {
        FreeLockedBlock(dibHandle);
        CcMessageBox(nullptr, error, caption, MB_OK);
        return nullptr;
    }
    int width = dib->biWidth, height = dib->biHeight;
    size_t planeSize = static_cast<size_t>(width) * height * 3;
    HGLOBAL planeHandle = nullptr;
    unsigned char* plane = NewPlane(planeSize, dibHandle, &planeHandle);
    if (!plane) return nullptr;
    if (ConvertRGBToHSL(DibBits(dib), plane, height, width) < 0) {
        FreeLockedBlock(planeHandle);
        FreeLockedBlock(dibHandle);
        CcMessageBox(nullptr, "Error in ConvertRGBDibToHSL", "Error", MB_OK);
        return nullptr;
    }
    // The object's old plane is replaced only once the new one is filled. The returned DIB is not
    // adopted here; that is left to the caller.
    FreePlane();
    m_planeHandle = planeHandle;
    m_plane = plane;
    *out = dibHandle;
    return dib;
}

int Cc24BitHSLImage::LoadBmp(const char* path)
{
    char chosen[MAX_PATH] = "*.bmp";
    char title[512] = "";
    path = ChooseLoadPath(path, kHslFilter, s_loadDirectory, chosen, title, sizeof(title));
    if (!path) return CC_ERROR;

    // From here on the old picture is gone, so a failed load leaves the object empty. A path that
    // was not chosen returns earlier and changes nothing.
    ReleasePixels();
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib = static_cast<BITMAPINFOHEADER*>(ConvertRGBDibToHSL(path, &handle));
    if (!dib) {
        CcMessageBox(nullptr, "Could not open DIB file", "Error", MB_OK | MB_ICONWARNING);
        return CC_ERROR;
    }
    if (DibNumColors(dib) != 0) {
        CcMessageBox(GetFocus(), "This type of Object only handles 24Bit RBG Color BitMaps", "Error",
                     MB_OK);
        // The DIB is not adopted yet and must be freed by its handle, whereas its plane is already
        // installed in the object and needs FreePlane.
        FreeLockedBlock(handle);
        FreePlane();
        return CC_ERROR;
    }
    char name[CC_NAME_SIZE];
    TitleWithoutExtension(title, name, CC_NAME_SIZE);
    SetName(name);
    AdoptDib(handle, dib);
    return CC_OK;
}

int Cc24BitHSLImage::SaveBmp(const char* path)
{
    if (!HasPixels()) {
        CcMessageBox(nullptr, "No Image to save", "Error", MB_OK);
        return CC_ERROR;
    }
    // The file carries the picture of the plane.
    if (ConvertHSLToRGB(m_bits, m_plane, m_height, m_width) < 0) return CC_ERROR;
    // The DIB has been rebuilt by now, even if no path is chosen below. Direct writes into it that
    // DoConvert did not take into the plane are overwritten.
    char chosen[MAX_PATH] = "*.bmp";
    path = ChooseSavePath(path, kHslFilter, s_saveDirectory, chosen);
    if (!path) return CC_ERROR;
    return SaveDib24(m_dib, path) == CC_OK ? CC_OK : CC_ERROR;
}

// ---------------------------------------------------------------------------
// Object stream body: only the DIB; the plane is rebuilt on reading.

int Cc24BitHSLImage::WriteTo(CcObjectStream* stream)
{
    if (!stream || !HasPixels()) return CC_ERROR;
    // This record goes before the base class's part, and ReadFrom must take the two in the same
    // order.
    if (Write24BitBody(stream, "Cc24BitHSLImage_Size", "Cc24BitHSLImage_Data", m_dib, m_height,
                       m_width) < 0)
        return CC_ERROR;
    return CcImage::WriteTo(stream);
}

int Cc24BitHSLImage::ReadFrom(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    // The picture stays when the record cannot be read.
    CcPropertyBag bag;
    if (stream->ReadObject(&bag) < 0) return CC_ERROR;
    // Any failure after this point leaves the object without a picture.
    ReleasePixels();
    HGLOBAL handle = nullptr;
    BITMAPINFOHEADER* dib =
        Read24BitBody(&bag, "Cc24BitHSLImage_Size", "Cc24BitHSLImage_Data", &handle);
    if (!dib) return CC_ERROR;
    // The DIB must be adopted first, because the plane's size and its conversion below use
    // m_width, m_height and m_bits.
    AdoptDib(handle, dib);
    size_t planeSize = static_cast<size_t>(m_width) * m_height * 3;
    HGLOBAL planeHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, planeSize);
    unsigned char* plane = planeHandle ? static_cast<unsigned char*>(GlobalLock(planeHandle)) : nullptr;
    // This covers a failed allocation, lock or conversion. Only a locked block is unlocked, and
    // the adopted DIB is released too, so that no picture stays without its plane.
    if (!plane || ConvertRGBToHSL(m_bits, plane, m_height, m_width) < 0) {
        if (plane) GlobalUnlock(planeHandle);
        if (planeHandle) GlobalFree(planeHandle);
        ReleasePixels();
        return CC_ERROR;
    }
    m_planeHandle = planeHandle;
    m_plane = plane;
    return CcImage::ReadFrom(stream);
}
