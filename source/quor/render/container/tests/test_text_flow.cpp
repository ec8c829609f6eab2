// The column flow of a text content: line slots around knockout bands, boxes in columns and
// side areas, footnotes and their separator, balancing of two columns, the hand-over to the
// content with its child range, and the column rules drawn on a recording canvas.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "graphics/Geometry.h"
#include "render/container/Container.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextFlowState.h"
#include "render/container/TextLine.h"
#include "render/container/tests/DrawRecord.h"
#include "render/graphics/DecorationRender.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__ColumnGrid;
using quor::__FlowColumn;
using quor::__LineSlot;
using quor::Container;
using quor::EdgeLengths;
using quor::KnockoutBand;
using quor::TextLine;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

namespace {

// A content that takes what the flow hands over.
class FakeOwner : public Container, public quor::TextFlowOwner {
public:
    explicit FakeOwner(const quor::RenderPropertyListPtr &properties) : Container(properties) {}
    Container &getFlowContainer() override { return *this; }
    float getFlowContentWidth() const override { return width; }
    float getFlowContentHeight() const override { return height; }
    // The index getters return references, so the flow writes the child range straight into these
    // fields and a test reads it back from the owner.
    int32_t &smallestChildIndex() override { return smallest; }
    int32_t &largestChildIndex() override { return largest; }
    bool getBalanceFlag() const override { return balance; }
    float getFootnoteSpacing() override { return spacing; }

    // The content is 300 by 200. The 200 is the height and starting limit of each column, so most
    // of the numbers in the tests are measured up from it.
    float width = 300;
    float height = 200;
    // An empty range: INT_MAX and -1 lie outside what any real child index can give, so the first
    // index handed over replaces both ends.
    int32_t smallest = INT_MAX;
    int32_t largest = -1;
    bool balance = false;
    float spacing = 0;
};

// A flow whose grids come from a list: one per selection, the last one repeated.
class ListedGridFlow : public quor::__TextFlowState {
public:
    explicit ListedGridFlow(quor::TextFlowOwner *owner) : __TextFlowState(owner) {}
    // Must hold at least one grid before an item selects one, because the lookup takes size() - 1
    // of an unsigned size. A pass that begins no item may leave it empty.
    std::vector<__ColumnGrid> grids;
    // Counts over the whole test. start() replaces the list but not this count, so a test that
    // starts several passes has to give lists of one grid, where the clamp picks that grid
    // whatever the count is.
    int selections = 0;

protected:
    void selectGrid(__ColumnGrid &grid, const quorsdk::__PropertyList &) override
    {
        // With two grids listed the first selection takes index 0, the second index 1, and later
        // ones stay at index 1. The item's own properties play no part in the choice.
        const __ColumnGrid &next = grids[std::min<size_t>(selections++, grids.size() - 1)];
        // The width and the properties are already filled in by the flow when it asks for a grid.
        // They are saved before the assignment and put back after it, since the listed grids
        // describe only columns, cells and rules.
        const float width = grid.totalWidth;
        quor::RenderPropertyListPtr properties = grid.properties;
        grid = next;
        grid.totalWidth = width;
        grid.properties = properties;
    }
};

// A span of n cells is n * cellWidth + (n - 1) * gap wide, so columns of two cells of 40 with a
// gap of 10 are 90 wide. The side areas are counted in the same cells; what is not passed here
// keeps its default.
__ColumnGrid grid(uint32_t columns, uint32_t cellsPerColumn, float cellWidth, float gap, uint32_t before = 0,
                  uint32_t after = 0)
{
    __ColumnGrid g;
    g.columns = columns;
    g.cellsPerColumn = cellsPerColumn;
    g.cellWidth = cellWidth;
    g.gap = gap;
    g.cellsBefore = before;
    g.cellsAfter = after;
    return g;
}

// Two columns of 145 at x 0 and 155; three of 90 at 0, 105 and 210.
const __ColumnGrid kTwo = grid(2, 1, 145, 10);
const __ColumnGrid kThree = grid(3, 1, 90, 15);
// A single column over the whole 300, for tests where a neighbouring column would only get in the
// way.
const __ColumnGrid kOne = grid(1, 1, 300, 0);

class TextFlowTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // The owner comes first because the flow is built on a raw pointer to it.
        owner.reset(new FakeOwner(node()));
        flow.reset(new ListedGridFlow(owner.get()));
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the flow goes while the owner it points to is still alive.
        flow.reset();
        owner.reset();
        PropertyTest::TearDown();
    }
    quorsdk::SharedPtr<quorsdk::__PropertyList> item(bool ownGrid = false)
    {
        quorsdk::SharedPtr<quorsdk::__PropertyList> list = quorsdk::__PropertyList::create(nullptr);
        // It is enough that the property is set: beginItem then selects a grid again. The value 1
        // means nothing to ListedGridFlow, which takes its next listed grid.
        if (ownGrid) list->setProperty(sym::kSym_grid_system, PropertyValue::setInteger(1, sym::kUnitNone), true);
        return list;
    }
    // A pass over 300 whose grids are listed, its first item begun.
    void start(std::vector<__ColumnGrid> grids)
    {
        flow->grids = grids;
        // The reset must come before beginItem, because the columns are built by the first item of
        // the pass. Without an item the pass has no columns, which some tests use by calling the
        // reset alone.
        flow->resetForPassFixed(owner->getRenderProperties(), 300);
        flow->beginItem(*item(), nullptr);
    }
    // A line of the column at (left, top) of the height, as the paragraph engine makes it.
    static TextLine *line(int column, float top, float height, float left = 0, bool intruded = false)
    {
        __LineSlot slot;
        slot.x = left;
        slot.y = top;
        slot.width = 100;
        slot.height = height;
        slot.column = column;
        slot.intruded = intruded ? 1 : 0;
        // A bare pointer, because placeLine takes the line over. A test deletes a line itself only
        // after popLastLine has given it back.
        TextLine *l = new TextLine();
        l->setUpFromSlot(slot);
        l->offsets().setPlain(EdgeLengths::kLeft, left);
        return l;
    }
    // Lines of the height stacked from the top of the column.
    void stack(int column, int count, float height = 10, float left = 0)
    {
        // The tops are 0, height, 2 * height and so on, so ten lines of 10 fill the column to 100.
        // A count of 0 places nothing. Each line takes the next child index.
        for (int i = 0; i < count; ++i) flow->placeLine(line(column, i * height, height, left), false, next++);
    }
    // A box with its margin box at (left, top) of the size.
    std::unique_ptr<Container> box(float left, float top, float width, float height,
                                   std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        quor::RenderPropertyListPtr list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        // The caller owns the box until it is passed to addBox. Tests therefore call release()
        // there and keep a bare pointer if they want to look at the box later.
        std::unique_ptr<Container> b(new Container(list));
        b->setOffsets(left, top);
        b->setContentSize(width, height);
        return b;
    }
    // The list of lines is only made when a column gets its first line, so a null list counts as
    // no lines.
    static size_t lineCount(const __FlowColumn &column) { return column.lines ? column.lines->size() : 0; }
    const __FlowColumn &column(size_t i) const { return flow->getColumns().at(i); }

    std::unique_ptr<FakeOwner> owner;
    std::unique_ptr<ListedGridFlow> flow;
    // The child index for the next line or box. It keeps growing over several passes of one test,
    // so indexes do not repeat there.
    int32_t next = 0;
};

