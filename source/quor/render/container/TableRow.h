// A row of a table and the cells that wrap the content of its columns. A row is used twice:
// while the table measures (the width needs of its cells) and while it lays out a page (the
// cells placed on the table's columns, cells spanning rows carried on, the row height set).
#ifndef QUOR_RENDER_CONTAINER_TABLEROW_H
#define QUOR_RENDER_CONTAINER_TABLEROW_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "PropertyMap.h"
#include "render/container/Container.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"
#include "render/container/TableContent.h"

namespace quor {

class TableRow;

class TableCell : public Container {
public:
    // Edge flags of restoreOuterBorders.
    enum OuterEdge : uint32_t { kOuterLeft = 1, kOuterTop = 2, kOuterRight = 4, kOuterBottom = 8 };

    static constexpr uint32_t kKind = 8;

    explicit TableCell(const RenderPropertyListPtr &properties) : Container(properties) {}
    uint32_t getKind() const override { return kKind; }
    // With table_border_collapse the borders are halved once attached.
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    // What the cell's own list lacks comes from its content.
    quorsdk::PropertyValue getProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const override;
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The content fills the cell.
    void setContentSize(float width, float height) override;

    // Halves the plain borders (top and left rounded up, bottom and right down).
    void collapseBorders();
    // Gives the flagged edges their full plain width back.
    void restoreOuterBorders(uint32_t edges);
    Container *getContent() const { return m_children.empty() ? nullptr : m_children.front(); }
    // table_row_span read once (a span, at least 1).
    int32_t getRowSpan();
    // Gives getRowSpan its answer: the span a cell like this one read.
    void setRowSpan(int32_t span) { m_rowSpan = span; }
    // True when the cell's spans are its own list's answers: its content's own entries hold
    // neither span and its content's list hangs under the cell's (cells over lists with the
    // same entries then have the same spans).
    bool spansFromOwnList() const;
    // A cell made only to measure its content: it is dropped after measuring, so its empty
    // look is not set.
    void setMeasuring(bool on) { m_measuring = on; }
    // A flag the table's rows hold (table_border_collapse, hide_empty_cells): where neither the
    // cell's list nor its content's has an entry and both hang under the row's, the row's
    // answer, read once a row.
    bool readRowFlag(quorsdk::SymbolID id) const;
    // The row that makes the cell (its flags are read from there while it is the parent).
    void setRow(TableRow *row) { m_row = row; }
    // The layout of a content attached as another was (see Container::laysOutFromAttach):
    // the box it was laid out and placed to in the size, once set.
    struct ContentLayout {
        bool set = false;
        float width = 0, height = 0;
        Box box;
        bool widthFits = true, heightFits = true;
        // The cell's hide_empty_cells (readRowFlag) once read: -1 until then.
        int8_t hidesEmpty = -1;
    };
    // The next layout of the content takes the record's box when offered its size, else lays
    // the content out and fills the record; null: the content is laid out by itself.
    void useContentLayout(ContentLayout *record) { m_contentLayout = record; }

    // All that an attach under a row resolves: the container's attach and the full borders a
    // collapse kept.
    struct Attached {
        AttachState state;
        float fullBorders[4] = {0, 0, 0, 0};
        uint8_t fullUnits[4] = {0, 0, 0, 0};
    };
    // False when the attach made more than that (a transform of its own, a background image).
    bool saveAttached(Attached &out) const;
    // Attached to the row as the saved cell was: a cell over a list with the same entries
    // from the same base, attached to the same row, resolves the same.
    void attachAs(TableRow *row, const Attached &attached);
    // The properties layout reads through getProperty that neither the cell's own list nor
    // its size answers, as bits for layoutIgnoresContent: what the content may answer.
    uint32_t layoutIdsAskedOfContent() const;
    // True when every one of those (asked: layoutIdsAskedOfContent()) is answered without
    // the content (by default whatever the content holds), so that the cell lays out the
    // same over any content; inherited: inheritedLayoutIds().
    bool layoutIgnoresContent(uint32_t asked, uint32_t inherited) const;
    bool layoutIgnoresContent(uint32_t inherited) const
    {
        return layoutIgnoresContent(layoutIdsAskedOfContent(), inherited);
    }
    // Those properties that are inherited, as bits for layoutIgnoresContent.
    static uint32_t inheritedLayoutIds();
    // A measuring cell made again for another content over the same style and row: the
    // content goes, the box saved after its attach comes back and the row span is read anew,
    // as in a cell just made.
    void measureAgain(const Box &attached);

protected:
    bool answersFromOwnList() const override { return m_children.empty(); }
    // With a content: neither the cell's list nor the content's own entries hold a size
    // limit, and none is inherited.
    bool sizeLimitsAreDefaults() const override;
    // With a content: the cell's list lacks the entry, the content's own entries lack it and
    // it is not inherited (getProperty's default).
    bool answersDefaultFor(quorsdk::SymbolID id) const override;

private:
    // The cell's list, first replaced by a copy of its own when cells share it; a content
    // that hung under it hangs under the copy.
    __RenderPropertyList *takeOwnStyle();

