// Helpers of the region-of-interest tests: images of a given size, memory
// device contexts over 32-bit DIB sections, message-box capture, files.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CcGrayImage256.h"
#include "CcRoi.h"
#include "../images/ImageTestUtil.h"   // BoxRecorder, FillWindow
#include "FileBytes.h"
#include "MemoryCanvas.h"
#include "TestWindow.h"

// A gray image of height h and width w (H = h - 1, W = w - 1).
inline std::unique_ptr<CcGrayImage256> MakeImage(int h, int w)
{
    std::unique_ptr<CcGrayImage256> img(new CcGrayImage256);
    EXPECT_EQ(CC_OK, img->CreateBlank(h, w, 0, "img"));
    return img;
}

// The harness's memory canvas, black at first, with all its pixels at once.
class MemoryDc : public MemoryCanvas {
public:
    MemoryDc(int w, int h) : MemoryCanvas(w, h, 0) {}
    // Pixels as 0x00RRGGBB, top row first.
    std::vector<uint32_t> Pixels() const
    {
        const uint32_t* bits = Bits();
        std::vector<uint32_t> out(bits, bits + static_cast<size_t>(Width()) * Height());
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
};


// One of each kind.
std::vector<std::unique_ptr<CcRoi>> AllKinds();

// The entries of a span list.
inline std::vector<int> Span(const int* p, int n)
{
    return p && n > 0 ? std::vector<int>(p, p + n) : std::vector<int>();
}

// The row and column span lists of a ROI.
inline std::vector<int> RowOf(CcRoi& roi, int y)
{
    int n = 0;
    const int* p = roi.GetRowSpan(y, &n);
    return Span(p, n);
}
inline std::vector<int> ColumnOf(CcRoi& roi, int x)
{
    int n = 0;
    const int* p = roi.GetColumnSpan(x, &n);
    return Span(p, n);
}

inline std::vector<int> Range(int lo, int hi)
{
    std::vector<int> v;
    for (int i = lo; i <= hi; ++i) v.push_back(i);
    return v;
}

// A small generator of test values (a linear congruential one).
struct Lcg {
    uint32_t s;
    int Next(int lo, int hi)
    {
        s = s * 1664525u + 1013904223u;
        return lo + static_cast<int>((s >> 8) % static_cast<uint32_t>(hi - lo + 1));
    }
};

// Two pictures of width w (pixels as 0x??RRGGBB) are the same.
inline void ExpectSamePixels(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got, int w)
{
    ASSERT_EQ(want.size(), got.size());
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if ((want[i] & 0xFFFFFF) != (got[i] & 0xFFFFFF) && bad++ == 0) first = i;
    EXPECT_EQ(0u, bad) << "first at " << first % w << "," << first / w;
}

// Fills a window's w x h client area with 4 x 4 cells of colour(x, y).
template <class Colour>
void FillCells(HWND wnd, int w, int h, Colour colour)
{
    HDC dc = GetDC(wnd);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            RECT cell = {x, y, x + 4, y + 4};
            HBRUSH b = CreateSolidBrush(colour(x, y));
            FillRect(dc, &cell, b);
            DeleteObject(b);
        }
    ReleaseDC(wnd, dc);
}

// How an image is shown for drawing: display mode, zoom, scroll, and for
// DrawInRect the destination rectangle.
struct RoiDisplay {
    const char* what;
    int mode, zoom, xs, ys;
    bool toRect;
    RECT dest;
};

// The client rectangle of a window in screen coordinates.
inline RECT ScreenClient(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    POINT a = {0, 0}, b = {rc.right, rc.bottom};
    ClientToScreen(w, &a);
    ClientToScreen(w, &b);
    RECT r = {a.x, a.y, b.x, b.y};
    return r;
}

// Folder of the ROI test data (under the test programs' folder).
const std::string kRoiData = "roi_data\\";
