// The straight-line ROI: two end points, a pixel list from a simple digital
// differential analyser, spans and hit test from that list.
#pragma once
#include "CcRoi.h"

class CcRoiLine : public CcRoi {
public:
    CcRoiLine();
    ~CcRoiLine() override;

    int SetData(const void* record) override;
    void* GetData() override { return &m_line; }
    int* GetRect() override;
    int BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                   int trackMode, CcRoi* other, int zoom) override;
    int Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
              int addPoint) override;
    int EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my) override;
    int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                int zoom) override;
    int* PrepareSpans() override;
    int* GetColumnSpan(int x, int* count) override;
    int* GetRowSpan(int y, int* count) override;

    int SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int line[4],
                      int zoom);
    int* ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom);

    // The pixel list of the last PrepareSpans.
    const stPOINTS* Pixels(int* count) const
    {
        *count = m_pixelCount;
        return m_pixels;
    }

protected:
    int DrawMapped(HDC dc, const Mapper& map, int pen) override;

private:
    void DrawBand();
    void Move(int mx, int my);
    // Lists the ints of the pixels whose other coordinate is at, cut at the
    // span buffer's capacity.
    int* Collect(bool byRow, int at, int* count);

    stImageLine m_line = {0, 0, 0, 0};
    int m_window[4] = {0, 0, 0, 0};
    POINT m_last = {0, 0};
    stPOINTS* m_pixels = nullptr;
    HGLOBAL m_pixelBlock = nullptr;
    int m_pixelCapacity = 0;
    int m_pixelCount = 0;
};
