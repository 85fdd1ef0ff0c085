// The input lookup table the Input page shows: how many tables the board has
// and how long they are, the table chosen, one table's entries in memory, its
// curve in the graph area, and the reads and writes of the control.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <vector>
#include "KvaqnControl.h"

class CInputLookupTable {
public:
    // The most entries a table can have.
    static const long kMaxLength = 65536;
    // The most tables the page lists: a larger count from the control is cut
    // (a board has a handful; filling a list with billions would hang).
    static const long kMaxTables = 256;

    CInputLookupTable();

    // Forgets the counts: no tables, length 0, not changed.
    void Clear();

    // The control calls go through control.Call(&IKvaqnControl::Method,
    // arguments...) (the page's KvaqnControlUse).

    // Capability 8 into the count (cut to kMaxTables); when the board has
    // tables, capability 9 into the length (its answer plus 1, cut to
    // 0 ... kMaxLength) and the control's active table into the index. The table itself is read by
    // ReadTable.
    template <class Control>
    HRESULT ReadCounts(const Control& control)
    {
        long count = 0, last = 0, index = 0;
        HRESULT hr = control.Call(&IKvaqnControl::QueryCapability, kCapTableCount, &count, 4L);
        if (FAILED(hr)) return hr;
        m_count = count > kMaxTables ? kMaxTables : count;
        if (!m_count) return S_OK;
        hr = control.Call(&IKvaqnControl::QueryCapability, kCapTableLast, &last, 4L);
        if (FAILED(hr)) return hr;
        m_length = LengthFromCapability(last);
        hr = control.Call(&IKvaqnControl::GetActiveInputLut, &index);
        if (SUCCEEDED(hr)) m_index = index;
        return hr;
    }

    // Reads the table of the current index from the control: the variant
    // given is VT_ARRAY | VT_I4 | VT_BYREF and holds the array itself. A
    // failure leaves the entries as they were.
    template <class Control>
    HRESULT ReadTable(const Control& control)
    {
        TableArray array(m_length);
        if (!array.Get()) return E_OUTOFMEMORY;
        HRESULT hr = control.Call(&IKvaqnControl::ReadInputLut, m_index, 0L, array.Referring());
        if (SUCCEEDED(hr)) TakeEntries(array);
        return hr;
    }

    // Makes the current index the active table (type 45 takes the index
    // divided by 3) and writes the entries as the table of that index, in a
    // VT_ARRAY | VT_I4 variant holding a copy of the page's array.
    template <class Control>
    HRESULT Write(const Control& control, long deviceType) const
    {
        HRESULT hr = control.Call(&IKvaqnControl::SetActiveInputLut, ActiveIndex(deviceType));
        if (FAILED(hr)) return hr;
        TableArray array(m_length);
        VARIANT copy;
        VariantInit(&copy);
        hr = CopyOfEntries(array, &copy);
        if (SUCCEEDED(hr)) hr = control.Call(&IKvaqnControl::WriteInputLut, m_index, 0L, copy);
        VariantClear(&copy);
        return hr;
    }

    // Entry i := i, and entry i := length - 1 - i.
    void Identity();
    void Inverse();

    // The curve's points in the painting coordinates of the page whose
    // window rectangle is page, for a graph area whose window rectangle is
    // graph (both in screen coordinates); one point per entry.
    std::vector<POINT> CurvePoints(const RECT& page, const RECT& graph) const;
    // The same for a w x h area at (left, bottom - 1) with n entries.
    static std::vector<POINT> CurvePoints(const LONG* entries, long n, int left, int bottom, int w, int h);

    long Count() const { return m_count; }
    long Length() const { return m_length; }
    long Index() const { return m_index; }
    void SetIndex(long index) { m_index = index; }
    bool Changed() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    LONG Entry(long i) const { return m_entries[static_cast<size_t>(i)]; }

    // The length a capability-9 answer gives.
    static long LengthFromCapability(long answer);

private:
    static const long kCapTableCount = 8;
    static const long kCapTableLast = 9;

    // A one-dimensional VT_I4 array of n entries from index 0, destroyed
    // with the holder.
    class TableArray {
    public:
        explicit TableArray(long n);
        ~TableArray();
        TableArray(const TableArray&) = delete;
        TableArray& operator=(const TableArray&) = delete;
        SAFEARRAY* Get() const { return m_array; }
        // A variant whose pointer field holds the array itself.
        VARIANT Referring() const;
        // Entries the array holds now (the control may have resized it).
        long Elements() const;

    private:
        SAFEARRAY* m_array = nullptr;
    };

    long ActiveIndex(long deviceType) const;
    // The first entries of the array, as many as both hold.
    void TakeEntries(const TableArray& array);
    // The entries into the array, and a copy of it into copy.
    HRESULT CopyOfEntries(const TableArray& array, VARIANT* copy) const;

    long m_count = 0;
    long m_length = 0;
    long m_index = 0;
    bool m_changed = false;
    std::vector<LONG> m_entries;
};
