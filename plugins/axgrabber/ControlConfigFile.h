// The text a control configuration is stored as (the "ccf" settings stream):
//
//   // Korvane, Inc - Control Config File v1.0
//   <empty line>
//   ActiveLUT           = 0
//   OverlayBitmapFile   = "C:\overlay.bmp"
//
// one line per entry in key order, each key padded to 19 characters, ANSI,
// CR LF after every line and nothing after the last.
#pragma once

struct ControlConfigFile {
    // The header: both its lines.
    static const char kHeader[];
    // Bytes of the buffer one line is formatted into, its NUL included.
    enum { LINE_BUFFER = 400 };
    // The longest text a stream may hold from its position to its end. A
    // saved configuration is a few dozen lines of at most LINE_BUFFER bytes;
    // a stream with more left is not one of ours, and is read as a failure
    // rather than allocated.
    enum { MAX_BYTES = 1024 * 1024 };
};
