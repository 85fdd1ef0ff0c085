/*
 * Builds the format lists of the capture pin and turns a format into the DirectShow media type
 * that describes it. LoadCatalogue picks a fixed list by name or draws one from a seed, and sets
 * the format the pin starts with. FillMediaType works out stride and picture size through the
 * geometry functions, then lays out the format block, whose length may deliberately disagree with
 * its contents. MatchFormat goes the other way: it rebuilds the block of an entry and compares it
 * with the given type. Format blocks live in COM task memory and are released by ClearMediaType or
 * FreeMediaType.
 */
#include "Catalogue.h"
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const DWORD kNV12 = MAKEFOURCC('N', 'V', '1', '2');
const DWORD kY800 = MAKEFOURCC('Y', '8', '0', '0');
// The largest value a Windows long holds. ImageSize64 returns one more than this to mean too
// large, and the public functions clamp to it.
const long long kMaxBytes = 0x7FFFFFFF;
// {05589F81-C356-11CE-BF01-00AA0055595A}: FORMAT_WaveFormatEx, a block that is no video header.
const GUID kOtherFormat = {0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// Works in 64 bits because width times bit count can exceed a long. Rows round up to whole 32-bit
// units: 30 pixels of 24 bits are 720 bits, (720 + 31) / 32 = 23 units, 92 bytes.
long long Stride64(const TestFormat& f)
{
    if (f.width < 0) return 0;
    if (f.compression == kNV12) return f.width;
    return ((static_cast<long long>(f.width) * f.bitCount + 31) / 32) * 4;
}

long long ImageSize64(const TestFormat& f)
{
    // Widened before the negation, as LONG_MIN has no positive counterpart in a long.
    const long long rows = f.height < 0 ? -static_cast<long long>(f.height) : f.height;
    const long long stride = Stride64(f);
    // Dividing first keeps the product below from overflowing; the test for a zero stride avoids a
    // division by zero, and such a picture has size 0.
    if (stride && rows > kMaxBytes / stride) return kMaxBytes + 1;
    // A full plane of rows plus half as much again: 32 x 24 gives 768 * 3 / 2 = 1152 bytes.
    if (f.compression == kNV12) return stride * rows * 3 / 2;
    return stride * rows;
}

TestFormat Rgb(long w, long h, WORD bits)
{
    return TestFormat{w, h, bits, BI_RGB, false, false};
}

TestFormat InBlock(TestFormat f, int block)
{
    f.block = block;
    return f;
}

// Bit counts without a case of their own, such as the 12 or 48 of a hostile format, fall to RGB24,
// so the subtype can disagree with the header.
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
    // A given image size changes this header field alone; lSampleSize of the media type keeps the
    // computed size.
    h.biSizeImage = f.imageSize >= 0 ? static_cast<DWORD>(f.imageSize) : static_cast<DWORD>(FormatImageSize(f));
    h.biClrUsed = f.colourTable ? 256 : 0;
    return h;
}

}  // namespace

long FormatStride(const TestFormat& f)
{
    const long long stride = Stride64(f);
    return static_cast<long>(stride > kMaxBytes ? kMaxBytes : stride);
}

long FormatImageSize(const TestFormat& f)
{
    const long long size = ImageSize64(f);
    return static_cast<long>(size > kMaxBytes ? kMaxBytes : size);
}

