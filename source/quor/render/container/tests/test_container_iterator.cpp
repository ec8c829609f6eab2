// Content nodes over containers, their links, and the post-order container iterator.
#include <stdexcept>

#include <gtest/gtest.h>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "interface/TextIterator.h"
#include "render/container/ContainerIterator.h"
#include "render/container/ContentNode.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::ContainerIteratorImpl;
using quor::ContentNodeImpl;
using quor::ContentNodePtr;
using quor::testing::TestContainer;
using quor::testing::TreeBuilder;

namespace {

// A bare container with an id and a kind; it can hold a corrupt child list.
class Node : public Container {
public:
    // The id also goes to the base class through setId, while the kind is kept here and answered
    // by the override. The tests tell containers apart by kind, so kinds within one tree should
    // differ wherever an order is compared.
    explicit Node(uint32_t id, uint32_t kind = 0) : m_kind(kind) { setId(id); }
    uint32_t getKind() const override { return m_kind; }
    // Appends straight to the child list and sets the back link by hand. The child is returned so
    // that a subtree can be built from it, as Sample does with a->add after root->add.
    Node *add(uint32_t id, uint32_t kind = 0)
    {
        Node *child = new Node(id, kind);
        m_children.push_back(child);
        child->m_parent = this;
        return child;
    }
    // Leaves the parent link alone, so it takes a null pointer, or a container that already stands
    // in the tree and must keep the parent it has.
    void pushRaw(Container *child) { m_children.push_back(child); }
    // Empties the list without deleting what the entries point to. CorruptCycleEnds needs this to
    // take a container out of its own child list.
    void releaseChildren() { m_children.clear(); }

private:
    uint32_t m_kind;
};

// R{A{A1,A2},B}, kinds carry the names: R 100, A 10, A1 11, A2 12, B 20.
struct Sample {
    // Members are initialised in declaration order, so root has to come before a, and a before a1
    // and a2. Only root owns: the other four are plain pointers into its tree and dangle once the
    // last owner of the tree is gone.
    std::shared_ptr<Node> root = std::make_shared<Node>(1, 100);
    Node *a = root->add(2, 10);
    Node *a1 = a->add(3, 11);
    Node *a2 = a->add(4, 12);
    Node *b = root->add(5, 20);
};

// Collects kinds until a null node comes back. That null step is consumed here, so a further
// next() by the caller tests that the iterator stays at its end. The cap of 20 steps is well above
// the five containers of Sample and keeps an iterator that never ends from hanging the test; the
// result is then too long and the comparison fails.
std::vector<uint32_t> walk(quor::ContainerIterator &it, bool forward)
{
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 20; ++i) {
        ContentNodePtr node = forward ? it.next() : it.previous();
        if (node->isNull()) break;
        kinds.push_back(node->getKind());
    }
    return kinds;
}

TEST(ContainerIterator, NextIsPostOrderThenDetached)
{
    Sample s;
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    // Children come before their container: A1 and A2, then A, then B, and R last.
    EXPECT_EQ(walk(*it, true), (std::vector<uint32_t>{11, 12, 10, 20, 100}));
    ContentNodePtr after = it->next();
    EXPECT_TRUE(after->isNull());
    // 13 is the kind a node without a container answers, so a caller may ask for the kind without
    // checking isNull first.
    EXPECT_EQ(after->getKind(), 13u);
}

// Each step has to hand out a node of its own. If the iterator moved one shared node along, a1
// would answer 20 by the time B is reached.
TEST(ContainerIterator, ANodeKeptByTheCallerStaysOnItsContainer)
{
    Sample s;
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    ContentNodePtr a1 = it->next();
    ContentNodePtr a2 = it->next();
    it->next();  // A, dropped at once
    ContentNodePtr b = it->next();
    EXPECT_EQ(a1->getKind(), 11u);
    EXPECT_EQ(a2->getKind(), 12u);
    EXPECT_EQ(b->getKind(), 20u);
    EXPECT_NE(a1.get(), a2.get());
    ContentNodePtr r = it->next();
    EXPECT_EQ(r->getKind(), 100u);
    EXPECT_EQ(b->getKind(), 20u);
    EXPECT_EQ(r->getChildCount(), 2);
    // Running off the end must not detach nodes given out earlier, so r is asked again after this
    // step.
    EXPECT_TRUE(it->next()->isNull());
    EXPECT_EQ(r->getKind(), 100u);
}

