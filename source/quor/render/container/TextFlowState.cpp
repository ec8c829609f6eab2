/*
 * Lays out lines, footnotes and boxes in columns, one pass at a time, then gives the placed
 * containers to the owner's flow container. A pass begins with a reset; beginItem settles the grid
 * and builds the columns, findLineSlot offers room for a line, placeLineSlow and addBox record
 * what was made, and finishPass or finishPassBalanced ends it. A column keeps a used height
 * measured from its top and a limit further down, and text goes between the two. Until the
 * hand-over, columns own their lines and footnotes, and the pending list owns the boxes. A change
 * of grid in mid-pass finishes the present columns and starts new ones below them.
 */
#include "render/container/TextFlowState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PropertyList.h"
#include "render/container/Container.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "graphics/Geometry.h"
#include "services/Services.h"

namespace quor {

namespace {

const double kTolerance = 0.0001;

// Offsets of a line or box: 0 when they have no value.
float offsetOf(const Container &c, int edge) { return c.offsets().isSet(edge) ? c.offsets().values[edge] : 0.0f; }
float topOf(const Container &c) { return offsetOf(c, EdgeLengths::kTop); }
float leftOf(const Container &c) { return offsetOf(c, EdgeLengths::kLeft); }
float bottomOf(const Container &c) { return offsetOf(c, EdgeLengths::kBottom); }
// Takes doubles so that a sum is worked out in double and rounded to float once, at the end.
float sum(double a, double b) { return static_cast<float>(a + b); }

// The cast is unchecked: use it on entries of a column's lines or footnotes, not on m_pending,
// where boxes and lines are mixed.
TextLine *lineOf(const __FlowEntry &entry) { return static_cast<TextLine *>(entry.container); }

bool hasEntries(const std::unique_ptr<FlowEntryList> &list) { return list && !list->empty(); }

size_t countEntries(const std::unique_ptr<FlowEntryList> &list) { return list ? list->size() : 0; }

// Column lists are made at their first entry, so code that reads them must allow for a null list
// as well as an empty one.
FlowEntryList &ensure(std::unique_ptr<FlowEntryList> &list)
{
    if (!list) list.reset(new FlowEntryList);
    return *list;
}

// Room for a column of lines at once: the line lists are made again on every pass.
const size_t kLinesAtOnce = 64;

// Moves a line by (dx, dy) into a column: its bottom follows its top.
void shiftLine(TextLine &line, float dx, float dy, size_t column)
{
    EdgeLengths &o = line.offsets();
    o.setPlain(EdgeLengths::kLeft, sum(leftOf(line), dx));
    o.setPlain(EdgeLengths::kTop, sum(topOf(line), dy));
    // Reads the top just written, so it has to come after it. The line's old bottom is not used.
    o.setPlain(EdgeLengths::kBottom, sum(o.values[EdgeLengths::kTop], line.getContentHeight()));
    // Keeps columnOf right for a line that has changed columns.
    line.column = static_cast<uint8_t>(column);
}

// The bottom of the column's last line (0 without one), raised to its last box's margin box.
float columnBottom(const __FlowColumn &column)
{
    float used = hasEntries(column.lines) ? bottomOf(*column.lines->back().container) : 0.0f;
    if (hasEntries(column.boxes)) used = std::max(used, column.boxes->back().container->getMarginBoxBottom());
    return used;
}

// A colour property of the owner mapped by its theme against its colour; the theme's
// default colour when the owner does not have it.
uint32_t themedColor(const __RenderPropertyList &properties, quorsdk::SymbolID id)
{
    std::shared_ptr<IColorTheme> theme = properties.getColorTheme();
    // The result when the property is unset and there is no theme to ask.
    uint32_t out = 0xFF000000u;
    if (properties.getProperty(id).isUnset()) {
        if (theme) theme->getTextColor(out);
        return out;
    }
    out = properties.getColor(id, quorsdk::PropertyValue());
    uint32_t reference = 0;
    properties.getColor(reference);
    if (theme) theme->adjustForegroundColor(out, reference, out);
    return out;
}

// Unset values and values of another type give the fallback, so callers need no check of their
// own.
quorsdk::SymbolID symbolOr(const quorsdk::PropertyValue &v, quorsdk::SymbolID fallback)
{
    return v.isSymbol() ? static_cast<quorsdk::SymbolID>(v.getPayload()) : fallback;
}

}  // namespace

bool readSalience(const __RenderPropertyList &box, __Salience &out)
{
    // Reset first, so that a false return leaves default values and nothing from an earlier box.
    out = __Salience();
    quorsdk::PropertyValue v = box.getProperty(quorsdk::kSym_salience);
    if (!v.isString()) return false;
    __GridCode code;
    if (!__ColumnGrid::parseGridCode(v.getCString(box.getStringTable()), code)) return false;
    out.count = 1;
    // The share asked for is a product: a leading digit of 2 with a digit count of 3 gives 6.
    // boxForColumn measures it against the same product of the grid's own code.
    out.value = code.leadingDigit * code.digitCount;
    out.beforeLetter = code.beforeLetter;
    out.afterLetter = code.afterLetter;
    return true;
}

// The owner may be null and is not deleted here. Without one, content height and footnote spacing
// count as 0, and finishPass deletes the content instead of handing it over.
__TextFlowState::__TextFlowState(TextFlowOwner *owner) : m_owner(owner) { currentGridChanged(); }

__TextFlowState::~__TextFlowState() { discardContent(); }

// Deletes what has not been handed over. The columns' box lists are left out on purpose: their
// entries are also in m_pending, and deleting from both would free a box twice.
void __TextFlowState::discardContent()
{
    for (__FlowColumn &column : m_columns) {
        if (column.lines)
            for (const __FlowEntry &e : *column.lines) delete e.container;
        if (column.footnotes)
            for (const __FlowEntry &e : *column.footnotes) delete e.container;
    }
    m_columns.clear();
    for (const __FlowEntry &e : m_pending) delete e.container;
    m_pending.clear();
}

void __TextFlowState::resetForPass(const RenderPropertyListPtr &properties, float width)
{
    // Must come first, as it sets m_inFixedLayout to true; the next line then replaces that with
    // what the owner's ancestors say.
    resetForPassFixed(properties, width);
    m_inFixedLayout = m_owner && m_owner->getFlowContainer().hasFixedLayoutAncestor();
}

void __TextFlowState::resetForPassFixed(const RenderPropertyListPtr &properties, float width)
{
    // What an earlier pass left behind (it was aborted before its finish) is not this pass's.
    discardContent();
    // Rules pile up over a whole pass, since a change of grid calls finishPass in the middle of
    // it, so they are cleared here and not there.
    m_rules.clear();
    m_currentColumn = 0;
    m_inFixedLayout = true;
    m_currentGrid.columns = 0;
    m_currentGrid.properties = properties;
    m_currentGrid.totalWidth = width;
    currentGridChanged();
}

void __TextFlowState::selectGrid(__ColumnGrid &grid, const quorsdk::__PropertyList &item)
{
    grid.selectGrid(m_owner ? &m_owner->getFlowContainer() : nullptr, m_inFixedLayout, item);
}

void __TextFlowState::buildColumns(float used)
{
    const __ColumnGrid &g = m_currentGrid;
    const float height = m_owner ? m_owner->getFlowContentHeight() : 0.0f;
    // Not more columns than a line can name.
    const uint32_t count = std::min(std::max(g.columns, 1u), kMaxColumns);
    const float width = g.columnWidth();
    // With cells before the columns, the first column starts one gap after them. For a before
    // width of 40, a gap of 10 and columns 100 wide, the columns start at 50, 160 and 270.
    double x = g.cellsBefore > 0 ? static_cast<double>(g.beforeWidth()) + g.gap : 0.0;
    m_columns.clear();
    // A grid of 0 columns still gets one here, so the list is not empty after this method.
    m_columns.resize(count);
    for (__FlowColumn &column : m_columns) {
        column.x = static_cast<float>(x);
        column.width = width;
        column.height = column.limit = height;
        column.used = used;
        x += static_cast<double>(width) + g.gap;
    }
    // The side areas start with the same used height as the columns, which keeps boxes placed
    // there below the content of an earlier grid.
    m_leftArea = __FlowArea{0, g.beforeWidth(), height, height, used};
    // The right area starts after all the cells before it and their gaps. With 2 cells per column,
    // 2 columns, 1 cell before, a cell width of 20 and a gap of 5, it starts at (4 + 1) * 25 =
    // 125.
    const double rightX = (static_cast<double>(g.cellsPerColumn) * g.columns + g.cellsBefore) *
                          (static_cast<double>(g.cellWidth) + g.gap);
    m_rightArea = __FlowArea{static_cast<float>(rightX), g.afterWidth(), height, height, used};
}

// Settles the grid for the next item. The first item builds the columns; a later one with a
// different grid closes them and opens new ones. The slot, if given, is sent back to the first
// column then, because its column number belonged to the old columns.
void __TextFlowState::beginItem(const quorsdk::__PropertyList &item, __LineSlot *slot)
{
    // An item of the columns' grid changes nothing: the current grid was last written
    // before the columns were built (every other write drops the columns) and the active
    // grid was copied from it then.
    if (!readsItemParent(item)) return;
    selectGrid(m_currentGrid, item);
    currentGridChanged();
    if (m_columns.empty()) {
        buildColumns(0);
        for (const __FlowEntry &entry : m_pending) {
            // Boxes added before there were columns could not be registered by addBox, so it is
            // done now. Columns they lie to the right of stay open, as they have no text yet.
            const bool floating = entry.container && (entry.container->getFloatBits() & 0x03) != 0;
            registerBox(entry, floating, false);
        }
    } else if (!m_currentGrid.equals(m_activeGrid)) {
        // Has to come before finishPass, which empties the columns. balanceColumns itself leaves
        // anything but two columns alone.
        if (m_columns.size() >= 2) balanceColumns();
        // Gives the lowest bottom of what was handed over, and the new columns start there.
        const float used = finishPass();
        buildColumns(used);
        m_currentColumn = 0;
        if (slot) {
            slot->column = 0;
            slot->extraTop = 0;
        }
    }
    // Copied last, because finishPass above still reads the old grid's gap and rule settings from
    // m_activeGrid.
    m_activeGrid = m_currentGrid;
}

// Finds the first column, from the slot's own or the current one onwards, with room for the wanted
// size, and narrows the slot by the knockout bands. Success also moves m_currentColumn. A width
// and height of 0 mean no room; the other fields may then hold values of a column that was tried
// and given up.
void __TextFlowState::findLineSlot(__LineSlot &slot, const std::vector<KnockoutBand> *regions, float wantWidth,
                                   float wantHeight, bool stopWhenNarrow, bool stopWhenShort)
{
    int64_t col = slot.column;
    if (col < 0) {
        // A negative slot column means "go on where the text is": the current column, or the
        // nearest one before it that has lines. With no columns at all the search loop does not
        // run and the slot comes back with no size.
        col = m_currentColumn;
        if (col < 0) {
            slot.width = slot.height = 0;
            return;
        }
        if (col >= static_cast<int64_t>(m_columns.size())) col = static_cast<int64_t>(m_columns.size()) - 1;
        while (col > 0 && !hasEntries(m_columns[static_cast<size_t>(col)].lines)) --col;
    }
    const float span = m_columnWidth;
    double extra = slot.extraTop;
    for (size_t i = static_cast<size_t>(std::max<int64_t>(col, 0)); i < m_columns.size(); ++i) {
        const __FlowColumn &column = m_columns[i];
        const double top = static_cast<double>(column.used) + extra;
        const double avail = static_cast<double>(column.limit) - top;
        // Written as a negated test, so a size that is not a number also counts as not fitting.
        // The extra top is dropped for the next column, which is measured from its own used
        // height.
        if (!(wantHeight < avail + kTolerance && wantWidth < span + kTolerance)) {
            extra = 0;
            continue;
        }
        slot.x = column.x;
        slot.y = static_cast<float>(top);
        slot.width = span;
        slot.height = static_cast<float>(avail);
        slot.foundWord = 0;
        slot.extraTop = 0;
        slot.leftIntrusion = slot.rightIntrusion = 0;
        slot.column = static_cast<int32_t>(i);
        m_currentColumn = static_cast<int32_t>(i);
        bool givenUp = false;
        if (regions) {
            for (const KnockoutBand &band : *regions) {
                // Starts from the slot as narrowed so far, so several bands add up. Only the
                // horizontal result is taken over; the slot's top and height stay.
                Rectangle r(slot.x, slot.y, slot.width, slot.height);
                if (!band.narrowSlot(r)) continue;
                slot.intruded = 1;
                // Example: a slot from 0 to 100 is cut to 20 to 100, adding 20 on the left, then
                // to 20 to 70, adding 30 on the right. It ends at x 20 with width 50.
                slot.leftIntrusion = sum(slot.leftIntrusion, static_cast<double>(r.x) - slot.x);
                slot.rightIntrusion = sum(slot.rightIntrusion, (static_cast<double>(slot.x) + slot.width) -
                                                                   (static_cast<double>(r.x) + r.width));
                slot.x = r.x;
                slot.width = r.width;
                if ((slot.height < wantHeight && stopWhenShort) || (slot.width < wantWidth && stopWhenNarrow)) {
                    givenUp = true;
                    break;
                }
            }
        }
        if (givenUp) continue;
        // Capped only after the bands, so that the wanted width is looked for in all the room that
        // they leave.
        slot.width = std::min(slot.width, wantWidth);
        return;
    }
    // No column had room.
    slot.width = slot.height = 0;
}

// A column number past the end gives the last column, since there may be fewer columns than when
// the line was made. Null only when there are no columns.
__FlowColumn *__TextFlowState::columnOf(const TextLine &line)
{
    if (m_columns.empty()) return nullptr;
    const size_t index = std::min<size_t>(line.column, m_columns.size() - 1);
    return &m_columns[index];
}

// Takes over the line. Its offsets must be set before the call, because the column's used height
// is read from its bottom.
void __TextFlowState::placeLineSlow(TextLine *line, bool footnote, int32_t index)
{
    if (!line) return;
    __FlowColumn *column = columnOf(*line);
    if (!column) {
        // No columns to take it: handed over with the boxes.
        m_pending.push_back(__FlowEntry{line, index});
        return;
    }
    if (footnote) {
        placeFootnote(*column, line, index);
        return;
    }
    if (!column->lines) {
        column->lines.reset(new FlowEntryList);
        column->lines->reserve(kLinesAtOnce);
    }
    column->lines->push_back(__FlowEntry{line, index});
    // Set to the line's bottom without its bottom margin, even if that is higher than the old
    // value.
    column->used = bottomOf(*line);
}

// Footnotes stack up from the foot of the column: the newest sits on the bottom edge, the earlier
// ones move up, and the limit rises to keep body text clear. With height 500, spacing 10 and a
// first note 20 high, the limit becomes 470 and the note runs from 480 to 500.
void __TextFlowState::placeFootnote(__FlowColumn &column, TextLine *line, int32_t index)
{
    FlowEntryList &notes = ensure(column.footnotes);
    const float height = line->getContentHeight();
    if (notes.empty()) {
        const float spacing = m_owner ? m_owner->getFootnoteSpacing() : 0.0f;
        column.limit = static_cast<float>(static_cast<double>(column.limit) - spacing - height);
    } else {
        // Room for the new note and the margins between it and the one before. In the example
        // above, a second note 15 high with a top margin of 2, after a bottom margin of 3, gives
        // 20: the first note moves to 460 to 480, the limit to 450, and the new note runs from 485
        // to 500.
        const double shift = static_cast<double>(line->resolveMarginTop()) + height +
                             notes.back().container->resolveMarginBottom();
        for (const __FlowEntry &e : notes) {
            EdgeLengths &o = e.container->offsets();
            o.setPlain(EdgeLengths::kLeft, leftOf(*e.container));
            o.setPlain(EdgeLengths::kTop, static_cast<float>(topOf(*e.container) - shift));
            // The note moves whole: its bottom goes with its top.
            if (o.isSet(EdgeLengths::kBottom))
                o.setPlain(EdgeLengths::kBottom, static_cast<float>(o.values[EdgeLengths::kBottom] - shift));
        }
        column.limit = static_cast<float>(column.limit - shift);
    }
    EdgeLengths &o = line->offsets();
    // The bottom edge is taken from height, not limit, as limit has already been moved above the
    // notes.
    o.setPlain(EdgeLengths::kTop, static_cast<float>(static_cast<double>(column.height) - height));
    o.setPlain(EdgeLengths::kBottom, column.height);
    notes.push_back(__FlowEntry{line, index});
}

// Takes over the box. Its position must be settled before the call, because registerBox reads its
// margin box to decide which columns it touches.
void __TextFlowState::addBox(Container *box, int32_t flags, std::vector<KnockoutBand> *regions, int32_t index)
{
    if (!box) return;
    m_pending.push_back(__FlowEntry{box, index});
    // The box waits in m_pending until beginItem builds columns and registers it.
    if (m_columns.empty()) return;
    const bool floating = (flags & (Container::kFloatLeft | Container::kFloatRight)) != 0;
    // A floating box does not change the columns' heights. Its bands join the regions instead, and
    // findLineSlot narrows lines beside it.
    if (floating && regions) {
        std::vector<KnockoutBand> own;
        box->addKnockoutRegion(own);
        mergeKnockoutBands(own, *regions);
        box->setFlag(Container::kKnockout, true);
    }
    registerBox(m_pending.back(), floating, true);
}

// Records the box in the columns it overlaps and, unless heightsUntouched is set, takes its room
// from them. A wide box is listed in several columns, but m_pending stays its one owner.
void __TextFlowState::registerBox(const __FlowEntry &entry, bool heightsUntouched, bool closePassed)
{
    if (!entry.container || m_columns.empty()) return;
    const Container &box = *entry.container;
    const double left = box.getMarginBoxLeft(), right = box.getMarginBoxRight();
    const float top = box.getMarginBoxTop(), bottom = box.getMarginBoxBottom();
    double x = m_columns.front().x;
    for (__FlowColumn &column : m_columns) {
        // The column ends at or before the box's left edge.
        if (x + column.width < left + kTolerance) {
            // With no room left, findLineSlot passes this column over, and text does not go back
            // to a column before the box.
            if (closePassed) column.used = column.limit;
        } else if (x + kTolerance <= right) {
            if (!heightsUntouched) {
                // A box that reaches the limit is taken as standing at the foot, so text ends
                // above it; otherwise text goes on below it. With a limit of 500, a box from 400
                // to 500 makes the limit 400, and one from 0 to 100 makes the used height 100.
                if (bottom + kTolerance > column.limit)
                    column.limit = top;
                else
                    column.used = bottom;
            }
            ensure(column.boxes).push_back(entry);
        }
        x += static_cast<double>(column.width) + m_currentGrid.gap;
    }
}

// The caller owns the line it gets back. The column's used height returns to the bottom of the
// line before, or 0 when none is left; a column number out of range gives null.
TextLine *__TextFlowState::popLastLine(int32_t col)
{
    if (col < 0 || static_cast<size_t>(col) >= m_columns.size()) return nullptr;
    __FlowColumn &column = m_columns[static_cast<size_t>(col)];
    if (!hasEntries(column.lines)) return nullptr;
    TextLine *line = lineOf(column.lines->back());
    column.lines->pop_back();
    column.used = hasEntries(column.lines) ? bottomOf(*column.lines->back().container) : 0.0f;
    return line;
}

void __TextFlowState::shiftColumnUsed(float delta, const TextLine &line)
{
    if (delta == 0) return;
    __FlowColumn *column = columnOf(line);
    // The shift is rounded to a whole number first, so a delta of 2.6 moves the used height by 3.
    if (column) column->used = sum(column->used, roundToInt(delta));
}

// Deletes up to count lines of the paragraph from the end of the flow, going back through the
// columns, and stops at the first line of another paragraph. Returns the number of characters they
// covered, which the paragraph is told as well.
int32_t __TextFlowState::removeTrailingLines(int32_t count, __RenderParagraph *paragraph)
{
    int64_t characters = 0;
    int32_t lines = 0;
    // The removed lines may hold the paragraph's last references.
    std::shared_ptr<__RenderParagraph> kept;
    for (size_t c = m_columns.size(); c > 0 && count > 0;) {
        __FlowColumn &column = m_columns[c - 1];
        if (!hasEntries(column.lines)) {
            if (c == 1) break;
            // c is one more than this column's index, so c - 2 is the column before: the current
            // column follows the text back.
            m_currentColumn = static_cast<int32_t>(c - 2);
            --c;
            continue;
        }
        TextLine *line = lineOf(column.lines->back());
        if (line->paragraph.get() != paragraph) break;
        column.lines->pop_back();
        // Both ends count: a line from character 10 to 14 has 5.
        characters += 1 + static_cast<int64_t>(line->lastCharIndex) - line->firstCharIndex;
        // Must be copied before the line is deleted, or the paragraph could be gone by the time it
        // is called below.
        if (!kept) kept = line->paragraph;
        delete line;
        ++lines;
        --count;
    }
    characters = std::min<int64_t>(std::max<int64_t>(characters, 0), std::numeric_limits<int32_t>::max());
    if (characters > 0 && paragraph) paragraph->removeTrailingLines(lines, static_cast<int32_t>(characters));
    return static_cast<int32_t>(characters);
}

// Passes ownership of the child to the target, or deletes it when there is none, so callers must
// not touch the child afterwards unless they know there is a target.
void __TextFlowState::handOver(const HandOverTarget &target, Container *child, int32_t index)
{
    if (!child) return;
    if (!target.owner) {
        delete child;
        return;
    }
    target.owner->addChild(child);
    // A blank child is added like the others but cannot become the first or last flow child.
    if (child->isBlank()) return;
    // Strict comparisons: of children with equal indexes, the one handed over first keeps its
    // place.
    if (index < *target.smallest) {
        *target.smallest = index;
        target.owner->setFirstFlowChild(child);
    }
    if (index > *target.largest) {
        *target.largest = index;
        target.owner->setLastFlowChild(child);
    }
}

// Does for a column's lines what handOver does for one child. plain goes in and out, so a run of
// entries without a property list can continue from one list to the next.
void __TextFlowState::handOverLines(const HandOverTarget &target, const FlowEntryList &lines, size_t &plain)
{
    if (!target.owner) {
        for (const __FlowEntry &e : lines) delete e.container;
        return;
    }
    // The owner's first and last flow children are set once, from the run's bounds.
    Container &owner = *target.owner;
    int32_t smallest = *target.smallest, largest = *target.largest;
    Container *first = nullptr, *last = nullptr;
    size_t run = plain;
    for (const __FlowEntry &e : lines) {
        TextLine *child = lineOf(e);
        if (!child) continue;
        owner.addChild(child);
        // Only a line with a list of its own can be blank.
        if (!child->getRenderProperties()) {
            ++run;
        } else {
            run = 0;
            // Such a line has ended the run above even if it is blank; it is only kept from being
            // the first or last flow child.
            if (child->TextLine::isBlank()) continue;
        }
        if (e.index < smallest) {
            smallest = e.index;
            first = child;
        }
        if (e.index > largest) {
            largest = e.index;
            last = child;
        }
    }
    plain = run;
    if (first) {
        *target.smallest = smallest;
        owner.setFirstFlowChild(first);
    }
    if (last) {
        *target.largest = largest;
        owner.setLastFlowChild(last);
    }
}

// Ends the columns: boxes go to the owner first, then column by column the lines and footnotes,
// while the rules are worked out from their positions. Returns the lowest bottom found. The
// columns are gone afterwards, so beginItem has to build new ones before more lines can be placed
// in them.
float __TextFlowState::finishPass()
{
    float used = 0;
    // The run of entries without a property list at the end of what the owner is given.
    size_t plain = 0;
    // Both lists are swapped into locals before anything is handed over, so this object no longer
    // refers to containers that it has given away.
    FlowEntryList pending;
    pending.swap(m_pending);
    HandOverTarget target;
    auto countPlain = [&plain, &target](const Container *child) {
        // The owner is tested first for a reason: without one, handOver has already deleted the
        // child, and it must not be read.
        if (target.owner && child) plain = child->getRenderProperties() ? 0 : plain + 1;
    };
    if (m_owner) {
        target.owner = &m_owner->getFlowContainer();
        target.smallest = &m_owner->smallestChildIndex();
        target.largest = &m_owner->largestChildIndex();
        // The owner takes every entry at once rather than growing its children step by step.
        size_t entries = pending.size();
        for (const __FlowColumn &column : m_columns) entries += countEntries(column.lines) + countEntries(column.footnotes);
        target.owner->reserveChildren(entries);
    }
    for (const __FlowEntry &e : pending) {
        if (!e.container) continue;
        // Read before the hand-over, which may delete the box. Boxes with one of these float bits
        // do not push down what follows.
        if ((e.container->getFloatBits() & 0x0F) == 0) used = std::max(used, e.container->getMarginBoxBottom());
        handOver(target, e.container, e.index);
        countPlain(e.container);
    }
    std::vector<__FlowColumn> columns;
    columns.swap(m_columns);
    for (size_t i = 0; i < columns.size(); ++i) {
        __FlowColumn &column = columns[i];
        // A rule belongs to the gap before its column, so the first column has none.
        const bool ruleHere = m_activeGrid.ruleStyle != quorsdk::kSym_none && i > 0;
        float ruleX = -1.0f, ruleTop = -1.0f, ruleBottom = 0;
        float bottom = 0;
        if (hasEntries(column.lines)) {
            // Positions are taken from the first and last line now, because the lines may be
            // deleted once they are handed over.
            const Container &first = *column.lines->front().container;
            const Container &last = *column.lines->back().container;
            if (ruleHere) {
                ruleX = leftOf(first);
                ruleTop = topOf(first);
                ruleBottom = bottomOf(last);
            }
            bottom = sum(bottomOf(last), last.resolveMarginBottom());
            handOverLines(target, *column.lines, plain);
        }
        column.lines.reset();
        // Drops the entries only; the boxes themselves went out with the pending list.
        column.boxes.reset();
        if (hasEntries(column.footnotes)) {
            const Container &last = *column.footnotes->back().container;
            if (ruleHere) {
                if (ruleX == 0) ruleX = leftOf(*column.footnotes->front().container);
                ruleBottom = bottomOf(last);
                bottom = sum(bottomOf(last), last.resolveMarginBottom());
            }
            // One separator per column, above the first note that is marked as a start. It is
            // worked out before the notes are handed over, while their offsets can still be read.
            for (const __FlowEntry &e : *column.footnotes) {
                if (lineOf(e)->footnoteStart) {
                    addFootnoteSeparator(*lineOf(e), column.width);
                    break;
                }
            }
            for (const __FlowEntry &e : *column.footnotes) {
                handOver(target, e.container, e.index);
                countPlain(e.container);
            }
        }
        column.footnotes.reset();
        // A column without body lines keeps ruleX at -1 and gets no rule.
        if (ruleHere && ruleX > 0 && ruleTop < ruleBottom) {
            // Puts the rule in the middle of the gap, less half its weight: a column text starting
            // at 110 with a gap of 10 and a weight of 2 gives 110 - 5 - 1 = 104.
            double x = static_cast<double>(ruleX) - m_activeGrid.gap * 0.5;
            if (m_activeGrid.ruleWeight > 0) x -= m_activeGrid.ruleWeight * 0.5;
            __FlowRule rule;
            rule.start = PointF{static_cast<float>(x), ruleTop};
            rule.end = PointF{static_cast<float>(x), ruleBottom};
            rule.color = m_activeGrid.ruleColor;
            rule.style = m_activeGrid.ruleStyle;
            rule.weight = m_activeGrid.ruleWeight;
            m_rules.push_back(rule);
        }
        used = std::max(used, bottom);
    }
    m_plainHandedOver = plain;
    return used;
}

// Adds the line above a column's footnotes to m_rules. Lengths are resolved against the column
// width, and a weight or length that is not above 0, or a style of none, means no line.
void __TextFlowState::addFootnoteSeparator(const TextLine &footnote, float columnWidth)
{
    if (!m_owner) return;
    const RenderPropertyListPtr &properties = m_owner->getFlowContainer().getRenderProperties();
    if (!properties) return;
    const LengthReference reference(properties.get(), columnWidth);
    const float weight = resolveLengthValue(properties->getProperty(quorsdk::kSym_footnote_line_weight), reference);
    // Negated so that a weight that is not a number is turned away too.
    if (!(weight > 0)) return;
    const quorsdk::SymbolID style = symbolOr(
        properties->getProperty(quorsdk::kSym_footnote_line_style, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_solid)),
        quorsdk::kSym_solid);
    if (style == quorsdk::kSym_none) return;
    const uint32_t color = themedColor(*properties, quorsdk::kSym_footnote_line_color);
    const float length = resolveLengthValue(properties->getProperty(quorsdk::kSym_footnote_line_length), reference);
    if (!(length > 0)) return;
    // Lifts the line clear of the note by half its weight and a quarter of the footnote spacing: a
    // note at 480 with weight 2 and spacing 12 gives 480 - 1 - 3 = 476.
    const double y = static_cast<double>(topOf(footnote)) - weight * 0.5 - m_owner->getFootnoteSpacing() * 0.25;
    const float x = leftOf(footnote);
    __FlowRule rule;
    rule.start = PointF{x, static_cast<float>(y)};
    rule.end = PointF{sum(x, length), static_cast<float>(y)};
    rule.color = color;
    rule.style = style;
    rule.weight = weight;
    m_rules.push_back(rule);
}

