/*
 * Allocates, loads, saves and inspects bitmaps kept as one packed block: info header, colour table
 * and unpadded rows, back to back in locked movable global memory. The 8-bit and 24-bit entry
 * points share one loader, one saver and one size check, and differ in pixel size, colour table
 * and error messages. Table and pixel positions are computed from the header on each access, so
 * the header must be filled in before either is touched. A caller that receives a block owns it
 * and releases it with FreeLockedBlock.
 */
#include "DibHelpers.h"
#include "CcDefs.h"
#include "CcMessageBox.h"
#include "Handles.h"
#include <cstdint>
#include <cstring>
#include <new>

// Undoes a single GlobalLock and then frees the block, so the block should be locked exactly once,
// as AllocLocked leaves it. A null handle is ignored, which lets callers release without testing.
void FreeLockedBlock(HGLOBAL handle)
{
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// Reads in pieces of at most 1 GiB, because ReadFile counts in a DWORD while size has 64 bits. At
// the end of the file ReadFile succeeds with fewer bytes, so the count is compared too. A size of
// 0 succeeds without a read.
bool ReadExactly(HANDLE file, void* buffer, uint64_t size)
{
    BYTE* p = static_cast<BYTE*>(buffer);
    while (size > 0) {
        DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(file, p, part, &got, nullptr) || got != part) return false;
        p += part;
        size -= part;
    }
    return true;
}

// The counterpart of ReadExactly, with the same 1 GiB pieces; a short write counts as a failure
// even when WriteFile reports success.
bool WriteExactly(HANDLE file, const void* buffer, uint64_t size)
{
    const BYTE* p = static_cast<const BYTE*>(buffer);
    while (size > 0) {
        DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(file, p, part, &done, nullptr) || done != part) return false;
        p += part;
        size -= part;
    }
    return true;
}

namespace {

// Largest pixel block the library makes or accepts.
const uint64_t kMaxBlock = 0x7FFFFFFFu;
// The largest side a WORD can hold. DibWidth and DibHeight return WORDs, so a larger side would
// come back cut to its low 16 bits.
const int kMaxSide = 65535;

const BITMAPINFOHEADER* Info(const void* dib) { return static_cast<const BITMAPINFOHEADER*>(dib); }
const BITMAPCOREHEADER* Core(const void* dib) { return static_cast<const BITMAPCOREHEADER*>(dib); }

// Both header kinds begin with their own size as a DWORD, so this field can be read before the
// kind is known.
bool IsCore(const void* dib) { return Info(dib)->biSize == sizeof(BITMAPCOREHEADER); }

// Locked movable zero-filled block of size bytes, or NULL.
void* AllocLocked(uint64_t size, HGLOBAL* handle)
{
    *handle = nullptr;
    // Callers use a size of 0 for a refused picture, so it must not reach GlobalAlloc.
    if (size == 0 || size > kMaxBlock) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    *handle = h;
    return p;
}

void FreeLocked(HGLOBAL* handle)
{
    FreeLockedBlock(*handle);
    *handle = nullptr;
}

// Why a BMP file was refused, in the order the 24-bit loader reports it.
enum LoadFailure {
    kLoadOk,
    kCannotOpen,
    kNoFileHeader,
    kNotBm,
    kNoMemory,
    kShortRead,
    kBadHeaderSize,
    kCompressed,
    kWrongBitCount,
    kBadPixelSize
};

// Loads a BMP file of the given bit count whose rows are not padded. The file
// is checked before anything is allocated: both headers present, an info
// header, pixels right behind header and colour table, positive sizes within
// the library's range, and a pixel block that fills the rest of the file's
// declared size, which must lie inside the file.
LoadFailure LoadDib(const char* path, int bitCount, HGLOBAL* handle, void** result)
{
    *result = nullptr;
    *handle = nullptr;
    if (!path) return kCannotOpen;
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return kCannotOpen;

    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.Get(), &fileSize)) return kNoFileHeader;
    BITMAPFILEHEADER fh;
    if (!ReadExactly(file.Get(), &fh, sizeof(fh))) return kNoFileHeader;
    // The letters B and M, bytes 42 and 4D, read as a little-endian WORD.
    if (fh.bfType != 0x4D42) return kNotBm;

    const uint64_t headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    // The file may be longer than its declared size; bytes beyond bfSize are not read.
    if (static_cast<uint64_t>(fh.bfSize) > static_cast<uint64_t>(fileSize.QuadPart)) return kShortRead;
    if (fh.bfSize < headers) return kBadHeaderSize;
    BITMAPINFOHEADER bi;
    if (!ReadExactly(file.Get(), &bi, sizeof(bi))) return kShortRead;
    if (bi.biSize != sizeof(BITMAPINFOHEADER)) return kBadHeaderSize;
    if (bi.biCompression != BI_RGB) return kCompressed;
    if (bi.biBitCount != bitCount) return kWrongBitCount;

    // A negative height, which marks a top-down picture, is refused here, so loaded rows run from
    // the bottom up.
    if (bi.biWidth <= 0 || bi.biHeight <= 0 || bi.biWidth > kMaxSide || bi.biHeight > kMaxSide)
        return kBadPixelSize;
    uint64_t colors = DibNumColors(&bi);
    // For 8 bits and 256 colours this is 54 + 1024 = 1078; for 24 bits without a declared table it
    // is 54. The 64-bit arithmetic keeps a huge declared colour count from wrapping round.
    uint64_t tableEnd = headers + colors * sizeof(RGBQUAD);
    // The pixels follow the colour table directly (the packed form).
    if (fh.bfOffBits != tableEnd || fh.bfOffBits > fh.bfSize) return kBadPixelSize;
    // Rows are counted without padding to four bytes. An 8-bit picture 5 wide and 3 high must have
    // 15 pixel bytes; a file with padded rows has 24 and is refused. Widths that need no padding
    // load normally.
    uint64_t pixels = static_cast<uint64_t>(bi.biWidth) * static_cast<uint64_t>(bi.biHeight) * (bitCount / 8);
    if (pixels != static_cast<uint64_t>(fh.bfSize) - fh.bfOffBits) return kBadPixelSize;

    // The block is the declared file without its 14-byte file header, so the table and pixels keep
    // their distance from the info header.
    uint64_t blockSize = static_cast<uint64_t>(fh.bfSize) - sizeof(BITMAPFILEHEADER);
    HGLOBAL h = nullptr;
    BYTE* block = static_cast<BYTE*>(AllocLocked(blockSize, &h));
    if (!block) return kNoMemory;
    // The info header has already been read from the file, so it is copied in and the read
    // continues with the colour table.
    std::memcpy(block, &bi, sizeof(bi));
    if (!ReadExactly(file.Get(), block + sizeof(bi), blockSize - sizeof(bi))) {
        FreeLocked(&h);
        return kShortRead;
    }
    *handle = h;
    *result = block;
    return kLoadOk;
}

