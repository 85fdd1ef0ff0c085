// Growable list of board names (ANSI), each a heap copy owned by the list.
#pragma once
#include <windows.h>

class CDeviceNameList {
public:
    CDeviceNameList() = default;
    CDeviceNameList(const CDeviceNameList&) = delete;
    CDeviceNameList& operator=(const CDeviceNameList&) = delete;
    virtual ~CDeviceNameList();

    // Appends a copy of name: E_POINTER for a null name, -1 when the array
    // cannot grow or the copy cannot be made, else 0. A full array first
    // grows by ten slots.
    long Add(const char* name);
    // Copies name index into buffer, at most size bytes, padding a shorter
    // name with NUL bytes (a name of size characters or more is not
    // terminated); -1 for a null buffer, a size below 1 or an index outside
    // the list, else 0.
    long GetName(long index, char* buffer, long size) const;
    long GetCount() const { return m_count; }
    // Adds n slots, keeping the entries; -1 for n below 1 or when the larger
    // array cannot be allocated.
    long Grow(long n);
    // Frees every name and the array.
    void RemoveAll();

    long GetCapacity() const { return m_capacity; }

private:
    char** m_items = nullptr;
    long m_capacity = 0;
    long m_count = 0;
};
