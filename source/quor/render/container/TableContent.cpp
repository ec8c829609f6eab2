// Table layout: column records from `column_format`, the measuring pass that turns the
// width needs of the cells into column widths, and the page pass over the caption, header,
// body and footer rows.
#include "TableContent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "LayoutState.h"
#include "PropertyList.h"
#include "TableRow.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

// Limits of the two width loops: the rounds and the total work of distributeSpans, then the shrink
// rounds of computeColumnWidths. They bound the time a table can take, whatever its spans ask for.
const int kMaxSpreadRounds = 10000;
const double kSpreadWork = 5e7;
const int kMaxShrinkRounds = 100;
const float kMeasureHeight = 10000.0f;
const float kInitialStep = 1000.0f;

// Infinity and NaN would spread through every later sum and maximum of the column widths, so they
// count as no need at all.
float finiteOr0(float value) { return std::isfinite(value) ? value : 0.0f; }

// A list that inherits from the parent and holds nothing of its own.
RenderPropertyListPtr childOf(const RenderPropertyListPtr &parent)
{
    // The new list belongs to the same book as the parent's list, or to none when the parent has
    // no list.
    quorsdk::IDigitalBook *book =
        parent && parent->getPropertyList() ? parent->getPropertyList()->owner : nullptr;
    RenderPropertyListPtr list = __RenderPropertyList::create(book);
    if (list && parent) list->setParent(parent);
    return list;
}

// Merges the style's own entries into the list; the list's own entries win.
void mergeUnder(__RenderPropertyList &into, const RenderPropertyListPtr &style)
{
    if (!style || !style->getPropertyList() || !into.getPropertyList()) return;
    // The copy is taken before the merge changes the list, so that merge can still tell which
    // entries were the list's own.
    quorsdk::SharedPtr<quorsdk::__PropertyList> own = into.getPropertyList()->clone();
    into.getPropertyList()->merge(style->getPropertyList().get(), own.get(), true);
    into.resetMetrics();
}

// Adds up the preferred or the minimum widths of the columns a span covers. Spans count columns
// from 1 and include their last one; columns past the end of the vector are left out and negative
// widths count as 0.
float columnSum(const std::vector<TableColumn> &columns, const TableSpan &span, bool preferred)
{
    double sum = 0;
    for (uint32_t c = span.first; c <= span.last && c <= columns.size(); ++c)
        sum += std::max(preferred ? columns[c - 1].preferred : columns[c - 1].minimum, 0.0f);
    return static_cast<float>(sum);
}

}  // namespace

// Records the width need of a cell over `span` columns from `first`, with one record for each
// distinct range: a second need for the same range only raises the maxima. First 3 and span 2
// cover columns 3 to 4. Values below 1 are raised to 1, a range that starts past the last allowed
// column is dropped, and one that runs past it is cut.
void addSpan(std::vector<TableSpan> &spans, int64_t first, int64_t span, float preferred, float minimum,
             TableSpanIndex *index)
{
    if (span < 1) span = 1;
    if (first < 1) first = 1;
    if (first > kMaxTableColumns) return;
    const int64_t last = std::min<int64_t>(first + span - 1, kMaxTableColumns);
    preferred = finiteOr0(preferred);
    minimum = finiteOr0(minimum);
    auto merge = [&](TableSpan &record) {
        record.preferred = std::max(record.preferred, preferred);
        record.minimum = std::max(record.minimum, minimum);
    };
    // Packs the range into one number: columns 2 to 5 give 2 * 1024 + 5 = 2053. Keys stay distinct
    // as long as `last` is below 1024.
    const uint32_t key = static_cast<uint32_t>(first * 1024 + last);
    if (index) {
        auto found = index->find(key);
        if (found != index->end()) {
            merge(spans[found->second]);
            return;
        }
        // Stores the position the new record is about to get, so this must run before the
        // push_back. The index holds only while nothing is erased from `spans`; distributeSpans
        // erases, so it must not be used after that.
        index->emplace(key, spans.size());
    } else {
        // Records for the same cells come in runs: look from the back.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            if (it->first != first || it->last != last) continue;
            merge(*it);
            return;
        }
    }
    TableSpan record;
    record.first = static_cast<uint32_t>(first);
    record.last = static_cast<uint32_t>(last);
    record.preferred = preferred;
    record.minimum = minimum;
    spans.push_back(record);
}

