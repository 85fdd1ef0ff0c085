/*
 * Stores BSTR copies in a realloc-grown block and frees both together.
 */
#include "DeviceNameArray.h"
#include <climits>
#include <cstdlib>
#include <cwchar>

bool DEVICE_NAME_ARRAY::Append(const wchar_t* name, int len)
{
    if (!name) return false;
    if (count == capacity) {
        // Beyond this limit doubling would overflow a long.
        if (capacity > LONG_MAX / 2) return false;
        const long grown = capacity == 0 ? 1 : capacity * 2;
        // The result goes to p first, because a failed realloc leaves the old block valid and
        // still owned by items.
        void* p = std::realloc(items, static_cast<size_t>(grown) * sizeof(BSTR));
        if (!p) return false;
        items = static_cast<BSTR*>(p);
        capacity = grown;
    }
    const UINT n = len < 0 ? static_cast<UINT>(std::wcslen(name)) : static_cast<UINT>(len);
    BSTR copy = SysAllocStringLen(name, n);
    if (!copy) return false;
    items[count++] = copy;
    return true;
}

void DEVICE_NAME_ARRAY::Free()
{
    for (long i = 0; i < count; ++i) SysFreeString(items[i]);
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}
