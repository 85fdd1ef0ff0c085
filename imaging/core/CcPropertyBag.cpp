/*
 * Keeps named, typed values in two growing arrays: a table of fixed-size records and one block of
 * bytes that the records point into by offset. The typed Add and Get methods funnel into AddItem,
 * which appends at the end of both arrays, and GetItem, which scans the table from the start.
 * Offsets rather than pointers let the block move when it grows and let WriteTo put both arrays on
 * a stream unchanged. ReadFrom empties the bag first and takes over the new arrays only after
 * every record has been checked against the block.
 */
#include "CcPropertyBag.h"
#include "CcObjectStream.h"
#include <climits>
#include <cstring>
#include <new>

namespace {

// Growth steps in records and in bytes; the constructor allocates one step of each up front.
const int kItemStep = 20;
const int kDataStep = 100000;

// Reads total bytes into a new[] block of exactly that size, allocating only
// as the bytes actually arrive, so a false size in a stream cannot make a
// large allocation. NULL on a failed read or allocation (*code says which).
char* ReadBlock(CcObjectStream* stream, int64_t total, int* code)
{
    // At 1 MiB a chunk, a total of 3 MiB is held in blocks of 1, 2 and then 3 MiB, each allocated
    // only once the one before is full.
    const int64_t kChunk = 1 << 20;
    int64_t capacity = total < kChunk ? total : kChunk;
    char* block = new (std::nothrow) char[static_cast<size_t>(capacity)];
    if (!block) { *code = CC_ERR_NOMEMORY; return nullptr; }
    int64_t done = 0;
    while (done < total) {
        if (done == capacity) {
            int64_t grown = capacity * 2 < total ? capacity * 2 : total;
            char* bigger = new (std::nothrow) char[static_cast<size_t>(grown)];
            if (!bigger) { delete[] block; *code = CC_ERR_NOMEMORY; return nullptr; }
            std::memcpy(bigger, block, static_cast<size_t>(done));
            delete[] block;
            block = bigger;
            capacity = grown;
        }
        int64_t part = capacity - done;
        // Keeps each request within a chunk, so the length always fits the int that ReadBytes is
        // given.
        if (part > kChunk) part = kChunk;
        if (stream->ReadBytes(block + done, static_cast<int>(part)) < 0) {
            delete[] block;
            *code = CC_ERROR;
            return nullptr;
        }
        done += part;
    }
    return block;
}

} // namespace

// A failed allocation is not reported here: its capacity stays 0, so the first AddItem tries again
// through GrowItems or GrowData and returns the error.
CcPropertyBag::CcPropertyBag()
    : m_items(nullptr), m_itemCapacity(0), m_count(0), m_data(nullptr), m_dataCapacity(0), m_dataUsed(0)
{
    m_items = new (std::nothrow) CcPropertyItem[kItemStep];
    if (m_items) {
        std::memset(m_items, 0, sizeof(CcPropertyItem) * kItemStep);
        m_itemCapacity = kItemStep;
    }
    m_data = new (std::nothrow) char[kDataStep];
    if (m_data) m_dataCapacity = kDataStep;
}

CcPropertyBag::~CcPropertyBag()
{
    Clear();
}

// Resets the pointers and counts together, so a second call does nothing harmful and a later
// AddItem grows again from empty arrays.
void CcPropertyBag::Clear()
{
    delete[] m_items;
    delete[] m_data;
    m_items = nullptr;
    m_data = nullptr;
    m_itemCapacity = m_count = 0;
    m_dataCapacity = m_dataUsed = 0;
}

int CcPropertyBag::GetClassName(char* buffer, int length)
{
    return CopyClassName("CcPropertyBag", buffer, length);
}

// Adds room for n more records. The old table is released only after the new one exists, so a
// failure leaves the bag as it was. References into m_items do not survive a successful call.
int CcPropertyBag::GrowItems(int n)
{
    if (n <= 0) return CC_ERR_LENGTH;
    int64_t capacity = static_cast<int64_t>(m_itemCapacity) + n;
    // Limits the table's size in bytes, not just its record count, to an int, because WriteTo
    // computes that size as an int. With 272-byte records the limit is 7895160.
    if (capacity > INT_MAX / static_cast<int64_t>(sizeof(CcPropertyItem))) return CC_ERR_NOMEMORY;
    CcPropertyItem* items = new (std::nothrow) CcPropertyItem[static_cast<size_t>(capacity)];
    if (!items) return CC_ERR_NOMEMORY;
    // Unused records stay zeroed, as they are in the constructor's table.
    std::memset(items, 0, sizeof(CcPropertyItem) * static_cast<size_t>(capacity));
    if (m_items) std::memcpy(items, m_items, sizeof(CcPropertyItem) * m_itemCapacity);
    delete[] m_items;
    m_items = items;
    m_itemCapacity = static_cast<int>(capacity);
    return CC_OK;
}

