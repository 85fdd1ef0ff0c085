// Image base class: pixels as a packed DIB, the overlay plane, attached
// objects, the calibration link and the virtual interface of every image.
#pragma once
#include <windows.h>
#include <cmath>
#include <cstddef>
#include <new>
#include "CcObject.h"
#include "CcList.h"

class CcObjectStream;
class CcCalibration;
class CcRoi;

// Pixel-type codes (also the frame-format codes of the video files).
enum {
    CC_PIXEL_NONE = -1,
    CC_PIXEL_GRAY8 = 0,
    CC_PIXEL_INT32 = 1,
    CC_PIXEL_FLOAT = 2,
    CC_PIXEL_RGB24 = 3,
    CC_PIXEL_BINARY = 4,
    CC_PIXEL_INT16 = 5,
    CC_PIXEL_HSL24 = 6
};

// Display palettes (only the low 16 bits of an id are compared).
enum {
    CC_PALETTE_DIB = 100,
    CC_PALETTE_RGB = 101,
    CC_PALETTE_GRAY256 = 102,
    CC_PALETTE_GRAY128 = 103,
    CC_PALETTE_GRAY64 = 104
};

// Display modes (only the low 16 bits are compared); any other value stretches.
enum { CC_DISPLAY_SCROLL = 1 };

// How a picture shows its colours on the printer: the print procedure calls
// Prepare once the printer is chosen (a negative answer stops the print) and
// Restore after the page, so a class can select a palette there and put its
// tables back afterwards.
class PrintColours {
public:
    virtual int Prepare(HDC printer, UINT* use) = 0;
    virtual void Restore(HDC printer) = 0;

protected:
    ~PrintColours() = default;
};

// One value range and its colour for CcImage::ColorizeRanges.
struct ColorRange {
    float low;
    float high;
    int red;
    int green;
    int blue;
};

class CcImage : public CcObject {
public:
    CcImage();
    virtual ~CcImage();

    // Slots 1 and 2: the attached-object list part of every image body.
    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;

    virtual int CopyToClipboard(HWND window, int paletteId, RECT* area);                     // 6
    virtual void* GetBits();                                                                // 7
    virtual int DrawInRect(HDC dc, RECT* dest, int paletteId, int mode, int xScroll, int yScroll,
                           int zoom);                                                       // 8
    virtual int DrawToDC(HDC dc, HWND sizing, int paletteId, int mode, int xScroll, int yScroll,
                         int zoom);                                                         // 9
    virtual int DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll,
                             int zoom);                                                     // 10
    virtual int Print(HWND window, int paletteId, int mode, int xScroll, int yScroll, int zoom);  // 11
    virtual int GetLut(int paletteId, int channel, float* pairs);                           // 12
    virtual int SetLut(int paletteId, int channel, const float* pairs);                     // 13
    virtual int LoadBmp(const char* path);                                                  // 14
    virtual int SaveBmp(const char* path);                                                  // 15
    virtual int CreateBlank(int height, int width, int fill, const char* name);             // 16
    virtual int BeginColorize(int, int);                                                    // 17
    virtual int ColorizeRange(HWND window, float low, float high, int red, int green, int blue);  // 18
    virtual int ColorizeRanges(HWND window, ColorRange* ranges, int count);                 // 19
    virtual int EndColorize();                                                              // 20
    virtual float GetMinValue();                                                            // 21
    virtual float GetMaxValue();                                                            // 22
    virtual int GetBytesPerPixel();                                                         // 23
    virtual int SetAutoScale(int flag);                                                     // 24
    virtual int GetAutoScale();                                                             // 25
    virtual float* GetPixelInterpolated(float x, float y);                                  // 26
    virtual float* GetPixel(int x, int y);                                                  // 27
    virtual void SetPixel(float value);                                                     // 28
    virtual CcImage* ExtractRoi(CcRoi* roi, int fill, int align);                           // 29

    int GetSize(int* height, int* width);
    int GetPixelType() const { return m_pixelType; }
    CcList* GetObjectList() { return &m_objects; }
    int MarkModified();
    int GetTag() const { return m_tag; }
    int SetTag(int value);
    int SetPixelSource(int source);
    int GetPixelSource() const { return m_pixelSource; }
    int SetCalibration(CcCalibration* calibration);
    CcCalibration* GetCalibration() { return m_calibration; }
    int ReleaseCalibration();
    int ImageToWorld(const float point[2], float result[2]);

    // Overlay plane.
    int CreateOverlay();
    int FreeOverlay();
    int ClearOverlay();
    unsigned char* GetOverlayBits();
    int DrawOverlayToWindow(HWND window, int mode, int xScroll, int yScroll, int zoom);
    int DrawOverlayToDC(HDC dc, HWND sizing, int mode, int xScroll, int yScroll, int zoom);

    // Window point to image point (scrolls come before the display mode).
    int WindowToImage(HWND window, int xScroll, int yScroll, int mode, const POINT* windowPoint,
                      POINT* imagePoint, int zoom);
    int WindowToImageF(HWND window, int xScroll, int yScroll, int mode, const POINT* windowPoint,
                       float imagePoint[2], int zoom);

