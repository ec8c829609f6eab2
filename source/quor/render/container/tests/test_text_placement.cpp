// Placement in a text content over a one-column flow: the line search among knockout bands,
// boxes pushed below placed floats, floats and blocks laid out among the lines.
#include <memory>
#include <vector>

#include "Structure.h"
#include "graphics/Geometry.h"
#include "render/container/ContentFlow.h"
#include "render/container/FlexContainer.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextContent.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__ContentFlowIterator;
using quor::__LineSlot;
using quor::Container;
using quor::EdgeLengths;
using quor::KnockoutBand;
using quor::LayoutResult;
using quor::Rectangle;
using quor::TextContent;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

// One column of the given width from x 0; its used height and limit as set.
class OneColumn : public quor::TextFlowSlots {
public:
    // Grants a slot when the line ends within the limit or when force is set. On refusal only
    // width and height go to zero, so column and extraTop keep the caller's values and a caller
    // has to test the size.
    void slotAtColumnStart(__LineSlot &slot, float addedTop, float height, bool force) override
    {
        ++startCalls;
        slot.x = 0;
        slot.y = used + slot.extraTop + addedTop;
        slot.height = height;
        slot.width = width;
        slot.leftIntrusion = slot.rightIntrusion = 0;
        // A negative height counts as zero here, so it cannot make a position below the limit look
        // as if it had room. A forced slot is granted at any y.
        if (slot.y + std::max(height, 0.0f) <= limit || force) {
            slot.column = 0;
            slot.extraTop = 0;
            slot.foundWord = 0;
        } else {
            slot.width = slot.height = 0;
        }
    }
    // Places the line at the used height and lets the bands narrow it. Unlike slotAtColumnStart it
    // reads no extra top from the slot, so it can never answer with a position further down.
    void findLineSlot(__LineSlot &slot, const std::vector<KnockoutBand> *regions, float wantWidth, float wantHeight,
                      bool stopWhenNarrow, bool stopWhenShort) override
    {
        // Recorded before the room check, so refused searches count as well. The block tests rely
        // on this to see both how often and for what height the content asked.
        wanted.push_back(wantHeight);
        const float top = used, avail = limit - top;
        // The small tolerance lets a line that exactly fills the column pass, for example a wanted
        // width of 100 in a column of 100.
        if (!(wantHeight < avail + 0.0001f && wantWidth < width + 0.0001f)) {
            slot.width = slot.height = 0;
            return;
        }
        slot.x = 0;
        slot.y = top;
        slot.width = width;
        slot.height = avail;
        slot.column = 0;
        slot.leftIntrusion = slot.rightIntrusion = 0;
        if (regions) {
            // Each band works on the rectangle the earlier ones left over, so the intrusions of
            // several bands add up on either side.
            for (const KnockoutBand &band : *regions) {
                Rectangle r(slot.x, slot.y, slot.width, slot.height);
                const float left = r.x, right = r.x + r.width;
                if (!band.narrowSlot(r)) continue;
                slot.intruded = 1;
                slot.leftIntrusion += r.x - left;
                slot.rightIntrusion += right - (r.x + r.width);
                slot.x = r.x;
                slot.width = r.width;
                // Being too small is a refusal only if the caller asked to stop for that
                // dimension. Otherwise the narrowed slot is kept and the next band is applied to
                // it.
                if ((slot.height < wantHeight && stopWhenShort) || (slot.width < wantWidth && stopWhenNarrow)) {
                    slot.width = slot.height = 0;
                    return;
                }
            }
        }
        // The answer is never wider than what was asked for, even when the column has more room.
        slot.width = std::min(slot.width, wantWidth);
    }
    // Hands out the rectangles set by the test instead of computing them from the properties. The
    // default nextBox is empty, which stands for a next column without room.
    Rectangle computeBoxRect(const quor::__RenderPropertyList &, bool nextColumn, bool &outsideColumns,
                             float margins[4]) override
    {
        outsideColumns = false;
        margins[0] = margins[1] = margins[3] = 0;
        // Index 2 is the right side: the test of the column gap finds this value again as the
        // right margin of the placed child.
        margins[2] = boxRightMargin;
        return nextColumn ? nextBox : box;
    }
    bool columnHasLines(int32_t) const override { return hasLines; }
    bool columnHasFootnotes(int32_t) const override { return hasFootnotes; }

