/*
 * Keeps what a layout pass yields: properties with flags, and the heights of character runs. The
 * property map is sorted by id, starts in inline storage and moves to the heap as it grows;
 * merging folds one result into another, the other side winning for ids both hold. The run list
 * stores records only where heights were set, and collectRange fills the gaps from a default. Both
 * halves depend on order: the map's merges on rising ids, the list's walks on records in character
 * order.
 */
#include "render/container/LayoutResult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace quor {

// Layout results.

namespace {

// 0x01 and 0x04 taken from the other, 0x02, 0x10 and 0x20 added, 0x08 kept.
uint8_t mergedFlags(uint8_t ours, uint8_t theirs)
{
    // The later result decides whether the layout is incomplete or placed nothing, while a forced
    // break stays once set. With ours 0x03 and theirs 0x10 the result is 0x12.
    return static_cast<uint8_t>((ours & ~(LayoutResult::kIncomplete | LayoutResult::kNothingPlaced)) |
                                (theirs & (LayoutResult::kIncomplete | LayoutResult::kNothingPlaced)) |
                                (theirs & (LayoutResult::kForcedBreak | LayoutResult::kIgnoredItem | LayoutResult::kAborted)));
}

}  // namespace

void LayoutResult::PropertyMap::reserve(size_t count)
{
    if (count <= m_capacity) return;
    // Allocating first means that a failed allocation leaves the map as it was. The block is raw
    // memory, hence the placement new for each entry.
    value_type *block = static_cast<value_type *>(::operator new(count * sizeof(value_type)));
    for (size_t i = 0; i < m_size; ++i) {
        new (block + i) value_type(std::move(m_data[i]));
        m_data[i].~value_type();
    }
    // The inline storage is part of the object itself and must not reach operator delete.
    if (!isInline()) ::operator delete(m_data);
    m_data = block;
    m_capacity = count;
}

LayoutResult::PropertyMap::iterator LayoutResult::PropertyMap::insert(iterator position, value_type &&entry)
{
    // The index is taken before reserve, which may move the entries and leave `position` dangling.
    const size_t index = static_cast<size_t>(position - m_data);
    if (m_size == m_capacity) reserve(std::max<size_t>(4, m_capacity * 2));
    if (index == m_size) {
        new (m_data + m_size) value_type(std::move(entry));
    } else {
        // The slot past the end is raw memory, so the last entry is constructed there and the
        // others are move-assigned. Inserting at index 1 of 3 constructs entry 2 in slot 3, moves
        // entry 1 to slot 2 and assigns the new one to slot 1.
        new (m_data + m_size) value_type(std::move(m_data[m_size - 1]));
        std::move_backward(m_data + index, m_data + m_size - 1, m_data + m_size);
        m_data[index] = std::move(entry);
    }
    ++m_size;
    return m_data + index;
}

void LayoutResult::PropertyMap::release() noexcept
{
    clear();
    if (!isInline()) ::operator delete(m_data);
    // Going back to the inline storage leaves an empty map that can be filled again.
    m_data = inlineData();
    m_capacity = kInlineEntries;
}

void LayoutResult::PropertyMap::takeFrom(PropertyMap &other) noexcept
{
    // This map must be empty and own no heap block, since its pointer is overwritten without being
    // freed. A heap block simply changes owner.
    if (!other.isInline()) {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = other.inlineData();
        other.m_size = 0;
        other.m_capacity = kInlineEntries;
        return;
    }
    // Inline entries live inside the other object, so they have to be moved one by one; at most
    // kInlineEntries of them exist, so they fit without growing.
    for (size_t i = 0; i < other.m_size; ++i) new (m_data + i) value_type(std::move(other.m_data[i]));
    m_size = other.m_size;
    other.clear();
}

