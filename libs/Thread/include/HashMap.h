// The SDK's hash map of 32-bit keys: lookups by key through a hash index, iteration in the
// order the keys were first inserted.
#ifndef QUORSDK_HASHMAP_H
#define QUORSDK_HASHMAP_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SDKMemory.h"

namespace quorsdk {

template <class K, class V>
class HashMap {
public:
    QUORSDK_DECLARE_ALLOCATION
    typedef std::pair<K, V> Entry;
    typedef typename std::vector<Entry>::iterator iterator;
    typedef typename std::vector<Entry>::const_iterator const_iterator;

    // The value of the key; null when absent.
    V *find(const K &key)
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    const V *find(const K &key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    bool contains(const K &key) const { return m_index.count(key) != 0; }

    // Adds the entry unless the key is present (the entry in place is kept): true when added.
    bool insert(const K &key, const V &value)
    {
        if (m_index.count(key)) return false;
        m_entries.emplace_back(key, value);
        m_index.emplace(key, m_entries.size() - 1);
        return true;
    }
    // The value of the key, a default one added when absent.
    V &operator[](const K &key)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) return m_entries[it->second].second;
        m_entries.emplace_back(key, V());
        m_index.emplace(key, m_entries.size() - 1);
        return m_entries.back().second;
    }
    // Removes the key's entry; the others keep their order. False when absent.
    bool erase(const K &key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        std::size_t at = it->second;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
        m_index.erase(it);
        for (auto &slot : m_index)
            if (slot.second > at) --slot.second;
        return true;
    }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<K, std::size_t> m_index;
};

}  // namespace quorsdk

#endif
