// 24-bit colour image: a packed bottom-up 24-bit DIB seen through one active
// channel (luminance, red, green or blue).
#pragma once
#include "CcImage.h"

enum {
    CC_CHANNEL_LUMINANCE = 0,
    CC_CHANNEL_RED = 1,
    CC_CHANNEL_GREEN = 2,
    CC_CHANNEL_BLUE = 3,
    // This value and the two after it are refused by Cc24BitRGBImage::SetActiveChannel, and
    // ChannelValue has no case for them.
    CC_CHANNEL_HUE = 4,
    CC_CHANNEL_SATURATION = 5,
    CC_CHANNEL_LIGHTNESS = 6
};

// GetPixel, SetPixel and the range colouring work on the active channel; ColorizeBox tests red,
// green and blue together. Drawing and files use the whole pixel. The palette id arguments have no
// effect, since the colours are in the pixels themselves.
class Cc24BitRGBImage : public CcImage {
public:
    Cc24BitRGBImage();
    ~Cc24BitRGBImage() override;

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
    // Both curve calls return CC_ERROR for this class.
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
    // The limits come in the order red, green, blue, the reverse of the byte order in memory.
    virtual int ColorizeBox(HWND window, int lo0, int hi0, int lo1, int hi1, int lo2, int hi2,
                            int red, int green, int blue);                          // 32

protected:
    // Takes a pixel index counted row by row from the start of m_bits, and needs pixels to be
    // present.
    float ChannelValue(int index) const;
    void FreeBackup();
    // Puts the backup back when it matches the current pixel block.
    void RestoreBackup();
    // To be called before another DIB is adopted, so that the colouring copy goes together with
    // the pixels it was taken from.
    void ReleasePixels();

    // Stays as chosen when new pixels are loaded; only SetActiveChannel changes it.
    int m_activeChannel = CC_CHANNEL_LUMINANCE;
    int m_backupFlag = 0;
    HGLOBAL m_backupHandle = nullptr;
    unsigned char* m_backupBits = nullptr;
    size_t m_backupSize = 0;

    // Shared by all images of the class, so a path kept here is not tied to one picture.
    static char s_loadDirectory[MAX_PATH];
    static char s_saveDirectory[MAX_PATH];
};
