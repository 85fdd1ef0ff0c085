// A plain growable array of device names, each an owned BSTR copy. Appending
// to a full array grows it to 1 item when it has none, else to twice its
// capacity; when the growth fails the name is dropped and the count stays.
#pragma once
#include <windows.h>
#include <oleauto.h>

struct DEVICE_NAME_ARRAY {
    BSTR* items = nullptr;
    long count = 0;
    long capacity = 0;

    DEVICE_NAME_ARRAY() = default;
    DEVICE_NAME_ARRAY(const DEVICE_NAME_ARRAY&) = delete;
    DEVICE_NAME_ARRAY& operator=(const DEVICE_NAME_ARRAY&) = delete;
    ~DEVICE_NAME_ARRAY() { Free(); }

    // Appends a copy of name (length len, or up to the terminator when len < 0);
    // false when the name was dropped.
    bool Append(const wchar_t* name, int len = -1);
    // The name at index, or null outside 0..count-1.
    BSTR At(long index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    // Frees every item and the array; count and capacity become 0.
    void Free();
};