// Ends a pass like finishPass, but evens out two columns first if that is asked for. The
// column_balance property in the owner's list decides, whether it says yes or no; the owner's flag
// counts only when that property is missing.
float __TextFlowState::finishPassBalanced()
{
    bool balance = false;
    if (m_owner) {
        const RenderPropertyListPtr &properties = m_owner->getFlowContainer().getRenderProperties();
        const quorsdk::__PropertyList *own = properties ? properties->getPropertyList().get() : nullptr;
        if (own && own->hasProperty(quorsdk::kSym_column_balance, false))
            balance = own->getProperty(quorsdk::kSym_column_balance).isTrue();
        else
            balance = m_owner->getBalanceFlag();
    }
    if (balance) {
        __ColumnGrid::deriveSingleColumn(m_activeGrid, m_currentGrid);
        currentGridChanged();
        // Must run before finishPass, while the columns still hold their lines.
        balanceColumns();
    }
    return finishPass();
}

// Moves the lower part of the first column to the top of the second so that both end at about the
// same height. Lines do not move the other way.
void __TextFlowState::balanceColumns()
{
    if (m_columns.size() != 2) return;
    __FlowColumn &c0 = m_columns[0];
    __FlowColumn &c1 = m_columns[1];
    // The height each column would have if the content were shared evenly.
    const double mid = (static_cast<double>(c0.used) + c1.used) * 0.5;
    const size_t lineCount = (c0.lines ? c0.lines->size() : 0) + (c1.lines ? c1.lines->size() : 0);
    // Left alone if a footnote or a box at the foot has moved a limit, if the widths differ, since
    // the lines were broken for their own column's width, or if there are fewer than five lines.
    // The exact comparison works because limit and height start from the same value.
    if (c0.limit != c0.height || c1.limit != c1.height || !(std::fabs(c0.width - c1.width) < kTolerance) ||
        lineCount < 5)
        return;
    if (!c0.lines) {
        c0.used = c1.used;
        return;
    }
    FlowEntryList &lines0 = *c0.lines;
    size_t split = 0;
    while (split < lines0.size() && topOf(*lines0[split].container) < mid) ++split;
    // A run of narrowed lines is not divided: if the line before the split is narrowed, the split
    // moves on past the narrowed lines that follow.
    if (split > 0 && split < lines0.size() && lineOf(lines0[split - 1])->narrowed)
        while (split < lines0.size() && lineOf(lines0[split])->narrowed) ++split;
    if (c0.boxes) {
        size_t boxSplit = 0;
        const FlowEntryList &boxes0 = *c0.boxes;
        while (boxSplit < boxes0.size() && boxes0[boxSplit].container->getMarginBoxTop() < mid) ++boxSplit;
        // With boxes in the column, both lists must move by the same amount, which the other
        // method sees to. A split at the end of a list means nothing moves from it.
        moveToSecondColumn(split < lines0.size() ? split : kNoSplit, boxSplit < boxes0.size() ? boxSplit : kNoSplit, 1);
        return;
    }
    if (split >= lines0.size()) return;
    // The moved lines start where the second column's text starts, or, if it has none, level with
    // the first column's.
    const Container &anchor = hasEntries(c1.lines) ? *c1.lines->front().container : *lines0.front().container;
    const double top = static_cast<double>(topOf(anchor)) - anchor.resolveMarginTop();
    const float dx = static_cast<float>(static_cast<double>(c1.x) - c0.x);
    // In the example above, with no margins, this is 0 - 200 = -200, so the lines land at 0 to
    // 200.
    const float dy = static_cast<float>(top - topOf(*lines0[split].container));
    FlowEntryList moved(lines0.begin() + static_cast<std::ptrdiff_t>(split), lines0.end());
    lines0.erase(lines0.begin() + static_cast<std::ptrdiff_t>(split), lines0.end());
    for (const __FlowEntry &e : moved) shiftLine(*lineOf(e), dx, dy, 1);
    // The height of the moved block, measured after the shift. The second column's own lines go
    // down by this much to make room.
    const float down = static_cast<float>(bottomOf(*moved.back().container) - top);
    FlowEntryList &lines1 = ensure(c1.lines);
    for (const __FlowEntry &e : lines1) shiftLine(*lineOf(e), 0, down, 1);
    if (c1.boxes)
        for (const __FlowEntry &e : *c1.boxes) e.container->addOffset(down, 0);
    // Put in front, so that the list stays in reading order and its last entry is still the lowest
    // line.
    lines1.insert(lines1.begin(), moved.begin(), moved.end());
    c0.used = columnBottom(c0);
    c1.used = columnBottom(c1);
}

