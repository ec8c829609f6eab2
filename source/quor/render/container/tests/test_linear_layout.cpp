// The linear layout pass over a flow whose owner makes leaf containers by item type: text
// and list items of their kinds, everything else plain. A leaf's content layout records
// its id, or answers the flags the test gives its item.
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "Structure.h"
#include "render/container/ContainerPolicy.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::__ContentFlowIterator;
using quor::Container;
using quor::EdgeLengths;
using quor::LayoutResult;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

class LeafOwner;

class Leaf : public quor::testing::TestContainer {
public:
    Leaf(const quor::RenderPropertyListPtr &list, uint32_t kind, int &alive, uint8_t flags)
        : TestContainer(list, kind), m_alive(alive), m_flags(flags)
    {
        ++m_alive;
    }
    ~Leaf() override { --m_alive; }
    // Lays nothing out and says nothing.
    static const uint8_t kSilent = 0x80;
    void doLayout(LayoutResult &out, const std::shared_ptr<quor::__LayoutState> &,
                  const std::shared_ptr<__ContentFlowIterator> &) override
    {
        // Recording the id is what makes the result non-empty. A silent leaf differs from one with
        // kNothingPlaced in that it returns an empty result without announcing it, and the layout
        // pass has to notice that by itself.
        out = LayoutResult();
        out.flags = m_flags;
        if (!(m_flags & (LayoutResult::kNothingPlaced | kSilent))) out.setProperty(static_cast<sym::SymbolID>(getId()), 1);
    }

private:
    int &m_alive;
    uint8_t m_flags;
};

// Supplies what the flow iterator and the layout pass ask of an owner, and keeps a record of it:
// how many leaves are alive and which flow positions were saved.
class LeafOwner : public quor::LayoutFlowOwner {
public:
    std::unique_ptr<Container> createContainerForContent(const StructurePtr &structure, Container *parent) override
    {
        // The leaf gets a list of its own, without a parent, filled from the structure's
        // properties.
        auto list = quor::__RenderPropertyList::create(nullptr);
        list->mergeProperties(structure->getPropertyList().get());
        const sym::SymbolID type = structure->getType();
        const uint32_t kind = type == sym::kSym_text ? 9 : type == sym::kSym_listitem ? 7 : 0;
        // Looking up an item the test did not mention inserts flags of 0, which stands for a leaf
        // that lays out normally. The caller owns the returned container.
        auto c = std::make_unique<Leaf>(list, kind, alive, flags[structure.get()]);
        c->setStructure(structure);
        if (parent) c->setParent(parent);
        return c;
    }
    std::shared_ptr<__ContentFlowIterator> createContentFlowIterator(const StructurePtr &structure,
                                                                     quor::FlowKey key) override
    {
        return std::make_shared<__ContentFlowIterator>(self, key, structure);
    }
    // Honours the copy flag as the section layout does.
    void saveFlowPosition(uint32_t, bool copy, const std::shared_ptr<__ContentFlowIterator> &flow) override
    {
        // Without the copy flag the iterator itself is stored, so a saved entry can be compared
        // with the test's own flow, and it moves when that flow moves.
        saved.push_back(copy ? flow->copyPosition() : flow);
    }
    bool findStoryFlow(const __ContentFlowIterator &, quor::FlowKey &) override { return false; }
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return nullptr; }

    // Child iterators are made from this pointer, so it must be set before layout begins. Being
    // weak, it does not keep the owner alive through itself.
    std::weak_ptr<LayoutFlowOwner> self;
    std::map<const quorsdk::IStructure *, uint8_t> flags;
    std::vector<std::shared_ptr<__ContentFlowIterator>> saved;
    int alive = 0;
};

typedef std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> Properties;

class LinearLayoutTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = std::make_shared<LeafOwner>();
        owner->self = owner;
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
    }
    void TearDown() override
    {
        // The flows go first, because an iterator can still hold a container it has made but not
        // handed over, and that container's parent may be one of the boxes. Saved positions are
        // iterators too. Only when these and the boxes with their children are gone can the
        // counter be 0.
        flows.clear();
        owner->saved.clear();
        boxes.clear();
        EXPECT_EQ(owner->alive, 0);  // every container made was freed exactly once
        PropertyTest::TearDown();
    }
    StructurePtr add(Properties properties = {}, sym::SymbolID type = sym::kSym_container)
    {
        // Ids count up from 2000 in the order of the items, which keeps them apart from the box's
        // 1000. They start again when a test clears the root's children.
        StructurePtr s(new quorsdk::Structure(nullptr, static_cast<sym::SymbolID>(2000 + root->getChildren().size())));
        s->setType(type);
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        // The structure takes over the property list that was just filled, so properties have to
        // be given here, before a flow makes a container for the item.
        s->getPropertyList() = list->getPropertyList();
        root->appendChild(s);
        return s;
    }
    // Items of the given height.
    void addBlocks(int count, double height)
    {
        for (int i = 0; i < count; ++i) add({{sym::kSym_height, number(height)}});
    }
    // Each call starts a new iterator at the first item. The fixture keeps it, so whatever
    // container it holds lives until TearDown.
    std::shared_ptr<__ContentFlowIterator> flow()
    {
        flows.push_back(std::make_shared<__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root));
        return flows.back();
    }
    // A root box (a strict paginating section policy); under a page without a policy, the
    // overflow policy applies.
    Container *box(Properties properties, Container *parent = nullptr)
    {
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        boxes.emplace_back(new Container(list));
        // The pass records a laid-out box under its id, which is why the tests look for property
        // 1000 in the result. The fixture owns the box; callers get a plain pointer.
        boxes.back()->setId(1000);
        if (parent) boxes.back()->setParent(parent);
        return boxes.back().get();
    }
    StructurePtr current(const std::shared_ptr<__ContentFlowIterator> &f) const { return f->getCurrentStructure(); }
    const StructurePtr &item(size_t i) const { return root->getChildren()[i]; }

    std::shared_ptr<LeafOwner> owner;
    StructurePtr root;
    std::vector<std::shared_ptr<__ContentFlowIterator>> flows;
    std::unique_ptr<quor::RenderDocPage> page;
    std::vector<std::unique_ptr<Container>> boxes;
};

TEST_F(LinearLayoutTest, AMinimumAboveTheOfferPlacesNothing)
{
    addBlocks(2, 50);
    Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_min_height, number(500)}});
    auto f = flow();
    LayoutResult r;
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
    // The minimum of 500 cannot be met within 400, and this is decided before any child is taken:
    // the box has no children and the flow still stands at the first item.
    EXPECT_EQ(r.flags, LayoutResult::kNothingPlaced);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_TRUE(b->getChildren().empty());
    EXPECT_EQ(current(f), item(0));
}

// The break is tried on the first item and on the second. Before the first, nothing has been
// placed yet; ending the box there would leave it empty, and the same item would meet the same
// break on the next page.
TEST_F(LinearLayoutTest, BreakBeforeAlwaysEndsTheBoxOnlyAfterSomethingWasPlaced)
{
    for (size_t breaking : {0u, 1u}) {
        SCOPED_TRACE(breaking);
        root->getChildren().clear();
        for (size_t i = 0; i < 3; ++i) {
            if (i == breaking)
                add({{sym::kSym_height, number(50)}, {sym::kSym_break_before, symbol(sym::kSym_always)}});
            else
                add({{sym::kSym_height, number(50)}});
        }
        owner->saved.clear();
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}});
        auto f = flow();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
        if (breaking == 0) {
            EXPECT_EQ(r.flags, 0);
            EXPECT_EQ(b->getChildren().size(), 3u);
            EXPECT_TRUE(f->isAtEnd());
            EXPECT_TRUE(owner->saved.empty());
        } else {
            // The remaining two items would have fitted, since three times 50 is well below 400.
            // Only the break ends the box.
            EXPECT_EQ(r.flags, LayoutResult::kIncomplete | LayoutResult::kForcedBreak);
            EXPECT_EQ(b->getChildren().size(), 1u);
            EXPECT_EQ(current(f), item(1));  // laid out again on the next page
            // The iterator keeps no container for the item that moves on, so one is made afresh
            // when layout continues.
            EXPECT_FALSE(f->holdsContainer());
            ASSERT_EQ(owner->saved.size(), 1u);
            EXPECT_EQ(owner->saved[0], f);
            EXPECT_TRUE(b->getEdgeBits() & Container::kEdgeBottom);
        }
        // The box itself counts as laid out in both cases, with all of its items or only the
        // first.
        EXPECT_NE(r.getIntProperty(1000), nullptr);
    }
}

