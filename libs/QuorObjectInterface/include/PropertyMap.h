// The local properties of a property list: (symbol id, value) pairs kept sorted by id in one
// block. Lists hold a few dozen entries at most, so one block and a short search cost less
// than a node per entry and a bucket array. Iteration runs in ascending id order.
// Inserting or erasing an entry invalidates iterators and references into the map; the key
// of an entry must not be changed through an iterator.
// Beside the block, a 64-bit mask has a bit set for every id held (by its low six bits, so
// ids can share a bit): a look-up of an id whose bit is clear answers "missing" without
// reading the block, which is what most look-ups along a chain of lists find.
#ifndef QUORSDK_PROPERTYMAP_H
#define QUORSDK_PROPERTYMAP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "PropertyValue.h"
#include "SDKMemory.h"
#include "UlxSymbols.h"

namespace quorsdk {

class PropertyMap {
public:
    typedef SymbolID key_type;
    typedef PropertyValue mapped_type;
    typedef std::pair<SymbolID, PropertyValue> value_type;
    typedef Vector<value_type> Storage;
    typedef Storage::iterator iterator;
    typedef Storage::const_iterator const_iterator;
    typedef std::size_t size_type;

    PropertyMap() noexcept {}

    iterator begin() noexcept { return m_entries.begin(); }
    iterator end() noexcept { return m_entries.end(); }
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    const_iterator cbegin() const noexcept { return m_entries.cbegin(); }
    const_iterator cend() const noexcept { return m_entries.cend(); }

    bool empty() const noexcept { return m_entries.empty(); }
    size_type size() const noexcept { return m_entries.size(); }
    size_type capacity() const noexcept { return m_entries.capacity(); }
    // The block is kept for the next entries.
    void clear() noexcept
    {
        m_entries.clear();
        m_held = 0;
    }
    void reserve(size_type count) { m_entries.reserve(count); }
    void swap(PropertyMap &other) noexcept
    {
        m_entries.swap(other.m_entries);
        std::swap(m_held, other.m_held);
    }

    iterator find(SymbolID id)
    {
        if (!(m_held & bitOf(id))) return m_entries.end();
        iterator it = lowerBound(m_entries.begin(), m_entries.end(), id);
        return it != m_entries.end() && it->first == id ? it : m_entries.end();
    }
    const_iterator find(SymbolID id) const
    {
        if (!(m_held & bitOf(id))) return m_entries.end();
        const_iterator it = lowerBound(m_entries.begin(), m_entries.end(), id);
        return it != m_entries.end() && it->first == id ? it : m_entries.end();
    }
    size_type count(SymbolID id) const { return find(id) != end() ? 1 : 0; }
    bool contains(SymbolID id) const { return find(id) != end(); }

    // The value of the id, an unset value inserted first when the id is missing.
    PropertyValue &operator[](SymbolID id) { return tryEmplace(id).first->second; }

    // Inserts when the id is missing; the value is built only then. The bool: inserted.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(SymbolID id, Args &&... args)
    {
        return tryEmplace(id, std::forward<Args>(args)...);
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(SymbolID id, Args &&... args)
    {
        return tryEmplace(id, std::forward<Args>(args)...);
    }
    std::pair<iterator, bool> insert(const value_type &entry) { return tryEmplace(entry.first, entry.second); }
    std::pair<iterator, bool> insert(value_type &&entry) { return tryEmplace(entry.first, std::move(entry.second)); }
    std::pair<iterator, bool> insert_or_assign(SymbolID id, const PropertyValue &value)
    {
        std::pair<iterator, bool> result = tryEmplace(id, value);
        if (!result.second) result.first->second = value;
        return result;
    }

    // An erased id's bit stays set until the map is emptied: it may be shared.
    iterator erase(const_iterator position)
    {
        iterator next = m_entries.erase(position);
        if (m_entries.empty()) m_held = 0;
        return next;
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        iterator next = m_entries.erase(first, last);
        if (m_entries.empty()) m_held = 0;
        return next;
    }
    size_type erase(SymbolID id)
    {
        iterator it = find(id);
        if (it == m_entries.end()) return 0;
        erase(it);
        return 1;
    }

    bool operator==(const PropertyMap &other) const { return m_entries == other.m_entries; }
    bool operator!=(const PropertyMap &other) const { return !(*this == other); }

private:
    // Up to this many entries the ids are walked; a longer block is bisected.
    static constexpr std::ptrdiff_t kWalkedEntries = 16;
    // The first block a list gets, in entries.
    static constexpr size_type kFirstCapacity = 4;

    static uint64_t bitOf(SymbolID id) noexcept { return uint64_t(1) << (static_cast<uint32_t>(id) & 63); }

    // The first entry whose id is not below the given one.
    template <class It>
    static It lowerBound(It first, It last, SymbolID id)
    {
        if (first == last || (last - 1)->first < id) return last;
        if (last - first <= kWalkedEntries) {
            while (first->first < id) ++first;
            return first;
        }
        return std::lower_bound(first, last, id, [](const value_type &entry, SymbolID key) { return entry.first < key; });
    }

    template <class... Args>
    std::pair<iterator, bool> tryEmplace(SymbolID id, Args &&... args)
    {
        iterator it = lowerBound(m_entries.begin(), m_entries.end(), id);
        if (it != m_entries.end() && it->first == id) return std::make_pair(it, false);
        // Built before the block may move: the arguments can refer to an entry.
        PropertyValue value(std::forward<Args>(args)...);
        std::ptrdiff_t index = it - m_entries.begin();
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(std::max(kFirstCapacity, m_entries.size() * 2));
        it = m_entries.emplace(m_entries.begin() + index, id, std::move(value));
        m_held |= bitOf(id);
        return std::make_pair(it, true);
    }

    Storage m_entries;
    uint64_t m_held = 0;
};

inline void swap(PropertyMap &a, PropertyMap &b) noexcept { a.swap(b); }

}  // namespace quorsdk

#endif