// Moves the first column's lines from lineSplit on and its boxes from boxSplit on to the top of
// the target column, as one block, and pushes down what was there. kNoSplit leaves that list where
// it is.
void __TextFlowState::moveToSecondColumn(size_t lineSplit, size_t boxSplit, size_t target)
{
    if (target == 0 || target >= m_columns.size() || m_columns.empty()) return;
    __FlowColumn &c0 = m_columns[0];
    __FlowColumn &t = m_columns[target];
    // A split outside its list is treated as no split, so the iterators below stay in range.
    if (lineSplit != kNoSplit && !(c0.lines && lineSplit < c0.lines->size())) lineSplit = kNoSplit;
    if (boxSplit != kNoSplit && !(c0.boxes && boxSplit < c0.boxes->size())) boxSplit = kNoSplit;
    if (lineSplit == kNoSplit && boxSplit == kNoSplit) return;

    const Container *anchor = hasEntries(t.lines) ? t.lines->front().container
                              : hasEntries(c0.lines) ? c0.lines->front().container
                                                     : nullptr;
    // The largest value is only a start for the minimum below: a split that is still valid means
    // the first column has a line or a box, so top gets a real position.
    double top = anchor ? static_cast<double>(topOf(*anchor)) - anchor->resolveMarginTop()
                        : std::numeric_limits<double>::max();
    if (hasEntries(c0.boxes)) top = std::min<double>(top, c0.boxes->front().container->getMarginBoxTop());
    // The highest top among what moves. One offset is used for lines and boxes alike, which keeps
    // them in place relative to each other.
    double start = std::numeric_limits<float>::max();
    if (lineSplit != kNoSplit) start = topOf(*(*c0.lines)[lineSplit].container);
    if (boxSplit != kNoSplit) start = std::min<double>(start, (*c0.boxes)[boxSplit].container->getMarginBoxTop());
    const float dx = static_cast<float>(static_cast<double>(t.x) - c0.x);
    const float dy = static_cast<float>(top - start);

    FlowEntryList movedLines, movedBoxes;
    if (lineSplit != kNoSplit) {
        movedLines.assign(c0.lines->begin() + static_cast<std::ptrdiff_t>(lineSplit), c0.lines->end());
        c0.lines->erase(c0.lines->begin() + static_cast<std::ptrdiff_t>(lineSplit), c0.lines->end());
    }
    if (boxSplit != kNoSplit) {
        movedBoxes.assign(c0.boxes->begin() + static_cast<std::ptrdiff_t>(boxSplit), c0.boxes->end());
        c0.boxes->erase(c0.boxes->begin() + static_cast<std::ptrdiff_t>(boxSplit), c0.boxes->end());
    }
    double blockBottom = top;
    for (const __FlowEntry &e : movedLines) shiftLine(*lineOf(e), dx, dy, target);
    if (!movedLines.empty()) blockBottom = bottomOf(*movedLines.back().container);
    // addOffset takes the vertical distance first, the opposite of shiftLine.
    for (const __FlowEntry &e : movedBoxes) e.container->addOffset(dy, dx);
    if (!movedBoxes.empty())
        blockBottom = std::max<double>(blockBottom, movedBoxes.back().container->getMarginBoxBottom());

    // Measured to the lower of the last moved line and the last moved box, so that the old content
    // clears both.
    const float down = static_cast<float>(blockBottom - top);
    if (t.lines)
        for (const __FlowEntry &e : *t.lines) shiftLine(*lineOf(e), 0, down, target);
    if (t.boxes)
        for (const __FlowEntry &e : *t.boxes) e.container->addOffset(down, 0);
    if (!movedLines.empty()) {
        FlowEntryList &lines = ensure(t.lines);
        lines.insert(lines.begin(), movedLines.begin(), movedLines.end());
    }
    if (!movedBoxes.empty()) {
        FlowEntryList &boxes = ensure(t.boxes);
        boxes.insert(boxes.begin(), movedBoxes.begin(), movedBoxes.end());
    }
    c0.used = columnBottom(c0);
    t.used = columnBottom(t);
}