void LayoutResult::PropertyMap::assignFrom(const PropertyMap &other)
{
    if (other.empty() || &other == this) return;
    if (empty()) {
        append(other.begin(), other.end());
        return;
    }
    // Ids after ours (a parent gathering its children's results in order) are appended.
    if (other.m_data[0].first > m_data[m_size - 1].first) {
        append(other.begin(), other.end());
        return;
    }
    // A few entries are put in place one by one.
    if (other.size() <= 4) {
        for (const value_type &entry : other) (*this)[entry.first] = entry.second;
        return;
    }
    // Both in id order: one pass, the other's value kept for an id both hold.
    PropertyMap merged;
    // The sum of both sizes is an upper bound, so no pushBack below has to grow the block.
    merged.reserve(m_size + other.m_size);
    value_type *ours = begin();
    for (const value_type &entry : other) {
        // Ours 2, 5, 8 with the other's 1, 5, 6, 7, 9 gives 1, 2, 5, 6, 7, 8, 9, where 5 carries
        // the other's value.
        for (; ours != end() && ours->first < entry.first; ++ours) merged.pushBack(std::move(*ours));
        if (ours != end() && ours->first == entry.first) ++ours;
        merged.pushBack(value_type(entry));
    }
    for (; ours != end(); ++ours) merged.pushBack(std::move(*ours));
    *this = std::move(merged);
}

