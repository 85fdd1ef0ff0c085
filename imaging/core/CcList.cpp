/*
 * Keeps an ordered array of object pointers in a locked global memory block, with a current index
 * that navigation moves and a selected index that follows its item. Additions pass through
 * Reserve, then InsertRaw; removals pass through RemoveRaw, which also deletes the object when the
 * ownership flag is 1. WriteTo stores the indices, count and flag in a property bag record
 * followed by one record per item, and ReadFrom rebuilds the list in that same order.
 */
#include "CcList.h"
#include "CcMessageBox.h"
#include "CcObjectStream.h"
#include "CcPropertyBag.h"
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

const int kDefaultCapacity = 100;
const int kDefaultGrowStep = 50;

void MemoryMessage(const char* text)
{
    CcMessageBox(GetFocus(), text, "Memory Error", MB_OK);
}

// Bytes of an array of capacity slots, or 0 when that does not fit.
SIZE_T SlotBytes(int64_t capacity)
{
    if (capacity <= 0) return 0;
    uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(CcObject*);
    // The limit is INT_MAX bytes, not slots: with 8-byte pointers 268435455 slots (2147483640
    // bytes) pass and one more gives 0.
    if (bytes > static_cast<uint64_t>(INT_MAX)) return 0;
    return static_cast<SIZE_T>(bytes);
}

// Keys of the stored list state; WriteTo and ReadFrom must agree on them, and renaming one would
// stop lists already saved from matching.
const char* const kCurrentKey = "CcList::iCurrentObject";
const char* const kCountKey = "CcList::iNumberOfObjects";
const char* const kSelectedKey = "CcList::iSelectedObject";
const char* const kOwnsKey = "CcList::iDistructorFlag";

} // namespace

CcList::CcList()
{
    Construct(kDefaultCapacity, kDefaultGrowStep);
}

CcList::CcList(int capacity, int growStep)
{
    Construct(capacity, growStep);
}

// Gives the fields their empty state before trying to allocate, so a failed allocation leaves a
// usable empty list whose first insertion calls Grow again.
void CcList::Construct(int capacity, int growStep)
{
    m_type = CC_TYPE_LIST;
    m_initialCapacity = capacity;
    m_growStep = growStep > 0 ? growStep : kDefaultGrowStep;
    m_capacity = 0;
    m_ownsObjects = 0;
    m_current = 0;
    m_count = 0;
    m_selected = -1;
    m_items = nullptr;
    m_block = nullptr;

    SIZE_T bytes = SlotBytes(capacity);
    if (capacity <= 0) return;
    HGLOBAL block = bytes ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes) : nullptr;
    if (!block) {
        MemoryMessage("Can't Allocate Memory for List Object");
        return;
    }
    // The block stays locked until Grow replaces it or the destructor runs, which keeps m_items
    // valid.
    void* p = GlobalLock(block);
    if (!p) {
        MemoryMessage("Can't Lock Memory for List Object");
        GlobalFree(block);
        return;
    }
    m_block = block;
    m_items = static_cast<CcObject**>(p);
    m_capacity = capacity;
}

CcList::~CcList()
{
    if (m_ownsObjects == 1) {
        for (int i = 0; i < m_count; ++i) delete m_items[i];
    }
    if (m_block) {
        // GlobalUnlock answers nonzero while a lock remains.
        if (GlobalUnlock(m_block)) MemoryMessage("Can't UN-Lock Memory for List Object");
        if (GlobalFree(m_block)) MemoryMessage("Can't Free Memory for List Object");
    }
}

int CcList::GetClassName(char* buffer, int length)
{
    return CopyClassName("CcList", buffer, length);
}

int CcList::Grow()
{
    // Summed in 64 bits so that a large capacity plus the step cannot overflow int before
    // SlotBytes checks it.
    int64_t capacity = static_cast<int64_t>(m_capacity) + m_growStep;
    SIZE_T bytes = SlotBytes(capacity);
    // The old block is released only after the copy, so a failure here leaves the items and
    // capacity as they were.
    HGLOBAL block = bytes ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes) : nullptr;
    if (!block) {
        MemoryMessage("Can't Increase Memory for List Object");
        return CC_ERROR;
    }
    void* p = GlobalLock(block);
    if (!p) {
        MemoryMessage("Can't Lock Increased Memory for List Object");
        GlobalFree(block);
        return CC_ERROR;
    }
    CcObject** items = static_cast<CcObject**>(p);
    if (m_count > 0) std::memcpy(items, m_items, sizeof(CcObject*) * m_count);
    if (m_block) {
        GlobalUnlock(m_block);
        GlobalFree(m_block);
    }
    m_block = block;
    m_items = items;
    m_capacity = static_cast<int>(capacity);
    return CC_OK;
}