TEST_F(TextFlowTest, ColumnsAreBuiltFromTheGridWithItsSideAreas)
{
    start({grid(2, 2, 40, 10, 1, 2)});
    // Pitch 50: the before area is one cell (40), the columns two cells (90) each after a gap.
    ASSERT_EQ(flow->getColumns().size(), 2u);
    // Starts are counted in pitches of 50: one cell before gives 50, two more cells give 150, and
    // another two give 250 for the after area. A width leaves out the last gap, hence 90 and not
    // 100.
    EXPECT_FLOAT_EQ(column(0).x, 50);
    EXPECT_FLOAT_EQ(column(1).x, 150);
    EXPECT_FLOAT_EQ(column(0).width, 90);
    EXPECT_FLOAT_EQ(column(1).limit, 200);
    EXPECT_FLOAT_EQ(flow->getLeftArea().width, 40);
    EXPECT_FLOAT_EQ(flow->getRightArea().x, 250);
    EXPECT_FLOAT_EQ(flow->getRightArea().width, 90);
}

// start() has already begun one item, which made the first selection. The two plain items that
// follow leave the count at 1, and only the item with its own grid system raises it to 2.
TEST_F(TextFlowTest, OnlyTheFirstItemAndItemsWithTheirOwnGridSelectAGrid)
{
    start({kTwo});
    flow->beginItem(*item(), nullptr);
    flow->beginItem(*item(), nullptr);
    EXPECT_EQ(flow->selections, 1);
    flow->beginItem(*item(true), nullptr);
    EXPECT_EQ(flow->selections, 2);
}

TEST_F(TextFlowTest, EqualGridsOfOtherWidthsKeepTheColumnsOpen)
{
    // Only the cell width differs; the number of columns, the cells in each and the gap are the
    // same. Such a grid counts as equal, so the three lines stay in their column and nothing goes
    // to the owner.
    __ColumnGrid wider = kTwo;
    wider.cellWidth = 200;
    wider.totalWidth = 410;
    start({kTwo, wider});
    stack(0, 3);
    flow->beginItem(*item(true), nullptr);
    EXPECT_EQ(flow->selections, 2);
    EXPECT_EQ(lineCount(column(0)), 3u);
    EXPECT_TRUE(owner->getChildren().empty());
    // The open columns' slots take the new grid's column width (145 before it).
    __LineSlot atStart;
    atStart.column = 0;
    flow->slotAtColumnStart(atStart, 0, 10, false);
    EXPECT_FLOAT_EQ(atStart.width, 200);
    __LineSlot found;
    flow->findLineSlot(found, nullptr, 190, 10, false, false);
    // A width of 190 would not fit a column of 145, so finding a slot at all shows that the search
    // uses the new column width too.
    EXPECT_FLOAT_EQ(found.width, 190);
}

// Going from two to three columns closes the open ones: their lines go to the owner, and the new
// columns and side areas start at 30, below the three lines of 10. Three lines are too few to be
// balanced, so the 30 is not shortened.
TEST_F(TextFlowTest, AnotherGridFinishesTheColumnsAndOpensNewOnesBelow)
{
    start({kTwo, kThree});
    stack(0, 3);
    __LineSlot slot;
    // Values that must not survive the change: column 1 and an extra top of 7 belong to the old
    // columns, so beginItem sets the slot back to column 0 without an offset.
    slot.column = 1;
    slot.extraTop = 7;
    flow->beginItem(*item(true), &slot);
    EXPECT_EQ(owner->getChildren().size(), 3u);
    ASSERT_EQ(flow->getColumns().size(), 3u);
    for (const __FlowColumn &c : flow->getColumns()) EXPECT_FLOAT_EQ(c.used, 30);
    EXPECT_FLOAT_EQ(flow->getLeftArea().used, 30);
    EXPECT_EQ(slot.column, 0);
    EXPECT_EQ(slot.extraTop, 0);
    EXPECT_EQ(flow->getCurrentColumn(), 0);
}

TEST_F(TextFlowTest, BoxesAddedBeforeAnyColumnAreRegisteredWhenTheColumnsAreBuilt)
{
    // start() is not used, since it would begin an item and build the columns before the box is
    // added.
    flow->grids = {kTwo};
    flow->resetForPassFixed(owner->getRenderProperties(), 300);
    // The box spans 160 to 260 and so overlaps only the second column, which runs from 155 to 300.
    // Its bottom, 20 + 30, becomes that column's used height of 50.
    std::unique_ptr<Container> b = box(160, 20, 100, 30);
    flow->addBox(b.get(), 0, nullptr, 0);
    Container *added = b.release();
    EXPECT_TRUE(flow->getColumns().empty());
    flow->beginItem(*item(), nullptr);
    // Registered in the column it overlaps; the column left of it stays open.
    ASSERT_TRUE(column(1).boxes);
    EXPECT_EQ(column(1).boxes->front().container, added);
    EXPECT_FLOAT_EQ(column(1).used, 50);
    EXPECT_FALSE(column(0).boxes);
    EXPECT_FLOAT_EQ(column(0).used, 0);
}

