#include "RowCopy.h"
#include <cstring>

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

inline void CopyBytes(void* dst, int rowBytes, int nRows, const void* src, int srcStride, int srcRows)
{
    ForEachRow<uint8_t>(dst, rowBytes, nRows, src, srcStride, srcRows,
                        [rowBytes](uint8_t* out, const uint8_t* row) { std::memcpy(out, row, rowBytes); });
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
        for (int c = 0; c < nCols; ++c) {
            out[3 * c] = in[4 * c];
            out[3 * c + 1] = in[4 * c + 1];
            out[3 * c + 2] = in[4 * c + 2];
        }
        out += 3 * nCols;
    }
}