// Adds n bytes of room, with the same keep-until-replaced order as GrowItems. Stored offsets stay
// valid because the bytes keep their positions in the new block.
int CcPropertyBag::GrowData(int n)
{
    if (n <= 0) return CC_ERR_LENGTH;
    int64_t capacity = static_cast<int64_t>(m_dataCapacity) + n;
    if (capacity > INT_MAX) return CC_ERR_NOMEMORY;
    char* data = new (std::nothrow) char[static_cast<size_t>(capacity)];
    if (!data) return CC_ERR_NOMEMORY;
    if (m_data) std::memcpy(data, m_data, m_dataCapacity);
    delete[] m_data;
    m_data = data;
    m_dataCapacity = static_cast<int>(capacity);
    return CC_OK;
}

// Appends one value without looking for an existing name. A second item with the same name and
// type is stored too, but GetItem keeps finding the first.
int CcPropertyBag::AddItem(const char* name, int type, const void* data, int length)
{
    if (!name || !data) return CC_ERR_NULLARG;
    if (length <= 0) return CC_ERR_LENGTH;
    // The name must leave room for its NUL; a longer one is refused rather than cut, since a cut
    // name could match another item.
    size_t nameLen = strnlen(name, CC_NAME_SIZE);
    if (nameLen >= CC_NAME_SIZE) return CC_ERR_LENGTH;

    if (m_count >= m_itemCapacity) {
        int r = GrowItems(kItemStep);
        if (r < 0) return r;
    }
    // The sum is taken in 64 bits so it cannot overflow. An exact fit grows as well: with 99990 of
    // 100000 bytes used, adding 10 or more raises the capacity to 200000.
    if (static_cast<int64_t>(m_dataUsed) + length >= m_dataCapacity) {
        // A value larger than the step grows the block by its own length, so one call is always
        // enough.
        int r = GrowData(length > kDataStep ? length : kDataStep);
        if (r < 0) return r;
    }

    std::memcpy(m_data + m_dataUsed, data, length);
    CcPropertyItem& item = m_items[m_count];
    // Clearing the whole field ends the name for strcmp and keeps leftover bytes out of the
    // stream, where the full record is written.
    std::memset(item.name, 0, sizeof(item.name));
    std::memcpy(item.name, name, nameLen);
    item.type = type;
    item.offset = m_dataUsed;
    item.length = length;
    // The counts move only after everything that can fail, so an error return adds no item.
    ++m_count;
    m_dataUsed += length;
    return CC_OK;
}

// Name and type must both match, so asking for an int under a name stored as a float gives
// CC_ERR_NOTFOUND. The search stops at the first match even if the buffer is too small for it,
// which gives CC_ERR_MISMATCH. A larger buffer keeps its remaining bytes, and the stored length is
// not returned.
int CcPropertyBag::GetItem(const char* name, int type, void* buffer, int length)
{
    if (!name || !buffer) return CC_ERR_NULLARG;
    if (length <= 0) return CC_ERR_LENGTH;
    for (int i = 0; i < m_count; ++i) {
        const CcPropertyItem& item = m_items[i];
        if (item.type != type || std::strcmp(item.name, name) != 0) continue;
        if (length < item.length) return CC_ERR_MISMATCH;
        std::memcpy(buffer, m_data + item.offset, item.length);
        return CC_OK;
    }
    return CC_ERR_NOTFOUND;
}

// Goes through an int32_t so that the stored size is 4 bytes, the size GetInt offers as its
// buffer.
int CcPropertyBag::AddInt(const char* name, int value)
{
    int32_t v = value;
    return AddItem(name, CC_PROP_INT, &v, sizeof(v));
}

int CcPropertyBag::GetInt(const char* name, int* value)
{
    return GetItem(name, CC_PROP_INT, value, sizeof(int32_t));
}

int CcPropertyBag::AddDword(const char* name, DWORD value)
{
    uint32_t v = value;
    return AddItem(name, CC_PROP_DWORD, &v, sizeof(v));
}

int CcPropertyBag::GetDword(const char* name, DWORD* value)
{
    return GetItem(name, CC_PROP_DWORD, value, sizeof(uint32_t));
}

int CcPropertyBag::AddValue32(const char* name, float value)
{
    return AddItem(name, CC_PROP_VALUE32, &value, sizeof(value));
}

int CcPropertyBag::GetValue32(const char* name, float* value)
{
    return GetItem(name, CC_PROP_VALUE32, value, sizeof(float));
}

int CcPropertyBag::AddValue64(const char* name, double value)
{
    return AddItem(name, CC_PROP_VALUE64, &value, sizeof(value));
}

int CcPropertyBag::GetValue64(const char* name, double* value)
{
    return GetItem(name, CC_PROP_VALUE64, value, sizeof(double));
}