TEST_F(TextFlowTest, ANegativeColumnStartsAtTheCurrentColumnOrTheNearestEarlierOneWithLines)
{
    start({kThree});
    stack(0, 2);
    auto findFrom = [&](int current) {
        // Asking for a slot at a column's start makes that column the current one. The helper uses
        // this to choose where the next search begins, then searches with a slot whose column was
        // not set.
        __LineSlot toCurrent;
        toCurrent.column = current;
        flow->slotAtColumnStart(toCurrent, 0, 10, false);
        EXPECT_EQ(flow->getCurrentColumn(), current);
        __LineSlot slot;
        flow->findLineSlot(slot, nullptr, 50, 10, false, false);
        return slot;
    };
    // Columns 2 and 1 hold no lines, so the search goes back to column 0 and continues below its
    // two lines: y is 20 and 180 of the 200 remain. The width is the 50 asked for, not the
    // column's 90.
    __LineSlot slot = findFrom(2);
    EXPECT_EQ(slot.column, 0);
    EXPECT_FLOAT_EQ(slot.y, 20);
    EXPECT_FLOAT_EQ(slot.x, 0);
    EXPECT_FLOAT_EQ(slot.width, 50);
    EXPECT_FLOAT_EQ(slot.height, 180);

    // Now column 1 has a line and is the nearest one with lines when looking back from column 2,
    // so the search stops there and no longer reaches column 0.
    flow->placeLine(line(1, 0, 30, 105), false, next++);
    slot = findFrom(2);
    EXPECT_EQ(slot.column, 1);
    EXPECT_FLOAT_EQ(slot.x, 105);
    EXPECT_FLOAT_EQ(slot.y, 30);
}

TEST_F(TextFlowTest, BandsNarrowTheSlotAndCountTheirIntrusions)
{
    start({kOne});
    KnockoutBand left, right;
    // The left band covers 0 to 40 and the right one 250 to 300, which leaves 210 between them.
    // That is less than the 280 asked for, but the search was not told to move on, so the narrower
    // slot is given.
    left.height = right.height = 50;
    left.leftTop = left.leftBottom = 0;
    left.rightTop = left.rightBottom = 40;
    right.leftTop = right.leftBottom = 250;
    right.rightTop = right.rightBottom = 300;
    std::vector<KnockoutBand> bands{left, right};
    __LineSlot slot;
    slot.extraTop = 5;
    flow->findLineSlot(slot, &bands, 280, 10, false, false);
    EXPECT_EQ(slot.intruded, 1);
    EXPECT_FLOAT_EQ(slot.x, 40);
    // The extra top is added to the position and then cleared in the slot, so that a second use of
    // the slot cannot add it again.
    EXPECT_FLOAT_EQ(slot.y, 5);
    EXPECT_FLOAT_EQ(slot.width, 210);
    EXPECT_FLOAT_EQ(slot.leftIntrusion, 40);
    // The right intrusion is measured from the column's right edge: 300 - 250 = 50.
    EXPECT_FLOAT_EQ(slot.rightIntrusion, 50);
    EXPECT_EQ(slot.extraTop, 0);

    // Below the bands nothing narrows it, and the width is what was asked.
    flow->placeLine(line(0, 0, 60, 0), false, next++);
    __LineSlot below;
    flow->findLineSlot(below, &bands, 280, 10, false, false);
    EXPECT_EQ(below.intruded, 0);
    EXPECT_FLOAT_EQ(below.width, 280);
    EXPECT_FLOAT_EQ(below.leftIntrusion, 0);
}

TEST_F(TextFlowTest, ATooNarrowSlotMovesOnOnlyWhenAskedAndNoRoomGivesNoSlot)
{
    start({kTwo});
    KnockoutBand band;
    // The band covers the first 100 of a column of 145, so 45 remain beside it.
    band.height = 50;
    band.rightTop = band.rightBottom = 100;
    std::vector<KnockoutBand> bands{band};
    __LineSlot stay;
    flow->findLineSlot(stay, &bands, 100, 10, false, false);
    EXPECT_EQ(stay.column, 0);
    EXPECT_FLOAT_EQ(stay.x, 100);
    EXPECT_FLOAT_EQ(stay.width, 45);

    __LineSlot moved;
    // The same request with the move-on flag set. The 45 left beside the band are less than the
    // 100 asked for, so the search goes to the second column, which the band does not touch, and
    // makes it current.
    flow->findLineSlot(moved, &bands, 100, 10, true, false);
    EXPECT_EQ(moved.column, 1);
    EXPECT_FLOAT_EQ(moved.x, 155);
    EXPECT_FLOAT_EQ(moved.width, 100);
    EXPECT_EQ(flow->getCurrentColumn(), 1);

    // Each round exceeds one limit: at 100 the height of 201 is more than the column's 200, and at
    // 146 the width is more than the column's 145. A slot of width and height 0 is the answer for
    // no room, so callers must check for it.
    for (float w : {100.0f, 146.0f}) {
        __LineSlot none;
        flow->findLineSlot(none, &bands, w, w == 100 ? 201 : 10, false, false);
        EXPECT_FLOAT_EQ(none.width, 0) << w;
        EXPECT_FLOAT_EQ(none.height, 0) << w;
    }
}

TEST_F(TextFlowTest, SlotsAtAColumnStartTakeTheFirstColumnWithRoom)
{
    start({kTwo});
    // Nineteen lines of 10 leave 10 of the 200 free, too little for the slot of 20 asked for
    // below.
    stack(0, 19);
    __LineSlot slot;
    slot.column = 0;
    slot.extraTop = 4;
    flow->slotAtColumnStart(slot, 2, 20, false);
    EXPECT_EQ(slot.column, 1);
    EXPECT_FLOAT_EQ(slot.x, 155);
    EXPECT_FLOAT_EQ(slot.y, 0);  // the offsets only apply to the first column tried
    EXPECT_FLOAT_EQ(slot.height, 20);

    __LineSlot forced;
    forced.column = 0;
    // The forced request stays in the column it names even though only 10 are left there, and
    // starts at the used height of 190.
    flow->slotAtColumnStart(forced, 0, 20, true);
    EXPECT_EQ(forced.column, 0);
    EXPECT_FLOAT_EQ(forced.y, 190);

    __LineSlot none;
    none.column = 1;
    // No column is 300 high and column 1 is the last, so there is nowhere left to try and the slot
    // comes back empty.
    flow->slotAtColumnStart(none, 0, 300, false);
    EXPECT_FLOAT_EQ(none.width, 0);
    EXPECT_FLOAT_EQ(none.height, 0);
}

TEST_F(TextFlowTest, AFloatingBoxLeavesTheHeightsAloneAndKnocksOut)
{
    start({kTwo});
    std::unique_ptr<Container> b = box(0, 20, 100, 30);
    std::vector<KnockoutBand> regions;
    Container *added = b.get();
    flow->addBox(b.release(), Container::kFloatLeft, &regions, 0);
    // A block at the same place would raise the used height to 50. A floating box leaves used
    // height and limit alone, because lines run beside it; they keep clear of it through the band
    // it adds to the regions.
    EXPECT_FLOAT_EQ(column(0).used, 0);
    EXPECT_FLOAT_EQ(column(0).limit, 200);
    ASSERT_TRUE(column(0).boxes);
    EXPECT_EQ(column(0).boxes->size(), 1u);
    EXPECT_TRUE(added->getFlags() & Container::kKnockout);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_FLOAT_EQ(regions[0].top, 20);
    EXPECT_FLOAT_EQ(regions[0].rightTop, 100);
}

