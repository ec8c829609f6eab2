// Container tree searches: finds, collects, the scroll/zoom walk, skips and the depth cap.
#include <string>

#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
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

// Trees are built top down with TreeBuilder::add. A null parent makes a root, which the test holds
// in a unique_ptr, and the other containers belong to their parents. The last argument is the
// container's kind: as the variables call them, 2 is an image, 4 an svg, 8 a cell and 9 text.
class SearchTest : public quor_test::PropertyTest {
protected:
    // Makes a plain container scale-to-fit through its layout property. ScaleFitDouble counts as
    // one without it, so the tests cover both ways.
    static TreeBuilder::Property scaleFit() { return {sym::kSym_layout, TreeBuilder::symbol(sym::kSym_scale_fit)}; }
};

// A plain root with no children is the smallest tree: each find answers null, and the collect
// answers false and adds nothing.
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

// The find stops at the first match from the top, while the collect goes on inside a match and
// lists the outer container before the inner one.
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
    // With no scroll container in the tree the target is the scale-to-fit container itself, again
    // the outer one.
    EXPECT_EQ(root->findScrollOrZoomTarget(), outer);
}

// The walk takes a scroll container with its content in document order, adds the first
// scale-to-fit container and ends there. Text and images are listed but their children are not.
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
    // True means that a scale-to-fit container ended the walk. That container is the last entry,
    // and the scroll container after it is never reached.
    EXPECT_TRUE(root->collectUntilScaleFit(out));
    EXPECT_EQ(out, (std::vector<Container *>{scroll, box, text, image, zoom}));
    EXPECT_EQ(std::count(out.begin(), out.end(), after), 0);
    // The scale-to-fit container wins even though the scroll container stands before it in the
    // tree.
    EXPECT_EQ(root->findScrollOrZoomTarget(), zoom);

    // Without a scale-to-fit container the target is the first child of the scroll container.
    std::unique_ptr<Container> other(TreeBuilder::add(nullptr));
    Container *s = TreeBuilder::add<ScrollContainerDouble>(other.get());
    Container *first = TreeBuilder::add(s);
    std::vector<Container *> none;
    // False says only that no scale-to-fit container ended the walk. It does not say that the tree
    // has nothing to scroll.
    EXPECT_FALSE(other->collectUntilScaleFit(none));
    EXPECT_EQ(other->findScrollOrZoomTarget(), first);
}

// Being invisible rules a container out as the result but not as a way to one, because a child can
// set its own visibility.
TEST_F(SearchTest, InvisibleSvgIsSkippedButSearched)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *svg = TreeBuilder::add(root.get(), {{sym::kSym_visibility, PropertyValue::makeFalse()}}, 4u);
    EXPECT_FALSE(svg->isVisible());
    Container *cell = TreeBuilder::add(svg, {{sym::kSym_visibility, PropertyValue::makeTrue()}}, 8u);
    // The cell is visible by its own property, so it is found below the hidden svg, which is not
    // returned itself.
    EXPECT_EQ(root->findFirstLaidOutLeaf(), cell);

    // A dashed border counts like the special kinds.
    std::unique_ptr<Container> other(TreeBuilder::add(nullptr));
    TreeBuilder::add(other.get());
    Container *dashed = TreeBuilder::add(other.get());
    dashed->setBorderStyle(2, sym::kSym_dashed);
    // The first child is plain and has no border, so it is passed over. The dashed border alone
    // makes the second one count.
    EXPECT_EQ(other->findFirstLaidOutLeaf(), dashed);
}

// A missing ordinal and an ordinal of 0 are treated alike: the container is not taken, but its
// children are searched.
TEST_F(SearchTest, OrdinalZeroIsSearchedThroughNonZeroIsTaken)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *absent = TreeBuilder::add(root.get());
    Container *zero = TreeBuilder::add(absent, {{sym::kSym_ordinal, PropertyValue::setInteger(0, 0)}});
    // An ordinal that is a symbol is not the integer 0, so it counts as set. The search ends here
    // and never reaches the 5 below.
    Container *symbol = TreeBuilder::add(zero, {{sym::kSym_ordinal, TreeBuilder::symbol(sym::kSym_enabled)}});
    TreeBuilder::add(symbol, {{sym::kSym_ordinal, PropertyValue::setInteger(5, 0)}});
    EXPECT_EQ(root->findFirstOrdinalDescendant(), symbol);
}

// The last panel c sits inside b, which is no panel, so the search for the last one must also go
// down into containers that do not match.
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

