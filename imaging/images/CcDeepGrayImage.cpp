/*
 * Keeps grayscale samples of a deeper type beside the 8-bit display image of CcGrayImage256. The
 * samples are the real data: ConvertToDisplay maps them into m_bits between black and white, and
 * ApplyLut fits the display tables to that mapping. m_dataState records what is out of date, so a
 * draw or a question about the extremes redoes only the work still due. The base class loads and
 * saves the display image; the samples travel in a side file or, without one, are rebuilt from the
 * display bytes. The traits class T supplies the sample type and its constants.
 */
#include "CcDeepGrayImage.h"
#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "CcMessageBox.h"
#include "DibHelpers.h"
#include "Handles.h"
#include "ImageFileDialog.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Raw side file header (little-endian), followed by rows x columns samples.
struct SideHeader {
    // Holds T::kPixelType, so a side file written for one sample type is refused when an image of
    // another type reads it.
    int32_t type;
    int32_t rows;
    int32_t columns;
};
// The struct is written and read as raw bytes, so its layout is the file format. Padding or a new
// field would make existing side files unreadable.
static_assert(sizeof(SideHeader) == 12, "side file header is 12 bytes");

// Every float-to-integer conversion of these images: NaN gives 0, values
// beyond Int's range its nearest end, others are truncated toward zero.
template <class Int>
Int ClampTruncate(float v)
{
    if (std::isnan(v)) return 0;
    // A double holds every 32-bit integer exactly, whereas 2147483647 as a float rounds up to
    // 2147483648. The limits must be tested before the cast, because casting a value that does not
    // fit is undefined. For unsigned char 300 gives 255; for int32_t -1.7 gives -1.
    const double d = v;
    if (d <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (d >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

// Curve number 0..5 to its (palette, channel) pair.
bool CurvePair(int k, int* paletteId, int* channel)
{
    // Red, green and blue of the RGB palette are channels 1 to 3; each gray palette has a single
    // curve at channel 0.
    static const int kPairs[6][2] = {{CC_PALETTE_RGB, 1},     {CC_PALETTE_RGB, 2},
                                     {CC_PALETTE_RGB, 3},     {CC_PALETTE_GRAY256, 0},
                                     {CC_PALETTE_GRAY128, 0}, {CC_PALETTE_GRAY64, 0}};
    if (k < 0 || k > 5) return false;
    *paletteId = kPairs[k][0];
    *channel = kPairs[k][1];
    return true;
}

}  // namespace

template <class T>
CcDeepGrayImage<T>::CcDeepGrayImage()
{
    m_pixelType = T::kPixelType;
    // 2 means the samples changed and their extremes are unknown, 1 that the extremes are known
    // but the display pixels are behind, 0 that the display has been brought up to date for a
    // draw.
    m_dataState = 2;
}

template <class T>
CcDeepGrayImage<T>::~CcDeepGrayImage()
{
    FreeSamples();
}

// ---------------------------------------------------------------------------
// Data buffer.

template <class T>
size_t CcDeepGrayImage<T>::SampleCount() const
{
    // A size that is not positive counts as no samples, and SetPixel then refuses every index.
    if (m_height <= 0 || m_width <= 0) return 0;
    return static_cast<size_t>(m_height) * static_cast<size_t>(m_width);
}

template <class T>
bool CcDeepGrayImage<T>::HasData() const
{
    // Samples can be used only beside display pixels of the same count. The comparison catches
    // samples left over from another size, as happens between the base class taking a new size and
    // AllocateSamples.
    return m_samples && HasPixels() && m_sampleCount == SampleCount();
}

template <class T>
void CcDeepGrayImage<T>::FreeSamples()
{
    FreeLockedBlock(m_dataHandle);
    m_dataHandle = nullptr;
    m_samples = nullptr;
    m_sampleCount = 0;
}

template <class T>
bool CcDeepGrayImage<T>::AllocateSamples(int height, int width)
{
    // The old samples go first, so a failure leaves none and HasData turns false. On success the
    // new samples are all zero.
    FreeSamples();
    // The product is formed in 64 bits, since 50000 by 50000 already exceeds an int. The
    // comparison with the range of SIZE_T matters in 32-bit builds, where the byte count could
    // otherwise be cut short and too small a block allocated.
    uint64_t count = height > 0 && width > 0 ? static_cast<uint64_t>(height) * static_cast<uint64_t>(width) : 0;
    uint64_t bytes = count * sizeof(Sample);
    HGLOBAL handle = nullptr;
    void* p = nullptr;
    if (count > 0 && bytes <= static_cast<uint64_t>(std::numeric_limits<SIZE_T>::max())) {
        handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
        p = handle ? GlobalLock(handle) : nullptr;
        if (!p && handle) GlobalFree(handle);
    }
    if (!p) {
        CcMessageBox(GetFocus(), T::kAllocationText, "Error", MB_OK);
        return false;
    }
    m_dataHandle = handle;
    m_samples = static_cast<Sample*>(p);
    m_sampleCount = static_cast<size_t>(count);
    return true;
}

template <class T>
typename CcDeepGrayImage<T>::Sample CcDeepGrayImage<T>::SampleFromFill(int fill) const
{
    return static_cast<Sample>(fill);  // a float, an int, or the low 16 bits
}

template <class T>
void* CcDeepGrayImage<T>::GetBits()
{
    // Gives the deep samples, not the 8-bit pixels in m_bits, and null while there are none.
    // Writing through the pointer does not change m_dataState, so by itself it brings no new scan
    // or conversion.
    return m_samples;
}

// ---------------------------------------------------------------------------
// Conversions.

template <class T>
int CcDeepGrayImage<T>::ConvertToDisplay(const Sample* samples, unsigned char* display, int height,
                                         int width, int rangeOnly)
{
    if (!samples || !display || height <= 0 || width <= 0) return CC_OK;
    const size_t n = static_cast<size_t>(height) * static_cast<size_t>(width);
    // The extremes are searched only after a change. The state is left as it is here; the callers
    // lower it once they have what they need.
    if (m_dataState == 2) {
        bool found = false;
        Sample mx = Sample(), mn = Sample();
        for (size_t i = 0; i < n; ++i) {
            Sample v = samples[i];
            if constexpr (T::kFloat) {
                // NaN and infinities are left out, because an infinite extreme would give no
                // usable scale and a NaN taken first would make every later comparison false.
                if (!std::isfinite(v)) continue;
            }
            if (!found) {
                mx = mn = v;
                found = true;
            } else if (v > mx) {
                mx = v;
            } else if (v < mn) {
                mn = v;
            }
        }
        // When no finite sample exists, the earlier extremes stay.
        if (found) {
            m_dataMax = static_cast<float>(mx);
            m_dataMin = static_cast<float>(mn);
        }
        if (m_autoScale == 1) {
            m_white = m_dataMax;
            m_black = m_dataMin;
        }
    }
    // ScanIfChanged needs no more than this: the extremes are fresh, and with auto scaling white
    // and black too, but the display pixels are not.
    if (rangeOnly == 1) return CC_OK;

    // Zero means there is no usable mapping, as when white equals black. ApplyLut tests for it
    // before dividing.
    m_scale = 0.0f;
    m_offset = 0.0f;
    if (m_white != m_black) {
        // Maps black to 0 and white to 255. With black 100 and white 355 the scale is 1 and the
        // offset -100, so sample 200 is shown as 100.
        float scale = 255.0f / (m_white - m_black);
        float offset = 255.0f - scale * m_white;
        if (std::isfinite(scale) && std::isfinite(offset)) {
            m_scale = scale;
            m_offset = offset;
        }
    }
    const float scale = m_scale, offset = m_offset;

    if constexpr (T::kShiftPath) {
        int shift = -1;
        // Takes a plain shift for ranges that are 256 times a power of two: 1024 / 256 = 4, a
        // shift by 2, so sample 512 gives 128. m_scale and m_offset have been set above because
        // ApplyLut needs them on this path as well.
        if (m_autoScale == 0 && m_black == 0.0f) {
            if (m_white == 1024.0f) shift = 2;
            else if (m_white == 4096.0f) shift = 4;
            else if (m_white == 16384.0f) shift = 6;
            else if (m_white == 65536.0f) shift = 8;
        }
        if (shift > 0) {
            // The low 8 bits of the shifted sample: values at or above white wrap.
            for (size_t i = 0; i < n; ++i)
                display[i] = static_cast<unsigned char>(static_cast<int32_t>(samples[i]) >> shift);
            return CC_OK;
        }
    }

    if constexpr (T::kFloat) {
        const float white = m_white, black = m_black;
        for (size_t i = 0; i < n; ++i) {
            float s = samples[i];
            unsigned char v;
            if (!std::isfinite(s)) v = s > 0.0f ? 255 : 0;  // +Inf white; -Inf and NaN black
            else if (s > white) v = 255;
            else if (s < black) v = 0;
            else v = ClampTruncate<unsigned char>(s * scale + offset);
            display[i] = v;
        }
    } else {
        // The limits are cut to whole numbers once, before the loop. With white 100.7 the limit is
        // 100, and sample 101 is already shown as 255.
        const int32_t white = ClampTruncate<int32_t>(m_white), black = ClampTruncate<int32_t>(m_black);
        for (size_t i = 0; i < n; ++i) {
            int64_t s = samples[i];
            unsigned char v;
            if (s > white) v = 255;
            else if (s < black) v = 0;
            else v = ClampTruncate<unsigned char>(static_cast<float>(s) * scale + offset);
            display[i] = v;
        }
    }
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::ConvertFromDisplay(const unsigned char* display, Sample* samples, int height,
                                           int width)
{
    if (!samples || !display || height <= 0 || width <= 0) return CC_OK;
    const size_t n = static_cast<size_t>(height) * static_cast<size_t>(width);
    // The bytes are taken over unscaled, so samples made this way lie between 0 and 255.
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<Sample>(display[i]);
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Curves and display tables.

template <class T>
void CcDeepGrayImage<T>::ResetLutToRange(int k)
{
    int paletteId = 0, channel = 0, n = 0;
    if (!CurvePair(k, &paletteId, &channel)) return;
    float* curve = Curve(paletteId, channel, &n);
    if (!curve) return;
    // n points have n - 1 gaps: black 0, white 630 and 64 points give a step of 10. Only the
    // inputs at even positions are rewritten, while the levels beside them stay. As the inputs are
    // added up step by step, the last one can miss white by a rounding error.
    float step = (m_white - m_black) / static_cast<float>(n - 1);
    float x = m_black;
    curve[0] = x;
    for (int i = 1; i < n; ++i) {
        x = x + step;
        curve[2 * i] = x;
    }
}

template <class T>
int CcDeepGrayImage<T>::ApplyLut(int paletteId, int channel)
{
    // For each table entry this works out which sample value the entry stands for and takes the
    // level of the curve point nearest to it. It relies on m_scale and m_offset, so
    // ConvertToDisplay has to run first whenever white or black has moved.
    int n = 0;
    const float* curve = Curve(paletteId, channel, &n);
    if (!curve) return CC_ERROR;
    if (!HasPixels()) return CC_OK;  // the tables come with the display pixels
    float xmin = curve[0], xmax = curve[0];
    for (int j = 1; j < n; ++j) {
        if (curve[2 * j] < xmin) xmin = curve[2 * j];
        if (curve[2 * j] > xmax) xmax = curve[2 * j];
    }
    // The search starts from the widest of four spans. Only a point strictly nearer than that is
    // taken; when none is, the entry uses point 0.
    float bound = xmax - xmin;
    const float others[3] = {std::fabs(m_white - m_black), std::fabs(m_white - xmin),
                             std::fabs(xmax - m_black)};
    for (float o : others)
        if (o > bound) bound = o;
    const int m = n == 256 ? 1 : (n == 128 ? 2 : 4);
    for (int i = 0; i < n; ++i) {
        // Reverses the display mapping. Tables of 128 and 64 entries cover the 256 display levels
        // in steps of 2 and 4. With scale 1 and offset -100, entry 25 of 64 is level 100 and
        // stands for sample 200. A zero scale cannot be divided by, and the offset is used
        // instead.
        float d = m_scale != 0.0f ? (static_cast<float>(m * i) - m_offset) / m_scale : m_offset;
        int chosen = 0;
        float best = bound;
        for (int j = 0; j < n; ++j) {
            float distance = std::fabs(d - curve[2 * j]);
            // Strictly less, so of two points equally near the one with the lower index wins.
            if (distance < best) {
                best = distance;
                chosen = j;
            }
        }
        SetTableLevel(paletteId, channel, i, curve[2 * chosen + 1]);
    }
    return CC_OK;
}

template <class T>
void CcDeepGrayImage<T>::ResetAndApplyAll()
{
    // Spreads the inputs of all six curves evenly from black to white, keeps their levels and
    // rebuilds the tables. ConvertToDisplay must have run before, as it settles white, black and
    // the scale used here.
    for (int k = 0; k < 6; ++k) ResetLutToRange(k);
    for (int k = 0; k < 6; ++k) {
        int paletteId = 0, channel = 0;
        CurvePair(k, &paletteId, &channel);
        ApplyLut(paletteId, channel);
    }
}

template <class T>
int CcDeepGrayImage<T>::SetLut(int paletteId, int channel, const float* pairs)
{
    if (!pairs) return CC_ERROR;
    int n = 0;
    float* curve = Curve(paletteId, channel, &n);
    // An unknown palette or channel changes nothing and still succeeds, whereas ApplyLut reports
    // it as an error.
    if (!curve) return CC_OK;
    // The caller's array must hold n pairs, which is 2 * n floats, for the curve chosen.
    std::memcpy(curve, pairs, static_cast<size_t>(n) * 2 * sizeof(float));
    bool moved = false;
    // The last input of the curve becomes white and the first becomes black, unless they lie
    // within 0.1 of the present limits. A curve ending at 900 while white is 1000 moves white to
    // 900.
    if (std::fabs(curve[2 * (n - 1)] - m_white) > 0.1f) {
        m_white = curve[2 * (n - 1)];
        moved = true;
    }
    if (std::fabs(curve[0] - m_black) > 0.1f) {
        m_black = curve[0];
        moved = true;
    }
    // Without samples and display pixels only the curve, white and black
    // are kept.
    if (!HasData()) return CC_OK;
    // Moved limits change the mapping that all tables depend on, so the pixels are converted again
    // and all six curves respaced. Otherwise only the table of this one curve is rebuilt.
    if (moved) {
        ConvertToDisplay(m_samples, m_bits, m_height, m_width, 0);
        ResetAndApplyAll();
    } else {
        ApplyLut(paletteId, channel);
    }
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Drawing: the display image is brought up to date first.

template <class T>
bool CcDeepGrayImage<T>::PrepareDraw()
{
    if (!HasData()) return false;
    // In state 0 the display pixels still fit the samples and can be drawn at once. The curves are
    // refitted only under auto scaling, where white and black follow the data; otherwise they keep
    // the inputs they have.
    if (m_dataState == 1 || m_dataState == 2) {
        ConvertToDisplay(m_samples, m_bits, m_height, m_width, 0);
        if (m_autoScale == 1) ResetAndApplyAll();
    }
    return true;
}

template <class T>
int CcDeepGrayImage<T>::DrawInRect(HDC dc, RECT* dest, int paletteId, int mode, int xScroll,
                                   int yScroll, int zoom)
{
    if (!PrepareDraw()) return CC_ERROR;
    CcGrayImage256::DrawInRect(dc, dest, paletteId, mode, xScroll, yScroll, zoom);
    // The display now matches the samples, so further draws skip the conversion until something
    // raises the state again.
    m_dataState = 0;
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::DrawToDC(HDC dc, HWND sizing, int paletteId, int mode, int xScroll,
                                 int yScroll, int zoom)
{
    if (!PrepareDraw()) return CC_ERROR;
    CcGrayImage256::DrawToDC(dc, sizing, paletteId, mode, xScroll, yScroll, zoom);
    m_dataState = 0;
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll,
                                     int zoom)
{
    if (!PrepareDraw()) return CC_ERROR;
    CcGrayImage256::DrawToWindow(window, paletteId, mode, xScroll, yScroll, zoom);
    m_dataState = 0;
    return CC_OK;
}

// ---------------------------------------------------------------------------
// Statistics and scaling.

template <class T>
void CcDeepGrayImage<T>::ScanIfChanged()
{
    if (m_dataState == 2 && HasData()) {
        // The last argument asks for the extremes alone. The state then becomes 1 and not 0,
        // because the next draw still has to convert the pixels.
        ConvertToDisplay(m_samples, m_bits, m_height, m_width, 1);
        m_dataState = 1;
    }
}

template <class T>
float CcDeepGrayImage<T>::GetMinValue()
{
    // The first call after a change walks through all samples, and under auto scaling it moves
    // white and black as well; later calls return the stored value.
    ScanIfChanged();
    return m_dataMin;
}

template <class T>
float CcDeepGrayImage<T>::GetMaxValue()
{
    ScanIfChanged();
    return m_dataMax;
}

template <class T>
int CcDeepGrayImage<T>::GetBytesPerPixel()
{
    return static_cast<int>(sizeof(Sample));
}

template <class T>
int CcDeepGrayImage<T>::SetAutoScale(int flag)
{
    if (flag == 1) {
        m_autoScale = 1;
        // Forces a new search, during which ConvertToDisplay sets white and black from the data.
        // Switching auto scaling off keeps the limits last in use.
        m_dataState = 2;
    } else {
        m_autoScale = 0;
    }
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::GetAutoScale()
{
    return m_autoScale;
}

// ---------------------------------------------------------------------------
// Pixels.

template <class T>
float* CcDeepGrayImage<T>::GetPixel(int x, int y)
{
    // Reads the sample and not its display byte, so the caller sees the full depth. HasData() is
    // passed along because the sampler does not check m_samples itself.
    auto sample = [this](int index) { return static_cast<float>(m_samples[index]); };
    return ReadPixel(x, y, HasData(), sample);
}

template <class T>
float* CcDeepGrayImage<T>::GetPixelInterpolated(float x, float y)
{
    auto sample = [this](int index) { return static_cast<float>(m_samples[index]); };
    return ReadPixelInterpolated(x, y, HasData(), sample);
}

template <class T>
void CcDeepGrayImage<T>::SetPixel(float value)
{
    // Set before the checks, so a refused index or a write to the overlay also makes the next draw
    // scan and convert again.
    m_dataState = 2;
    if (m_pixelIndex < 0 || static_cast<size_t>(m_pixelIndex) >= SampleCount()) return;
    if (m_pixelSource == 1) {
        // The overlay holds bytes and keeps the low 8 bits, so 300 is stored as 44.
        if (m_overlayBits)
            m_overlayBits[m_pixelIndex] = static_cast<unsigned char>(ClampTruncate<int32_t>(value) & 0xFF);
        return;
    }
    if (!HasData()) return;
    if constexpr (T::kFloat)
        m_samples[m_pixelIndex] = value;
    else
        m_samples[m_pixelIndex] = static_cast<Sample>(ClampTruncate<int32_t>(value));
}

// ---------------------------------------------------------------------------
// Blank images, files and records.

template <class T>
int CcDeepGrayImage<T>::CreateBlank(int height, int width, int fill, const char* name)
{
    // Recorded before the base class call, which can change the size and with it the answer of
    // HasData.
    const int oldHeight = m_height, oldWidth = m_width;
    const bool hadData = HasData();
    if (CcGrayImage256::CreateBlank(height, width, 0, name) != CC_OK) {
        // Samples without display pixels are of no use, so they go too. If the base class kept its
        // pixels, the samples stay with them.
        if (!HasPixels()) FreeSamples();
        return CC_ERROR;
    }
    const Sample value = SampleFromFill(fill);
    if (hadData && height == oldHeight && width == oldWidth) {
        for (size_t i = 0; i < m_sampleCount; ++i) m_samples[i] = value;
        ConvertToDisplay(m_samples, m_bits, m_height, m_width, 0);
        return CC_OK;
    }
    if (!AllocateSamples(height, width)) return CC_ERROR;
    for (size_t i = 0; i < m_sampleCount; ++i) m_samples[i] = value;
    // Every sample has the same value, so both extremes are known without a scan.
    m_dataMax = m_dataMin = static_cast<float>(value);
    if (fill == 0) return CC_OK;
    m_dataState = 2;
    ConvertToDisplay(m_samples, m_bits, m_height, m_width, 0);
    return CC_OK;
}

template <class T>
bool CcDeepGrayImage<T>::SideFileName(const char* bmpPath, const char* name, char* out) const
{
    char drive[3] = "";
    // A drive is taken only when the second character is a colon: D:\scans\a.bmp gives D:, while a
    // relative path gives an empty drive.
    if (bmpPath[0] && bmpPath[1] == ':') {
        drive[0] = bmpPath[0];
        drive[1] = ':';
        drive[2] = 0;
    }
    char directory[MAX_PATH];
    DirectoryWithoutDrive(bmpPath, directory, MAX_PATH);
    int n = std::snprintf(out, MAX_PATH, T::kSideFileFormat, drive, directory, name);
    // snprintf returns the length the whole text needs, so MAX_PATH or more means the path was cut
    // short and must not be used.
    return n > 0 && n < MAX_PATH;
}

template <class T>
bool CcDeepGrayImage<T>::ReadSideFile(const char* path)
{
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return false;
    const uint64_t bytes = static_cast<uint64_t>(m_sampleCount) * sizeof(Sample);
    // The file must be exactly the header plus the samples: a float image of 100 by 50 needs 12 +
    // 5000 * 4 = 20012 bytes. AllocateSamples must have run for the present size, as the data is
    // read straight into m_samples.
    if (static_cast<uint64_t>(size.QuadPart) != sizeof(SideHeader) + bytes) return false;
    SideHeader header;
    if (!ReadExactly(file.Get(), &header, sizeof(header))) return false;
    // A 50 by 100 image has the same byte count as a 100 by 50 one, so the size test alone is not
    // enough.
    if (header.type != T::kPixelType || header.rows != m_height || header.columns != m_width)
        return false;
    // A read that stops partway leaves the samples half filled; LoadBmp then overwrites all of
    // them from the display image.
    return ReadExactly(file.Get(), m_samples, bytes);
}

template <class T>
bool CcDeepGrayImage<T>::WriteSideFile(const char* path)
{
    // An existing file is replaced. If writing stops early the short file remains, and
    // ReadSideFile refuses it by its size.
    UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return false;
    SideHeader header = {T::kPixelType, m_height, m_width};
    return WriteExactly(file.Get(), &header, sizeof(header)) &&
           WriteExactly(file.Get(), m_samples, static_cast<uint64_t>(m_sampleCount) * sizeof(Sample));
}

template <class T>
int CcDeepGrayImage<T>::LoadBmp(const char* path)
{
    if (CcGrayImage256::LoadBmp(path) != CC_OK) {
        // A cancelled dialog leaves the display image and so the samples; a
        // failed load took the display image with it.
        if (!HasPixels()) FreeSamples();
        return CC_ERROR;
    }
    if (!AllocateSamples(m_height, m_width)) return CC_ERROR;
    char side[MAX_PATH];
    // The path is taken from s_paths and not from the argument, since a dialog may have chosen the
    // file.
    if (SideFileName(s_paths.lastLoaded, GetNamePtr(), side) && ReadSideFile(side)) {
        // Samples from a side file are shown over their own range, so auto scaling is switched on,
        // and state 2 makes ConvertToDisplay look for the extremes.
        m_autoScale = 1;
        m_dataState = 2;
        ConvertToDisplay(m_samples, m_bits, m_height, m_width, 0);
        return CC_OK;
    }
    // No usable side file: the samples are the display image's bytes, new
    // samples whose extremes are yet to be found.
    ConvertFromDisplay(m_bits, m_samples, m_height, m_width);
    m_dataState = 2;
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::SaveBmp(const char* path)
{
    if (!HasData()) return CC_ERROR;
    // The BMP with the 8-bit display image is written first. When the side file then fails, the
    // call reports an error although the BMP is already on disk.
    if (CcGrayImage256::SaveBmp(path) != CC_OK) return CC_ERROR;
    char base[MAX_PATH], side[MAX_PATH];
    // The side file takes its name from the path just saved, not from the name the image carries.
    BaseName(s_paths.lastSaved, base, MAX_PATH);
    if (!SideFileName(s_paths.lastSaved, base, side) || !WriteSideFile(side)) {
        CcMessageBox(nullptr, T::kCreationText, "File I/O Error", MB_OK);
        return CC_ERROR;
    }
    return CC_OK;
}

template <class T>
int CcDeepGrayImage<T>::ReadFrom(CcObjectStream* stream)
{
    int code = CcGrayImage256::ReadFrom(stream);
    if (!HasPixels()) {
        FreeSamples();
        return code;
    }
    // The record brings only a display image, perhaps of another size: the
    // samples are rebuilt from it at once, and their extremes are found anew.
    if (AllocateSamples(m_height, m_width)) ConvertFromDisplay(m_bits, m_samples, m_height, m_width);
    m_dataState = 2;
    return code;
}

// ---------------------------------------------------------------------------
// Region extraction: the samples are cut, and the new image's display
// follows them when it is first drawn.

template <class T>
CcImage* CcDeepGrayImage<T>::ExtractRoi(CcRoi* roi, int fill, int align)
{
    static const CopyPixel walks[] = {&CopySample};
    if (!HasData()) return nullptr;
    CcImage* image = ExtractRegion(roi, fill, align, &NewImageOf<typename T::Image>, walks, 1);
    // CopySample writes samples without touching m_dataState, so the new image is told afterwards
    // that its contents changed.
    if (image) image->MarkModified();
    return image;
}

template <class T>
void CcDeepGrayImage<T>::CopySample(CcImage* source, CcImage* target, size_t from, size_t to)
{
    // The casts are not checked at run time, so both images must hold the same sample type.
    // ExtractRoi sees to that by creating the target as T::Image.
    static_cast<CcDeepGrayImage*>(target)->m_samples[to] =
        static_cast<CcDeepGrayImage*>(source)->m_samples[from];
}

// The member functions are defined in this source file only, so a further sample type needs its
// own line here or its users will not link.
template class CcDeepGrayImage<FloatSamples>;
template class CcDeepGrayImage<Int32Samples>;
template class CcDeepGrayImage<Int16Samples>;
