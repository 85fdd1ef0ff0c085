// The layout of one uncompressed frame of a capture format: rows of pixel
// bytes, a DIB stride apart (rows padded to 4 bytes), bottom-up or top-down.
// A grab and the display thread take a sample only when it holds exactly one
// such frame.
#pragma once
#include <windows.h>

struct FrameLayout {
    long long rows = 0;          // |biHeight|
    long long rowBytes = 0;      // biBitCount / 8 x biWidth: the bytes a grab copies per row
    long long stride = 0;        // bytes from one row to the next in a sample
    long long frameBytes = 0;    // stride x rows
    long long declaredBytes = 0; // biSizeImage

    // Fills the layout from a format's bitmap header; false when there is no
    // header, the width is negative, the frame is empty, or a frame would
    // not fit in a sample (more than 0x7FFFFFFF bytes).
    bool FromHeader(const BITMAPINFOHEADER* header);
    // Whether a sample of length bytes is one frame of the format: the whole
    // padded frame, or the image size the format declares when that is larger.
    bool Matches(long length) const;
};
