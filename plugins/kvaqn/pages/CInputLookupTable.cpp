/*
 * Keeps one input lookup table in memory and carries it to and from the control in one-dimensional
 * VT_I4 arrays. ReadTable lends the control an array and TakeEntries copies the answer into
 * m_entries; Write goes the other way through CopyOfEntries. Identity, Inverse and CurvePoints
 * work on the entries in memory alone. The buffer has kMaxLength entries from construction on and
 * m_length says how many count, so the copies and loops depend on m_length staying within that
 * maximum.
 */
#include "CInputLookupTable.h"
#include <oleauto.h>
#include <algorithm>
#include <cstring>

namespace {
const long kDeviceType4463 = 45;
}  // namespace

CInputLookupTable::TableArray::TableArray(long n)
{
    SAFEARRAYBOUND bound = {static_cast<ULONG>(n), 0};
    m_array = SafeArrayCreate(VT_I4, 1, &bound);
}

CInputLookupTable::TableArray::~TableArray()
{
    if (m_array) SafeArrayDestroy(m_array);
}

// The array still belongs to the holder, so the variant may be used only while the holder lives
// and must not be used to free it.
VARIANT CInputLookupTable::TableArray::Referring() const
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | VT_I4 | VT_BYREF;
    V_ARRAY(&v) = m_array;
    return v;
}

long CInputLookupTable::TableArray::Elements() const
{
    LONG lower = 0, upper = -1;
    if (!m_array || SafeArrayGetDim(m_array) != 1 || FAILED(SafeArrayGetLBound(m_array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(m_array, 1, &upper)) || lower != 0)
        return 0;
    return upper + 1;
}

CInputLookupTable::CInputLookupTable() : m_entries(static_cast<size_t>(kMaxLength), 0) {}

void CInputLookupTable::Clear()
{
    m_count = 0;
    m_length = 0;
    m_changed = false;
}

long CInputLookupTable::LengthFromCapability(long answer)
{
    // Widened before the addition, because 2147483647 + 1 would overflow a long. An answer of 255
    // gives 256, -1 gives 0, and 70000 is cut to 65536.
    const long long length = static_cast<long long>(answer) + 1;
    if (length < 0) return 0;
    return length > kMaxLength ? kMaxLength : static_cast<long>(length);
}

long CInputLookupTable::ActiveIndex(long deviceType) const
{
    return deviceType == kDeviceType4463 ? m_index / 3 : m_index;
}

void CInputLookupTable::TakeEntries(const TableArray& array)
{
    // If the control shrank the array, only what it still holds is copied, and the later entries
    // keep their old values.
    const long n = std::min(m_length, array.Elements());
    LONG* data = nullptr;
    if (n <= 0 || FAILED(SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&data)))) return;
    memcpy(m_entries.data(), data, static_cast<size_t>(n) * sizeof(LONG));
    SafeArrayUnaccessData(array.Get());
}

HRESULT CInputLookupTable::CopyOfEntries(const TableArray& array, VARIANT* copy) const
{
    if (!array.Get()) return E_OUTOFMEMORY;
    if (m_length > 0) {
        LONG* data = nullptr;
        HRESULT hr = SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&data));
        if (FAILED(hr)) return hr;
        memcpy(data, m_entries.data(), static_cast<size_t>(m_length) * sizeof(LONG));
        SafeArrayUnaccessData(array.Get());
    }
    VARIANT source;
    VariantInit(&source);
    V_VT(&source) = VT_ARRAY | VT_I4;
    V_ARRAY(&source) = array.Get();
    // VariantCopy duplicates the array, so the caller clears its copy while the holder destroys
    // the original. The source variant is not cleared, as that would destroy the array twice.
    return VariantCopy(copy, &source);
}

void CInputLookupTable::Identity()
{
    for (long i = 0; i < m_length; ++i) m_entries[static_cast<size_t>(i)] = i;
}

void CInputLookupTable::Inverse()
{
    for (long i = 0; i < m_length; ++i) m_entries[static_cast<size_t>(i)] = m_length - 1 - i;
}

std::vector<POINT> CInputLookupTable::CurvePoints(const RECT& page, const RECT& graph) const
{
    return CurvePoints(m_entries.data(), m_length, graph.left - page.left, graph.bottom - 1 - page.top,
                       graph.right - graph.left, graph.bottom - graph.top);
}

std::vector<POINT> CInputLookupTable::CurvePoints(const LONG* entries, long n, int left, int bottom, int w, int h)
{
    std::vector<POINT> points;
    if (!entries || n <= 0) return points;
    const float xScale = static_cast<float>(w) / static_cast<float>(n);
    // With n 256, w 512 and h 129 the scales are 2 and 0.5, so entry 10 with value 100 lies 20
    // right of left and 50 above bottom. Using h - 1 keeps values below n inside the area.
    const float yScale = static_cast<float>(h - 1) / static_cast<float>(n);
    // Entries far outside the area still give coordinates GDI can take.
    const float limit = 1.0e8f;
    points.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * xScale;
        float y = static_cast<float>(entries[i]) * yScale;
        y = std::max(-limit, std::min(limit, y));
        points[static_cast<size_t>(i)].x = left + static_cast<LONG>(x);
        points[static_cast<size_t>(i)].y = bottom - static_cast<LONG>(y);
    }
    return points;
}