// last() makes the root the current container, and previous() then starts with the one before it.
// The root is therefore missing from the expected list: the post-order 11, 12, 10, 20, 100 read
// backwards from 20.
TEST(ContainerIterator, PreviousFromTheRootRetracesTheWalk)
{
    Sample s;
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    // Asked on a fresh iterator, before any step was taken.
    EXPECT_EQ(it->last()->getKind(), 100u);
    it->next();  // starts the walk on the first container
    it->last();
    EXPECT_EQ(walk(*it, false), (std::vector<uint32_t>{20, 10, 12, 11}));
}

TEST(ContainerIterator, InvisibleSubtreesAreSkipped)
{
    Sample s;
    // Hiding A takes A1 and A2 out of the walk as well, though their own flags are untouched: the
    // walk never descends into a hidden container.
    s.a->setFlag(Container::kVisible, false);
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(walk(*it, true), (std::vector<uint32_t>{20, 100}));
    // first descends through visible children only, as the walk does.
    EXPECT_EQ(it->first()->getKind(), 20u);
    s.a->setFlag(Container::kVisible, true);
    // Now A is visible again and just one leaf is hidden, so A is still entered and its other
    // child A2 becomes the first container.
    s.a1->setFlag(Container::kVisible, false);
    auto again = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(walk(*again, true), (std::vector<uint32_t>{12, 10, 20, 100}));
}

// A container whose children are hidden is treated like a leaf and still handed out itself.
TEST(ContainerIterator, RootWithoutVisibleChildrenGivesTheRoot)
{
    Sample s;
    s.a->setFlag(Container::kVisible, false);
    s.b->setFlag(Container::kVisible, false);
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(walk(*it, true), (std::vector<uint32_t>{100}));
}

TEST(ContainerIterator, StartAndKindSearches)
{
    Sample s;
    // The first argument bounds the walk to a subtree: it ends with A itself, and neither B nor R
    // follows.
    auto sub = ContainerIteratorImpl::create(s.a, s.root);
    EXPECT_EQ(walk(*sub, true), (std::vector<uint32_t>{11, 12, 10}));

    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    // The search steps over 11, 12 and 10 and stops on B, which leaves R as the single container
    // ahead.
    EXPECT_EQ(it->nextOfKind(20)->getKind(), 20u);
    // A search without a match uses up the rest of the walk: R is passed here and is not offered
    // again by the next() below.
    EXPECT_TRUE(it->nextOfKind(77)->isNull());
    EXPECT_TRUE(it->next()->isNull());  // the walk stays at its end
    // first() works from the end too, so an exhausted iterator can be used again.
    EXPECT_EQ(it->first()->getKind(), 11u);

    // With neither a start nor a root, each of the four moves has to answer with a null node, not
    // a null pointer, since the result is dereferenced at once.
    auto empty = ContainerIteratorImpl::create(nullptr, std::shared_ptr<Container>());
    EXPECT_TRUE(empty->next()->isNull());
    EXPECT_TRUE(empty->previous()->isNull());
    EXPECT_TRUE(empty->first()->isNull());
    EXPECT_TRUE(empty->last()->isNull());
}

// The kinds in the post-order a recursive walk gives: visible children in order, a null
// entry ending the list, the container after them.
void postOrder(const Container &c, std::vector<uint32_t> &out)
{
    // The reference the iterator is compared with. A null entry ends the list instead of being
    // skipped, so children behind it are lost while the container itself is still added.
    // Visibility is tested on children only; the container passed in is added whatever its own
    // flag says.
    for (const Container *child : c.getChildren()) {
        if (!child) break;
        if (child->isVisible()) postOrder(*child, out);
    }
    out.push_back(c.getKind());
}

