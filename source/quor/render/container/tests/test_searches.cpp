// Container tree searches: finds, collects, the scroll/zoom walk, skips and the depth cap.
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::testing::ScaleFitDouble;
using quor::testing::ScrollContainerDouble;
using quor::testing::TestContainer;
using quor::testing::TreeBuilder;
namespace sym = quorsdk;
using quorsdk::PropertyValue;

namespace {

class SearchTest : public quor_test::PropertyTest {
protected:
    static TreeBuilder::Property scaleFit() { return {sym::kSym_layout, TreeBuilder::symbol(sym::kSym_scale_fit)}; }
};

TEST_F(SearchTest, EmptyContainersFindNothing)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    std::vector<Container *> out;
    EXPECT_EQ(root->findScaleFitContainer(), nullptr);
    EXPECT_EQ(root->findFirstVirtualPanel(), nullptr);
    EXPECT_EQ(root->findLastVirtualPanel(), nullptr);
    EXPECT_EQ(root->findFirstOrdinalDescendant(), nullptr);
    EXPECT_EQ(root->findFirstLaidOutLeaf(), nullptr);
    EXPECT_FALSE(root->collectUntilScaleFit(out));
    EXPECT_TRUE(out.empty());
}

TEST_F(SearchTest, NestedScaleFitFindsTheOuterAndCollectsBoth)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *plain = TreeBuilder::add(root.get());
    Container *outer = TreeBuilder::add(plain, {scaleFit()});
    Container *inner = TreeBuilder::add(outer, {scaleFit()});
    EXPECT_EQ(root->findScaleFitContainer(), outer);
    std::vector<Container *> all;
    root->collectScaleFitContainers(all);
    EXPECT_EQ(all, (std::vector<Container *>{outer, inner}));
    EXPECT_EQ(root->findScrollOrZoomTarget(), outer);
}

TEST_F(SearchTest, CollectUntilScaleFitTakesTheScrollSubtreeThenStops)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *scroll = TreeBuilder::add<ScrollContainerDouble>(root.get());
    Container *box = TreeBuilder::add(scroll);
    Container *text = TreeBuilder::add(box, {}, 9u);
    TreeBuilder::add(text);  // a line: not entered
    Container *image = TreeBuilder::add(scroll, {}, 2u);
    TreeBuilder::add(image);
    Container *zoom = TreeBuilder::add<ScaleFitDouble>(root.get());
    TreeBuilder::add(zoom, {scaleFit()});  // never visited
    Container *after = TreeBuilder::add<ScrollContainerDouble>(root.get());

    std::vector<Container *> out;
    EXPECT_TRUE(root->collectUntilScaleFit(out));
    EXPECT_EQ(out, (std::vector<Container *>{scroll, box, text, image, zoom}));
    EXPECT_EQ(std::count(out.begin(), out.end(), after), 0);
    EXPECT_EQ(root->findScrollOrZoomTarget(), zoom);

    // Without a scale-to-fit container the target is the first child of the scroll container.
    std::unique_ptr<Container> other(TreeBuilder::add(nullptr));
    Container *s = TreeBuilder::add<ScrollContainerDouble>(other.get());
    Container *first = TreeBuilder::add(s);
    std::vector<Container *> none;
    EXPECT_FALSE(other->collectUntilScaleFit(none));
    EXPECT_EQ(other->findScrollOrZoomTarget(), first);
}

TEST_F(SearchTest, InvisibleSvgIsSkippedButSearched)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *svg = TreeBuilder::add(root.get(), {{sym::kSym_visibility, PropertyValue::makeFalse()}}, 4u);
    EXPECT_FALSE(svg->isVisible());
    Container *cell = TreeBuilder::add(svg, {{sym::kSym_visibility, PropertyValue::makeTrue()}}, 8u);
    EXPECT_EQ(root->findFirstLaidOutLeaf(), cell);

    // A dashed border counts like the special kinds.
    std::unique_ptr<Container> other(TreeBuilder::add(nullptr));
    TreeBuilder::add(other.get());
    Container *dashed = TreeBuilder::add(other.get());
    dashed->setBorderStyle(2, sym::kSym_dashed);
    EXPECT_EQ(other->findFirstLaidOutLeaf(), dashed);
}

TEST_F(SearchTest, OrdinalZeroIsSearchedThroughNonZeroIsTaken)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *absent = TreeBuilder::add(root.get());
    Container *zero = TreeBuilder::add(absent, {{sym::kSym_ordinal, PropertyValue::setInteger(0, 0)}});
    Container *symbol = TreeBuilder::add(zero, {{sym::kSym_ordinal, TreeBuilder::symbol(sym::kSym_enabled)}});
    TreeBuilder::add(symbol, {{sym::kSym_ordinal, PropertyValue::setInteger(5, 0)}});
    EXPECT_EQ(root->findFirstOrdinalDescendant(), symbol);
}

TEST_F(SearchTest, VirtualPanelsFirstAndLast)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    TreeBuilder::Property on{sym::kSym_virtual_panel, TreeBuilder::symbol(sym::kSym_enabled)};
    Container *a = TreeBuilder::add(root.get(), {on});
    Container *b = TreeBuilder::add(root.get());
    Container *c = TreeBuilder::add(b, {on});
    EXPECT_EQ(root->findFirstVirtualPanel(), a);
    EXPECT_EQ(root->findLastVirtualPanel(), c);
}

TEST_F(SearchTest, PositionIdNeighbours)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    std::vector<Container *> range;
    for (uint32_t id : {1u, 2u, 2u, 3u}) {
        range.push_back(TreeBuilder::add(root.get()));
        range.back()->setId(id);
    }
    EXPECT_EQ(Container::nextByPositionId(range, range[3]), nullptr);
    EXPECT_EQ(Container::previousByPositionId(range, range[0]), nullptr);
    EXPECT_EQ(Container::nextByPositionId(range, range[1]), range[2]);  // first match decides
    EXPECT_EQ(Container::previousByPositionId(range, range[1]), range[1]);  // last match decides
    Container stranger;
    stranger.setId(9);
    EXPECT_EQ(Container::nextByPositionId(range, &stranger), nullptr);
}

TEST_F(SearchTest, DeepChainsStopAtTheDepthCap)
{
    // Chains of plain containers with a scale-to-fit container at the given level.
    auto chain = [](int level) {
        Container *root = new TestContainer(quor::RenderPropertyListPtr());
        Container *c = root;
        for (int i = 1; i < level; ++i) {
            Container *next = new TestContainer(quor::RenderPropertyListPtr());
            c->addChild(next);
            c = next;
        }
        Container *fit = new TestContainer(TreeBuilder::list({scaleFit()}));
        c->addChild(fit);
        for (int i = 0; i < 100; ++i) {  // and deeper still
            Container *next = new TestContainer(quor::RenderPropertyListPtr());
            fit->addChild(next);
            fit = next;
        }
        return std::unique_ptr<Container>(root);
    };
    std::unique_ptr<Container> reachable = chain(Container::kMaxSearchDepth);
    EXPECT_NE(reachable->findScaleFitContainer(), nullptr);
    std::unique_ptr<Container> deep = chain(Container::kMaxSearchDepth + 1);
    EXPECT_EQ(deep->findScaleFitContainer(), nullptr);
    std::vector<Container *> out;
    EXPECT_FALSE(deep->collectUntilScaleFit(out));
    deep->collectScaleFitContainers(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(deep->findFirstOrdinalDescendant(), nullptr);
}

}  // namespace