unsigned NextRandom(unsigned* state)
{
    // xorshift32; a zero state would stay zero.
    unsigned x = *state ? *state : 0x9E3779B9u;
    // The sequence depends on the state alone, so a seed gives the same catalogue each time.
    // Adding, removing or reordering draws changes what existing seeds produce.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

namespace {

template <class T, size_t N>
T Pick(unsigned* state, const T (&values)[N])
{
    // A value listed twice in a table is drawn about twice as often.
    return values[NextRandom(state) % N];
}

// A format of any geometry, bit count, compression and format block.
TestFormat HostileFormat(unsigned* r)
{
    static const long widths[] = {0, 1, 2, 3, 4, 30, 31, 32, 640, 0x7FFFFFFF, -1, -640, LONG_MIN, 65536};
    static const long heights[] = {0, 1, 2, 20, 24, -24, 480, -1, 0x7FFFFFFF, LONG_MIN, 65536, -65536};
    static const WORD bits[] = {0, 1, 4, 8, 8, 12, 15, 16, 24, 24, 32, 48, 65535};
    static const DWORD compressions[] = {BI_RGB, BI_RGB, BI_RGB, kY800, kNV12, BI_BITFIELDS, 0xFFFFFFFF, 4};
    static const int blocks[] = {kBlockVideoInfo, kBlockVideoInfo, kBlockVideoInfo2, kBlockOther};
    static const long blockSizes[] = {-1, -1, -1, 0, 1, 47, 48, 87, 88, 111, 112, 1112, 2000};
    static const long imageSizes[] = {-1, -1, 0, 1, 0x7FFFFFFF, -2};
    // Braces evaluate their items from left to right, so the four draws have a fixed order.
    TestFormat f = {Pick(r, widths), Pick(r, heights), Pick(r, bits), Pick(r, compressions), false, false};
    if (NextRandom(r) % 4 == 0) {
        // A small sane-looking geometry, so that some formats stream.
        f.width = 1 + static_cast<long>(NextRandom(r) % 40);
        f.height = static_cast<long>(NextRandom(r) % 40) - 20;
    }
    // The second draw happens for 8-bit formats alone, because && stops early; the draws after it
    // shift accordingly.
    f.colourTable = f.bitCount == 8 && NextRandom(r) % 2;
    f.block = Pick(r, blocks);
    f.blockSize = Pick(r, blockSizes);
    f.imageSize = Pick(r, imageSizes);
    // In the table -2 asks for a random size from 0 to 99999, while -1 stays and means the
    // computed size.
    if (f.imageSize == -2) f.imageSize = static_cast<long>(NextRandom(r) % 100000);
    return f;
}

Catalogue HostileCatalogue(unsigned seed)
{
    Catalogue c;
    c.hostile = true;
    c.seed = seed;
    unsigned r = seed;
    static const int capsSizes[] = {0, -1, 128, 128, 1024, 0x10001, 0x7FFFFFFF, INT_MIN};
    c.capsSize = Pick(&r, capsSizes);
    const unsigned count = NextRandom(&r) % 16;
    // Now and then more capabilities than a format list takes.
    const unsigned n = count == 15 ? 101 : count % 9;
    for (unsigned i = 0; i < n; ++i) c.caps.push_back(HostileFormat(&r));
    // The graph connects with a plain format most of the time.
    c.current = TestFormat{32, 24, 24, BI_RGB, false, false};
    // The check for an empty list comes first because the index is taken modulo its size.
    if (!c.caps.empty() && NextRandom(&r) % 4 == 0) c.current = c.caps[NextRandom(&r) % c.caps.size()];
    return c;
}

}  // namespace

Catalogue LoadCatalogue(const wchar_t* name)
{
    Catalogue c;
    const std::wstring n = name ? name : L"";
    // Text without digits after the colon gives seed 0, which NextRandom replaces with its own
    // constant. A name shorter than the prefix simply compares unequal.
    if (n.compare(0, 8, L"hostile:") == 0) return HostileCatalogue(static_cast<unsigned>(wcstoul(n.c_str() + 8, nullptr, 10)));
    if (n == L"empty") {
        c.current = Rgb(32, 24, 24);
    } else if (n == L"one") {
        c.caps = {Rgb(32, 24, 24)};
        c.current = c.caps[0];
    } else if (n == L"three") {
        c.caps = {Rgb(32, 24, 24), Rgb(32, 24, 8), Rgb(64, 48, 24)};
        // Starts on the second entry, so a reader that assumes index 0 is current shows up.
        c.current = c.caps[1];
    } else if (n == L"hundred" || n == L"hundredone") {
        const int count = n == L"hundred" ? 100 : 101;
        // Widths run 8, 12, 16 up to 404 for a hundred entries and 408 for one more. They all
        // differ, so MatchFormat finds the right index for each.
        for (int i = 0; i < count; ++i) c.caps.push_back(Rgb(8 + 4 * i, 8, 24));
        c.current = c.caps[0];
    } else if (n == L"nomatch") {
        c.caps = {Rgb(32, 24, 24), Rgb(64, 48, 24)};
        // A geometry absent from the list, for which MatchFormat answers -1.
        c.current = Rgb(48, 36, 24);
    } else if (n == L"gray16") {
        c.caps = {Rgb(32, 24, 16), Rgb(32, 24, 24)};
        c.current = c.caps[0];
    } else if (n == L"badblock") {
        TestFormat shortOne = Rgb(32, 24, 24);
        shortOne.shortBlock = true;
        // Both entries have the same geometry; MatchFormat passes over the short one and finds the
        // second.
        c.caps = {shortOne, Rgb(32, 24, 24)};
        c.current = c.caps[1];
    } else if (n == L"videoinfo2") {
        // The same geometries in both kinds of block.
        c.caps = {Rgb(32, 24, 24), InBlock(Rgb(640, 480, 24), kBlockVideoInfo2),
                  InBlock(Rgb(30, 20, 8), kBlockVideoInfo2), Rgb(640, 480, 24)};
        c.current = c.caps[0];
    } else if (n == L"other") {
        // A block of another type, long enough to pass for a video header.
        c.caps = {InBlock(Rgb(32, 24, 24), kBlockOther), Rgb(32, 24, 24)};
        c.current = c.caps[1];
    } else if (n == L"y800") {
        TestFormat y800 = Rgb(32, 24, 8);
        y800.compression = kY800;
        c.caps = {Rgb(32, 24, 24), y800};
        c.current = c.caps[0];
    } else if (n == L"hugeframe") {
        // The two large pictures exceed the limit, so their stride and size come out as
        // 0x7FFFFFFF.
        c.caps = {Rgb(32, 24, 24), Rgb(0x7FFFFFFF, LONG_MIN, 24), Rgb(0x7FFFFFFF, 0x7FFFFFFF, 24)};
        c.current = c.caps[0];
    } else if (n == L"bench") {
        c.caps = {Rgb(640, 480, 24)};
        c.current = c.caps[0];
    } else {
        TestFormat palette = Rgb(32, 24, 8);
        palette.colourTable = true;
        TestFormat nv12 = Rgb(32, 24, 12);
        nv12.compression = kNV12;
        // Mixes padded rows (30 pixels of 24 bits take 92 bytes, not 90), 8 bits with and without
        // a colour table, 16 bits, planar and top-down rows.
        c.caps = {Rgb(30, 20, 24), palette, Rgb(30, 20, 8), Rgb(32, 24, 16), nv12, Rgb(32, -24, 24),
                  Rgb(640, 480, 24)};
        c.current = c.caps[0];
    }
    return c;
}

// Overwrites mt without freeing what it held, so pass an empty one. If the block cannot be
// allocated, the type comes back with cbFormat 0 and a null pbFormat.
void FillMediaType(const TestFormat& f, AM_MEDIA_TYPE* mt)
{
    ZeroMemory(mt, sizeof(*mt));
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = Subtype(f);
    mt->bFixedSizeSamples = TRUE;
    mt->lSampleSize = static_cast<ULONG>(FormatImageSize(f));
    const bool two = f.block == kBlockVideoInfo2;
    mt->formattype = f.block == kBlockOther ? kOtherFormat : two ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    // The header sits at the offset of its block type; a block of another
    // type is laid out as a VIDEOINFOHEADER all the same, so that a reader
    // ignoring the type finds a plausible header there.
    const ULONG header = two ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader);
    // 48 + 40 = 88 bytes for a VIDEOINFOHEADER, 72 + 40 = 112 for a VIDEOINFOHEADER2, and 1024
    // more with a colour table.
    const ULONG natural = header + sizeof(BITMAPINFOHEADER) + (f.colourTable ? 256 * sizeof(RGBQUAD) : 0);
    // A short block still holds the header's first bytes, so a reader of a
    // whole VIDEOINFOHEADER would read past it.
    ULONG size = f.shortBlock ? 48 : natural;
    // A given block size wins over shortBlock.
    if (f.blockSize >= 0) size = static_cast<ULONG>(f.blockSize);
    if (size == 0) return;
    // The allocation covers the natural layout even when cbFormat is 1, since the header and
    // colours below are written in full.
    const ULONG full = size > natural ? size : natural;
    mt->cbFormat = size;
    mt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(full));
    if (!mt->pbFormat) {
        mt->cbFormat = 0;
        return;
    }
    // Bytes not set below must be zero, because MatchFormat compares whole blocks.
    ZeroMemory(mt->pbFormat, full);
    if (two) {
        VIDEOINFOHEADER2* vih = reinterpret_cast<VIDEOINFOHEADER2*>(mt->pbFormat);
        // In units of 100 ns: 33.3 ms, about 30 frames a second.
        vih->AvgTimePerFrame = 333333;
        vih->dwBitRate = static_cast<DWORD>(FormatImageSize(f) * 8 * 30);
        vih->dwPictAspectRatioX = 4;
        vih->dwPictAspectRatioY = 3;
    } else {
        VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        vih->AvgTimePerFrame = 333333;
        vih->dwBitRate = static_cast<DWORD>(FormatImageSize(f) * 8 * 30);
    }
    const BITMAPINFOHEADER h = Header(f);
    memcpy(mt->pbFormat + header, &h, sizeof(h));
    if (f.colourTable) {
        RGBQUAD* colours = reinterpret_cast<RGBQUAD*>(mt->pbFormat + header + sizeof(h));
        for (int i = 0; i < 256; ++i) {
            // Deliberately no grey ramp: entry 200 is red 200, green 55, blue 100.
            colours[i].rgbRed = static_cast<BYTE>(i);
            colours[i].rgbGreen = static_cast<BYTE>(255 - i);
            colours[i].rgbBlue = static_cast<BYTE>(i / 2);
        }
    }
    if (size < full) {
        // Only cbFormat bytes belong to the block; scramble what lies beyond.
        FillMemory(mt->pbFormat + size, full - size, 0x5A);
    }
}

