/*
 * Computes how many columns and cells fit a given width, and how wide the cells and gaps are.
 * Selection reads the rule settings first, then looks up the parent chain of the item to decide
 * between a grid code and a column count. Both ways start from the full width, drop or split cells
 * until the widths meet the minimums, and leave counts, cell width and gap that agree with each
 * other. The total width and the property list must be set beforehand, because every length is
 * resolved against them.
 */
#include "render/container/ColumnGrid.h"
#include "PropertyChecks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/container/Container.h"
#include "services/ColorTheme.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Parent chains are walked no deeper than this (a cycle must not hang the walk).
const int kMaxChainDepth = 256;

// The value of the nearest list of the chain that holds the property itself; unset when none.
PropertyValue chainProperty(const quorsdk::__PropertyList &item, SymbolID id)
{
    const quorsdk::__PropertyList *list = &item;
    for (int depth = 0; list && depth < kMaxChainDepth; ++depth, list = list->parent.get()) {
        if (list->properties.contains(id)) return list->getProperty(id);
    }
    return PropertyValue();
}

// What the chain holds of the grid properties, found in one walk: whether a list holds a
// grid system, and the nearest list holding a column count (null when none does).
struct GridHolders {
    bool system = false;
    const quorsdk::__PropertyList *count = nullptr;
};

// The walk stops at the nearest grid system, so a count held only by a list above it is not found.
// That loses nothing, since a grid system takes precedence in selectGrid. A count on the same list
// is still noted, because it is looked up first.
GridHolders gridHolders(const quorsdk::__PropertyList &item)
{
    GridHolders out;
    const quorsdk::__PropertyList *list = &item;
    for (int depth = 0; list && depth < kMaxChainDepth; ++depth, list = list->parent.get()) {
        if (!out.count && list->properties.contains(quorsdk::kSym_column_count)) out.count = list;
        if (list->properties.contains(quorsdk::kSym_grid_system)) {
            out.system = true;
            break;
        }
    }
    return out;
}

// Cells in all: before + per column x columns + after, without wrapping.
uint64_t totalCells(const __ColumnGrid &grid)
{
    return static_cast<uint64_t>(grid.cellsBefore) + static_cast<uint64_t>(grid.cellsPerColumn) * grid.columns +
           grid.cellsAfter;
}

// The share of one cell when `cells` cells and their gaps fill the width.
float cellShare(float totalWidth, float gap, uint64_t cells)
{
    // Solves cells x width + (cells - 1) x gap = totalWidth for the width. With a total of 100, a
    // gap of 10 and 5 cells this gives 110 / 5 - 10 = 12, and 5 x 12 + 4 x 10 is 100 again. The
    // number of cells must not be 0.
    return static_cast<float>((static_cast<double>(gap) + totalWidth) / static_cast<double>(cells) - gap);
}

}  // namespace

bool __ColumnGrid::parseGridCode(const char *text, __GridCode &out)
{
    out = __GridCode();
    if (!text || !*text) return false;
    bool seen = false;
    for (const char *p = text; *p; ++p) {
        // Read as signed, bytes from 0x80 up are negative on every platform and take the skipping
        // branch. Skipped characters do not set `seen`, so a letter after them can still be the
        // one before the digits.
        const int c = static_cast<signed char>(*p);
        if (c >= 'a') {
            if (seen) {
                // A letter after anything already accepted closes the code, and the rest of the
                // text is ignored. In "ab" the first letter therefore counts cells before and the
                // second cells after, with no digits at all.
                out.afterLetter = static_cast<uint32_t>(c - 96);
                break;
            }
            out.beforeLetter = static_cast<uint32_t>(c - 96);
        } else if (c >= '0') {
            // The first non-zero digit gives the cells per column, while each digit, zeros
            // included, adds a column up to five: "02" means two columns of two cells.
            if (out.leadingDigit == 0) out.leadingDigit = static_cast<uint32_t>(c - 48);
            if (out.digitCount < 5) ++out.digitCount;
        } else {
            continue;
        }
        seen = true;
    }
    return out.afterLetter != 0 || out.beforeLetter != 0 || out.leadingDigit * out.digitCount != 0;
}

float __ColumnGrid::viewEm() const
{
    return properties ? properties->getReferenceWidth() : 12.0f * 11.93f;
}

float __ColumnGrid::resolveItemLength(const quorsdk::__PropertyList &item, SymbolID id,
                                      const PropertyValue &defaultValue) const
{
    const PropertyValue value = item.getPropertyWithDefault(id, defaultValue);
    return resolveLengthValue(value, LengthReference(properties.get(), totalWidth));
}