TEST_F(TextFlowTest, ABlockReachingTheLimitLowersItOtherwiseItRaisesTheUsedHeight)
{
    start({kThree});
    // The box ends at 20 + 30 = 50, well above the limit, so it counts as used height.
    flow->addBox(box(0, 20, 90, 30).release(), 0, nullptr, 0);
    EXPECT_FLOAT_EQ(column(0).used, 50);
    EXPECT_FLOAT_EQ(column(0).limit, 200);
    // This box would end at 210, past the limit of 200, so it is taken as sitting at the bottom:
    // the limit drops to its top at 180, and the room above it stays free for lines.
    flow->addBox(box(105, 180, 90, 30).release(), 0, nullptr, 1);
    EXPECT_FLOAT_EQ(column(1).limit, 180);
    EXPECT_FLOAT_EQ(column(1).used, 0);
    // A block in the last column closes the columns left of it.
    flow->addBox(box(210, 0, 90, 10).release(), 0, nullptr, 2);
    // Closing a column means raising its used height to its own limit. That is 200 for the first,
    // but 180 for the second, whose limit the bottom box has lowered.
    EXPECT_FLOAT_EQ(column(0).used, 200);
    EXPECT_FLOAT_EQ(column(1).used, 180);
    EXPECT_FLOAT_EQ(column(2).used, 10);
}

TEST_F(TextFlowTest, AnOwnWidthBypassesTheGridAndOnlyASideAreaKeepsTheBoxOutside)
{
    // One cell before (65), a column of two cells (140) from x 75.
    start({grid(1, 2, 65, 10, 1, 0)});
    struct Case {
        float width;
        bool outside;
    } cases[] = {{50, true}, {100, false}};
    for (const Case &c : cases) {
        std::unique_ptr<Container> b = box(0, 0, 0, 0, {{sym::kSym_width, PropertyValue::setInteger(static_cast<int32_t>(c.width), sym::kUnitNone)}});
        // The 7 is a marker. Placing a box by the grid overwrites the margins, so a 7 that is
        // still there shows that the box's own width was used instead.
        float margins[4] = {7, 0, 0, 0};
        bool outside = true;
        quor::Rectangle r = flow->computeBoxRect(*b->getRenderProperties(), false, outside, margins);
        // The before area is 65 wide. A box of 50 fits in it and stays outside the columns; one of
        // 100 does not, so the flag is cleared.
        EXPECT_EQ(outside, c.outside) << c.width;
        EXPECT_FLOAT_EQ(r.x, 0);
        EXPECT_FLOAT_EQ(r.width, c.width);
        EXPECT_FLOAT_EQ(r.height, 200);
        EXPECT_FLOAT_EQ(margins[0], 7) << "the grid was asked";
    }
    // Without a width the grid places it (here in the before area) and clears the flag.
    std::unique_ptr<Container> b = box(0, 0, 0, 0);
    float margins[4] = {7, 0, 0, 0};
    bool outside = true;
    quor::Rectangle r = flow->computeBoxRect(*b->getRenderProperties(), false, outside, margins);
    EXPECT_FALSE(outside);
    EXPECT_FLOAT_EQ(r.width, 65);
    EXPECT_FLOAT_EQ(margins[0], 0);
}

TEST_F(TextFlowTest, BoxRectanglesStopAtTheUsedHeightsAndLimits)
{
    start({kTwo});
    stack(0, 3);
    // A footnote of 20 with no spacing lowers the limit to 180. With the lines ending at 30, 150
    // are free, so it is the maximum height of 100 that decides below.
    flow->placeLine(line(0, 0, 20), true, next++);
    std::unique_ptr<Container> b = box(0, 0, 0, 0, {{sym::kSym_max_height, PropertyValue::setInteger(100, sym::kUnitNone)}});
    float margins[4] = {0, 0, 0, 0};
    bool outside = true;
    quor::Rectangle r = flow->computeBoxRect(*b->getRenderProperties(), false, outside, margins);
    EXPECT_FLOAT_EQ(r.y, 30);
    EXPECT_FLOAT_EQ(r.width, 145);
    EXPECT_FLOAT_EQ(r.height, 100);
    // The next column is empty: the whole height less nothing.
    r = flow->computeBoxRect(*box(0, 0, 0, 0)->getRenderProperties(), true, outside, margins);
    // The second argument asked for the next column. The footnote lowered only the first column's
    // limit, so here the full 200 are available from the top.
    EXPECT_FLOAT_EQ(r.x, 155);
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.height, 200);
}

TEST_F(TextFlowTest, ANarrowBoxSitsAtTheSideItFloatsToWithTheGapOnItsFreeSide)
{
    // Two columns of two cells of 67.5: pitch 77.5, columns 145 wide at 0 and 155.
    start({grid(2, 2, 67.5f, 10)});
    struct Case {
        uint32_t column;
        int32_t floatBits;
        float x, left, right;
    } cases[] = {{0, 2, 77.5f, 10, 0}, {1, 2, 232.5f, 10, 0}, {0, 0, 0, 0, 10}, {1, 1, 155, 0, 10}};
    // Float bits of 2 put the box in the last cell of its column, 77.5 from the column's left
    // edge, which is 155 + 77.5 = 232.5 in the second. The other values use the first cell. The
    // gap of 10 goes to the side facing the rest of the column, so text keeps its distance.
    for (const Case &c : cases) {
        std::unique_ptr<Container> b = box(0, 0, 0, 0, {{sym::kSym_float, PropertyValue::setInteger(c.floatBits, sym::kUnitNone)}});
        float margins[4] = {0, 0, 0, 0};
        quor::Rectangle r = flow->boxForColumn(c.column, margins, *b->getRenderProperties());
        EXPECT_FLOAT_EQ(r.x, c.x) << c.column << " " << c.floatBits;
        EXPECT_FLOAT_EQ(r.width, 67.5f);
        EXPECT_FLOAT_EQ(r.height, 1.0f);
        EXPECT_FLOAT_EQ(margins[0], c.left);
        EXPECT_FLOAT_EQ(margins[2], c.right);
    }
    // Past the last column: nothing, and the margins are left alone.
    float margins[4] = {0, 3, 0, 0};
    // The temporary box lives until the end of the whole expression, so the property list is valid
    // during the call. It would not be if a reference to the list were kept for a later line.
    quor::Rectangle r = flow->boxForColumn(2, margins, *box(0, 0, 0, 0)->getRenderProperties());
    EXPECT_FLOAT_EQ(r.width, 0);
    EXPECT_FLOAT_EQ(margins[1], 3);
}

