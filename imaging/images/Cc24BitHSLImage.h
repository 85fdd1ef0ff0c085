// 24-bit colour image that keeps, beside its RGB DIB, a plane of hue,
// saturation and lightness bytes on a 0..240 scale.
#pragma once
#include "Cc24BitRGBImage.h"

class Cc24BitHSLImage : public CcImage {
public:
    Cc24BitHSLImage();
    ~Cc24BitHSLImage() override;

    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;
    int GetClassName(char* buffer, int length) override;

    int CopyToClipboard(HWND window, int paletteId, RECT* area) override;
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

    virtual int SetActiveChannel(int channel);                                      // 30
    virtual int GetActiveChannel();                                                 // 31
    virtual int ColorizeBox(HWND window, int lo0, int hi0, int lo1, int hi1, int lo2, int hi2,
                            int red, int green, int blue);                          // 32

    unsigned char* GetHSLBits() { return m_plane; }
    // out[2] = H, out[1] = S, out[0] = L.
    static int RGBToHSL(unsigned char r, unsigned char g, unsigned char b, char* out);
    static double HueToRGB(double m1, double m2, double hue);
    // out[2] = R, out[1] = G, out[0] = B; -1 when a value exceeds 240.
    static int HSLToRGB(unsigned char h, unsigned char s, unsigned char l, char* out);
    void SetClampHSL(char flag) { m_clamp = flag; }
    static int ConvertRGBToHSL(const unsigned char* rgb, unsigned char* plane, int height, int width);
    int ConvertHSLToRGB(unsigned char* rgb, const unsigned char* plane, int height, int width);
    // Plane rebuilt from the DIB (after a direct write into the DIB).
    int DoConvert();
    // DIB rebuilt from the plane (after a change of the plane).
    int UpdateRGB();
    // Loads a 24-bit BMP into a new DIB block and builds the plane.
    void* ConvertRGBDibToHSL(const char* path, HGLOBAL* out);
    // A new gray DIB and its plane.
    void* CreateBlankHSL(int height, int width, int fill, HGLOBAL* out);

protected:
    void FreePlane();
    void ReleasePixels();
    // The three plane bytes of one pixel of an extraction.
    static void CopyPlaneTriple(CcImage* source, CcImage* target, size_t from, size_t to);
    // Puts the backup back (when it matches the pixel block) and rebuilds the plane.
    int RestoreBackup();
    int PlaneByte(int index) const;

    int m_activeChannel = CC_CHANNEL_HUE;
    unsigned char* m_plane = nullptr;
    HGLOBAL m_planeHandle = nullptr;
    ColourBackup m_backup;
    char m_clamp = 0;

    static char s_loadDirectory[MAX_PATH];
    static char s_saveDirectory[MAX_PATH];
};
