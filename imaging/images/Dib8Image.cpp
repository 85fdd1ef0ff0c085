/*
 * Moves 8-bit, 256-colour DIB blocks in and out for the image classes: from and to BMP files named
 * by path or dialog, as blank pictures, and through property bags in an object stream. A block is
 * handed over locked and then belongs to the caller; on failure the handle comes back null. The
 * file functions also keep the class's remembered paths up to date, which later supply the
 * directory and preset name of the dialogs.
 */
#include "Dib8Image.h"
#include "CcMessageBox.h"
#include "CcObject.h"
#include "CcObjectStream.h"
#include "CcPropertyBag.h"
#include "DibHelpers.h"
#include "ImageFileDialog.h"
#include <climits>
#include <cstring>

namespace {

const char kBmpFilter[] = "Bitmap Files(*.BMP)\0*.bmp\0All Files (*.*)\0*.*\0\0";
// 256 colours of four bytes each.
const int kTableBytes = 1024;
const char kNone[] = "C:\\NONE.bmp";

}  // namespace

Dib8Load OpenDib8(const char* path, BmpPaths* paths, CcObject* image, HGLOBAL* handle,
                  BITMAPINFOHEADER** result)
{
    *handle = nullptr;
    *result = nullptr;
    char chosen[MAX_PATH];
    if (!path) {
        char base[MAX_PATH];
        BaseName(paths->lastLoaded, base, MAX_PATH);
        // The start value C:\NONE.bmp has the base name NONE, so a class that has loaded nothing
        // gets a pattern instead of a file name. Otherwise at most 250 characters plus .bmp and
        // the terminator, 255 bytes, go into the MAX_PATH buffer.
        if (lstrcmpA(base, "NONE") == 0)
            CopyBounded(chosen, MAX_PATH, "*.bmp");
        else
            wsprintfA(chosen, "%.250s.bmp", base);
        char dir[MAX_PATH];
        DriveAndDirectory(paths->lastLoaded, dir, MAX_PATH);
        if (!RunBmpFileDialog(false, kBmpFilter, dir, chosen, nullptr, 0)) return kDib8Cancelled;
        path = chosen;
    }
    // Recorded before the load is tried, so a file that fails to open still becomes the last
    // loaded one.
    CopyBounded(paths->lastLoaded, MAX_PATH, path);
    if (lstrcmpA(paths->lastSaved, kNone) == 0) CopyBounded(paths->lastSaved, MAX_PATH, path);

    BITMAPINFOHEADER* dib = static_cast<BITMAPINFOHEADER*>(LoadDib8(path, handle));
    if (!dib) {
        CcMessageBox(nullptr, "Could not open DIB file", "Error", MB_OK | MB_ICONWARNING);
        return kDib8Failed;
    }
    // LoadDib8 has checked the bit count, but an 8-bit header may declare fewer colours, such as
    // 16, which would put the pixels closer to the header than a 1024-byte table does.
    if (DibNumColors(dib) != 256) {
        CcMessageBox(GetFocus(), "This type of Object only handles 256 Color BitMaps", "Error", MB_OK);
        FreeLockedBlock(*handle);
        *handle = nullptr;
        return kDib8Failed;
    }
    char name[MAX_PATH];
    BaseName(path, name, MAX_PATH);
    image->SetName(name);
    *result = dib;
    return kDib8Loaded;
}

int SaveDib8As(void* dib, const char* name, const char* path, BmpPaths* paths)
{
    char chosen[MAX_PATH];
    if (!path) {
        if (name && name[0])
            wsprintfA(chosen, "%.250s.bmp", name);
        else
            CopyBounded(chosen, MAX_PATH, "*.bmp");
        char dir[MAX_PATH];
        DriveAndDirectory(paths->lastSaved, dir, MAX_PATH);
        if (!RunBmpFileDialog(true, kBmpFilter, dir, chosen, nullptr, 0)) return CC_ERROR;
        path = chosen;
    }
    // The path is remembered only after a successful write, so a failed save keeps the earlier
    // one.
    if (SaveDib8(dib, path) != CC_OK) return CC_ERROR;
    CopyBounded(paths->lastSaved, MAX_PATH, path);
    return CC_OK;
}

bool BlankDib8SizeOk(int height, int width)
{
    if (height <= 0 || width <= 0 || height > 0xFFFF || width > 0xFFFF) return false;
    // 1064 is the 40-byte header plus the 1024-byte table. The product is taken in 64 bits: 65535
    // x 65535 would overflow an int, whereas 46340 x 46340 still fits.
    return static_cast<long long>(height) * width + 1064 <= INT_MAX;
}

