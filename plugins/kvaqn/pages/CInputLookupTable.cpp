#include "CInputLookupTable.h"
#include <oleauto.h>
#include <algorithm>
#include <cstring>

namespace {

const long kCapTableCount = 8;
const long kCapTableLast = 9;
const long kDeviceType4463 = 45;

// A one-dimensional VT_I4 array of n entries from index 0, destroyed with
// the holder.
class LongArray {
public:
    explicit LongArray(long n)
    {
        SAFEARRAYBOUND bound = {static_cast<ULONG>(n), 0};
        m_array = SafeArrayCreate(VT_I4, 1, &bound);
    }
    ~LongArray()
    {
        if (m_array) SafeArrayDestroy(m_array);
    }
    LongArray(const LongArray&) = delete;
    LongArray& operator=(const LongArray&) = delete;
    SAFEARRAY* Get() const { return m_array; }
    // Entries the array holds now (the callee may have resized it).
    long Elements() const
    {
        LONG lower = 0, upper = -1;
        if (!m_array || SafeArrayGetDim(m_array) != 1 || FAILED(SafeArrayGetLBound(m_array, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(m_array, 1, &upper)) || lower != 0)
            return 0;
        return upper + 1;
    }

private:
    SAFEARRAY* m_array = nullptr;
};

}  // namespace

CInputLookupTable::CInputLookupTable() : m_entries(static_cast<size_t>(kMaxLength), 0) {}

void CInputLookupTable::Clear()
{
    m_count = 0;
    m_length = 0;
    m_changed = false;
}

long CInputLookupTable::LengthFromCapability(long answer)
{
    const long long length = static_cast<long long>(answer) + 1;
    if (length < 0) return 0;
    return length > kMaxLength ? kMaxLength : static_cast<long>(length);
}

HRESULT CInputLookupTable::ReadCounts(IKvaqnControlDisp* control)
{
    if (!control) return E_POINTER;
    long count = 0;
    HRESULT hr = control->QueryCapability(kCapTableCount, &count, sizeof(count));
    if (FAILED(hr)) return hr;
    m_count = count;
    if (!m_count) return S_OK;
    long last = 0;
    hr = control->QueryCapability(kCapTableLast, &last, sizeof(last));
    if (FAILED(hr)) return hr;
    m_length = LengthFromCapability(last);
    long index = 0;
    hr = control->GetActiveInputLut(&index);
    if (SUCCEEDED(hr)) m_index = index;
    return hr;
}

HRESULT CInputLookupTable::ReadTable(IKvaqnControlDisp* control)
{
    if (!control) return E_POINTER;
    LongArray array(m_length);
    if (!array.Get()) return E_OUTOFMEMORY;
    // The control fills the array the variant's pointer field holds.
    VARIANT table;
    VariantInit(&table);
    V_VT(&table) = VT_ARRAY | VT_I4 | VT_BYREF;
    V_ARRAY(&table) = array.Get();
    HRESULT hr = control->ReadInputLut(m_index, 0, table);
    if (FAILED(hr)) return hr;
    const long n = std::min(m_length, array.Elements());
    LONG* data = nullptr;
    if (n > 0 && SUCCEEDED(SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&data)))) {
        memcpy(m_entries.data(), data, static_cast<size_t>(n) * sizeof(LONG));
        SafeArrayUnaccessData(array.Get());
    }
    return hr;
}

HRESULT CInputLookupTable::Write(IKvaqnControlDisp* control, long deviceType) const
{
    if (!control) return E_POINTER;
    HRESULT hr = control->SetActiveInputLut(deviceType == kDeviceType4463 ? m_index / 3 : m_index);
    if (FAILED(hr)) return hr;
    LongArray array(m_length);
    if (!array.Get()) return E_OUTOFMEMORY;
    LONG* data = nullptr;
    if (m_length > 0) {
        hr = SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&data));
        if (FAILED(hr)) return hr;
        memcpy(data, m_entries.data(), static_cast<size_t>(m_length) * sizeof(LONG));
        SafeArrayUnaccessData(array.Get());
    }
    VARIANT source;
    VariantInit(&source);
    V_VT(&source) = VT_ARRAY | VT_I4;
    V_ARRAY(&source) = array.Get();
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, &source);
    if (FAILED(hr)) return hr;
    hr = control->WriteInputLut(m_index, 0, copy);
    VariantClear(&copy);
    return hr;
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
