#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Types/Buffer.h>
#include <Vesk/Types/NavigationControlNode.h>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "BookQuor.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "NavigationControlQuor.h"
#include "PositionQuor.h"
#include "Resource.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "TreeIteratorQuor.h"

using Vesk::Plugin::NavigationControlNodeQuor;
using Vesk::Plugin::NavigationControlQuor;
using Vesk::Plugin::TreeIteratorQuor;
using Vesk::Types::NavigationControlNode;
using Vesk::Types::TreeIterator;

namespace {

typedef boost::shared_ptr<TreeIterator> Iterator;
typedef NavigationControlNode::BufferList BufferList;

// Elements 10, 11 and 12 hold position ids 0-6, 7-9 and 10-11.
const char kPositions[] =
    "position_map::[{section_name:s1, contains:[10, 11, 12]}]\n"
    "position_id_map::[{pid:0, eid:10}, 7, 3, 2]\n";

// Chapter 1 (id 2) with Section 1.1 (id 2) and Section 1.2 (id 5) holding Deep (id 7);
// a group with only a portrait branch; Chapter 2 and Chapter 2b (both id 9); an entry
// without target.
const char kToc[] =
    "nav_unit::{nav_unit_name:ch1, representation:{label:\"Chapter 1\", enumeration:\"1\", designation:\"chapter\","
    " icon:img}, target_position:{id:10, offset:2}, entries:["
    "{representation:{label:\"Section 1.1\"}, target_position:{id:10, offset:2}},"
    " {representation:{label:\"Section 1.2\"}, target_position:{id:10, offset:5},"
    " entries:[{representation:{label:\"Deep\"}, target_position:{id:11, offset:0}}]}]}\n"
    "nav_unit::{nav_unit_name:ch2, representation:{label:\"Chapter 2\"}, target_position:{id:11, offset:2}}\n"
    "nav_unit::{nav_unit_name:ch2b, representation:{label:\"Chapter 2b\"}, target_position:{id:11, offset:2}}\n"
    "conditional_nav_group_unit::{nav_unit_name:g1, entry_set:[{orientation:portrait,"
    " entries:[{representation:{label:\"Portrait only\"}, target_position:{id:12, offset:0}}]}]}\n"
    "nav_container::{nav_container_name:toc1, nav_type:toc, entries:[ch1, g1, ch2, ch2b,"
    " {representation:{label:\"No target\"}}]}\n"
    "external_resource::{resource_name:img, location:\"icon.png\", format:png}\n"
    "external_resource::{resource_name:t1, location:\"t1.png\", format:png}\n"
    "external_resource::{resource_name:t2, location:\"t2.png\", format:png}\n"
    "external_resource::{resource_name:t3, location:\"t3.png\", format:png}\n"
    "external_resource::{resource_name:bad, location:\"missing.png\", format:png}\n";

const char kTocNavigation[] = "book_navigation::[{reading_order_name:default, nav_containers:[toc1]}]\n";

std::string thumbnail(const char *icon, int element, int offset)
{
    return std::string("{representation:{icon:") + icon + "}, target_position:{id:" + std::to_string(element) +
           ", offset:" + std::to_string(offset) + "}}";
}

std::string text(const Vesk::Types::Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.getData()), buffer.getSize());
}

// The bytes of each image of the list; "-" for an empty handle.
std::string texts(const BufferList &list)
{
    std::string out;
    for (const auto &buffer : list) out += (out.empty() ? "" : " ") + (buffer ? text(*buffer) : std::string("-"));
    return out;
}

std::string label(const Iterator &iterator)
{
    boost::shared_ptr<NavigationControlNode> node = iterator->getCurrentNode();
    return node ? node->getLabel() : "(none)";
}

// The labels below the current node, nested in brackets; the iterator comes back.
std::string outline(TreeIterator &iterator)
{
    std::string out;
    for (unsigned int i = 0; i < iterator.getChildCount(); ++i) {
        if (!iterator.moveToChild(i)) return out + " (lost)";
        out += (i ? " " : "") + iterator.getCurrentNode()->getLabel();
        if (iterator.getChildCount() > 0) out += "[" + outline(iterator) + "]";
        EXPECT_TRUE(iterator.moveToParent());
    }
    return out;
}

class NavigationControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        for (const char *name : {"icon", "t1", "t2", "t3"})
            ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file(std::string(name) + ".png"),
                                                     std::string("bytes of ") + name));
    }
    void TearDown() override
    {
        m_control.reset();
        m_book.reset();
        quorsdk::BookFactory::terminate();
    }

    // Opens the book and makes its table of contents through the framework book.
    bool open(const std::string &entities)
    {
        m_control.reset();
        m_book.reset();
        std::string path = m_dir.file("book.ion");
        if (!folimor_test::TempDir::write(path, "ZunaroDigitalBook\n" + std::string(kPositions) + entities) ||
            quorsdk::BookFactory::openTextBook(path.c_str(), m_book) != 0 || !m_book)
            return false;
        m_framework = Vesk::Plugin::BookQuor::create(m_book);
        m_control = m_framework->getNavigationControl();
        return bool(m_control);
    }
    Iterator at(int64_t shortPosition)
    {
        return m_control->getTreeIterator(Vesk::Plugin::PositionQuor(shortPosition, *m_book, 0, 0));
    }
    Iterator atNothing() { return m_control->getTreeIterator(Vesk::Types::Position()); }
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation()
    {
        quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> info;
        EXPECT_EQ(m_book->getBookNavigationInfo(info), 0);
        return info;
    }
    quorsdk::SharedPtr<quorsdk::IBookContent> content()
    {
        quorsdk::SharedPtr<quorsdk::IBookContent> out;
        EXPECT_EQ(m_book->getBookContent(out), 0);
        return out;
    }
    // Moves to the child with the label; false when there is none.
    static bool down(TreeIterator &iterator, const std::string &wanted)
    {
        for (unsigned int i = 0; i < iterator.getChildCount(); ++i) {
            if (!iterator.moveToChild(i)) return false;
            if (iterator.getCurrentNode()->getLabel() == wanted) return true;
            iterator.moveToParent();
        }
        return false;
    }

    folimor_test::TempDir m_dir{"folimor-adapter-toc"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    boost::shared_ptr<Vesk::Plugin::BookQuor> m_framework;
    boost::shared_ptr<Vesk::Core::NavigationControl> m_control;
};

TEST_F(NavigationControlTest, TheBookKeepsOneControlThatBuildsTheTocTree)
{
    ASSERT_TRUE(open(std::string(kToc) + kTocNavigation));
    EXPECT_EQ(m_framework->getNavigationControl(), m_control);
    EXPECT_FALSE(m_control->findNode(Vesk::Types::Position()));
    EXPECT_EQ(m_control->getState(), 0);

    Iterator iterator = atNothing();
    ASSERT_TRUE(iterator);
    // The group has no branch for null and adds nothing.
    EXPECT_EQ(outline(*iterator), "Chapter 1[Section 1.1 Section 1.2[Deep]] Chapter 2 Chapter 2b No target");
    EXPECT_FALSE(iterator->moveToChild(iterator->getChildCount()));
    EXPECT_EQ(label(iterator), "");

    // The root: no texts, position or image.
    boost::shared_ptr<NavigationControlNode> root = iterator->getCurrentNode();
    EXPECT_EQ(root->getLabel(), "");
    EXPECT_EQ(root->getEnumeration(), "");
    EXPECT_EQ(root->getDesignation(), "");
    EXPECT_FALSE(root->getPosition());
    EXPECT_FALSE(root->getIcon());
    EXPECT_TRUE(root->getPortraitThumbnails().empty());
    EXPECT_FALSE(iterator->moveToParent());

    ASSERT_TRUE(down(*iterator, "Chapter 1"));
    boost::shared_ptr<NavigationControlNode> chapter = iterator->getCurrentNode();
    EXPECT_EQ(chapter->getEnumeration(), "1");
    EXPECT_EQ(chapter->getDesignation(), "chapter");
    EXPECT_EQ(&chapter->getLabel(), &chapter->getLabel());
    ASSERT_TRUE(chapter->getPosition());
    EXPECT_EQ(chapter->getPosition(), chapter->getPosition());  // made once
    EXPECT_EQ(chapter->getPosition()->getShortPosition(), 2);
    EXPECT_EQ(chapter->getPosition()->getX(), 0.0);
    quorsdk::Position target = Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(
        Vesk::Types::Position(-1, chapter->getPosition()->getLongPosition(), 0, 0), *m_book);
    EXPECT_EQ(target.elementId, 10u);
    ASSERT_TRUE(chapter->getIcon());
    EXPECT_EQ(text(*chapter->getIcon()), "bytes of icon");
    EXPECT_EQ(chapter->getIcon(), chapter->getIcon());
    EXPECT_EQ(chapter->getExtraText1(), "");
    EXPECT_FALSE(chapter->getExtraFlag1());
    EXPECT_FALSE(chapter->getExtraBuffer1());

    ASSERT_TRUE(iterator->moveToParent());
    ASSERT_TRUE(down(*iterator, "No target"));
    EXPECT_EQ(iterator->getCurrentNode()->getEnumeration(), "");
    EXPECT_EQ(iterator->getCurrentNode()->getPosition()->getShortPosition(), -1);
    EXPECT_FALSE(iterator->getCurrentNode()->getIcon());

    // Two calls, two trees.
    EXPECT_NE(atNothing()->getCurrentNode(), atNothing()->getCurrentNode());
}