    float width = 100;
    float used = 0;
    float limit = 1000;
    bool hasLines = false;
    bool hasFootnotes = false;
    Rectangle box{0, 0, 40, 1};
    Rectangle nextBox{0, 0, 0, 0};
    float boxRightMargin = 0;
    int startCalls = 0;
    // Heights asked of findLineSlot, in call order.
    std::vector<float> wanted;
};

// A float whose layout results are scripted. It plays back the given codes in order and keeps
// every box it was offered, so a test can check both the number of tries and where they were made.
class FakeFloat : public quor::PendingFloat {
public:
    FakeFloat(const quor::RenderPropertyListPtr &list, std::vector<int32_t> codes) : m_list(list), m_codes(codes) {}
    void prepare(TextContent &) override {}
    quor::__RenderPropertyList &getProperties() override { return *m_list; }
    int32_t layoutIn(const Rectangle &box) override
    {
        boxes.push_back(box);
        // Once the script is used up, each further try succeeds with 3.
        int32_t code = m_codes.empty() ? 3 : m_codes.front();
        if (!m_codes.empty()) m_codes.erase(m_codes.begin());
        // Only code 3 produces a container. It is laid out to the width of the box with a height
        // of 30, which is the height the tests later expect among the occupied boxes.
        if (code == 3) {
            container.reset(new Container(m_list));
            container->layout(box.width, 30, nullptr, nullptr);
            container->setOffsets(box.x, box.y);
        }
        return code;
    }
    void carryOver() override { carried = true; }
    // Gives up ownership, so a second call returns null until another successful layout.
    std::unique_ptr<Container> takeContainer() override { return std::move(container); }

    std::vector<Rectangle> boxes;
    std::unique_ptr<Container> container;
    bool carried = false;

private:
    quor::RenderPropertyListPtr m_list;
    std::vector<int32_t> m_codes;
};

// Gives each test a fresh column, flow owner and root structure. The contents point to the flow
// member, so a test changes the column through its fields even after the content has been made.
class TextPlacementTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = quor_test::BlockFlowOwner::make();
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_text);
    }
    // Builds a content of 100 by 1000, the same width and limit as the default column. The
    // properties go into the list before the content is constructed from it.
    std::unique_ptr<TextContent> content(std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties = {})
    {
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        std::unique_ptr<TextContent> text(new TextContent(StructurePtr(), list));
        text->setContentSize(100, 1000);
        text->setFlowSlots(&flow);
        return text;
    }
    // Adds the item to whatever root holds at that moment. A test that needs a flow with a single
    // item has to replace root before calling this.
    StructurePtr item(const quor_test::ItemProperties &properties)
    {
        return quor_test::BlockFlowOwner::addItem(root, sym::kSym_container, properties);
    }
    quor::RenderPropertyListPtr listOf(const StructurePtr &s)
    {
        auto list = node();
        list->mergeProperties(s->getPropertyList().get());
        return list;
    }
    // Makes a new iterator on every call, so a second layout of the same item does not go on from
    // where the first one stopped.
    std::shared_ptr<__ContentFlowIterator> rootFlow()
    {
        return std::make_shared<__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }
    // Makes a band with vertical sides: the edges at the top and at the bottom are the same.
    static KnockoutBand band(float top, float height, float left, float right)
    {
        KnockoutBand b;
        b.top = top;
        b.height = height;
        b.leftTop = b.leftBottom = left;
        b.rightTop = b.rightBottom = right;
        return b;
    }

    OneColumn flow;
    std::shared_ptr<quor_test::BlockFlowOwner> owner;
    StructurePtr root;
};

