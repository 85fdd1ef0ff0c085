/*
 * Keeps the entries in one vector sorted by wcscmp; insertion and lookup are both binary searches,
 * so they must compare keys the same way.
 */
#include "CConfigTree.h"
#include <algorithm>
#include <cwchar>
#include <new>

namespace {

const wchar_t* KeyText(const Bstr& key)
{
    return key.Get() ? key.Get() : L"";
}

}  // namespace

bool CConfigTree::Insert(const wchar_t* key, VARIANT* value)
{
    if (!key) key = L"";
    Entry entry;
    entry.key = Bstr(key);
    if (!entry.key) return false;
    // After every equal key: equal keys keep their insertion order.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), key,
                               [](const wchar_t* k, const Entry& e) { return wcscmp(k, KeyText(e.key)) < 0; });
    try {
        auto placed = m_entries.insert(at, std::move(entry));
        placed->value = *value;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The entry now owns whatever the shallow copy points to, so the caller's VARIANT is reset
    // without VariantClear, which would free it under the entry.
    VariantInit(value);
    return true;
}

const CConfigTree::Entry* CConfigTree::Find(const wchar_t* key) const
{
    if (!key) key = L"";
    // With keys a, b, b, c, a search for b stops at index 1, the older b; Insert would put another
    // at index 3.
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const Entry& e, const wchar_t* k) { return wcscmp(KeyText(e.key), k) < 0; });
    if (at == m_entries.end() || wcscmp(KeyText(at->key), key) != 0) return nullptr;
    return &*at;
}

CConfigTree::Entry* CConfigTree::Find(const wchar_t* key)
{
    return const_cast<Entry*>(static_cast<const CConfigTree*>(this)->Find(key));
}
