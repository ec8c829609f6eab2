// A face's TrueType kern table, read through Font::getTable.
#ifndef QUOR_RENDER_FONT_KERNTABLE_H
#define QUOR_RENDER_FONT_KERNTABLE_H

#include <cstdint>

namespace quor {

class Font;
class FontInstance;

class KernTable {
public:
    // The face's kern table; null when it has no usable one. No subtable reader exists yet,
    // so every face answers null.
    static KernTable *create(Font &font);
    ~KernTable() {}
    // Nonzero when the pair has a value: scaled to the instance, with its subtable's override
    // flag.
    int32_t getKerning(uint16_t left, uint16_t right, float &value, uint8_t &flag, const FontInstance &instance) const;
};

}  // namespace quor

#endif