// Writes the file header, the info header, the colour table and the pixels.
int SaveDib(void* dib, const char* path, int bytesPerPixel)
{
    if (!dib || !path) return CC_ERROR;
    UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return CC_ERROR;

    int tableBytes = 0;
    const BYTE* table = DibColorTable(dib, &tableBytes);
    uint64_t pixels = static_cast<uint64_t>(DibWidth(dib)) * DibHeight(dib) * bytesPerPixel;
    uint64_t offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + static_cast<uint64_t>(tableBytes);
    // The file header stores the total size in 32 bits, so a larger sum could not be recorded.
    if (offBits + pixels > 0xFFFFFFFFu) return CC_ERROR;

    BITMAPFILEHEADER fh;
    std::memset(&fh, 0, sizeof(fh));
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(offBits + pixels);
    fh.bfOffBits = static_cast<DWORD>(offBits);
    if (!WriteExactly(file.Get(), &fh, sizeof(fh)) || !WriteExactly(file.Get(), dib, sizeof(BITMAPINFOHEADER)) ||
        !WriteExactly(file.Get(), table, tableBytes) || !WriteExactly(file.Get(), DibBits(dib), pixels))
        return CC_ERROR;
    return CC_OK;
}

// Bytes of a blank DIB, or 0 when the size is not positive or too large.
uint64_t BlankSize(int height, int width, int bytesPerPixel, int tableBytes)
{
    // Returns 0 for a refused size, which both blank makers test before allocating. A 200 x 100
    // picture of three bytes per pixel without a table gives 60040.
    if (height <= 0 || width <= 0 || height > kMaxSide || width > kMaxSide) return 0;
    uint64_t size = static_cast<uint64_t>(height) * static_cast<uint64_t>(width) * bytesPerPixel +
                    sizeof(BITMAPINFOHEADER) + tableBytes;
    return size > kMaxBlock ? 0 : size;
}

// Relies on a zero-filled block: the fields not set here stay 0, which means no compression and,
// through DibNumColors, the full colour count for the bit depth.
void FillBlankHeader(BITMAPINFOHEADER* bi, int height, int width, int bitCount)
{
    bi->biSize = sizeof(BITMAPINFOHEADER);
    bi->biWidth = width;
    bi->biHeight = height;
    bi->biPlanes = 1;
    bi->biBitCount = static_cast<WORD>(bitCount);
}

void FileMessage(const char* text, const char* caption)
{
    CcMessageBox(nullptr, text, caption, MB_OK);
}

} // namespace

