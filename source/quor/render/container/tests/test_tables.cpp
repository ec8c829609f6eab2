// Tables: column widths from the cells' needs, pages of rows with a repeated header, the
// caption row, cells spanning rows and columns, border collapse and empty cells. The flow's
// owner makes rows and tables of their classes and a sized box for everything else.
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "PropertyList.h"
#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/TableContent.h"
#include "render/container/TableRow.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"

using quor::Container;
using quor::LayoutResult;
using quor::TableCell;
using quor::TableColumn;
using quor::TableContent;
using quor::TableRow;
using quor::TableSpan;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

// What a box answers: its intrinsic widths and the flags of its layout.
struct BoxSpec {
    // The defaults give an unsized column a final width of 22 in these tests: 20 preferred, one
    // for the cell's extra and one more added to the column. Tests that state 22 or 32 rest on
    // this 20.
    float preferred = 20;
    float minimum = 10;
    // Copied as they are into the layout result, so a test can make a box claim that it has more
    // to lay out.
    uint8_t flags = 0;
    bool silent = false;
};

// Stands in for real cell content. It takes its sizes from a spec and writes back how often, and
// with which width entry, it was measured. The two references point into the owner's maps, so a
// box must not outlive its owner.
class Box : public Container {
public:
    Box(const quor::RenderPropertyListPtr &list, const BoxSpec &spec, int &measured, PropertyValue &measuredWidth)
        : Container(list), m_spec(spec), m_measured(measured), m_measuredWidth(measuredWidth)
    {
    }
    bool laysOutFromAttach() const override { return true; }
    // Both arguments that come in are ignored, so the answer depends on the spec alone. Each call
    // adds to the counter, which lets a test prove that a column was not measured at all.
    float getIntrinsicWidth(float, float &minWidth) override
    {
        ++m_measured;
        // Read at the moment of measuring, after the content got its list, so it shows which
        // entries were in force then and not those at placement.
        m_measuredWidth = getWidthValue();
        minWidth = m_spec.minimum;
        return m_spec.preferred;
    }
    void doLayout(LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<quor::__ContentFlowIterator> &) override
    {
        out = LayoutResult();
        out.flags = m_spec.flags;
        // One property under the structure's id, so results merged from several boxes keep an
        // entry for each box and a test can count the cells that reported. A box without an id
        // falls back to 1.
        if (!m_spec.silent) out.setProperty(static_cast<sym::SymbolID>(getId() ? getId() : 1), 1);
    }

private:
    // A copy, taken when the box is made: a spec changed after the page was laid out does not
    // reach the boxes already on it.
    BoxSpec m_spec;
    int &m_measured;
    PropertyValue &m_measuredWidth;
};

// Makes the containers for the tests and keeps what they are asked, keyed by structure. Tests fill
// the specs before a layout and read the counters after it. The keys are raw pointers, so they
// mean something only while the structures live.
class TableOwner : public quor_test::StubFlowOwner {
public:
    // Like the section layout, with a limit: nothing is made under a parent that has that many
    // ancestors and itself.
    std::unique_ptr<Container> createContainerForContent(const StructurePtr &structure, Container *parent) override
    {
        // Counts the parent and its ancestors. A content made without a parent has depth 0 and so
        // passes any limit, which is why nesting is stopped at the containers that are made under
        // a parent.
        int depth = 0;
        for (const Container *c = parent; c; c = c->getParent()) ++depth;
        // A limit of 0 means no limit. The null answer tells the caller that nothing is made for
        // this structure.
        if (maxDepth > 0 && depth >= maxDepth) return nullptr;
        if (!shareLists) return StubFlowOwner::createContainerForContent(structure, parent);
        // As the section layout does: the container's list is the structure's own.
        std::unique_ptr<Container> c =
            makeContainer(structure, quor::__RenderPropertyList::makeShared(nullptr, structure->getPropertyList()));
        // The structure is set before the parent, so the container already knows what it stands
        // for when it is attached.
        c->setStructure(structure);
        if (parent) c->setParent(parent);
        return c;
    }

    // A structure without an entry gets the default spec, since the lookup on making a box inserts
    // one. Entries must be written before the page is laid out.
    std::map<const quorsdk::IStructure *, BoxSpec> specs;
    // Counts add up over all pages and layouts of one test. They are not cleared when the flow
    // starts again, so a second layout that measures nothing leaves the old number.
    std::map<const quorsdk::IStructure *, int> measured;
    // The width each box was attached with when it was last measured.
    std::map<const quorsdk::IStructure *, PropertyValue> measuredWidths;
    int maxDepth = 0;
    // When set, containers work on the structure's own property list instead of going through the
    // stub's way of making them. A write to the container's list would then show up in the
    // structure.
    bool shareLists = false;

protected:
    std::unique_ptr<Container> makeContainer(const StructurePtr &structure,
                                             const quor::RenderPropertyListPtr &list) override
    {
        // A table found inside a cell also gets a real table container here, which is what lets
        // tables nest.
        if (structure->getType() == sym::kSym_table_row) return std::unique_ptr<Container>(TableRow::create(list));
        if (structure->getType() == sym::kSym_table) return std::unique_ptr<Container>(TableContent::create(list));
        // The lookups insert missing entries. A std::map keeps references to its elements valid
        // while others are inserted, and the box relies on that for its two references.
        return std::unique_ptr<Container>(
            new Box(list, specs[structure.get()], measured[structure.get()], measuredWidths[structure.get()]));
    }
};

typedef std::vector<std::pair<sym::SymbolID, PropertyValue>> Properties;

// Holds one table structure, the owner that makes its containers and the flow through its content.
// A test builds rows under the table, then calls layoutPage once for each page. The flow is kept
// between the calls, so each page goes on where the one before ended.
class TableTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = quor_test::StubFlowOwner::create<TableOwner>();
        // The table is the first structure made, so it has id 1 and the ids of its rows and cells
        // follow.
        table = make(nullptr, sym::kSym_table, {});
    }
    void TearDown() override
    {
        // Released in the reverse order of their making: the flow was made by the owner over the
        // table, so it goes first and the owner last.
        flow.reset();
        table = StructurePtr();
        owner.reset();
        PropertyTest::TearDown();
    }

    // Makes a structure with the next id and appends it to the parent. A null parent leaves it
    // standing alone, as for a table. The id is raised before use, so no structure gets 0, which
    // structureId returns for a container without one.
    StructurePtr make(const StructurePtr &parent, sym::SymbolID type, const Properties &properties)
    {
        StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(++ids)));
        s->setType(type);
        for (const auto &p : properties) s->getPropertyList()->setProperty(p.first, p.second, false);
        if (parent) parent->appendChild(s);
        return s;
    }
    // A row of boxes of the heights, each with the given cell properties.
    StructurePtr addRow(const StructurePtr &parent, const std::vector<float> &heights, const Properties &cell = {})
    {
        StructurePtr row = make(parent, sym::kSym_table_row, {});
        for (float h : heights) {
            Properties p = cell;
            p.emplace_back(sym::kSym_height, number(h));
            make(row, sym::kSym_text, p);
        }
        return row;
    }
    // Columns of fixed widths.
    void fixColumns(const std::vector<float> &widths)
    {
        quorsdk::PropertyVector entries;
        for (float w : widths) {
            auto list = quorsdk::__PropertyList::create(nullptr);
            list->setProperty(sym::kSym_width, number(w), false);
            entries.push_back(PropertyValue::makePropertyList(list));
        }
        table->getPropertyList()->setProperty(sym::kSym_column_format, PropertyValue::makeVector(entries), false);
    }

    // One page of the table: a new container over the structure laid out in the size.
    std::unique_ptr<TableContent> layoutPage(float width, float height, LayoutResult &result)
    {
        // Made at the first page and then kept. A test that wants to lay the table out from its
        // start again, or has swapped the table, must reset the flow first.
        if (!flow) flow = owner->createContentFlowIterator(table, 0);
        auto list = quor::__RenderPropertyList::create(nullptr);
        // The table's entries are merged into a new list for each page, so an entry changed
        // between two pages counts from the next page on.
        list->mergeProperties(table->getPropertyList().get());
        std::unique_ptr<TableContent> page(TableContent::create(list));
        page->setStructure(table);
        page->setParent(nullptr);
        // The size must be set before the content is laid out, because column widths and the
        // page's end are worked out from it.
        page->layout(width, height, nullptr, nullptr);
        page->doLayout(result, nullptr, flow);
        return page;
    }
    // Gives the rows in the order of the page's children: a caption row or a repeated header row
    // comes first, so index 0 is not always a body row.
    static std::vector<TableRow *> rowsOf(const Container &table)
    {
        std::vector<TableRow *> rows;
        for (Container *child : table.getChildren())
            if (auto *row = dynamic_cast<TableRow *>(child)) rows.push_back(row);
        return rows;
    }
    // Identifies a container by its structure's id, which stays the same when a new page makes new
    // containers for the same structure. Returns 0 when there is no structure.
    static uint32_t structureId(const Container &container)
    {
        StructurePtr s;
        container.getStructure(s);
        return s ? static_cast<uint32_t>(s->getId()) : 0;
    }
    // Looks up a column slot, not a child: a cell over several columns or rows is found in each
    // slot it covers. Null means that the row has no such slot or that the slot is empty.
    static TableCell *cellOf(const TableRow &row, size_t column)
    {
        return column < row.cells().size() ? row.cells()[column].cell : nullptr;
    }

    std::shared_ptr<TableOwner> owner;
    std::shared_ptr<quor::__ContentFlowIterator> flow;
    StructurePtr table;
    // The last id given out. It runs on over all tables made in one test, so ids stay distinct
    // among them.
    int ids = 0;
};

