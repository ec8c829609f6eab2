// The fixed layout and positioned children over a flow whose owner makes plain containers
// from the items' own properties.
#include <memory>

#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/Container.h"
#include "render/container/FixedLayout.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/property/tests/PropertyFixture.h"

using quor::__ContentFlowIterator;
using quor::Container;
using quor::LayoutResult;
using quorsdk::PropertyValue;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;
namespace sym = quorsdk;

namespace {

// Makes each item a plain Container straight from the list the flow passes in. The structure
// argument is ignored, so the properties given to add() are what the layout under test reads.
class ListOwner : public quor_test::StubFlowOwner {
protected:
    std::unique_ptr<Container> makeContainer(const StructurePtr &, const quor::RenderPropertyListPtr &list) override
    {
        return std::make_unique<Container>(list);
    }
};

class FixedLayoutTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        owner = quor_test::StubFlowOwner::create<ListOwner>();
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
    }
    // Appends one item under root, so the order of calls is the order in which the flow offers the
    // items. Setting the properties goes through a render list first, whose underlying list is
    // then given to the structure.
    StructurePtr add(std::initializer_list<std::pair<sym::SymbolID, PropertyValue>> properties)
    {
        StructurePtr s(new quorsdk::Structure(nullptr, 0));
        s->setType(sym::kSym_container);
        auto list = node();
        for (const auto &p : properties) list->setProperty(p.first, p.second);
        s->getPropertyList() = list->getPropertyList();
        root->appendChild(s);
        return s;
    }
    // Starts a new iterator at root's first item on each call. A test can therefore lay the same
    // items out twice, while the fixture keeps the owner alive.
    std::shared_ptr<__ContentFlowIterator> flow()
    {
        return std::make_shared<__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
    }
    std::shared_ptr<ListOwner> owner;
    StructurePtr root;
};

TEST_F(FixedLayoutTest, FitContentTakesTheChildrensExtent)
{
    add({{sym::kSym_left, number(10)}, {sym::kSym_top, number(10)}, {sym::kSym_width, number(100)},
         {sym::kSym_height, number(50)}});
    add({{sym::kSym_left, number(0)}, {sym::kSym_top, number(200)}, {sym::kSym_width, number(20)},
         {sym::kSym_height, number(20)}});
    Container box(node());
    auto f = flow();
    LayoutResult r;
    // The final true sizes the box by its children instead of the 500 x 500 offer. The width is
    // max(10 + 100, 0 + 20) = 110 and the height max(10 + 50, 200 + 20) = 220.
    quor::layoutFixed(r, nullptr, &box, f, 500, 500, true);
    EXPECT_TRUE(f->isAtEnd());
    ASSERT_EQ(box.getChildren().size(), 2u);
    EXPECT_EQ(box.getContentWidth(), 110.0f);
    EXPECT_EQ(box.getContentHeight(), 220.0f);

    Container offered(node());
    // The first iterator is at its end, so the second layout needs one of its own.
    auto g = flow();
    quor::layoutFixed(r, nullptr, &offered, g, 300, 400, false);
    EXPECT_EQ(offered.getContentWidth(), 300.0f);
    EXPECT_EQ(offered.getContentHeight(), 400.0f);
}

TEST_F(FixedLayoutTest, MinimumAboveTheOfferPlacesNothing)
{
    add({});
    auto list = node();
    // 600 is more than the 500 offered below, so the layout must give up before it places the item
    // or moves the flow past it.
    list->setProperty(sym::kSym_min_height, number(600));
    Container box(list);
    auto f = flow();
    LayoutResult r;
    quor::layoutFixed(r, nullptr, &box, f, 500, 500, false);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.flags, 0);
    EXPECT_TRUE(box.getChildren().empty());
    EXPECT_FALSE(f->holdsContainer());  // the item's container was freed
    EXPECT_FALSE(f->isAtEnd());
}

TEST_F(FixedLayoutTest, PositionedChildrenFitWidthAndIgnore)
{
    // With left and right both given, the width follows from the two edges and fit_width stays
    // unset. The next item gives left alone, so its width has to come from its content and
    // fit_width is expected true.
    add({{sym::kSym_left, number(10)}, {sym::kSym_right, number(10)}});
    add({{sym::kSym_left, number(10)}});
    add({{sym::kSym_ignore, PropertyValue::makeTrue()}});
    add({});
    Container box(node());
    box.setContentSize(300, 300);
    auto f = flow();
    bool expected[] = {false, true};
    for (bool fit : expected) {
        LayoutResult r;
        std::unique_ptr<Container> placed;
        quor::layoutPositionedChild(r, &box, f, 300, 300, nullptr, placed);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->getRenderProperties()->getProperty(sym::kSym_fit_width).isTrue(), fit);
    }
    LayoutResult r;
    std::unique_ptr<Container> placed;
    // The count is compared as a difference, because the two placed items have already moved the
    // flow.
    const int passed = f->getItemsPassed();
    quor::layoutPositionedChild(r, &box, f, 300, 300, nullptr, placed);
    EXPECT_FALSE(placed);
    // An ignored item gives no container but is still consumed. The flag tells the caller this
    // apart from a failure, and the flow now stands at the fourth item, index 3.
    EXPECT_TRUE(r.hasFlag(LayoutResult::kIgnoredItem));
    EXPECT_EQ(f->getItemsPassed(), passed + 1);
    EXPECT_EQ(f->getCurrentStructure(), root->getChildren()[3]);
}

}  // namespace
