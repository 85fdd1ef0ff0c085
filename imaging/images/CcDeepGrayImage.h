// Gray images with samples deeper than 8 bits: a CcGrayImage256 whose 8-bit
// picture is the display image of a buffer of samples, mapped linearly between
// a black and a white value. One design over the sample type; the three
// sample kinds differ only by the table of traits below.
#pragma once
#include <cstdint>
#include "CcGrayImage256.h"

class CcGrayImageFloat;
class CcGrayImageInt32;
class CcGrayImageInt16;

// What differs between the three deep gray classes.
struct FloatSamples {
    typedef CcGrayImageFloat Image;  // the class of these samples
    typedef float Sample;
    static const int kPixelType = CC_PIXEL_FLOAT;
    static const bool kFloat = true;      // compares samples with white and black as floats
    static const bool kShiftPath = false;
    static constexpr const char* kSideFileFormat = "%s%s%s.flt";
    static constexpr const char* kAllocationText = "Unable to Allocate Memory for Floating Point Image";
    static constexpr const char* kCreationText = "Can't open file for saving floating point image data";
};

struct Int32Samples {
    typedef CcGrayImageInt32 Image;  // the class of these samples
    typedef int32_t Sample;
    static const int kPixelType = CC_PIXEL_INT32;
    static const bool kFloat = false;     // compares with white and black truncated
    static const bool kShiftPath = true;
    static constexpr const char* kSideFileFormat = "%s%s%s.i32";
    static constexpr const char* kAllocationText = "Unable to Allocate Memory for 32-bit Image";
    static constexpr const char* kCreationText = "Can't open file for saving 32-bit image data";
};

struct Int16Samples {
    typedef CcGrayImageInt16 Image;  // the class of these samples
    typedef uint16_t Sample;
    static const int kPixelType = CC_PIXEL_INT16;
    static const bool kFloat = false;
    static const bool kShiftPath = true;
    static constexpr const char* kSideFileFormat = "%s%s%s.i16";
    static constexpr const char* kAllocationText = "Unable to Allocate Memory for 16-bit Image";
    static constexpr const char* kCreationText = "Can't open file for saving 16-bit image data";
};

template <class Traits>
class CcDeepGrayImage : public CcGrayImage256 {
public:
    typedef typename Traits::Sample Sample;

    CcDeepGrayImage();
    ~CcDeepGrayImage() override;

    // A record read into the image keeps the samples in step with the
    // display image it brings.
    int ReadFrom(CcObjectStream* stream) override;

    void* GetBits() override;
    int DrawInRect(HDC dc, RECT* dest, int paletteId, int mode, int xScroll, int yScroll,
                   int zoom) override;
    int DrawToDC(HDC dc, HWND sizing, int paletteId, int mode, int xScroll, int yScroll,
                 int zoom) override;
    int DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll,
                     int zoom) override;
    // GetLut and the colouring operations are the gray image's; the
    // colouring reaches the curves through SetLut below.
    int SetLut(int paletteId, int channel, const float* pairs) override;
    int LoadBmp(const char* path) override;
    int SaveBmp(const char* path) override;
    int CreateBlank(int height, int width, int fill, const char* name) override;
    float GetMinValue() override;
    float GetMaxValue() override;
    int GetBytesPerPixel() override;
    int SetAutoScale(int flag) override;
    int GetAutoScale() override;
    float* GetPixelInterpolated(float x, float y) override;
    float* GetPixel(int x, int y) override;
    void SetPixel(float value) override;
    // The new image's display is built from its samples at its first drawing.
    CcImage* ExtractRoi(CcRoi* roi, int fill, int align) override;

    // Scans the samples for their extremes (data state 2) and, unless
    // rangeOnly is 1, maps them into the display pixels; 0.
    int ConvertToDisplay(const Sample* samples, unsigned char* display, int height, int width,
                         int rangeOnly);
    // Every sample becomes its display byte's value; 0.
    int ConvertFromDisplay(const unsigned char* display, Sample* samples, int height, int width);
    // Spreads curve k's x values (0..5) evenly from black to white.
    void ResetLutToRange(int k);
    // Rebuilds one display table from its curve; 0, or -1 for another pair.
    int ApplyLut(int paletteId, int channel);

protected:
    bool HasData() const;
    size_t SampleCount() const;
    Sample SampleFromFill(int fill) const;
    // Frees the buffer and allocates height x width zeroed samples; shows the
    // allocation failure text and answers false when they cannot be had.
    bool AllocateSamples(int height, int width);
    void FreeSamples();
    // Finds the extremes of samples changed since the last scan.
    void ScanIfChanged();
    // Brings the display up to date before drawing; false without data.
    bool PrepareDraw();
    // Respreads every curve and rebuilds every table.
    void ResetAndApplyAll();
    // The side file's name beside a BMP path; false when it does not fit.
    bool SideFileName(const char* bmpPath, const char* name, char* out) const;
    bool ReadSideFile(const char* path);
    bool WriteSideFile(const char* path);
    // The sample of one pixel of an extraction.
    static void CopySample(CcImage* source, CcImage* target, size_t from, size_t to);

    Sample* m_samples = nullptr;
    HGLOBAL m_dataHandle = nullptr;
    size_t m_sampleCount = 0;
    float m_dataMax = 255.0f;
    float m_dataMin = 0.0f;
    float m_white = 255.0f;
    float m_black = 0.0f;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
    int m_autoScale = 1;
};

extern template class CcDeepGrayImage<FloatSamples>;
extern template class CcDeepGrayImage<Int32Samples>;
extern template class CcDeepGrayImage<Int16Samples>;