TEST(ContainerIterator, NextFollowsTheRecursiveWalkOverWideMixedTrees)
{
    // Leaves beside subtrees, wide lists past the siblings read ahead, hidden subtrees,
    // containers whose children are all hidden, and a list cut short by a null entry.
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The kind equals the id throughout, so a mismatch in the compared lists names the
        // container at fault.
        auto root = std::make_shared<Node>(1, 1);
        std::vector<Node *> all{root.get()};
        uint32_t state = seed;
        // A small linear congruential generator, relying on unsigned wrap-around, so a seed gives
        // the same tree on each run and platform. The upper 16 bits are taken because the low bits
        // of such a generator repeat quickly. The result lies in 0 to n - 1; n must not be zero,
        // and at most 65536 values can be reached.
        auto draw = [&state](uint32_t n) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % n;
        };
        for (uint32_t id = 2; id <= 400; ++id) {
            // Ids 2 to 41 go directly under the root, giving it at least forty children. Later ids
            // pick a parent among the containers made so far, which mixes leaves, short lists and
            // deep subtrees.
            Node *parent = id <= 41 ? root.get() : all[draw(static_cast<uint32_t>(all.size()))];
            Node *child = parent->add(id, id);
            // Hides about one container in seven. One that is hidden may still receive children
            // later, and these must vanish from the walk with it.
            if (draw(7) == 0) child->setFlag(Container::kVisible, false);
            all.push_back(child);
        }
        // all[5] is the container with id 6, a direct child of the root. The null goes behind
        // whatever children it has already drawn, so those are still walked.
        all[5]->pushRaw(nullptr);
        all[5]->add(999, 999);  // after the null entry: never walked
        std::vector<uint32_t> expected;
        postOrder(*root, expected);
        auto it = ContainerIteratorImpl::create(nullptr, root);
        std::vector<uint32_t> got;
        for (ContentNodePtr node = it->next(); !node->isNull(); node = it->next()) got.push_back(node->getKind());
        // The seed is printed on failure, which is enough to rebuild the same tree.
        EXPECT_EQ(got, expected) << seed;
        EXPECT_TRUE(it->next()->isNull());
    }
}

// Stopped anywhere in a walk longer than it reads ahead, previous, first and last start from
// the container handed out last, and next goes on from where they leave the walk.
TEST(ContainerIterator, StepsBackAndToTheEndsStartFromTheContainerHandedOutLast)
{
    // 1{ 2..41 each with two leaves } : 121 containers, all visible.
    auto root = std::make_shared<Node>(1, 1);
    // Ids are given in the order of creation: the first branch is 2 with leaves 3 and 4, the next
    // 5 with 6 and 7, up to branch 119 with 120 and 121. The post-order thus begins 3, 4, 2, 6, 7,
    // 5 and ends with the root, 1.
    uint32_t id = 2;
    for (int i = 0; i < 40; ++i) {
        Node *branch = root->add(id, id);
        ++id;
        for (int j = 0; j < 2; ++j, ++id) branch->add(id, id);
    }
    std::vector<uint32_t> order;
    postOrder(*root, order);
    ASSERT_EQ(order.size(), 121u);
    // Stops after 1, 8, 15 and so on up to 120 steps, so the stops fall on leaves as well as
    // branches, and both near the start and just before the root.
    for (size_t k = 1; k <= order.size(); k += 7) {
        SCOPED_TRACE(k);
        auto it = ContainerIteratorImpl::create(nullptr, root);
        // getCurrent is called on the implementation class, hence the cast from the interface
        // pointer that create returns.
        auto *impl = static_cast<ContainerIteratorImpl *>(it.get());
        for (size_t i = 0; i < k; ++i) ASSERT_EQ(it->next()->getKind(), order[i]);
        // The current container is the one handed out last, not one the iterator may already have
        // read ahead to.
        EXPECT_EQ(impl->getCurrent()->getKind(), order[k - 1]);
        std::vector<uint32_t> back;
        // The size test bounds the loop: an iterator that never reports its front leaves after one
        // entry more than the tree has, and the comparison below fails.
        for (ContentNodePtr node = it->previous(); !node->isNull() && back.size() <= order.size(); node = it->previous())
            back.push_back(node->getKind());
        // Expects order[k - 2] down to order[0], the container at the stop itself being left out.
        // For k = 8 that is seven entries, from order[6] back; for k = 1 the range is empty.
        EXPECT_EQ(back, std::vector<uint32_t>(order.rend() - static_cast<std::ptrdiff_t>(k - 1), order.rend()));
        // Stepping back past the first container leaves no current one.
        EXPECT_EQ(impl->getCurrent(), nullptr);

        auto again = ContainerIteratorImpl::create(nullptr, root);
        for (size_t i = 0; i < k; ++i) again->next();
        // first() counts as handing out order[0], which is why the next() after it gives order[1].
        EXPECT_EQ(again->first()->getKind(), order[0]);
        EXPECT_EQ(again->next()->getKind(), order[1]);
        // Goes k steps on from order[1]. For k = 120 this runs past the end, so last() below is
        // also tried on a finished walk.
        for (size_t i = 0; i < k; ++i) again->next();
        EXPECT_EQ(again->last()->getKind(), 1u);
        EXPECT_TRUE(again->next()->isNull());
        // The failed next() before this does not move beyond the root: previous() gives the
        // container before the root, not the root again, and next() then returns to it.
        EXPECT_EQ(again->previous()->getKind(), order[order.size() - 2]);
        EXPECT_EQ(again->next()->getKind(), 1u);
    }
}

