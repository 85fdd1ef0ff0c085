// What the two 8-bit image classes (the gray image and the binary label
// image) share: choosing, loading and saving BMP files with the classes'
// dialogs and messages, blank DIBs, the palette selection of drawing and
// printing, and the property-bag part of the stream body.
#pragma once
#include <windows.h>
#include <cstring>
#include "CcImage.h"
#include "CcObjectStream.h"
#include "ImageFileDialog.h"

// A class's last loaded and last saved BMP paths, both "C:\NONE.bmp" when
// the program starts.
struct BmpPaths {
    char lastLoaded[MAX_PATH];
    char lastSaved[MAX_PATH];
};

// Loads a 256-colour 8-bit DIB from path, or from the file chosen in the
// open dialog when path is NULL (cancelled: nothing else happens). The path
// becomes the last loaded one, and the last saved one while that is unset.
// A failure shows the classes' message; a success names image after the
// file (without directory and extension) and hands back the DIB block.
enum Dib8Load { kDib8Cancelled, kDib8Failed, kDib8Loaded };
Dib8Load OpenDib8(const char* path, BmpPaths* paths, CcObject* image, HGLOBAL* handle,
                  BITMAPINFOHEADER** dib);
// Saves the DIB to path, or to the file chosen in the save dialog (preset
// with name); the path becomes the last saved one. CC_ERROR when cancelled
// or when the file cannot be written.
int SaveDib8As(void* dib, const char* name, const char* path, BmpPaths* paths);
// Sizes a blank 8-bit image may have: positive, 16-bit, and a block that fits.
bool BlankDib8SizeOk(int height, int width);
// A blank DIB of a size the library can hold, or NULL after the message.
BITMAPINFOHEADER* MakeBlankDib8(int height, int width, int fill, HGLOBAL* handle);

// A lookup-table level as a display-table byte: 255 above 255, 0 below 0
// (and for NaN), else its integer part.
int ClampLutLevel(float y);

// Selects palette (when given) into dc, copies table (tableBytes, when
// given) into the DIB's colour table, shows the message of a selection that
// gives back no previous palette, realizes and sets COLORONCOLOR. Returns
// the previous palette.
HPALETTE SelectTablePalette(HDC dc, HPALETTE palette, const void* table, RGBQUAD* colors, int tableBytes);

// Writes the image's property bag ("IMAGE_NAME", "DIB_SIZE", "DIB_DATA").
int WriteDib8Bag(CcObjectStream* stream, const char* name, const BITMAPINFOHEADER* dib, int tableBytes);
// Reads the property bag, names image after "IMAGE_NAME" and hands back the
// checked 8-bit, 256-colour DIB block; a negative code on failure.
int ReadDib8Bag(CcObjectStream* stream, CcObject* image, HGLOBAL* handle, BITMAPINFOHEADER** dib);

// The steps of both 8-bit image classes around their own release of the
// pixels (ReleasePixels) and take of a new DIB (TakeDib); each class is a
// friend of its instance.
template <class Image>
struct Dib8Steps {
    static int LoadBmp(Image* image, const char* path, BmpPaths* paths)
    {
        HGLOBAL handle = nullptr;
        BITMAPINFOHEADER* dib = nullptr;
        Dib8Load result = OpenDib8(path, paths, image, &handle, &dib);
        if (result == kDib8Cancelled) return CC_ERROR;
        image->ReleasePixels();
        if (result != kDib8Loaded) return CC_ERROR;
        image->TakeDib(handle, dib);
        return CC_OK;
    }

    // The same size: every pixel becomes fill and the name is set; otherwise
    // a new blank DIB (a size the library cannot hold leaves the image as it is).
    static int CreateBlank(Image* image, int height, int width, int fill, const char* name)
    {
        char safeName[CC_NAME_SIZE];
        CopyBounded(safeName, CC_NAME_SIZE, name);
        if (image->HasPixels() && height == image->m_height && width == image->m_width) {
            std::memset(image->m_bits, fill & 0xFF, static_cast<size_t>(height) * static_cast<size_t>(width));
            image->SetName(safeName);
            return CC_OK;
        }
        if (BlankDib8SizeOk(height, width)) image->ReleasePixels();
        HGLOBAL handle = nullptr;
        BITMAPINFOHEADER* dib = MakeBlankDib8(height, width, fill, &handle);
        if (!dib) return CC_ERROR;
        image->SetName(safeName);
        image->TakeDib(handle, dib);
        return CC_OK;
    }

    // Reads the property bag, then the attached-object list.
    static int ReadFrom(Image* image, CcObjectStream* stream)
    {
        if (!stream) return CC_ERROR;
        image->ReleasePixels();
        HGLOBAL handle = nullptr;
        BITMAPINFOHEADER* dib = nullptr;
        int code = ReadDib8Bag(stream, image, &handle, &dib);
        if (code < 0) return code;
        image->TakeDib(handle, dib);
        return image->CcImage::ReadFrom(stream);
    }

    // Draws through the class's own slot 9 into the window's context.
    static int DrawToWindow(Image* image, HWND window, int paletteId, int mode, int xScroll, int yScroll,
                            int zoom)
    {
        if (!image->HasPixels() || !window) return CC_OK;
        HDC dc = GetDC(window);
        if (!dc) return CC_ERROR;
        int result = image->Image::DrawToDC(dc, window, paletteId, mode, xScroll, yScroll, zoom);
        ReleaseDC(window, dc);
        return result;
    }
};