// Gives the columns their full height again, dropping what footnotes and boxes had taken off the
// limits. Used heights stay as they are.
void __TextFlowState::resetColumnLimits()
{
    const float height = m_owner ? m_owner->getFlowContentHeight() : 0.0f;
    for (__FlowColumn &column : m_columns) column.height = column.limit = height;
}

// Works out x and width for a box in the given column from its salience; y and height are only
// placeholders, 0 and 1. A column outside the grid gives a default rectangle and leaves margins
// unwritten.
Rectangle __TextFlowState::boxForColumn(uint32_t column, float margins[4], const __RenderPropertyList &box)
{
    const __ColumnGrid &g = m_currentGrid;
    if (column >= g.columns) return Rectangle();
    std::fill(margins, margins + 4, 0.0f);
    __Salience s;
    // A box without a readable salience gets the smallest share of the columns, or goes to a side
    // area if the grid has one.
    if (!readSalience(box, s)) {
        if (g.cellsBefore == 0 && g.cellsAfter == 0) {
            s.count = 1;
            s.value = 1;
        } else {
            s.beforeLetter = g.cellsBefore;
            s.afterLetter = g.cellsAfter;
        }
    }
    // Cells of the nominal grid scaled to the real one, in whole numbers.
    const uint64_t nominal = static_cast<uint64_t>(g.code.digitCount) * g.code.leadingDigit;
    const uint64_t asked = std::min<uint64_t>(s.value, nominal);
    const uint64_t real = static_cast<uint64_t>(g.cellsPerColumn) * g.columns;
    // Multiplied before dividing, to keep whole numbers exact. With a nominal 6 cells, a real 12
    // and 2 asked for, this is 24, and 24 / 6 gives 4 real cells.
    const uint64_t scaled = static_cast<uint64_t>(s.count) * asked * real;
    const double pitch = static_cast<double>(g.cellWidth) + g.gap;
    const double before = static_cast<double>(g.cellsBefore) * pitch;
    double x = 0, width = 0;
    // The before area comes first and the box starts at its left edge. The after area also takes
    // boxes that ask for a before area the grid does not have.
    if (s.beforeLetter != 0 && g.cellsBefore != 0) {
        // Rounded down, as the side cells are added anyway: 4 / 6 gives 0 extra cells.
        const double cells = nominal ? static_cast<double>(scaled / nominal) : 0.0;
        width = (cells + g.cellsBefore) * pitch - g.gap;
    } else if (g.cellsAfter != 0 && (s.afterLetter != 0 || (s.beforeLetter != 0 && g.cellsBefore == 0))) {
        const double cells = nominal ? static_cast<double>(scaled / nominal) : 0.0;
        width = (cells + g.cellsAfter) * pitch - g.gap;
        x = g.totalWidth - width;
    } else {
        // Rounded up and at least 1, so that a box in the columns has some width: 4 scaled over 6
        // gives (4 + 5) / 6 = 1 cell.
        const uint64_t cells = nominal ? std::max<uint64_t>((scaled + nominal - 1) / nominal, 1) : 1;
        const double w = static_cast<double>(cells) * pitch - g.gap;
        const double start = before + static_cast<double>(column) * g.cellsPerColumn * pitch;
        width = w;
        // Narrower than the column: a right float ends at the column's right edge, and other boxes
        // start at its left edge.
        if (cells < g.cellsPerColumn) {
            quorsdk::PropertyValue mode = box.getProperty(quorsdk::kSym_float);
            const int32_t bits = mode.isNumeric() ? mode.getInt() : 0;
            if (bits & Container::kFloatRight) {
                x = start + static_cast<double>(g.cellsPerColumn - cells) * pitch;
                margins[0] = g.gap;
            } else {
                x = start;
                margins[2] = g.gap;
            }
        } else if (cells == g.cellsPerColumn) {
            x = start;
        } else if (column == 0) {
            x = before;
        } else if (cells <= (static_cast<uint64_t>(column) + 1) * g.cellsPerColumn) {
            // Wider than the column but with enough cells up to its end: the box ends with this
            // column and reaches back over the ones before. With 2 cells per column, a pitch of 25
            // and a gap of 5, 4 cells in the third column give 150 - 5 - 95 = 50, the start of the
            // second column.
            x = before + (static_cast<double>(column) + 1) * g.cellsPerColumn * pitch - g.gap - w;
        } else {
            x = before;
        }
    }
    quorsdk::PropertyValue minWidth = box.getProperty(quorsdk::kSym_min_width);
    if (minWidth.isNumeric()) width = std::max(width, static_cast<double>(minWidth.getFloat()));
    return Rectangle(static_cast<float>(x), 0, static_cast<float>(width), 1.0f);
}

