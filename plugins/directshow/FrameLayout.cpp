/*
 * Computes row and frame sizes from a bitmap header and compares sample lengths with them.
 */
#include "FrameLayout.h"

namespace {

const long long kMaxSample = 0x7FFFFFFF;

}  // namespace

bool FrameLayout::FromHeader(const BITMAPINFOHEADER* header)
{
    *this = FrameLayout();
    if (!header || header->biWidth < 0) return false;
    const long long width = header->biWidth;
    const long long bits = header->biBitCount;
    // At most 0x7FFFFFFF x 65535 bits: no overflow in 64 bits.
    const long long stride = ((width * bits + 31) / 32) * 4;
    // Widened before the negation, since -2147483648 has no positive 32-bit counterpart.
    const long long rows = header->biHeight < 0 ? -static_cast<long long>(header->biHeight) : header->biHeight;
    // Dividing the limit tests stride x rows without multiplying.
    if (stride == 0 || rows == 0 || stride > kMaxSample || rows > kMaxSample / stride) return false;
    this->rows = rows;
    this->stride = stride;
    // Without padding: 3 pixels at 24 bits give 9 bytes in a stride of 12.
    rowBytes = bits / 8 * width;
    frameBytes = stride * rows;
    declaredBytes = header->biSizeImage;
    return true;
}

bool FrameLayout::Matches(long length) const
{
    if (frameBytes <= 0 || length <= 0) return false;
    return length == frameBytes || (declaredBytes > frameBytes && length == declaredBytes);
}