TEST_F(NavigationControlTest, TheIteratorStartsOnTheEntryThatHoldsThePosition)
{
    ASSERT_TRUE(open(std::string(kToc) + kTocNavigation));
    struct Case {
        int64_t shortPosition;
        const char *label;
    } cases[] = {
        {2, "Chapter 1"},  // the chapter owns the target it shares with its first section
        {3, "Chapter 1"},  // Section 1.1 holds it, and its target is the chapter's
        {5, "Section 1.2"}, {6, "Section 1.2"}, {8, "Deep"},
        {9, "Chapter 2b"},  // of two top-level entries with one target, the later
        {11, "No target"},  // past the last target the container answers its last entry
        {1, ""},  // before the first entry: the root
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shortPosition);
        Iterator iterator = at(c.shortPosition);
        EXPECT_EQ(label(iterator), c.label);
        // Back to the root it was made over.
        EXPECT_TRUE(iterator->moveToRoot());
        EXPECT_EQ(label(iterator), "");
        EXPECT_EQ(iterator->getChildCount(), 4u);
        EXPECT_TRUE(iterator->moveToRoot());
        EXPECT_EQ(iterator->getChildCount(), 4u);
    }
    // The invalid position leaves it on the root.
    EXPECT_EQ(label(atNothing()), "");

    // From the deep entry up to the top.
    Iterator deep = at(8);
    ASSERT_TRUE(deep->moveToParent());
    EXPECT_EQ(label(deep), "Section 1.2");
    ASSERT_TRUE(deep->moveToParent());
    EXPECT_EQ(label(deep), "Chapter 1");
    ASSERT_TRUE(deep->moveToParent());
    EXPECT_EQ(label(deep), "");
    EXPECT_FALSE(deep->moveToParent());
}

TEST_F(NavigationControlTest, MissingNavigationGivesARootWithoutChildren)
{
    const std::string books[] = {
        "",  // no navigation at all
        std::string(kToc),  // units but no reading order naming a container
        std::string(kToc) +
            "nav_container::{nav_container_name:th, nav_type:thumbnails, entries:[" + thumbnail("t1", 10, 2) + "]}\n"
            "book_navigation::[{reading_order_name:default, nav_containers:[th]}]\n",  // thumbnails only
    };
    for (const std::string &book : books) {
        SCOPED_TRACE(book);
        ASSERT_TRUE(open(book));
        for (const Iterator &iterator : {atNothing(), at(2)}) {
            EXPECT_EQ(iterator->getChildCount(), 0u);
            EXPECT_FALSE(iterator->moveToChild(0));
            EXPECT_FALSE(iterator->moveToParent());
            EXPECT_TRUE(iterator->moveToRoot());
            EXPECT_EQ(label(iterator), "");
        }
    }
}

