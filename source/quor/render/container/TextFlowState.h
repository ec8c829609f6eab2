// The column flow of a text content. During a layout pass the content lays out lines and
// boxes one after another; the flow says where each may go. It keeps a set of columns built
// from a column grid, records which lines, boxes and footnotes went into which column, closes
// a set of columns and opens a new one below when an item brings another grid, balances two
// columns, and at the end hands everything to the content as children, keeps the column
// rules and footnote separators to draw, and answers the height used.
//
// Lines, boxes and footnotes belong to the flow until finishPass hands them to the owner;
// what the flow still holds when a new pass starts or when it is destroyed is deleted. Used
// on the layout thread of its content only; no locks.
#ifndef QUOR_RENDER_CONTAINER_TEXTFLOWSTATE_H
#define QUOR_RENDER_CONTAINER_TEXTFLOWSTATE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PropertyList.h"
#include "UlxSymbols.h"
#include "render/container/ColumnGrid.h"
#include "render/container/LineSlot.h"
#include "render/container/QuorTransform.h"
#include "render/container/TextLine.h"
#include "render/container/TextPlacement.h"

namespace quorsdk {
class __PropertyList;
}

namespace quor {

class __AbstractCanvas;
class __RenderParagraph;
class __RenderPropertyList;
class Container;
class TextLine;
struct KnockoutBand;

// What the flow needs of the content it fills (the text content implements it).
class TextFlowOwner {
public:
    virtual ~TextFlowOwner() {}
    // The content itself: its properties, its parents and the parent of what the flow hands over.
    virtual Container &getFlowContainer() = 0;
    // The content box (the container's own content size, not the grid's width).
    virtual float getFlowContentWidth() const = 0;
    virtual float getFlowContentHeight() const = 0;
    // The smallest and largest flow index among the non-blank children handed over;
    // INT_MAX and -1 before any.
    virtual int32_t &smallestChildIndex() = 0;
    virtual int32_t &largestChildIndex() = 0;
    // Balance the columns at the end when the content does not set `column_balance` (it
    // continues a block of an earlier page).
    virtual bool getBalanceFlag() const = 0;
    // The resolved `footnote_spacing`.
    virtual float getFootnoteSpacing() = 0;
};

// A line or box and the index it will have among the owner's children.
struct __FlowEntry {
    Container *container = nullptr;
    int32_t index = 0;
};

typedef std::vector<__FlowEntry> FlowEntryList;

struct __FlowColumn {
    float x = 0;
    float width = 0;
    // The full height available.
    float height = 0;
    // The bottom lines may reach: the height less what footnotes take.
    float limit = 0;
    // The bottom of the last line or box placed.
    float used = 0;
    // Made on first use, so that a column in which no line was ever placed differs from one
    // whose lines were all taken away.
    std::unique_ptr<FlowEntryList> lines;
    std::unique_ptr<FlowEntryList> boxes;
    std::unique_ptr<FlowEntryList> footnotes;
};

// An empty area beside the columns.
struct __FlowArea {
    float x = 0;
    float width = 0;
    float height = 0;
    float limit = 0;
    float used = 0;
};

// A column rule or a footnote separator.
struct __FlowRule {
    PointF start;
    PointF end;
    uint32_t color = 0;
    quorsdk::SymbolID style = quorsdk::kSym_solid;
    float weight = 0;
};

// A salience code: the nominal cells a box asks for (value) and the side areas it asks for.
struct __Salience {
    uint32_t count = 0;
    uint32_t value = 0;
    uint32_t beforeLetter = 0;
    uint32_t afterLetter = 0;
};

// The box's `salience` code; false with an all-zero code when it is not a string or does not parse.
bool readSalience(const __RenderPropertyList &box, __Salience &out);

class __TextFlowState : public TextFlowSlots {
public:
    static constexpr size_t kNoSplit = static_cast<size_t>(-1);
    // A line keeps its column in a byte.
    static constexpr uint32_t kMaxColumns = 256;

    explicit __TextFlowState(TextFlowOwner *owner);
    ~__TextFlowState() override;
    __TextFlowState(const __TextFlowState &) = delete;
    __TextFlowState &operator=(const __TextFlowState &) = delete;

