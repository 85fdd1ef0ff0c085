// Display geometry of the image classes: which image pixel a window point
// shows, and where a print places the picture and the overlay.
#pragma once

// True when a display mode means scroll mode (only the low 16 bits count).
inline bool IsScrollMode(int mode) { return (mode & 0xFFFF) == 1; }

// Window point (X, Y) to image point in a client area of cw x ch for an image
// of width x height; false when zoom <= 0 or (stretch mode) the area is empty.
bool MapWindowToImage(int width, int height, int cw, int ch, int xScroll, int yScroll, int mode,
                      int zoom, int X, int Y, int* x, int* y);
bool MapWindowToImageF(int width, int height, int cw, int ch, int xScroll, int yScroll, int mode,
                       int zoom, int X, int Y, float* x, float* y);

// Placement of a printed image on a page.
struct PrintLayout {
    int scale;                         // power of two s
    int printedWidth, printedHeight;   // device pixels
    int srcX, srcY, srcWidth, srcHeight;  // source rectangle, bottom-left origin
    int x0;                            // first printed column
    int columns;                       // printed columns
    int yFirst, y1;                    // printed rows yFirst .. y1 - 1
    int block;                         // printer pixels per image pixel
};

// Computes the layout for a page whose half is halfWidth x halfHeight device
// pixels. sourceWidth/Height are the window's client size (or the image size
// without a window). False when the layout is impossible (no pixels, zoom <= 0
// in scroll mode, an empty area).
bool ComputePrintLayout(int width, int height, int sourceWidth, int sourceHeight, int halfWidth,
                        int halfHeight, int mode, int xScroll, int yScroll, int zoom,
                        PrintLayout* out);