TEST_F(LinearLayoutTest, BreakInsideAvoidKeepsNothingOfABoxThatDoesNotFit)
{
    // Two items take 100 of the 120 offered, and the third would need 150.
    addBlocks(3, 50);
    struct Case {
        sym::SymbolID breakInside;
        uint8_t flags;
        bool laidOut;
    } cases[] = {
        {sym::kSym_auto, LayoutResult::kIncomplete, true},
        {sym::kSym_avoid, LayoutResult::kNothingPlaced, false},
    };
    for (const Case &c : cases) {
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_break_inside, symbol(c.breakInside)}});
        auto f = flow();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 120, false);
        EXPECT_EQ(r.flags, c.flags) << c.breakInside;
        EXPECT_EQ(!r.isEmpty(), c.laidOut) << c.breakInside;
        // The flow stands at the third item even where the box kept nothing. The pass does not
        // rewind it, so a caller that moves the whole box on has to restore the position.
        EXPECT_EQ(current(f), item(2)) << c.breakInside;
        EXPECT_FALSE(f->holdsContainer());
        if (c.laidOut) {
            ASSERT_EQ(b->getChildren().size(), 2u);
            EXPECT_EQ(b->getChildren()[1]->resolveOffsetY(), 50.0f);
        }
    }
}

TEST_F(LinearLayoutTest, AChildThatLaidNothingOutEndsTheBox)
{
    addBlocks(1, 50);
    StructurePtr silent = add({{sym::kSym_height, number(50)}});
    addBlocks(1, 50);
    // Set before the flow makes the leaf, which copies its flags. The item is 50 high and would
    // fit, so the box ends only because the leaf's result is empty.
    owner->flags[silent.get()] = Leaf::kSilent;
    struct Case {
        sym::SymbolID breakInside;
        uint8_t flags;
        size_t current;  // where the flow stands afterwards
        size_t saved;
    } cases[] = {
        // An item without content that laid nothing out is passed.
        {sym::kSym_auto, LayoutResult::kIncomplete | LayoutResult::kForcedBreak, 2, 1},
        // Kept together: the box moves on whole, and nothing past it is recorded.
        {sym::kSym_avoid, LayoutResult::kNothingPlaced, 1, 0},
    };
    for (const Case &c : cases) {
        owner->saved.clear();
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_break_inside, symbol(c.breakInside)}});
        auto f = flow();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
        EXPECT_EQ(r.flags, c.flags) << c.breakInside;
        EXPECT_EQ(current(f), item(c.current)) << c.breakInside;
        EXPECT_EQ(owner->saved.size(), c.saved) << c.breakInside;
        // The silent leaf does not stay in the box, and the third item is not reached. With avoid,
        // the first child is still in the box although the result says nothing was placed.
        EXPECT_EQ(b->getChildren().size(), 1u);
    }
}

TEST_F(LinearLayoutTest, AnAbortedPassSizesNothing)
{
    addBlocks(2, 50);
    Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}});
    // Sizes that the pass would not produce itself, so finding them again shows that it left the
    // box alone.
    b->setContentSize(7, 9);
    auto f = flow();
    // The join makes sure the flag is set before layout starts.
    std::thread([this] { owner->abort(); }).join();  // the flag is set from another thread
    LayoutResult r;
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
    EXPECT_EQ(r.flags, LayoutResult::kAborted);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_TRUE(b->getChildren().empty());
    EXPECT_EQ(b->getContentWidth(), 7.0f);
    // The first item's leaf was not given a layout: a width of -1 means none was offered to it.
    EXPECT_EQ(static_cast<quor::testing::TestContainer *>(f->getCurrentContainer(b))->laidOutWidth, -1.0f);
}