TEST_F(TextFlowTest, ASalienceOfTwoInAShrunkTwentyTwoGridIsOneWholeColumn)
{
    // "22" asks for 4 nominal cells; shrunk to two columns of one cell.
    __ColumnGrid shrunk = grid(2, 1, 145, 10);
    shrunk.code.digitCount = 2;
    shrunk.code.leadingDigit = 2;
    // A salience of 2 out of 4 nominal cells is half of the width. In the shrunk grid that is one
    // column of 145; counting real cells instead would give two columns.
    start({shrunk});
    std::unique_ptr<Container> b = box(0, 0, 0, 0);
    b->getRenderProperties()->setProperty(
        sym::kSym_salience, PropertyValue::makeString(b->getRenderProperties()->getStringTable(), "2", 1));
    quor::__Salience s;
    ASSERT_TRUE(quor::readSalience(*b->getRenderProperties(), s));
    EXPECT_EQ(s.count, 1u);
    EXPECT_EQ(s.value, 2u);
    float margins[4] = {0, 0, 0, 0};
    for (uint32_t c : {0u, 1u}) {
        quor::Rectangle r = flow->boxForColumn(c, margins, *b->getRenderProperties());
        EXPECT_FLOAT_EQ(r.x, c * 155.0f);
        EXPECT_FLOAT_EQ(r.width, 145);
    }
}

TEST_F(TextFlowTest, TheItemsGridSystemSelectsTheColumnsThroughTheGrid)
{
    // "22" in 300 with a gap of 10 and columns of at least 80: cells of 67.5 are narrower than
    // 0.95 em of the view, so the grid shrinks to two columns of one cell of 145.
    quor::__TextFlowState plain(owner.get());
    plain.resetForPassFixed(owner->getRenderProperties(), 300);
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = item();
    // The plain flow is used here because ListedGridFlow replaces the selection. This way the
    // item's properties pass through the real grid code before a box is placed by the result.
    list->setProperty(sym::kSym_grid_system, PropertyValue::makeString(list->getStringTable(), "22", 2), true);
    list->setProperty(sym::kSym_column_gap, PropertyValue::setInteger(10, sym::kUnitNone), true);
    list->setProperty(sym::kSym_column_min_width, PropertyValue::setInteger(80, sym::kUnitNone), true);
    plain.beginItem(*list, nullptr);
    ASSERT_EQ(plain.getColumns().size(), 2u);
    EXPECT_FLOAT_EQ(plain.getColumns()[1].x, 155);
    EXPECT_FLOAT_EQ(plain.getColumns()[1].width, 145);
    std::unique_ptr<Container> b = box(0, 0, 0, 0);
    b->getRenderProperties()->setProperty(
        sym::kSym_salience, PropertyValue::makeString(b->getRenderProperties()->getStringTable(), "2", 1));
    float margins[4] = {0, 0, 0, 0};
    quor::Rectangle r = plain.boxForColumn(1, margins, *b->getRenderProperties());
    EXPECT_FLOAT_EQ(r.x, 155);
    EXPECT_FLOAT_EQ(r.width, 145);
}

TEST_F(TextFlowTest, WithoutSalienceABoxTakesTheWholeBeforeArea)
{
    start({grid(1, 2, 65, 10, 1, 0)});
    float margins[4] = {0, 0, 0, 0};
    // The before area is one cell, from 0 to 65, and the box for column 0 goes there instead of
    // into the column that starts at 75.
    quor::Rectangle r = flow->boxForColumn(0, margins, *box(0, 0, 0, 0)->getRenderProperties());
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.width, 65);
}

TEST_F(TextFlowTest, ASecondFootnoteLiftsTheFirstAndLowersTheLimitByTheSame)
{
    owner->spacing = 8;
    start({kTwo});
    TextLine *first = line(0, 0, 20, 5);
    // This bottom margin does not count while the note is the last one: the limit becomes 200 - 20
    // - 8 = 172, from the note's height and the spacing alone.
    first->margin().setPlain(EdgeLengths::kBottom, 2);
    flow->placeLine(first, true, next++);
    EXPECT_FLOAT_EQ(column(0).limit, 172);
    EXPECT_FLOAT_EQ(first->offsets().values[EdgeLengths::kTop], 180);
    EXPECT_FLOAT_EQ(first->offsets().values[EdgeLengths::kBottom], 200);

    TextLine *second = line(0, 0, 15);
    second->margin().setPlain(EdgeLengths::kTop, 3);
    flow->placeLine(second, true, next++);
    // 3 + 15 + 2.
    EXPECT_FLOAT_EQ(column(0).limit, 152);
    // The first note rises by the same 20 that the limit falls. Its bottom is then at 180 and the
    // second note's top at 185, and the 5 between them are the margins 2 + 3. The spacing of 8 is
    // taken once for the column, not for each note.
    EXPECT_FLOAT_EQ(first->offsets().values[EdgeLengths::kTop], 160);
    EXPECT_FLOAT_EQ(first->offsets().values[EdgeLengths::kBottom], 180);
    // Lifting changes only the top and bottom offsets; the left offset has to stay.
    EXPECT_FLOAT_EQ(first->offsets().values[EdgeLengths::kLeft], 5);
    EXPECT_FLOAT_EQ(second->offsets().values[EdgeLengths::kTop], 185);
    EXPECT_FLOAT_EQ(second->offsets().values[EdgeLengths::kBottom], 200);
    EXPECT_EQ(column(0).footnotes->size(), 2u);
}

