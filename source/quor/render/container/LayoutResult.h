// What a container's layout pass hands its parent (flag bits and values by symbol id), and
// the per-line list of character ranges with their height metrics that text layout builds.
#ifndef QUOR_RENDER_CONTAINER_LAYOUTRESULT_H
#define QUOR_RENDER_CONTAINER_LAYOUTRESULT_H

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "UlxSymbols.h"

namespace quor {

struct LayoutResult {
    // Flag bits.
    enum : uint8_t {
        kIncomplete = 0x01,    // continues on a later page
        kForcedBreak = 0x02,   // break_before or break_after always
        kNothingPlaced = 0x04, // the parent moves the content whole to the next page
        kTextMarker = 0x08,    // a text structure or none; merges leave it alone
        kIgnoredItem = 0x10,   // an item with ignore was skipped
        kAborted = 0x20,       // the layout state aborted the pass
    };

    // A value of the map: a 32-bit word, an eight-byte value or owned bytes.
    struct Value {
        enum Kind : uint8_t { kWord, kWide, kBytes } kind = kWord;
        int32_t word = 0;
        int64_t wide = 0;
        std::vector<uint8_t> bytes;
    };
    // The values by id, kept in id order in one array: a pass hands up a few entries, and
    // parents merge whole results, so entries are found by a binary search instead of
    // being allocated one by one. The first two entries live in the map itself, so that the
    // result of a leaf allocates nothing.
    class PropertyMap {
    public:
        typedef std::pair<quorsdk::SymbolID, Value> value_type;
        typedef value_type *iterator;
        typedef const value_type *const_iterator;

        PropertyMap() noexcept {}
        PropertyMap(const PropertyMap &other) { append(other.begin(), other.end()); }
        PropertyMap(PropertyMap &&other) noexcept { takeFrom(other); }
        PropertyMap &operator=(const PropertyMap &other)
        {
            if (this != &other) {
                clear();
                append(other.begin(), other.end());
            }
            return *this;
        }
        PropertyMap &operator=(PropertyMap &&other) noexcept
        {
            if (this != &other) {
                release();
                takeFrom(other);
            }
            return *this;
        }
        ~PropertyMap() { release(); }

        iterator begin() { return m_data; }
        iterator end() { return m_data + m_size; }
        const_iterator begin() const { return m_data; }
        const_iterator end() const { return m_data + m_size; }
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        // The block is kept for the next entries.
        void clear() noexcept
        {
            for (size_t i = 0; i < m_size; ++i) m_data[i].~value_type();
            m_size = 0;
        }
        iterator find(quorsdk::SymbolID id)
        {
            iterator it = lowerBound(id);
            return it != end() && it->first == id ? it : end();
        }
        const_iterator find(quorsdk::SymbolID id) const { return const_cast<PropertyMap *>(this)->find(id); }
        size_t count(quorsdk::SymbolID id) const { return find(id) != end() ? 1 : 0; }
        size_t erase(quorsdk::SymbolID id)
        {
            iterator it = find(id);
            if (it == end()) return 0;
            std::move(it + 1, end(), it);
            m_data[--m_size].~value_type();
            return 1;
        }
        // The value of the id, a new default one when absent.
        Value &operator[](quorsdk::SymbolID id)
        {
            iterator it = lowerBound(id);
            if (it == end() || it->first != id) it = insert(it, value_type(id, Value()));
            return it->second;
        }
        // The other's entries replace ours; the moving form leaves the other empty.
        void assignFrom(const PropertyMap &other);
        void assignFrom(PropertyMap &&other);

    private:
        static const size_t kInlineEntries = 2;

        value_type *inlineData() { return reinterpret_cast<value_type *>(m_inline); }
        bool isInline() const { return m_data == reinterpret_cast<const value_type *>(m_inline); }
        iterator lowerBound(quorsdk::SymbolID id)
        {
            // Ids mostly arrive in order: the last entry is tried first.
            if (m_size == 0 || m_data[m_size - 1].first < id) return end();
            return std::lower_bound(begin(), end(), id,
                                    [](const value_type &entry, quorsdk::SymbolID key) { return entry.first < key; });
        }
        // Room for that many entries; the entries move to a new block when it grows.
        void reserve(size_t count);
        iterator insert(iterator position, value_type &&entry);
        template <class It>
        void append(It first, It last)
        {
            const size_t needed = m_size + static_cast<size_t>(last - first);
            if (needed > m_capacity) reserve(std::max(needed, m_capacity * 2));
            for (; first != last; ++first) new (m_data + m_size++) value_type(*first);
        }
        void pushBack(value_type &&entry)
        {
            if (m_size == m_capacity) reserve(m_capacity * 2);
            new (m_data + m_size++) value_type(std::move(entry));
        }
        // Empties the map and gives its block back; the map is inline again.
        void release() noexcept;
        // Takes the other's entries (its block when it has one of its own) into this empty
        // inline map; the other is left empty.
        void takeFrom(PropertyMap &other) noexcept;

