// The layout container of a table: it measures the rows once to find the column widths,
// then lays out the caption, header, body and footer rows page by page, repeating the
// header on every page the table continues on. What must survive from one page to the
// next lives in the table data, which the table shares with its rows and hands to the
// flow's owner under its container id.
#ifndef QUOR_RENDER_CONTAINER_TABLECONTENT_H
#define QUOR_RENDER_CONTAINER_TABLECONTENT_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/container/Container.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"

namespace quor {

class TableRow;

// Columns a table may have: column formats and spans come from the book.
const uint32_t kMaxTableColumns = 1000;

struct TableColumn {
    RenderPropertyListPtr properties;
    float preferred = -1.0f;
    float minimum = 0.0f;
    float final = 0.0f;
    // Set once the list was found to have no width of its own.
    bool noOwnWidth = false;
};

// The width needs of one cell while measuring; columns 1-based, last inclusive.
struct TableSpan {
    uint32_t first = 1;
    uint32_t last = 1;
    float preferred = 0;
    float minimum = 0;
};

// Column flows and continues flag a row hands to the first row of the next page.
struct TableCarry {
    std::vector<std::shared_ptr<__ContentFlowIterator>> columnFlows;
    bool continues = false;
};

struct __TableContentData {
    std::vector<TableColumn> columns;
    // The rows placed on the current page (owned by the table that added them).
    std::vector<TableRow *> rows;
    std::shared_ptr<__ContentFlowIterator> headerFlow;
    std::shared_ptr<__ContentFlowIterator> bodyFlow;
    RenderPropertyListPtr tableStyle;
    // The header's own style, given to its rows when they are repeated.
    RenderPropertyListPtr headerStyle;
    // What the last row of the previous page left to continue; empty on the first page.
    std::shared_ptr<TableCarry> lastRow;
    bool noHeader = false;
};

// Where the record of each column range sits in a span list (key: first column x 1024 + last).
typedef std::unordered_map<uint32_t, size_t> TableSpanIndex;

// Records the width needs of a cell: a record for the same columns keeps the larger values.
// A span below 1 counts 1; columns past the cap are not recorded. With an index (kept for
// every record of the list) the record is found there instead of by a search.
void addSpan(std::vector<TableSpan> &spans, int64_t first, int64_t span, float preferred, float minimum,
             TableSpanIndex *index = nullptr);
// Moves the span records into the column widths (the records are used up). Columns are
// appended up to the cap, each with a property list copied from the given one.
void distributeSpans(std::vector<TableSpan> &spans, std::vector<TableColumn> &columns,
                     const RenderPropertyListPtr &columnList);
// Final widths between the bounds; false when there are no columns or they do not fit.
bool computeColumnWidths(std::vector<TableColumn> &columns, std::vector<TableSpan> &spans, float upper, float lower,
                         const RenderPropertyListPtr &columnList = RenderPropertyListPtr());
// The final width; an unmeasured column takes its own `width` as preferred and final.
float getColumnWidth(TableColumn &column, Container &container);

class TableContent : public Container {
public:
    explicit TableContent(const RenderPropertyListPtr &properties);
    ~TableContent() override;
    static TableContent *create(const RenderPropertyListPtr &properties) { return new TableContent(properties); }

    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;

    // The column (1-based, 0 the first), appended up to the index; the last one past the cap.
    TableColumn &getColumn(uint32_t index);
    const std::shared_ptr<__TableContentData> &getData() const { return m_data; }
    float getCaptionHeight() const { return m_captionHeight; }
    float getUsedHeight() const { return m_usedHeight; }
    bool isStopped() const { return m_stop; }

    // Makes the table data with the columns of `column_format`.
    void createTableData(const std::shared_ptr<__LayoutState> &state);
    // Column widths from the rows of the flow (the flow is not moved).
    void measureTable(const std::shared_ptr<__LayoutState> &state, const std::shared_ptr<__ContentFlowIterator> &flow);

private:
    void measureRow(const std::shared_ptr<__LayoutState> &state, const std::shared_ptr<__ContentFlowIterator> &flow,
                    std::vector<TableSpan> &spans, TableSpanIndex &index);
    void layoutCaption(const std::shared_ptr<__LayoutState> &state, const std::shared_ptr<__ContentFlowIterator> &flow,
                       const RenderPropertyListPtr &style);
    void layoutRows(const std::shared_ptr<__LayoutState> &state, const std::shared_ptr<__ContentFlowIterator> &flow,
                    bool immediate, const RenderPropertyListPtr &style);
    // Lays the header rows out from a copy of the header flow.
    void repeatHeader(const std::shared_ptr<__LayoutState> &state);
    // Sets draw_spanning_borders on the table's own list.
    void markSpanningBorders();
    void placeRow(LayoutResult &rowResult, TableRow *row, const std::shared_ptr<__ContentFlowIterator> &flow, bool add);
    void finishTable(const std::shared_ptr<__ContentFlowIterator> &flow);
    // A row container for the flow's item, its style merged; null when none is made.
    std::unique_ptr<TableRow> makeRow(const std::shared_ptr<__ContentFlowIterator> &flow,
                                      const RenderPropertyListPtr &style);
    // Takes the row out of the data's rows (the last entries first).
    void dropRow(TableRow *row);
    // The item's own style; empty when it has no properties of its own.
    RenderPropertyListPtr itemStyle(const std::shared_ptr<__LayoutState> &state,
                                    const std::shared_ptr<__ContentFlowIterator> &flow) const;

    std::shared_ptr<__TableContentData> m_data;
    LayoutResult m_result;
    int32_t m_rowsBefore = 0;
    // Rows placed one by one (not header or footer rows) on this page.
    int32_t m_bodyRowsOnPage = 0;
    float m_usedHeight = 0;
    float m_captionHeight = 0;
    float m_remainingHeight = 0;
    float m_availableHeight = 0;
    float m_widestChild = 0;
    bool m_continuing = false;
    bool m_lastChildIncomplete = false;
    bool m_stop = false;
    bool m_ownList = false;
};

}  // namespace quor

#endif