TEST_F(TextFlowTest, TheSeparatorSitsAboveTheFirstMarkedFootnoteUnlessItHasNoWeightLengthOrStyle)
{
    owner->spacing = 8;
    struct Case {
        int weight, length;
        sym::SymbolID style;
        bool drawn;
    } cases[] = {{2, 50, sym::kSym_solid, true}, {0, 50, sym::kSym_solid, false},
                 {2, 0, sym::kSym_solid, false}, {2, 50, sym::kSym_none, false}};
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr p = owner->getRenderProperties();
        p->setProperty(sym::kSym_footnote_line_weight, PropertyValue::setInteger(c.weight, sym::kUnitNone));
        p->setProperty(sym::kSym_footnote_line_length, PropertyValue::setInteger(c.length, sym::kUnitNone));
        p->setProperty(sym::kSym_footnote_line_style, PropertyValue::initSymbol(c.style));
        start({kOne});
        __LineSlot slot;
        slot.column = 0;
        slot.height = 20;
        // This marks the note as one that gets a separator above it. The unmarked note placed
        // before it is lifted higher, yet the rule does not go there.
        slot.footnoteStart = 1;
        TextLine *note = new TextLine();
        note->setUpFromSlot(slot);
        note->offsets().setPlain(EdgeLengths::kLeft, 5);
        flow->placeLine(line(0, 0, 20), true, next++);
        flow->placeLine(note, true, next++);
        flow->finishPass();
        ASSERT_EQ(flow->getRules().size(), c.drawn ? 1u : 0u) << c.weight << " " << c.length;
        // Without a weight, a length or a visible style there is no rule to look at, so reading
        // the first one below must be skipped.
        if (!c.drawn) continue;
        // The marked note is the lower one, at 180: 180 - 1 - 8 / 4.
        const quor::__FlowRule &rule = flow->getRules()[0];
        EXPECT_FLOAT_EQ(rule.start.y, 177);
        EXPECT_FLOAT_EQ(rule.end.y, 177);
        // The rule starts at the note's left offset of 5 and is 50 long, so it ends at 55.
        EXPECT_FLOAT_EQ(rule.start.x, 5);
        EXPECT_FLOAT_EQ(rule.end.x, 55);
        EXPECT_FLOAT_EQ(rule.weight, 2);
        EXPECT_EQ(rule.style, sym::kSym_solid);
    }
}

TEST_F(TextFlowTest, BalancingIsSkippedForFewLinesAndForFootnotes)
{
    start({kTwo});
    // Four lines are left as they are, while the next test shows five being split.
    stack(0, 4);
    flow->balanceColumns();
    EXPECT_EQ(lineCount(column(0)), 4u);
    EXPECT_FALSE(column(1).lines);

    start({kTwo});
    stack(0, 10);
    // There are enough lines here, but a single footnote in either column's lists is reason to
    // leave both as they are: moving lines could part a note from the text that refers to it.
    flow->placeLine(line(1, 0, 10, 155), true, next++);
    flow->balanceColumns();
    EXPECT_EQ(lineCount(column(0)), 10u);
    EXPECT_EQ(lineCount(column(1)), 0u);
}

TEST_F(TextFlowTest, BalancedLinesSplitIntoColumnsDifferingByAtMostOneLine)
{
    for (int count : {5, 7, 20, 21}) {
        start({kTwo});
        stack(0, count);
        flow->balanceColumns();
        const size_t first = lineCount(column(0)), second = lineCount(column(1));
        EXPECT_EQ(first + second, static_cast<size_t>(count));
        // Both counts are unsigned, so the difference would wrap to a huge value if the second
        // column held more lines. The check therefore also demands that an odd line stays in the
        // first column.
        EXPECT_LE(first - second, 1u) << count;
        // The second column starts at the top, beside the first.
        const Container &top = *column(1).lines->front().container;
        EXPECT_FLOAT_EQ(top.offsets().values[EdgeLengths::kTop], 0);
        EXPECT_FLOAT_EQ(top.offsets().values[EdgeLengths::kLeft], 155);
        // The line's own column number must change together with its offsets, since the line is
        // looked up by it later.
        EXPECT_EQ(static_cast<const TextLine &>(top).column, 1);
        EXPECT_FLOAT_EQ(column(0).used, first * 10.0f);
        EXPECT_FLOAT_EQ(column(1).used, second * 10.0f);
        // Hands the lines to the owner, so the next count starts with empty columns.
        flow->finishPass();
    }
}

TEST_F(TextFlowTest, LinesNarrowedByOneBandMoveTogether)
{
    start({kTwo});
    for (int i = 0; i < 20; ++i) flow->placeLine(line(0, i * 10.0f, 10, 0, i >= 8 && i <= 12), false, next++);
    flow->balanceColumns();
    EXPECT_EQ(lineCount(column(0)), 13u);
    EXPECT_EQ(lineCount(column(1)), 7u);
}

TEST_F(TextFlowTest, BalancingMovesBoxesWithTheLinesBelowTheMiddle)
{
    start({kTwo});
    stack(0, 6);
    // The box follows directly below the six lines, from 60 to 100, and makes the column 100 high.
    Container *lower = box(0, 60, 145, 40).release();
    flow->addBox(lower, 0, nullptr, next++);
    // Used 100 and 0: lines from 50 on and the box move to the top of the second column.
    flow->balanceColumns();
    EXPECT_EQ(lineCount(column(0)), 5u);
    EXPECT_EQ(lineCount(column(1)), 1u);
    ASSERT_TRUE(column(1).boxes);
    EXPECT_EQ(column(1).boxes->front().container, lower);
    // Line and box move up by the same 50: the line from 50 to 0 and the box from 60 to 10. The
    // box keeps its place below the line, and both columns end at 50.
    EXPECT_FLOAT_EQ(lower->getMarginBoxTop(), 10);
    EXPECT_FLOAT_EQ(lower->getMarginBoxLeft(), 155);
    EXPECT_FLOAT_EQ(column(0).used, 50);
    EXPECT_FLOAT_EQ(column(1).used, 50);
}

TEST_F(TextFlowTest, AGridChangeBalancesTwoColumnsWithoutColumnBalance)
{
    start({kTwo, kOne});
    stack(0, 10);
    // Closing the two columns for the new grid splits the ten lines five and five, so the new
    // column starts at 50 instead of 100. No column balance property is set for this.
    flow->beginItem(*item(true), nullptr);
    ASSERT_EQ(owner->getChildren().size(), 10u);
    int moved = 0;
    // Lines moved to the second column are told apart by their left offset, 0 + 155; each match
    // adds 1.
    for (Container *c : owner->getChildren()) moved += c->offsets().values[EdgeLengths::kLeft] == 155;
    EXPECT_EQ(moved, 5);
    ASSERT_EQ(flow->getColumns().size(), 1u);
    EXPECT_FLOAT_EQ(column(0).used, 50);
}

TEST_F(TextFlowTest, FinishingBalancedFollowsTheOwnSettingBeforeTheContinuationFlag)
{
    struct Case {
        int own;  // -1: not set
        bool flag, balanced;
    } cases[] = {{-1, false, false}, {-1, true, true}, {1, false, true}, {0, true, false}};
    // The content's own setting wins whenever it is present, even when it is 0 and the flag is
    // true. The flag only decides when nothing is set.
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr p = owner->getRenderProperties();
        // All cases share one owner, so the setting and the children of the case before must be
        // removed first.
        p->removeProperty(sym::kSym_column_balance);
        if (c.own >= 0) p->setProperty(sym::kSym_column_balance, PropertyValue::setInteger(c.own, sym::kUnitNone));
        owner->balance = c.flag;
        owner->deleteChildren();
        start({kTwo});
        stack(0, 10);
        // Ten lines of 10 end at 100 in one column and at 50 when they are split in two.
        EXPECT_FLOAT_EQ(flow->finishPassBalanced(), c.balanced ? 50 : 100) << c.own << " " << c.flag;
    }
}