TEST_F(TextPlacementTest, LineSearchNarrowsOrMovesDownPastBands)
{
    struct Case {
        const char *name;
        sym::SymbolID wrap;
        KnockoutBand band;
        float minWidth;
        float x, y, width;
        uint8_t intruded;
    };
    // In the second case the band takes 30 of 100, and the remaining 70 is enough for the minimum
    // of 50. In the third only 20 remains, so the line tries y 0, 10 and 20, which all touch the
    // band ending at 25, and settles at 30 with the full width and no intrusion.
    const Case cases[] = {
        {"none ignores the bands", sym::kSym_none, band(0, 50, 0, 80), 50, 0, 0, 100, 0},
        {"a narrower line that is wide enough", sym::kSym_always, band(0, 20, 0, 30), 50, 30, 0, 70, 1},
        {"too narrow: one line height at a time", sym::kSym_always, band(0, 25, 0, 80), 50, 0, 30, 100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = content({{sym::kSym_wrap_rule, symbol(c.wrap)}});
        text->knockoutRegions() = {c.band};
        TextContent::LineHeights heights;
        heights.first = heights.other = 10;
        __LineSlot slot = text->findLineBox(heights, __LineSlot(), c.minWidth, false);
        EXPECT_FLOAT_EQ(c.x, slot.x);
        EXPECT_FLOAT_EQ(c.y, slot.y);
        EXPECT_FLOAT_EQ(c.width, slot.width);
        EXPECT_FLOAT_EQ(10, slot.height);
        EXPECT_EQ(c.intruded, slot.intruded);
        // The column starts at x 0, so the left intrusion has to equal the x of the slot.
        EXPECT_FLOAT_EQ(c.x, slot.leftIntrusion);
    }
}

// The band covers the full width from -10 to 90 and the line heights are left as constructed. The
// search has to end instead of stepping in place, and it reports failure through a slot with no
// width and column -1.
TEST_F(TextPlacementTest, LineHeightZeroWithoutRoomGivesTheEmptySlot)
{
    auto text = content();
    text->knockoutRegions() = {band(-10, 100, 0, 100)};
    __LineSlot slot = text->findLineBox(TextContent::LineHeights(), __LineSlot(), 20, false);
    EXPECT_FLOAT_EQ(100000.0f, slot.y);
    EXPECT_FLOAT_EQ(0, slot.width);
    EXPECT_FLOAT_EQ(1.0f, slot.height);
    EXPECT_EQ(-1, slot.column);
}

TEST_F(TextPlacementTest, TinyLineHeightStepsAWholePixelAndEndsWithinTheContent)
{
    // Forced slots (fit text) never run out of columns: only the step and the content's
    // height end the search.
    auto text = content();
    text->setFitText(true);
    TextContent::LineHeights heights;
    heights.first = heights.other = 1e-6f;

    // The band ends at y 500. Steps of the line height itself, a millionth, would need about 500
    // million tries to get there, so the accepted range of 500 to 502 goes with steps of a pixel.
    text->knockoutRegions() = {band(-10, 510, 0, 100)};
    __LineSlot slot = text->findLineBox(heights, __LineSlot(), 20, true);
    EXPECT_FLOAT_EQ(100, slot.width);
    EXPECT_GE(slot.y, 500.0f);
    EXPECT_LT(slot.y, 502.0f);

    // The first search has counted its own calls, so the counter starts again for the bound below.
    flow.startCalls = 0;
    // This band goes on far below the content, so no step ever clears it and the content's height
    // of 1000 has to end the search.
    text->knockoutRegions() = {band(-10, 1e9f, 0, 100)};
    slot = text->findLineBox(heights, __LineSlot(), 20, true);
    EXPECT_FLOAT_EQ(0, slot.width);
    // A thousand steps of one pixel cover the content; the bound leaves two more calls for the
    // start and the end.
    EXPECT_LE(flow.startCalls, 1002);
}

// The spacing of 8 moves the line down without adding to its height of 12. Once the column reports
// footnotes, the same incoming slot starts at 0, so the spacing is given only ahead of the first
// footnote.
TEST_F(TextPlacementTest, FootnoteFirstLineGetsTheSpacingOnTop)
{
    auto text = content({{sym::kSym_footnote_spacing, number(8)}});
    TextContent::LineHeights heights;
    heights.first = heights.other = 12;
    __LineSlot incoming;
    incoming.footnoteStart = 1;
    __LineSlot slot = text->findLineBox(heights, incoming, 10, false);
    EXPECT_FLOAT_EQ(8, slot.y);
    EXPECT_FLOAT_EQ(12, slot.height);

    flow.hasFootnotes = true;
    slot = text->findLineBox(heights, incoming, 10, false);
    EXPECT_FLOAT_EQ(0, slot.y);
    EXPECT_FLOAT_EQ(12, slot.height);
}

TEST_F(TextPlacementTest, BoxIsPushedDownByTheFloatsItOverlaps)
{
    struct Case {
        const char *name;
        std::vector<Rectangle> occupied;
        Rectangle box;
        float y;
    };
    // The box moves by the height of the float it hits, not to its bottom edge: 5 + 30 gives 35,
    // although the float ends at 30. In the second case 35 still overlaps the float from 40 to 50,
    // and two steps of 10 lead over 45 to 55. A box that only touches the float's right edge at x
    // 50 stays where it is.
    const Case cases[] = {
        {"one float's height", {Rectangle(0, 0, 50, 30)}, Rectangle(10, 5, 40, 20), 35},
        {"steps until clear of the next", {Rectangle(0, 0, 50, 30), Rectangle(0, 40, 50, 10)}, Rectangle(10, 5, 40, 20),
         55},
        {"beside it", {Rectangle(0, 0, 50, 30)}, Rectangle(50, 5, 40, 20), 5},
        {"a float without width", {Rectangle(0, 0, 0, 30)}, Rectangle(10, 5, 40, 20), 5},
        {"a negative height steps by its size", {Rectangle(0, 30, 50, -30)}, Rectangle(10, 5, 40, 20), 35},
        {"a tiny height under a tall box", {Rectangle(0, 10, 50, 1e-6f)}, Rectangle(10, 0, 40, 1e6f), 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = content();
        text->occupiedBoxes() = c.occupied;
        flow.box = c.box;
        // Starts as true and with zeroed margins because placeBox gets both by reference and the
        // flow fills them in.
        bool outside = true;
        float margins[4] = {0, 0, 0, 0};
        Rectangle r = text->placeBox(*node(), false, outside, margins);
        // The tolerance is needed for the tiny height, where the result may lie a little below 10.
        // Steps of a millionth from 0 would take ten million rounds, so this case also guards
        // against a search that hardly moves.
        EXPECT_NEAR(c.y, r.y, 1e-3);
        EXPECT_FLOAT_EQ(c.box.x, r.x);
        EXPECT_FLOAT_EQ(c.box.width, r.width);
    }
}

// The occupied rectangle reaches from its y of 0 up to -40, so a box at -20 lies inside it. One
// step by the size of the height, 40, brings the box to 20; adding the signed height would move it
// upwards instead.
TEST_F(TextPlacementTest, NegativeHeightFloatIsPlacedBelowIt)
{
    auto text = content();
    text->occupiedBoxes() = {Rectangle(0, 0, 100, -40)};
    flow.box = Rectangle(0, -20, 60, 1);
    auto list = node();
    FakeFloat pending(list, {3});
    ASSERT_TRUE(text->placeFloat(pending));
    ASSERT_EQ(1u, pending.boxes.size());
    EXPECT_FLOAT_EQ(20, pending.boxes[0].y);
    EXPECT_EQ(1, text->getChildCounter());
    // The rectangle set up by the test stays in the list and the placed float adds its own.
    ASSERT_EQ(2u, text->occupiedBoxes().size());
}

TEST_F(TextPlacementTest, PlacedFloatTakesTheColumnGapAndIsRecorded)
{
    auto text = content();
    flow.box = Rectangle(0, 0, 60, 1);
    flow.boxRightMargin = 10;
    auto list = node();
    FakeFloat pending(list, {3});
    ASSERT_TRUE(text->placeFloat(pending));
    ASSERT_EQ(1u, text->getChildren().size());
    Container *child = text->getChildren()[0];
    // The right margin reported by the flow becomes the margin of the child, and the occupied
    // width includes it: 60 + 10 gives 70. Lines and later floats therefore keep clear of the gap
    // too.
    EXPECT_FLOAT_EQ(10, child->resolveMarginRight());
    EXPECT_FLOAT_EQ(0, child->resolveMarginLeft());
    ASSERT_EQ(1u, text->occupiedBoxes().size());
    EXPECT_FLOAT_EQ(70, text->occupiedBoxes()[0].width);
    EXPECT_FLOAT_EQ(30, text->occupiedBoxes()[0].height);

    // A second float is pushed below the first.
    FakeFloat second(list, {3});
    ASSERT_TRUE(text->placeFloat(second));
    EXPECT_FLOAT_EQ(30, second.boxes[0].y);
}

TEST_F(TextPlacementTest, FloatAskingForTheNextPageIsCarriedOver)
{
    struct Case {
        const char *name;
        std::vector<int32_t> codes;
        Rectangle next;
        bool carried;
        size_t tries;
    };
    // Code 1 sends the float to the next column. It is carried over if that column has no room or
    // also answers 1. Code 2 allows one more try, and a second 2 ends the placement without
    // carrying over. Code 0 ends it at once.
    const Case cases[] = {
        {"next column has no room", {1}, Rectangle(), true, 1},
        {"next column also carries over", {1, 1}, Rectangle(0, 0, 50, 1), true, 2},
        {"a retry that fails twice", {2, 2}, Rectangle(0, 0, 50, 1), false, 2},
        {"failure", {0}, Rectangle(), false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = content();
        flow.box = Rectangle(0, 0, 60, 1);
        flow.nextBox = c.next;
        FakeFloat pending(node(), c.codes);
        EXPECT_FALSE(text->placeFloat(pending));
        EXPECT_EQ(c.carried, pending.carried);
        EXPECT_EQ(c.tries, pending.boxes.size());
        // No failure may leave a child behind, whether the float is carried over or not.
        EXPECT_TRUE(text->getChildren().empty());
    }
}

TEST_F(TextPlacementTest, BlockIsAlignedInTheRoomTheIntrusionsLeave)
{
    struct Case {
        const char *name;
        std::vector<std::pair<sym::SymbolID, PropertyValue>> properties;
        float left;
    };
    // The band takes 30 on the left, leaving 70 for a block 40 wide. The free 30 is put after the
    // block by default, split into 15 on each side for the centre, and put before it for the
    // right. The x is measured from the content, so each value includes the intrusion of 30.
    const Case cases[] = {
        {"left by default", {}, 30},
        {"box_align center", {{sym::kSym_box_align, symbol(sym::kSym_center)}}, 30 + 15},
        {"box_align right", {{sym::kSym_box_align, symbol(sym::kSym_right)}}, 30 + 30},
        {"float right", {{sym::kSym_float, number(2)}}, 30 + 30},
        {"float half width", {{sym::kSym_float, number(4)}}, 30 + 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = content();
        text->knockoutRegions() = {band(0, 500, 0, 30)};
        // A new root for each case, so that the flow passed to layoutBlock holds just the item of
        // this case.
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        quor_test::ItemProperties properties = c.properties;
        properties.push_back({sym::kSym_width, number(40)});
        properties.push_back({sym::kSym_height, number(20)});
        StructurePtr s = item(properties);
        LayoutResult result;
        bool stop = false;
        std::unique_ptr<Container> block =
            text->layoutBlock(result, listOf(s), true, stop, 100, nullptr, nullptr, s, rootFlow());
        ASSERT_TRUE(block);
        EXPECT_FALSE(stop);
        EXPECT_FLOAT_EQ(c.left, block->resolveOffsetX());
        EXPECT_FLOAT_EQ(0, block->resolveOffsetY());
        EXPECT_FALSE(result.isEmpty());
    }
}

// The block needs 300 but the column offers 250. The first try fails, the second search asks for
// the needed height, and the flow refuses it, so no second layout is made. Giving up this way
// leaves stop unset.
TEST_F(TextPlacementTest, FlowBlockThatDoesNotFitIsRetriedOnceThenGivenUp)
{
    auto text = content();
    owner->fits = false;
    owner->needed = 300;
    StructurePtr s = item({{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    LayoutResult result;
    bool stop = false;
    flow.limit = 250;
    std::unique_ptr<Container> block =
        text->layoutBlock(result, listOf(s), true, stop, 100, nullptr, nullptr, s, rootFlow());
    EXPECT_FALSE(block);
    EXPECT_FALSE(stop);
    ASSERT_EQ(2u, flow.wanted.size());
    EXPECT_FLOAT_EQ(300, flow.wanted[1]);
    EXPECT_EQ(1, owner->made);

    // A box already as tall as the block needs gets no second try.
    flow.wanted.clear();
    // Now the first slot already has 1000 of room, more than the 300 needed. A retry could not
    // offer anything better, so the count of layouts stays at one.
    flow.limit = 1000;
    owner->made = 0;
    block = text->layoutBlock(result, listOf(s), true, stop, 100, nullptr, nullptr, s, rootFlow());
    EXPECT_FALSE(block);
    EXPECT_EQ(1, owner->made);
}

TEST_F(TextPlacementTest, FlowBlockWithoutSlotIsDroppedUnderAStrictPolicy)
{
    auto text = content();
    // With no width in the column, findLineSlot refuses every positive width. The content searches
    // twice and then asks its caller to stop, unlike a block that got a slot and did not fit.
    flow.width = 0;
    StructurePtr s = item({{sym::kSym_width, number(40)}});
    LayoutResult result;
    bool stop = false;
    std::unique_ptr<Container> block =
        text->layoutBlock(result, listOf(s), true, stop, 100, nullptr, nullptr, s, rootFlow());
    EXPECT_FALSE(block);
    EXPECT_TRUE(stop);
    EXPECT_EQ(2u, flow.wanted.size());
}

TEST_F(TextPlacementTest, LineObjectThatFitsNowhereIsScaledToFit)
{
    auto text = content();
    owner->fits = false;
    owner->needed = 5000;
    StructurePtr s = item({{sym::kSym_width, number(40)}, {sym::kSym_height, number(20)}});
    LayoutResult result;
    bool stop = false;
    // Passing a line, together with false for the third argument, makes this an object within a
    // line. The same misfit that drops a flow block has to produce a container here, since the
    // line needs something to show for the object.
    __LineSlot line;
    line.y = 0;
    std::unique_ptr<Container> object =
        text->layoutBlock(result, listOf(s), false, stop, 100, &line, nullptr, s, rootFlow());
    ASSERT_TRUE(object);
    EXPECT_NE(nullptr, dynamic_cast<quor::Scale2FitContainer *>(object.get()));
    EXPECT_TRUE(stop);
    // The returned object already has the content as its parent, although the caller owns it
    // through the pointer.
    EXPECT_EQ(text.get(), object->getParent());
}

}  // namespace

namespace {

TEST_F(TextPlacementTest, PageBandsAreTakenIntoTheContentSortedByTop)
{
    quor::RenderDocPage page(node());
    page.setContentSize(400, 600);
    // The offsets of 20 and 30 are subtracted from the page's bands: top 100 becomes 70, and the
    // sides 10 and 60 become -10 and 40. The second band lies right of the content and the third
    // below its height of 300, yet both are taken over.
    page.exclusionRegions() = {band(100, 50, 10, 60), band(120, 10, 300, 320), band(400, 10, 0, 5)};
    auto text = content();
    text->setParent(&page);
    text->setContentSize(100, 300);
    text->setOffsets(20, 30);
    float width = 100;
    text->collectExclusions(width);
    // The width is passed by reference and has to come back unchanged here.
    EXPECT_FLOAT_EQ(100, width);
    EXPECT_EQ(3, text->getInheritedRegionCount());
    const std::vector<KnockoutBand> &bands = text->knockoutRegions();
    ASSERT_EQ(3u, bands.size());
    EXPECT_FLOAT_EQ(70, bands[0].top);
    EXPECT_FLOAT_EQ(-10, bands[0].leftTop);
    EXPECT_FLOAT_EQ(40, bands[0].rightBottom);
    EXPECT_FLOAT_EQ(90, bands[1].top);
    EXPECT_FLOAT_EQ(370, bands[2].top);

    // Lines of the content avoid the first band.
    TextContent::LineHeights heights;
    heights.first = heights.other = 10;
    // Starts the line at the top of the first band. The band covers the column up to x 40, so 60
    // of the 100 remain.
    flow.used = 70;
    __LineSlot slot = text->findLineBox(heights, __LineSlot(), 10, false);
    EXPECT_FLOAT_EQ(40, slot.x);
    EXPECT_FLOAT_EQ(60, slot.width);

    // Without wrapping nothing is inherited.
    auto plain = content({{sym::kSym_wrap_rule, symbol(sym::kSym_none)}});
    plain->setParent(&page);
    plain->collectExclusions(width);
    EXPECT_TRUE(plain->knockoutRegions().empty());
    EXPECT_EQ(0, plain->getInheritedRegionCount());
    text->setParent(nullptr);
    plain->setParent(nullptr);
}

}  // namespace

namespace {

// Floating objects are placed from the outside in. The first right one gets 100 - 20 = 80, the
// next right one 80 - 20 = 60, and the left one starts at 0. These offsets count from the line,
// while the bands count from the content and so include the line's left offset of 5.
TEST_F(TextPlacementTest, LineObjectsFloatToTheLineSidesAndKnockOut)
{
    auto text = content();
    Container line(node());
    line.setContentSize(100, 12);
    line.offsets().setPlain(EdgeLengths::kLeft, 5);
    line.offsets().setPlain(EdgeLengths::kTop, 100);
    line.offsets().setPlain(EdgeLengths::kBottom, 112);
    // Zero leaves the float property unset, which makes the object an inline one.
    auto object = [&](int floats) {
        auto list = node();
        if (floats) list->setProperty(sym::kSym_float, number(floats));
        std::unique_ptr<Container> c(new Container(list));
        c->setContentSize(20, 10);
        return c;
    };
    std::unique_ptr<Container> right = object(2), left = object(1), second = object(2), inline_ = object(0);
    // Only raw pointers are passed, so the objects stay owned by the test and have to outlive the
    // checks.
    text->placeInlineContainers(line, {right.get(), left.get(), second.get(), inline_.get()}, 110);
    EXPECT_FLOAT_EQ(80, right->offsets().values[EdgeLengths::kLeft]);
    EXPECT_FLOAT_EQ(0, left->offsets().values[EdgeLengths::kLeft]);
    EXPECT_FLOAT_EQ(60, second->offsets().values[EdgeLengths::kLeft]);
    EXPECT_FLOAT_EQ(0, inline_->offsets().values[EdgeLengths::kLeft]);
    EXPECT_TRUE(inline_->offsets().isSet(EdgeLengths::kTop));

    // The floating ones knock out their room beside the line, sorted by top.
    const std::vector<KnockoutBand> &bands = text->knockoutRegions();
    // Three bands for four objects: the inline one takes its room within the line and knocks out
    // nothing.
    ASSERT_EQ(3u, bands.size());
    EXPECT_FLOAT_EQ(100, bands[0].top);
    EXPECT_FLOAT_EQ(85, bands[0].leftTop);
    // The right side is 5 + 80 + 20, so the band reaches past the content's width of 100 by the
    // line's offset.
    EXPECT_FLOAT_EQ(105, bands[0].rightTop);
    EXPECT_FLOAT_EQ(5, bands[1].leftTop);
    EXPECT_FLOAT_EQ(65, bands[2].leftTop);
}

}  // namespace
