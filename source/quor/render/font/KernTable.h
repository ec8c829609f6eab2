// A face's TrueType kern table, read through Font::getTable in both of its forms: the
// Microsoft one (version 0) and the Apple one (version 1.0). Only format-0 subtables hold
// pairs. Built once per face and read-only afterwards, so look-ups may run on several
// threads at once. The table's bytes stay with the face; the kern table keeps its pairs.
#ifndef QUOR_RENDER_FONT_KERNTABLE_H
#define QUOR_RENDER_FONT_KERNTABLE_H

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace quor {

class Font;
class FontInstance;

class KernTable {
public:
    // Big-endian reads that stop at the end of the table: a missing byte reads as 0 and the
    // position never passes the end.
    struct Reader {
        const uint8_t *bytes;
        uint32_t position;
        uint32_t end;
        // The pairs the subtables may still read: six bytes of the table each.
        uint32_t pairBudget = UINT32_MAX;

        uint16_t read16();
        uint32_t read32();
        void skip(uint32_t count);
        void seek(uint64_t to) { position = to < end ? uint32_t(to) : end; }
    };

    struct Subtable {
        uint32_t pairCount = 0;
        // left << 16 | right to the value in design units; null without pairs.
        std::unique_ptr<std::unordered_map<uint32_t, int16_t>> pairs;
        uint8_t format = 0;
        uint8_t horizontal = 0;
        uint8_t crossStream = 0;
        uint8_t override = 0;
    };

    // The face's kern table; null when it has none or none of its subtables has pairs.
    static KernTable *create(Font &font);
    // Fills the table from the bytes; true when some subtable has format 0. The subtable
    // count is capped by what the bytes can hold (six bytes a subtable header at least).
    static bool parse(uint32_t length, const uint8_t *bytes, KernTable &table);
    // Reads one subtable from the reader's position, which ends at the subtable's start
    // plus its declared length (a Microsoft length that wrapped past 64 KB: past its
    // pairs). A pair count that the table's bytes cannot hold is capped by them and by the
    // declared length.
    static void parseSubtable(Reader &reader, bool microsoft, Subtable &subtable);

    // True when a subtable holds the pair: the value of the first such subtable scaled to
    // the instance's size, with that subtable's override flag. Otherwise false, and the
    // outputs stay as they were.
    bool getKerning(uint16_t left, uint16_t right, float &value, uint8_t &flag, const FontInstance &instance) const;

    uint32_t getCount() const { return m_count; }
    const Subtable &getSubtable(uint32_t i) const { return m_subtables[i]; }

private:
    std::unique_ptr<Subtable[]> m_subtables;
    uint32_t m_count = 0;
};

}  // namespace quor

#endif