// Each container has one child, so the first next() has to go down 3999 levels before it can hand
// out anything, and each later step climbs one level.
TEST(ContainerIterator, DeepChainWalksWithoutRecursion)
{
    const uint32_t depth = 4000;
    auto root = std::make_shared<Node>(0, 1);
    Node *tip = root.get();
    for (uint32_t i = 1; i < depth; ++i) tip = tip->add(i, 2);
    auto it = ContainerIteratorImpl::create(nullptr, root);
    uint32_t count = 0;
    while (!it->next()->isNull()) ++count;
    EXPECT_EQ(count, depth);
    EXPECT_EQ(it->last()->getKind(), 1u);
    count = 0;
    while (!it->previous()->isNull()) ++count;
    // One fewer than the forward count, because last() already stands on the root.
    EXPECT_EQ(count, depth - 1);
}

TEST(ContainerIterator, CorruptCycleEnds)
{
    auto root = std::make_shared<Node>(1, 1);
    Node *loop = root->add(2, 2);
    // The container becomes its own child while its parent link still leads to the root, so a
    // plain descent would never reach a leaf.
    loop->pushRaw(loop);
    auto it = ContainerIteratorImpl::create(nullptr, root);
    // Kind 99 does not occur, so the search can return only when the iterator itself gives up. The
    // same holds for the backward search below.
    EXPECT_TRUE(it->nextOfKind(99)->isNull());
    it->last();
    EXPECT_TRUE(it->previousOfKind(99)->isNull());
    // The cycle is undone before root goes out of scope, so that the tree is no longer cyclic when
    // it is destroyed.
    loop->releaseChildren();
}

class ContentNodeTest : public quor_test::PropertyTest {};

TEST_F(ContentNodeTest, DetachedNodeAnswersNeutrally)
{
    // No container and an expired owner: the node is detached from the start, and each getter has
    // to give a neutral value rather than touch a container.
    ContentNodePtr node = ContentNodeImpl::create(nullptr, std::weak_ptr<const void>());
    EXPECT_TRUE(node->isNull());
    EXPECT_EQ(node->getKind(), 13u);
    quor::Rectangle bounds = node->getBorderBounds();
    EXPECT_EQ(bounds.x + bounds.y + bounds.width + bounds.height, 0.0f);
    const float *m = node->getTransform();
    // The transform is four floats, the identity here.
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_TRUE(node->getLinks().empty());
    // The list is returned by reference, so even the empty one must be the same object on each
    // call.
    EXPECT_EQ(&node->getLinks(), &node->getLinks());
    EXPECT_FALSE(node->getParent());
    EXPECT_EQ(node->getChildCount(), 0);
    EXPECT_FALSE(node->getChild(0));
    EXPECT_EQ(node->getId(), 0);
    EXPECT_FALSE(node->hasZoomInAction());
    EXPECT_FALSE(node->isVirtualPanelEnabled());
    EXPECT_FALSE(node->isUserFlagSet());
    EXPECT_FALSE(node->getImageData());
    EXPECT_FALSE(node->getPropertyList());
    EXPECT_FALSE(node->getStructure());
}

TEST_F(ContentNodeTest, ChildrenParentAndBounds)
{
    Sample s;
    ContentNodePtr root = ContentNodeImpl::create(s.root);
    EXPECT_EQ(root->getChildCount(), 2);
    EXPECT_EQ(root->getChild(1)->getKind(), 20u);
    // An index at or past the child count gives a null pointer, whereas a negative one throws. The
    // two cases differ, and callers that loop until null depend on the first.
    EXPECT_FALSE(root->getChild(2));
    // The exception is caught by hand because its text is compared too, not just its type.
    try {
        root->getChild(-1);
        FAIL() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_FALSE(root->getParent());
    // Goes down from R to A and A2 and back up, so the parent of a node reached through getChild
    // is A, kind 10.
    EXPECT_EQ(root->getChild(0)->getChild(1)->getParent()->getKind(), 10u);
    s.a->setOwnMatrix(2, 0, 0, 3);
    const float *m = root->getChild(0)->getTransform();
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{2, 0, 0, 3}));
    EXPECT_FALSE(root->getImageData());  // not an image
}

