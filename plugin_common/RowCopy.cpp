#include "RowCopy.h"
#include <cpuid.h>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

namespace {

int DetectPaths()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    int paths = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3)) paths |= ROWCOPY_BYTE_SHUFFLE;
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & (1u << 9)) paths |= ROWCOPY_FAST_STRINGS;  // enhanced REP MOVSB
    }
    return paths;
}

const int g_available = DetectPaths();
int g_paths = g_available;

// Walks the rows bottom-up and hands each source row and destination row to convert.
template <class Dst, class Convert>
inline void ForEachRow(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows,
                       Convert convert)
{
    if (nCols < 1 || nRows < 1) return;
    Dst* out = static_cast<Dst*>(dst);
    const uint8_t* base = static_cast<const uint8_t*>(src);
    for (int r = 0; r < nRows; ++r) {
        const uint8_t* row = base + static_cast<intptr_t>(srcRows - 1 - r) * srcStride;
        convert(out, row);
        out += nCols;
    }
}

// The host buffer never overlaps the source block.
template <class Src, class Dst>
inline void WidenRow(Dst* __restrict out, const Src* __restrict in, int n)
{
    for (int c = 0; c < n; ++c) out[c] = static_cast<Dst>(in[c]);
}

template <class Src, class Dst>
inline void Widen(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    ForEachRow<Dst>(dst, nCols, nRows, src, srcStride, srcRows, [nCols](Dst* out, const uint8_t* row) {
        WidenRow(out, reinterpret_cast<const Src*>(row), nCols);
    });
}

// Rows from this length are moved as one string move where the processor
// has fast string moves: it writes whole cache lines without reading them
// first, as a block copy of the frame does. Shorter rows go faster with SSE2.
const int kStringMoveBytes = 256;

inline void MoveString(uint8_t* out, const uint8_t* in, int n)
{
    size_t count = static_cast<size_t>(n);
    __asm__ volatile("rep movsb" : "+D"(out), "+S"(in), "+c"(count) : : "memory");
}

// One row as a block: a string move, or 64 bytes a step with SSE2 and the
// rest with memcpy (a library call per row costs more than the copy of a
// short row).
inline void CopyRowBytes(uint8_t* __restrict out, const uint8_t* __restrict in, int n, bool strings)
{
    if (strings && n >= kStringMoveBytes) {
        MoveString(out, in, n);
        return;
    }
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 48), d);
    }
    if (i < n) std::memcpy(out + i, in + i, static_cast<size_t>(n - i));
}

inline void CopyBytes(void* dst, int rowBytes, int nRows, const void* src, int srcStride, int srcRows)
{
    const bool strings = (g_paths & ROWCOPY_FAST_STRINGS) != 0;
    ForEachRow<uint8_t>(dst, rowBytes, nRows, src, srcStride, srcRows,
                        [rowBytes, strings](uint8_t* out, const uint8_t* row) {
                            CopyRowBytes(out, row, rowBytes, strings);
                        });
}

// The first three bytes of each of n four-byte pixels.
inline void PackPixelsTail(uint8_t* __restrict out, const uint8_t* __restrict in, int c, int n)
{
    for (; c < n; ++c) {
        out[3 * c] = in[4 * c];
        out[3 * c + 1] = in[4 * c + 1];
        out[3 * c + 2] = in[4 * c + 2];
    }
}

