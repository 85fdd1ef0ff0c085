// Binary (label) image: an 8-bit image whose pixels are labels, normally 0
// and 1, shown through one display palette whose colours come from three
// label curves. The palette id of the drawing calls plays no part.
#pragma once
#include "CcImage.h"
#include "Dib8Image.h"

class CcBinaryImage : public CcImage {
public:
    CcBinaryImage();
    ~CcBinaryImage() override;

    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;
    int GetClassName(char* buffer, int length) override;

    int CopyToClipboard(HWND window, int paletteId, RECT* area) override;
    void* GetBits() override;
    int DrawInRect(HDC dc, RECT* dest, int paletteId, int mode, int xScroll, int yScroll,
                   int zoom) override;
    int DrawToDC(HDC dc, HWND sizing, int paletteId, int mode, int xScroll, int yScroll,
                 int zoom) override;
    int DrawToWindow(HWND window, int paletteId, int mode, int xScroll, int yScroll,
                     int zoom) override;
    int Print(HWND window, int paletteId, int mode, int xScroll, int yScroll, int zoom) override;
    int GetLut(int paletteId, int channel, float* pairs) override;
    int SetLut(int paletteId, int channel, const float* pairs) override;
    int LoadBmp(const char* path) override;
    int SaveBmp(const char* path) override;
    int CreateBlank(int height, int width, int fill, const char* name) override;
    int BeginColorize(int, int) override;
    int ColorizeRange(HWND window, float low, float high, int red, int green, int blue) override;
    int EndColorize() override;
    float GetMinValue() override;
    float GetMaxValue() override;
    int GetBytesPerPixel() override;
    int SetAutoScale(int flag) override;
    int GetAutoScale() override;
    float* GetPixelInterpolated(float x, float y) override;
    float* GetPixel(int x, int y) override;
    void SetPixel(float value) override;
    CcImage* ExtractRoi(CcRoi* roi, int fill, int align) override;

    // The display table (256 RGBQUADs), or NULL without pixels.
    const RGBQUAD* GetDisplayTable() const { return m_table; }

protected:
    friend struct Dib8Steps<CcBinaryImage>;

    void ReleasePixels();
    void FreePalette();
    // Takes a 256-colour packed DIB as the new pixels, builds the palette
    // and puts the standard label colours in place.
    void TakeDib(HGLOBAL handle, BITMAPINFOHEADER* dib);
    // Label 1 black, every other value white, applied to the table.
    void ApplyStandardCurves();
    void StandardCurves();
    void ApplyCurves();
    HPALETTE SelectOwnPalette(HDC dc);

    HGLOBAL m_tableHandle = nullptr;
    RGBQUAD* m_table = nullptr;
    HPALETTE m_palette = nullptr;
    float m_curves[3][256][2];
    int m_numColors = 0;
    int m_colorTableSize = 0;

    static BmpPaths s_paths;
};