void LayoutResult::PropertyMap::assignFrom(PropertyMap &&other)
{
    if (&other == this) return;
    if (empty())
        *this = std::move(other);
    else if (!other.empty() && other.m_data[0].first > m_data[m_size - 1].first)
        // Ids after ours: the entries move to our end.
        append(std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
    else
        assignFrom(static_cast<const PropertyMap &>(other));
    // Appending through move iterators leaves moved-from entries behind; clearing makes the source
    // empty on every path except self-assignment.
    other.clear();
}

void LayoutResult::merge(const LayoutResult &other)
{
    properties.assignFrom(other.properties);
    flags = mergedFlags(flags, other.flags);
    value = other.value;
}

void LayoutResult::merge(LayoutResult &&other)
{
    // Into an empty result the entries move over without a copy.
    properties.assignFrom(std::move(other.properties));
    // Only the properties were moved out, so the other's flags and value can still be read here.
    flags = mergedFlags(flags, other.flags);
    value = other.value;
}

void LayoutResult::clear()
{
    // The remaining flags, such as a forced break, and `value` survive a clear.
    flags &= static_cast<uint8_t>(~(kIncomplete | kNothingPlaced));
    properties.clear();
}

const int32_t *LayoutResult::getIntProperty(quorsdk::SymbolID id) const
{
    if (static_cast<int32_t>(id) <= 0) return nullptr;
    auto it = properties.find(id);
    // A property of another kind counts as absent. The pointer returned below points into the map
    // and must not be kept across a change to it.
    if (it == properties.end() || it->second.kind != Value::kWord) return nullptr;
    return &it->second.word;
}

void LayoutResult::setProperty(quorsdk::SymbolID id, int32_t word, bool condition)
{
    if (!condition) return;
    Value &v = properties[id];
    // Starting from a fresh Value drops a wide or byte payload stored earlier under the same id.
    v = Value();
    v.word = word;
}

void LayoutResult::setWideProperty(quorsdk::SymbolID id, int64_t wide, bool condition)
{
    if (!condition) return;
    Value &v = properties[id];
    v = Value();
    v.kind = Value::kWide;
    v.wide = wide;
}

void LayoutResult::setBytesProperty(quorsdk::SymbolID id, const uint8_t *bytes, size_t length)
{
    Value &v = properties[id];
    v = Value();
    v.kind = Value::kBytes;
    // A null pointer still stores the property, with no bytes, whatever the length says.
    if (bytes) v.bytes.assign(bytes, bytes + length);
}

size_t LayoutResult::getByteSize(const std::vector<quorsdk::SymbolID> &excluded) const
{
    // Counts payloads only, without ids or map overhead: a word, a wide value and 10 bytes make
    // 22.
    size_t total = 0;
    for (const auto &entry : properties) {
        if (std::find(excluded.begin(), excluded.end(), entry.first) != excluded.end()) continue;
        switch (entry.second.kind) {
        case Value::kWord: total += 4; break;
        case Value::kWide: total += 8; break;
        case Value::kBytes: total += entry.second.bytes.size(); break;
        }
    }
    return total;
}

bool isNothingFitted(const LayoutResult &result)
{
    return result.hasFlag(LayoutResult::kNothingPlaced) || result.isEmpty();
}

// Run heights.

namespace {

// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t roundHalfAway(double value) { return static_cast<int32_t>(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5)); }

}  // namespace

void RunHeightInfo::merge(const RunHeightInfo &other)
{
    ascent = std::max(ascent, other.ascent);
    // Descent is negative below the baseline, so the minimum is the deepest one.
    descent = std::min(descent, other.descent);
    xHeight = std::max(xHeight, other.xHeight);
    lineHeight = std::max(lineHeight, other.lineHeight);
    auxHeight = std::max(auxHeight, other.auxHeight);
    fitsFont = fitsFont && other.fitsFont;
    // The line must hold the merged extent, which can exceed that of either run. Ascent 11.5 with
    // descent -4 gives 15.5001, rounded to 16.
    if (fitsFont) lineHeight = std::max(lineHeight, roundHalfAway(static_cast<double>(ascent) - descent + 0.0001));
}

void RunHeightInfo::assignMetrics(const RunHeightInfo &other)
{
    int32_t first = firstChar, last = lastChar;
    *this = other;
    firstChar = first;
    lastChar = last;
}

bool RunHeightInfo::sameMetrics(const RunHeightInfo &other) const
{
    // The character range and auxHeight are not compared, so appendRange can join records that
    // differ only there.
    return ascent == other.ascent && descent == other.descent && xHeight == other.xHeight &&
           lineHeight == other.lineHeight && baselineStyle == other.baselineStyle && fitsFont == other.fitsFont &&
           inlineObject == other.inlineObject;
}

void RunHeightList::appendRange(int32_t first, int32_t last, const RunHeightInfo &metrics)
{
    if (last < first) return;
    RunHeightInfo record = metrics;
    record.firstChar = first;
    record.lastChar = last;
    if (!m_records.empty()) {
        // Only the last record is examined, so ranges should arrive in rising order. With equal
        // metrics, 5..9 after 0..4 extends it to 0..9; the 64-bit sum avoids overflow at
        // INT32_MAX.
        RunHeightInfo &back = m_records.back();
        // Contiguous with the same metrics: one record.
        if (back.sameMetrics(metrics) && static_cast<int64_t>(back.lastChar) + 1 >= first && back.firstChar <= first) {
            back.lastChar = std::max(back.lastChar, last);
            return;
        }
        // An overlap gives the characters to the newer metrics.
        if (back.lastChar >= first) {
            // A last record 0..9 followed by 6..12 is cut to 0..5; one that starts at or after the
            // new range is dropped whole.
            if (back.firstChar < first)
                back.lastChar = first - 1;
            else
                m_records.pop_back();
            m_records.push_back(record);
            return;
        }
    }
    // Default metrics need no record, because collectRange treats a gap as the default.
    if (metrics.sameMetrics(m_default)) return;
    m_records.push_back(record);
}

int32_t RunHeightList::collectRange(RunHeightInfo &out, int32_t first, int32_t last, bool stopAtInline) const
{
    out.reset();
    out.firstChar = first;
    out.lastChar = last;
    // The default is merged once however many gaps there are.
    bool defaultMerged = false;
    auto mergeDefault = [&] {
        if (defaultMerged) return;
        out.merge(m_default);
        defaultMerged = true;
    };
    int64_t cursor = first;
    int32_t covered = last;
    for (const RunHeightInfo &record : m_records) {
        if (record.lastChar < first) continue;
        if (record.firstChar > last) break;
        if (record.firstChar > cursor) mergeDefault();
        // An inline object is then measured as ordinary default text, so its own height does not
        // count.
        if (stopAtInline && record.inlineObject)
            mergeDefault();
        else
            out.merge(record);
        // For 0..9 over records 2..4 and 7..12, the gaps at 0 and 5 bring in the default, and the
        // result is 13, just past the last record touched. The 64-bit cursor can step beyond
        // INT32_MAX.
        cursor = std::max<int64_t>(cursor, static_cast<int64_t>(record.lastChar) + 1);
        covered = std::max(covered, record.lastChar);
    }
    if (cursor <= last) mergeDefault();
    return covered < INT32_MAX ? covered + 1 : INT32_MAX;
}

void RunHeightList::replaceRange(int32_t first, int32_t last, const RunHeightInfo &metrics)
{
    if (last < first) return;
    std::vector<RunHeightInfo> kept;
    // The new record plus one old record split in two adds at most two.
    kept.reserve(m_records.size() + 2);
    RunHeightInfo record = metrics;
    record.firstChar = first;
    record.lastChar = last;
    bool placed = false;
    for (const RunHeightInfo &old : m_records) {
        if (old.lastChar < first) {
            kept.push_back(old);
            continue;
        }
        if (old.firstChar < first) {
            kept.push_back(old);
            kept.back().lastChar = first - 1;
        }
        // The new record goes in once, after the part of an old record left before it and ahead of
        // what follows. Replacing 3..5 inside 0..9 gives 0..2, 3..5 and 6..9.
        if (!placed) {
            kept.push_back(record);
            placed = true;
        }
        if (old.lastChar > last) {
            kept.push_back(old);
            // The maximum leaves a record lying wholly after the range unchanged. `last + 1`
            // cannot overflow, since a larger lastChar exists.
            kept.back().firstChar = std::max(old.firstChar, last + 1);
        }
    }
    // No old record reached the range, so the new one belongs at the end.
    if (!placed) kept.push_back(record);
    m_records.swap(kept);
}

void RunHeightList::insertRecord(size_t index, const RunHeightInfo &record)
{
    // An index past the end appends; character order is left to the caller.
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_records.size())), record);
}