// InsertRaw writes slot m_count, so capacity must exceed the count. With capacity 100 and step 50,
// the hundredth addition (99 + 1 >= 100) already grows the list to 150.
int CcList::Reserve()
{
    if (m_count + 1 >= m_capacity) return Grow();
    return CC_OK;
}

void CcList::InsertRaw(CcObject* object, int index)
{
    for (int i = m_count; i > index; --i) m_items[i] = m_items[i - 1];
    m_items[index] = object;
    ++m_count;
    // The selection stays with its item: selected 1, insertion at 1, selected 2. An empty
    // selection (-1) is below every index and stays.
    if (m_selected >= index) ++m_selected;
}

void CcList::RemoveRaw(int index)
{
    CcObject* object = m_items[index];
    if (m_ownsObjects == 1) delete object;
    for (int i = index; i < m_count - 1; ++i) m_items[i] = m_items[i + 1];
    m_items[m_count - 1] = nullptr;
    --m_count;
    // Removing the selected item clears the selection; removing an earlier one shifts it, so
    // selected 3 becomes 2 after removing index 1.
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
}

void CcList::CurrentAfterRemoval(int index)
{
    // The item that followed moves into index and becomes current. Of three items, removing index
    // 2 gives 1; removing a sole item gives -1.
    m_current = index < m_count ? index : m_count - 1;
}

CcObject* CcList::GetFirst()
{
    if (m_count <= 0) return nullptr;
    m_current = 0;
    return m_items[0];
}

CcObject* CcList::GetNext()
{
    int i = m_current + 1;
    // At the end the current index stays put, so further calls keep returning NULL.
    if (i >= m_count || i < 0) return nullptr;
    m_current = i;
    return m_items[i];
}

CcObject* CcList::GetPrev()
{
    int i = m_current - 1;
    if (i < 0 || i >= m_count) return nullptr;
    m_current = i;
    return m_items[i];
}

CcObject* CcList::GetLast()
{
    if (m_count <= 0) return nullptr;
    m_current = m_count - 1;
    return m_items[m_current];
}

CcObject* CcList::GetAt(int index)
{
    if (index < 0 || index >= m_count) return nullptr;
    m_current = index;
    return m_items[index];
}

CcObject* CcList::FindByName(const char* name)
{
    if (!name) return nullptr;
    for (int i = 0; i < m_count; ++i) {
        // Empty slots are skipped; the first exact, case-sensitive match wins and becomes current,
        // while a miss leaves the current index alone.
        if (m_items[i] && std::strcmp(m_items[i]->GetNamePtr(), name) == 0) {
            m_current = i;
            return m_items[i];
        }
    }
    return nullptr;
}

CcObject* CcList::GetSelected()
{
    if (m_selected < 0 || m_selected >= m_count) return nullptr;
    m_current = m_selected;
    return m_items[m_selected];
}

int CcList::AddHead(CcObject* object)
{
    if (Reserve() < 0) return CC_ERROR;
    InsertRaw(object, 0);
    m_current = 0;
    return CC_OK;
}

int CcList::AddTail(CcObject* object)
{
    if (Reserve() < 0) return CC_ERROR;
    InsertRaw(object, m_count);
    m_current = m_count - 1;
    return CC_OK;
}

int CcList::InsertAt(CcObject* object, int index)
{
    // An index equal to the count is refused, so an empty list accepts nothing here.
    if (index < 0 || index >= m_count) return CC_ERROR;
    if (Reserve() < 0) return CC_ERROR;
    InsertRaw(object, index);
    m_current = index;
    return CC_OK;
}

int CcList::InsertAtCurrent(CcObject* object)
{
    // Removing the last remaining item can leave -1, which counts as the front here.
    int index = m_current < 0 ? 0 : m_current;
    if (index > m_count) return CC_ERROR;
    if (Reserve() < 0) return CC_ERROR;
    InsertRaw(object, index);
    // Overrides the shift made by InsertRaw: the new object becomes the selection.
    m_selected = index;
    return CC_OK;
}