// A box that continues from an earlier page drops its top margin and moves up by it, from 30 to
// 20. Its top padding goes as well, unless spanning borders are drawn. The room gained this way is
// available to the children.
TEST_F(LinearLayoutTest, AContinuedVerticalBoxLosesItsLeadingEdges)
{
    addBlocks(3, 40);
    struct Case {
        bool continued;
        bool spanning;
        float height;
        float top, marginTop, paddingTop, marginBottom;
    } cases[] = {
        // Offered 62: 62 + 10 + 5 + 20 less two children of 40 leaves 17.
        {true, false, 62, 20, 0, 0, 17},
        {true, true, 62, 20, 0, 5, 12},
        {true, false, 200, 20, 0, 0, 20},
        {false, false, 200, 30, 10, 5, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)},
                            {sym::kSym_draw_spanning_borders, c.spanning ? PropertyValue::makeTrue() : PropertyValue::makeFalse()}});
        b->margin().setPlain(EdgeLengths::kTop, 10);
        b->margin().setPlain(EdgeLengths::kBottom, 20);
        b->padding().setPlain(EdgeLengths::kTop, 5);
        b->setOffsets(0, 30);
        auto f = flow();
        // Moving the flow past its first item is all that makes the box a continued one; no flag
        // is passed. It also leaves two children instead of three.
        if (c.continued) f->next();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, c.height, false);
        EXPECT_EQ(b->resolveOffsetY(), c.top);
        EXPECT_EQ(b->margin().values[EdgeLengths::kTop], c.marginTop);
        EXPECT_EQ(b->padding().values[EdgeLengths::kTop], c.paddingTop);
        EXPECT_FLOAT_EQ(b->margin().values[EdgeLengths::kBottom], c.marginBottom);
        EXPECT_EQ((b->getEdgeBits() & Container::kEdgeTop) != 0, c.continued);
        EXPECT_EQ(b->getChildren().size(), c.continued ? 2u : 3u);
    }
}

TEST_F(LinearLayoutTest, TextAndListItemsTakeTheWholeLineBesideAFloat)
{
    struct Case {
        sym::SymbolID type;
        // The float takes 100 of 300. A plain container is offered the 200 that remain, the other
        // two kinds the full 300.
        float offered;
    } cases[] = {{sym::kSym_text, 300}, {sym::kSym_listitem, 300}, {sym::kSym_container, 200}};
    for (const Case &c : cases) {
        root->getChildren().clear();
        add({{sym::kSym_float, PropertyValue::setInteger(1, sym::kUnitNone)},
             {sym::kSym_width, number(100)},
             {sym::kSym_height, number(50)}});
        add({{sym::kSym_height, number(20)}}, c.type);
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}});
        auto f = flow();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
        ASSERT_EQ(b->getChildren().size(), 2u);
        // The cast holds because each child was made by LeafOwner, and a Leaf is a TestContainer.
        auto *floated = static_cast<quor::testing::TestContainer *>(b->getChildren()[0]);
        auto *next = static_cast<quor::testing::TestContainer *>(b->getChildren()[1]);
        EXPECT_TRUE(floated->getFlags() & Container::kKnockout);
        EXPECT_FALSE(next->getFlags() & Container::kKnockout);
        EXPECT_EQ(next->laidOutWidth, c.offered) << c.type;
        EXPECT_EQ(next->resolveOffsetY(), 0.0f);  // a float takes no room along the flow
    }
}

