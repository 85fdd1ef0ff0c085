// The point ROI: one sub-pixel position, drawn as a circle with a cross and
// its name, spanning exactly one pixel.
#pragma once
#include "CcRoi.h"

class CcRoiPoint : public CcRoi {
public:
    CcRoiPoint();
    ~CcRoiPoint() override;

    int SetData(const void* record) override;
    void* GetData() override { return &m_point; }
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

    int SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int point[2],
                      int zoom);
    int* ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom);

    int GetIntX() const { return m_ix; }
    int GetIntY() const { return m_iy; }

protected:
    int DrawMapped(HDC dc, const Mapper& map, int pen) override;
    void EraseBand() override;

private:
    // Circle of radius 10 and a cross of 15 each way at (x, y).
    static void Marker(HDC dc, int x, int y);
    // The marker at the window point on the track's context: the rubber
    // band, which a second drawing takes away.
    void DrawBand() const;
    // The window point of the position in a window mapping.
    void WindowPoint(const View& view);
    int Follow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my);

    stSubPixelImagePoint m_point = {0.0f, 0.0f};
    int m_ix = 0, m_iy = 0;
    int m_window[2] = {0, 0};
    int m_spanEntry = 0;
};
