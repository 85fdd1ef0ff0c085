// Row and column spans of the contours: a closed contour's own pixels plus the
// pixels between pairs of crossings, an open contour's own pixels only.
#include "CcRoiContour.h"
#include <cstdlib>

static_assert(sizeof(CcRoiContour::ScratchEntry) == 12, "scratch entries are 12 bytes");

int CcRoiContour::CompareX(const void* a, const void* b)
{
    const int x = static_cast<const ScratchEntry*>(a)->x, y = static_cast<const ScratchEntry*>(b)->x;
    return x < y ? -1 : x > y ? 1 : 0;
}

int CcRoiContour::CompareY(const void* a, const void* b)
{
    const int x = static_cast<const ScratchEntry*>(a)->y, y = static_cast<const ScratchEntry*>(b)->y;
    return x < y ? -1 : x > y ? 1 : 0;
}

int* CcRoiContour::PrepareSpans()
{
    if (!HasPoints()) return nullptr;
    PointBox(m_bounds);
    const int* box = m_bounds;
    if (!ReserveSpans(static_cast<int64_t>(box[2]) - box[0], static_cast<int64_t>(box[1]) - box[3])) return nullptr;

    // The kind's scratch blocks grow to the point count: both new blocks are
    // had before either old one goes.
    Shared& kind = Kind();
    if (kind.capacity < m_rec.count) {
        const int64_t bytes = static_cast<int64_t>(m_rec.count) * sizeof(ScratchEntry);
        HGLOBAL rowBlock = nullptr, columnBlock = nullptr;
        void* rows = AllocLocked(bytes, &rowBlock);
        void* columns = rows ? AllocLocked(bytes, &columnBlock) : nullptr;
        if (!columns) {
            FreeLocked(&rowBlock);
            return nullptr;
        }
        FreeLocked(&kind.rowBlock);
        FreeLocked(&kind.columnBlock);
        kind.rowBlock = rowBlock;
        kind.columnBlock = columnBlock;
        kind.rows = static_cast<ScratchEntry*>(rows);
        kind.columns = static_cast<ScratchEntry*>(columns);
        kind.capacity = m_rec.count;
    }
    return m_bounds;
}

int* CcRoiContour::GetRowSpan(int y, int* count) { return AxisSpan(true, y, count); }

int* CcRoiContour::GetColumnSpan(int x, int* count) { return AxisSpan(false, x, count); }

int* CcRoiContour::AxisSpan(bool byRow, int at, int* count)
{
    int unused = 0;
    if (!count) count = &unused;
    *count = 0;
    Shared& kind = Kind();
    const int n = m_rec.count;
    // Without scratch blocks large enough for this contour there is no list.
    if (!HasPoints() || !kind.rows || n > kind.capacity) return m_spans;

    // The points on the row (column), with their places in the list.
    ScratchEntry* entries = byRow ? kind.rows : kind.columns;
    const stPOINTS* p = m_rec.points;
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if ((byRow ? p[i].y : p[i].x) != at) continue;
        entries[m].x = p[i].x;
        entries[m].y = p[i].y;
        entries[m].index = i;
        ++m;
    }
    (byRow ? m_rowScratch : m_columnScratch) = m;
    const bool contourOrder = byRow && !m_traits.closed && !m_traits.sortedRows;
    if (!contourOrder && m > 1)
        std::qsort(entries, static_cast<size_t>(m), sizeof(ScratchEntry), byRow ? CompareX : CompareY);
    auto value = [byRow](const ScratchEntry& e) { return byRow ? e.x : e.y; };

    const int capacity = m_spanCapacity;
    int k = 0;
    if (!m_traits.closed) {
        for (int j = 0; j < m && k < capacity; ++j) m_spans[k++] = value(entries[j]);
        *count = k;
        return m_spans;
    }

    // Closed: where the contour comes from and goes to at each pixel decides
    // between a crossing (neighbours on opposite sides: inside toggles) and a
    // touch (same side). Along a run on the line itself the decision waits
    // until both sides are known.
    auto side = [&](int i) {
        const int v = byRow ? p[i].y : p[i].x;
        return v < at ? -1 : v > at ? 1 : 0;
    };
    int prev = 0, next = 0;
    bool inside = false;
    for (int j = 0; j + 1 < m; ++j) {
        const ScratchEntry& e = entries[j];
        if (k < capacity) m_spans[k++] = value(e);
        if (next == 0) next = side(e.index + 1 < n ? e.index + 1 : 0);
        if (prev == 0) prev = side(e.index > 0 ? e.index - 1 : n - 1);
        if (prev != 0 && next != 0) {
            if (prev != next) inside = !inside;
            prev = next = 0;
        }
        if (inside) {
            const int64_t to = value(entries[j + 1]);
            for (int64_t v = value(e); v < to && k < capacity; ++v)
                if (k == 0 || m_spans[k - 1] != v) m_spans[k++] = static_cast<int>(v);
        }
    }
    if (m > 1 && k < capacity) m_spans[k++] = value(entries[m - 1]);
    *count = k;
    return m_spans;
}
