// Helpers of the image tests: pattern pictures, GDI reference drawing,
// message-box capture through the library's hook.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CcMessageBox.h"
#include "FileBytes.h"
#include "TestWindow.h"

// Records the library's message boxes instead of showing them.
class BoxRecorder {
public:
    struct Box {
        std::string text, caption;
        UINT type;
    };
    BoxRecorder() { s_boxes.clear(); m_old = CcSetMessageBoxHook(&Hook); }
    ~BoxRecorder() { CcSetMessageBoxHook(m_old); }
    const std::vector<Box>& Boxes() const { return s_boxes; }
    void Clear() { s_boxes.clear(); }

private:
    static int Hook(HWND, const char* text, const char* caption, UINT type)
    {
        s_boxes.push_back({text ? text : "", caption ? caption : "", type});
        return IDOK;
    }
    CcMessageBoxHook m_old;
    static inline std::vector<Box> s_boxes;
};

// Pattern byte of pixel (x, y), channel c.
inline uint8_t PatternByte(int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 13 + c * 71 + (x * y) % 5); }

// Reads a window's client area, top row first, as 0x00RRGGBB.
inline std::vector<uint32_t> ReadWindow(HWND wnd, int w, int h)
{
    std::vector<uint32_t> out = TestWindow::ReadPixels(wnd, w, h);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

inline void FillWindow(HWND wnd, COLORREF c)
{
    HDC dc = GetDC(wnd);
    RECT r;
    GetClientRect(wnd, &r);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(wnd, dc);
}

// A padded bottom-up DIB made by the test itself from unpadded rows.
struct RefDib {
    std::vector<uint8_t> info;  // header + colour table
    std::vector<uint8_t> bits;  // padded rows
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

inline RefDib MakeRefDib(const uint8_t* rows, int w, int h, int bpp, const RGBQUAD* colors)
{
    RefDib r;
    int ncol = bpp == 1 ? 256 : 0;
    r.info.assign(40 + ncol * 4, 0);
    BITMAPINFOHEADER* bh = reinterpret_cast<BITMAPINFOHEADER*>(r.info.data());
    bh->biSize = 40;
    bh->biWidth = w;
    bh->biHeight = h;
    bh->biPlanes = 1;
    bh->biBitCount = static_cast<WORD>(bpp * 8);
    if (ncol) memcpy(r.info.data() + 40, colors, 1024);
    size_t row = static_cast<size_t>(w) * bpp, stride = (row + 3) & ~size_t(3);
    r.bits.assign(stride * h, 0);
    for (int y = 0; y < h; ++y) memcpy(&r.bits[stride * y], rows + row * y, row);
    return r;
}


// Fixture files and outputs of the image tests, relative to the test folder.
const std::string kData = "images_data\\";

// The bytes of a fixture file (expected to be there and not empty).
inline std::vector<uint8_t> Data(const char* name)
{
    std::vector<uint8_t> d = ReadFileBytes(kData + name);
    EXPECT_FALSE(d.empty()) << name;
    return d;
}

// Stores v little-endian at byte at of d.
inline void PutLe32(std::vector<uint8_t>& d, size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); }

// The CF_BITMAP on the clipboard as w x h 32-bit pixels, bottom row first.
inline void ReadClipboardBitmap(HWND win, int w, int h, std::vector<uint32_t>* px, BITMAP* info)
{
    ASSERT_TRUE(OpenClipboard(win));
    HBITMAP bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(nullptr, bmp);
    GetObject(bmp, sizeof(*info), info);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    px->assign(static_cast<size_t>(w) * h, 0);
    HDC dc = GetDC(win);
    ASSERT_EQ(h, GetDIBits(dc, bmp, 0, h, px->data(), &bi, DIB_RGB_COLORS));
    ReleaseDC(win, dc);
    CloseClipboard();
}
