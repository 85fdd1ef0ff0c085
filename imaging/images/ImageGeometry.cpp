/*
 * Converts between window, image and page coordinates by arithmetic alone. Window rows count down
 * from the top and image rows up from the bottom, so each mapping flips y. Scroll mode works with
 * an integer zoom and offsets; otherwise the whole image is stretched over the client area.
 */
#include "ImageGeometry.h"

bool MapWindowToImage(int width, int height, int cw, int ch, int xScroll, int yScroll, int mode,
                      int zoom, int X, int Y, int* x, int* y)
{
    if (zoom <= 0 || !x || !y) return false;
    // With height 100, zoom 2 and yScroll 5, window row Y = 10 shows image row 100 - 5 - 5 - 1 =
    // 89.
    if (IsScrollMode(mode)) {
        *x = X / zoom + xScroll;
        *y = height - Y / zoom - yScroll - 1;
        return true;
    }
    if (cw <= 0 || ch <= 0) return false;
    // With ch 100 and height 50, Y = 99 gives row 0 and Y = 0 gives 49.5, cut to 49.
    float fy = static_cast<float>(ch - Y - 1) * static_cast<float>(height) / static_cast<float>(ch);
    float fx = static_cast<float>(X) * static_cast<float>(width) / static_cast<float>(cw);
    *x = static_cast<int>(fx);
    *y = static_cast<int>(fy);
    return true;
}

bool MapWindowToImageF(int width, int height, int cw, int ch, int xScroll, int yScroll, int mode,
                       int zoom, int X, int Y, float* x, float* y)
{
    if (zoom <= 0 || !x || !y) return false;
    if (IsScrollMode(mode)) {
        // Here the flip takes off one window pixel (1 / z), not a whole image pixel as in the
        // integer version.
        float z = static_cast<float>(zoom);
        *x = static_cast<float>(X) / z + static_cast<float>(xScroll);
        *y = static_cast<float>(height) - static_cast<float>(Y) / z - static_cast<float>(yScroll) -
             1.0f / z;
        return true;
    }
    if (cw <= 0 || ch <= 0) return false;
    *y = static_cast<float>(ch - Y - 1) * static_cast<float>(height) / static_cast<float>(ch);
    *x = static_cast<float>(X) * static_cast<float>(width) / static_cast<float>(cw);
    return true;
}

bool ComputePrintLayout(int width, int height, int sourceWidth, int sourceHeight, int halfWidth,
                        int halfHeight, int mode, int xScroll, int yScroll, int zoom,
                        PrintLayout* out)
{
    if (!out || width <= 0 || height <= 0) return false;
    bool scroll = IsScrollMode(mode);
    int w = scroll ? sourceWidth : width;
    int h = scroll ? sourceHeight : height;
    if (w <= 0 || h <= 0) return false;
    // A client area smaller than one zoomed pixel would leave an empty source rectangle.
    if (scroll && (zoom <= 0 || sourceWidth / zoom <= 0 || sourceHeight / zoom <= 0)) return false;
    // The smallest power of two that makes the picture exceed half the page;
    // the products stay in 64 bits, and the search ends at the latest when s
    // exceeds the half page.
    long long s = 1;
    // For 100 x 80 and a half page of 500 x 500, s goes 1, 2, 4, 8 and the print is 800 x 640.
    while (static_cast<long long>(w) * s <= halfWidth && static_cast<long long>(h) * s <= halfHeight)
        s *= 2;
    if (static_cast<long long>(w) * s > 0x7FFFFFFF || static_cast<long long>(h) * s > 0x7FFFFFFF)
        return false;
    out->scale = static_cast<int>(s);
    out->printedWidth = static_cast<int>(w * s);
    out->printedHeight = static_cast<int>(h * s);
    if (scroll) {
        out->srcWidth = sourceWidth / zoom;
        out->srcHeight = sourceHeight / zoom;
        out->srcX = xScroll;
        // The source origin is at the bottom: height 200, 50 visible rows and yScroll 30 give rows
        // 120 to 169, so y1 is 170.
        out->srcY = height - out->srcHeight - yScroll;
        out->x0 = xScroll;
        out->columns = out->srcWidth;
        out->y1 = height - yScroll;
        out->yFirst = out->srcY;
        // The client area already shows each image pixel zoom pixels wide, and the print enlarges
        // that by scale.
        out->block = out->scale * zoom;
    } else {
        out->srcX = 0;
        out->srcY = 0;
        out->srcWidth = width;
        out->srcHeight = height;
        out->x0 = 0;
        out->columns = width;
        out->yFirst = 0;
        out->y1 = height;
        out->block = out->scale;
    }
    return true;
}
