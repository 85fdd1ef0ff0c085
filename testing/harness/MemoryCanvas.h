// A memory DC over a top-down 32-bit DIB section: a drawing target whose
// pixels read back exactly.
#pragma once
#include <windows.h>
#include <cstdint>

class MemoryCanvas {
public:
    // w x h pixels, filled with fill (0x00RRGGBB).
    MemoryCanvas(int w, int h, uint32_t fill = 0xFFFFFF) : m_w(w), m_h(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_old = SelectObject(m_dc, m_bmp);
        if (m_bits)
            for (int i = 0; i < w * h; ++i) m_bits[i] = fill;
    }
    ~MemoryCanvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    // Pixels as 32-bit BGRA, top row first (after any pending drawing).
    const uint32_t* Bits() const
    {
        GdiFlush();
        return m_bits;
    }
    // 0x00RRGGBB, or 0xFFFFFFFF outside.
    uint32_t At(int x, int y) const
    {
        if (!m_bits || x < 0 || y < 0 || x >= m_w || y >= m_h) return 0xFFFFFFFFu;
        return Bits()[y * m_w + x] & 0xFFFFFF;
    }
    // Pixels of colour rgb in the square of radius r around (x, y).
    int CountAround(int x, int y, int r, uint32_t rgb) const
    {
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) n += At(x + dx, y + dy) == rgb;
        return n;
    }

private:
    int m_w, m_h;
    HDC m_dc;
    HBITMAP m_bmp;
    HGDIOBJ m_old;
    uint32_t* m_bits = nullptr;
};
