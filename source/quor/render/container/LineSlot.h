// The room for the next line of a text content, as the paragraph engine and the text flow
// exchange it. A width of 0 means that there is no room.
#ifndef QUOR_RENDER_CONTAINER_LINESLOT_H
#define QUOR_RENDER_CONTAINER_LINESLOT_H

#include <cstdint>

namespace quor {

struct __LineSlot {
    float x = 0;
    float y = 100000.0f;
    float width = 0;
    float height = 1.0f;
    // Cleared when the flow finds a slot.
    int32_t foundWord = 0;
    int32_t spareWord = 0;
    // Added to the top of the first column tried.
    int32_t extraTop = 0;
    // The width knockout regions took away on each side.
    float leftIntrusion = 0;
    float rightIntrusion = 0;
    // The column; negative: start from the flow's current column.
    int32_t column = -1;
    // A knockout region narrowed the slot.
    uint8_t intruded = 0;
    // Set by the caller on the first line of a footnote.
    uint8_t footnoteStart = 0;
    // Copied to the line unchanged.
    uint8_t lineFlag = 0;
    // Unused: the slot is a whole number of 16-byte blocks, which copies move without overlap.
    uint8_t reserved[5] = {};
};

}  // namespace quor

#endif