TEST_F(NavigationControlTest, ThumbnailsAttachToTheEntryThatOwnsTheirTarget)
{
    // Plain: each thumbnail in both lists of its entry; one targets no entry, one cannot be read.
    ASSERT_TRUE(open(std::string(kToc) +
                     "nav_container::{nav_container_name:th, nav_type:thumbnails, entries:[" + thumbnail("t1", 10, 2) +
                     ", " + thumbnail("t2", 12, 1) + ", " + thumbnail("bad", 11, 2) + ", " + thumbnail("t3", 10, 2) +
                     "]}\n"
                     "book_navigation::[{reading_order_name:default, nav_containers:[toc1, th]}]\n"));
    Iterator iterator = at(2);
    ASSERT_EQ(label(iterator), "Chapter 1");
    boost::shared_ptr<NavigationControlNode> chapter = iterator->getCurrentNode();
    EXPECT_EQ(texts(chapter->getPortraitThumbnails()), "bytes of t1 bytes of t3");
    EXPECT_EQ(texts(chapter->getLandscapeThumbnails()), "bytes of t1 bytes of t3");
    EXPECT_EQ(chapter->getPortraitThumbnails().front(), chapter->getPortraitThumbnails().front());  // loaded once
    ASSERT_TRUE(iterator->moveToChild(0));
    EXPECT_EQ(label(iterator), "Section 1.1");
    EXPECT_TRUE(iterator->getCurrentNode()->getPortraitThumbnails().empty());
    Iterator later = at(9);
    ASSERT_EQ(label(later), "Chapter 2b");
    EXPECT_EQ(texts(later->getCurrentNode()->getPortraitThumbnails()), "-");
    EXPECT_EQ(texts(later->getCurrentNode()->getLandscapeThumbnails()), "-");
    ASSERT_TRUE(later->moveToRoot());
    ASSERT_TRUE(down(*later, "Chapter 2"));
    EXPECT_TRUE(later->getCurrentNode()->getPortraitThumbnails().empty());

    // Conditional: the thumbnails for both orientations first, then those of the list's own.
    ASSERT_TRUE(open(std::string(kToc) +
                     "conditional_nav_group_unit::{nav_unit_name:tg, entry_set:["
                     "{orientation:landscape, entries:[" + thumbnail("t1", 10, 2) + "]},"
                     " {orientation:portrait, entries:[" + thumbnail("t2", 10, 2) + "]},"
                     " {orientation:both, entries:[" + thumbnail("t3", 10, 2) + ", " + thumbnail("t1", 12, 0) + "]}]}\n"
                     "nav_container::{nav_container_name:th, nav_type:thumbnails, entries:[tg]}\n"
                     "book_navigation::[{reading_order_name:default, nav_containers:[toc1, th]}]\n"));
    chapter = at(2)->getCurrentNode();
    EXPECT_EQ(chapter->getLabel(), "Chapter 1");
    EXPECT_EQ(texts(chapter->getPortraitThumbnails()), "bytes of t3 bytes of t2");
    EXPECT_EQ(texts(chapter->getLandscapeThumbnails()), "bytes of t3 bytes of t1");
}