        value_type *m_data = reinterpret_cast<value_type *>(m_inline);
        size_t m_size = 0;
        size_t m_capacity = kInlineEntries;
        alignas(value_type) unsigned char m_inline[kInlineEntries * sizeof(value_type)];
    };

    PropertyMap properties;
    int32_t value = 0;
    uint8_t flags = 0;

    // The other's entries replace ours; 0x01 and 0x04 taken from it, 0x02, 0x10 and 0x20
    // added, 0x08 kept; the int taken.
    void merge(const LayoutResult &other);
    // The same, the other's entries moved over rather than copied; its map is left empty.
    void merge(LayoutResult &&other);
    // Clears 0x01 and 0x04 and empties the map.
    void clear();
    // As a new result (no flags, no entries, value 0); the map keeps its block.
    void reset() noexcept
    {
        properties.clear();
        value = 0;
        flags = 0;
    }
    bool isEmpty() const { return properties.empty(); }
    bool hasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    void setFlag(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    // The stored word; null for an id of 0 or less, an absent id and a value of another kind.
    const int32_t *getIntProperty(quorsdk::SymbolID id) const;
    // Store when the condition holds.
    void setProperty(quorsdk::SymbolID id, int32_t word, bool condition = true);
    void setWideProperty(quorsdk::SymbolID id, int64_t wide, bool condition = true);
    void setBytesProperty(quorsdk::SymbolID id, const uint8_t *bytes, size_t length);
    // The bytes the values hold (4 a word, 8 a wide value, the length of bytes), without
    // the excluded ids.
    size_t getByteSize(const std::vector<quorsdk::SymbolID> &excluded) const;
};

// Nothing was placed: bit 0x04 or an empty map.
bool isNothingFitted(const LayoutResult &result);

// Vertical metrics of a run or a range of runs. Descent is 0 or negative (below the
// baseline).
struct RunHeightInfo {
    float ascent = 0;
    float descent = 0;
    float xHeight = 0;
    int32_t firstChar = 0;
    int32_t lastChar = 0;  // inclusive
    int32_t lineHeight = 0;  // whole device pixels
    // The inline object height the list records (whole pixels).
    int32_t auxHeight = 0;
    quorsdk::SymbolID baselineStyle = quorsdk::kSym_normal;
    bool fitsFont = true;
    // The record of one inline object.
    bool inlineObject = false;

    // Ascent, x-height, line height and aux height the larger, descent the smaller, fitsFont
    // and-ed; a line height that fits the font grows to the rounded ascent - descent.
    void merge(const RunHeightInfo &other);
    // Every field but the range.
    void assignMetrics(const RunHeightInfo &other);
    // Same metrics for the list's merging: heights, line height, baseline and fit.
    bool sameMetrics(const RunHeightInfo &other) const;
    // The neutral start of a merge.
    void reset() { *this = RunHeightInfo(); }
};

// The height records of one line by character range, kept in order, with the default
// record for characters no record covers.
class RunHeightList {
public:
    void setDefault(const RunHeightInfo &entry) { m_default = entry; }
    const RunHeightInfo &getDefault() const { return m_default; }
    void setTop(float top) { m_top = top; }
    void setBottom(float bottom) { m_bottom = bottom; }
    const std::vector<RunHeightInfo> &records() const { return m_records; }
    void clear() { m_records.clear(); }

    // Adds metrics for first..last: extends the last record when its metrics are the same,
    // else appends a record unless they equal the default.
    void appendRange(int32_t first, int32_t last, const RunHeightInfo &metrics);
    // Merges into out the records overlapping first..last and the default for the stretches
    // none covers; with stopAtInline an inline object adds the default instead. Answers the
    // character after the last one covered.
    int32_t collectRange(RunHeightInfo &out, int32_t first, int32_t last, bool stopAtInline) const;
    // Gives the character a record of its own for an inline object of the height (rounded),
    // placed by the alignment: center, text_top or text_bottom of the line, else on the
    // baseline. keepAscent: the metrics take a height of 1, the record keeps the height.
    void setInlineHeight(int32_t character, quorsdk::SymbolID alignment, float height, bool keepAscent);

    // Gives first..last the metrics in a record of their own, cutting the records that
    // overlap them.
    void replaceRange(int32_t first, int32_t last, const RunHeightInfo &metrics);
    // Inserts a record at the position, moving the rest.
    void insertRecord(size_t index, const RunHeightInfo &record);
    // Splits the record at the index before the character; answers the index of the part
    // that starts at the character.
    size_t splitAt(size_t index, int32_t character);

private:
    std::vector<RunHeightInfo> m_records;
    RunHeightInfo m_default;
    float m_top = 0;
    float m_bottom = 0;
};

}  // namespace quor

#endif