// Gives other source files the allocator above with its size limit; the result is released with
// FreeLockedBlock.
void* AllocLockedBlock(unsigned long long size, HGLOBAL* handle)
{
    return AllocLocked(size, handle);
}

DWORD DibHeaderSize(const void* dib)
{
    return Info(dib)->biSize;
}

WORD DibWidth(const void* dib)
{
    if (IsCore(dib)) return Core(dib)->bcWidth;
    return static_cast<WORD>(Info(dib)->biWidth & 0xFFFF);
}

WORD DibHeight(const void* dib)
{
    if (IsCore(dib)) return Core(dib)->bcHeight;
    return static_cast<WORD>(Info(dib)->biHeight & 0xFFFF);
}

// Tells how many table entries lie between header and pixels, so DibBits depends on it: changing
// biClrUsed in a finished block moves the place where the pixels are looked for.
DWORD DibNumColors(const void* dib)
{
    WORD bitCount;
    if (IsCore(dib)) {
        bitCount = Core(dib)->bcBitCount;
    } else {
        const BITMAPINFOHEADER* bi = Info(dib);
        // biClrUsed occupies bytes 32 to 35, so a header shorter than 36 bytes does not contain
        // it. A nonzero count wins over the bit depth, for 24-bit pictures as well.
        if (bi->biSize >= 36 && bi->biClrUsed != 0) return bi->biClrUsed;
        bitCount = bi->biBitCount;
    }
    if (bitCount == 24 || bitCount > 24) return 0;
    // A depth of 8 gives 256 entries, a depth of 4 gives 16.
    return 1u << bitCount;
}

// The table starts right behind the header. Core headers use three-byte entries and the others
// four, so 256 colours take 768 or 1024 bytes. byteSize may be null when only the address is
// wanted.
BYTE* DibColorTable(void* dib, int* byteSize)
{
    BYTE* table = static_cast<BYTE*>(dib) + DibHeaderSize(dib);
    if (byteSize) {
        uint64_t bytes = static_cast<uint64_t>(DibNumColors(dib)) * (IsCore(dib) ? 3 : 4);
        *byteSize = bytes > kMaxBlock ? static_cast<int>(kMaxBlock) : static_cast<int>(bytes);
    }
    return table;
}

BYTE* DibBits(void* dib)
{
    int tableBytes = 0;
    BYTE* table = DibColorTable(dib, &tableBytes);
    return table + tableBytes;
}

// Shows no message, unlike LoadDib24; the reason for a failure is dropped and the caller only sees
// null.
void* LoadDib8(const char* path, HGLOBAL* handle)
{
    if (!handle) return nullptr;
    void* dib = nullptr;
    LoadDib(path, 8, handle, &dib);
    return dib;
}

int SaveDib8(void* dib, const char* path)
{
    return SaveDib(dib, path, 1);
}

// Builds a gray ramp as the colour table, so pixel value 100 shows as gray 100. Only the low byte
// of fill is used: 256 fills with 0.
void* CreateBlankDib8(int height, int width, int fill, HGLOBAL* handle)
{
    if (!handle) return nullptr;
    *handle = nullptr;
    uint64_t size = BlankSize(height, width, 1, 256 * sizeof(RGBQUAD));
    if (!size) return nullptr;
    void* dib = AllocLocked(size, handle);
    if (!dib) return nullptr;
    FillBlankHeader(static_cast<BITMAPINFOHEADER*>(dib), height, width, 8);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(DibColorTable(dib, nullptr));
    for (int i = 0; i < 256; ++i) {
        table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = static_cast<BYTE>(i);
        table[i].rgbReserved = 0;
    }
    std::memset(DibBits(dib), fill & 0xFF, static_cast<size_t>(height) * width);
    return dib;
}