TEST_F(NavigationControlTest, AHandedOutNodeKeepsItsTreeAndNodesMadeOnTheFlyComeFromTheUnits)
{
    ASSERT_TRUE(open(std::string(kToc) + kTocNavigation));
    Iterator iterator = at(5);
    boost::shared_ptr<NavigationControlNodeQuor> section =
        boost::dynamic_pointer_cast<NavigationControlNodeQuor>(iterator->getCurrentNode());
    ASSERT_TRUE(section);
    ASSERT_EQ(section->getLabel(), "Section 1.2");
    NavigationControlNodeQuor::Handle chapter;
    section->getParent(chapter);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->getLabel(), "Chapter 1");
    EXPECT_EQ(section->getParent(), chapter);  // the built parent, not a new node
    EXPECT_EQ(chapter->getChild(1), section);
    ASSERT_TRUE(iterator->moveToRoot());
    boost::weak_ptr<NavigationControlNode> root = iterator->getCurrentNode();

    // The iterator let go, the section still holds the tree.
    iterator.reset();
    chapter.reset();
    EXPECT_FALSE(root.expired());
    EXPECT_EQ(section->getParent()->getLabel(), "Chapter 1");
    EXPECT_EQ(section->getParent()->getParent(), root.lock());
    NavigationControlNodeQuor::Unit unit = section->getUnit();
    section.reset();
    EXPECT_TRUE(root.expired());

    // A node of its own finds its parent and children through the units, anew at each call.
    NavigationControlNodeQuor::Handle alone =
        NavigationControlNodeQuor::create(content(), unit, quorsdk::SharedPtr<quorsdk::INavigationProvider>());
    NavigationControlNodeQuor::Handle madeUp = alone->getParent();
    ASSERT_TRUE(madeUp);
    EXPECT_EQ(madeUp->getLabel(), "Chapter 1");
    EXPECT_NE(madeUp, alone->getParent());
    EXPECT_EQ(madeUp->getChildCount(), 2u);
    NavigationControlNodeQuor::Handle child;
    madeUp->getChildAt(child, 1);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->getLabel(), "Section 1.2");
    EXPECT_EQ(child->getChildCount(), 1u);
    EXPECT_EQ(child->getChild(0)->getLabel(), "Deep");
    madeUp->getChildAt(child, 2);
    EXPECT_FALSE(child);
    EXPECT_FALSE(madeUp->getParent());  // a top-level unit has no parent unit

    // An iterator over such a node walks the units.
    TreeIteratorQuor walker(madeUp);
    EXPECT_EQ(outline(walker), "Section 1.1 Section 1.2[Deep]");
}

TEST_F(NavigationControlTest, SetCurrentNodeKeepsTheRoot)
{
    ASSERT_TRUE(open(std::string(kToc) + kTocNavigation));
    Iterator tree = at(8);
    ASSERT_EQ(label(tree), "Deep");
    TreeIteratorQuor::NodeHandle deep = boost::dynamic_pointer_cast<NavigationControlNodeQuor>(tree->getCurrentNode());
    ASSERT_TRUE(tree->moveToParent() && tree->moveToParent());
    TreeIteratorQuor::NodeHandle chapter =
        boost::dynamic_pointer_cast<NavigationControlNodeQuor>(tree->getCurrentNode());
    ASSERT_EQ(chapter->getLabel(), "Chapter 1");
    ASSERT_TRUE(tree->moveToParent());
    TreeIteratorQuor::NodeHandle top = boost::dynamic_pointer_cast<NavigationControlNodeQuor>(tree->getCurrentNode());

    TreeIteratorQuor iterator(chapter);
    iterator.setCurrentNode(TreeIteratorQuor::NodeHandle());  // changes nothing
    EXPECT_EQ(iterator.getCurrentNode(), chapter);
    iterator.setCurrentNode(deep);
    EXPECT_EQ(iterator.getCurrentNode(), deep);
    EXPECT_EQ(iterator.getChildCount(), 0u);
    EXPECT_FALSE(iterator.moveToChild(0));
    EXPECT_TRUE(iterator.moveToRoot());
    EXPECT_EQ(iterator.getCurrentNode(), chapter);  // its own root, not the top of the tree
    EXPECT_TRUE(iterator.moveToRoot());
    EXPECT_EQ(iterator.getCurrentNode(), chapter);
    EXPECT_TRUE(iterator.moveToParent());  // and it can climb above it
    EXPECT_EQ(iterator.getCurrentNode(), top);
    EXPECT_FALSE(iterator.moveToParent());
    EXPECT_EQ(iterator.getChildCount(), 4u);
    EXPECT_FALSE(iterator.moveToChild(4));
    EXPECT_EQ(iterator.getCurrentNode(), top);
}

TEST(TreeIteratorTest, OverANullNodeEveryMoveFails)
{
    TreeIteratorQuor iterator{TreeIteratorQuor::NodeHandle()};
    EXPECT_FALSE(iterator.moveToChild(0));
    EXPECT_FALSE(iterator.moveToParent());
    EXPECT_FALSE(iterator.moveToRoot());
    EXPECT_EQ(iterator.getChildCount(), 0u);
    EXPECT_FALSE(iterator.getCurrentNode());
    iterator.setCurrentNode(TreeIteratorQuor::NodeHandle());
    EXPECT_FALSE(iterator.getCurrentNode());
}