// A column as measuring leaves it, with its final width still to be computed.
TableColumn column(float preferred, float minimum)
{
    TableColumn c;
    c.preferred = preferred;
    c.minimum = minimum;
    return c;
}

TEST(ColumnWidthsTest, BoundsDecideBetweenPreferredMinimumGrowthAndShrinking)
{
    // Final widths carry one extra unit: 50 and 30 become 51 and 31. With minimums of 100 and 120
    // over a bound of 100 the answer is false, and the columns get 101 and 121 all the same. A
    // lower bound of 100 adds 10 to each of 50 and 30. Shrinking 100 and 20 to a bound of 80 takes
    // everything from the wide column, 59 and 21.
    struct Case {
        const char *name;
        std::vector<TableColumn> columns;
        float upper, lower;
        bool fits;
        std::vector<float> finals;
    } cases[] = {
        {"preferred widths within the bounds", {column(50, 10), column(30, 10)}, 200, 0, true, {51, 31}},
        {"minimums above the upper bound", {column(150, 100), column(150, 120)}, 100, 0, false, {101, 121}},
        {"below the lower bound: the rest shared", {column(50, 10), column(30, 10)}, 200, 100, true, {60, 40}},
        {"shrunk by buckets", {column(100, 10), column(20, 10)}, 80, 0, true, {59, 21}},
    };
    // The cases are taken by reference because the call writes the final widths into their
    // columns. The span list is empty, so the columns' own numbers decide.
    for (Case &c : cases) {
        std::vector<TableSpan> spans;
        EXPECT_EQ(quor::computeColumnWidths(c.columns, spans, c.upper, c.lower), c.fits) << c.name;
        for (size_t i = 0; i < c.finals.size(); ++i) EXPECT_NEAR(c.columns[i].final, c.finals[i], 0.001) << c.name;
    }
    std::vector<TableColumn> none;
    std::vector<TableSpan> spans;
    // Without columns there is nothing that could fit, and the answer is false even with room to
    // spare.
    EXPECT_FALSE(quor::computeColumnWidths(none, spans, 100, 0));
}

TEST(ColumnWidthsTest, SpansRaiseTheirColumnsStepByStep)
{
    std::vector<TableSpan> spans;
    // The first number is the column, counted from 1, and the second is how many columns are
    // covered; then follow the preferred and the minimum width.
    quor::addSpan(spans, 1, 1, 10, 5);
    quor::addSpan(spans, 2, 1, 10, 5);
    quor::addSpan(spans, 1, 2, 40, 30);
    quor::addSpan(spans, 1, 2, 30, 20);  // merges into the record above
    // Four calls give three records: the repeated range keeps the larger of each number, here 40
    // and 30, not the later one.
    ASSERT_EQ(spans.size(), 3u);
    std::vector<TableColumn> columns;
    // The column list starts empty and grows to the last column a span reaches. The single spans
    // give 10 and 5 each; the pair then lacks 20 of its 40 preferred and 20 of its 30 minimum, so
    // each column gains 10 of both and ends at 20 and 15.
    quor::distributeSpans(spans, columns, quor::RenderPropertyListPtr());
    EXPECT_TRUE(spans.empty());
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_FLOAT_EQ(columns[0].preferred, 20);
    EXPECT_FLOAT_EQ(columns[1].preferred, 20);
    EXPECT_FLOAT_EQ(columns[0].minimum, 15);
    EXPECT_FLOAT_EQ(columns[1].minimum, 15);
}

TEST(ColumnWidthsTest, IndexedSpanRecordsMatchTheSearchedOnes)
{
    // Repeated ranges, spans below 1, ranges cut at the column cap and columns past it.
    const struct {
        // In 64 bits, so that a range far beyond the column cap can be passed in. Half of
        // INT64_MAX still leaves room to add the first column without overflow.
        int64_t first, span;
        float preferred, minimum;
    } cells[] = {{1, 1, 10, 5},  {2, 2, 30, 8},   {1, 1, 12, 4},  {2, 2, 25, 9},          {3, 0, 7, 7},
                 {3, -4, 9, 2},  {999, 5, 40, 1}, {999, 2, 50, 3}, {1001, 1, 60, 60},      {0, 1, 3, 3},
                 {1, 1, 2, 20},  {2, 2, 31, 1},   {3, 1, 8, 8},   {1, INT64_MAX / 2, 1, 1}, {999, 9, 41, 0}};
    std::vector<TableSpan> searched, indexed;
    // The index replaces a search through the records. It belongs to one span list and must be
    // passed with each call for that list, or it would miss records.
    quor::TableSpanIndex index;
    for (const auto &c : cells) {
        quor::addSpan(searched, c.first, c.span, c.preferred, c.minimum);
        // The same ranges come back with other ranges between them, so merging has to find a
        // record anywhere in the list, not just the last one added.
        quor::addSpan(indexed, c.first, c.span, c.preferred, c.minimum, &index);
    }
    ASSERT_EQ(indexed.size(), searched.size());
    // One index entry for each record: a merged range adds to neither, and a range that is dropped
    // must leave no entry behind.
    EXPECT_EQ(index.size(), indexed.size());
    // Compared position by position, so the order of the records must agree too and not just their
    // contents.
    for (size_t i = 0; i < searched.size(); ++i) {
        EXPECT_EQ(indexed[i].first, searched[i].first) << i;
        EXPECT_EQ(indexed[i].last, searched[i].last) << i;
        EXPECT_FLOAT_EQ(indexed[i].preferred, searched[i].preferred) << i;
        EXPECT_FLOAT_EQ(indexed[i].minimum, searched[i].minimum) << i;
    }
}

TEST(ColumnWidthsTest, OverlappingSpansEndAfterTheRoundLimitWithAnEvenSpread)
{
    // The middle column is raised by ever smaller steps: only the even spread ends it.
    std::vector<TableSpan> overlapping;
    // Each column starts at 10. The pairs then ask for 30 and 40 and share the middle column, so
    // raising it for one pair changes what the other still lacks.
    for (int c = 1; c <= 3; ++c) quor::addSpan(overlapping, c, 1, 10, 1);
    quor::addSpan(overlapping, 1, 2, 30, 0);
    quor::addSpan(overlapping, 2, 2, 40, 0);
    std::vector<TableColumn> columns;
    quor::distributeSpans(overlapping, columns, quor::RenderPropertyListPtr());
    EXPECT_TRUE(overlapping.empty());
    ASSERT_EQ(columns.size(), 3u);
    // Both pairs must have what they asked for once the spreading ends. The 0.01 leaves room for
    // float rounding.
    EXPECT_GE(columns[0].preferred + columns[1].preferred, 30 - 0.01);
    EXPECT_GE(columns[1].preferred + columns[2].preferred, 40 - 0.01);
    // A loose upper limit: it shows that the final spread did not run away, without fixing how the
    // width is divided.
    for (const TableColumn &c : columns) EXPECT_LT(c.preferred, 1000);
}

TEST(ColumnWidthsTest, ShrinkingSkipsColumnsWithoutMinimumOrWidthAndEmptyBuckets)
{
    // Each case has a sum or a weight that can come out zero or negative on the way. The minimums
    // fit below the upper bound in all four, so shrinking is possible.
    struct Case {
        const char *name;
        std::vector<TableColumn> columns;
        float upper;
    } cases[] = {
        {"unmeasured column and no minimum", {column(-1, 0), column(500, 0), column(300, 10)}, 100},
        {"preferred below minimum", {column(5, 50), column(200, 0)}, 100},
        {"every column at its minimum but one", {column(9, 10), column(9, 10), column(400, 100)}, 150},
        {"negative widths", {column(-50, 0), column(-20, 0), column(600, 0)}, 100},
    };
    for (Case &c : cases) {
        std::vector<TableSpan> spans;
        quor::computeColumnWidths(c.columns, spans, c.upper, 0);
        double sum = 0;
        for (const TableColumn &col : c.columns) {
            // A division by a bucket without width would show up here as infinity or NaN, which
            // the sum below might not make plain.
            EXPECT_TRUE(std::isfinite(col.final)) << c.name;
            sum += col.final;
        }
        // The sum may pass the bound by the one unit that final widths carry, and by a little
        // rounding.
        EXPECT_LE(sum, c.upper + 1.0 + 0.01) << c.name;
    }
}

