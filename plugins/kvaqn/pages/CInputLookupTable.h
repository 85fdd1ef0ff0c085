// The input lookup table the Input page shows: how many tables the board has
// and how long they are, the table chosen, one table's entries in memory, its
// curve in the graph area, and the reads and writes of the control.
#pragma once
#include <windows.h>
#include <vector>
#include "KvaqnControl.h"

class CInputLookupTable {
public:
    // The most entries a table can have.
    static const long kMaxLength = 65536;

    CInputLookupTable();

    // Forgets the counts: no tables, length 0, not changed.
    void Clear();

    // Capability 8 into the count; when the board has tables, capability 9
    // into the length (its answer plus 1, cut to 0 ... kMaxLength) and the
    // control's active table into the index. The table itself is read by
    // ReadTable.
    HRESULT ReadCounts(IKvaqnControlDisp* control);

    // Reads the table of the current index from the control. A failure leaves
    // the entries as they were.
    HRESULT ReadTable(IKvaqnControlDisp* control);

    // Makes the current index the active table (type 45 takes the index
    // divided by 3) and writes the entries as the table of that index.
    HRESULT Write(IKvaqnControlDisp* control, long deviceType) const;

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
    long m_count = 0;
    long m_length = 0;
    long m_index = 0;
    bool m_changed = false;
    std::vector<LONG> m_entries;
};
