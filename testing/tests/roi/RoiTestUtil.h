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

// Folder of the ROI test data (under the test programs' folder).
const std::string kRoiData = "roi_data\\";