TEST(TableSpanTest, SpansAreWholeNumbersOfAtLeastOneUpToTheCap)
{
    // Unset values and symbols count as 1, as do 0 and negative numbers. Fractions are cut, so 2.7
    // gives 2. The float 2147483648 is one more than INT_MAX, so it has to be held to the cap
    // before it becomes a 32-bit integer. INT_MAX with a cap of INT_MAX must come back unchanged.
    struct Case {
        PropertyValue value;
        int32_t cap;
        int32_t expected;
    } cases[] = {
        {PropertyValue(), 1000, 1},
        {PropertyValue::setInteger(0, sym::kUnitNone), 1000, 1},
        {PropertyValue::setInteger(-5, sym::kUnitNone), 1000, 1},
        {PropertyValue::setNumber(2.7f, sym::kUnitNone), 1000, 2},
        {PropertyValue::setNumber(2147483648.0f, sym::kUnitNone), 1000, 1000},
        {PropertyValue::setInteger(INT_MAX, sym::kUnitNone), INT_MAX, INT_MAX},
        {PropertyValue::initSymbol(sym::kSym_auto), 1000, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(quor::readTableSpan(c.value, c.cap), c.expected);
}

TEST_F(TableTest, ColumnFormatGivesColumnsUpToTheCap)
{
    quorsdk::PropertyVector entries;
    auto wide = quorsdk::__PropertyList::create(nullptr);
    wide->setProperty(sym::kSym_column_span, PropertyValue::setInteger(INT_MAX, sym::kUnitNone), false);
    auto skipped = quorsdk::__PropertyList::create(nullptr);
    skipped->setProperty(sym::kSym_column_span, PropertyValue::setInteger(0, sym::kUnitNone), false);
    // The format starts with a span of 0 and an entry that is not a property list. Neither may
    // stop the reading before the third entry asks for INT_MAX columns.
    entries.push_back(PropertyValue::makePropertyList(skipped));
    entries.push_back(PropertyValue::makeTrue());
    entries.push_back(PropertyValue::makePropertyList(wide));
    table->getPropertyList()->setProperty(sym::kSym_column_format, PropertyValue::makeVector(entries), false);
    auto list = quor::__RenderPropertyList::create(nullptr);
    list->mergeProperties(table->getPropertyList().get());
    TableContent content(list);
    // Builds the column data from the format alone, without a flow or a layout.
    content.createTableData(nullptr);
    ASSERT_TRUE(content.getData());
    EXPECT_EQ(content.getData()->columns.size(), quor::kMaxTableColumns);
    // The addresses are compared: a column number past the end answers with the last column
    // itself, not with a copy or a new one.
    EXPECT_EQ(&content.getColumn(5000), &content.getData()->columns.back());
    // Checked again after the lookup, because asking for a column past the end must not lengthen
    // the list.
    EXPECT_EQ(content.getData()->columns.size(), quor::kMaxTableColumns);
}

TEST_F(TableTest, AColumnWithItsOwnWidthIsNotMeasured)
{
    // The width of 0 does not count as a width, so the second column is left to its cell.
    fixColumns({80, 0});
    StructurePtr body = make(table, sym::kSym_body, {});
    StructurePtr row = addRow(body, {10, 10});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(300, 100, result);
    const auto &columns = page->getData()->columns;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(owner->measured[row->getChildren()[0].get()], 0);
    EXPECT_EQ(owner->measured[row->getChildren()[1].get()], 1);
    // The given 80 gets the extra unit because the widths had to be computed for the unsized
    // column. The measured one is 20 preferred, plus 1 for the cell, plus 1.
    EXPECT_FLOAT_EQ(columns[0].final, 81);
    EXPECT_FLOAT_EQ(columns[1].final, 22);

    // Every column sized: nothing is measured at all.
    fixColumns({80, 40});
    // Without this the new page would go on after the row that is already placed and find nothing.
    flow.reset();
    std::unique_ptr<TableContent> fixed = layoutPage(300, 100, result);
    // Still 1 from the first layout, so the second one did not measure the cell again.
    EXPECT_EQ(owner->measured[row->getChildren()[1].get()], 1);
    // With a width for each column the given numbers are taken as they are, without the extra unit
    // seen above.
    EXPECT_FLOAT_EQ(fixed->getData()->columns[0].final, 80);
    EXPECT_FLOAT_EQ(fixed->getData()->columns[1].final, 40);
}

TEST_F(TableTest, UnsizedColumnsAreMeasuredFromTheirCells)
{
    StructurePtr body = make(table, sym::kSym_body, {});
    StructurePtr row = addRow(body, {10, 10});
    owner->specs[row->getChildren()[0].get()].preferred = 60;
    owner->specs[row->getChildren()[1].get()].preferred = 30;
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(300, 100, result);
    EXPECT_EQ(owner->measured[row->getChildren()[0].get()], 1);
    const auto &columns = page->getData()->columns;
    ASSERT_EQ(columns.size(), 2u);
    // Preferred + the one of the cell's extra + 1.
    EXPECT_FLOAT_EQ(columns[0].final, 62);
    EXPECT_FLOAT_EQ(columns[1].final, 32);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    // A cell starts where the columns before it end, so the second one's offset is the first
    // column's final width.
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 1)->offsets().values[quor::EdgeLengths::kLeft], 62);
}