BITMAPINFOHEADER* MakeBlankDib8(int height, int width, int fill, HGLOBAL* handle)
{
    BITMAPINFOHEADER* dib = nullptr;
    *handle = nullptr;
    if (BlankDib8SizeOk(height, width))
        dib = static_cast<BITMAPINFOHEADER*>(CreateBlankDib8(height, width, fill, handle));
    if (!dib) CcMessageBox(nullptr, "Could not make Blank DIB", "Error", MB_OK | MB_ICONWARNING);
    return dib;
}

int ClampLutLevel(float y)
{
    if (y > 255.0f) return 255;
    if (y >= 0.0f) return static_cast<int>(y);
    return 0;
}

HPALETTE SelectTablePalette(HDC dc, HPALETTE palette, const void* table, RGBQUAD* colors, int tableBytes)
{
    HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (table && colors) std::memcpy(colors, table, static_cast<size_t>(tableBytes));
    if (!previous) CcMessageBox(nullptr, "Returned NULL from SelectPalette", "ERROR", MB_OK);
    RealizePalette(dc);
    // Shrinking now drops rows and columns; the default mode would combine their pixel values,
    // which are only table indices here.
    SetStretchBltMode(dc, COLORONCOLOR);
    return previous;
}

int WriteDib8Bag(CcObjectStream* stream, const char* name, const BITMAPINFOHEADER* dib, int tableBytes)
{
    // Rows count without padding: 300 x 200 with a 1024-byte table gives 61064. ReadDib8Bag
    // expects 1024 table bytes, so a smaller tableBytes gives a body it refuses.
    DWORD size = static_cast<DWORD>(40 + tableBytes + static_cast<long long>(dib->biWidth) * dib->biHeight);
    CcPropertyBag bag;
    if (bag.AddString("IMAGE_NAME", name) < 0 || bag.AddDword("DIB_SIZE", size) < 0 ||
        bag.AddBinary("DIB_DATA", dib, static_cast<int>(size)) < 0)
        return CC_ERROR;
    return stream->WriteObject(&bag) < 0 ? CC_ERROR : CC_OK;
}

int ReadDib8Bag(CcObjectStream* stream, CcObject* image, HGLOBAL* handle, BITMAPINFOHEADER** result)
{
    *handle = nullptr;
    *result = nullptr;
    CcPropertyBag bag;
    int code = stream->ReadObject(&bag);
    if (code < 0) return code;
    char name[CC_NAME_SIZE];
    std::memset(name, 0, sizeof(name));
    if (bag.GetString("IMAGE_NAME", name, sizeof(name)) < 0) name[0] = 0;
    // The name is set before the data is checked, so a later failure leaves the image renamed.
    image->SetName(name);
    DWORD size = 0;
    if (bag.GetDword("DIB_SIZE", &size) < 0) return CC_ERROR;
    // The stored block must hold a 40-byte header, 256 colours and the rows
    // the header declares, and the data item must be exactly that long.
    if (size < 40 + kTableBytes || size > static_cast<DWORD>(INT_MAX)) return CC_ERROR;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BITMAPINFOHEADER* dib = h ? static_cast<BITMAPINFOHEADER*>(GlobalLock(h)) : nullptr;
    if (!dib) {
        if (h) GlobalFree(h);
        return CC_ERROR;
    }
    // The two calls pin the stored length: one byte less must be reported as a mismatch, and the
    // full size must succeed.
    bool ok = bag.GetBinary("DIB_DATA", dib, static_cast<int>(size) - 1) == CC_ERR_MISMATCH &&
              bag.GetBinary("DIB_DATA", dib, static_cast<int>(size)) == CC_OK;
    if (ok) {
        long long w = dib->biWidth, ht = dib->biHeight;
        // A colour count of 0 or 256 makes DibNumColors answer 256, so the pixels start at byte
        // 1064. The 64-bit sum then ensures that the rows end inside the block.
        ok = dib->biSize == 40 && dib->biBitCount == 8 && dib->biCompression == BI_RGB && w > 0 &&
             ht > 0 && w <= 0xFFFF && ht <= 0xFFFF && (dib->biClrUsed == 0 || dib->biClrUsed == 256) &&
             40 + kTableBytes + w * ht <= static_cast<long long>(size);
    }
    if (!ok) {
        FreeLockedBlock(h);
        return CC_ERROR;
    }
    *handle = h;
    *result = dib;
    return CC_OK;
}