// Neighbours are found by comparing ids, not pointers, so a repeated id makes the direction of the
// search matter. The container asked about need not be in the range.
TEST_F(SearchTest, PositionIdNeighbours)
{
    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    std::vector<Container *> range;
    for (uint32_t id : {1u, 2u, 2u, 3u}) {
        range.push_back(TreeBuilder::add(root.get()));
        range.back()->setId(id);
    }
    // The ends have no neighbour: nothing follows the last entry and nothing precedes the first.
    EXPECT_EQ(Container::nextByPositionId(range, range[3]), nullptr);
    EXPECT_EQ(Container::previousByPositionId(range, range[0]), nullptr);
    // The ids are 1, 2, 2, 3. Looking forward, id 2 matches first at index 1, so the next is index
    // 2. Looking back, the last match is index 2, so the previous is index 1, the very container
    // that was asked about.
    EXPECT_EQ(Container::nextByPositionId(range, range[1]), range[2]);  // first match decides
    EXPECT_EQ(Container::previousByPositionId(range, range[1]), range[1]);  // last match decides
    Container stranger;
    stranger.setId(9);
    // No entry has the id 9, so there is no place to step from and the answer is null.
    EXPECT_EQ(Container::nextByPositionId(range, &stranger), nullptr);
}

// The searches go down level by level and give up below kMaxSearchDepth, so a very deep tree costs
// no more stack than the cap allows. What lies deeper counts as not there.
TEST_F(SearchTest, DeepChainsStopAtTheDepthCap)
{
    // Chains of plain containers with a scale-to-fit container at the given level.
    auto chain = [](int level) {
        Container *root = new TestContainer(quor::RenderPropertyListPtr());
        Container *c = root;
        // With the root at level 0 this adds level - 1 containers, which puts the scale-to-fit one
        // exactly at level. For 3 that is the root, two plain containers and then the match.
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
    // One level more than the chain above, so the two calls together fix the cap to the exact
    // level.
    std::unique_ptr<Container> deep = chain(Container::kMaxSearchDepth + 1);
    EXPECT_EQ(deep->findScaleFitContainer(), nullptr);
    std::vector<Container *> out;
    EXPECT_FALSE(deep->collectUntilScaleFit(out));
    // Uses the vector the call before was given, so the check below covers both collects.
    deep->collectScaleFitContainers(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(deep->findFirstOrdinalDescendant(), nullptr);
}

}  // namespace

namespace {

// Checks the four offsets a page keeps for its main scale-to-fit container: entries 0 and 1 hold
// the vertical one, 2 and 3 the horizontal one.
class ScaleFitOffsetsTest : public SearchTest {
protected:
    static void expectOffsets(const quor::RenderDocPage &p, float vertical, float horizontal)
    {
        // A fatal failure leaves this helper before the array is read, but the calling test goes
        // on.
        ASSERT_TRUE(p.hasScaleFitOffsets());
        const float *o = p.getScaleFitOffsets();
        EXPECT_FLOAT_EQ(o[0], vertical);
        EXPECT_FLOAT_EQ(o[1], vertical);
        EXPECT_FLOAT_EQ(o[2], horizontal);
        EXPECT_FLOAT_EQ(o[3], horizontal);
    }
};

// A scale-to-fit container is preferred wherever it stands. Failing that, the first child of the
// first scroll container that has one is taken. Text and images are not entered, so a match inside
// them does not count.
TEST_F(ScaleFitOffsetsTest, TheMainContainerIsTheFirstScaleFitElseTheScrolledContent)
{
    enum Shape { kScaleFitAfterScroll, kScrollOnly, kScaleFitInsideText, kScaleFitInsideImage, kNothing };
    const struct {
        Shape shape;
        const char *expected;
    } cases[] = {{kScaleFitAfterScroll, "fit"},
                 {kScrollOnly, "scrolled"},
                 {kScaleFitInsideText, "none"},
                 {kScaleFitInsideImage, "none"},
                 {kNothing, "none"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        auto p = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        Container *fit = nullptr, *scrolled = nullptr;
        Container *body = TreeBuilder::add(p.get());
        switch (c.shape) {
        case kScaleFitAfterScroll: {
            Container *scroll = TreeBuilder::add<ScrollContainerDouble>(body);
            scrolled = TreeBuilder::add(scroll);
            fit = TreeBuilder::add(body, {scaleFit()});
            TreeBuilder::add(fit, {scaleFit()});  // not entered
            break;
        }
        case kScrollOnly: {
            TreeBuilder::add<ScrollContainerDouble>(body);  // no children: passed over
            Container *scroll = TreeBuilder::add<ScrollContainerDouble>(body);
            scrolled = TreeBuilder::add(scroll);
            break;
        }
        case kScaleFitInsideText:
            // The inner call makes the text container and returns it as the parent of the
            // scale-to-fit one. The image case below works the same way.
            TreeBuilder::add(TreeBuilder::add(body, {}, 9u), {scaleFit()});
            break;
        case kScaleFitInsideImage:
            TreeBuilder::add(TreeBuilder::add(body, {}, 2u), {scaleFit()});
            break;
        case kNothing:
            TreeBuilder::add(body);
            break;
        }
        // The table cannot hold pointers into a tree that is built later, so a word selects the
        // container after the switch.
        Container *expected = std::string(c.expected) == "fit" ? fit : std::string(c.expected) == "scrolled" ? scrolled : nullptr;
        EXPECT_EQ(p->findMainScaleFitContainer(), expected);
        // Looking for the container stores nothing; only updateScaleFitOffsets sets the offsets.
        EXPECT_FALSE(p->hasScaleFitOffsets());
        p->updateScaleFitOffsets();
        // Without a main container the offsets still become set, as zeros, so hasScaleFitOffsets
        // does not tell whether one was found.
        if (!expected) expectOffsets(*p, 0, 0);
    }
}

// Translations add up along the chain; an ancestor's scale applies to its child's
// translation (the child maps first).
TEST_F(ScaleFitOffsetsTest, OffsetsAreTheTranslationOfTheChainToThePage)
{
    const struct {
        float parentX, parentY, parentScale, childX, childY;
        // For parent (10, 20), scale 2 and child (3, 4): vertical 20 + 2 * 4 = 28, horizontal 10 +
        // 2 * 3 = 16. At scale 0.5 with (-5, 7) and (8, 6) they are 7 + 3 = 10 and -5 + 4 = -1.
        float vertical, horizontal;
    } cases[] = {{10, 20, 1, 3, 4, 24, 13}, {10, 20, 2, 3, 4, 28, 16}, {0, 0, 1, 0, 0, 0, 0}, {-5, 7, 0.5f, 8, 6, 10, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vertical);
        auto p = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        Container *parent = TreeBuilder::add(p.get());
        parent->setPosition(c.parentX, c.parentY);
        // A scale of 1 leaves the matrix unset, so containers without a matrix of their own are
        // covered too.
        if (c.parentScale != 1) parent->setOwnMatrix(c.parentScale, 0, 0, c.parentScale);
        Container *child = TreeBuilder::add(parent, {scaleFit()});
        child->setPosition(c.childX, c.childY);
        ASSERT_EQ(p->findMainScaleFitContainer(), child);
        p->updateScaleFitOffsets();
        expectOffsets(*p, c.vertical, c.horizontal);
    }
}

// The walk keeps every pan/zoom view but the scale-to-fit container's own: a panned parent
// moves the offsets, a panned scale-to-fit container does not. The transform to the root
// keeps both.
TEST_F(ScaleFitOffsetsTest, OnlyTheScaleFitContainersOwnViewIsLeftOut)
{
    const struct {
        bool parentPanned, fitPanned;
        // Positions alone give 20 + 4 = 24 and 10 + 3 = 13. A pan of (5, 6) takes 6 off the
        // vertical and 5 off the horizontal, giving 18 and 8. With both panned, the offsets lose
        // only the parent's pan, while the way to the root loses both: 12 and 3.
        float vertical, horizontal;        // the offsets
        float rootVertical, rootHorizontal; // the child's translation to the root
    } cases[] = {{false, false, 24, 13, 24, 13}, {true, false, 18, 8, 18, 8}, {false, true, 24, 13, 18, 8},
                 {true, true, 18, 8, 12, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parentPanned * 2 + c.fitPanned);
        auto p = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        Container *parent = TreeBuilder::add(p.get());
        parent->setPosition(10, 20);
        Container *child = TreeBuilder::add(parent, {scaleFit()});
        child->setPosition(3, 4);
        for (Container *panned : {c.parentPanned ? parent : nullptr, c.fitPanned ? child : nullptr}) {
            if (!panned) continue;
            // A plain container has no handler until one is attached, so this comes before the two
            // calls that use it.
            panned->attachPanZoomHandler();
            panned->getPanZoomHandler()->setTargetOffset(5, 6);
            // The offset is first only a target. It is committed so that the transforms below see
            // it without any animation step.
            panned->getPanZoomHandler()->commitTarget();
        }
        p->updateScaleFitOffsets();
        expectOffsets(*p, c.vertical, c.horizontal);
        quor::QuorTransform all;
        // A null ancestor means the whole chain up to the root. The result holds the horizontal
        // translation in m20 and the vertical one in m21.
        child->getTransformToAncestor(all, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(all.m21), c.rootVertical);
        EXPECT_FLOAT_EQ(static_cast<float>(all.m20), c.rootHorizontal);
    }
}

}  // namespace
