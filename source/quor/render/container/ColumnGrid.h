// The geometry of a text content's columns: a number of columns, each a whole number of
// equal cells, a gap between cells, optional empty cells before the first column and after
// the last, and the rule drawn between columns. Also the parser of the compact grid codes
// of `grid_system` and `salience` ("a22b": one empty cell before, two columns of two cells,
// two empty cells after).
#ifndef QUOR_RENDER_CONTAINER_COLUMNGRID_H
#define QUOR_RENDER_CONTAINER_COLUMNGRID_H

#include <cstdint>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class Container;

// A parsed grid code; all zero when none.
struct __GridCode {
    uint32_t digitCount = 0;
    uint32_t leadingDigit = 0;
    uint32_t beforeLetter = 0;
    uint32_t afterLetter = 0;
};

// A plain value record, copied and compared as a unit.
class __ColumnGrid {
public:
    // Cell counts never grow past this many cells in all (doubling stops there).
    static constexpr uint32_t kMaxCells = 1u << 16;

    // Gives the view em and resolves lengths; the grid's properties are read from the item.
    RenderPropertyListPtr properties;
    __GridCode code;
    // At least 1 once computed; 0: no grid yet.
    uint32_t columns = 0;
    uint32_t cellsPerColumn = 0;
    uint32_t cellsBefore = 0;
    uint32_t cellsAfter = 0;
    float totalWidth = 0;
    float cellWidth = 0;
    float gap = 0;
    // 0 without a rule.
    float ruleWeight = 0;
    uint32_t ruleColor = 0xFF000000u;
    quorsdk::SymbolID ruleStyle = quorsdk::kSym_none;

    // n x (cellWidth + gap) - gap.
    float span(uint32_t cells) const
    {
        return static_cast<float>(static_cast<double>(cells) * (static_cast<double>(cellWidth) + gap) - gap);
    }
    // span(cellsPerColumn).
    float columnWidth() const { return span(cellsPerColumn); }
    // The empty areas: their spans, 0 without cells.
    float beforeWidth() const { return cellsBefore ? span(cellsBefore) : 0.0f; }
    float afterWidth() const { return cellsAfter ? span(cellsAfter) : 0.0f; }

    // False for an absent or empty text and a code without letters or a non-zero digit.
    static bool parseGridCode(const char *text, __GridCode &out);
    // Columns from a `column_count` value, the item's gap and minimum column width.
    void fromColumnCount(const quorsdk::__PropertyList &item, const quorsdk::PropertyValue &count);
    // Columns from the item's `grid_system` code, else one or two columns by width.
    void fromGridSystem(const quorsdk::__PropertyList &item);
    // into: one column spanning what from leaves between its empty areas.
    static void deriveSingleColumn(const __ColumnGrid &from, __ColumnGrid &into);
    // Cell counts times 2 (not past kMaxCells cells in all).
    void doubleResolution();
    // Codes, counts and gap equal; widths and the rule do not count.
    bool equals(const __ColumnGrid &other) const;
    // The rule settings and the grid for an item, this being the flow's current grid. The
    // owner (may be null) gives the colour theme and the view size; inFixedLayout is the
    // flow's flag.
    void selectGrid(const Container *owner, bool inFixedLayout, const quorsdk::__PropertyList &item);

private:
    // The measure of the automatic rules: the view em of the grid's list.
    float viewEm() const;
    float resolveItemLength(const quorsdk::__PropertyList &item, quorsdk::SymbolID id,
                            const quorsdk::PropertyValue &defaultValue) const;
    // `column_gap`, 0.1 when not positive; `column_min_width`, 1.7 view em by default.
    float resolveGap(const quorsdk::__PropertyList &item) const;
    float resolveMinWidth(const quorsdk::__PropertyList &item) const;
    // One step towards a smaller grid code; false when the grid is as small as it gets.
    bool shrinkGridCode();
    void readRule(const Container *owner, const quorsdk::__PropertyList &item);
};

}  // namespace quor

#endif
