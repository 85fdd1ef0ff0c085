// The straight-line ROI: two end points, a pixel list from a simple digital
// differential analyser, spans and hit test from that list.
#pragma once
#include "CcRoiTwoPoint.h"

class CcRoiLine : public CcRoiTwoPoint {
public:
    CcRoiLine();
    ~CcRoiLine() override;

    int HitTest(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                int zoom) override;
    int* PrepareSpans() override;
    int* GetColumnSpan(int x, int* count) override;
    int* GetRowSpan(int y, int* count) override;

    // The pixel list of the last PrepareSpans.
    const stPOINTS* Pixels(int* count) const
    {
        *count = m_pixelCount;
        return m_pixels;
    }

protected:
    int DrawMapped(HDC dc, const Mapper& map, int pen) override;
    void NarrowClip(RECT* clip, int mx, int my) override;
    void DrawBand() override;
    void Move(int mx, int my) override;
    void Release(int mx, int my) override;

private:
    enum { X1, Y1, X2, Y2 };
    // Lists the ints of the pixels whose other coordinate is at, cut at the
    // span buffer's capacity.
    int* Collect(bool byRow, int at, int* count);

    stPOINTS* m_pixels = nullptr;
    HGLOBAL m_pixelBlock = nullptr;
    int m_pixelCapacity = 0;
    int m_pixelCount = 0;
};