float __ColumnGrid::resolveGap(const quorsdk::__PropertyList &item) const
{
    const float resolved = resolveItemLength(item, quorsdk::kSym_column_gap, PropertyValue());
    // The comparison is false for NaN too, so the result is positive in every case.
    return resolved > 0 ? resolved : 0.1f;
}

float __ColumnGrid::resolveMinWidth(const quorsdk::__PropertyList &item) const
{
    return resolveItemLength(item, quorsdk::kSym_column_min_width,
                             PropertyValue::fromDouble(1.7 * viewEm(), quorsdk::kUnitNone));
}

void __ColumnGrid::fromColumnCount(const quorsdk::__PropertyList &item, const PropertyValue &count)
{
    // Starts from one column of one cell over the whole width, which is what remains when no
    // larger count fits. A count that is not numeric, such as unset or `auto`, is taken as 0 and
    // ends up as one column.
    code = __GridCode();
    cellWidth = totalWidth;
    columns = 1;
    cellsPerColumn = 1;
    cellsBefore = cellsAfter = 0;
    gap = 0;
    const int64_t wanted = count.isNumeric() ? count.getInt() : 0;
    const bool manyWanted = wanted > 1;
    const quorsdk::__PropertyList *parent = item.parent.get();
    const bool fixedParent =
        parent && isSymbolValue(parent->getPropertyWithDefault(quorsdk::kSym_position,
                                                          PropertyValue::initSymbol(quorsdk::kSym_default)),
                           quorsdk::kSym_fixed);
    // Under a fixed parent a single column keeps its gap of 0 and is not divided into cells.
    if (!(fixedParent && !manyWanted)) {
        const float M = viewEm();
        gap = resolveGap(item);
        if (manyWanted) {
            const float minWidth = resolveMinWidth(item);
            // t(n) = (W - (n - 1) gap) / n >= min exactly when n <= (W + gap) / (min + gap), so the
            // count starts there (one above, for rounding) instead of counting down from the
            // wanted number; no grid has more columns than cells.
            int64_t n = std::min<int64_t>(wanted, kMaxCells);
            const double bound = (static_cast<double>(totalWidth) + gap) / (static_cast<double>(minWidth) + gap);
            if (static_cast<double>(minWidth) + gap > 0 && bound >= 0 && bound + 1 < static_cast<double>(n))
                n = static_cast<int64_t>(std::floor(bound)) + 1;
            // With a width of 500, a gap of 20, a minimum of 150 and 5 wanted, the bound is 520 /
            // 170 = 3.06, so the search starts at 4. Four columns would be 110 wide, three are
            // 153.33 and fit. Stopping at 2 also keeps the divisor n - 1 below from being 0.
            for (; n >= 2; --n) {
                const float t = static_cast<float>((static_cast<double>(totalWidth) - (n - 1) * static_cast<double>(gap)) /
                                                   static_cast<double>(n));
                if (minWidth <= t) {
                    columns = static_cast<uint32_t>(n);
                    // The width is cut to a whole number and the gap takes up the remainder, so
                    // the columns still fill the total: 3 x 153 leaves 41, which makes two gaps of
                    // 20.5.
                    cellWidth = std::floor(t);
                    gap = static_cast<float>((static_cast<double>(totalWidth) - n * static_cast<double>(cellWidth)) /
                                             static_cast<double>(n - 1));
                    break;
                }
            }
        }
        // Subdivide wide columns into cells.
        while ((static_cast<double>(gap) + 0.95 * M) * 2 <= cellWidth && totalCells(*this) * 2 <= kMaxCells) {
            cellsPerColumn *= 2;
            cellsBefore *= 2;
            cellsAfter *= 2;
            cellWidth = cellShare(totalWidth, gap, static_cast<uint64_t>(cellsPerColumn) * columns);
        }
    }
    cellsBefore = cellsAfter = 0;
}

// Takes the empty areas down before the columns where they are large, and otherwise trims cells,
// then columns. "a22b" goes from 7 cells to 6 (the smaller empty area dropped), 3 (each column and
// the other area lose one), 2 (one column of two cells) and 1, after which the answer is false.
bool __ColumnGrid::shrinkGridCode()
{
    if (cellsBefore < 2 && cellsAfter < 2) {
        const bool noEmpty = cellsBefore == 0 && cellsAfter == 0;
        if (columns == 1) {
            if (noEmpty) {
                if (cellsPerColumn < 2) return false;
                --cellsPerColumn;
            } else if (cellsPerColumn < 3) {
                cellsBefore = cellsAfter = 0;
            } else {
                --cellsPerColumn;
            }
        } else if (columns == 2) {
            if (cellsPerColumn >= 3) {
                --cellsPerColumn;
            } else if (noEmpty) {
                if (cellsPerColumn == 2)
                    cellsPerColumn = 1;
                else
                    columns = 1;
            } else {
                columns = 1;
                if (cellsPerColumn == 2) {
                    // Two columns of two cells merge into one of three and the empty cells stay,
                    // so the total still falls by one.
                    cellsPerColumn = 3;
                } else {
                    cellsPerColumn = 2;
                    cellsBefore = cellsAfter = 0;
                }
            }
        } else {
            // Three or more columns give up one column per step.
            --columns;
        }
        return true;
    }
    if (cellsBefore > cellsAfter && cellsAfter > 0) {
        cellsAfter = 0;
    } else if (cellsBefore > 0 && cellsBefore < cellsAfter) {
        cellsBefore = 0;
    } else if (cellsBefore == 0) {
        if (cellsPerColumn > 1) --cellsPerColumn;
        // One side holds at least 2 cells here and the other is 0, so this cannot go below 0.
        --cellsAfter;
    } else {
        if (cellsPerColumn > 1) --cellsPerColumn;
        --cellsBefore;
    }
    return true;
}