    // Starts a pass over the width; inFixedLayout from the owner and its ancestors' `layout`.
    void resetForPass(const RenderPropertyListPtr &properties, float width);
    // The same, in fixed layout.
    void resetForPassFixed(const RenderPropertyListPtr &properties, float width);
    // A new item of the flow: its grid, and new columns when there are none or its own
    // grid differs from theirs (the columns so far are then finished). The slot may be null.
    void beginItem(const quorsdk::__PropertyList &item, __LineSlot *slot);
    // Whether beginItem reads the item's list through its parents (it chooses a grid); when
    // it does not, beginItem changes nothing.
    bool readsItemParent(const quorsdk::__PropertyList &item) const
    {
        return m_columns.empty() || item.properties.contains(quorsdk::kSym_grid_system);
    }

    // The first column from the slot's (or the current) column with room for the wanted
    // size, narrowed by the regions (may be null); width and height 0 when none has room.
    void findLineSlot(__LineSlot &slot, const std::vector<KnockoutBand> *regions, float wantWidth,
                      float wantHeight, bool stopWhenNarrow, bool stopWhenShort) override;
    // A slot of the height at the top of the free part of the first column (from the slot's)
    // with room for it, or the first one tried with force.
    void slotAtColumnStart(__LineSlot &slot, float addedTop, float height, bool force) override;
    // Takes the line (flow-owned) into its column, as a footnote with the flag.
    void placeLine(TextLine *line, bool footnote, int32_t index);
    // Takes the box (flow-owned, non-null): floating boxes (flag bits 1, 2) add their
    // knockout regions to the regions (when given) and leave the column heights alone.
    void addBox(Container *box, int32_t flags, std::vector<KnockoutBand> *regions, int32_t index);
    // The rectangle a box may take: from its own `width`, else from the grid for the current
    // (or next) column, clipped to the side areas and columns it overlaps. outsideColumns is
    // cleared when the grid placed the box or it overlaps a column; margins ({left, top,
    // right, bottom}) gets what boxForColumn writes.
    Rectangle computeBoxRect(const __RenderPropertyList &box, bool nextColumn, bool &outsideColumns,
                             float margins[4]) override;
    // The rectangle of a box in a column of the current grid (all zero past the last column,
    // the margins then left alone). A box narrower than a column gets the gap as the margin
    // of its free side.
    Rectangle boxForColumn(uint32_t column, float margins[4], const __RenderPropertyList &box);
    // Inline: the text content asks it on every paragraph's first line.
    bool columnHasLines(int32_t column) const override
    {
        if (column < 0 || static_cast<size_t>(column) >= m_columns.size()) return false;
        const FlowEntryList *lines = m_columns[static_cast<size_t>(column)].lines.get();
        return lines && !lines->empty();
    }
    bool columnHasFootnotes(int32_t column) const override;
    // The last line of the column (null when none), handed back to the caller.
    TextLine *popLastLine(int32_t column);
    // The used height of the line's column grows by the delta, rounded.
    void shiftColumnUsed(float delta, const TextLine &line);
    // Deletes up to count trailing lines of the paragraph, stopping at another paragraph's
    // line; answers the characters they held.
    int32_t removeTrailingLines(int32_t count, __RenderParagraph *paragraph);
    // Hands lines, boxes and footnotes to the owner, adds the column rules; the height used.
    float finishPass();
    // How many of the entries the last finishPass gave the owner, counted back from its last,
    // have no property list.
    size_t getPlainHandedOver() const { return m_plainHandedOver; }
    // Balances two columns first when the content asks for it.
    float finishPassBalanced();
    void balanceColumns();
    // Moves the lines and boxes of the first column from their split points (kNoSplit: none)
    // to the front of the target column.
    void moveToSecondColumn(size_t lineSplit, size_t boxSplit, size_t target);
    void resetColumnLimits();
    void drawRules(__AbstractCanvas &canvas) const;
    // No dashed or dotted rule.
    bool rulesAreSolid() const;

