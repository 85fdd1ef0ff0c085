// Builds object records byte by byte, independently of the library's writer.
#pragma once
#include "CcObjectStream.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace records {

// Byte vectors are assembled from the bottom up: raw appends and fixed-width fields make headers
// and footers, Record puts a body between them, and ListBody nests a finished bag record inside a
// list's body. Everything is appended in stream order, so the order of the calls is the layout.
// The magic texts and the list's cursor values are taken as given, so a caller can also build
// malformed records.
inline void Append(std::vector<uint8_t>& v, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}

inline void Int32(std::vector<uint8_t>& v, int32_t x) { Append(v, &x, 4); }

// Shorter text is padded with zeros and longer text is cut; text of size bytes or more leaves no
// terminating zero.
inline void Field(std::vector<uint8_t>& v, const std::string& text, size_t size)
{
    std::vector<uint8_t> f(size, 0);
    std::memcpy(f.data(), text.data(), text.size() < size ? text.size() : size);
    v.insert(v.end(), f.begin(), f.end());
}

// The fields add up to 17 + 50 + 50 + 11 = 128 bytes. The default magic has 16 characters, so one
// zero ends it.
inline std::vector<uint8_t> Header(const std::string& cls, const std::string& name,
                                   const std::string& magic = "OST_OBJECTHEADER")
{
    std::vector<uint8_t> v;
    Field(v, magic, 17);
    Field(v, cls, 50);
    Field(v, name, 50);
    Field(v, "", 11);
    return v;
}

inline std::vector<uint8_t> Footer(const std::string& cls, const std::string& name,
                                   const std::string& magic = "OST_OBJECTFOOTER")
{
    std::vector<uint8_t> v;
    Field(v, magic, 17);
    Field(v, cls, 50);
    Field(v, name, 50);
    return v;
}

inline std::vector<uint8_t> Record(const std::string& cls, const std::string& name, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> v = Header(cls, name);
    v.insert(v.end(), body.begin(), body.end());
    std::vector<uint8_t> f = Footer(cls, name);
    v.insert(v.end(), f.begin(), f.end());
    return v;
}

// A bag body holding int items, in order.
inline std::vector<uint8_t> IntBagBody(const std::vector<std::pair<std::string, int32_t>>& items)
{
    std::vector<uint8_t> v;
    Int32(v, static_cast<int32_t>(items.size()));
    // Each entry takes 260 + 3 * 4 = 272 bytes. The values follow after the last entry, so an
    // offset counts from the start of the value block: item 2 gets 8.
    for (size_t i = 0; i < items.size(); ++i) {
        Field(v, items[i].first, 260);
        Int32(v, 0);                          // CC_PROP_INT
        Int32(v, static_cast<int32_t>(4 * i)); // offset
        Int32(v, 4);
    }
    Int32(v, static_cast<int32_t>(4 * items.size()));
    for (const auto& item : items) Int32(v, item.second);
    return v;
}

// The body of a list: its bag record with the four cursor items, then the
// member records given.
inline std::vector<uint8_t> ListBody(int32_t current, int32_t count, int32_t selected, int32_t owns,
                                     const std::vector<uint8_t>& members = {})
{
    std::vector<uint8_t> v = Record("CcPropertyBag", "",
                                    IntBagBody({{"CcList::iCurrentObject", current},
                                                {"CcList::iNumberOfObjects", count},
                                                {"CcList::iSelectedObject", selected},
                                                {"CcList::iDistructorFlag", owns}}));
    // The members go in as raw bytes; count is not compared with them.
    v.insert(v.end(), members.begin(), members.end());
    return v;
}

} // namespace records
