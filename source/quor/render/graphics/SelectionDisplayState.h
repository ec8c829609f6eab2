// One self-contained picture of the reader's selection, as its handler publishes it to the
// drawer: a plain value, copied whole.
#ifndef QUOR_RENDER_GRAPHICS_SELECTIONDISPLAYSTATE_H
#define QUOR_RENDER_GRAPHICS_SELECTIONDISPLAYSTATE_H

#include <cstdint>
#include <vector>

#include "render/container/QuorTransform.h"
#include "render/structure/RectangleBands.h"

namespace quor {

struct SelectionDisplayState {
    // Set when handed to the drawer, cleared once drawn.
    bool published = false;
    bool loupeVisible = false;
    // Page coordinates, one per line piece; extents may be negative.
    std::vector<Rectangle> rects;
    // The rectangles that hold the selection's start and end (both 0 for a region).
    uint32_t startRectIndex = 0;
    uint32_t endRectIndex = 0;
    // Fill or line colour; outline colour of the squircle style.
    uint32_t color = 0x3F101010;
    uint32_t secondColor = 0;
    bool handlesShown = true;
    bool startHandleOnPage = false;
    bool endHandleOnPage = false;
    // 0 circular loupe, 1 rectangular, 2 none.
    int32_t loupeStyle = 2;
    // 0 highlight, 1 underline, 2 squircle.
    int32_t kind = 0;
    // Underline thickness or squircle corner size; 0 for a highlight.
    float lineWidth = 0;
    // The union of rects as disjoint rectangles, and its outline path (an absolute start
    // point per loop, then relative moves), the path only for an outlined style
    // (mergeRectangleRange's two results).
    std::vector<Rectangle> outline;
    std::vector<PathPoint> corners;
};

}  // namespace quor

#endif