// A measuring cell counts the side borders of its own style: its content's box entries, and
// what its row's list holds; one cell's entries never reach the cells after it.
TEST_F(TableTest, MeasuredWidthsCountEachCellsOwnSideBorders)
{
    // The style is needed with the weights: a border without a style counts as weight 0.
    const Properties bordered = {{sym::kSym_border_style, symbol(sym::kSym_solid)},
                                 {sym::kSym_border_weight_left, number(5)},
                                 {sym::kSym_border_weight_right, number(5)}};
    StructurePtr body = make(table, sym::kSym_body, {});
    StructurePtr row = make(body, sym::kSym_table_row, {});
    make(row, sym::kSym_text, {{sym::kSym_height, number(10)}});
    Properties boxed = bordered;
    boxed.emplace_back(sym::kSym_height, number(10));
    make(row, sym::kSym_text, boxed);
    make(row, sym::kSym_text, {{sym::kSym_height, number(10)}});
    make(row, sym::kSym_text, {{sym::kSym_height, number(10)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(400, 100, result);
    const auto &columns = page->getData()->columns;
    ASSERT_EQ(columns.size(), 4u);
    // A plain cell gives 20 + 1 + 1 = 22. The bordered one adds 5 on each side and gives 32. The
    // two after it must be back at 22.
    const float expected[] = {22, 32, 22, 22};
    for (size_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(columns[c].final, expected[c]) << c;

    // Border entries of the row's own list are counted for every cell of the row.
    StructurePtr framed = make(nullptr, sym::kSym_table, {});
    StructurePtr framedRow = make(framed, sym::kSym_table_row, bordered);
    for (int i = 0; i < 3; ++i) make(framedRow, sym::kSym_text, {{sym::kSym_height, number(10)}});
    // layoutPage reads the table member, so the new table is put there. The flow still runs over
    // the old one and has to go as well.
    table = framed;
    flow.reset();
    std::unique_ptr<TableContent> framedPage = layoutPage(400, 100, result);
    ASSERT_EQ(framedPage->getData()->columns.size(), 3u);
    for (const TableColumn &column : framedPage->getData()->columns) EXPECT_FLOAT_EQ(column.final, 32);
}

// Cells without entries of their own share one measuring cell: what one content gave it (a
// row span, a box from a wider content) does not reach the contents measured after it.
TEST_F(TableTest, EachCellIsMeasuredAsIfAlone)
{
    StructurePtr body = make(table, sym::kSym_body, {});
    StructurePtr row = make(body, sym::kSym_table_row, {});
    // For a preferred width of 60 over two rows: 61 times (1/2 + 0.1) is 36.6, plus 1 is 37.6. For
    // 90 over three rows: 91 times (1/3 + 0.1) is 39.4333, plus 1 is 40.4333. Narrow cells follow
    // wide ones and single rows follow spans, so a leftover from the cell before would change the
    // numbers.
    const struct {
        float preferred;
        int rowSpan;
        float final;
    } cells[] = {{60, 2, 37.6f}, {60, 1, 62}, {30, 1, 32}, {90, 3, 40.4333f}, {5, 1, 7}};
    for (const auto &c : cells) {
        Properties p = {{sym::kSym_height, number(10)}};
        if (c.rowSpan > 1) p.emplace_back(sym::kSym_table_row_span, number(static_cast<float>(c.rowSpan)));
        // The structure is made and its spec set in one step, before the page makes a box for it.
        owner->specs[make(row, sym::kSym_text, p).get()].preferred = c.preferred;
    }
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(400, 100, result);
    const auto &columns = page->getData()->columns;
    ASSERT_EQ(columns.size(), 5u);
    // Preferred + 1 of the cell, times 1/n + 0.1 for n rows (at least the minimum 11); + 1.
    for (size_t c = 0; c < 5; ++c) EXPECT_NEAR(columns[c].final, cells[c].final, 0.001) << c;
}

// A cell's size limits are its list's own, else its content's own entries'.
TEST_F(TableTest, ACellsSizeLimitsComeFromItsListElseItsContent)
{
    const sym::SymbolID none = sym::kNoSymbol;
    // Each case offers 200 by 100. A limit on the cell hides the same limit on the content, so 70
    // beats 50. Each property is decided by itself: a cell with only a maximum width still takes
    // the content's maximum height, which gives 70 by 50.
    const struct {
        sym::SymbolID cellId;
        float cellValue;
        sym::SymbolID contentId;
        float contentValue;
        float width, height;
    } cases[] = {
        {none, 0, none, 0, 200, 100},
        {none, 0, sym::kSym_max_width, 50, 50, 100},
        {none, 0, sym::kSym_min_height, 150, 200, 150},
        {none, 0, sym::kSym_max_height, 50, 200, 50},
        {none, 0, sym::kSym_min_width, 250, 250, 100},
        {sym::kSym_max_width, 70, none, 0, 70, 100},
        {sym::kSym_max_width, 70, sym::kSym_max_width, 50, 70, 100},
        {sym::kSym_max_width, 70, sym::kSym_max_height, 50, 70, 50},
    };
    for (const auto &c : cases) {
        auto cellList = quor::__RenderPropertyList::create(nullptr);
        if (c.cellId != none) cellList->setProperty(c.cellId, number(c.cellValue));
        TableCell cell(cellList);
        cell.setParent(nullptr);
        auto contentList = quor::__RenderPropertyList::create(nullptr);
        if (c.contentId != none) contentList->setProperty(c.contentId, number(c.contentValue));
        Container *content = new Container(contentList);
        cell.addChild(content);
        content->setParent(&cell);
        // Laid out after the content is attached, because the cell asks the content for the limits
        // while it works out its size.
        cell.layout(200, 100, nullptr, nullptr);
        EXPECT_FLOAT_EQ(cell.getContentWidth(), c.width) << c.cellId << " " << c.contentId;
        EXPECT_FLOAT_EQ(cell.getContentHeight(), c.height) << c.cellId << " " << c.contentId;
    }
}

// A cell's position and sizing kind are its list's own, else its content's own entries'.
TEST_F(TableTest, ACellsPositionAndSizingKindComeFromItsListElseItsContent)
{
    const sym::SymbolID none = sym::kNoSymbol;
    // The width is 60 and the edges take 10 of margin, 4 of border and 6 of padding in all.
    // Content bounds leave 60, padding bounds 60 - 6 = 54, the default 60 - 4 - 6 = 50 and margin
    // bounds 60 - 10 - 4 - 6 = 40.
    const struct {
        bool cellMoves, contentMoves;
        sym::SymbolID cellKind, contentKind;
        float x, width;
    } cases[] = {
        {false, false, none, none, 0, 50},
        {true, false, none, none, 7, 50},
        {false, true, none, none, 7, 50},
        {false, false, sym::kSym_content_bounds, none, 0, 60},
        {false, false, none, sym::kSym_content_bounds, 0, 60},
        {false, true, none, sym::kSym_padding_bounds, 7, 54},
        {false, false, sym::kSym_margin_bounds, sym::kSym_content_bounds, 0, 40},
    };
    for (const auto &c : cases) {
        auto cellList = quor::__RenderPropertyList::create(nullptr);
        cellList->setProperty(sym::kSym_width, number(60));
        if (c.cellMoves) cellList->setProperty(sym::kSym_position, symbol(sym::kSym_relative));
        if (c.cellKind != none) cellList->setProperty(sym::kSym_sizing_bounds, symbol(c.cellKind));
        TableCell cell(cellList);
        cell.setParent(nullptr);
        auto contentList = quor::__RenderPropertyList::create(nullptr);
        // The content holds this offset in each case, but it moves the cell only when one of the
        // two lists makes the position relative.
        contentList->setProperty(sym::kSym_left, number(7));
        if (c.contentMoves) contentList->setProperty(sym::kSym_position, symbol(sym::kSym_relative));
        if (c.contentKind != none) contentList->setProperty(sym::kSym_sizing_bounds, symbol(c.contentKind));
        Container *content = new Container(contentList);
        cell.addChild(content);
        content->setParent(&cell);
        // Set by hand after the attach, since attaching works the edges out from the property
        // lists and would write over them.
        for (int edge : {quor::EdgeLengths::kLeft, quor::EdgeLengths::kRight}) {
            cell.margin().setPlain(edge, 5);
            cell.border().setPlain(edge, 2);
            cell.padding().setPlain(edge, 3);
        }
        cell.layout(200, 100, nullptr, nullptr);
        EXPECT_FLOAT_EQ(cell.getPositionX(), c.x) << c.cellMoves << c.contentMoves << " " << c.cellKind << " "
                                                  << c.contentKind;
        EXPECT_FLOAT_EQ(cell.getContentWidth(), c.width) << c.cellKind << " " << c.contentKind;
    }
}

// A cell lays out the same over any content whose own entries hold none of the properties
// its layout asks the content for (those the cell's own list holds are its own answers).
TEST_F(TableTest, ACellIgnoresContentsThatHoldNoneOfItsLayoutEntries)
{
    const sym::SymbolID none = sym::kNoSymbol;
    // The two ids name the entry put into the cell's list and the one put into the content's. A
    // height on the content is still ignored, as it is not among the entries the cell asks for. A
    // maximum width on both is ignored too, because the cell's own entry answers first.
    const struct {
        sym::SymbolID cellId;
        sym::SymbolID contentId;
        bool cellWidth;
        bool ignores;
    } cases[] = {
        {none, none, false, true},
        {none, sym::kSym_height, false, true},
        {none, sym::kSym_max_width, false, false},
        {none, sym::kSym_min_height, false, false},
        {none, sym::kSym_position, false, false},
        {none, sym::kSym_left, false, false},
        {sym::kSym_max_width, sym::kSym_max_width, false, true},
        {sym::kSym_position, sym::kSym_position, false, true},
        // The sizing kind counts only with a set size; it is inherited, so then the content
        // is asked whatever it holds.
        {none, sym::kSym_sizing_bounds, false, true},
        {none, none, true, false},
        {sym::kSym_sizing_bounds, sym::kSym_sizing_bounds, true, true},
    };
    // Gives each property a value of a kind it can take: a symbol for position and sizing, a
    // number for the rest.
    auto valueOf = [](sym::SymbolID id) {
        if (id == sym::kSym_position) return symbol(sym::kSym_relative);
        if (id == sym::kSym_sizing_bounds) return symbol(sym::kSym_content_bounds);
        return number(40);
    };
    // Worked out once and passed to each call, as it does not depend on a particular cell.
    const uint32_t inherited = TableCell::inheritedLayoutIds();
    for (const auto &c : cases) {
        auto cellList = quor::__RenderPropertyList::create(nullptr);
        if (c.cellId != none) cellList->setProperty(c.cellId, valueOf(c.cellId));
        if (c.cellWidth) cellList->setProperty(sym::kSym_width, number(60));
        TableCell cell(cellList);
        cell.setParent(nullptr);
        // Holds in each case, even with a set width: with no content there is nothing to ask.
        EXPECT_TRUE(cell.layoutIgnoresContent(inherited)) << "without a content";
        auto contentList = quor::__RenderPropertyList::create(nullptr);
        if (c.contentId != none) contentList->setProperty(c.contentId, valueOf(c.contentId));
        Container *content = new Container(contentList);
        cell.addChild(content);
        content->setParent(&cell);
        EXPECT_EQ(cell.layoutIgnoresContent(inherited), c.ignores) << c.cellId << " " << c.contentId << " " << c.cellWidth;
        // Where the content does count, the two cells may differ, so there is nothing to compare.
        if (!c.ignores) continue;
        // The same box as over a content without entries.
        TableCell plain(cellList->clone());
        plain.setParent(nullptr);
        Container *bare = new Container(quor::__RenderPropertyList::create(nullptr));
        plain.addChild(bare);
        bare->setParent(&plain);
        for (TableCell *laid : {&cell, &plain}) {
            // The same padding on both, set after the attach. With the set width of 60 it makes
            // the sizing kind matter: without any padding or border the kinds would give the same
            // size.
            for (int edge : {quor::EdgeLengths::kLeft, quor::EdgeLengths::kRight}) laid->padding().setPlain(edge, 3);
            laid->layout(200, 100, nullptr, nullptr);
        }
        EXPECT_FLOAT_EQ(cell.getContentWidth(), plain.getContentWidth()) << c.cellId << " " << c.contentId;
        EXPECT_FLOAT_EQ(cell.getContentHeight(), plain.getContentHeight()) << c.cellId << " " << c.contentId;
        EXPECT_FLOAT_EQ(cell.getPositionX(), plain.getPositionX()) << c.cellId << " " << c.contentId;
    }
}

// Border collapse comes from the table unless a cell's own entry says otherwise.
TEST_F(TableTest, ACellsOwnCollapseEntryWinsOverTheTables)
{
    table->getPropertyList()->setProperty(sym::kSym_table_border_collapse, PropertyValue::makeTrue(), false);
    fixColumns({40, 40, 40});
    StructurePtr row = make(table, sym::kSym_table_row, {});
    const Properties thick = {{sym::kSym_border_style, symbol(sym::kSym_solid)},
                              {sym::kSym_border_weight_bottom, number(3)}};
    make(row, sym::kSym_text, thick);
    Properties own = thick;
    own.emplace_back(sym::kSym_table_border_collapse, PropertyValue::makeFalse());
    make(row, sym::kSym_text, own);
    make(row, sym::kSym_text, thick);
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    // The bottom half of a weight of 3 is rounded down to 1. The middle cell's own false entry
    // keeps its full 3 although the table asks for collapse.
    const float expected[] = {1, 3, 1};
    for (size_t c = 0; c < 3; ++c) {
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell) << c;
        EXPECT_FLOAT_EQ(cell->border().values[quor::EdgeLengths::kBottom], expected[c]) << c;
    }
}

TEST_F(TableTest, TheHeaderRepeatsOnEveryPageAndEveryBodyRowAppearsOnce)
{
    fixColumns({50, 50});
    StructurePtr header = make(table, sym::kSym_header, {});
    StructurePtr headerRow = addRow(header, {10, 10});
    StructurePtr body = make(table, sym::kSym_body, {});
    std::set<uint32_t> bodyIds;
    // The taller cell decides, so each row is 10 high and the 8 does not show in the page's count.
    for (int i = 0; i < 30; ++i) bodyIds.insert(static_cast<uint32_t>(addRow(body, {10, 8})->getId()));

    std::multiset<uint32_t> seen;
    std::vector<size_t> perPage;
    // The flow exists only after the first page, hence the null check. The limit of 5 ends the
    // loop should the flow not reach its end.
    for (int page = 0; page < 5 && (!flow || !flow->isAtEnd()); ++page) {
        LayoutResult result;
        std::unique_ptr<TableContent> content = layoutPage(200, 120, result);
        std::vector<TableRow *> rows = rowsOf(*content);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(structureId(*rows[0]), headerRow->getId()) << "page " << page + 1;
        EXPECT_FLOAT_EQ(rows[0]->offsets().values[quor::EdgeLengths::kTop], 0);
        for (size_t i = 1; i < rows.size(); ++i) seen.insert(structureId(*rows[i]));
        // The repeated header is left out, so the count holds body rows only.
        perPage.push_back(rows.size() - 1);
        // Each page but the last must say that more follows, in step with the flow.
        EXPECT_EQ(result.hasFlag(LayoutResult::kIncomplete), !flow->isAtEnd());
        // The page's result holds what every cell placed on it reported.
        EXPECT_EQ(result.properties.size(), rows.size() * 2) << "page " << page + 1;
    }
    // A page of 120 holds 12 rows of 10. One is the header, so 11 body rows fit, and 30 rows make
    // 11, 11 and 8.
    EXPECT_EQ(perPage, (std::vector<size_t>{11, 11, 8}));
    EXPECT_EQ(seen.size(), 30u);
    // The ids are gathered in a multiset so that a row placed on two pages gives a count of 2
    // here; a plain set would hide it.
    for (uint32_t id : bodyIds) EXPECT_EQ(seen.count(id), 1u) << id;
    // What a page leaves for the next must have been taken by it, and the last page leaves
    // nothing.
    EXPECT_TRUE(owner->tableContinuations().empty());
}

TEST_F(TableTest, RowsDirectlyUnderTheTableContinueWithoutAHeader)
{
    fixColumns({50});
    for (int i = 0; i < 5; ++i) addRow(table, {30});
    LayoutResult result;
    std::unique_ptr<TableContent> first = layoutPage(100, 100, result);
    // Three rows of 30 use 90 of the 100. The fourth would end at 120, so it goes to the next
    // page.
    EXPECT_EQ(rowsOf(*first).size(), 3u);
    // The unfinished page leaves one record with the owner, from which the next page goes on.
    EXPECT_EQ(owner->tableContinuations().size(), 1u);
    std::unique_ptr<TableContent> second = layoutPage(100, 100, result);
    EXPECT_EQ(rowsOf(*second).size(), 2u);
    EXPECT_TRUE(flow->isAtEnd());
}

TEST_F(TableTest, ACaptionThatDoesNotFitLaysOutNothingAndStops)
{
    // At 500 the caption is higher than the whole page of 100, so it cannot be placed even on an
    // empty page.
    StructurePtr caption = make(table, sym::kSym_caption, {{sym::kSym_height, number(500)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    EXPECT_TRUE(page->getChildren().empty());
    EXPECT_TRUE(page->isStopped());
    EXPECT_TRUE(result.isEmpty());
    // The caption has not been used up: the flow still stands before it, while the page is marked
    // as stopped and its result stays empty.
    EXPECT_FALSE(flow->isAtEnd());
}

TEST_F(TableTest, TheCaptionSitsAboveTheBorderBoxInOneCellOverAllColumns)
{
    fixColumns({30, 30, 30});
    // The top border needs its style as well as its weight, or it would count as 0 and the caption
    // would sit at -20.
    table->getPropertyList()->setProperty(sym::kSym_border_style_top, symbol(sym::kSym_solid), false);
    table->getPropertyList()->setProperty(sym::kSym_border_weight_top, number(2), false);
    make(table, sym::kSym_caption, {{sym::kSym_height, number(20)}});
    addRow(table, {10, 10, 10});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_GE(rows.size(), 2u);
    TableRow *captionRow = rows[0];
    EXPECT_FLOAT_EQ(page->getCaptionHeight(), 20);
    // Offsets count from inside the table's border, so the caption lies above by its own 20 plus
    // the border's 2. The first body row still starts at 0.
    EXPECT_FLOAT_EQ(captionRow->offsets().values[quor::EdgeLengths::kTop], -22);
    EXPECT_FLOAT_EQ(rows[1]->offsets().values[quor::EdgeLengths::kTop], 0);
    // One cell over the three columns.
    ASSERT_EQ(captionRow->cells().size(), 3u);
    EXPECT_EQ(captionRow->getChildren().size(), 1u);
    // The slots of the three columns hold the same cell, so one child fills three entries of the
    // row's cell list.
    EXPECT_EQ(cellOf(*captionRow, 0), cellOf(*captionRow, 2));
    // The cell is as wide as the columns it covers: 3 times 30.
    EXPECT_FLOAT_EQ(cellOf(*captionRow, 0)->getOuterWidth(), 90);
    // The table is moved down by the caption.
    EXPECT_FLOAT_EQ(page->offsets().values[quor::EdgeLengths::kTop], 20);
}

TEST_F(TableTest, CellsAfterARowSpanTakeTheFollowingColumns)
{
    fixColumns({30, 30, 30});
    StructurePtr body = make(table, sym::kSym_body, {});
    StructurePtr first = make(body, sym::kSym_table_row, {});
    StructurePtr a = make(first, sym::kSym_text, {{sym::kSym_table_row_span, PropertyValue::setInteger(2, sym::kUnitNone)},
                                                  {sym::kSym_height, number(30)}});
    // Spans of 0 and -3 are read as 1. Were they taken as they stand, the second row's cells could
    // land in the wrong columns.
    make(first, sym::kSym_text, {{sym::kSym_height, number(10)}, {sym::kSym_table_row_span, PropertyValue::setInteger(0, sym::kUnitNone)}});
    make(first, sym::kSym_text, {{sym::kSym_height, number(10)}, {sym::kSym_table_row_span, PropertyValue::setInteger(-3, sym::kUnitNone)}});
    StructurePtr second = make(body, sym::kSym_table_row, {});
    StructurePtr d = make(second, sym::kSym_text, {{sym::kSym_height, number(10)}});
    StructurePtr e = make(second, sym::kSym_text, {{sym::kSym_height, number(10)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1]->cells().size(), 3u);
    // A cell over two rows is one object that stands in the slots of both, and the second row's
    // own cells start after it.
    EXPECT_EQ(cellOf(*rows[1], 0), cellOf(*rows[0], 0));
    EXPECT_EQ(structureId(*cellOf(*rows[1], 1)->getContent()), d->getId());
    EXPECT_EQ(structureId(*cellOf(*rows[1], 2)->getContent()), e->getId());
    EXPECT_FLOAT_EQ(cellOf(*rows[1], 1)->offsets().values[quor::EdgeLengths::kLeft], 30);
    EXPECT_FLOAT_EQ(cellOf(*rows[1], 2)->offsets().values[quor::EdgeLengths::kLeft], 60);
    // B and C span one row each; A's 30 is shared by the two rows.
    EXPECT_FLOAT_EQ(rows[0]->getRowHeight(), 10);
    EXPECT_FLOAT_EQ(rows[1]->getRowHeight(), 20);
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 0)->getContentHeight(), 30);
}

TEST_F(TableTest, ARowSpanGroupThatDoesNotFitStartsAgainOnTheNextPage)
{
    fixColumns({30, 30});
    addRow(table, {30, 30});
    StructurePtr first = make(table, sym::kSym_table_row, {});
    make(first, sym::kSym_text, {{sym::kSym_table_row_span, PropertyValue::setInteger(2, sym::kUnitNone)},
                                 {sym::kSym_height, number(10)}});
    make(first, sym::kSym_text, {{sym::kSym_height, number(10)}});
    // One height only: the first column of this row is covered by the cell above.
    addRow(table, {50});
    LayoutResult result;
    std::unique_ptr<TableContent> one = layoutPage(100, 60, result);
    // The first row takes 30 of 60. The group needs 10 + 50 = 60, so it is not begun, though its
    // first row alone would still fit.
    ASSERT_EQ(rowsOf(*one).size(), 1u);
    std::unique_ptr<TableContent> two = layoutPage(100, 100, result);
    std::vector<TableRow *> rows = rowsOf(*two);
    // The whole group is placed anew on the second page, with nothing lost and nothing placed
    // twice.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(structureId(*rows[0]), first->getId());
    EXPECT_TRUE(flow->isAtEnd());
}

TEST_F(TableTest, ARowSpanGroupThatBeginsThePageIsCutWhereThePageEnds)
{
    fixColumns({30, 30});
    StructurePtr first = make(table, sym::kSym_table_row, {});
    // The span reaches far beyond the table's six rows. It must not wrap around when it is added
    // to a row number, nor ask for rows that do not exist.
    make(first, sym::kSym_text, {{sym::kSym_table_row_span, PropertyValue::setInteger(INT_MAX, sym::kUnitNone)},
                                 {sym::kSym_height, number(10)}});
    make(first, sym::kSym_text, {{sym::kSym_height, number(30)}});
    for (int i = 0; i < 5; ++i) addRow(table, {30});
    size_t placed = 0;
    int pages = 0;
    for (; pages < 5 && (!flow || !flow->isAtEnd()); ++pages) {
        LayoutResult result;
        std::unique_ptr<TableContent> page = layoutPage(100, 100, result);
        placed += rowsOf(*page).size();
    }
    // Moving a group that already begins a page would gain nothing, so it is cut instead. Six rows
    // of 30 on pages of 100 make three and three, each row placed once.
    EXPECT_EQ(placed, 6u);
    EXPECT_EQ(pages, 2);
}

// What a cell's list lacks comes from its content: the content's entries, what the content
// inherits through the cell, and the border weight its border styles give.
TEST_F(TableTest, ACellAsksItsContentForWhatItsListLacks)
{
    auto rowList = node();
    rowList->setProperty(sym::kSym_font_size, number(20));
    Container row(rowList);
    auto cellList = node();
    cellList->setProperty(sym::kSym_table_column_span, PropertyValue::setInteger(4, sym::kUnitNone));
    TableCell cell(cellList);
    // The cell is attached to the row before the content is attached to the cell, so the row's
    // font size can pass down through both.
    cell.setParent(&row);
    auto contentList = node();
    contentList->setProperty(sym::kSym_table_row_span, PropertyValue::setInteger(3, sym::kUnitNone));
    contentList->setProperty(sym::kSym_table_column_span, PropertyValue::setInteger(2, sym::kUnitNone));
    Container *content = new Container(contentList);
    cell.addChild(content);
    content->setParent(&cell);

    const PropertyValue unset;
    // Both lists hold a column span, and the cell's own 4 wins over the content's 2. The row span
    // is found only in the content.
    EXPECT_EQ(cell.getProperty(sym::kSym_table_column_span, unset).getInt(), 4);
    EXPECT_EQ(cell.getProperty(sym::kSym_table_row_span, unset).getInt(), 3);
    // Neither list nor the row has a width, so the caller's default comes back.
    EXPECT_EQ(cell.getProperty(sym::kSym_width, number(7)).getInt(), 7);
    EXPECT_FLOAT_EQ(cell.getProperty(sym::kSym_font_size, unset).getFloat(), 20);
    // The answer is a number, 0, and not the unset default: without a border style there is no
    // border, whatever the caller would have taken instead.
    const PropertyValue weight = cell.getProperty(sym::kSym_border_weight_top, unset);
    ASSERT_TRUE(weight.isNumeric());
    EXPECT_FLOAT_EQ(weight.getFloat(), 0);
}

TEST_F(TableTest, CollapsedBordersAreHalvedAndTheOuterEdgesRestored)
{
    auto list = node();
    list->setProperty(sym::kSym_table_border_collapse, PropertyValue::makeTrue());
    list->setProperty(sym::kSym_border_style, symbol(sym::kSym_solid));
    list->setProperty(sym::kSym_border_weight_top, number(3));
    list->setProperty(sym::kSym_border_weight_bottom, number(3));
    list->setProperty(sym::kSym_border_weight_left, number(1, sym::kUnitEm));
    list->setProperty(sym::kSym_border_weight_right, number(10, sym::kUnitPercent));
    // An empty row serves as the parent, so the cell's borders come from its own list.
    Container row(node());
    TableCell cell(list);
    cell.setParent(&row);
    const quor::EdgeLengths &border = cell.border();
    // The 3 is split into 2 at the top and 1 at the bottom, so the edges of two cells that meet
    // add up to the full weight again. The right edge, given in percent, keeps its 10.
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kTop], 2);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kBottom], 1);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kLeft], 1);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kRight], 10);
    // Attached again to the same parent: not halved twice.
    cell.setParent(&row);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kTop], 2);
    // Restores the edges named in the mask from the weights saved at the attach. A cell gets this
    // for the sides that lie on the table's outer edge.
    cell.restoreOuterBorders(TableCell::kOuterTop | TableCell::kOuterBottom | TableCell::kOuterLeft);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kTop], 3);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kBottom], 3);
    EXPECT_FLOAT_EQ(border.values[quor::EdgeLengths::kLeft], 1);

    // Without collapse nothing was saved: nothing is restored.
    auto thick = node();
    thick->setProperty(sym::kSym_border_style, symbol(sym::kSym_solid));
    thick->setProperty(sym::kSym_border_weight_top, number(5));
    TableCell plain(thick);
    plain.setParent(&row);
    // Differs from the list's weight of 5 on purpose: a restore that wrote anything would change
    // the 1.
    plain.border().setPlain(quor::EdgeLengths::kTop, 1);
    plain.restoreOuterBorders(TableCell::kOuterTop);
    EXPECT_FLOAT_EQ(plain.border().values[quor::EdgeLengths::kTop], 1);
}