TEST_F(LinearLayoutTest, TheOverflowPolicyPlacesWhatDoesNotFit)
{
    addBlocks(1, 150);
    page.reset(new quor::RenderDocPage(node()));  // a new page has no section policy
    // The same child of 150 meets an offer of 100 twice. Under the page it is placed and the flags
    // stay 0; without a parent it is refused, and the box keeps its bottom margin of 20. When
    // placed, 100 + 20 - 150 gives -30, which is held at 0.
    struct Case {
        Container *parent;
        uint8_t flags;
        size_t children;
        float marginBottom;
    } cases[] = {{page.get(), 0, 1, 0}, {nullptr, LayoutResult::kNothingPlaced, 0, 20}};
    for (const Case &c : cases) {
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}}, c.parent);
        b->margin().setPlain(EdgeLengths::kBottom, 20);
        auto f = flow();
        LayoutResult r;
        quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 100, false);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(b->getChildren().size(), c.children);
        // The overflowing child left less than nothing: the margin ends at 0, not below.
        EXPECT_EQ(b->margin().values[EdgeLengths::kBottom], c.marginBottom);
    }
}

// The first item ends at the right edge, 300 - 50 = 250, and the second goes to its left at 200.
// When the box fits its content, it shrinks to 100 and both move left by the 200 it lost, to 50
// and 0.
TEST_F(LinearLayoutTest, RightToLeftPacksTheChildrenAtTheFarEnd)
{
    for (int i = 0; i < 2; ++i) add({{sym::kSym_width, number(50)}, {sym::kSym_height, number(20)}});
    for (bool fit : {false, true}) {
        Container *b = box({{sym::kSym_layout, symbol(sym::kSym_horizontal)}, {sym::kSym_direction, symbol(sym::kSym_rtl)}});
        auto f = flow();
        LayoutResult r;
        // The last argument of layout asks the box to fit its content instead of filling the
        // offer.
        quor::HorizontalLayoutPolicy().layout(r, nullptr, b, f, 300, 100, fit);
        ASSERT_EQ(b->getChildren().size(), 2u);
        // Children are prepended: the list holds the last item first.
        EXPECT_EQ(b->getChildren()[0]->getId(), item(1)->getId());
        EXPECT_EQ(b->getChildren()[1]->resolveOffsetX(), fit ? 50.0f : 250.0f) << fit;
        EXPECT_EQ(b->getChildren()[0]->resolveOffsetX(), fit ? 0.0f : 200.0f) << fit;
        EXPECT_EQ(b->getContentWidth(), fit ? 100.0f : 300.0f);
    }
}

TEST_F(LinearLayoutTest, AnEmptyContainerTakesTheOfferAndCountsAsLaidOut)
{
    Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_min_height, number(40)}});
    LayoutResult r;
    // With no flow at all the box fills the offer, and the minimum of 40 plays no part.
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, nullptr, 300, 400, false);
    EXPECT_EQ(b->getContentWidth(), 300.0f);
    EXPECT_EQ(b->getContentHeight(), 400.0f);
    ASSERT_NE(r.getIntProperty(1000), nullptr);
    EXPECT_EQ(*r.getIntProperty(1000), 1);

    // The root has no items here. With fitting on, the height falls to the minimum of 40 rather
    // than to 0, while the width still takes the offer.
    auto f = flow();  // at its end at once
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, true);
    EXPECT_EQ(b->getContentWidth(), 300.0f);
    EXPECT_EQ(b->getContentHeight(), 40.0f);
    EXPECT_NE(r.getIntProperty(1000), nullptr);
}

