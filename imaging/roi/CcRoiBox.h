// What the rectangle and the ellipse share: a box record (left, top, right,
// bottom), its tracking with handles and its outline with four edge-middle
// handles.
#pragma once
#include "CcRoiTwoPoint.h"

class CcRoiBox : public CcRoiTwoPoint {
public:
    ~CcRoiBox() override;

    int* PrepareSpans() override;

protected:
    // ellipse: outline and rubber band are ellipses; no one-pixel growth of
    // a new box and no raising of the cursor clip to 0.
    explicit CcRoiBox(bool ellipse) : m_ellipse(ellipse) {}

    int DrawMapped(HDC dc, const Mapper& map, int pen) override;
    void NarrowClip(RECT* clip, int mx, int my) override;
    void DrawBand() override;
    void Move(int mx, int my) override;
    void Release(int mx, int my) override;

    // Sides in the record and the window rectangle.
    enum { L, T, R, B };

private:
    void Outline(HDC dc, int left, int top, int right, int bottom) const;

    bool m_ellipse;
};
