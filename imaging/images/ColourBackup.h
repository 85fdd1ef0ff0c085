// The copy of a 24-bit image's pixels that a colouring session paints over
// again on each call: flag, locked movable block and the block's size.
#pragma once
#include <windows.h>
#include <cstddef>

struct ColourBackup {
    int flag = 0;                 // 1 while a backup is held
    HGLOBAL handle = nullptr;
    unsigned char* bits = nullptr;
    size_t size = 0;

    // Discards any previous backup and copies bytes of pixels into a new
    // block; false (nothing held) when the block cannot be had.
    bool Take(const unsigned char* pixels, size_t bytes);
    // True when a backup is held and it is bytes long.
    bool Holds(size_t bytes) const { return flag == 1 && bits && size == bytes; }
    void Free();
};
