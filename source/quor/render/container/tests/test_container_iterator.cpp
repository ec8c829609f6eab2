// Content nodes over containers and the post-order container iterator.
#include <stdexcept>

#include <gtest/gtest.h>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "render/container/ContainerIterator.h"
#include "render/container/ContentNode.h"
#include "render/container/RenderDocPage.h"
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
    explicit Node(uint32_t id, uint32_t kind = 0) : m_kind(kind) { setId(id); }
    uint32_t getKind() const override { return m_kind; }
    Node *add(uint32_t id, uint32_t kind = 0)
    {
        Node *child = new Node(id, kind);
        m_children.push_back(child);
        child->m_parent = this;
        return child;
    }
    void pushRaw(Container *child) { m_children.push_back(child); }
    void releaseChildren() { m_children.clear(); }

private:
    uint32_t m_kind;
};

// R{A{A1,A2},B}, kinds carry the names: R 100, A 10, A1 11, A2 12, B 20.
struct Sample {
    std::shared_ptr<Node> root = std::make_shared<Node>(1, 100);
    Node *a = root->add(2, 10);
    Node *a1 = a->add(3, 11);
    Node *a2 = a->add(4, 12);
    Node *b = root->add(5, 20);
};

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
    EXPECT_EQ(walk(*it, true), (std::vector<uint32_t>{11, 12, 10, 20, 100}));
    ContentNodePtr after = it->next();
    EXPECT_TRUE(after->isNull());
    EXPECT_EQ(after->getKind(), 13u);
}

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
    EXPECT_TRUE(it->next()->isNull());
    EXPECT_EQ(r->getKind(), 100u);
}

TEST(ContainerIterator, PreviousFromTheRootRetracesTheWalk)
{
    Sample s;
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(it->last()->getKind(), 100u);
    it->next();  // starts the walk on the first container
    it->last();
    EXPECT_EQ(walk(*it, false), (std::vector<uint32_t>{20, 10, 12, 11}));
}

TEST(ContainerIterator, InvisibleSubtreesAreSkipped)
{
    Sample s;
    s.a->setFlag(Container::kVisible, false);
    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(walk(*it, true), (std::vector<uint32_t>{20, 100}));
    // first descends through visible children only, as the walk does.
    EXPECT_EQ(it->first()->getKind(), 20u);
    s.a->setFlag(Container::kVisible, true);
    s.a1->setFlag(Container::kVisible, false);
    auto again = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(walk(*again, true), (std::vector<uint32_t>{12, 10, 20, 100}));
}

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
    auto sub = ContainerIteratorImpl::create(s.a, s.root);
    EXPECT_EQ(walk(*sub, true), (std::vector<uint32_t>{11, 12, 10}));

    auto it = ContainerIteratorImpl::create(nullptr, s.root);
    EXPECT_EQ(it->nextOfKind(20)->getKind(), 20u);
    EXPECT_TRUE(it->nextOfKind(77)->isNull());
    EXPECT_TRUE(it->next()->isNull());  // the walk stays at its end
    EXPECT_EQ(it->first()->getKind(), 11u);

    auto empty = ContainerIteratorImpl::create(nullptr, std::shared_ptr<Container>());
    EXPECT_TRUE(empty->next()->isNull());
    EXPECT_TRUE(empty->previous()->isNull());
    EXPECT_TRUE(empty->first()->isNull());
    EXPECT_TRUE(empty->last()->isNull());
}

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
    EXPECT_EQ(count, depth - 1);
}

TEST(ContainerIterator, CorruptCycleEnds)
{
    auto root = std::make_shared<Node>(1, 1);
    Node *loop = root->add(2, 2);
    loop->pushRaw(loop);
    auto it = ContainerIteratorImpl::create(nullptr, root);
    EXPECT_TRUE(it->nextOfKind(99)->isNull());
    it->last();
    EXPECT_TRUE(it->previousOfKind(99)->isNull());
    loop->releaseChildren();
}

class ContentNodeTest : public quor_test::PropertyTest {};