// Tables of contents made through the SDK's own operations, beyond what a book file can
// hold: very deep, cyclic and shared entries.
class BuiltTocTest : public testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        std::string path = m_dir.file("book.ion");
        ASSERT_TRUE(folimor_test::TempDir::write(path, "ZunaroDigitalBook\n"));
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), m_book), 0);
        ASSERT_EQ(m_book->getBookNavigationInfo(m_navigation), 0);
        ASSERT_EQ(m_book->getBookContent(m_content), 0);
        ASSERT_EQ(quorsdk::__NavigationContainer::create(m_book.get(), quorsdk::kSym_toc, m_toc), 0);
        quorsdk::SharedPtr<quorsdk::INavigationProvider> provider;
        ASSERT_EQ(m_navigation->getNavigationProvider(provider, quorsdk::kSym_default), 0);
        ASSERT_EQ(provider->addNavigationContainer(quorsdk::SharedPtr<quorsdk::INavigationContainer>(m_toc)), 0);
    }
    void TearDown() override
    {
        // Links are cut one unit at a time: no release runs down a long chain or a cycle.
        for (const auto &unit : m_units) unit->removeAllChildren();
        m_units.clear();
        m_toc.reset();
        m_content.reset();
        m_navigation.reset();
        m_book.reset();
        quorsdk::BookFactory::terminate();
    }
    quorsdk::SharedPtr<quorsdk::__NavigationUnit> unit()
    {
        m_units.push_back(quorsdk::SharedPtr<quorsdk::__NavigationUnit>(new quorsdk::__NavigationUnit(m_book.get())));
        return m_units.back();
    }
    static void link(const quorsdk::SharedPtr<quorsdk::__NavigationUnit> &parent,
                     const quorsdk::SharedPtr<quorsdk::__NavigationUnit> &child)
    {
        ASSERT_EQ(parent->insertChild(quorsdk::SharedPtr<quorsdk::INavigationUnit>(child), 0xFFFFFFFFu), 0);
    }
    void top(const quorsdk::SharedPtr<quorsdk::__NavigationUnit> &unit)
    {
        ASSERT_EQ(m_toc->insertNavigationUnit(quorsdk::SharedPtr<quorsdk::INavigationUnit>(unit), 0xFFFFFFFFu), 0);
    }
    Iterator tree()
    {
        NavigationControlQuor control(m_navigation, m_content);
        return control.getTreeIterator(Vesk::Types::Position());
    }
    // How many times the first child can be entered from the root.
    static int depthOfFirstChildren(TreeIterator &iterator)
    {
        int depth = 0;
        while (iterator.moveToChild(0)) ++depth;
        return depth;
    }
    // Nodes below the current one, counted without recursion on the iterator's own moves.
    static size_t countBelow(TreeIterator &iterator)
    {
        size_t count = 0;
        std::vector<unsigned int> next{0};
        while (!next.empty()) {
            if (next.back() < iterator.getChildCount()) {
                EXPECT_TRUE(iterator.moveToChild(next.back()++));
                ++count;
                next.push_back(0);
            } else {
                next.pop_back();
                if (!next.empty()) {
                    EXPECT_TRUE(iterator.moveToParent());
                }
            }
        }
        return count;
    }

    folimor_test::TempDir m_dir{"folimor-adapter-builttoc"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> m_navigation;
    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::SharedPtr<quorsdk::__NavigationContainer> m_toc;
    std::vector<quorsdk::SharedPtr<quorsdk::__NavigationUnit>> m_units;
};

TEST_F(BuiltTocTest, AVeryDeepTocStopsAtTheNestingLimit)
{
    quorsdk::SharedPtr<quorsdk::__NavigationUnit> parent = unit();
    top(parent);
    for (int i = 1; i < 10000; ++i) {
        quorsdk::SharedPtr<quorsdk::__NavigationUnit> child = unit();
        link(parent, child);
        parent = child;
    }
    Iterator iterator = tree();
    EXPECT_EQ(depthOfFirstChildren(*iterator), NavigationControlQuor::kMaxDepth);
    // The last entry kept answers no children, though its unit has one.
    EXPECT_EQ(iterator->getChildCount(), 0u);
    EXPECT_FALSE(iterator->moveToChild(0));
    ASSERT_TRUE(iterator->moveToRoot());
    EXPECT_EQ(countBelow(*iterator), size_t(NavigationControlQuor::kMaxDepth));
}