AM_MEDIA_TYPE* NewMediaType(const TestFormat& f)
{
    AM_MEDIA_TYPE* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (mt) FillMediaType(f, mt);
    return mt;
}

// Frees what the type points to but not the structure, which suits types on the stack. The
// pointers are cleared, so a second call does nothing.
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

// dst is treated as empty: what it held before is overwritten, not released.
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
        // Drops the pointer copied from src; otherwise both types would free the same block.
        dst->pbFormat = nullptr;
    }
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

int MatchFormat(const std::vector<TestFormat>& list, const AM_MEDIA_TYPE* mt)
{
    // A type that claims a block length without a block is turned away before memcmp could read
    // it.
    if (!mt || mt->majortype != MEDIATYPE_Video || (mt->cbFormat && !mt->pbFormat)) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].shortBlock) continue;
        AM_MEDIA_TYPE e;
        FillMediaType(list[i], &e);
        // The subtype is not compared. One differing byte, such as another biSizeImage, is no
        // match; among equal entries the first wins.
        const bool same = e.formattype == mt->formattype && e.cbFormat == mt->cbFormat &&
                          (!e.cbFormat || memcmp(e.pbFormat, mt->pbFormat, e.cbFormat) == 0);
        ClearMediaType(&e);
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// Compares the description, not the resulting block: 32 x 24 at 24 bits with image size -1 differs
// from the same with 2304, though both give the same header. A field added to TestFormat must be
// added here.
bool SameFormat(const TestFormat& a, const TestFormat& b)
{
    return a.width == b.width && a.height == b.height && a.bitCount == b.bitCount &&
           a.compression == b.compression && a.colourTable == b.colourTable && a.shortBlock == b.shortBlock &&
           a.block == b.block && a.blockSize == b.blockSize && a.imageSize == b.imageSize;
}
