/*
 * Holds at most one copy of an image's pixels: Take frees the old block first, so pixels must not
 * point into it, and fills the fields only once the copy is complete.
 */
#include "ColourBackup.h"
#include "DibHelpers.h"
#include <cstring>

bool ColourBackup::Take(const unsigned char* pixels, size_t bytes)
{
    Free();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    unsigned char* p = h ? static_cast<unsigned char*>(GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return false;
    }
    std::memcpy(p, pixels, bytes);
    handle = h;
    bits = p;
    size = bytes;
    flag = 1;
    return true;
}

void ColourBackup::Free()
{
    FreeLockedBlock(handle);
    handle = nullptr;
    bits = nullptr;
    size = 0;
    flag = 0;
}
