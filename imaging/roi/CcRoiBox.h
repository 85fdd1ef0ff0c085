// What the rectangle and the ellipse share: the record of a box in image
// coordinates, its window rectangle, the conversions, the tracking with
// handles and the outline with its four edge-middle handles.
#pragma once
#include "CcRoi.h"

class CcRoiBox : public CcRoi {
public:
    int SetData(const void* record) override;
    void* GetData() override { return &m_box; }
    int* GetRect() override;
    int BeginTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
                   int trackMode, CcRoi* other, int zoom) override;
    int Track(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my,
              int addPoint) override;
    int EndTrack(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int mx, int my) override;
    int* PrepareSpans() override;

    // Sets the record from a window rectangle (clamped to the image).
    int SetFromWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, const int rect[4],
                      int zoom);
    // The window rectangle of the record (stored and returned).
    int* ToWindow(HWND window, int xScroll, int yScroll, int mode, CcImage* image, int zoom);

protected:
    // ellipse: outline and rubber band are ellipses; no one-pixel growth of
    // a new box and no raising of the cursor clip to 0.
    explicit CcRoiBox(bool ellipse) : m_ellipse(ellipse) {}

    int DrawMapped(HDC dc, const Mapper& map, int pen) override;

    stImageBox m_box = {0, 0, 0, 0};
    int m_window[4] = {0, 0, 0, 0};

private:
    void DrawBand();
    // Applies a mouse movement of the running track to the window rectangle.
    void Move(int mx, int my);
    void Outline(HDC dc, int left, int top, int right, int bottom) const;

    bool m_ellipse;
    POINT m_last = {0, 0};
};
