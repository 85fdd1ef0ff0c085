// Row-copy helpers against a plain reference conversion.
#include <gtest/gtest.h>
#include "RowCopy.h"
#include <cpuid.h>
#include <cstring>
#include <vector>

namespace {

struct Source {
    int cols, rows, bytesPerSample, stride;
    std::vector<uint8_t> data;
    Source(int c, int r, int bps, int pad) : cols(c), rows(r), bytesPerSample(bps), stride(c * bps + pad)
    {
        data.resize(static_cast<size_t>(stride) * rows);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const uint8_t* Row(int r) const { return data.data() + static_cast<size_t>(r) * stride; }
};

template <class Dst, class Src>
std::vector<Dst> Reference(const Source& s, int nCols, int nRows)
{
    std::vector<Dst> out;
    for (int r = 0; r < nRows; ++r) {
        const Src* row = reinterpret_cast<const Src*>(s.Row(s.rows - 1 - r));
        for (int c = 0; c < nCols; ++c) out.push_back(static_cast<Dst>(row[c]));
    }
    return out;
}

// Destination with guard bytes after the nRows x nCols elements.
template <class Dst>
struct Dest {
    std::vector<uint8_t> bytes;
    size_t used;
    Dest(int nCols, int nRows, size_t elem) : bytes(nCols * nRows * elem + 16, 0xFF), used(nCols * nRows * elem) {}
    void* Ptr() { return bytes.data(); }
    bool GuardIntact() const
    {
        for (size_t i = used; i < bytes.size(); ++i)
            if (bytes[i] != 0xFF) return false;
        return true;
    }
    std::vector<Dst> Values() const
    {
        std::vector<Dst> v(used / sizeof(Dst));
        std::memcpy(v.data(), bytes.data(), used);
        return v;
    }
};

template <class Dst, class Src>
void CheckWiden(RowCopyFn fn, int nCols, int nRows, int srcRows, int pad)
{
    Source s(nCols + 1, srcRows, sizeof(Src), pad);
    Dest<Dst> d(nCols, nRows, sizeof(Dst));
    fn(d.Ptr(), nCols, nRows, s.data.data(), s.stride, s.rows);
    EXPECT_EQ(d.Values(), (Reference<Dst, Src>(s, nCols, nRows)));
    EXPECT_TRUE(d.GuardIntact());
}

// Pixel copies: the first outBytes of every inBytes-byte source pixel.
void CheckPixels(RowCopyFn fn, int inBytes, int outBytes, int nCols, int nRows, int srcRows, int pad)
{
    Source s(nCols + 1, srcRows, inBytes, pad);
    Dest<uint8_t> d(nCols, nRows, outBytes);
    fn(d.Ptr(), nCols, nRows, s.data.data(), s.stride, s.rows);
    std::vector<uint8_t> want;
    for (int r = 0; r < nRows; ++r) {
        const uint8_t* row = s.Row(s.rows - 1 - r);
        for (int c = 0; c < nCols; ++c)
            for (int b = 0; b < outBytes; ++b) want.push_back(row[c * inBytes + b]);
    }
    EXPECT_EQ(d.Values(), want);
    EXPECT_TRUE(d.GuardIntact());
}

// Runs body once with the processor-specific paths and once with the SSE2
// paths alone, and restores the paths afterwards.
template <class Body>
void OnEveryPath(Body body)
{
    const int available = SetRowCopyPaths(ROWCOPY_FAST_STRINGS | ROWCOPY_BYTE_SHUFFLE);
    for (int paths : {available, 0}) {
        SCOPED_TRACE(::testing::Message() << "paths " << paths);
        SetRowCopyPaths(paths);
        EXPECT_EQ(paths, RowCopyPaths());
        body();
    }
    SetRowCopyPaths(available);
}

}  // namespace

TEST(RowCopy, EveryHelperMatchesTheReference)
{
    // (columns, rows copied, source rows, row padding): full block, one row,
    // a taller source whose top rows are left out, odd widths.
    // Wide rows take the block paths (64-byte steps, string moves from 256
    // bytes, eight or sixteen pixels a step) and their tails.
    const int shapes[][4] = {{8, 4, 4, 0},  {5, 1, 3, 3},   {7, 2, 6, 1},   {1, 3, 3, 2},
                             {9, 2, 2, 0},  {17, 3, 4, 1},  {37, 3, 5, 3},  {100, 2, 2, 0},
                             {16, 2, 3, 0}, {33, 2, 2, 2},  {255, 2, 3, 1}, {256, 2, 2, 0},
                             {300, 3, 4, 5}};
    OnEveryPath([&] {
        for (auto& sh : shapes) {
            SCOPED_TRACE(::testing::Message() << sh[0] << "x" << sh[1] << " of " << sh[2] << " rows");
            CheckWiden<uint8_t, uint8_t>(CopyRows8To8, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<uint16_t, uint8_t>(CopyRows8To16, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<uint32_t, uint8_t>(CopyRows8To32, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<float, uint8_t>(CopyRows8ToFloat, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<uint16_t, uint16_t>(CopyRows16To16, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<uint32_t, uint16_t>(CopyRows16To32, sh[0], sh[1], sh[2], sh[3]);
            CheckWiden<float, int16_t>(CopyRows16ToFloat, sh[0], sh[1], sh[2], sh[3]);
            CheckPixels(CopyRows24To24, 3, 3, sh[0], sh[1], sh[2], sh[3]);
            CheckPixels(CopyRows32To24, 4, 3, sh[0], sh[1], sh[2], sh[3]);
        }
    });
}

TEST(RowCopy, PathsFollowTheProcessorAndTheHook)
{
    // The start-up choice is what the processor offers; the hook can only
    // narrow it.
    const int available = RowCopyPaths();
    EXPECT_EQ(available, SetRowCopyPaths(0));
    EXPECT_EQ(0, RowCopyPaths());
    EXPECT_EQ(0, SetRowCopyPaths(~0));
    EXPECT_EQ(available, RowCopyPaths());
    int cpu[4] = {};
    __cpuid(1, cpu[0], cpu[1], cpu[2], cpu[3]);
    EXPECT_EQ((cpu[2] & (1 << 9)) != 0, (available & ROWCOPY_BYTE_SHUFFLE) != 0);
}

TEST(RowCopy, PixelCopiesKeepByteOrderAndDropTheFourthByte)
{
    // Two rows of two pixels; the bottom source row comes out first.
    const uint8_t src32[] = {1, 2, 3, 4, 5, 6, 7, 8,  10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t out[12 + 4];
    std::memset(out, 0xEE, sizeof(out));
    CopyRows32To24(out, 2, 2, src32, 8, 2);
    const uint8_t want[] = {10, 20, 30, 50, 60, 70, 1, 2, 3, 5, 6, 7};
    EXPECT_EQ(0, std::memcmp(out, want, 12));
    EXPECT_EQ(out[12], 0xEE);

    const uint8_t src24[] = {1, 2, 3, 4, 5, 6, 0, 0,  7, 8, 9, 10, 11, 12, 0, 0};
    std::memset(out, 0xEE, sizeof(out));
    CopyRows24To24(out, 2, 2, src24, 8, 2);
    const uint8_t want24[] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(out, want24, 12));
    EXPECT_EQ(out[12], 0xEE);
}

TEST(RowCopy, EdgeValues)
{
    // 8 to 16 into 0xFF-filled memory: the high byte is cleared.
    const uint8_t s8[] = {0, 0x7F, 0xFF, 1};
    uint16_t d16[4];
    std::memset(d16, 0xFF, sizeof(d16));
    CopyRows8To16(d16, 4, 1, s8, 4, 1);
    EXPECT_EQ(d16[0], 0);
    EXPECT_EQ(d16[1], 0x7F);
    EXPECT_EQ(d16[2], 0xFF);
    // 16 to float is signed.
    const uint16_t s16[] = {0x8000, 0x7FFF, 0xFFFF, 0};
    float f[4];
    CopyRows16ToFloat(f, 4, 1, s16, 8, 1);
    EXPECT_EQ(f[0], -32768.0f);
    EXPECT_EQ(f[1], 32767.0f);
    EXPECT_EQ(f[2], -1.0f);
    // 16 to 32 is unsigned.
    uint32_t d32[4];
    CopyRows16To32(d32, 4, 1, s16, 8, 1);
    EXPECT_EQ(d32[0], 0x8000u);
    EXPECT_EQ(d32[2], 0xFFFFu);
}

TEST(RowCopy, CountsBelowOneWriteNothing)
{
    const uint8_t src[16] = {};
    uint8_t dst[16];
    const RowCopyFn all[] = {CopyRows8To8, CopyRows8To16, CopyRows8To32, CopyRows8ToFloat, CopyRows16To16,
                             CopyRows16To32, CopyRows16ToFloat, CopyRows24To24, CopyRows32To24};
    for (RowCopyFn fn : all) {
        std::memset(dst, 0xAB, sizeof(dst));
        fn(dst, 0, 2, src, 4, 2);
        fn(dst, 2, 0, src, 4, 2);
        fn(dst, -3, 2, src, 4, 2);
        fn(dst, 2, -1, src, 4, 2);
        for (uint8_t b : dst) EXPECT_EQ(b, 0xAB);
    }
}
