// Helpers of the image tests: pattern pictures, GDI reference drawing,
// message-box capture through the library's hook.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "CcMessageBox.h"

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
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    HDC wdc = GetDC(wnd);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < out.size(); ++i) out[i] = p[i] & 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(wnd, wdc);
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

inline std::string TempPath(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(f, nullptr);
    out.resize(size);
    DWORD got = 0;
    if (size) ReadFile(f, out.data(), size, &got, nullptr);
    out.resize(got);
    CloseHandle(f);
    return out;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = data.empty() ? TRUE : WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(f);
    return ok && put == data.size();
}