TEST_F(TableTest, AnEmptyHiddenCellDrawsNoBorderOrFill)
{
    fixColumns({40, 40});
    StructurePtr row = make(table, sym::kSym_table_row, {});
    for (int i = 0; i < 2; ++i)
        make(row, sym::kSym_text, {{sym::kSym_hide_empty_cells, PropertyValue::makeTrue()},
                                   {sym::kSym_fill_color, PropertyValue::setInteger(0xFF0000, sym::kUnitNone)},
                                   {sym::kSym_border_style, symbol(sym::kSym_solid)}});
    // The first cell's content has children of its own: it is not empty.
    make(row->getChildren()[0], sym::kSym_text, {});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    TableCell *full = cellOf(*rows[0], 0);
    TableCell *empty = cellOf(*rows[0], 1);
    // The cells were given border_style, yet the style is read back for one edge, so the entry has
    // reached the single edges by then.
    EXPECT_EQ(full->getRenderProperties()->getProperty(sym::kSym_border_style_top).getPayload(),
              static_cast<int32_t>(sym::kSym_solid));
    EXPECT_GT(full->getFillOpacity(), 0);
    EXPECT_EQ(empty->getRenderProperties()->getProperty(sym::kSym_border_style_top).getPayload(),
              static_cast<int32_t>(sym::kSym_none));
    // The hidden cell's list no longer holds a fill at all, and the opacity of 0 goes with it.
    EXPECT_TRUE(empty->getRenderProperties()->getProperty(sym::kSym_fill_color).isUnset());
    EXPECT_EQ(empty->getFillOpacity(), 0);
    // The book's cell structure keeps its own properties.
    EXPECT_FALSE(row->getChildren()[1]->getPropertyList()->getProperty(sym::kSym_fill_color).isUnset());
}