    const __ColumnGrid &getCurrentGrid() const { return m_currentGrid; }
    const __ColumnGrid &getActiveGrid() const { return m_activeGrid; }
    const std::vector<__FlowColumn> &getColumns() const { return m_columns; }
    const __FlowArea &getLeftArea() const { return m_leftArea; }
    const __FlowArea &getRightArea() const { return m_rightArea; }
    const std::vector<__FlowRule> &getRules() const { return m_rules; }
    size_t getPendingCount() const { return m_pending.size(); }
    // The lines without a column and the boxes of the pass, not yet handed over.
    const FlowEntryList &getPendingEntries() const { return m_pending; }
    int32_t getCurrentColumn() const { return m_currentColumn; }
    bool isInFixedLayout() const { return m_inFixedLayout; }

protected:
    // Chooses the grid for the item (the grid is the current one: total width and properties set).
    virtual void selectGrid(__ColumnGrid &grid, const quorsdk::__PropertyList &item);

private:
    // placeLine for what the inline part does not take.
    void placeLineSlow(TextLine *line, bool footnote, int32_t index);
    void buildColumns(float used);
    void registerBox(const __FlowEntry &entry, bool heightsUntouched, bool closePassed);
    void placeFootnote(__FlowColumn &column, TextLine *line, int32_t index);
    void addFootnoteSeparator(const TextLine &footnote, float columnWidth);
    // Where finishPass hands the entries: the owner's container and its flow index bounds
    // (no owner: the entries are deleted).
    struct HandOverTarget {
        Container *owner = nullptr;
        int32_t *smallest = nullptr;
        int32_t *largest = nullptr;
    };
    // Gives the child to the owner (counting the run of those without a property list).
    void handOver(const HandOverTarget &target, Container *child, int32_t index);
    // handOver for each of a column's lines, counting the run of those without a property
    // list into plain.
    void handOverLines(const HandOverTarget &target, const FlowEntryList &lines, size_t &plain);
    __FlowColumn *columnOf(const TextLine &line);
    // index < m_columns.size(), compared by address: the count takes a division by the
    // column's size, which every line would pay.
    bool isColumnIndex(size_t index) const
    {
        const uintptr_t first = reinterpret_cast<uintptr_t>(m_columns.data());
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_columns.data() + m_columns.size());
        return first + index * sizeof(__FlowColumn) < end;
    }
    // Called after every write to the current grid.
    void currentGridChanged() { m_columnWidth = m_currentGrid.columnWidth(); }
    // Deletes what the flow still holds and drops the columns.
    void discardContent();

    __ColumnGrid m_currentGrid;
    // The current grid's column width, which every line's slot takes.
    float m_columnWidth = 0;
    __ColumnGrid m_activeGrid;
    std::vector<__FlowColumn> m_columns;
    __FlowArea m_leftArea;
    __FlowArea m_rightArea;
    TextFlowOwner *m_owner;
    FlowEntryList m_pending;
    std::vector<__FlowRule> m_rules;
    int32_t m_currentColumn = 0;
    size_t m_plainHandedOver = 0;
    bool m_inFixedLayout = true;
};

// Inline: the paragraph engine places every line. A line of a column whose list has room
// is appended here, anything else (a column past the last one included) is left to
// placeLineSlow.
inline void __TextFlowState::placeLine(TextLine *line, bool footnote, int32_t index)
{
    if (line && !footnote && isColumnIndex(line->column)) {
        __FlowColumn &column = m_columns[line->column];
        FlowEntryList *lines = column.lines.get();
        if (lines && lines->size() != lines->capacity()) {
            lines->push_back(__FlowEntry{line, index});
            const EdgeLengths &offsets = line->offsets();
            column.used = offsets.isSet(EdgeLengths::kBottom) ? offsets.values[EdgeLengths::kBottom] : 0.0f;
            return;
        }
    }
    placeLineSlow(line, footnote, index);
}

// Inline: the text content asks for a slot once per line.
inline void __TextFlowState::slotAtColumnStart(__LineSlot &slot, float addedTop, float height, bool force)
{
    int32_t i = std::max(slot.column, 0);
    if (isColumnIndex(static_cast<size_t>(i))) {
        const __FlowColumn *column = m_columns.data() + i;
        const __FlowColumn *const end = m_columns.data() + m_columns.size();
        // Every column tried gives the slot the same height and width.
        const double reach = std::max(height, 0.0f);
        // A zero added top changes nothing (the inline callers pass a constant 0).
        double y0 = slot.extraTop;
        if (addedTop != 0) y0 += addedTop;
        slot.height = height;
        slot.width = m_columnWidth;
        slot.leftIntrusion = slot.rightIntrusion = 0;
        do {
            slot.x = column->x;
            slot.y = static_cast<float>(static_cast<double>(column->used) + y0);
            y0 = 0;
            if (static_cast<double>(slot.y) + reach <= column->limit || force) {
                slot.column = i;
                slot.extraTop = 0;
                slot.foundWord = 0;
                m_currentColumn = i;
                return;
            }
            ++i;
        } while (++column != end);
    }
    slot.width = slot.height = 0;
}

}  // namespace quor

#endif