size_t RunHeightList::splitAt(size_t index, int32_t character)
{
    RunHeightInfo &record = m_records[index];
    if (character <= record.firstChar || character > record.lastChar) return index;
    RunHeightInfo tail = record;
    tail.firstChar = character;
    // Shortening has to come before the insert, which may reallocate the vector and invalidate
    // `record`.
    record.lastChar = character - 1;
    insertRecord(index + 1, tail);
    return index + 1;
}

void RunHeightList::setInlineHeight(int32_t character, quorsdk::SymbolID alignment, float height, bool keepAscent)
{
    double rounded = std::floor(static_cast<double>(height) + 0.0001 + 0.5);
    // Rejects infinities, NaN and huge heights before the cast to int32_t, which would be
    // undefined for them.
    if (!std::isfinite(rounded) || std::fabs(rounded) > 1e9) return;
    int32_t payload = static_cast<int32_t>(rounded);
    // With keepAscent the object is placed as if one unit high, while auxHeight still gets the
    // real rounded height.
    float h = keepAscent ? 1.0f : static_cast<float>(rounded);

    auto place = [&](RunHeightInfo &record) {
        record.auxHeight = payload;
        switch (alignment) {
        case quorsdk::kSym_center:
            record.ascent = (m_bottom - m_top) * 0.5f + h * 0.5f;
            record.descent = record.ascent - h;
            break;
        case quorsdk::kSym_text_top:
            record.ascent = m_top;
            record.descent = record.ascent - h;
            break;
        case quorsdk::kSym_text_bottom:
            // With m_bottom at -3 and h at 20, the ascent becomes 17.
            record.descent = m_bottom;
            record.ascent = record.descent + h;
            break;
        default:  // on the baseline
            record.ascent = h;
            record.descent = 0;
            break;
        }
        record.inlineObject = true;
    };

    size_t index = 0;
    while (index < m_records.size() && m_records[index].lastChar < character) ++index;
    if (index < m_records.size() && m_records[index].firstChar <= character) {
        // The same rounded height is already in place, so the record is not split again.
        if (m_records[index].auxHeight == payload && m_records[index].inlineObject) return;
        // Two splits isolate the character: 0..9 at character 4 becomes 0..3, 4..4 and 5..9. At
        // INT32_MAX nothing can follow, and adding one would overflow.
        index = splitAt(index, character);
        if (character < INT32_MAX) splitAt(index, character + 1);
        place(m_records[index]);
        return;
    }
    // The character lies in a gap, so its record starts from the default metrics; `index` is where
    // it keeps the list in order.
    RunHeightInfo record = m_default;
    record.firstChar = record.lastChar = character;
    place(record);
    insertRecord(index, record);
}

}  // namespace quor