// Contents over the same entries are attached alike; one over entries of its own reads them,
// while measured and when placed.
TEST_F(TableTest, AContentOverEntriesOfItsOwnIsAttachedByItself)
{
    StructurePtr row = make(table, sym::kSym_table_row, {});
    // Items with an entry of their own stand between plain ones. An attach wrongly carried over
    // would show in the neighbour: a width of 30 in item 3, or an invisible item 4.
    const Properties items[] = {{},
                                {},
                                {{sym::kSym_width, number(30)}},
                                {{sym::kSym_visibility, PropertyValue::makeFalse()}},
                                {},
                                {}};
    for (const Properties &p : items) make(row, sym::kSym_text, p);
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(400, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    for (size_t c = 0; c < 6; ++c) {
        const quorsdk::IStructure *item = row->getChildren()[c].get();
        const bool sized = c == 2;
        // The width as it was when the content was measured. The check on the cell's content below
        // asks the same of the box that was placed.
        EXPECT_EQ(owner->measuredWidths[item].isUnset(), !sized) << c;
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell && cell->getContent()) << c;
        EXPECT_EQ(cell->getContent()->getWidthValue().isUnset(), !sized) << c;
        EXPECT_EQ(cell->getContent()->isVisible(), c != 3) << c;
        EXPECT_EQ(cell->getContent()->getParent(), cell) << c;
    }
}

// Contents attached alike take one another's layout only in the same size: each fills its cell.
TEST_F(TableTest, AContentAttachedAlikeIsLaidOutInItsOwnCellsWidth)
{
    StructurePtr row = make(table, sym::kSym_table_row, {});
    // The third cell differs from the cells on both sides. Taking over the layout of the one
    // before would make it too narrow, and the fourth would then come out too wide.
    const float preferred[] = {20, 20, 50, 20, 20};
    for (float p : preferred) {
        BoxSpec spec;
        spec.preferred = p;
        owner->specs[make(row, sym::kSym_text, {}).get()] = spec;
    }
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(400, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    for (size_t c = 0; c < 5; ++c) {
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell && cell->getContent()) << c;
        // The content was offered its cell's width (the row then gives it the cell's size).
        EXPECT_FLOAT_EQ(cell->getContent()->getContainingWidth(), cell->getContentWidth()) << c;
    }
    // The contents differ by 50 - 20 = 30 and the extras are the same for both cells, so the cells
    // differ by 30 too.
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 2)->getContentWidth(), cellOf(*rows[0], 1)->getContentWidth() + 30);
}

