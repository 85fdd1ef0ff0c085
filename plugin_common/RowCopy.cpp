#include "RowCopy.h"
#include <cstring>
#include <emmintrin.h>

namespace {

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

// One row as a block: 64 bytes a step with SSE2, the rest with memcpy (a
// library call per row costs more than the copy of a short row).
inline void CopyRowBytes(uint8_t* __restrict out, const uint8_t* __restrict in, int n)
{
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
    ForEachRow<uint8_t>(dst, rowBytes, nRows, src, srcStride, srcRows,
                        [rowBytes](uint8_t* out, const uint8_t* row) { CopyRowBytes(out, row, rowBytes); });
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
    uint8_t* __restrict out = static_cast<uint8_t*>(dst);
    const uint8_t* base = static_cast<const uint8_t*>(src);
    for (int r = 0; r < nRows; ++r) {
        const uint8_t* __restrict in = base + static_cast<intptr_t>(srcRows - 1 - r) * srcStride;
        int c = 0;
        // Eight pixels a step: each 64-bit lane packs two pixels into six
        // bytes; the 8-byte stores overlap by two, the last one ends two bytes
        // short of the row's end (hence the ninth pixel in the loop test).
        const __m128i lo = _mm_set1_epi64x(0x0000000000FFFFFFLL);
        const __m128i hi = _mm_set1_epi64x(0x0000FFFFFF000000LL);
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
        for (; c < nCols; ++c) {
            out[3 * c] = in[4 * c];
            out[3 * c + 1] = in[4 * c + 1];
            out[3 * c + 2] = in[4 * c + 2];
        }
        out += 3 * nCols;
    }
}
