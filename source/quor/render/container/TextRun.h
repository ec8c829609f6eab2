// A stretch of one paragraph's characters in one style: what line layout reads of it.
#ifndef QUOR_RENDER_CONTAINER_TEXTRUN_H
#define QUOR_RENDER_CONTAINER_TEXTRUN_H

#include <cstdint>

#include "render/property/RenderPropertyList.h"

namespace quor {

struct TextRun {
    // Shared by copies of the run.
    RenderPropertyListPtr style;
    // Vertical shift of the run's baseline in device units.
    float baselineShift = 0;
    // Characters and glyphs of the paragraph, both inclusive; glyphs -1 while unknown.
    int32_t firstChar = 0;
    int32_t lastChar = -1;
    int32_t firstGlyph = -1;
    int32_t lastGlyph = -1;
    // -1 unresolved, 0 text, 1 inline box.
    int32_t kind = -1;

    bool hasGlyphs() const { return firstGlyph >= 0 && lastGlyph >= firstGlyph; }
    int64_t charCount() const { return static_cast<int64_t>(lastChar) - firstChar + 1; }
};

}  // namespace quor

#endif
