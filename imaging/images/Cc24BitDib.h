// Pieces shared by the two 24-bit image classes: the checks of a stored
// 24-bit DIB and the drawing of a 24-bit DIB.
#pragma once
#include <windows.h>
#include <cstddef>

// True when dib (size bytes) holds a 40-byte 24-bit uncompressed header of a
// positive 16-bit size, no colour table, and all the rows it declares.
bool Valid24BitDib(const BITMAPINFOHEADER* dib, size_t size);
// Bytes of a blank 24-bit DIB, or 0 when the size is not positive or overflows.
size_t Blank24BitDibSize(int height, int width);

// A value limited to 0..255 (a float is truncated toward zero inside).
inline int ClampInt(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
inline int Clamp255(float v) { return v < 0.0f ? 0 : (v > 255.0f ? 255 : static_cast<int>(v)); }

class CcObjectStream;
class CcPropertyBag;

// Writes the body of a 24-bit image: a property-bag record with the DIB's
// size and bytes under the given keys.
int Write24BitBody(CcObjectStream* stream, const char* sizeKey, const char* dataKey,
                   const BITMAPINFOHEADER* dib, int height, int width);
// Takes the DIB of that bag record (already read from the stream) into a
// new locked block; NULL when an item is missing or the DIB does not hold
// what its header declares.
BITMAPINFOHEADER* Read24BitBody(CcPropertyBag* bag, const char* sizeKey, const char* dataKey,
                                HGLOBAL* handle);