TEST_F(ContentNodeTest, NodeOutlivingItsTreeIsDetached)
{
    ContentNodePtr child;
    {
        Sample s;
        // The root's node is a temporary and is gone after this statement; the child node must not
        // depend on it.
        child = ContentNodeImpl::create(s.root)->getChild(0);
        auto it = ContainerIteratorImpl::create(nullptr, s.root);
        ContentNodePtr fromIterator = it->next();
        // Drops the sample's own reference, so the iterator is now the one owner of the tree. From
        // it.reset() on, the plain pointers in s dangle and must not be used.
        s.root.reset();
        EXPECT_EQ(fromIterator->getKind(), 11u);  // the iterator keeps the tree alive
        EXPECT_EQ(child->getKind(), 10u);
        it.reset();
        EXPECT_TRUE(fromIterator->isNull());
    }
    EXPECT_TRUE(child->isNull());
    EXPECT_EQ(child->getKind(), 13u);
    EXPECT_EQ(child->getChildCount(), 0);
    // Setting a flag on a detached node is ignored without an error, and reading it back still
    // gives false.
    child->setUserFlag(true);
    EXPECT_FALSE(child->isUserFlagSet());
}

TEST_F(ContentNodeTest, ContainersHandOutNodesAndWalksThatKeepToTheirPage)
{
    ContentNodePtr kept;
    std::shared_ptr<quor::ContainerIterator> walk;
    {
        auto page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        Container *a = TreeBuilder::add<TestContainer>(page.get(), {}, 10u);
        TreeBuilder::add<TestContainer>(a, {}, 11u);
        TreeBuilder::add<TestContainer>(a, {}, 12u);
        TreeBuilder::add<TestContainer>(page.get(), {}, 20u);
        kept = a->createContentNode();
        EXPECT_EQ(kept->getKind(), 10u);
        EXPECT_EQ(kept->getChildCount(), 2);
        // The iterator starts at a, so it gives 11, 12 and then 10, and never the sibling of kind
        // 20.
        walk = a->createChildIterator();
        EXPECT_EQ(walk->next()->getKind(), 11u);
        // The root's walk is the page's own.
        auto whole = page->createChildIterator();
        EXPECT_EQ(whole->last()->getKind(), page->getKind());
    }
    // The walk holds the page; the lone node does not.
    EXPECT_EQ(walk->next()->getKind(), 12u);
    // The walk goes on where it stood when the local page pointer was released, and kept still
    // answers because the walk owns the page.
    EXPECT_EQ(walk->next()->getKind(), 10u);
    EXPECT_EQ(kept->getKind(), 10u);
    // The last owner goes here, which turns kept into a detached node.
    walk.reset();
    EXPECT_TRUE(kept->isNull());
    EXPECT_EQ(kept->getKind(), 13u);
    EXPECT_EQ(kept->getChildCount(), 0);
    EXPECT_FALSE(kept->getChild(0));
    EXPECT_FALSE(kept->getParent());

    // Outside a page held by a shared pointer there is nothing to keep to.
    Sample bare;
    // Sample's root is held by a shared pointer but is no page, so a finds nothing to attach its
    // node to. The iterator is still a valid object and is simply empty.
    EXPECT_TRUE(bare.a->createContentNode()->isNull());
    EXPECT_TRUE(bare.a->createChildIterator()->next()->isNull());
    // The opposite case: a real page, but on the stack, with no shared pointer that a node could
    // watch.
    quor::RenderDocPage unheld(TreeBuilder::list());
    EXPECT_TRUE(unheld.createContentNode()->isNull());
}

// A container answering the kind it is given.
class KindBox : public Container {
public:
    explicit KindBox(uint32_t kind) : Container(quor::RenderPropertyListPtr()), m_kind(kind) {}
    uint32_t getKind() const override { return m_kind; }

private:
    uint32_t m_kind;
};