TEST_F(TextFlowTest, RemovingTrailingLinesStopsAtAnotherParagraphAndFixesItsCounters)
{
    auto paragraph = [] {
        return std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(),
                                                         std::shared_ptr<quor::__LayoutState>());
    };
    std::shared_ptr<quor::__RenderParagraph> a = paragraph(), b = paragraph();
    quor::__RenderParagraph::Progress &progress = b->startProgress();
    progress.lines = 3;
    progress.characters = 30;
    progress.complete = true;
    start({kTwo});
    for (int i = 0; i < 5; ++i) {
        TextLine *l = line(0, i * 10.0f, 10);
        l->paragraph = i < 2 ? a : b;
        l->firstCharIndex = i * 10;
        l->lastCharIndex = i * 10 + 9;
        flow->placeLine(l, false, next++);
    }
    __LineSlot slot;
    slot.column = 1;
    // Makes the empty second column current, so the removal has to step back to the first one
    // before it finds a line.
    flow->slotAtColumnStart(slot, 0, 10, false);
    // Column 1 holds none: skipped; then three lines of b, and a's line stops the walk.
    EXPECT_EQ(flow->removeTrailingLines(5, b.get()), 30);
    EXPECT_EQ(flow->getCurrentColumn(), 0);
    EXPECT_EQ(lineCount(column(0)), 2u);
    EXPECT_EQ(progress.lines, 0);
    EXPECT_EQ(progress.characters, 0);
    EXPECT_FALSE(progress.complete);
    // The last line left belongs to a, so a request for b removes nothing and returns 0. The same
    // request for a then removes one line of ten characters.
    EXPECT_EQ(flow->removeTrailingLines(1, b.get()), 0);
    EXPECT_EQ(flow->removeTrailingLines(1, a.get()), 10);
}

TEST_F(TextFlowTest, LinesHoldingTheLastReferencesToTheirParagraphAreRemovedSafely)
{
    auto held = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(),
                                                          std::shared_ptr<quor::__LayoutState>());
    quor::__RenderParagraph::Progress &progress = held->startProgress();
    progress.lines = 2;
    progress.characters = 20;
    quor::__RenderParagraph *paragraph = held.get();
    start({kTwo});
    for (int i = 0; i < 2; ++i) {
        TextLine *l = line(0, i * 10.0f, 10);
        l->paragraph = held;
        l->firstCharIndex = i * 10;
        l->lastCharIndex = i * 10 + 9;
        flow->placeLine(l, false, next++);
    }
    // From here on only the two lines own the paragraph, and removing them drops those references.
    // Neither the bare pointer's target nor the progress reference may be read after the call, so
    // only the returned count and the column are checked.
    held.reset();
    // Only the lines keep the paragraph; its counters are fixed after they are gone.
    EXPECT_EQ(flow->removeTrailingLines(2, paragraph), 20);
    EXPECT_EQ(lineCount(column(0)), 0u);
}

TEST_F(TextFlowTest, PoppingAndShiftingKeepTheUsedHeight)
{
    start({kTwo});
    stack(0, 3);
    TextLine *last = flow->popLastLine(0);
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(column(0).used, 20);
    // The shift of 2.5 counts as a whole 3 both ways: 20 goes to 23 and back to 20. A shift and
    // its reverse therefore leave no remainder behind.
    flow->shiftColumnUsed(2.5f, *last);
    EXPECT_FLOAT_EQ(column(0).used, 23);
    flow->shiftColumnUsed(-2.5f, *last);
    EXPECT_FLOAT_EQ(column(0).used, 20);
    // popLastLine gave the line to the test. It is deleted only now because shiftColumnUsed still
    // needed it.
    delete last;
    // An empty column and an index below or past the columns all give null, so a caller need not
    // check the index first.
    EXPECT_EQ(flow->popLastLine(1), nullptr);
    EXPECT_EQ(flow->popLastLine(-1), nullptr);
    EXPECT_EQ(flow->popLastLine(7), nullptr);
}

TEST_F(TextFlowTest, ChildrenAreHandedOverWithTheSmallestAndLargestIndexes)
{
    start({kTwo});
    // The blank box is handed over as a child like the others, but its index 0 does not enter the
    // range, which is why the smallest index below is 1.
    Container *blank = box(0, 0, 10, 10, {{sym::kSym_blank, PropertyValue::makeTrue()}}).release();
    Container *block = box(0, 0, 145, 40).release();
    Container *floating = box(0, 0, 100, 90, {{sym::kSym_float, PropertyValue::setInteger(1, sym::kUnitNone)}}).release();
    flow->addBox(blank, 0, nullptr, 0);
    flow->addBox(block, 0, nullptr, 2);
    flow->addBox(floating, Container::kFloatLeft, nullptr, 1);
    TextLine *l1 = line(0, 40, 10);
    TextLine *l2 = line(1, 0, 10, 155);
    flow->placeLine(l1, false, 3);
    flow->placeLine(l2, false, 5);
    // The floating box does not count for the height, the block and lines do.
    EXPECT_FLOAT_EQ(flow->finishPass(), 50);
    EXPECT_EQ(owner->getChildren().size(), 5u);
    EXPECT_EQ(owner->smallest, 1);
    EXPECT_EQ(owner->largest, 5);
    // First and last go by child index and not by the order of adding: the floating box has index
    // 1 although it was added after the block with index 2.
    EXPECT_EQ(owner->getFirstFlowChild(), floating);
    EXPECT_EQ(owner->getLastFlowChild(), l2);
    EXPECT_TRUE(flow->getColumns().empty());
    EXPECT_EQ(flow->getPendingCount(), 0u);
}

