// The ordered map of a control configuration: property name to value,
// ascending by UTF-16 code unit (wcscmp). Equal keys may stand side by side;
// they keep the order in which they were inserted.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <vector>
#include "Bstr.h"

class CConfigTree {
public:
    struct Entry {
        Bstr key;
        VARIANT value;

        Entry() { VariantInit(&value); }
        ~Entry() { VariantClear(&value); }
        Entry(Entry&& o) noexcept : key(std::move(o.key)), value(o.value) { VariantInit(&o.value); }
        Entry& operator=(Entry&& o) noexcept
        {
            if (this != &o) {
                key = std::move(o.key);
                VariantClear(&value);
                value = o.value;
                VariantInit(&o.value);
            }
            return *this;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
    };

    // Inserts key with value, taking the value over (it is left VT_EMPTY);
    // never replaces an entry. False when memory runs out (value untouched).
    bool Insert(const wchar_t* key, VARIANT* value);
    // The first inserted entry of key, or null.
    Entry* Find(const wchar_t* key);
    const Entry* Find(const wchar_t* key) const;

    void Clear() { m_entries.clear(); }
    size_t Count() const { return m_entries.size(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
