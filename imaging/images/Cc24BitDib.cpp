/*
 * Checks, sizes and stores 24-bit DIBs held as one block: a 40-byte header followed directly by
 * width * height * 3 bytes of pixels. Writing puts the block's size and its bytes into a property
 * bag as two items. Reading takes the size first, allocates by it, and accepts the bytes only when
 * they match that size and their header passes the same check. On success the caller owns the
 * locked block.
 */
#include "Cc24BitDib.h"
#include "DibHelpers.h"
#include <climits>

bool Valid24BitDib(const BITMAPINFOHEADER* dib, size_t size)
{
    if (!dib || size < 40) return false;
    long long w = dib->biWidth, h = dib->biHeight;
    return dib->biSize == 40 && dib->biBitCount == 24 && dib->biCompression == BI_RGB &&
           dib->biClrUsed == 0 && w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF &&
           40 + w * h * 3 <= static_cast<long long>(size);
}

size_t Blank24BitDibSize(int height, int width)
{
    if (height <= 0 || width <= 0 || height > 0xFFFF || width > 0xFFFF) return 0;
    // Worked out in 64 bits: 65535 by 65535 needs 12884508715 bytes, beyond an int, and gives 0.
    long long n = static_cast<long long>(height) * width * 3 + 40;
    if (n > INT_MAX) return 0;
    return static_cast<size_t>(n);
}

#include "CcObjectStream.h"
#include "CcPropertyBag.h"

int Write24BitBody(CcObjectStream* stream, const char* sizeKey, const char* dataKey,
                   const BITMAPINFOHEADER* dib, int height, int width)
{
    if (!stream || !dib) return CC_ERROR;
    DWORD size = static_cast<DWORD>(40 + width * height * 3);
    CcPropertyBag bag;
    if (bag.AddDword(sizeKey, size) < 0 || bag.AddBinary(dataKey, dib, static_cast<int>(size)) < 0)
        return CC_ERROR;
    return stream->WriteObject(&bag) < 0 ? CC_ERROR : CC_OK;
}

BITMAPINFOHEADER* Read24BitBody(CcPropertyBag* bag, const char* sizeKey, const char* dataKey,
                                HGLOBAL* handle)
{
    *handle = nullptr;
    DWORD size = 0;
    // The lower bound leaves room for the header that is checked below; the upper one keeps the
    // casts to int positive.
    if (bag->GetDword(sizeKey, &size) < 0 || size < 40 || size > static_cast<DWORD>(INT_MAX))
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BITMAPINFOHEADER* dib = h ? static_cast<BITMAPINFOHEADER*>(GlobalLock(h)) : nullptr;
    if (!dib) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    // The data item must be exactly the stored size, and hold its rows.
    bool ok = bag->GetBinary(dataKey, dib, static_cast<int>(size) - 1) == CC_ERR_MISMATCH &&
              bag->GetBinary(dataKey, dib, static_cast<int>(size)) == CC_OK &&
              Valid24BitDib(dib, size);
    if (!ok) {
        FreeLockedBlock(h);
        return nullptr;
    }
    *handle = h;
    return dib;
}
