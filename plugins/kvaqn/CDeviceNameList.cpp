/*
 * Keeps heap copies of board names in an array that grows in steps, with m_count never above
 * m_capacity.
 */
#include "CDeviceNameList.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
const long kGrowBy = 10;
}

CDeviceNameList::~CDeviceNameList()
{
    RemoveAll();
}

long CDeviceNameList::Add(const char* name)
{
    if (!name) return E_POINTER;
    // The first Add finds 0 == 0 and makes ten slots; the eleventh grows the array to twenty.
    if (m_count == m_capacity && Grow(kGrowBy) != 0) return -1;
    const size_t len = strlen(name);
    char* copy = static_cast<char*>(malloc(len + 1));
    if (!copy) return -1;
    memcpy(copy, name, len + 1);
    m_items[m_count++] = copy;
    return 0;
}

long CDeviceNameList::GetName(long index, char* buffer, long size) const
{
    if (!buffer || size < 1 || index < 0 || index >= m_count) return -1;
    strncpy(buffer, m_items[index], static_cast<size_t>(size));
    return 0;
}

long CDeviceNameList::Grow(long n)
{
    if (n < 1 || m_capacity > LONG_MAX - n) return -1;
    const size_t slots = static_cast<size_t>(m_capacity) + static_cast<size_t>(n);
    if (slots > SIZE_MAX / sizeof(char*)) return -1;
    // The result goes to a local first: when realloc fails the old array is still valid and
    // m_items must keep pointing to it.
    char** items = static_cast<char**>(realloc(m_items, slots * sizeof(char*)));
    if (!items) return -1;
    m_items = items;
    m_capacity += n;
    return 0;
}

void CDeviceNameList::RemoveAll()
{
    for (long i = 0; i < m_count; ++i) free(m_items[i]);
    free(m_items);
    // Resetting the fields lets the list be filled again and makes a second call harmless.
    m_items = nullptr;
    m_capacity = 0;
    m_count = 0;
}