// Cells over the same entries share their style: the look an empty cell writes stays its own.
TEST_F(TableTest, AnEmptyCellsHiddenLookStaysOffTheCellsLikeIt)
{
    // Five bordered columns over one list; the cells between the first and the last are alike.
    auto format = quorsdk::__PropertyList::create(nullptr);
    format->setProperty(sym::kSym_width, number(40), false);
    // One format entry covers all five columns, so their cells get the border from the same list.
    format->setProperty(sym::kSym_column_span, number(5), false);
    format->setProperty(sym::kSym_border_style, symbol(sym::kSym_solid), false);
    table->getPropertyList()->setProperty(
        sym::kSym_column_format, PropertyValue::makeVector({PropertyValue::makePropertyList(format)}), false);
    StructurePtr row = make(table, sym::kSym_table_row, {});
    for (int i = 0; i < 5; ++i)
        make(row, sym::kSym_text, {{sym::kSym_hide_empty_cells, PropertyValue::makeTrue()}});
    // Cells 0, 2 and 4 get a child and so are not empty. Empty and filled cells alternate, so a
    // look written into a shared style would be seen at once in the next cell.
    for (int i : {0, 2, 4}) make(row->getChildren()[i], sym::kSym_text, {});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(300, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    for (size_t c = 0; c < 5; ++c) {
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell) << c;
        EXPECT_EQ(cell->getRenderProperties()->getProperty(sym::kSym_border_style_top).getPayload(),
                  static_cast<int32_t>(c % 2 ? sym::kSym_none : sym::kSym_solid))
            << c;
        // The content inherits from its own cell's list.
        EXPECT_EQ(cell->getContent()->getRenderProperties()->getPropertyList()->parent.get(),
                  cell->getRenderProperties()->getPropertyList().get())
            << c;
        // The cell answers its item's id from its content.
        EXPECT_EQ(cell->getProperty(sym::kSym_ulx_id, PropertyValue()).getPayload(),
                  static_cast<int32_t>(row->getChildren()[c]->getId()))
            << c;
    }
}

// The table's hide_empty_cells reaches every empty cell whose own entries do not say otherwise.
TEST_F(TableTest, TheTablesHideEmptyCellsYieldsToACellsOwnEntry)
{
    table->getPropertyList()->setProperty(sym::kSym_hide_empty_cells, PropertyValue::makeTrue(), false);
    fixColumns({40, 40, 40});
    StructurePtr row = make(table, sym::kSym_table_row, {});
    make(row, sym::kSym_text, {{sym::kSym_border_style, symbol(sym::kSym_solid)}});
    make(row, sym::kSym_text, {{sym::kSym_border_style, symbol(sym::kSym_solid)},
                               {sym::kSym_hide_empty_cells, PropertyValue::makeFalse()}});
    make(row, sym::kSym_text, {{sym::kSym_border_style, symbol(sym::kSym_solid)}});
    make(row->getChildren()[2], sym::kSym_text, {});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    // The first cell is empty and follows the table, so its border goes. The second is empty too
    // but refuses by its own entry, and the third has a child.
    const sym::SymbolID expected[] = {sym::kSym_none, sym::kSym_solid, sym::kSym_solid};
    for (size_t c = 0; c < 3; ++c) {
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell) << c;
        EXPECT_EQ(cell->getRenderProperties()->getProperty(sym::kSym_border_style_top).getPayload(),
                  static_cast<int32_t>(expected[c]))
            << c;
    }
}