TEST_F(TextFlowTest, RulesAreDrawnBetweenColumnsAtTheMiddleOfTheGap)
{
    quor_test::DrawRecord record;
    // The mocked drawing call is passed on to the real function, so the rule reaches the recording
    // canvas as path commands that can be counted.
    ON_CALL(fakes.graphics, drawBorderLine(::testing::_, ::testing::_, ::testing::_, ::testing::_, ::testing::_,
                                           ::testing::_, ::testing::_))
        .WillByDefault([](quor::__AbstractCanvas &canvas, const quor::PointF &a, const quor::PointF &b,
                          sym::SymbolID style, float weight, uint32_t color, float scale) {
            return quor::drawBorderLine(canvas, a, b, style, weight, color, scale);
        });
    __ColumnGrid ruled = kThree;
    ruled.ruleStyle = sym::kSym_solid;
    ruled.ruleWeight = 2;
    ruled.ruleColor = 0xFF0000FFu;
    start({ruled});
    stack(0, 5);
    stack(1, 3, 10, 105);
    // Places nothing and so leaves the third column without a line; no rule is made in front of
    // it.
    stack(2, 0);
    flow->finishPass();
    // Between the first two columns only (the third holds no line): 105 - 7.5 - 1.
    ASSERT_EQ(flow->getRules().size(), 1u);
    const quor::__FlowRule &rule = flow->getRules()[0];
    EXPECT_FLOAT_EQ(rule.start.x, 96.5f);
    EXPECT_FLOAT_EQ(rule.start.y, 0);
    // The rule ends at 30 with the column on its right, not at 50 with the longer one on its left.
    EXPECT_FLOAT_EQ(rule.end.y, 30);
    EXPECT_EQ(rule.color, 0xFF0000FFu);
    EXPECT_TRUE(flow->rulesAreSolid());
    // Empties the record, so that only what drawRules does is counted below.
    record.take();
    flow->drawRules(record.canvas());
    std::vector<std::string> drawn = record.take();
    EXPECT_EQ(record.count(drawn, "moveTo:96.50:0.00"), 1);
    EXPECT_EQ(record.count(drawn, "relativeLineTo:0.00:30.00"), 1);

    ruled.ruleStyle = sym::kSym_dashed;
    owner->deleteChildren();
    start({ruled});
    stack(0, 2);
    stack(1, 2, 10, 105);
    flow->finishPass();
    EXPECT_FALSE(flow->rulesAreSolid());
}

TEST_F(TextFlowTest, FootnotesCountForTheHeightOnlyInARuledColumn)
{
    for (bool ruledGrid : {false, true}) {
        __ColumnGrid g = kTwo;
        if (ruledGrid) {
            g.ruleStyle = sym::kSym_solid;
            g.ruleWeight = 1;
        }
        start({g});
        stack(0, 5);
        stack(1, 2, 10, 155);
        flow->placeLine(line(1, 0, 20, 155), true, next++);
        // The lines end at 50 and the footnote at the bottom, 200. Without a rule the height is
        // that of the lines; with one, the rule runs beside the footnote and the height has to
        // include it.
        EXPECT_FLOAT_EQ(flow->finishPass(), ruledGrid ? 200 : 50) << ruledGrid;
        // The rule reaches down to the footnote.
        if (ruledGrid) {
            EXPECT_FLOAT_EQ(flow->getRules().at(0).end.y, 200);
        }
        owner->deleteChildren();
    }
}

TEST_F(TextFlowTest, ANewPassDropsWhatAnUnfinishedPassLeftAndTheOldRules)
{
    __ColumnGrid ruled = kTwo;
    ruled.ruleStyle = sym::kSym_solid;
    start({ruled});
    stack(0, 1);
    stack(1, 1, 10, 155);
    // The rules outlive the end of their pass, because they are drawn later. Only the reset for
    // the next pass clears them.
    flow->finishPass();
    EXPECT_EQ(flow->getRules().size(), 1u);
    start({ruled});
    stack(0, 3);
    flow->addBox(box(0, 40, 10, 10).release(), 0, nullptr, next++);
    // The pass before was never finished, so its three lines and its box are still held by the
    // flow. The reset must drop them; otherwise they would turn up among the children of the new
    // pass.
    start({ruled});
    EXPECT_TRUE(flow->getRules().empty());
    EXPECT_EQ(flow->getPendingCount(), 0u);
    EXPECT_EQ(lineCount(column(0)), 0u);
}

TEST_F(TextFlowTest, ALineWithoutColumnsIsHandedOverWithTheBoxes)
{
    flow->resetForPassFixed(owner->getRenderProperties(), 300);
    TextLine *l = line(3, 0, 10);
    // No item was begun, so there are no columns and the line's column 3 does not exist. The line
    // waits with the pending boxes until the pass ends, and the null line after it is ignored.
    flow->placeLine(l, false, 0);
    flow->placeLine(nullptr, false, 1);
    EXPECT_FLOAT_EQ(flow->finishPass(), 10);
    ASSERT_EQ(owner->getChildren().size(), 1u);
    EXPECT_EQ(owner->getChildren()[0], l);
}

TEST_F(TextFlowTest, ALineOfAColumnPastTheLastGoesToTheLastColumn)
{
    start({kTwo});
    stack(0, 2);
    stack(1, 1);
    // The last column's list has room: the line goes there all the same.
    flow->placeLine(line(5, 10, 15), false, next++);
    // The line names column 5 of two and goes to the second. It keeps its own top of 10, so that
    // column ends at 10 + 15 = 25, and the first is not touched.
    EXPECT_EQ(lineCount(column(0)), 2u);
    EXPECT_EQ(lineCount(column(1)), 2u);
    EXPECT_FLOAT_EQ(column(1).used, 25);
    EXPECT_FLOAT_EQ(column(0).used, 20);
}

TEST_F(TextFlowTest, AHugeColumnCountBuildsNoMoreColumnsThanALineCanName)
{
    // The columns are capped at 256, with indexes 0 to 255. The count from the grid must not be
    // used for the size of the list, or this grid would ask for two billion entries.
    start({grid(2000000000u, 1, 0, 0.1f)});
    ASSERT_EQ(flow->getColumns().size(), 256u);
    __LineSlot slot;
    slot.column = 255;
    flow->slotAtColumnStart(slot, 0, 10, false);
    EXPECT_EQ(slot.column, 255);
    TextLine *last = line(255, 0, 10);
    flow->placeLine(last, false, 0);
    EXPECT_TRUE(flow->columnHasLines(255));
    // Indexes past the last column or below 0 are answered with false.
    EXPECT_FALSE(flow->columnHasLines(256));
    EXPECT_FALSE(flow->columnHasFootnotes(-1));
}

TEST_F(TextFlowTest, ColumnLimitsGoBackToTheContentHeight)
{
    start({kTwo});
    flow->placeLine(line(0, 0, 20), true, next++);
    // Both limits are now at 180: the first column's through the footnote of 20, the second's
    // through a box that reaches past the bottom.
    flow->addBox(box(155, 180, 145, 30).release(), 0, nullptr, next++);
    owner->height = 250;
    // The reset takes the owner's new height for every column and does not keep what footnotes or
    // boxes had taken off the limits.
    flow->resetColumnLimits();
    for (const __FlowColumn &c : flow->getColumns()) {
        EXPECT_FLOAT_EQ(c.height, 250);
        EXPECT_FLOAT_EQ(c.limit, 250);
    }
}

}  // namespace