TEST_F(ContentNodeTest, DetachedNodeAnswersNeutrally)
{
    ContentNodePtr node = ContentNodeImpl::create(nullptr, std::weak_ptr<const void>());
    EXPECT_TRUE(node->isNull());
    EXPECT_EQ(node->getKind(), 13u);
    quor::Rectangle bounds = node->getBorderBounds();
    EXPECT_EQ(bounds.x + bounds.y + bounds.width + bounds.height, 0.0f);
    const float *m = node->getTransform();
    EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_TRUE(node->getLinks().empty());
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
    EXPECT_FALSE(root->getChild(2));
    try {
        root->getChild(-1);
        FAIL() << "no exception";
    } catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_FALSE(root->getParent());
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
        child = ContentNodeImpl::create(s.root)->getChild(0);
        auto it = ContainerIteratorImpl::create(nullptr, s.root);
        ContentNodePtr fromIterator = it->next();
        s.root.reset();
        EXPECT_EQ(fromIterator->getKind(), 11u);  // the iterator keeps the tree alive
        EXPECT_EQ(child->getKind(), 10u);
        it.reset();
        EXPECT_TRUE(fromIterator->isNull());
    }
    EXPECT_TRUE(child->isNull());
    EXPECT_EQ(child->getKind(), 13u);
    EXPECT_EQ(child->getChildCount(), 0);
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
        walk = a->createChildIterator();
        EXPECT_EQ(walk->next()->getKind(), 11u);
        // The root's walk is the page's own.
        auto whole = page->createChildIterator();
        EXPECT_EQ(whole->last()->getKind(), page->getKind());
    }
    // The walk holds the page; the lone node does not.
    EXPECT_EQ(walk->next()->getKind(), 12u);
    EXPECT_EQ(walk->next()->getKind(), 10u);
    EXPECT_EQ(kept->getKind(), 10u);
    walk.reset();
    EXPECT_TRUE(kept->isNull());
    EXPECT_EQ(kept->getKind(), 13u);
    EXPECT_EQ(kept->getChildCount(), 0);
    EXPECT_FALSE(kept->getChild(0));
    EXPECT_FALSE(kept->getParent());

    // Outside a page held by a shared pointer there is nothing to keep to.
    Sample bare;
    EXPECT_TRUE(bare.a->createContentNode()->isNull());
    EXPECT_TRUE(bare.a->createChildIterator()->next()->isNull());
    quor::RenderDocPage unheld(TreeBuilder::list());
    EXPECT_TRUE(unheld.createContentNode()->isNull());
}

TEST_F(ContentNodeTest, ZoomInActionAndVirtualPanel)
{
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
        if (id != kResource) return 2;
        out = properties;
        return 0;
    }
    static constexpr quorsdk::SymbolID kResource = static_cast<quorsdk::SymbolID>(700);
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = quorsdk::__PropertyList::create(nullptr);
};

class ResourceBook : public quorsdk::IDigitalBook {
public:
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
    book.content->properties->setProperty(quorsdk::kSym_fixed_width, quorsdk::PropertyValue::setInteger(0, quorsdk::kUnitNone), false);
    book.content->properties->setProperty(quorsdk::kSym_resource_width, quorsdk::PropertyValue::setInteger(640, quorsdk::kUnitNone), false);
    book.content->properties->setProperty(quorsdk::kSym_fixed_height, quorsdk::PropertyValue::setInteger(480, quorsdk::kUnitNone), false);
    auto page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
    page->setBook(&book);
    Container *image = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(ResourceContent::kResource)}}, 2u);
    image->setId(42);
    Container *missing = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(701)}}, 2u);
    Container *text = TreeBuilder::add<TestContainer>(page.get(), {{quorsdk::kSym_resource_name, TreeBuilder::symbol(ResourceContent::kResource)}}, 9u);

    std::shared_ptr<const quor::ImageData> data = ContentNodeImpl::create(image, page)->getImageData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width, 640.0);
    EXPECT_EQ(data->height, 480.0);
    EXPECT_EQ(data->containerId, 42u);
    EXPECT_EQ(data->resourceName, ResourceContent::kResource);
    EXPECT_FALSE(ContentNodeImpl::create(missing, page)->getImageData());
    EXPECT_FALSE(ContentNodeImpl::create(text, page)->getImageData());
    page->setBook(nullptr);
    EXPECT_FALSE(ContentNodeImpl::create(image, page)->getImageData());
}

}  // namespace
