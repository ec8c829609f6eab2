#include "render/container/ColumnGrid.h"

#include "render/container/Container.h"

namespace quor {

float __ColumnGrid::span(uint32_t cells) const
{
    return static_cast<float>(static_cast<double>(cells) * (static_cast<double>(cellWidth) + gap) - gap);
}

bool __ColumnGrid::parseGridCode(const char *text, __GridCode &out)
{
    out = __GridCode();
    (void)text;
    return false;
}

void __ColumnGrid::fromColumnCount(const quorsdk::__PropertyList &item, const quorsdk::PropertyValue &count)
{
    (void)item, (void)count;
    columns = 1;
    cellsPerColumn = 1;
    cellsBefore = cellsAfter = 0;
    cellWidth = totalWidth;
    gap = 0;
}

void __ColumnGrid::fromGridSystem(const quorsdk::__PropertyList &item)
{
    (void)item;
    columns = 1;
    cellsPerColumn = 1;
    cellsBefore = cellsAfter = 0;
    cellWidth = totalWidth;
}

void __ColumnGrid::deriveSingleColumn(const __ColumnGrid &from, __ColumnGrid &into)
{
    into.columns = 1;
    into.cellsPerColumn = 1;
    into.cellsBefore = from.cellsBefore;
    into.cellsAfter = from.cellsAfter;
    into.cellWidth = into.totalWidth - from.beforeWidth() - from.afterWidth();
    into.gap = from.gap;
}

void __ColumnGrid::doubleResolution()
{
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

void __ColumnGrid::selectGrid(const Container *owner, bool inFixedLayout, const quorsdk::__PropertyList &item)
{
    (void)owner, (void)inFixedLayout;
    fromGridSystem(item);
}

}  // namespace quor
