/*
 * Checks the order in which a content iterator walks the structures of a list of sections,
 * forwards, backwards and by seek. The fixture builds a new book double for each test, whose
 * content is a set of maps from symbol ids to short Ion texts; a text is parsed by the library's
 * creators when its id is asked for. SetUp fills the maps, and a test may change them before it
 * makes its iterator. Structures are compared by symbol name, so an expected walk reads as one
 * string.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "Component.h"
#include "ComponentCreator.h"
#include "ContentIterator.h"
#include "LogCapture.h"
#include "SectionCreator.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "StructureCreator.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Book content reading sections, storylines, components and component layouts from Ion
// texts by id.
class TextContent : public quorsdk_test::ContentDouble {
public:
    explicit TextContent(IDigitalBook *book) : m_book(book) {}
    // An id without a text answers 13 and leaves out untouched, as in the other three getters by
    // id. A known id is parsed anew on each call, so a changed map entry shows in the next read.
    int getSection(SharedPtr<IDocSection> &out, SymbolID id) override
    {
        auto it = sections.find(id);
        return it == sections.end() ? 13 : SectionCreator(m_book).create(out, textStream(it->second));
    }
    int getStoryLine(SharedPtr<IStoryLine> &out, SymbolID id) override
    {
        auto it = storyLines.find(id);
        return it == storyLines.end() ? 13 : StoryLineCreator(m_book).create(textStream(it->second), out);
    }
    int getComponent(SharedPtr<IComponent> &out, SymbolID id) override
    {
        auto it = components.find(id);
        return it == components.end() ? 13 : ComponentCreator(m_book).create(out, textStream(it->second));
    }
    int getComponentLayout(SharedPtr<IComponentLayout> &out, SymbolID id) override
    {
        auto it = layouts.find(id);
        return it == layouts.end() ? 13 : LayoutsCreator(m_book).create(out, textStream(it->second));
    }
    // The position is ignored: homes alone gives the section, and a structure without an entry
    // answers 13.
    int getSectionIdForPosition(int32_t &out, int32_t structureId, const PositionValue &) override
    {
        auto it = homes.find(structureId);
        if (it == homes.end()) return 13;
        out = it->second;
        return 0;
    }
    std::map<SymbolID, std::string> sections, storyLines, components, layouts;
    std::map<int32_t, int32_t> homes;

private:
    IDigitalBook *m_book;
};

class ContentIteratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
        // A plain pointer kept so that tests can edit the maps after the book has it; the fixture
        // itself never deletes it.
        m_content = new TextContent(m_book.get());
        m_book->setContent(m_content);
        // Ascending ids in this order.
        for (const char *n : {"A", "B", "C", "t1", "t2", "c1", "hidden", "st1", "s1a", "k1", "k2", "k3", "LY1", "LY2",
                              "LY3", "e1", "e2", "e3", "u1", "x1"})
            m_book->symbol(n);
        // Both templates name st1, the container around hidden has no ulx_id, and the embeds come
        // as k2, k3, k1. The expected walk is t1 c1 s1a t2 e1 e2 e3: s1a appears once, hidden is
        // left out, and the embedded layouts follow the templates in ascending order, not in the
        // order of their events.
        m_content->sections[sym("A")] =
            "{section_name:A, page_templates:[{ulx_id:t1, story_name:st1, content_list:[{ulx_id:c1}, "
            "{content_list:[{ulx_id:hidden}]}], style_events:[{offset:0, length:1, embed:k2}, {offset:1, length:1, embed:k3}, "
            "{offset:2, length:1, embed:k1}]}, {ulx_id:t2, story_name:st1}]}";
        m_content->storyLines[sym("st1")] = "{story_name:st1, content_list:[{ulx_id:s1a}]}";
        m_content->components[sym("k1")] = "{layout:LY1}";
        m_content->components[sym("k2")] = "{layout:LY2}";
        m_content->components[sym("k3")] = "{layout:LY3}";
        m_content->layouts[sym("LY1")] = "{layouts:[{ulx_id:e1}]}";
        m_content->layouts[sym("LY2")] = "{layouts:[{ulx_id:e2}]}";
        // This layout names k3, the component that uses it, so following it would never end. The
        // walk must give e3 once and log the loop.
        m_content->layouts[sym("LY3")] = "{layouts:[{ulx_id:e3, component_name:k3}]}";
        m_content->sections[sym("B")] = "{section_name:B, page_templates:[{ulx_id:u1}]}";
        m_content->sections[sym("C")] = "{section_name:C, page_templates:[{ulx_id:x1}]}";
        // Only u1 and x1 get a home, so a seek to a structure of A can't rely on this map.
        m_content->homes[sym("u1")] = sym("B");
        m_content->homes[sym("x1")] = sym("C");
    }
    void TearDown() override
    {
        // The book goes before the symbol table is terminated, the reverse of SetUp.
        m_book.reset();
        SymbolTable::terminate();
    }
    SymbolID sym(const char *name) { return m_book->symbol(name); }
    // An empty pointer gives "-" and an id without a name "?", so a bad step shows in the compared
    // string instead of crashing the test.
    std::string name(const SharedPtr<IStructure> &s)
    {
        if (!s) return "-";
        int32_t length = 0;
        const char *text = m_book->getSymbolTable()->getSymbolName(s->getId(), &length);
        return text ? std::string(text, length) : "?";
    }
    // Returns what create left in out even when an error code is expected, because an iterator can
    // come with a 17.
    SharedPtr<IContentIterator> iterator(std::vector<const char *> names, int expected = 0)
    {
        Vector<int32_t> ids;
        for (const char *n : names) ids.push_back(sym(n));
        SharedPtr<IContentIterator> out;
        EXPECT_EQ(ContentIterator::create(m_book.get(), ids, out), expected);
        return out;
    }
    static int count(const quorsdk_test::LogCapture &log, const std::string &text)
    {
        int n = 0;
        // Adds 1 for a message that holds the text, however often the text occurs in it.
        for (const std::string &m : log.taken()) n += m.find(text) != std::string::npos;
        return n;
    }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    TextContent *m_content = nullptr;
};

TEST_F(ContentIteratorTest, FlattensASectionInPreOrder)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IContentIterator> it = iterator({"A", "B"});
    ASSERT_TRUE(it);
    // Starts from current(), since next() moves before it answers and t1 would be missing.
    std::string order = name(it->current());
    while (it->hasNext()) order += " " + name(it->next());
    EXPECT_EQ(order, "t1 c1 s1a t2 e1 e2 e3 u1");
    EXPECT_EQ(count(log, "Skipped duplicate reference of storyline"), 1);
    EXPECT_EQ(count(log, "embeds itself"), 1);

    // At the end: empty, and the cursor stays.
    EXPECT_FALSE(it->next());
    EXPECT_EQ(name(it->current()), "u1");

    // The cursor already stands on u1, so the way back begins with e3.
    std::string back;
    while (it->hasPrevious()) back += name(it->previous()) + " ";
    EXPECT_EQ(back, "e3 e2 e1 t2 s1a c1 t1 ");
    EXPECT_FALSE(it->previous());
    EXPECT_EQ(name(it->current()), "t1");
}

TEST_F(ContentIteratorTest, SeekLoadsTheSectionInScope)
{
    SharedPtr<IContentIterator> it = iterator({"A", "B"});
    ASSERT_TRUE(it);
    EXPECT_EQ(it->seek(sym("u1")), 0);
    EXPECT_EQ(name(it->current()), "u1");
    EXPECT_EQ(it->seek(sym("u1")), 0);
    {
        quorsdk_test::LogCapture log;
        // The home of x1 is C, which exists but is not among A and B: the answer is 1, not the 13
        // of an id without a home.
        EXPECT_EQ(it->seek(sym("x1")), 1);
        EXPECT_EQ(count(log, "is not in the scope of ContentIterator"), 1);
        EXPECT_EQ(count(log, "couldn't be retrieved"), 1);
    }
    EXPECT_EQ(it->seek(sym("nothing_here")), 13);
    // Makes A the current section again; e2 has no entry in homes, so the next seek depends on it.
    EXPECT_EQ(it->moveToFirst(), 0);
    EXPECT_EQ(it->seek(sym("e2")), 0);
    EXPECT_EQ(name(it->current()), "e2");
    EXPECT_EQ(it->moveToLast(), 0);
    EXPECT_EQ(name(it->current()), "u1");
}

TEST_F(ContentIteratorTest, ASectionListedTwiceIsWalkedTwice)
{
    // Steps go by place in the list: a section listed again once led back to its first
    // place, and a walk to the end never ended.
    const std::string a = "t1 c1 s1a t2 e1 e2 e3";
    // Lacks e3, the place where a walk back from the end of A starts. The A, B, A case names it
    // between u1 and the second aBack.
    const std::string aBack = "e2 e1 t2 s1a c1 t1";
    struct Case {
        std::vector<const char *> scope;
        std::string forward, back;
    } cases[] = {
        {{"B", "B"}, "u1 u1", "u1"},
        {{"A", "B", "A"}, a + " u1 " + a, aBack + " u1 e3 " + aBack},
    };
    for (const Case &c : cases) {
        SharedPtr<IContentIterator> it = iterator(c.scope);
        ASSERT_TRUE(it);
        std::string forward = name(it->current());
        // The bound ends a walk that goes in circles. The longest case has 7 + 1 + 7 = 15 places
        // and needs 14 steps.
        for (int step = 0; step < 40 && it->hasNext(); ++step) forward += " " + name(it->next());
        EXPECT_EQ(forward, c.forward);
        std::string back;
        for (int step = 0; step < 40 && it->hasPrevious(); ++step) back += (back.empty() ? "" : " ") + name(it->previous());
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(it->moveToLast(), 0);
        EXPECT_FALSE(it->hasNext()) << "the last place, not the first";
    }
}

TEST_F(ContentIteratorTest, EmptyScopesAndEmptySections)
{
    iterator({}, 17);
    m_content->sections[sym("C")] = "{section_name:C}";
    SharedPtr<IContentIterator> it = iterator({"B", "C"});
    ASSERT_TRUE(it);
    EXPECT_EQ(name(it->current()), "u1");
    EXPECT_FALSE(it->hasNext()) << "the next section has no page templates";
    // The only section can't be read, so create answers 17 but still hands out an iterator, on
    // which both steps must give an empty pointer.
    SharedPtr<IContentIterator> missing = iterator({"nothing_here"}, 17);
    EXPECT_TRUE(missing);
    EXPECT_FALSE(missing->next());
    EXPECT_FALSE(missing->previous());
}

}  // namespace
