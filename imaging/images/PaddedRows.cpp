/*
 * Supplies pixel rows with 4-byte alignment, copying them only when their length demands it.
 */
#include "PaddedRows.h"
#include <cstring>
#include <new>

size_t PaddedRows::Stride(int width, int bytesPerPixel)
{
    size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    // Rounds up to the next multiple of 4: 10 pixels of 3 bytes make 30, stored as 32.
    return (row + 3) & ~static_cast<size_t>(3);
}

PaddedRows::PaddedRows(const void* bits, int width, int height, int bytesPerPixel)
{
    if (!bits || width <= 0 || height <= 0 || bytesPerPixel <= 0) return;
    size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    size_t stride = Stride(width, bytesPerPixel);
    if (row == stride) {
        // No copy is made here, so the caller's bits must outlive this object.
        m_bits = bits;
        return;
    }
    m_copy.reset(new (std::nothrow) unsigned char[stride * static_cast<size_t>(height)]);
    if (!m_copy) return;
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        unsigned char* dst = m_copy.get() + stride * static_cast<size_t>(y);
        std::memcpy(dst, src + row * static_cast<size_t>(y), row);
        // Zeroes the padding, as the new buffer starts uninitialised.
        std::memset(dst + row, 0, stride - row);
    }
    m_bits = m_copy.get();
}