    float m_fullBorders[4] = {0, 0, 0, 0};
    uint8_t m_fullUnits[4] = {0, 0, 0, 0};
    int32_t m_rowSpan = 0;
    bool m_collapsed = false;
    bool m_measuring = false;
    TableRow *m_row = nullptr;
    ContentLayout *m_contentLayout = nullptr;
};

struct TableCellRecord {
    TableCell *cell = nullptr;
    float width = 0;
    int32_t rowSpan = -1;
};

class TableRow : public Container {
public:
    explicit TableRow(const RenderPropertyListPtr &properties) : Container(properties) {}
    static TableRow *create(const RenderPropertyListPtr &properties) { return new TableRow(properties); }

    // Rows are laid out by their table only.
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &,
                  const std::shared_ptr<__ContentFlowIterator> &) override
    {
        out = LayoutResult();
    }
    // Places the cells of the flow (after the cells carried from the previous row of a
    // row-span group) and sets the row height; true when the row needs no further rows.
    virtual bool constructRow(LayoutResult &result, const std::shared_ptr<__LayoutState> &state,
                              const std::shared_ptr<__ContentFlowIterator> &flow,
                              const std::vector<TableCellRecord> *previous);
    // Adds the width needs of the cells of the flow to the spans (and to their index, when given).
    virtual void measureRow(const std::shared_ptr<__LayoutState> &state,
                            const std::shared_ptr<__ContentFlowIterator> &flow, std::vector<TableSpan> &spans,
                            TableSpanIndex *index);
    // The row height from the cells that end in this row; their content sizes follow it.
    void computeRowHeight();

    void setTable(TableContent *table) { m_table = table; }
    TableContent *getTable() const { return m_table; }
    void setFirstOnPage(bool on) { m_firstOnPage = on; }
    bool isFirstOnPage() const { return m_firstOnPage; }
    bool continues() const { return m_continues; }
    float getRowHeight() const { return m_rowHeight; }
    const std::vector<TableCellRecord> &cells() const { return m_cells; }
    std::vector<std::shared_ptr<__ContentFlowIterator>> &columnFlows() { return m_columnFlows; }
    // Takes over what the last row of the previous page left.
    void continueFrom(const TableCarry &carry);
    // table_border_collapse (or hide_empty_cells) as the row's list answers it, read once a pass.
    bool rowFlag(quorsdk::SymbolID id);

private:
    struct Slot;
    // The last content attached by itself to a cell: what a later content takes from it instead
    // of an attach of its own (see attachContent).
    struct ContentModel {
        bool set = false;
        const std::type_info *type = nullptr;
        quorsdk::PropertyMap entries;
        Container::AttachState state;
        // What a cell over the model answered of its content (its spans are its list's, its
        // layout ignores the content), while answered.
        bool answered = false;
        bool spansFromList = false, layoutIgnored = false;
        // The layout of the model, and of the contents attached as it.
        TableCell::ContentLayout layout;
    };
    // The last new cell of the row that was attached and laid out by itself: what the next
    // cell over a list with the same entries takes from it instead (see placeNewCell).
    struct CellModel {
        bool set = false;
        const __RenderPropertyList *base = nullptr;
        uint32_t edges = 0;
        quorsdk::PropertyMap entries;
        // The style the cells like it share (null when it holds more than the item's entries),
        // and the entries of the item it was made over.
        RenderPropertyListPtr style;
        quorsdk::PropertyMap itemEntries;
        TableCell::Attached attached;
        // The contents of the cells like it.
        ContentModel content;
        uint32_t asked = 0;
        bool spansSet = false;
        int32_t columnSpan = 1, rowSpan = 1;
        bool laidOutSet = false;
        float offeredWidth = 0, offeredHeight = 0;
        bool widthFits = true, heightFits = true;
        TableCell::Box laidOut;
    };
    // Makes and places the cell of a new-cell slot; false when the walk ends.
    // The owner is the flow's.
    bool placeNewCell(LayoutResult &result, const std::shared_ptr<__LayoutState> &state,
                      const std::shared_ptr<__ContentFlowIterator> &flow, LayoutFlowOwner *owner,
                      std::unique_ptr<Container> content, uint32_t edges, CellModel &model);
    // Adds the content to the cell and attaches it: as the model was when the model was taken
    // under a cell like this one (alike), both are of one class over the same entries and
    // the content is new (never attached, no children, its list no one else's); else by
    // itself, and it becomes the model. True when the content is the model or attached as it:
    // the cell then answers of it what it answered of the model.
    static bool attachContent(std::unique_ptr<Container> content, TableCell &cell, ContentModel &model, bool alike);
    // The rows above this one on the page, nearest first, at most count.
    float heightOfRowsAbove(int32_t count) const;

    std::vector<TableCellRecord> m_cells;
    std::vector<std::shared_ptr<__ContentFlowIterator>> m_columnFlows;
    TableContent *m_table = nullptr;
    // The row's border spacings, read once a row.
    float m_spacingVertical = 0;
    float m_spacingHorizontal = 0;
    float m_rowWidth = 0;
    float m_rowHeight = 0;
    int32_t m_columnCursor = 0;
    int32_t m_maxRowSpan = 1;
    // The two flags of rowFlag: -1 until read.
    int8_t m_collapseBorders = -1;
    int8_t m_hideEmptyCells = -1;
    bool m_continuing = false;
    bool m_firstOnPage = false;
    bool m_continues = false;
};

// A span property (table_column_span, table_row_span, column_span): a number truncated,
// at least 1, at most the cap.
int32_t readTableSpan(const quorsdk::PropertyValue &value, int32_t cap);

}  // namespace quor

#endif
