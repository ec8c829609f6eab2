// What a text content needs to find room among its columns, floats and knockout bands: the
// column flow's slot and box searches, and a float waiting to be placed.
#ifndef QUOR_RENDER_CONTAINER_TEXTPLACEMENT_H
#define QUOR_RENDER_CONTAINER_TEXTPLACEMENT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "render/container/LineSlot.h"
#include "render/container/QuorTransform.h"

namespace quor {

class Container;
struct LayoutResult;
class TextContent;
class __RenderPropertyList;
struct KnockoutBand;

// The column flow as the placement code asks it for room.
class TextFlowSlots {
public:
    virtual ~TextFlowSlots() {}
    // The slot at the top of the slot's column (the first one from 0) shifted down by the
    // added top, with the height; later columns when it does not fit, any height when forced.
    // Width 0: no room.
    virtual void slotAtColumnStart(__LineSlot &slot, float addedTop, float height, bool force) = 0;
    // The first slot of at least the wanted size, narrowed by the regions (may be null).
    virtual void findLineSlot(__LineSlot &slot, const std::vector<KnockoutBand> *regions, float wantWidth,
                              float wantHeight, bool stopWhenNarrow, bool stopWhenShort) = 0;
    // The rectangle of a box in the current column (or the next one); margins receives
    // {left, top, right, bottom} for a box narrower than a column.
    virtual Rectangle computeBoxRect(const __RenderPropertyList &box, bool nextColumn, bool &outsideColumns,
                                     float margins[4]) = 0;
    virtual bool columnHasLines(int32_t column) const = 0;
    virtual bool columnHasFootnotes(int32_t column) const = 0;
};

// A float carried into the content (from the previous page or from a line): it lays itself out
// in a box and then hands its container over.
class PendingFloat {
public:
    enum Code { kFailed = 0, kCarryOver = 1, kRetry = 2, kPlaced = 3 };

    virtual ~PendingFloat() {}
    virtual void prepare(TextContent &content) = 0;
    virtual __RenderPropertyList &getProperties() = 0;
    // One of Code.
    virtual int32_t layoutIn(const Rectangle &box) = 0;
    // Hands the float to the layout state's pending items for the next page.
    virtual void carryOver() = 0;
    virtual std::unique_ptr<Container> takeContainer() = 0;
    // What its layout placed, merged into the content's result once it is placed; null
    // when it reports nothing.
    virtual const LayoutResult *getResult() const { return nullptr; }
};

// The empty line slot: no room.
inline __LineSlot emptyLineSlot() { return __LineSlot(); }

// Normalised overlap of two boxes (negative sizes extend left or up), strict on every side.
bool boxesOverlap(const Rectangle &a, const Rectangle &b);

}  // namespace quor

#endif