TEST_F(ContentNodeTest, TextAndListItemNodesHandOutWordIterators)
{
    std::shared_ptr<Container> root(TreeBuilder::add(nullptr));
    struct Case {
        uint32_t kind;
        bool iterates;
    };
    // Kinds 9 and 7 give a word iterator; the other three have to give a null pointer even though
    // their box holds a text line just the same.
    const Case cases[] = {{9, true}, {7, true}, {10, false}, {0, false}, {5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Container *box = new KindBox(c.kind);
        root->addChild(box);
        // A line without a paragraph holds no word.
        box->addChild(new quor::TextLine());
        // The second argument is the owner the node watches: box is a plain pointer, and the node
        // is attached only while root lives.
        std::shared_ptr<quor::TextIterator> words = ContentNodeImpl::create(box, root)->createTextIterator();
        EXPECT_EQ(static_cast<bool>(words), c.iterates);
        if (!words) continue;
        quor::TextWord word;
        // The iterator exists but finds no word in either direction, so an empty text is told
        // apart from a kind that has no words.
        EXPECT_FALSE(words->nextWord(&word));
        EXPECT_FALSE(words->previousWord(&word));
    }
    EXPECT_FALSE(ContentNodeImpl::create(nullptr, std::weak_ptr<const void>())->createTextIterator());
}

TEST_F(ContentNodeTest, ZoomInActionAndVirtualPanel)
{
    // Builds the nested form the query has to look through: the activate property holds a vector,
    // its entry is a property list, and that list has the action zoom_in.
    quorsdk::SharedPtr<quorsdk::__PropertyList> action = quorsdk::__PropertyList::create(nullptr);
    action->setProperty(quorsdk::kSym_action, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_zoom_in), false);
    quorsdk::PropertyVector entries;
    entries.push_back(quorsdk::PropertyValue::makePropertyList(action));
    std::shared_ptr<Container> root(TreeBuilder::add(nullptr));
    Container *zoom = TreeBuilder::add(root.get(), {{quorsdk::kSym_activate, quorsdk::PropertyValue::makeVector(entries)},
                                                     {quorsdk::kSym_virtual_panel, TreeBuilder::symbol(quorsdk::kSym_enabled)}});
    Container *plain = TreeBuilder::add(root.get());
    EXPECT_TRUE(ContentNodeImpl::create(zoom, root)->hasZoomInAction());
    EXPECT_TRUE(ContentNodeImpl::create(zoom, root)->isVirtualPanelEnabled());
    EXPECT_FALSE(ContentNodeImpl::create(plain, root)->hasZoomInAction());
    EXPECT_FALSE(ContentNodeImpl::create(plain, root)->isVirtualPanelEnabled());
    EXPECT_TRUE(ContentNodeImpl::create(zoom, root)->getPropertyList());
}

// A book whose content holds the properties of one resource.
class ResourceContent : public quorsdk::IBookContent {
public:
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &, quorsdk::SymbolID) override { return 2; }
    int getResourceProperties(quorsdk::SharedPtr<quorsdk::__PropertyList> &out, quorsdk::SymbolID id) override
    {
        // A nonzero result means failure, and out is then left as it was.
        if (id != kResource) return 2;
        out = properties;
        return 0;
    }
    // Anchor 77 is at element 500 and asks for a confirmation, anchor 79 resolves to
    // element 0; every other id fails.
    int getAnchor(uint32_t anchorId, quorsdk::AnchorRecord *out) override
    {
        // Counted before the id is checked, so failed lookups count as well. The link test uses
        // this to show that a list of links is not built twice.
        ++anchorLookups;
        if ((anchorId != 77 && anchorId != 79) || !out) return 2;
        out->position.elementId = anchorId == 77 ? 500 : 0;
        // A new list for each call, so a caller that changes it does not affect later lookups.
        out->properties = quorsdk::__PropertyList::create(nullptr);
        out->properties->setProperty(quorsdk::kSym_link_confirm, quorsdk::PropertyValue::setInteger(1, 0), false);
        return 0;
    }
    static constexpr quorsdk::SymbolID kResource = static_cast<quorsdk::SymbolID>(700);
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = quorsdk::__PropertyList::create(nullptr);
    int anchorLookups = 0;
};

class ResourceBook : public quorsdk::IDigitalBook {
public:
    // Refuses with a nonzero code: this book offers content and no storage.
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 15; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return 0;
    }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    quorsdk::SharedPtr<ResourceContent> content{new ResourceContent};
};

