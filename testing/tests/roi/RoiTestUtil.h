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
#include "TestWindow.h"

// A gray image of height h and width w (H = h - 1, W = w - 1).
inline std::unique_ptr<CcGrayImage256> MakeImage(int h, int w)
{
    std::unique_ptr<CcGrayImage256> img(new CcGrayImage256);
    EXPECT_EQ(CC_OK, img->CreateBlank(h, w, 0, "img"));
    return img;
}

// A memory DC over a top-down 32-bit DIB section, filled with a colour.
class MemoryDc {
public:
    MemoryDc(int w, int h, COLORREF fill = RGB(0, 0, 0)) : m_w(w), m_h(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        Fill(fill);
    }
    ~MemoryDc()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC Dc() const { return m_dc; }
    void Fill(COLORREF c)
    {
        RECT r = {0, 0, m_w, m_h};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(m_dc, &r, b);
        DeleteObject(b);
    }
    // Pixels as 0x00RRGGBB, top row first.
    std::vector<uint32_t> Pixels() const
    {
        GdiFlush();
        std::vector<uint32_t> out(m_bits, m_bits + static_cast<size_t>(m_w) * m_h);
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
    uint32_t At(int x, int y) const
    {
        GdiFlush();
        return m_bits[y * m_w + x] & 0xFFFFFF;
    }

private:
    int m_w, m_h;
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

// 0x00RRGGBB of a COLORREF.
inline uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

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