void __ColumnGrid::fromGridSystem(const quorsdk::__PropertyList &item)
{
    const float M = viewEm();
    const float minWidth = resolveMinWidth(item);
    const float r = 0.95f * M;
    gap = resolveGap(item);
    code = __GridCode();
    // A column count of 0 marks that no code has supplied columns. It also stays 0 for a code of
    // letters alone, which then gets the automatic layout below.
    columns = 0;
    cellsPerColumn = cellsBefore = cellsAfter = 0;

    const PropertyValue system = chainProperty(item, quorsdk::kSym_grid_system);
    __GridCode parsed;
    if (system.isString() && parseGridCode(system.getCString(item.getStringTable()), parsed)) {
        code = parsed;
        columns = parsed.digitCount;
        // A code without a non-zero digit still makes columns of one cell.
        cellsPerColumn = std::max<uint32_t>(parsed.leadingDigit, 1);
        cellsBefore = parsed.beforeLetter;
        cellsAfter = parsed.afterLetter;
        // Every shrinking step takes at least one cell away, so this ends; it stops at one
        // column of one cell at the latest.
        while (columns > 0) {
            cellWidth = cellShare(totalWidth, gap, totalCells(*this));
            // The width is computed before each test, so it matches the counts however the loop
            // ends. For "22" with a width of 400, a gap of 10, an em of 100 and the default
            // minimum of 170, four cells of 92.5 fail against 95. One shrinking step gives two
            // columns of 195, which pass.
            if (cellWidth > r + 0.0001f && span(cellsPerColumn) > minWidth + 0.0001f) break;
            if (!shrinkGridCode()) break;
        }
    }
    if (columns == 0) {
        columns = 1;
        cellsPerColumn = 1;
        cellsBefore = cellsAfter = 0;
        cellWidth = totalWidth;
        if (totalWidth > 3.4f * M) {
            // Tries two equal columns and goes back to one if they are below the minimum. With an
            // em of 100 and a gap of 10, a width of 400 gives 195 against 170 and keeps two, while
            // 345 gives 167.5 and keeps one.
            cellWidth = static_cast<float>((static_cast<double>(gap) + totalWidth) * 0.5 - gap);
            columns = 2;
            if (cellWidth < minWidth) {
                columns = 1;
                cellWidth = totalWidth;
            }
        }
        // Unlike the loop in fromColumnCount, this splits each column at most once.
        if ((static_cast<double>(gap) + r) * 2 <= cellWidth) {
            cellsPerColumn *= 2;
            cellsAfter *= 2;
            cellsBefore = 0;
            cellWidth = cellShare(totalWidth, gap, static_cast<uint64_t>(cellsPerColumn) * columns);
        }
    }
    // Sets the exact width, without the rounding left by adding and subtracting the gap.
    if (columns == 1 && cellsPerColumn == 1 && cellsBefore == 0 && cellsAfter == 0) cellWidth = totalWidth;
}

void __ColumnGrid::deriveSingleColumn(const __ColumnGrid &from, __ColumnGrid &into)
{
    // The caller must have set the total width of `into`, which is read here and not copied. Its
    // code and rule settings stay as they were.
    into.columns = 1;
    into.cellsPerColumn = 1;
    into.cellsBefore = from.cellsBefore;
    into.cellsAfter = from.cellsAfter;
    into.cellWidth = static_cast<float>(static_cast<double>(into.totalWidth) - from.beforeWidth() - from.afterWidth());
    into.gap = from.gap;
}

void __ColumnGrid::doubleResolution()
{
    // Either all counts double or none does, which keeps their proportions. The cell width is not
    // recomputed here.
    if (totalCells(*this) * 2 > kMaxCells) return;
    cellsPerColumn *= 2;
    cellsBefore *= 2;
    cellsAfter *= 2;
}