// One pass over six items: a plain one, an ignored one, a fixed one, a plain one, one that is cut,
// and a last one that is not reached.
TEST_F(LinearLayoutTest, IgnoredPositionedAndCutChildren)
{
    add({{sym::kSym_height, number(50)}});
    add({{sym::kSym_ignore, PropertyValue::makeTrue()}, {sym::kSym_height, number(50)}});
    add({{sym::kSym_position, symbol(sym::kSym_fixed)}, {sym::kSym_top, number(5)}, {sym::kSym_height, number(30)}});
    add({{sym::kSym_height, number(50)}});
    StructurePtr cut = add({{sym::kSym_height, number(50)}});
    add({{sym::kSym_height, number(50)}});
    // The cut leaf reports itself incomplete but still records its id. That is the difference from
    // a silent leaf: something of it was laid out, so it stays in the box.
    owner->flags[cut.get()] = LayoutResult::kIncomplete;
    Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}});
    auto f = flow();
    LayoutResult r;
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, false);
    // The flag of the ignored item is kept and joined with that of the cut child, so the caller
    // learns of both.
    EXPECT_EQ(r.flags, LayoutResult::kIgnoredItem | LayoutResult::kIncomplete);
    const std::vector<Container *> &children = b->getChildren();
    ASSERT_EQ(children.size(), 4u);  // the ignored item was dropped; the cut one is kept
    EXPECT_EQ(children[1]->getId(), item(2)->getId());
    EXPECT_EQ(children[2]->resolveOffsetY(), 50.0f);  // the positioned child took no room
    EXPECT_EQ(children[3]->getId(), cut->getId());
    EXPECT_EQ(current(f), cut);  // continued on the next page
    EXPECT_FALSE(f->holdsContainer());
    EXPECT_TRUE(b->getEdgeBits() & Container::kEdgeBottom);
    ASSERT_EQ(owner->saved.size(), 1u);
}

TEST_F(LinearLayoutTest, AChildFlowPutsTheHeldContainersStyleAboveItsStructure)
{
    StructurePtr s = add({{sym::kSym_height, number(50)}});
    auto f = flow();
    Container *held = f->getCurrentContainer(nullptr);
    ASSERT_TRUE(held);
    // Set on the container only. The structure's own list lacks the property, so finding it there
    // later proves that the lookup goes through the new parent.
    held->getRenderProperties()->setProperty(sym::kSym_text_alignment, symbol(sym::kSym_center));
    f->createChildFlow();
    EXPECT_EQ(s->getPropertyList()->parent, held->getRenderProperties()->getPropertyList());
    EXPECT_EQ(s->getPropertyList()->getProperty(sym::kSym_text_alignment).getPayload(),
              static_cast<int32_t>(sym::kSym_center));

    // A container whose chain already holds the structure's list is not linked below it.
    StructurePtr t = add();
    f->next();
    held = f->getCurrentContainer(nullptr);
    // The container's list now has the structure's own list above it. Linking the structure below
    // the container as well would close a circle, and a lookup of a property that neither holds
    // would not end.
    held->getRenderProperties()->setParent(quor::__RenderPropertyList::makeShared(nullptr, t->getPropertyList()));
    f->createChildFlow();
    EXPECT_FALSE(t->getPropertyList()->parent);
}

// The box is laid out at the offered 300 and narrowed to its widest child, 150, only afterwards.
// Children aligned against the old width then have to be moved.
TEST_F(LinearLayoutTest, AFitWidthBoxTakesItsWidestChildAndPullsInWhatSticksOut)
{
    add({{sym::kSym_width, number(150)}, {sym::kSym_height, number(20)}});
    add({{sym::kSym_width, number(100)}, {sym::kSym_height, number(20)}, {sym::kSym_box_align, symbol(sym::kSym_right)}});
    Container *b = box({{sym::kSym_layout, symbol(sym::kSym_vertical)}, {sym::kSym_fit_width, PropertyValue::makeTrue()},
                        {sym::kSym_min_height, number(60)}});
    b->setContentSize(300, 400);
    auto f = flow();
    LayoutResult r;
    quor::VerticalLayoutPolicy().layout(r, nullptr, b, f, 300, 400, true);
    EXPECT_EQ(b->getContentWidth(), 150.0f);
    EXPECT_EQ(b->getContentHeight(), 60.0f);  // 40 of content, raised to the minimum
    ASSERT_EQ(b->getChildren().size(), 2u);
    EXPECT_EQ(b->getChildren()[0]->resolveOffsetX(), 0.0f);
    // Aligned right within 300 at 200, it ends flush with the narrowed box.
    EXPECT_EQ(b->getChildren()[1]->resolveOffsetX(), 50.0f);
    EXPECT_EQ(b->getChildren()[1]->resolveOffsetY(), 20.0f);
}

}  // namespace
