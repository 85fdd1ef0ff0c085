// Format catalogues of the test capture device: the capabilities its pin
// reports and the format it starts with.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <vector>

struct TestFormat {
    long width;
    long height;       // negative: top-down rows
    WORD bitCount;
    DWORD compression; // BI_RGB or a FOURCC
    bool colourTable;  // 8 bits: VIDEOINFO with 256 colours after the header
    bool shortBlock;   // format block shorter than a VIDEOINFOHEADER
};

struct Catalogue {
    std::vector<TestFormat> caps;
    TestFormat current;
};

// The catalogue of that name ("standard" for an unknown name).
Catalogue LoadCatalogue(const wchar_t* name);

// Bytes from one row to the next (rows padded to 4 bytes; 12-bit planar: width).
long FormatStride(const TestFormat& f);
// Bytes of one picture.
long FormatImageSize(const TestFormat& f);
// A new media type of the format (free with FreeMediaType).
AM_MEDIA_TYPE* NewMediaType(const TestFormat& f);
void FillMediaType(const TestFormat& f, AM_MEDIA_TYPE* mt);
void FreeMediaType(AM_MEDIA_TYPE* mt);
void ClearMediaType(AM_MEDIA_TYPE* mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// The catalogue entry whose header equals the type's header, or -1.
int MatchFormat(const std::vector<TestFormat>& list, const AM_MEDIA_TYPE* mt);
bool SameFormat(const TestFormat& a, const TestFormat& b);
