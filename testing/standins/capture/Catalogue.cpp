#include "Catalogue.h"
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <cstring>
#include <string>

namespace {

const DWORD kNV12 = MAKEFOURCC('N', 'V', '1', '2');

TestFormat Rgb(long w, long h, WORD bits)
{
    return TestFormat{w, h, bits, BI_RGB, false, false};
}

GUID Subtype(const TestFormat& f)
{
    if (f.compression != BI_RGB) {
        // The FOURCC base GUID with the code as its first field.
        return GUID{f.compression, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    }
    switch (f.bitCount) {
    case 8: return MEDIASUBTYPE_RGB8;
    case 16: return MEDIASUBTYPE_RGB555;
    case 32: return MEDIASUBTYPE_RGB32;
    default: return MEDIASUBTYPE_RGB24;
    }
}

BITMAPINFOHEADER Header(const TestFormat& f)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = f.width;
    h.biHeight = f.height;
    h.biPlanes = 1;
    h.biBitCount = f.bitCount;
    h.biCompression = f.compression;
    h.biSizeImage = static_cast<DWORD>(FormatImageSize(f));
    h.biClrUsed = f.colourTable ? 256 : 0;
    return h;
}

}  // namespace

long FormatStride(const TestFormat& f)
{
    if (f.compression == kNV12) return f.width;
    return ((f.width * f.bitCount + 31) / 32) * 4;
}

long FormatImageSize(const TestFormat& f)
{
    const long rows = f.height < 0 ? -f.height : f.height;
    if (f.compression == kNV12) return f.width * rows * 3 / 2;
    return FormatStride(f) * rows;
}

Catalogue LoadCatalogue(const wchar_t* name)
{
    Catalogue c;
    const std::wstring n = name ? name : L"";
    if (n == L"empty") {
        c.current = Rgb(32, 24, 24);
    } else if (n == L"one") {
        c.caps = {Rgb(32, 24, 24)};
        c.current = c.caps[0];
    } else if (n == L"three") {
        c.caps = {Rgb(32, 24, 24), Rgb(32, 24, 8), Rgb(64, 48, 24)};
        c.current = c.caps[1];
    } else if (n == L"hundred" || n == L"hundredone") {
        const int count = n == L"hundred" ? 100 : 101;
        for (int i = 0; i < count; ++i) c.caps.push_back(Rgb(8 + 4 * i, 8, 24));
        c.current = c.caps[0];
    } else if (n == L"nomatch") {
        c.caps = {Rgb(32, 24, 24), Rgb(64, 48, 24)};
        c.current = Rgb(48, 36, 24);
    } else if (n == L"gray16") {
        c.caps = {Rgb(32, 24, 16), Rgb(32, 24, 24)};
        c.current = c.caps[0];
    } else if (n == L"badblock") {
        TestFormat shortOne = Rgb(32, 24, 24);
        shortOne.shortBlock = true;
        c.caps = {shortOne, Rgb(32, 24, 24)};
        c.current = c.caps[1];
    } else if (n == L"bench") {
        c.caps = {Rgb(640, 480, 24)};
        c.current = c.caps[0];
    } else {
        TestFormat palette = Rgb(32, 24, 8);
        palette.colourTable = true;
        TestFormat nv12 = Rgb(32, 24, 12);
        nv12.compression = kNV12;
        c.caps = {Rgb(30, 20, 24), palette, Rgb(30, 20, 8), Rgb(32, 24, 16), nv12, Rgb(32, -24, 24),
                  Rgb(640, 480, 24)};
        c.current = c.caps[0];
    }
    return c;
}

void FillMediaType(const TestFormat& f, AM_MEDIA_TYPE* mt)
{
    ZeroMemory(mt, sizeof(*mt));
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = Subtype(f);
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = static_cast<ULONG>(FormatImageSize(f));
    mt->formattype = FORMAT_VideoInfo;
    const ULONG full = sizeof(VIDEOINFOHEADER) + (f.colourTable ? 256 * sizeof(RGBQUAD) : 0);
    // A short block still holds the header's first bytes, so a reader of a
    // whole VIDEOINFOHEADER would read past it.
    mt->cbFormat = f.shortBlock ? 48 : full;
    mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(full));
    if (!mt->pbFormat) {
        mt->cbFormat = 0;
        return;
    }
    ZeroMemory(mt->pbFormat, full);
    VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    vih->AvgTimePerFrame = 333333;
    vih->bmiHeader = Header(f);
    vih->dwBitRate = static_cast<DWORD>(FormatImageSize(f) * 8 * 30);
    if (f.colourTable) {
        RGBQUAD* colours = reinterpret_cast<RGBQUAD*>(vih + 1);
        for (int i = 0; i < 256; ++i) {
            colours[i].rgbRed = static_cast<BYTE>(i);
            colours[i].rgbGreen = static_cast<BYTE>(255 - i);
            colours[i].rgbBlue = static_cast<BYTE>(i / 2);
        }
    }
    if (f.shortBlock) {
        // Only cbFormat bytes belong to the block; scramble what lies beyond.
        FillMemory(mt->pbFormat + mt->cbFormat, full - mt->cbFormat, 0x5A);
    }
}

AM_MEDIA_TYPE* NewMediaType(const TestFormat& f)
{
    AM_MEDIA_TYPE* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (mt) FillMediaType(f, mt);
    return mt;
}

void ClearMediaType(AM_MEDIA_TYPE* mt)
{
    if (mt->pbFormat) CoTaskMemFree(mt->pbFormat);
    mt->pbFormat = nullptr;
    mt->cbFormat = 0;
    if (mt->pUnk) mt->pUnk->Release();
    mt->pUnk = nullptr;
}

void FreeMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return;
    ClearMediaType(mt);
    CoTaskMemFree(mt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src)
{
    *dst = *src;
    if (src->cbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    } else {
        dst->pbFormat = nullptr;
    }
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

int MatchFormat(const std::vector<TestFormat>& list, const AM_MEDIA_TYPE* mt)
{
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat ||
        mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return -1;
    const BITMAPINFOHEADER& h = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].shortBlock) continue;
        const BITMAPINFOHEADER e = Header(list[i]);
        if (memcmp(&e, &h, sizeof(e)) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool SameFormat(const TestFormat& a, const TestFormat& b)
{
    return a.width == b.width && a.height == b.height && a.bitCount == b.bitCount &&
           a.compression == b.compression && a.colourTable == b.colourTable && a.shortBlock == b.shortBlock;
}