bool __ColumnGrid::equals(const __ColumnGrid &other) const
{
    return code.digitCount == other.code.digitCount && code.leadingDigit == other.code.leadingDigit &&
           code.beforeLetter == other.code.beforeLetter && code.afterLetter == other.code.afterLetter &&
           columns == other.columns && cellsPerColumn == other.cellsPerColumn && cellsBefore == other.cellsBefore &&
           cellsAfter == other.cellsAfter && gap == other.gap;
}

void __ColumnGrid::readRule(const Container *owner, const quorsdk::__PropertyList &item)
{
    __RenderPropertyList *ownerList = owner ? owner->getRenderProperties().get() : nullptr;
    __RenderPropertyList *themeList = ownerList ? ownerList : properties.get();
    // The shared pointer must live to the end of the method, since `theme` points at the object it
    // holds.
    const std::shared_ptr<IColorTheme> held = themeList ? themeList->getColorTheme() : nullptr;
    // A bare theme answers as the default one and stores nothing: one on the stack will do.
    const IColorTheme bare;
    const IColorTheme *theme = held ? held.get() : &bare;
    uint32_t defaultColor = 0;
    theme->getTextColor(defaultColor);

    const PropertyValue style =
        item.getPropertyWithDefault(quorsdk::kSym_column_rule_style, PropertyValue::initSymbol(quorsdk::kSym_none));
    ruleStyle = style.isSymbol() ? static_cast<SymbolID>(style.getPayload()) : quorsdk::kSym_none;
    ruleWeight = 0;
    if (ruleStyle != quorsdk::kSym_none) {
        const PropertyValue weight = item.getProperty(quorsdk::kSym_column_rule_weight);
        const float w = weight.isNumeric() ? weight.getFloat() : 0.0f;
        // NaN fails the first test and infinity the second. Both then reset the style to none, so
        // a style other than none always comes with a positive finite weight.
        if (w > 0 && std::isfinite(w)) {
            ruleWeight = w;
            const PropertyValue color = chainProperty(item, quorsdk::kSym_column_rule_color);
            if (!color.isUnset()) {
                uint32_t word = static_cast<uint32_t>(color.isNumeric() ? color.getInt() : color.getPayload());
                // A word without an alpha byte is made opaque before the theme adjusts it:
                // 0x00336699 becomes 0xFF336699.
                if ((word & 0xFF000000u) == 0) word |= 0xFF000000u;
                uint32_t ownerColor = 0xFF000000u;
                if (ownerList) ownerList->getColor(ownerColor);
                theme->adjustForegroundColor(word, ownerColor, ruleColor);
            } else {
                ruleColor = defaultColor;
            }
            return;
        }
        ruleStyle = quorsdk::kSym_none;
    }
    ruleColor = defaultColor;
}

void __ColumnGrid::selectGrid(const Container *owner, bool inFixedLayout, const quorsdk::__PropertyList &item)
{
    // Comes first because the branches below return early and the rule is needed with each of
    // them.
    readRule(owner, item);
    const GridHolders holders = gridHolders(item);
    if (holders.system || holders.count == &item) {
        fromGridSystem(item);
        return;
    }
    // From here on the walk has found no grid system, and a count can only come from a list above
    // the item.
    const PropertyValue count =
        holders.count ? holders.count->getProperty(quorsdk::kSym_column_count) : PropertyValue();
    if (inFixedLayout || !isSymbolValue(count, quorsdk::kSym_auto)) {
        fromColumnCount(item, count);
        return;
    }
    // `auto`: a landscape view takes the grid, a portrait one the count.
    float viewWidth = 0, viewHeight = 0;
    bool known = false;
    __RenderPropertyList *ownerList = owner ? owner->getRenderProperties().get() : nullptr;
    const StyleContext *context = ownerList ? ownerList->getContext() : nullptr;
    // The size from the style context is preferred; the owner's two view properties are the
    // fallback and count only when both are numeric.
    if (context && context->getAvailableSize(viewWidth, viewHeight)) {
        known = true;
    } else if (owner) {
        const PropertyValue w = owner->getProperty(quorsdk::kSym_PRIVATE_view_width, PropertyValue());
        const PropertyValue h = owner->getProperty(quorsdk::kSym_PRIVATE_view_height, PropertyValue());
        if (w.isNumeric() && h.isNumeric()) {
            viewWidth = w.getFloat();
            viewHeight = h.getFloat();
            known = true;
        }
    }
    // A view of 1000 by 700 counts as landscape (800 > 700), one of 1000 by 900 does not. As no
    // grid system was found, the landscape branch gives the automatic one or two columns, and
    // `auto` as a count gives one. An unknown view size takes the count as well.
    if (known && viewWidth * 0.8 > viewHeight)
        fromGridSystem(item);
    else
        fromColumnCount(item, count);
}

}  // namespace quor