TEST_F(BuiltTocTest, ACycleEndsWhereAUnitComesBackOnItsOwnPath)
{
    // a -> b -> a, and c -> c.
    quorsdk::SharedPtr<quorsdk::__NavigationUnit> a = unit(), b = unit(), c = unit();
    top(a);
    top(c);
    link(a, b);
    link(b, a);
    link(c, c);
    Iterator iterator = tree();
    ASSERT_TRUE(iterator->moveToChild(0));
    EXPECT_EQ(depthOfFirstChildren(*iterator), 2);  // b, then a again without children
    ASSERT_TRUE(iterator->moveToRoot());
    ASSERT_TRUE(iterator->moveToChild(1));
    EXPECT_EQ(depthOfFirstChildren(*iterator), 1);
    ASSERT_TRUE(iterator->moveToRoot());
    EXPECT_EQ(countBelow(*iterator), 5u);
}

TEST_F(BuiltTocTest, SharedUnitsAppearAtEveryPlaceWithinTheNodeBudget)
{
    // One unit named twice keeps its children at both places.
    quorsdk::SharedPtr<quorsdk::__NavigationUnit> shared = unit(), leaf = unit();
    link(shared, leaf);
    top(shared);
    top(shared);
    EXPECT_EQ(countBelow(*tree()), 4u);

    // Twenty levels of units that each name the next one twice: a million places.
    quorsdk::SharedPtr<quorsdk::__NavigationUnit> level = unit();
    top(level);
    for (int i = 0; i < 20; ++i) {
        quorsdk::SharedPtr<quorsdk::__NavigationUnit> next = unit();
        link(level, next);
        link(level, next);
        level = next;
    }
    Iterator iterator = tree();
    EXPECT_EQ(countBelow(*iterator), NavigationControlQuor::kMaxNodes);
}

// Content whose one resource streams a given number of bytes while claiming a given size.
class StreamedContent : public quorsdk::IBookContent {
public:
    class Stream : public quorsdk::__ISimpleIStream {
    public:
        Stream(int64_t claimed, std::string bytes) : m_claimed(claimed), m_bytes(bytes) {}
        int read(void *buffer, int length) override
        {
            int n = std::min<int>(length, static_cast<int>(m_bytes.size() - m_at));
            n = std::min(n, 3);  // a few bytes a call
            std::memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(n));
            m_at += static_cast<size_t>(n);
            return n;
        }
        bool isValid() override { return true; }
        bool seek(int64_t) override { return false; }
        int64_t tell() override { return static_cast<int64_t>(m_at); }
        int64_t getSize() override { return m_claimed; }

    private:
        int64_t m_claimed;
        std::string m_bytes;
        size_t m_at = 0;
    };
    class StreamedResource : public quorsdk::Resource {
    public:
        StreamedResource(quorsdk::IDigitalBook *book, int64_t claimed, std::string bytes)
            : Resource(quorsdk::SharedPtr<quorsdk::__PropertyList>(), book), m_claimed(claimed), m_bytes(bytes)
        {
        }
        int getContentStream(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &out) override
        {
            ++streams;
            if (m_claimed == -2) return 5;
            out = quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(new Stream(m_claimed, m_bytes));
            return 0;
        }
        int streams = 0;

    private:
        int64_t m_claimed;
        std::string m_bytes;
    };

    StreamedContent(quorsdk::IDigitalBook *book, int64_t claimed, std::string bytes)
        : resource(new StreamedResource(book, claimed, bytes))
    {
    }
    int getStyle(quorsdk::SharedPtr<quorsdk::__PropertyList> &, quorsdk::SymbolID) override { return 2; }
    int getResource(quorsdk::SharedPtr<quorsdk::IResource> &out, quorsdk::SymbolID id) override
    {
        if (id != 7) return 13;
        out = resource;
        return 0;
    }

    quorsdk::SharedPtr<StreamedResource> resource;
};