int CcPropertyBag::AddString(const char* name, const char* text)
{
    if (!name || !text) return CC_ERR_NULLARG;
    size_t len = std::strlen(text);
    // Leaves room for the NUL in the int length below.
    if (len >= static_cast<size_t>(INT_MAX)) return CC_ERR_LENGTH;
    // The NUL is stored with the text, so "abc" takes 4 bytes and an empty string still has the
    // length of 1 that AddItem requires.
    return AddItem(name, CC_PROP_STRING, text, static_cast<int>(len) + 1);
}

// The buffer must hold the text and its NUL. It is cleared before the search, so a missing name or
// a buffer that is too short leaves an empty string.
int CcPropertyBag::GetString(const char* name, char* buffer, int length)
{
    if (!name || !buffer) return CC_ERR_NULLARG;
    if (length <= 0) return CC_ERR_LENGTH;
    std::memset(buffer, 0, length);
    return GetItem(name, CC_PROP_STRING, buffer, length);
}

int CcPropertyBag::AddBinary(const char* name, const void* data, int length)
{
    return AddItem(name, CC_PROP_BINARY, data, length);
}

int CcPropertyBag::GetBinary(const char* name, void* buffer, int length)
{
    return GetItem(name, CC_PROP_BINARY, buffer, length);
}

// Writes the record count, the records, the number of data bytes and the data, in the machine's
// own byte order. An int and a double make 4 + 544 + 4 + 12 = 564 bytes. An empty bag writes just
// the two zero counts.
int CcPropertyBag::WriteTo(CcObjectStream* stream)
{
    if (!stream) return CC_ERR_NULLARG;
    int32_t count = m_count;
    int32_t used = m_dataUsed;
    if (stream->WriteBytes(&count, sizeof(count)) < 0) return CC_ERROR;
    if (count > 0 && stream->WriteBytes(m_items, static_cast<int>(sizeof(CcPropertyItem)) * count) < 0)
        return CC_ERROR;
    if (stream->WriteBytes(&used, sizeof(used)) < 0) return CC_ERROR;
    if (used > 0 && stream->WriteBytes(m_data, used) < 0) return CC_ERROR;
    return CC_OK;
}

// Replaces the contents with what WriteTo wrote. The arrays stay in locals until the end, so any
// failure after the stream check leaves the bag empty, not half filled.
int CcPropertyBag::ReadFrom(CcObjectStream* stream)
{
    if (!stream) return CC_ERR_NULLARG;
    Clear();

    int32_t count = 0;
    if (stream->ReadBytes(&count, sizeof(count)) < 0) return CC_ERROR;
    // The same bound as in GrowItems, so a bag that was read can be written again.
    if (count < 0 || count > INT_MAX / static_cast<int32_t>(sizeof(CcPropertyItem))) return CC_ERROR;
    CcPropertyItem* items = nullptr;
    if (count > 0) {
        int code = CC_ERROR;
        items = reinterpret_cast<CcPropertyItem*>(
            ReadBlock(stream, static_cast<int64_t>(count) * sizeof(CcPropertyItem), &code));
        if (!items) return code;
    }
    // The table is a new[] array of records; ReadBlock gave raw bytes of the
    // same size and alignment (records hold only chars and int32s).

    int32_t used = 0;
    int code = CC_ERROR;
    char* data = nullptr;
    if (stream->ReadBytes(&used, sizeof(used)) < 0 || used < 0) {
        delete[] reinterpret_cast<char*>(items);
        return CC_ERROR;
    }
    if (used > 0) {
        data = ReadBlock(stream, used, &code);
        if (!data) {
            delete[] reinterpret_cast<char*>(items);
            return code;
        }
    }

    for (int32_t i = 0; i < count; ++i) {
        CcPropertyItem& item = items[i];
        // Ends the name whatever the stream held, because GetItem compares it with strcmp.
        item.name[CC_NAME_SIZE - 1] = '\0';
        // GetItem copies from offset for length bytes without further checks, so each range must
        // lie inside the block here. With 12 bytes of data, offset 8 and length 8 reach 16 and the
        // read fails. The 64-bit sum keeps large values from wrapping.
        if (item.offset < 0 || item.length <= 0 ||
            static_cast<int64_t>(item.offset) + item.length > used) {
            delete[] reinterpret_cast<char*>(items);
            delete[] data;
            return CC_ERROR;
        }
    }

    // Stored as char arrays; Clear() and the growth code free with delete[]
    // on the typed pointer, so copy into properly typed arrays.
    if (count > 0) {
        CcPropertyItem* typed = new (std::nothrow) CcPropertyItem[count];
        if (!typed) {
            delete[] reinterpret_cast<char*>(items);
            delete[] data;
            return CC_ERR_NOMEMORY;
        }
        std::memcpy(typed, items, sizeof(CcPropertyItem) * count);
        delete[] reinterpret_cast<char*>(items);
        items = typed;
    }
    m_items = items;
    // The capacities match the contents exactly, so the next AddItem has to grow both arrays.
    m_itemCapacity = count;
    m_count = count;
    m_data = data;
    m_dataCapacity = used;
    m_dataUsed = used;
    return CC_OK;
}