// Every cell of a row fills the row height with its margin box, whatever units its edges were given in.
TEST_F(TableTest, CellsFillTheRowHeightWithTheirMarginBoxes)
{
    fixColumns({40, 40, 40});
    StructurePtr row = make(table, sym::kSym_table_row, {});
    make(row, sym::kSym_text, {{sym::kSym_height, number(30)}});
    make(row, sym::kSym_text, {{sym::kSym_border_style, symbol(sym::kSym_solid)},
                               {sym::kSym_border_weight_bottom, number(2)},
                               {sym::kSym_padding_top, number(3)}});
    make(row, sym::kSym_text, {{sym::kSym_border_style, symbol(sym::kSym_solid)},
                               {sym::kSym_border_weight_bottom, number(2)},
                               {sym::kSym_padding_top, number(10, sym::kUnitPercent)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    // Read from the row instead of being fixed, since the cells' edges may add to the 30. What
    // matters is that the cells agree with it.
    const float height = rows[0]->getRowHeight();
    EXPECT_GE(height, 30);
    for (size_t c = 0; c < 3; ++c) {
        TableCell *cell = cellOf(*rows[0], c);
        ASSERT_TRUE(cell) << c;
        // The second and third cells have no height of their own, so they reach the row's height
        // only by being stretched to it.
        EXPECT_FLOAT_EQ(cell->getMarginBoxHeight(), height) << c;
    }
}

// The box entries move from a content onto its cell without touching the book's list the
// content shares; a content without box entries keeps that list.
TEST_F(TableTest, CellsTakeTheBoxEntriesOfTheirContentButNotFromTheBooksList)
{
    // Must be set before the page is laid out, because the contents get their lists as they are
    // made.
    owner->shareLists = true;
    fixColumns({40, 40});
    StructurePtr row = make(table, sym::kSym_table_row, {});
    StructurePtr padded = make(row, sym::kSym_text, {{sym::kSym_height, number(10)}, {sym::kSym_padding_left, number(3)}});
    StructurePtr plain = make(row, sym::kSym_text, {{sym::kSym_height, number(10)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    TableCell *first = cellOf(*rows[0], 0);
    TableCell *second = cellOf(*rows[0], 1);
    ASSERT_TRUE(first && first->getContent() && second && second->getContent());
    // The padding counts once: it stands on the cell with 3 and is gone from the content, which
    // would otherwise move its text by 6 in all.
    EXPECT_FLOAT_EQ(first->resolvePaddingLeft(), 3);
    EXPECT_FLOAT_EQ(first->getContent()->resolvePaddingLeft(), 0);
    // Taking an entry out of the content's list needs a list of its own for it, or the structure
    // would lose its padding, as the next check shows.
    EXPECT_NE(first->getContent()->getRenderProperties()->getPropertyList(), padded->getPropertyList());
    EXPECT_FALSE(padded->getPropertyList()->getProperty(sym::kSym_padding_left).isUnset());
    // The list pointers are compared: with nothing to take out, no copy is made.
    EXPECT_EQ(second->getContent()->getRenderProperties()->getPropertyList(), plain->getPropertyList());
    EXPECT_FLOAT_EQ(second->getContent()->getContentHeight(), 10);
}

// A cell over the entries of the cell before it takes that one's attach and layout: every
// cell gets the box a table whose cells all differ gives it (there each one is attached and
// laid out by itself).
TEST_F(TableTest, CellsLikeThePreviousOneGetTheBoxesOfTheirOwnEntries)
{
    const Properties solid = {{sym::kSym_border_style, symbol(sym::kSym_solid)}, {sym::kSym_border_weight, number(3)}};
    const Properties padded = {{sym::kSym_padding_left, number(4)}};
    const Properties moved = {{sym::kSym_position, symbol(sym::kSym_relative)}, {sym::kSym_left, number(5)}};
    const Properties wide = {{sym::kSym_width, number(30)}, {sym::kSym_padding_right, number(2)}};
    const Properties filled = {{sym::kSym_fill_color, PropertyValue::setInteger(0x336699, sym::kUnitNone)}};
    // Runs of cells alike, on columns (of one list) of two widths, the first and last on the
    // outer edges.
    const std::vector<const Properties *> cells = {&solid, &solid,  &solid, &padded, &padded, &moved,
                                                   &moved, &wide,   &wide,  &filled, &solid,  &solid};
    // These become the column widths through measuring. They change inside the runs too, so a cell
    // can be like the one before in its entries and still need another width.
    const float widths[] = {40, 40, 60, 60, 40, 60, 60, 40, 40, 60, 60, 40};
    std::vector<TableCell::Box> boxes[2];
    std::vector<float> fills[2];
    // The first pass lays out the runs as they are. The second gives each cell one entry that
    // differs, so no cell is like the one before, and its boxes serve as the expected ones.
    for (int distinct = 0; distinct < 2; ++distinct) {
        // Each pass needs a new table and a new flow; the old flow has reached the end of the
        // first table.
        table = make(nullptr, sym::kSym_table, {});
        flow.reset();
        table->getPropertyList()->setProperty(sym::kSym_table_border_collapse, PropertyValue::makeTrue(), false);
        StructurePtr row = make(table, sym::kSym_table_row, {});
        for (size_t c = 0; c < cells.size(); ++c) {
            Properties p = *cells[c];
            // An entry neither attach nor layout reads, different in every cell.
            if (distinct) p.emplace_back(sym::kSym_text_indent, number(static_cast<float>(c + 1)));
            owner->specs[make(row, sym::kSym_text, p).get()].preferred = widths[c];
        }
        LayoutResult result;
        std::unique_ptr<TableContent> page = layoutPage(800, 100, result);
        std::vector<TableRow *> rows = rowsOf(*page);
        ASSERT_EQ(rows.size(), 1u);
        for (size_t c = 0; c < cells.size(); ++c) {
            TableCell *cell = cellOf(*rows[0], c);
            ASSERT_TRUE(cell) << c;
            // The boxes are copied out here because the page and its cells are released at the end
            // of each pass.
            boxes[distinct].push_back(cell->saveBox());
            fills[distinct].push_back(cell->getFillOpacity());
        }
    }
    // Compares exactly, units included: an edge that has the right number in another unit is not
    // the same edge.
    auto same = [](const quor::EdgeLengths &a, const quor::EdgeLengths &b) {
        for (int e = 0; e < 4; ++e)
            if (a.values[e] != b.values[e] || a.units[e] != b.units[e]) return false;
        return true;
    };
    for (size_t c = 0; c < cells.size(); ++c) {
        const TableCell::Box &a = boxes[0][c], &b = boxes[1][c];
        EXPECT_TRUE(same(a.margin, b.margin) && same(a.padding, b.padding) && same(a.border, b.border) &&
                    same(a.offsets, b.offsets))
            << c;
        EXPECT_FLOAT_EQ(a.contentWidth, b.contentWidth) << c;
        EXPECT_FLOAT_EQ(a.contentHeight, b.contentHeight) << c;
        EXPECT_FLOAT_EQ(a.positionX, b.positionX) << c;
        EXPECT_FLOAT_EQ(a.offeredWidth, b.offeredWidth) << c;
        EXPECT_EQ(a.flags, b.flags) << c;
        EXPECT_FLOAT_EQ(fills[0][c], fills[1][c]) << c;
        for (int e = 0; e < 4; ++e) EXPECT_EQ(a.borderStyles[e], b.borderStyles[e]) << c;
    }
    // The runs are told apart: borders halved inside, restored on the outer edges, and the
    // moved, padded and sized cells kept as such.
    EXPECT_FLOAT_EQ(boxes[0][0].border.values[quor::EdgeLengths::kLeft], 3);
    EXPECT_FLOAT_EQ(boxes[0][1].border.values[quor::EdgeLengths::kLeft], 2);
    EXPECT_FLOAT_EQ(boxes[0][11].border.values[quor::EdgeLengths::kRight], 3);
    EXPECT_FLOAT_EQ(boxes[0][10].border.values[quor::EdgeLengths::kRight], 1);
    EXPECT_FLOAT_EQ(boxes[0][4].padding.values[quor::EdgeLengths::kLeft], 4);
    // The first cell after the padded run, which must not have kept that run's padding of 4.
    EXPECT_FLOAT_EQ(boxes[0][5].padding.values[quor::EdgeLengths::kLeft], 0);
    EXPECT_FLOAT_EQ(boxes[0][6].positionX, 5);
    // The first cell after the moved run is back at 0.
    EXPECT_FLOAT_EQ(boxes[0][7].positionX, 0);
    // The set width of 30 includes the right padding of 2, which leaves 28 for the content.
    EXPECT_FLOAT_EQ(boxes[0][8].contentWidth, 28);
    EXPECT_GT(fills[0][9], 0);
    EXPECT_FLOAT_EQ(fills[0][10], 0);
    // Both cells are of the first run, but their columns were measured from 40 and 60. A box taken
    // over whole would have the same offered width in both.
    EXPECT_NE(boxes[0][2].offeredWidth, boxes[0][1].offeredWidth);
}

// A cell's content is attached once, to its cell: the move of its transform counts once.
TEST_F(TableTest, ACellsContentIsAttachedOnlyToItsCell)
{
    quorsdk::PropertyVector matrix;
    // The first four numbers leave the content unscaled and unturned; the last two move it by 7
    // and 3.
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 7.0f, 3.0f}) matrix.push_back(PropertyValue::setNumber(v, sym::kUnitNone));
    StructurePtr row = make(table, sym::kSym_table_row, {});
    make(row, sym::kSym_text, {{sym::kSym_height, number(10)}, {sym::kSym_transform, PropertyValue::makeVector(matrix)}});
    make(row, sym::kSym_text, {{sym::kSym_height, number(10)}});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(200, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    for (size_t column = 0; column < 2; ++column) {
        TableCell *cell = cellOf(*rows[0], column);
        ASSERT_TRUE(cell && cell->getContent()) << column;
        EXPECT_EQ(cell->getContent()->getParent(), cell) << column;
    }
    // A second attach would add the move again and give 14 and 6.
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 0)->getContent()->getPositionX(), 7);
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 0)->getContent()->getPositionY(), 3);
    // The neighbour has no transform, and the move must not reach it.
    EXPECT_FLOAT_EQ(cellOf(*rows[0], 1)->getContent()->getPositionX(), 0);
}

// Cell contents are made unattached; the rows of a table nested in a cell are made under it, so
// the owner's nesting limit still ends a book of tables nested ever deeper.
TEST_F(TableTest, TablesNestedInCellsEndAtTheOwnersNestingLimit)
{
    owner->maxDepth = 32;
    std::vector<StructurePtr> levels{table};
    // Each level adds a row and a table inside that row's cell. The list keeps a reference to each
    // structure, which the taking apart at the end needs.
    for (int i = 0; i < 5000; ++i) {
        StructurePtr row = make(levels.back(), sym::kSym_table_row, {});
        levels.push_back(row);
        levels.push_back(make(row, sym::kSym_table, {{sym::kSym_height, number(10)}}));
    }
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(400, 400, result);
    int depth = 0;
    // Follows the first child down to the innermost container and counts the steps.
    for (const Container *c = page.get(); !c->getChildren().empty(); c = c->getChildren().front()) ++depth;
    // The depth is held to a range, not one number: contents are made without a parent and so pass
    // the limit, which lets the chain end a little above or below it.
    EXPECT_GT(depth, owner->maxDepth - 4) << depth;
    EXPECT_LE(depth, owner->maxDepth + 2);
    // The page and the flow go first, as both still refer to the structures that are about to be
    // taken apart.
    page.reset();
    flow.reset();
    // Taken apart from the top, so that no destructor recurses 10000 deep.
    for (auto &level : levels) level->removeAllChildren();
}

TEST_F(TableTest, AHugeColumnSpanIsCappedAndLaysOut)
{
    StructurePtr body = make(table, sym::kSym_body, {});
    // The span is one more than INT_MAX, so reading it as a 32-bit integer without the cap would
    // fail.
    addRow(body, {10}, {{sym::kSym_table_column_span, PropertyValue::setNumber(2147483648.0f, sym::kUnitNone)}});
    addRow(body, {10, 10, 10});
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(500, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LE(page->getData()->columns.size(), quor::kMaxTableColumns);
    // The row has a slot for each column up to the cap, all covered by its single cell. The cost
    // of such a span is thus bounded by the cap.
    EXPECT_EQ(rows[0]->cells().size(), quor::kMaxTableColumns);
    EXPECT_EQ(rows[0]->getChildren().size(), 1u);
    EXPECT_TRUE(flow->isAtEnd());
}

TEST_F(TableTest, ACellSpanningMoreRowsThanThePageHoldsReadsOnlyTheRowsThere)
{
    fixColumns({40});
    // The table has this one row, so 99 of the 100 rows the cell asks for do not exist and must
    // not be looked up.
    StructurePtr row = addRow(table, {30}, {{sym::kSym_table_row_span, PropertyValue::setInteger(100, sym::kUnitNone)}});
    // The content itself says that it has more to lay out, although its box fits on the page.
    owner->specs[row->getChildren()[0].get()].flags = LayoutResult::kIncomplete;
    LayoutResult result;
    std::unique_ptr<TableContent> page = layoutPage(100, 100, result);
    std::vector<TableRow *> rows = rowsOf(*page);
    ASSERT_EQ(rows.size(), 1u);
    // The flag travels from the content through the row to the page's result, and the owner gets
    // one record to go on from.
    EXPECT_TRUE(rows[0]->continues());
    // The one row there takes the cell's full 30; nothing is held back for the rows that are not
    // there.
    EXPECT_FLOAT_EQ(rows[0]->getRowHeight(), 30);
    EXPECT_TRUE(result.hasFlag(LayoutResult::kIncomplete));
    EXPECT_EQ(owner->tableContinuations().size(), 1u);
}

TEST_F(TableTest, ContinuationsAreTakenByKeyOnce)
{
    quor::TableContinuation out;
    EXPECT_FALSE(owner->takeTableContinuation(7, &out));
    // A shared pointer, so that the test can tell by its address that the very object handed in
    // comes back.
    auto data = std::make_shared<int>(3);
    owner->pushTableContinuation(7, 1, data);
    owner->pushTableContinuation(8, 2, nullptr);
    owner->pushTableContinuation(7, 3, nullptr);
    // Without a place to put it, the record is not taken: the next call still gets the value 1.
    EXPECT_FALSE(owner->takeTableContinuation(7, nullptr));
    ASSERT_TRUE(owner->takeTableContinuation(7, &out));
    // Records of one key come back in the order they were pushed. The record under key 8 between
    // them is passed over.
    EXPECT_EQ(out.value, 1u);
    EXPECT_EQ(out.reference, data);
    ASSERT_TRUE(owner->takeTableContinuation(7, &out));
    EXPECT_EQ(out.value, 3u);
    EXPECT_FALSE(owner->takeTableContinuation(7, &out));
    // Only the record of key 8 is left, so taking by one key leaves the others alone.
    EXPECT_EQ(owner->tableContinuations().size(), 1u);
}

}  // namespace