// Sixteen pixels a step: four loads, each shuffled into its place within
// three 16-byte stores.
__attribute__((target("ssse3"))) void PackRowsShuffle(uint8_t* __restrict out, int nCols, int nRows,
                                                     const uint8_t* base, int srcStride, int srcRows)
{
    const char z = -128;  // a shuffle index with the high bit set gives 0
    const __m128i m0 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
    const __m128i m1a = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, 0, 1, 2, 4);
    const __m128i m1b = _mm_setr_epi8(5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z, z, z, z, z);
    const __m128i m2a = _mm_setr_epi8(z, z, z, z, z, z, z, z, 0, 1, 2, 4, 5, 6, 8, 9);
    const __m128i m2b = _mm_setr_epi8(10, 12, 13, 14, z, z, z, z, z, z, z, z, z, z, z, z);
    const __m128i m3 = _mm_setr_epi8(z, z, z, z, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14);
    for (int r = 0; r < nRows; ++r) {
        const uint8_t* __restrict in = base + static_cast<intptr_t>(srcRows - 1 - r) * srcStride;
        int c = 0;
        for (; c + 16 <= nCols; c += 16) {
            const __m128i* p = reinterpret_cast<const __m128i*>(in + 4 * c);
            const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
            const __m128i d = _mm_loadu_si128(p + 2), e = _mm_loadu_si128(p + 3);
            __m128i* o = reinterpret_cast<__m128i*>(out + 3 * c);
            _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, m0), _mm_shuffle_epi8(b, m1a)));
            _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(b, m1b), _mm_shuffle_epi8(d, m2a)));
            _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(d, m2b), _mm_shuffle_epi8(e, m3)));
        }
        PackPixelsTail(out, in, c, nCols);
        out += 3 * nCols;
    }
}

// Eight pixels a step with SSE2: each 64-bit lane packs two pixels into six
// bytes; the 8-byte stores overlap by two, the last one ends two bytes short
// of the row's end (hence the ninth pixel in the loop test).
void PackRowsSse2(uint8_t* __restrict out, int nCols, int nRows, const uint8_t* base, int srcStride,
                  int srcRows)
{
    const __m128i lo = _mm_set1_epi64x(0x0000000000FFFFFFLL);
    const __m128i hi = _mm_set1_epi64x(0x0000FFFFFF000000LL);
    for (int r = 0; r < nRows; ++r) {
        const uint8_t* __restrict in = base + static_cast<intptr_t>(srcRows - 1 - r) * srcStride;
        int c = 0;
        for (; c + 9 <= nCols; c += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * c + 16));
            const __m128i pa = _mm_or_si128(_mm_and_si128(a, lo), _mm_and_si128(_mm_srli_epi64(a, 8), hi));
            const __m128i pb = _mm_or_si128(_mm_and_si128(b, lo), _mm_and_si128(_mm_srli_epi64(b, 8), hi));
            uint8_t* o = out + 3 * c;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), pa);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 6), _mm_unpackhi_epi64(pa, pa));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), pb);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 18), _mm_unpackhi_epi64(pb, pb));
        }
        PackPixelsTail(out, in, c, nCols);
        out += 3 * nCols;
    }
}

}  // namespace

void CopyRows8To8(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    CopyBytes(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows8To16(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    Widen<uint8_t, uint16_t>(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows8To32(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    Widen<uint8_t, uint32_t>(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows8ToFloat(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    Widen<uint8_t, float>(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows16To16(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    if (nCols < 1) return;
    CopyBytes(dst, nCols * 2, nRows, src, srcStride, srcRows);
}

void CopyRows16To32(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    Widen<uint16_t, uint32_t>(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows16ToFloat(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    Widen<int16_t, float>(dst, nCols, nRows, src, srcStride, srcRows);
}

void CopyRows24To24(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    if (nCols < 1) return;
    CopyBytes(dst, nCols * 3, nRows, src, srcStride, srcRows);
}

void CopyRows32To24(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows)
{
    if (nCols < 1 || nRows < 1) return;
    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint8_t* base = static_cast<const uint8_t*>(src);
    if (g_paths & ROWCOPY_BYTE_SHUFFLE)
        PackRowsShuffle(out, nCols, nRows, base, srcStride, srcRows);
    else
        PackRowsSse2(out, nCols, nRows, base, srcStride, srcRows);
}

int RowCopyPaths()
{
    return g_paths;
}

int SetRowCopyPaths(int mask)
{
    int previous = g_paths;
    g_paths = mask & g_available;
    return previous;
}