namespace {

// Ranges that only touch do not overlap.
bool overlaps(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }

// Clips the rectangle to a side area it overlaps.
void clipToArea(Rectangle &r, const __FlowArea &area, bool keepLower)
{
    if (area.width == 0) return;
    if (!overlaps(r.y, static_cast<double>(r.y) + r.height, 0, area.height) ||
        !overlaps(r.x, static_cast<double>(r.x) + r.width, area.x, static_cast<double>(area.x) + area.width))
        return;
    const double bottom = static_cast<double>(r.y) + r.height;
    // With keepLower, a top that is already further down stays there; without it, any used height
    // above 0 replaces the top.
    if (keepLower)
        r.y = std::max(r.y, area.used);
    else if (area.used > 0)
        r.y = area.used;
    r.height = static_cast<float>(std::min(bottom, static_cast<double>(area.limit) - r.y));
}

}  // namespace

// Finds the room for a box at the current column or the next: x and width first, then top and
// height from what the areas and columns under it have left. outsideColumns is only ever cleared
// here, so the caller must set it beforehand. A width of 0 in the result means no place was found.
Rectangle __TextFlowState::computeBoxRect(const __RenderPropertyList &box, bool nextColumn, bool &outsideColumns,
                                          float margins[4])
{
    const int64_t col = static_cast<int64_t>(m_currentColumn) + (nextColumn ? 1 : 0);
    const float contentWidth = m_owner ? m_owner->getFlowContentWidth() : 0.0f;
    const float contentHeight = m_owner ? m_owner->getFlowContentHeight() : 0.0f;
    auto inGrid = [&](int64_t c) {
        return c < 0 || c > std::numeric_limits<uint32_t>::max() ? Rectangle()
                                                                   : boxForColumn(static_cast<uint32_t>(c), margins, box);
    };
    Rectangle r;
    quorsdk::PropertyValue width = box.getProperty(quorsdk::kSym_width);
    // A box with its own width starts at x 0 and not at the column; outsideColumns is left for the
    // overlap test below to clear.
    if (!width.isUnset()) {
        r = Rectangle(0, 0,
                      resolveLengthValue(width, LengthReference(const_cast<__RenderPropertyList *>(&box), contentWidth)),
                      1.0f);
    } else {
        r = inGrid(col);
        outsideColumns = false;
    }
    if (r.width == 0) {
        // One further column is tried, if the grid has it, before giving up.
        if (col + 1 < static_cast<int64_t>(m_currentGrid.columns)) r = inGrid(col + 1);
        if (r.width == 0) return r;
    }
    r.y = 0;
    r.height = contentHeight;
    // The right area is clipped second and keeps the lower top, so it cannot lift the box above
    // what the left area already needed.
    clipToArea(r, m_leftArea, false);
    clipToArea(r, m_rightArea, true);
    const float maxHeight = resolveLengthValue(box.getProperty(quorsdk::kSym_max_height),
                                               LengthReference(const_cast<__RenderPropertyList *>(&box), contentHeight));
    for (const __FlowColumn &column : m_columns) {
        if (column.width == 0) continue;
        if (!overlaps(r.y, static_cast<double>(r.y) + r.height, 0, column.height) ||
            !overlaps(r.x, static_cast<double>(r.x) + r.width, column.x, static_cast<double>(column.x) + column.width))
            continue;
        outsideColumns = false;
        const double bottom = static_cast<double>(r.y) + r.height;
        // A box over several columns has to clear the fullest of them: used heights of 100 and 150
        // make it start at 150.
        r.y = std::max(r.y, column.used);
        r.height = static_cast<float>(std::min(bottom, static_cast<double>(column.limit) - r.y));
        if (maxHeight > 0) r.height = std::min(r.height, maxHeight);
    }
    return r;
}

bool __TextFlowState::columnHasFootnotes(int32_t column) const
{
    return column >= 0 && static_cast<size_t>(column) < m_columns.size() &&
           hasEntries(m_columns[static_cast<size_t>(column)].footnotes);
}

// Works after the lines have been handed over, because a rule carries its own points, colour,
// style and weight.
void __TextFlowState::drawRules(__AbstractCanvas &canvas) const
{
    GraphicsServices &graphics = *services().graphics;
    for (const __FlowRule &rule : m_rules)
        graphics.drawBorderLine(canvas, rule.start, rule.end, rule.style, rule.weight, rule.color, 1.0f);
}

// Only dashed and dotted rules count as not solid; other styles do not, and having no rules gives
// true.
bool __TextFlowState::rulesAreSolid() const
{
    for (const __FlowRule &rule : m_rules)
        if (rule.style == quorsdk::kSym_dashed || rule.style == quorsdk::kSym_dotted) return false;
    return true;
}

}  // namespace quor
