// 8-bit gray image: five display palettes with their lookup-table curves,
// range colouring, drawing, printing, clipboard, pixels, BMP files, blank
// images and its object-stream body.
#pragma once
#include "CcImage.h"
#include "Dib8Image.h"

class CcGrayImage256 : public CcImage {
public:
    CcGrayImage256();
    ~CcGrayImage256() override;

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
    int ColorizeRanges(HWND window, ColorRange* ranges, int count) override;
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

    // The display table of a palette (100 to 104), or NULL.
    const void* GetDisplayTable(int paletteId) const;

protected:
    friend struct Dib8Steps<CcGrayImage256>;

    // Puts the chosen palette's colours into palette 101 and selects it into
    // the printer; the restore step puts palette 101 back.
    int PreparePrintColours(HDC printer, int paletteId, UINT* use, HPALETTE* previous);
    void RestorePrintColours(HDC printer, HPALETTE previous);

    // Frees the pixel DIB together with the five palettes and display tables.
    void ReleasePixels();
    void FreePalettes();
    int BuildPalettes();
    // Selects a palette for drawing and puts its table into the DIB's colour
    // table; returns the colour use and the previous palette.
    UINT SelectDrawPalette(HDC dc, int paletteId, HPALETTE* previous);
    void RebuildTable(int paletteId, int channel);
    // The curve of a (palette, channel) pair and its pair count, or NULL:
    // (101, 1 to 3) and (102, 0) with 256 pairs, (103, 0) 128, (104, 0) 64.
    float* Curve(int paletteId, int channel, int* count);
    // Puts level y (clamped) into the display table of a curve's pair i:
    // a colour byte of palette 101, or the palette indices pair i covers.
    void SetTableLevel(int paletteId, int channel, int i, float y);
    // Takes a 256-colour packed DIB as the new pixels and builds the palettes.
    void TakeDib(HGLOBAL handle, BITMAPINFOHEADER* dib);
    // Paints one value range into the three colour curves of palette 101.
    static bool RangeIndices(const float (*curve)[2], float low, float high, int* start, int* end);

    struct Palette {
        HGLOBAL handle;
        void* table;
        HPALETTE palette;
    };

    int m_numColors = 0;
    int m_colorTableSize = 0;
    Palette m_palettes[5];
    float m_lutRgb[3][256][2];
    float m_lut256[256][2];
    float m_lut128[128][2];
    float m_lut64[64][2];
    RGBQUAD m_printSaved[256];

    // Last loaded and saved paths of the class's file dialogs.
    static BmpPaths s_paths;
};