int CcList::RemoveHead()
{
    if (m_count <= 0) return CC_ERROR;
    RemoveRaw(0);
    m_current = 0;
    return CC_OK;
}

int CcList::RemoveTail()
{
    if (m_count <= 0) return CC_ERROR;
    RemoveRaw(m_count - 1);
    m_current = m_count - 1;
    return CC_OK;
}

int CcList::RemoveAt(int index)
{
    if (index < 0 || index >= m_count) return CC_ERROR;
    RemoveRaw(index);
    CurrentAfterRemoval(index);
    return CC_OK;
}

int CcList::RemoveByName(const char* name)
{
    if (!name) return CC_ERROR;
    for (int i = 0; i < m_count; ++i) {
        if (m_items[i] && std::strcmp(m_items[i]->GetNamePtr(), name) == 0) return RemoveAt(i);
    }
    return CC_ERROR;
}

int CcList::RemoveSelected()
{
    if (m_selected < 0 || m_selected >= m_count) return CC_ERROR;
    int index = m_selected;
    RemoveRaw(index);
    m_selected = -1;
    CurrentAfterRemoval(index);
    return CC_OK;
}

int CcList::Select(int index)
{
    // Clearing with -1 leaves the current index alone, whereas a valid index moves both.
    if (index == -1) {
        m_selected = -1;
        return CC_OK;
    }
    if (index < 0 || index >= m_count) return CC_ERROR;
    m_selected = m_current = index;
    return CC_OK;
}

int CcList::SetOwnsObjects(int flag)
{
    if (flag != 0 && flag != 1) return CC_ERROR;
    m_ownsObjects = flag;
    return CC_OK;
}

int CcList::WriteTo(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    std::unique_ptr<CcPropertyBag> bag(new (std::nothrow) CcPropertyBag);
    if (!bag) return CC_ERROR;
    if (bag->AddInt(kCurrentKey, m_current) < 0 || bag->AddInt(kCountKey, m_count) < 0 ||
        bag->AddInt(kSelectedKey, m_selected) < 0 || bag->AddInt(kOwnsKey, m_ownsObjects) < 0)
        return CC_ERROR;
    if (stream->WriteObject(bag.get()) < 0) return CC_ERROR;
    for (int i = 0; i < m_count; ++i) {
        if (stream->WriteObject(m_items[i]) < 0) return CC_ERROR;
    }
    return CC_OK;
}

int CcList::ReadFrom(CcObjectStream* stream)
{
    if (!stream) return CC_ERROR;
    // Empties the list under the ownership flag it had before reading, so owned objects are
    // deleted here.
    while (RemoveTail() == CC_OK) {
    }
    m_current = 0;
    m_selected = -1;

    std::unique_ptr<CcPropertyBag> bag(new (std::nothrow) CcPropertyBag);
    if (!bag) return CC_ERROR;
    if (stream->ReadObject(bag.get()) < 0) return CC_ERROR;

    int n = 0;
    if (bag->GetInt(kCountKey, &n) < 0 || n < 0) return CC_ERROR;
    for (int i = 0; i < n; ++i) {
        CcObject* object = nullptr;
        if (stream->ReadNewObject(&object) < 0) return CC_ERROR;
        // Until AddTail succeeds the new object belongs to this function.
        if (AddTail(object) < 0) {
            delete object;
            return CC_ERROR;
        }
    }

    // AddTail moved the current index with each item, so the stored values are applied only after
    // all items are in and the checks have passed.
    int current = 0, selected = -1, owns = 0;
    if (bag->GetInt(kCurrentKey, &current) < 0 || bag->GetInt(kSelectedKey, &selected) < 0 ||
        bag->GetInt(kOwnsKey, &owns) < 0)
        return CC_ERROR;
    // The stored cursors must designate items that were read (the current
    // index may also be -1 or, for an empty list, 0).
    bool currentOk = (current >= -1 && current < m_count) || (current == 0 && m_count == 0);
    bool selectedOk = selected == -1 || (selected >= 0 && selected < m_count);
    if (!currentOk || !selectedOk || (owns != 0 && owns != 1)) return CC_ERROR;
    m_current = current;
    m_selected = selected;
    m_ownsObjects = owns;
    return CC_OK;
}