TEST_F(BuiltTocTest, ImagesHoldWhatTheStreamGaveWithinTheSizeLimit)
{
    struct Case {
        int64_t claimed;
        std::string bytes;
        quorsdk::SymbolID id;
        bool loaded;
        std::string expected;  // the bytes, zeros shown as '0'
    } cases[] = {
        {5, "abcde", 7, true, "abcde"},
        {8, "abc", 7, true, "abc"},  // a short read: the size is what was read
        {3, "abcdef", 7, true, "abc"},  // no more than the size
        {0, "", 7, true, ""},
        {-1, "abc", 7, false, ""},  // unknown size
        {NavigationControlNodeQuor::kMaxImageBytes + 1, "abc", 7, false, ""},
        {3, "abc", 8, false, ""},  // no such resource
        {-2, "", 7, false, ""},  // no stream
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.claimed);
        StreamedContent content(m_book.get(), c.claimed, c.bytes);
        NavigationControlNodeQuor::BufferHandle image = NavigationControlNodeQuor::loadResourceBuffer(&content, c.id);
        ASSERT_EQ(bool(image), c.loaded);
        if (image) {
            EXPECT_EQ(text(*image), c.expected);
        }
    }
    EXPECT_FALSE(NavigationControlNodeQuor::loadResourceBuffer(nullptr, 7));

    // A resource file past the limit is not read.
    std::string path = m_dir.file("big.png");
    ASSERT_TRUE(folimor_test::TempDir::write(path, "xy"));
    boost::filesystem::resize_file(path, static_cast<uintmax_t>(NavigationControlNodeQuor::kMaxImageBytes) + 1);
    quorsdk::SharedPtr<quorsdk::IDigitalBook> big;
    std::string bookPath = m_dir.file("big.ion");
    ASSERT_TRUE(folimor_test::TempDir::write(
        bookPath, "ZunaroDigitalBook\nexternal_resource::{resource_name:big, location:\"big.png\", format:png}\n"));
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(bookPath.c_str(), big), 0);
    quorsdk::SharedPtr<quorsdk::IBookContent> bigContent;
    ASSERT_EQ(big->getBookContent(bigContent), 0);
    quorsdk::SymbolID id = big->getSymbolTable()->findSymbol("big", -1);
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(NavigationControlNodeQuor::loadResourceBuffer(bigContent.get(), id));  // past 64 MiB
}

}  // namespace

namespace {

// A book that answers the navigation and the content it is given, or fails them.
class PartialBook : public quorsdk::IDigitalBook {
public:
    int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &) override { return 18; }
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        out = content;
        return content ? 0 : 18;
    }
    int getBookNavigationInfo(quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> &out) override
    {
        out = navigation;
        return navigation ? 0 : 15;
    }
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &) override { return 1; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }

    quorsdk::SharedPtr<quorsdk::IBookNavigationInfo> navigation;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
};

TEST_F(NavigationControlTest, TheBookTriesAgainAfterAMissingNavigationOrContent)
{
    ASSERT_TRUE(open(std::string(kToc) + kTocNavigation));
    quorsdk::SharedPtr<PartialBook> sdk(new PartialBook);
    boost::shared_ptr<Vesk::Plugin::BookQuor> book = Vesk::Plugin::BookQuor::create(sdk);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(book->getNavigationControl());
    sdk->navigation = navigation();
    EXPECT_FALSE(book->getNavigationControl());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  Cannot get quorsdk IBookNavigationInfo when creating the navigation control.\n"
              "ERROR:  Cannot get quorsdk IBookContent when creating the navigation control.\n");
    sdk->content = content();
    boost::shared_ptr<Vesk::Core::NavigationControl> control = book->getNavigationControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(book->getNavigationControl(), control);
    EXPECT_EQ(outline(*control->getTreeIterator(Vesk::Types::Position())),
              "Chapter 1[Section 1.1 Section 1.2[Deep]] Chapter 2 Chapter 2b No target");
}

}  // namespace