protected:
    // Shows the "This is a Virtual Function" box of the base slots.
    static void VirtualFunctionMessage();

    // Cutting a region out into a new image, the same for every class: the
    // class gives a new empty image of its own kind (make) and what one
    // covered pixel copies (each walk runs over every covered pixel, one walk
    // after the other). A walk copies the pixel at index from (x + y x width)
    // of source to index to of the new image.
    typedef CcImage* (*MakeImage)();
    typedef void (*CopyPixel)(CcImage* source, CcImage* target, size_t from, size_t to);
    CcImage* ExtractRegion(CcRoi* roi, int fill, int align, MakeImage make, const CopyPixel* walks,
                           int walkCount);
    template <class Image>
    static CcImage* NewImageOf()
    {
        return new (std::nothrow) Image;
    }
    // One byte of an 8-bit DIB, the three bytes of a 24-bit DIB.
    static void CopyDibByte(CcImage* source, CcImage* target, size_t from, size_t to);
    static void CopyDibTriple(CcImage* source, CcImage* target, size_t from, size_t to);

    bool HasPixels() const { return m_dib != nullptr && m_bits != nullptr; }
    // Frees the image DIB and forgets everything tied to its size (overlay,
    // remembered index, height and width).
    void ReleaseDib();
    // Takes a locked packed DIB block as the image's pixels.
    void AdoptDib(HGLOBAL handle, BITMAPINFOHEADER* dib);

    // Drawing geometry shared by every class. bits are the unpadded rows of
    // info's picture; they are padded for GDI here when needed.
    int DrawDibSized(HDC dc, int cw, int ch, const BITMAPINFO* info, const void* bits, UINT use,
                     int mode, int xScroll, int yScroll, int zoom);
    int DrawDibInRect(HDC dc, const RECT* dest, const BITMAPINFO* info, const void* bits, UINT use,
                      int mode, int xScroll, int yScroll, int zoom);
    // One GDI transfer of such a picture: set 1:1 (stretch false: destination
    // corner and size, source origin, all rows) or stretched from the source
    // rectangle (bottom-left origin) onto the destination.
    struct DibBlit {
        bool stretch;
        int dx, dy, dw, dh;
        int sx, sy, sw, sh;
    };
    int BlitDib(HDC dc, const BITMAPINFO* info, const void* bits, UINT use, const DibBlit& blit);
    // Copies an area of the picture (with the overlay ORed on) to the clipboard.
    int CopyDibToClipboard(HWND window, const RECT* area, const BITMAPINFO* info, const void* bits,
                           UINT use, HPALETTE palette);
    // The print procedure. colours prepares and restores the class's colours
    // on the printer; without it the DIB's own colours are printed.
    int PrintDib(HWND window, int mode, int xScroll, int yScroll, int zoom,
                 PrintColours* colours = nullptr);
    // Drawing, printing and clipboard of a picture shown in the DIB's own
    // colours (no palette); nothing is drawn without pixels or a target.
    int DrawOwnColoursToWindow(HWND window, int mode, int xScroll, int yScroll, int zoom);
    int DrawOwnColoursToDC(HDC dc, HWND sizing, int mode, int xScroll, int yScroll, int zoom);
    int DrawOwnColoursInRect(HDC dc, RECT* dest, int mode, int xScroll, int yScroll, int zoom);
    int CopyOwnColoursToClipboard(HWND window, RECT* area);

    // Pixel reading: the -1 answer (index forgotten) when nothing is there;
    // with pixel source 1 the overlay byte at the index; otherwise
    // sample(index). ready says whether the image holds what sample reads.
    float* NoPixel()
    {
        m_pixelResult = -1.0f;
        m_pixelIndex = -1;
        return &m_pixelResult;
    }
    float OverlayAtIndex() const
    {
        return m_overlayBits ? static_cast<float>(m_overlayBits[m_pixelIndex]) : -1.0f;
    }
    template <class Sample>
    float* ReadPixel(int x, int y, bool ready, Sample sample)
    {
        if (!ready || x < 0 || x >= m_width || y < 0 || y >= m_height) return NoPixel();
        m_pixelIndex = y * m_width + x;
        m_pixelResult = m_pixelSource == 1 ? OverlayAtIndex() : sample(m_pixelIndex);
        return &m_pixelResult;
    }
    // The same for the bytes of an 8-bit picture, and the store of a byte at
    // the remembered index: into the image (pixel source 0) or the overlay
    // (pixel source 1, when there is one); nothing without an index.
    float* ReadBytePixel(int x, int y)
    {
        return ReadPixel(x, y, HasPixels(), [this](int i) { return static_cast<float>(m_bits[i]); });
    }
    float* ReadBytePixelInterpolated(float x, float y)
    {
        return ReadPixelInterpolated(x, y, HasPixels(),
                                     [this](int i) { return static_cast<float>(m_bits[i]); });
    }
    void WriteByteAtIndex(BYTE value)
    {
        if (m_pixelIndex < 0 || m_pixelIndex >= m_width * m_height) return;
        if (m_pixelSource == 1) {
            if (m_overlayBits) m_overlayBits[m_pixelIndex] = value;
        } else if (m_bits) {
            m_bits[m_pixelIndex] = value;
        }
    }
    // Bilinear value between the four pixels around (x, y); the index is
    // left at the upper-left one of them.
    template <class Sample>
    float* ReadPixelInterpolated(float x, float y, bool ready, Sample sample)
    {
        float fx0 = std::floor(x), fx1 = std::ceil(x), fy0 = std::floor(y), fy1 = std::ceil(y);
        if (!(ready && fx0 >= 0.0f && fx1 < static_cast<float>(m_width) && fy0 >= 0.0f &&
              fy1 < static_cast<float>(m_height)))
            return NoPixel();
        int x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1);
        int y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
        m_pixelIndex = y0 * m_width + x0;
        if (m_pixelSource == 1) {
            m_pixelResult = OverlayAtIndex();
            return &m_pixelResult;
        }
        float top = sample(y0 * m_width + x0), bottom = sample(y1 * m_width + x0);
        if (x0 != x1) {
            float fx = (fx1 - x) / (fx1 - fx0);
            top = fx * top + (1.0f - fx) * sample(y0 * m_width + x1);
            bottom = fx * bottom + (1.0f - fx) * sample(y1 * m_width + x1);
        }
        if (y0 != y1) {
            float fy = (fy1 - y) / (fy1 - fy0);
            m_pixelResult = fy * top + (1.0f - fy) * bottom;
        } else {
            m_pixelResult = top;
        }
        return &m_pixelResult;
    }

    // Header and colour table handed to GDI for the image (the DIB itself).
    const BITMAPINFO* DibInfo() const { return reinterpret_cast<const BITMAPINFO*>(m_dib); }

    CcList m_objects;
    BITMAPINFOHEADER* m_overlayDib = nullptr;
    HGLOBAL m_overlayHandle = nullptr;
    unsigned char* m_overlayBits = nullptr;
    RGBQUAD* m_overlayColors = nullptr;
    HPALETTE m_overlayPalette = nullptr;
    BITMAPINFOHEADER* m_dib = nullptr;
    HGLOBAL m_dibHandle = nullptr;
    unsigned char* m_bits = nullptr;
    RGBQUAD* m_colors = nullptr;
    int m_height = 0;
    int m_width = 0;
    int m_pixelType = CC_PIXEL_NONE;
    int m_pixelSource = 0;
    int m_dataState = 0;
    float m_pixelResult = 0.0f;
    int m_pixelIndex = -1;
    int m_tag = 0;
    DOCINFOA m_docInfo;
    CcCalibration* m_calibration = nullptr;

private:
    CcImage(const CcImage&) = delete;
    CcImage& operator=(const CcImage&) = delete;
};
