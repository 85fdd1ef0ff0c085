// What the rectangle, the ellipse and the line share: a record of two image
// points (left, top, right, bottom or x1, y1, x2, y2), their window form, the
// conversions between the two, and the frame of a mouse track.
#pragma once
#include "CcRoi.h"

class CcRoiTwoPoint : public CcRoi {
public:
    int SetData(const void* record) override;
    void* GetData() override { return m_rec; }
    int* GetRect() override;
    int BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                   int trackMode, CcRoi* other, int zoom) override;
    int Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
              int addPoint) override;
    int EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my) override;

    // Sets the record from window points (the first point's x kept >= 0
    // and y <= H, the second's x <= W and y >= 0).
    int SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int points[4],
                      int zoom);
    // The window points of the record (stored and returned).
    int* ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom);

protected:
    // The parts of a track each shape does its own way: the cursor clip for
    // a track grabbed at (mx, my), the rubber band, a mouse movement, and the
    // release.
    virtual void NarrowClip(RECT* clip, int mx, int my) = 0;
    virtual void DrawBand() = 0;
    virtual void Move(int mx, int my) = 0;
    virtual void Release(int mx, int my) = 0;
    // The band is where DrawBand last drew it.
    void EraseBand() override { DrawBand(); }

    int32_t m_rec[4] = {0, 0, 0, 0};
    int m_window[4] = {0, 0, 0, 0};
    POINT m_last = {0, 0};
};
