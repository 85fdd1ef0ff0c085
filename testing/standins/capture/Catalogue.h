// Format catalogues of the test capture device: the capabilities its pin
// reports and the format it starts with.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <vector>

// The kind of format block a format carries.
enum FormatBlock : int {
    kBlockVideoInfo,   // FORMAT_VideoInfo, VIDEOINFOHEADER
    kBlockVideoInfo2,  // FORMAT_VideoInfo2, VIDEOINFOHEADER2
    kBlockOther,       // another format type with a block of any size
};

struct TestFormat {
    long width;
    long height;       // negative: top-down rows
    WORD bitCount;
    DWORD compression; // BI_RGB or a FOURCC
    bool colourTable;  // 8 bits: 256 colours after the header
    bool shortBlock;   // format block shorter than a VIDEOINFOHEADER
    int block = kBlockVideoInfo;
    long blockSize = -1;  // >= 0: the block's size as given, whatever its type
    long imageSize = -1;  // >= 0: biSizeImage as given
};

// Hostile catalogues ("hostile:<seed>") also give the pin a capability
// structure size and deliver samples of random lengths.
struct Catalogue {
    std::vector<TestFormat> caps;
    TestFormat current;
    bool hostile = false;
    int capsSize = 0;       // hostile: what GetNumberOfCapabilities reports
    unsigned seed = 0;      // hostile: seed of the catalogue and of its sample lengths
};

// The catalogue of that name ("standard" for an unknown name).
Catalogue LoadCatalogue(const wchar_t* name);

// The small random generator of the hostile catalogues.
unsigned NextRandom(unsigned* state);

// Bytes from one row to the next (rows padded to 4 bytes; 12-bit planar:
// width), at most 0x7FFFFFFF, 0 for a negative width.
long FormatStride(const TestFormat& f);
// Bytes of one picture, at most 0x7FFFFFFF.
long FormatImageSize(const TestFormat& f);
// A new media type of the format (free with FreeMediaType).
AM_MEDIA_TYPE* NewMediaType(const TestFormat& f);
void FillMediaType(const TestFormat& f, AM_MEDIA_TYPE* mt);
void FreeMediaType(AM_MEDIA_TYPE* mt);
void ClearMediaType(AM_MEDIA_TYPE* mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// The catalogue entry whose media type equals the type (format type and
// block byte for byte; short blocks excepted), or -1.
int MatchFormat(const std::vector<TestFormat>& list, const AM_MEDIA_TYPE* mt);
bool SameFormat(const TestFormat& a, const TestFormat& b);