TEST_F(ContentNodeTest, ImageDataFallsBackToTheResourceSize)
{
    ResourceBook book;
    // A fixed width of 0 counts as unset, so the width comes from resource_width, 640. The fixed
    // height of 480 is used as it is, and no resource height is given.
    book.content->properties->setProperty(quorsdk::kSym_fixed_width, quorsdk::PropertyValue::setInteger(0, quorsdk::kUnitNone), false);
    book.content->properties->setProperty(quorsdk::kSym_resource_width, quorsdk::PropertyValue::setInteger(640, quorsdk::kUnitNone), false);
    book.content->properties->setProperty(quorsdk::kSym_fixed_height, quorsdk::PropertyValue::setInteger(480, quorsdk::kUnitNone), false);
    auto page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
    // The page gets a plain pointer. The book is declared first and so outlives the page.
    page->setBook(&book);
    Container *image = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(ResourceContent::kResource)}}, 2u);
    image->setId(42);
    // Symbol 701 is not the one resource the book knows, so the lookup fails and there is no image
    // data.
    Container *missing = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(701)}}, 2u);
    // Names the good resource but has kind 9, which shows that the kind decides before the
    // resource matters.
    Container *text = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(ResourceContent::kResource)}}, 9u);

    std::shared_ptr<const quor::ImageData> data = ContentNodeImpl::create(image, page)->getImageData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width, 640.0);
    EXPECT_EQ(data->height, 480.0);
    EXPECT_EQ(data->containerId, 42u);
    EXPECT_EQ(data->resourceName, ResourceContent::kResource);
    EXPECT_FALSE(ContentNodeImpl::create(missing, page)->getImageData());
    EXPECT_FALSE(ContentNodeImpl::create(text, page)->getImageData());
    // The same image that gave data above gives none once its page has no book to resolve the
    // resource.
    page->setBook(nullptr);
    EXPECT_FALSE(ContentNodeImpl::create(image, page)->getImageData());
}

// Links of content nodes: linked runs of a text's lines and linked plug-in frames point at
// the anchors the book resolves; what does not resolve gives no link.
struct LinkFixture : quor_test::PropertyTest {
    void SetUp() override
    {
        PropertyTest::SetUp();
        page->setBook(&book);
    }
    // Declared before page, so it is destroyed after it; the page holds a plain pointer to the
    // book from SetUp on.
    ResourceBook book;
    std::shared_ptr<quor::RenderDocPage> page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
};