// Turns the span records into column needs and empties `spans`. One-column records go straight
// into their column; wider ones then raise their columns in rounds until the columns together
// cover them.
void distributeSpans(std::vector<TableSpan> &spans, std::vector<TableColumn> &columns,
                     const RenderPropertyListPtr &columnList)
{
    // Runs backwards so that erasing a record does not shift those still to be visited.
    for (size_t i = spans.size(); i-- > 0;) {
        TableSpan &span = spans[i];
        // Columns that only a cell has asked for are created here, all sharing `columnList` as
        // their properties.
        while (columns.size() < span.last && columns.size() < kMaxTableColumns) {
            TableColumn column;
            column.properties = columnList;
            columns.push_back(column);
        }
        span.last = std::min<uint32_t>(span.last, static_cast<uint32_t>(columns.size()));
        if (span.first > span.last) {
            spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (span.first != span.last) continue;
        TableColumn &column = columns[span.first - 1];
        column.preferred = std::max(column.preferred, span.preferred);
        column.minimum = std::max(column.minimum, span.minimum);
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (spans.empty()) return;

    // Rounds are bounded by the work each one does, so that a book with many wide spans
    // cannot hold the layout up.
    double work = static_cast<double>(columns.size());
    for (const TableSpan &span : spans) work += span.last - span.first + 1;
    // The cost of a round is about the number of columns plus the columns covered by all spans. A
    // cost of 50000 allows 5e7 / 50000 = 1000 rounds; small tables get the full 10000, huge ones
    // at least 1.
    const int rounds = static_cast<int>(std::min<double>(kMaxSpreadRounds, std::max(1.0, kSpreadWork / work)));
    // The demand on each column: every span that is still short adds its share to the columns it
    // covers, so columns where short spans overlap stand out.
    std::vector<double> addedPreferred(columns.size(), 0.0), addedMinimum(columns.size(), 0.0);
    float preferredStep = kInitialStep, minimumStep = kInitialStep;
    for (int round = 0; !spans.empty(); ++round) {
        // Once the rounds are used up, this last pass serves every span directly and erases it,
        // which ends the loop. The sums are taken anew for each span, so a later one sees what an
        // earlier one has already added.
        const bool spread = round >= rounds;
        for (size_t i = spans.size(); i-- > 0;) {
            const TableSpan &span = spans[i];
            const float preferredSum = columnSum(columns, span, true);
            const float minimumSum = columnSum(columns, span, false);
            // A span is done when its columns cover both needs, without counting the 1 unit that
            // computeColumnWidths adds to each column.
            if (preferredSum >= span.preferred && minimumSum >= span.minimum) {
                spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const float count = static_cast<float>(span.last - span.first + 1);
            // Each covered column gets an equal share of the shortfall. A span of 100 over columns
            // of 30 and 40 is short by 30, so the share is 15 for each; a need already met gives
            // 0.
            const float dp = std::max(span.preferred - preferredSum, 0.0f) / count;
            const float dm = std::max(span.minimum - minimumSum, 0.0f) / count;
            for (uint32_t c = span.first; c <= span.last; ++c) {
                if (spread) {
                    // Too many rounds: the shortfall is shared out evenly at once.
                    TableColumn &column = columns[c - 1];
                    column.preferred = std::max(column.preferred, 0.0f) + dp;
                    column.minimum = std::max(column.minimum, 0.0f) + dm;
                } else {
                    addedPreferred[c - 1] += dp;
                    addedMinimum[c - 1] += dm;
                }
            }
            if (spread) {
                spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // The step is the smallest share found so far and at most kInitialStep, so that a
            // round does not push the columns past what the least demanding span lacks.
            if (dp > 0 && dp < preferredStep) preferredStep = dp;
            if (dm > 0 && dm < minimumStep) minimumStep = dm;
        }
        if (spans.empty()) break;
        const double largestMinimum = *std::max_element(addedMinimum.begin(), addedMinimum.end());
        const double largestPreferred = *std::max_element(addedPreferred.begin(), addedPreferred.end());
        // Only the columns with the largest demand grow, since widening a column that several
        // spans share helps them all at once. In the example of 100 over 30 and 40 both columns
        // have demand 15 and grow by 15, to 45 and 55, and the next round erases the span.
        for (size_t c = 0; c < columns.size(); ++c) {
            if (largestMinimum != 0 && addedMinimum[c] == largestMinimum)
                columns[c].minimum = std::max(columns[c].minimum, 0.0f) + minimumStep;
            if (largestPreferred != 0 && addedPreferred[c] == largestPreferred)
                columns[c].preferred = std::max(columns[c].preferred, 0.0f) + preferredStep;
        }
    }
}

// Sets the final width of every column from its needs, after the spans have been shared out. The
// total is kept between `lower` and `upper`: preferred widths if they fit, widened evenly if too
// narrow, shrunk towards the minimums if too wide. False means there are no columns, or that even
// the minimums exceed `upper`; the minimums are then used and the table overflows.
bool computeColumnWidths(std::vector<TableColumn> &columns, std::vector<TableSpan> &spans, float upper, float lower,
                         const RenderPropertyListPtr &columnList)
{
    distributeSpans(spans, columns, columnList);
    if (columns.empty()) return false;
    double preferredSum = 0, minimumSum = 0;
    for (TableColumn &column : columns) {
        // Every column gets 1 unit on top of its need, and both sums count it too, so the
        // comparisons below match the widths handed out.
        column.final = column.preferred + 1.0f;
        preferredSum += static_cast<double>(column.preferred) + 1.0;
        minimumSum += static_cast<double>(column.minimum) + 1.0;
    }
    if (lower <= preferredSum && preferredSum <= upper) return true;
    if (minimumSum > upper) {
        for (TableColumn &column : columns) column.final = column.minimum + 1.0f;
        return false;
    }
    if (preferredSum < lower) {
        // Columns of 101 and 201 with a lower bound of 400 lack 98, so each gets 49 and they end
        // at 150 and 250.
        const double add = (lower - preferredSum) / static_cast<double>(columns.size());
        for (TableColumn &column : columns) column.final = static_cast<float>(column.final + add);
        return true;
    }
    // Shrink the columns furthest above their minimum first, a bucket at a time.
    double excess = preferredSum - upper;
    // The bucket is the rounded natural logarithm of width over minimum, so columns equally far
    // above their minimum in proportion shrink together. With a minimum of 50, widths of 101 and
    // 201 give 0.70 and 1.39, both bucket 1.
    std::vector<int> buckets(columns.size());
    for (int round = 0; excess > 1.0 && round < kMaxShrinkRounds; ++round) {
        std::map<int, double> sums;
        for (size_t c = 0; c < columns.size(); ++c) {
            const TableColumn &column = columns[c];
            int bucket = 0;
            // No logarithm of a width or minimum that is not above 0.
            if (column.minimum > 0 && column.final > 0)
                bucket = static_cast<int>(std::lround(std::log(static_cast<double>(column.final) / column.minimum)));
            buckets[c] = bucket;
            // What the bucket can give up: the part of its widths above the minimums.
            sums[bucket] += static_cast<double>(column.final) - column.minimum;
        }
        // The highest bucket with something to take.
        auto top = sums.rbegin();
        while (top != sums.rend() && !(top->second > 0)) ++top;
        // No column is above its minimum any more, so further rounds would change nothing.
        if (top == sums.rend()) break;
        // The factor scales the part above the minimum. With an upper bound of 250, widths 101 and
        // 201 and minimums of 50, the excess is 52 and the bucket holds 202, so the factor is
        // about 0.743 and the widths become about 87.9 and 162.1, together 250.
        double factor = 1.0 - excess / top->second;
        // While there are other buckets, a round takes at most 55 percent from the highest one.
        // Its columns then drop towards the lower buckets and share the next cut with them,
        // instead of falling to their minimum alone.
        if (sums.size() > 1) factor = std::max(factor, 0.45);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (buckets[c] != top->first) continue;
            TableColumn &column = columns[c];
            column.final = static_cast<float>((static_cast<double>(column.final) - column.minimum) * factor + column.minimum);
        }
        double sum = 0;
        for (const TableColumn &column : columns) sum += column.final;
        // Measured again from the rounded float widths; the loop ends once the total is within 1
        // unit of the bound.
        excess = sum - upper;
    }
    return true;
}

float getColumnWidth(TableColumn &column, Container &container)
{
    // A width other than 0 is final, whether it came from the column's own `width` or from the
    // measuring pass. noOwnWidth remembers that the property was looked up in vain, so it is not
    // read again for each cell.
    if (column.final != 0 || !column.properties || column.noOwnWidth) return column.final;
    const PropertyValue width = column.properties->getProperty(quorsdk::kSym_width);
    if (width.isNumeric()) {
        const float resolved =
            resolveLengthValue(width, LengthReference(column.properties.get(), container.getContentWidth()));
        // Also kept as the preferred width, so that a column with its own width enters the
        // measuring pass with that need when other columns have none.
        column.preferred = column.final = resolved;
    } else {
        column.noOwnWidth = true;
    }
    return column.final;
}

TableContent::TableContent(const RenderPropertyListPtr &properties) : Container(properties) {}

TableContent::~TableContent()
{
    // The data may live on with the next page: it forgets the rows this table owns.
    if (m_data) {
        std::vector<TableRow *> &rows = m_data->rows;
        // Only rows whose parent is this table are taken out: the data is shared through the
        // continuation record, and the pointers in it do not own their rows.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [this](TableRow *row) { return row->getParent() == this; }),
                   rows.end());
    }
}

// Gives the column with the 1-based index and creates it, and any before it, when missing. The
// index is held between 1 and kMaxTableColumns. The reference is good only until the vector grows
// again.
TableColumn &TableContent::getColumn(uint32_t index)
{
    // Index 0 wraps past every size and takes the slow way to column 1.
    if (m_data && index - 1 < m_data->columns.size()) return m_data->columns[index - 1];
    if (!m_data) m_data = std::make_shared<__TableContentData>();
    std::vector<TableColumn> &columns = m_data->columns;
    index = std::min(std::max<uint32_t>(index, 1), kMaxTableColumns);
    // Measuring asks for the columns one more at a time: the room grows in a few large steps.
    if (columns.capacity() < index)
        columns.reserve(std::max<size_t>(index, std::min<size_t>(std::max<size_t>(64, 2 * columns.size()), kMaxTableColumns)));
    while (columns.size() < index) {
        TableColumn column;
        // New columns share the properties of the last column; the first column of an empty table
        // gets a blank list under the table's own.
        column.properties = columns.empty() ? childOf(m_renderProperties) : columns.back().properties;
        columns.push_back(std::move(column));
    }
    return columns[index - 1];
}

// Starts fresh table data with the columns `column_format` describes: a list of entries, or one
// entry for a single column. Any other value leaves no columns, and measuring creates them from
// the cells.
void TableContent::createTableData(const std::shared_ptr<__LayoutState> &state)
{
    m_data = std::make_shared<__TableContentData>();
    std::vector<TableColumn> &columns = m_data->columns;
    quorsdk::IDigitalBook *book =
        m_renderProperties && m_renderProperties->getPropertyList() ? m_renderProperties->getPropertyList()->owner : nullptr;
    auto addColumns = [&](const RenderPropertyListPtr &list, int64_t count) {
        for (int64_t i = 0; i < count && columns.size() < kMaxTableColumns; ++i) {
            TableColumn column;
            column.properties = list;
            columns.push_back(column);
        }
    };
    auto formatList = [&](const PropertyValue &entry) {
        return __RenderPropertyList::makeShared(state.get(),
                                                entry.getPropertyList());
    };
    const PropertyValue format = getProperty(quorsdk::kSym_column_format, PropertyValue());
    if (format.isPropertyVector()) {
        quorsdk::PropertyVector entries;
        if (!format.copyPropertyVector(entries)) return;
        for (const PropertyValue &entry : entries) {
            if (columns.size() >= kMaxTableColumns) break;
            if (!entry.isPropertyList()) {
                // An entry that is no property list still holds its place as a blank column, so
                // the entries after it keep their position.
                addColumns(__RenderPropertyList::create(book), 1);
                continue;
            }
            quorsdk::SharedPtr<quorsdk::__PropertyList> list = entry.getPropertyList();
            const PropertyValue span = list ? list->getPropertyWithDefault(quorsdk::kSym_column_span, PropertyValue())
                                            : PropertyValue();
            // An entry stands for `column_span` columns that share one list, 1 by default; 0 or
            // less adds none.
            const int64_t count = span.isNumeric() ? span.getInt() : 1;
            if (count > 0) addColumns(formatList(entry), count);
        }
    } else if (format.isPropertyList()) {
        addColumns(formatList(format), 1);
    }
}

// Finds the column widths before any row is placed, by building every row once for measuring. It
// is skipped when every column has its own width above 0. The layout's flow is not moved, since
// the walk uses a copy.
void TableContent::measureTable(const std::shared_ptr<__LayoutState> &state,
                                const std::shared_ptr<__ContentFlowIterator> &flow)
{
    if (!m_data) return;
    std::vector<TableColumn> &columns = m_data->columns;
    if (!columns.empty()) {
        bool fixed = true;
        for (TableColumn &column : columns)
            if (!(getColumnWidth(column, *this) > 0)) fixed = false;
        if (fixed) return;
    }
    std::vector<TableSpan> spans;
    TableSpanIndex index;
    std::shared_ptr<__ContentFlowIterator> copy = flow ? flow->copyPosition() : nullptr;
    for (; copy && !copy->isAtEnd(); copy->next()) {
        // An abort leaves before the widths are computed, so the columns keep what they had.
        if (copy->isLayoutAborted()) return;
        const __ContentFlowIterator::StructurePtr item = copy->getCurrentStructure();
        const SymbolID type = item ? item->getType() : quorsdk::kSym_null;
        if (type == quorsdk::kSym_table_row) {
            // Rows may stand directly in the table or one level down in a header, body or footer.
            // The caption is left out, because it takes the table's width and must not widen the
            // columns.
            measureRow(state, copy, spans, index);
        } else if (type != quorsdk::kSym_caption) {
            std::shared_ptr<__ContentFlowIterator> group = copy->createChildFlow();
            for (; group && !group->isAtEnd(); group->next()) {
                const __ContentFlowIterator::StructurePtr row = group->getCurrentStructure();
                if (row && row->getType() == quorsdk::kSym_table_row) measureRow(state, group, spans, index);
            }
        }
    }
    // The columns may also use the room of the table's own padding and borders.
    const float upper = static_cast<float>(static_cast<double>(getContentWidth()) + resolvePaddingLeft() +
                                           resolvePaddingRight() + resolveBorderLeft() + resolveBorderRight());
    // A table without a set width may stay as narrow as its content, down to the minimum width;
    // one with a set width has its columns widened to fill it.
    const float lower = m_width.isUnset() ? getMinWidth() : getContentWidth();
    computeColumnWidths(columns, spans, upper, lower, childOf(m_renderProperties));
}

void TableContent::measureRow(const std::shared_ptr<__LayoutState> &state,
                              const std::shared_ptr<__ContentFlowIterator> &flow, std::vector<TableSpan> &spans,
                              TableSpanIndex &index)
{
    // This row serves only for measuring and is freed on return; what stays are the needs it
    // leaves in `spans`. The large height keeps the page from limiting it.
    std::unique_ptr<TableRow> row = makeRow(flow, m_data->tableStyle);
    if (!row) return;
    row->layout(getContentWidth(), kMeasureHeight, nullptr, nullptr);
    row->measureRow(state, flow->createChildFlow(), spans, &index);
}

// Builds the row for the flow's current item, with `style` merged below its own entries and the
// table as its parent. Null when there is no owner or item, or when the item makes something other
// than a row. The row is not entered in the table's row list; the caller does that.
std::unique_ptr<TableRow> TableContent::makeRow(const std::shared_ptr<__ContentFlowIterator> &flow,
                                                const RenderPropertyListPtr &style)
{
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    const __ContentFlowIterator::StructurePtr item = flow ? flow->getCurrentStructure() : nullptr;
    if (!owner || !item) return nullptr;
    std::unique_ptr<Container> made = owner->createContainerForContent(item, this);
    TableRow *row = dynamic_cast<TableRow *>(made.get());
    if (!row) return nullptr;
    // Released only after the cast has succeeded, so a container that is not a row is still freed
    // by `made`.
    made.release();
    std::unique_ptr<TableRow> result(row);
    // The row's own copy: what is merged must not reach the book's structure.
    if (style && row->copyRenderProperties()) mergeUnder(*row->getRenderProperties(), style);
    row->setTable(this);
    // Attached again so that the merged style is read.
    row->setParent(nullptr);
    row->setParent(this);
    return result;
}

// The style a header, body or caption item carries itself, or null when it has no properties. The
// flow must not be null.
RenderPropertyListPtr TableContent::itemStyle(const std::shared_ptr<__LayoutState> &state,
                                              const std::shared_ptr<__ContentFlowIterator> &flow) const
{
    const __ContentFlowIterator::StructurePtr item = flow->getCurrentStructure();
    RenderPropertyListPtr style;
    if (item && item->getPropertyList())
        style = __RenderPropertyList::makeShared(state.get(),
                                                 item->getPropertyList());
    return style;
}

void TableContent::dropRow(TableRow *row)
{
    std::vector<TableRow *> &rows = m_data->rows;
    // Searched from the back, where the rows just added are. The row is only taken out of the
    // list; freeing it stays with the caller.
    for (size_t i = rows.size(); i-- > 0;) {
        if (rows[i] != row) continue;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Lays out the part of the table that fits on this page. It either takes over the data stored by
// the page before or creates and measures the table anew, then walks the items from the flow's
// position until the end, a stop or an abort. finishTable stores what the next page needs.
void TableContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                            const std::shared_ptr<__ContentFlowIterator> &flow)
{
    const float availableWidth = getContentWidth();
    m_availableHeight = getContentHeight();
    m_result.clear();
    // When the minimum size does not fit, the result stays empty and the flow is not moved.
    if (getMinHeight() > m_availableHeight || getMinWidth() > availableWidth) {
        out = m_result;
        return;
    }
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    TableContinuation found;
    m_continuing = owner && owner->takeTableContinuation(getId(), &found) && found.reference;
    if (m_continuing) {
        // A copy, so that the record stays as it was for a page that is laid out again.
        const __TableContentData &stored = *std::static_pointer_cast<__TableContentData>(found.reference);
        m_data = std::make_shared<__TableContentData>(stored);
        // Laying out the body moves its flow, so the copy needs one of its own. The header flow
        // can stay shared, because it is only read through copyPosition.
        if (stored.bodyFlow) m_data->bodyFlow = stored.bodyFlow->copyPosition();
        if (stored.lastRow) m_data->lastRow = std::make_shared<TableCarry>(*stored.lastRow);
    } else {
        createTableData(state);
        measureTable(state, flow);
    }
    m_usedHeight = 0;
    m_captionHeight = 0;
    m_widestChild = 0;
    m_remainingHeight = m_availableHeight;
    m_lastChildIncomplete = m_stop = false;
    // Rows already in the list before this page; the row that brings the list to one more than
    // this is the first on the page.
    m_rowsBefore = static_cast<int32_t>(m_data->rows.size());
    m_bodyRowsOnPage = 0;
    if (!m_continuing) m_data->lastRow.reset();
    // While this is false, rows being laid out belong to the repeated header. layoutRows must not
    // give them the state carried over from the last row of the page before; that is meant for the
    // first row after the header.
    m_data->noHeader = !m_data->headerFlow || m_data->headerFlow->isAtEnd();
    if (!m_data->tableStyle && flow && !flow->isAtEnd()) m_data->tableStyle = childOf(m_renderProperties);

    for (bool first = true; !m_stop && flow && !flow->isAtEnd(); first = false) {
        if (flow->isLayoutAborted()) {
            m_result.setFlag(LayoutResult::kAborted, true);
            break;
        }
        const __ContentFlowIterator::StructurePtr item = flow->getCurrentStructure();
        const SymbolID type = item ? item->getType() : quorsdk::kSym_null;
        const RenderPropertyListPtr style = itemStyle(state, flow);
        if (type == quorsdk::kSym_header) {
            markSpanningBorders();
            if (!m_data->headerFlow) m_data->headerFlow = flow->createChildFlow();
            if (m_data->tableStyle && style) m_data->tableStyle->mergeProperties(style->getPropertyList().get());
            m_data->headerStyle = style;
            // A copy of the flow is used, so the stored one stays at the first header row for
            // later pages. The header is passed even if its rows did not fit: repeatHeader places
            // them when the next page starts with another item.
            layoutRows(state, m_data->headerFlow->copyPosition(), false, style);
            m_data->noHeader = true;
            flow->next();
            continue;
        }
        if (type == quorsdk::kSym_caption) {
            layoutCaption(state, flow, style);
            continue;
        }
        // Only the first item of a page gets the header again. On the table's first page there is
        // no header flow yet at this point, so nothing is doubled.
        if (first && m_data->headerFlow) repeatHeader(state);
        if (type == quorsdk::kSym_body) {
            // The body flow is kept in the table data, so a body cut by a page end goes on at the
            // row it had reached. While it has rows left, the outer flow stays on this item and
            // the loop comes back here.
            if (!m_data->bodyFlow) m_data->bodyFlow = flow->createChildFlow();
            if (!m_stop) layoutRows(state, m_data->bodyFlow, true, style);
            if (!m_stop && !m_lastChildIncomplete && !m_data->bodyFlow->isAtEnd()) {
                // A footer inside the body: its rows all or nothing, then the body goes on.
                layoutRows(state, m_data->bodyFlow->createChildFlow(), false, style);
                if (!m_stop && !m_lastChildIncomplete) m_data->bodyFlow->next();
            }
            if (m_data->bodyFlow->isAtEnd()) {
                // The next body starts a flow of its own.
                m_data->bodyFlow.reset();
                flow->next();
            }
        } else if (type == quorsdk::kSym_footer) {
            // The footer is placed whole or not at all. If it does not fit, the outer flow stays
            // on it and the next page begins with it.
            if (!m_stop) layoutRows(state, flow->createChildFlow(), false, style);
            if (!m_stop && !m_lastChildIncomplete) flow->next();
        } else if (!m_stop) {
            const size_t before = m_data->rows.size();
            // Rows directly in the table move the outer flow themselves, unlike those of a header,
            // body or footer.
            layoutRows(state, flow, true, RenderPropertyListPtr());
            // An item that makes no row is passed.
            if (!m_stop && !m_lastChildIncomplete && m_data->rows.size() == before && !flow->isAtEnd() &&
                flow->getCurrentStructure() == item)
                flow->next();
        }
    }
    // Must come before the result is handed over, because it may still set the incomplete flag on
    // it.
    finishTable(flow);
    // Nothing reads the own result's entries before the next layout clears them: they move.
    out.properties = std::move(m_result.properties);
    m_result.properties.clear();
    out.flags = m_result.flags;
    out.value = m_result.value;
}

void TableContent::repeatHeader(const std::shared_ptr<__LayoutState> &state)
{
    // Marks the borders before the rows are built, since the rows take the table as their parent,
    // and sets noHeader only after them, so that the carried row state goes to the first body row.
    markSpanningBorders();
    layoutRows(state, m_data->headerFlow->copyPosition(), false, m_data->headerStyle);
    m_data->noHeader = true;
}

void TableContent::markSpanningBorders()
{
    // Written into a copy of the list, not into the book's structure.
    if (!m_ownList) copyRenderProperties();
    m_ownList = true;
    if (m_renderProperties)
        m_renderProperties->setProperty(quorsdk::kSym_draw_spanning_borders, PropertyValue::makeTrue());
}

// Builds the caption as one centred row without a border style, spanning all columns. If it does
// not fit, it is taken out again, the page stops and the flow stays on the caption.
void TableContent::layoutCaption(const std::shared_ptr<__LayoutState> &state,
                                 const std::shared_ptr<__ContentFlowIterator> &flow, const RenderPropertyListPtr &style)
{
    RenderPropertyListPtr list = style ? style->clone() : childOf(m_renderProperties);
    if (!list) {
        m_stop = true;
        return;
    }
    list->setProperty(quorsdk::kSym_column_span,
                      PropertyValue::setInteger(static_cast<int32_t>(m_data->columns.size()), quorsdk::kUnitNone));
    list->setProperty(quorsdk::kSym_border_style, PropertyValue::initSymbol(quorsdk::kSym_none));
    list->setProperty(quorsdk::kSym_text_alignment, PropertyValue::initSymbol(quorsdk::kSym_center));
    std::unique_ptr<TableRow> row(TableRow::create(list));
    row->setTable(this);
    row->setParent(this);
    row->setOffsets(0, m_usedHeight);
    row->setFirstOnPage(true);
    m_data->rows.push_back(row.get());
    LayoutResult result;
    bool heightFits = true;
    row->layout(getContentWidth(), m_remainingHeight, nullptr, &heightFits);
    // The caption item itself is the content of the row's cell, so the row gets the flow at the
    // item; ordinary rows get a child flow over their cells.
    if (heightFits) row->constructRow(result, state, flow->copyPosition(), nullptr);
    if (!heightFits || isNothingFitted(result)) {
        dropRow(row.get());
        m_stop = true;
        return;
    }
    TableRow *placed = row.release();
    placeRow(result, placed, flow, true);
    m_captionHeight = placed->getBorderBoxHeight();
    // The caption lies outside the table's box. With a caption of 20 and a top border of 1 it
    // moves by -21 and the rows below by -20; finishTable then moves the whole table by 20 and
    // leaves the 20 out of its content height.
    placed->addOffset(-(m_captionHeight + resolveBorderTop()), 0);
}

// Lays out rows from the flow until its end, a footer, or a row that does not fit. With
// `immediate` set, each row, or each group tied together by row spans, is added as soon as it is
// complete. Without it the rows are added together at the end, or all thrown away if one does not
// fit.
void TableContent::layoutRows(const std::shared_ptr<__LayoutState> &state,
                              const std::shared_ptr<__ContentFlowIterator> &flow, bool immediate,
                              const RenderPropertyListPtr &style)
{
    if (!flow) return;
    // Rows not added yet: every row of a call that is all or nothing, else the rows of an
    // open row-span group.
    std::vector<std::pair<TableRow *, LayoutResult>> pending;
    const float usedAtStart = m_usedHeight;
    float usedAtGroup = m_usedHeight;
    int32_t groupSteps = 0;
    TableRow *previous = nullptr;
    auto flush = [&]() {
        for (auto &entry : pending) {
            m_result.merge(std::move(entry.second));
            addChild(entry.first);
        }
        pending.clear();
    };
    auto discard = [&]() {
        for (auto &entry : pending) {
            // Taken out of the table's list before the delete, so that the list never holds a
            // freed row.
            dropRow(entry.first);
            delete entry.first;
        }
        pending.clear();
    };
    while (!m_stop && !flow->isAtEnd()) {
        if (flow->isLayoutAborted()) {
            m_result.setFlag(LayoutResult::kAborted, true);
            break;
        }
        const __ContentFlowIterator::StructurePtr item = flow->getCurrentStructure();
        // A footer inside a body ends the run here; doLayout places it and then lets the body go
        // on.
        if (!item || item->getType() == quorsdk::kSym_footer) break;
        std::unique_ptr<TableRow> row = makeRow(flow, style);
        if (!row) break;
        // The first row after the repeated header takes up the cells the page before left
        // unfinished. The record is used once and then cleared, so later rows start normally.
        if (m_continuing && m_data->noHeader) {
            if (m_data->lastRow) row->continueFrom(*m_data->lastRow);
            m_data->lastRow.reset();
            m_continuing = false;
        }
        row->setFirstOnPage(m_data->rows.size() == static_cast<size_t>(m_rowsBefore));
        // Entered before it is laid out, so every way out that gives the row up must call dropRow.
        m_data->rows.push_back(row.get());
        // A row taller than the room left does not fit.
        bool heightFits = true;
        row->layout(getContentWidth(), m_remainingHeight, nullptr, &heightFits);
        row->setOffsets(0, m_usedHeight);
        LayoutResult rowResult;
        bool groupDone = true;
        if (heightFits)
            groupDone = row->constructRow(rowResult, state, flow->createChildFlow(), previous ? &previous->cells() : nullptr);
        if (!heightFits || isNothingFitted(rowResult)) {
            dropRow(row.get());
            row.reset();
            m_stop = true;
            if (!immediate) {
                discard();
                // The heights of the discarded rows are given back. The flow needs no rewind, as
                // the callers pass a throwaway copy or child flow for such rows.
                m_usedHeight = usedAtStart;
            } else if (previous && m_bodyRowsOnPage > 0) {
                // A row-span group that does not fit starts again on the next page (one that
                // begins the page is cut, or it would never be placed).
                discard();
                m_usedHeight = usedAtGroup;
                // Each row placed in the open group moved the flow one step; stepping back the
                // same number puts the next page at the first row of the group.
                for (int32_t i = 0; i < groupSteps; ++i) flow->previous();
            }
            m_remainingHeight = m_availableHeight - m_usedHeight;
            break;
        }
        TableRow *placed = row.release();
        placeRow(rowResult, placed, flow, false);
        // The row's result waits with it, so discarding a row also discards its entries.
        pending.emplace_back(placed, std::move(rowResult));
        placed->addOffset(-m_captionHeight, 0);
        if (!groupDone && !m_lastChildIncomplete && !flow->isAtEnd()) {
            // placeRow has already added the first row's height. With 100 used and a row of 30
            // this is 130 - 30 = 100, the height to return to if the group does not fit.
            if (!previous) usedAtGroup = m_usedHeight - placed->getBorderBoxHeight();
            previous = placed;
            ++groupSteps;
            continue;
        }
        previous = nullptr;
        groupSteps = 0;
        if (immediate) {
            // Counted only when a group is complete, so the count tells whether the page already
            // holds rows besides the open group.
            m_bodyRowsOnPage += static_cast<int32_t>(pending.size());
            flush();
        }
        if (m_lastChildIncomplete) break;
    }
    // Adds what is still waiting: the rows of an all-or-nothing call that did fit, or an
    // unfinished group that began the page.
    flush();
}

// Accounts for a row that has been built: used and remaining height, widest row and the flow's
// position. With `add` it also joins the result and the children at once; layoutRows passes false
// because its rows may still be discarded. The incomplete flag is read first, since the merge
// moves the result away.
void TableContent::placeRow(LayoutResult &rowResult, TableRow *row, const std::shared_ptr<__ContentFlowIterator> &flow,
                            bool add)
{
    m_lastChildIncomplete = rowResult.hasFlag(LayoutResult::kIncomplete);
    if (add) {
        m_result.merge(std::move(rowResult));
        rowResult.clear();
        addChild(row);
    }
    if (m_lastChildIncomplete) m_stop = true;
    m_usedHeight += row->getBorderBoxHeight();
    m_remainingHeight = m_availableHeight - m_usedHeight;
    m_widestChild = std::max(m_widestChild, row->getBorderBoxWidth());
    // The flow stays on a row that was cut, so the next page continues that row.
    if (!m_lastChildIncomplete) flow->next();
}

// Settles the height of the last row, stores the continuation when the table goes on, and sets the
// table's size.
void TableContent::finishTable(const std::shared_ptr<__ContentFlowIterator> &flow)
{
    if (!m_data->rows.empty()) {
        TableRow *last = m_data->rows.back();
        const float before = last->getOuterHeight();
        // The last row's height is computed once more now that no row follows. Only the difference
        // is added: a row that grows from 40 to 46 adds 6 to the used height.
        last->computeRowHeight();
        m_usedHeight += last->getOuterHeight() - before;
    }
    const bool more = flow && !flow->isAtEnd();
    if ((m_stop || m_lastChildIncomplete) && flow) {
        std::shared_ptr<TableCarry> carry = std::make_shared<TableCarry>();
        if (!m_data->rows.empty()) {
            // The cell flows of the last row let the first row of the next page go on where these
            // cells stopped.
            carry->columnFlows = m_data->rows.back()->columnFlows();
            carry->continues = m_data->rows.back()->continues();
        }
        m_data->lastRow = carry;
        // The rows belong to this page.
        m_data->rows.clear();
        // Stored under the table's id, the same key doLayout asks for on the next page.
        if (std::shared_ptr<LayoutFlowOwner> owner = flow->getOwner()) owner->pushTableContinuation(getId(), 0, m_data);
        flow->saveToOwner(false);
        // The parent learns that the table goes on.
        if (more && !m_result.isEmpty()) m_result.setFlag(LayoutResult::kIncomplete, true);
    }
    // Items left without a stop or a cut row mean the layout was aborted; the size and position
    // are then not set.
    if (!(more && !m_stop && !m_lastChildIncomplete)) {
        setContentSize(m_widestChild, m_usedHeight + resolvePaddingBottom() - m_captionHeight);
        addOffset(m_captionHeight, 0);
    }
}

}  // namespace quor
