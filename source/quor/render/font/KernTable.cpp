#include "render/font/KernTable.h"

#include <algorithm>
#include <new>

#include "render/font/Font.h"

namespace quor {

namespace {

constexpr uint32_t kKernTag = Font::makeTag('k', 'e', 'r', 'n');
// The smallest subtable header (the Microsoft form's version, length and coverage).
constexpr uint32_t kMinSubtableBytes = 6;
// The format-0 body: the pair count and three search fields, then six bytes a pair.
constexpr uint32_t kPairHeaderBytes = 8;
constexpr uint32_t kPairBytes = 6;

}  // namespace

uint16_t KernTable::Reader::read16()
{
    uint16_t value = 0;
    for (int i = 0; i < 2; ++i) {
        value = uint16_t(value << 8);
        if (position < end) value = uint16_t(value | bytes[position++]);
    }
    return value;
}

uint32_t KernTable::Reader::read32()
{
    uint32_t high = read16();
    return high << 16 | read16();
}

void KernTable::Reader::skip(uint32_t count) { seek(uint64_t(position) + count); }

KernTable *KernTable::create(Font &font)
{
    try {
        uint32_t length = 0;
        if (!font.hasTable(kKernTag)) return nullptr;
        const void *bytes = font.getTable(kKernTag, length);
        if (!bytes) return nullptr;
        std::unique_ptr<KernTable> table(new (std::nothrow) KernTable);
        if (!table || !parse(length, static_cast<const uint8_t *>(bytes), *table)) return nullptr;
        return table.release();
    } catch (const std::bad_alloc &) {
        // The face goes without kerning rather than failing its layout.
        return nullptr;
    }
}

bool KernTable::parse(uint32_t length, const uint8_t *bytes, KernTable &table)
{
    if (!bytes || length == 0) return false;
    Reader reader{bytes, 0, length, length / kPairBytes};
    bool microsoft;
    uint32_t count;
    uint16_t version = reader.read16();
    if (version == 0) {
        microsoft = true;
        count = reader.read16();
    } else if (version == 1 && reader.read16() == 0) {
        microsoft = false;
        count = reader.read32();
    } else {
        // Version 2 and up, and a 1 not followed by 0, are no form this reads.
        return false;
    }
    // The count comes from the file: what the bytes cannot hold is not allocated.
    if (count > length / kMinSubtableBytes) count = length / kMinSubtableBytes;
    if (count == 0) return false;
    table.m_subtables.reset(new (std::nothrow) Subtable[count]);
    if (!table.m_subtables) return false;
    table.m_count = count;
    bool hasPairs = false;
    for (uint32_t i = 0; i < count; ++i) {
        parseSubtable(reader, microsoft, table.m_subtables[i]);
        if (table.m_subtables[i].format == 0) hasPairs = true;
    }
    return hasPairs;
}

void KernTable::parseSubtable(Reader &reader, bool microsoft, Subtable &subtable)
{
    const uint32_t start = reader.position;
    subtable = Subtable();
    uint64_t length;
    if (microsoft) {
        reader.skip(2);
        length = reader.read16();
        uint16_t coverage = reader.read16();
        subtable.horizontal = coverage & 1;
        subtable.crossStream = (coverage >> 2) & 1;
        subtable.override = (coverage >> 3) & 1;
        subtable.format = 0;
    } else {
        length = reader.read32();
        uint16_t coverage = reader.read16();
        reader.skip(2);
        subtable.horizontal = (coverage & 0x8000) == 0;
        subtable.crossStream = (coverage >> 14) & 1;
        subtable.format = uint8_t(coverage & 0xFF);
    }
    if (length > 0 && subtable.format == 0) {
        const uint32_t header = reader.position - start + kPairHeaderBytes;
        uint32_t pairCount = reader.read16();
        reader.skip(6);
        const uint64_t available = reader.end - start;
        const uint64_t pairsEnd = header + uint64_t(kPairBytes) * pairCount;
        if (pairsEnd > available) {
            // More pairs than the table holds: they end with the table, and with the
            // declared length where that lies within it.
            const uint64_t room = std::min<uint64_t>(length, available);
            pairCount = uint32_t(room > header ? (room - header) / kPairBytes : 0);
        } else if (microsoft && length < pairsEnd && (pairsEnd - length) % 0x10000 == 0) {
            // Over 64 KB of pairs: the 16-bit length wrapped.
            length = pairsEnd;
        }
        // However the subtables overlap, together they hold no more pairs than the bytes.
        pairCount = std::min(pairCount, reader.pairBudget);
        reader.pairBudget -= pairCount;
        if (pairCount > 0) {
            subtable.pairs.reset(new std::unordered_map<uint32_t, int16_t>);
            subtable.pairCount = pairCount;
            subtable.pairs->reserve(pairCount);
            for (uint32_t i = 0; i < pairCount; ++i) {
                uint32_t left = reader.read16();
                uint32_t right = reader.read16();
                int16_t value = int16_t(reader.read16());
                subtable.pairs->emplace(left << 16 | right, value);
            }
        }
    }
    reader.seek(uint64_t(start) + length);
}

bool KernTable::getKerning(uint16_t left, uint16_t right, float &value, uint8_t &flag,
                           const FontInstance &instance) const
{
    const uint32_t key = uint32_t(left) << 16 | right;
    for (uint32_t i = 0; i < m_count; ++i) {
        const Subtable &subtable = m_subtables[i];
        if (subtable.pairCount == 0 || !subtable.pairs) continue;
        auto found = subtable.pairs->find(key);
        if (found == subtable.pairs->end()) continue;
        const Font *face = instance.getFont();
        int32_t unitsPerEm = face ? face->getUnitsPerEm() : 0;
        double scaled = unitsPerEm > 0 ? double(found->second) * double(instance.getFontSize()) / unitsPerEm : 0.0;
        value = float(scaled);
        flag = subtable.override == 1 ? 1 : 0;
        return true;
    }
    return false;
}

}  // namespace quor
