// What the two 8-bit image classes (the gray image and the binary label
// image) share: choosing, loading and saving BMP files with the classes'
// dialogs and messages, blank DIBs, the palette selection of drawing and
// printing, and the property-bag part of the stream body.
#pragma once
#include <windows.h>

class CcObject;
class CcObjectStream;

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