TEST_F(LinkFixture, APluginFrameLinksToTheAnchorAndAnUnresolvableOneGivesNoLink)
{
    // Four cases: an anchor that resolves, one that does not, a frame without link_to, and a good
    // link_to on kind 0, which is no plug-in frame.
    TestContainer *linked = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(77)},
                                                          {quorsdk::kSym_up_image, TreeBuilder::symbol(90)}}, 5u);
    TestContainer *lost = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(78)}}, 5u);
    TestContainer *bare = TreeBuilder::add(page.get(), {}, 5u);
    TestContainer *plain = TreeBuilder::add(page.get(), {{quorsdk::kSym_link_to, TreeBuilder::symbol(77)}}, 0u);
    linked->setId(31);
    linked->setOffsets(4, 6);
    linked->setContentSize(40, 20);

    quor::ContentNodePtr node = ContentNodeImpl::create(linked, page);
    const std::vector<quor::ContentLink> &links = node->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target.elementId, 500u);
    // A frame has no text range, so the link both starts and ends at the container's own id. Its
    // rectangle is the frame's offsets and content size.
    EXPECT_EQ(links[0].start.elementId, 31u);
    EXPECT_EQ(links[0].end.elementId, 31u);
    EXPECT_EQ(links[0].rect.x, 4);
    EXPECT_EQ(links[0].rect.y, 6);
    EXPECT_EQ(links[0].rect.width, 40);
    EXPECT_EQ(links[0].rect.height, 20);
    // This comes from the property list the anchor lookup returns, while the up image below is
    // read from the frame. An image that is not set is 0.
    EXPECT_TRUE(links[0].confirm);
    EXPECT_FALSE(links[0].useExternalApp);
    EXPECT_TRUE(links[0].uri.empty());
    EXPECT_EQ(links[0].upImage, 90u);
    EXPECT_EQ(links[0].downImage, 0u);
    // Taken after the first getLinks, so that the second call must neither build a new list nor
    // ask the book again.
    const int lookups = book.content->anchorLookups;
    EXPECT_EQ(&node->getLinks(), &links);  // built once
    EXPECT_EQ(book.content->anchorLookups, lookups);

    EXPECT_TRUE(ContentNodeImpl::create(lost, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(bare, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(plain, page)->getLinks().empty());
    EXPECT_TRUE(ContentNodeImpl::create(nullptr, page)->getLinks().empty());
    page->setBook(nullptr);
    EXPECT_TRUE(ContentNodeImpl::create(linked, page)->getLinks().empty());
}

// Two lines of ten characters, five units a glyph, each run 8 up and 2 down; runs 0-3 plain, 4-13 linked to anchor
// 77, 14-16 to anchor 78 (unresolvable), 17-19 to anchor 79 (element 0).
TEST_F(LinkFixture, ALinkedRunGivesOneLinkOnEachLineItCrosses)
{
    TestContainer *text = TreeBuilder::add(page.get(), {}, 9u);
    text->setOffsets(100, 50);
    // Needs neither structure nor layout state here, since characters, glyphs and runs are filled
    // in by hand. Both lines share this one paragraph and differ in the range of characters they
    // cover.
    auto paragraph = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(),
                                                               std::shared_ptr<quor::__LayoutState>());
    quor::TextLayout &layout = paragraph->getLayout();
    for (int32_t i = 0; i < 20; ++i) {
        quor::CharRecord c;
        c.codePoint = 'a';
        c.glyphIndex = i;
        layout.chars().push_back(c);
        quor::GlyphRecord g;
        // The position restarts with each line: character 4 is at 20, character 10 at 0 again.
        g.x = 5.0f * (i % 10);  // placed in its line
        g.advance = 5;
        g.charIndex = i;
        layout.glyphs().push_back(g);
    }
    layout.setGlyphCount(20);
    auto linkedTo = [](uint32_t anchor) { return TreeBuilder::list({{quorsdk::kSym_link_to, TreeBuilder::symbol(anchor)}}); };
    // Both ends of a run are inclusive, so this one covers four characters.
    layout.runs().emplace_back(TreeBuilder::list(), 0, 3);
    // The link is set on the run style's parent.
    quor::RenderPropertyListPtr child = TreeBuilder::list();
    child->setParent(linkedTo(77));
    layout.runs().emplace_back(child, 4, 13);
    layout.runs().emplace_back(linkedTo(78), 14, 16);
    // The lookup of anchor 79 succeeds, but a target of element 0 is no place to go, so the run
    // gives no link.
    layout.runs().emplace_back(linkedTo(79), 17, 19);
    for (quor::TextRun &run : layout.runs()) {
        run.ascent = 8;
        // Measured from the baseline and therefore negative below it: a run is 8 - (-2) = 10 high.
        run.descent = -2;
    }
    for (int line = 0; line < 2; ++line) {
        quor::TextLine *made = TreeBuilder::add<quor::TextLine>(text);
        made->setId(static_cast<uint32_t>(60 + line));
        made->firstCharIndex = line * 10;
        made->lastCharIndex = line * 10 + 9;
        made->paragraph = paragraph;
        made->setOffsets(0, static_cast<float>(line * 12));
        made->setContentSize(50, 12);
    }

    TreeBuilder::add<TestContainer>(text, {}, 10u);  // a line of kind 10 that is no text line
    quor::ContentNodePtr node = ContentNodeImpl::create(text, page);
    const std::vector<quor::ContentLink> &links = node->getLinks();
    ASSERT_EQ(links.size(), 2u);
    // The run starts at 100 + 4 * 5 = 120 on the first line and is 6 * 5 = 30 wide; on the second
    // it starts at 100 and is 4 * 5 = 20 wide. The lines are 12 high and the run 10, and the 2
    // units left over lie above it: y is 50 + 2 = 52 and 50 + 12 + 2 = 64.
    struct Expected {
        uint32_t line;
        uint32_t first, last;
        float x, y, width;
    } expected[] = {{60, 4, 9, 120, 52, 30}, {61, 10, 13, 100, 64, 20}};
    for (size_t i = 0; i < 2; ++i) {
        const quor::ContentLink &link = links[i];
        EXPECT_EQ(link.start.elementId, expected[i].line);
        EXPECT_EQ(link.end.elementId, expected[i].line);
        // Characters are counted within the paragraph, not the line, so the second link starts at
        // 10 rather than 0. The last index is inclusive.
        EXPECT_EQ(link.start.value.tagged.first, expected[i].first);
        EXPECT_EQ(link.end.value.tagged.first, expected[i].last);
        EXPECT_EQ(link.target.elementId, 500u);
        EXPECT_FLOAT_EQ(link.rect.x, expected[i].x);
        EXPECT_FLOAT_EQ(link.rect.y, expected[i].y);
        EXPECT_FLOAT_EQ(link.rect.width, expected[i].width);
        // The height is that of the run, not the 12 of the line.
        EXPECT_FLOAT_EQ(link.rect.height, 10);
    }
}

}  // namespace