// Makes a palette and a 1024-byte table that belongs to it, and the caller owns both. Kinds 0 and
// 1 fill the table with RGBQUADs, the DIB's colours or a gray ramp. Kinds 2 to 4 fill it with
// WORDs that map a pixel value to a palette entry. The outputs are written only on success.
HPALETTE CreateDisplayPalette(void* dib, HGLOBAL* tableHandle, void** table, int kind)
{
    if (kind < 0 || kind > 4 || !tableHandle || !table) return nullptr;
    if (kind == 0 && !dib) return nullptr;
    int entries = kind == 3 ? 128 : kind == 4 ? 64 : 256;
    // Fewer entries mean coarser grays. With kind 3, pixel value 201 maps to entry 201 / 2 = 100,
    // whose gray is 100 x 2 = 200; with kind 4 it maps to entry 50, also gray 200.
    int step = kind == 3 ? 2 : kind == 4 ? 4 : 1;

    // LOGPALETTE already contains one entry, so 255 more make room for 256.
    size_t recordSize = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (256 - 1);
    LOGPALETTE* record = static_cast<LOGPALETTE*>(operator new(recordSize, std::nothrow));
    if (!record) return nullptr;
    std::memset(record, 0, recordSize);
    HGLOBAL h = nullptr;
    void* block = AllocLocked(1024, &h);
    if (!block) {
        operator delete(record);
        return nullptr;
    }

    record->palVersion = 0x300;
    record->palNumEntries = static_cast<WORD>(entries);
    if (kind == 0) {
        // Only the colours the DIB has; the rest stay black.
        const RGBQUAD* colors = reinterpret_cast<const RGBQUAD*>(DibColorTable(dib, nullptr));
        // A core table has three-byte entries and cannot be read as RGBQUADs, so such a DIB counts
        // as having no colours here.
        DWORD have = IsCore(dib) ? 0 : DibNumColors(dib);
        RGBQUAD* out = static_cast<RGBQUAD*>(block);
        for (DWORD i = 0; i < 256 && i < have; ++i) {
            record->palPalEntry[i].peRed = colors[i].rgbRed;
            record->palPalEntry[i].peGreen = colors[i].rgbGreen;
            record->palPalEntry[i].peBlue = colors[i].rgbBlue;
            out[i].rgbBlue = colors[i].rgbBlue;
            out[i].rgbGreen = colors[i].rgbGreen;
            out[i].rgbRed = colors[i].rgbRed;
            out[i].rgbReserved = 0;
        }
    } else {
        for (int i = 0; i < entries; ++i) {
            BYTE g = static_cast<BYTE>(i * step);
            record->palPalEntry[i].peRed = record->palPalEntry[i].peGreen = record->palPalEntry[i].peBlue = g;
        }
        if (kind == 1) {
            RGBQUAD* out = static_cast<RGBQUAD*>(block);
            for (int i = 0; i < 256; ++i) {
                out[i].rgbBlue = out[i].rgbGreen = out[i].rgbRed = static_cast<BYTE>(i);
            }
        } else {
            WORD* out = static_cast<WORD*>(block);
            for (int v = 0; v < 256; ++v) out[v] = static_cast<WORD>(v / step);
        }
    }

    // CreatePalette copies the entries, so the record can go whether or not the call succeeds.
    HPALETTE palette = CreatePalette(record);
    operator delete(record);
    if (!palette) {
        FreeLocked(&h);
        return nullptr;
    }
    *tableHandle = h;
    *table = block;
    return palette;
}

// Turns each refusal of LoadDib into its own message box and returns null after it; only a null
// handle pointer fails silently.
void* LoadDib24(const char* path, HGLOBAL* handle)
{
    if (!handle) return nullptr;
    void* dib = nullptr;
    switch (LoadDib(path, 24, handle, &dib)) {
    case kLoadOk: return dib;
    case kCannotOpen: FileMessage("Can't open file", "File I/O Error"); break;
    case kNoFileHeader: FileMessage("Can't read 'BITMAPFILEHEADER' info from file", "File I/O Error"); break;
    case kNotBm: FileMessage("Not a DIB type file format", "File Type Error"); break;
    case kNoMemory: FileMessage("Memory Allocation Failure", "Memory Error"); break;
    case kShortRead: FileMessage("Problem reading in information into memory", "File I/O Error"); break;
    case kBadHeaderSize: FileMessage("Bad BITMAPINFOHEADER size in file", "File Error"); break;
    case kCompressed: FileMessage("Can't open .bmp files using Compression", "File Error"); break;
    case kWrongBitCount: FileMessage("Can't open .bmp files other than 24-bit color", "File Error"); break;
    case kBadPixelSize: FileMessage("Incorrect Header; Can't open file", "File Error"); break;
    }
    return nullptr;
}

int SaveDib24(void* dib, const char* path)
{
    int r = SaveDib(dib, path, 3);
    if (r < 0) FileMessage("Can't open file", "File I/O Error");
    return r;
}

// Sets all three bytes of each pixel to the low byte of value, so the picture is a uniform gray:
// 128 gives red, green and blue 128. A refused size and a failed allocation show the same message.
void* CreateBlankDib24(int height, int width, int value, HGLOBAL* handle)
{
    if (!handle) return nullptr;
    *handle = nullptr;
    uint64_t size = BlankSize(height, width, 3, 0);
    void* dib = size ? AllocLocked(size, handle) : nullptr;
    if (!dib) {
        FileMessage("Memory Allocation Failure", "Memory Error");
        return nullptr;
    }
    FillBlankHeader(static_cast<BITMAPINFOHEADER*>(dib), height, width, 24);
    // There is no colour table, so everything behind the 40-byte header is pixels.
    std::memset(DibBits(dib), value & 0xFF, static_cast<size_t>(size - sizeof(BITMAPINFOHEADER)));
    return dib;
}
