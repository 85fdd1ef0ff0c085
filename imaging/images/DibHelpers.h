// Packed DIBs (header, colour table, unpadded rows bottom row first) in locked
// movable GlobalAlloc blocks: header accessors, BMP loading and saving, blank
// DIBs and the display palettes of 8-bit images.
#pragma once
#include <windows.h>

#include <cstdint>

// Reads or writes exactly size bytes at a file handle's position; false on
// a failed or short transfer.
bool ReadExactly(HANDLE file, void* buffer, uint64_t size);
bool WriteExactly(HANDLE file, const void* buffer, uint64_t size);

// Unlocks and frees a locked GlobalAlloc block (NULL is ignored).
void FreeLockedBlock(HGLOBAL handle);
// A locked, movable, zero-filled block of size bytes (its handle in *handle),
// or NULL when it is empty, larger than 2 GB or cannot be had.
void* AllocLockedBlock(unsigned long long size, HGLOBAL* handle);

// Header accessors; dib points to the packed DIB's header.
DWORD DibHeaderSize(const void* dib);
WORD DibWidth(const void* dib);
WORD DibHeight(const void* dib);
DWORD DibNumColors(const void* dib);
// Pointer behind the header; *byteSize (when given) gets the table's size.
BYTE* DibColorTable(void* dib, int* byteSize);
BYTE* DibBits(void* dib);

// 8-bit DIBs. The loaders and blank makers return the locked block (its
// handle in *handle) or NULL; the caller unlocks and frees it.
void* LoadDib8(const char* path, HGLOBAL* handle);
int SaveDib8(void* dib, const char* path);
void* CreateBlankDib8(int height, int width, int fill, HGLOBAL* handle);

// Display palette of an 8-bit DIB (kinds 0 to 4) and its 1024-byte display
// table (locked block, handle and pointer returned). The caller frees the
// table and deletes the palette.
HPALETTE CreateDisplayPalette(void* dib, HGLOBAL* tableHandle, void** table, int kind);

// 24-bit DIBs; these show a message box for each failure.
void* LoadDib24(const char* path, HGLOBAL* handle);
int SaveDib24(void* dib, const char* path);
void* CreateBlankDib24(int height, int width, int value, HGLOBAL* handle);
