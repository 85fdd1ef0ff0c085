// Rows of a picture as GDI reads them: each row padded to a multiple of 4
// bytes. Unpadded pixel rows are copied into a padded buffer; rows that are
// already a multiple of 4 bytes long are handed over as they are.
#pragma once
#include <cstddef>
#include <memory>

class PaddedRows {
public:
    PaddedRows(const void* bits, int width, int height, int bytesPerPixel);
    PaddedRows(const PaddedRows&) = delete;
    PaddedRows& operator=(const PaddedRows&) = delete;

    // NULL when there were no bits or the copy could not be allocated.
    const void* Bits() const { return m_bits; }
    static size_t Stride(int width, int bytesPerPixel);

private:
    std::unique_ptr<unsigned char[]> m_copy;
    const void* m_bits = nullptr;
};
