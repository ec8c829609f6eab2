// What a paragraph record resolves of its paragraph's formatting, in device units, and the
// extent of its text node; the text layout reads them as it fills and builds lines.
#ifndef QUOR_RENDER_CONTAINER_PARAGRAPHFORMATTING_H
#define QUOR_RENDER_CONTAINER_PARAGRAPHFORMATTING_H

#include <cstdint>

#include "UlxSymbols.h"

namespace quor {

struct ParagraphFormatting {
    float textIndent = 0;
    float leftInset = 0;
    float rightInset = 0;
    float spaceBefore = 0;
    float spaceAfter = 0;
    int32_t dropcapChars = 0;
    int32_t dropcapLines = 0;
    // Null until resolved; null alignment means the style's text_alignment.
    quorsdk::SymbolID alignment = quorsdk::kSym_null;
    quorsdk::SymbolID alignmentLast = quorsdk::kSym_null;
    int32_t keepFlags = 0xF0000;
    // The paragraph's font is the view settings' font.
    bool usesViewFont = false;
    // The offset of the text node's first character in the paragraph, and whether the node
    // holds the whole paragraph.
    int32_t baseOffset = 0;
    bool textComplete = true;
};

}  // namespace quor

#endif
