// The accessibility handler over scripted pages: text in its units and directions, the
// reading cursor across page turns, and speech breakers from a small text book.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "AccessibilityHandlerQuor.h"
#include "FakePageContent.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SymbolTable.h"
#include "TextBook.h"

namespace {

using Vesk::Plugin::AccessibilityHandlerQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using quor_adapter_test::FakeContentNode;
using quor_adapter_test::FakeWord;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

// One number per code point, unchecked, so an invalid one such as 0xD800 reaches the handler
// unchanged.
std::vector<uint32_t> codePoints(std::u32string const &text) { return std::vector<uint32_t>(text.begin(), text.end()); }

// A word with its line flags and paragraph key.
FakeWord word(std::u32string const &text, bool first = false, bool last = false, int32_t key = 1)
{
    FakeWord w;
    // The position id doubles as the paragraph key: neighbouring words with the same id belong to
    // one paragraph.
    w.word.positionId = key;
    w.word.length = static_cast<uint16_t>(text.size());
    w.word.flags = static_cast<uint8_t>((first ? quor::TextWord::kFirstOnLine : 0) |
                                        (last ? quor::TextWord::kLastOnLine : 0));
    w.text = codePoints(text);
    return w;
}

// Words on one line each, all in one paragraph.
std::vector<FakeWord> words(std::vector<std::u32string> const &texts)
{
    std::vector<FakeWord> out;
    // Each word is both first and last on its line, and the default key 1 puts them all in one
    // paragraph.
    for (std::u32string const &t : texts) out.push_back(word(t, true, true));
    return out;
}

// A walk over a page's nodes that stands on one node at a time and goes both ways.
class PageWalk : public quor::ContainerIterator {
public:
    explicit PageWalk(std::vector<quor::ContentNodePtr> nodes) : m_nodes(std::move(nodes)) {}

    quor::ContentNodePtr next() override
    {
        if (m_at + 1 < static_cast<int>(m_nodes.size())) return m_nodes[++m_at];
        // Rests one past the last node, not on it, so that previous() gives the last node again.
        // With two nodes, next() answers node 0, node 1, then the null node with the index at 2;
        // previous() then answers node 1.
        m_at = static_cast<int>(m_nodes.size());
        return FakeContentNode::null();
    }
    quor::ContentNodePtr previous() override
    {
        if (m_at - 1 >= 0) return m_nodes[--m_at];
        // The mirror of the upper edge: at -1 the walk stands before the first node, and next()
        // gives node 0.
        m_at = -1;
        return FakeContentNode::null();
    }
    quor::ContentNodePtr nextOfKind(uint32_t kind) override
    {
        // Ends at the edge at the latest, because next() answers the null node there. That node is
        // an object that can be asked isNull(), not a null pointer.
        for (;;) {
            quor::ContentNodePtr node = next();
            if (node->isNull() || node->getKind() == kind) return node;
        }
    }
    quor::ContentNodePtr previousOfKind(uint32_t kind) override
    {
        for (;;) {
            quor::ContentNodePtr node = previous();
            if (node->isNull() || node->getKind() == kind) return node;
        }
    }
    // Looks at an end without moving the walk; last() does the same.
    quor::ContentNodePtr first() override { return m_nodes.empty() ? FakeContentNode::null() : m_nodes.front(); }
    quor::ContentNodePtr last() override { return m_nodes.empty() ? FakeContentNode::null() : m_nodes.back(); }

private:
    std::vector<quor::ContentNodePtr> m_nodes;
    // Ranges from -1, before the first node, to the number of nodes, past the last.
    int m_at = -1;
};

// A text iterator whose words cannot be read.
class UnreadableNode : public FakeContentNode {
public:
    // Steps over its words like the ordinary fake, but each attempt to read a word's text fails.
    class Words : public quor_adapter_test::FakeTextIterator {
    public:
        using FakeTextIterator::FakeTextIterator;
        bool getWordText(const quor::TextWord *, uint32_t *, uint32_t) override { return false; }
    };
    std::shared_ptr<quor::TextIterator> createTextIterator() const override { return std::make_shared<Words>(words); }
};

quorsdk::Position positionAt(uint32_t element, uint32_t offset = 0)
{
    quorsdk::Position position;
    position.elementId = element;
    position.value.kind = quorsdk::PositionValue::kOffset;
    position.value.tagged.setWord(offset);
    return position;
}

// Builds a handler over an adapter over a scripted view. The adapter owns the view, so m_view is
// only a borrowed pointer, good while m_adapter lives. A test calls show before it uses the other
// helpers.
class AccessibilityHandlerTest : public testing::Test {
protected:
    // Pages whose content nodes the view walks; page i starts at element 100 + i.
    void show(std::vector<std::vector<quor::ContentNodePtr>> pages)
    {
        m_content = std::move(pages);
        std::vector<ScriptedPage> table;
        for (size_t i = 0; i < m_content.size(); ++i)
            table.push_back(ScriptedPage{positionAt(100 + uint32_t(i)), positionAt(100 + uint32_t(i), 9)});
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(table));
        // Taken before the view is moved into the adapter, which leaves the local pointer empty.
        m_view = view.get();
        // Runs at each request, so it follows the page that is current then, and each walk starts
        // before the page's first node. Without pages it answers a null iterator, a case of its
        // own for the handler.
        m_view->containerIterator = [this]() -> std::shared_ptr<quor::ContainerIterator> {
            if (m_content.empty()) return nullptr;
            return std::make_shared<PageWalk>(m_content[m_view->currentIndex()]);
        };
        m_adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
        m_adapter->updateVisiblePositions();
        m_handler.reset(new AccessibilityHandlerQuor(m_adapter));
    }
    // Turns the view first and then lets the adapter take up the new page's positions. The handler
    // is not told directly, so the tests show that it notices the turn by itself.
    void turnTo(size_t page)
    {
        m_view->setCurrent(page);
        m_adapter->updateVisiblePositions();
    }
    // Dereferences the answer unchecked, which relies on getText giving an empty string, not null,
    // when there is nothing to read.
    std::string text(unsigned int unit, bool forward = true) { return *m_handler->getText(unit, forward); }
    std::vector<std::string> read(unsigned int unit, bool forward, int count)
    {
        std::vector<std::string> out;
        // Each read moves the handler's cursor, so the texts come out in reading order and a
        // repeated call goes on from there.
        for (int i = 0; i < count; ++i) out.push_back(text(unit, forward));
        return out;
    }

    std::vector<std::vector<quor::ContentNodePtr>> m_content;
    ScriptedRenderView *m_view = nullptr;
    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::unique_ptr<AccessibilityHandlerQuor> m_handler;
};

typedef std::vector<std::string> Texts;

TEST_F(AccessibilityHandlerTest, AnUnknownUnitAnswersAnEmptyText)
{
    show({{FakeContentNode::text(words({U"a"}))}});
    for (unsigned int unit : {5u, 7u, 1000u}) {
        boost::shared_ptr<std::string> answer = m_handler->getText(unit, true);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, "");
    }
    // The unknown units have not moved the cursor: the first word is still to come.
    EXPECT_EQ(text(3), "a");
}

TEST_F(AccessibilityHandlerTest, TheBooksLastWordsThenAnEmptyTextAtTheEnd)
{
    // The image between the texts must be passed over without an answer of its own.
    show({{FakeContentNode::text(words({U"a", U"b"})), FakeContentNode::image(quor::ImageData()),
           FakeContentNode::text(words({U"c"}))}});
    EXPECT_EQ(read(3, true, 3), (Texts{"a", "b", "c"}));
    // Reading the last word does not yet count as the end; only the next read, which finds
    // nothing, does.
    EXPECT_FALSE(m_handler->isAtEnd());
    EXPECT_EQ(text(3), "");
    EXPECT_TRUE(m_handler->isAtEnd());
    // An empty answer at the end still counts as a word read forward.
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kWordForward);
    EXPECT_EQ(text(3), "");
    // Backward finds the last text again.
    EXPECT_EQ(text(3, false), "c");
    EXPECT_FALSE(m_handler->isAtEnd());
}

TEST_F(AccessibilityHandlerTest, APageWithoutTextAnswersEmptyTextsInEveryUnit)
{
    // First a page that has nodes but no words, then no pages at all, where the handler gets no
    // iterator.
    show({{FakeContentNode::image(quor::ImageData()), FakeContentNode::text({})}});
    // The direction changes twice without a cursor ever having stood on a word.
    for (unsigned int unit = 0; unit <= 4; ++unit)
        for (bool forward : {true, false, true}) EXPECT_EQ(text(unit, forward), "") << unit << forward;
    show({});
    for (unsigned int unit = 0; unit <= 4; ++unit) EXPECT_EQ(text(unit), "") << unit;
}

TEST_F(AccessibilityHandlerTest, AWordIsCutAt128CodePoints)
{
    // 200 code points go in and 128 come out; each x is one byte in UTF-8, so the expected string
    // has 128 bytes.
    std::u32string const longWord(200, U'x');
    show({{FakeContentNode::text(words({longWord}))}});
    EXPECT_EQ(text(3), std::string(128, 'x'));
}

TEST_F(AccessibilityHandlerTest, TheWholePageIsEveryWordAndASpaceAndLeavesTheCursor)
{
    auto unreadable = std::make_shared<UnreadableNode>();
    unreadable->words = std::make_shared<const std::vector<FakeWord>>(words({U"hidden"}));
    show({{FakeContentNode::text(words({U"one", U"two"})), FakeContentNode::image(quor::ImageData()), unreadable,
           FakeContentNode::text(words({U"three"}))}});
    EXPECT_EQ(text(3), "one");
    // Each word is followed by a space, even the last one. A single newline parts the two readable
    // texts, although an image and an unreadable node stand between them.
    EXPECT_EQ(text(0), "one two \nthree ");
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kWholePage);
    EXPECT_EQ(text(0, false), "one two \nthree ");
    // Two reads of the whole page have left the word cursor on "one", so "two" follows.
    EXPECT_EQ(text(3), "two");
}

TEST_F(AccessibilityHandlerTest, CharactersAreWholeCodePointsAndInvalidOnesAreReplaced)
{
    // The lone surrogate 0xD800 is built from its number, because a literal cannot hold it. It is
    // expected back as U+FFFD, the bytes EF BF BD, while U+00E9 comes back as one character of two
    // bytes.
    show({{FakeContentNode::text(words({U"a\u00e9", U"abc", std::u32string(1, char32_t(0xD800)) + U"z"}))}});
    EXPECT_EQ(read(4, true, 3), (Texts{"a", "\xc3\xa9", "a"}));
    EXPECT_EQ(text(4), "b");
    // Turning back after b answers a.
    EXPECT_EQ(text(4, false), "a");
    EXPECT_EQ(read(4, true, 4), (Texts{"b", "c", "\xef\xbf\xbd", "z"}));
    EXPECT_EQ(text(4), "");
    // From past the end, a word read backward gives the whole last word, with the same
    // replacement.
    EXPECT_EQ(text(3, false), "\xef\xbf\xbdz");
}

TEST_F(AccessibilityHandlerTest, TurningAtAWordsEdgeGoesOnToTheNeighbouringWord)
{
    show({{FakeContentNode::text(words({U"ab", U"cd"})), FakeContentNode::text(words({U"ef"}))}});
    // Forward stops on "c", the first letter of the second word. Backward then enters "ab" from
    // its end, giving "b" and "a", and an empty text before the first word. The longer run forward
    // crosses from "d" into the next node's "e", and the last run comes back over that edge.
    EXPECT_EQ(read(4, true, 3), (Texts{"a", "b", "c"}));
    EXPECT_EQ(read(4, false, 3), (Texts{"b", "a", ""}));
    EXPECT_EQ(read(4, true, 5), (Texts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(read(4, false, 3), (Texts{"d", "c", "b"}));
}

TEST_F(AccessibilityHandlerTest, AfterAPageTurnTheNextWordIsTheNewPagesFirst)
{
    show({{FakeContentNode::text(words({U"a", U"b", U"c"}))}, {FakeContentNode::text(words({U"x", U"y"}))}});
    EXPECT_EQ(read(3, true, 2), (Texts{"a", "b"}));
    // The turn comes while "c" is unread; that word must not appear among the new page's texts.
    turnTo(1);
    EXPECT_EQ(read(3, true, 2), (Texts{"x", "y"}));
    turnTo(0);
    // Going back does not resume at the old place: reading starts again at the page's first
    // character.
    EXPECT_EQ(text(4), "a");
}

TEST_F(AccessibilityHandlerTest, ParagraphsAreReadWholeInBothDirections)
{
    // Each node is one paragraph with its own key, 7, 8 or 9. The words are joined by single
    // spaces, with none at the end, unlike the whole page's text.
    show({{FakeContentNode::text({word(U"A1", true, false, 7), word(U"A2", false, true, 7)}),
           FakeContentNode::text(
               {word(U"B1", true, false, 8), word(U"B2", false, false, 8), word(U"B3", false, true, 8)}),
           FakeContentNode::text({word(U"C1", true, true, 9)})}});
    EXPECT_EQ(read(1, true, 3), (Texts{"A1 A2", "B1 B2 B3", "C1"}));
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kParagraphForward);
    // Turning back after "C1" answers the paragraph before it, not "C1" again.
    EXPECT_EQ(text(1, false), "B1 B2 B3");
    EXPECT_EQ(text(1, false), "A1 A2");
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kParagraphBackward);
}

TEST_F(AccessibilityHandlerTest, LinesAreReadWholeFromAnyWordOfThem)
{
    // All the words share one node and one key, so only the line flags part the lines.
    show({{FakeContentNode::text({word(U"l1", true, false), word(U"l2", false, false), word(U"l3", false, true),
                                  word(U"m1", true, false), word(U"m2", false, true), word(U"n1", true, true)})}});
    EXPECT_EQ(text(3), "l1");
    EXPECT_EQ(text(3), "l2");
    // From inside the line: the whole line.
    EXPECT_EQ(text(2), "l1 l2 l3");
    // The line read moved the cursor from "l2" past the rest of its line, so the following one
    // starts at "m1".
    EXPECT_EQ(text(2), "m1 m2");
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kLineForward);
    EXPECT_EQ(text(2), "n1");
    // Reading the page's last line already reports kNothing, although it gave a text. Words
    // differ: there the last read stays kWordForward even past the end.
    EXPECT_EQ(m_handler->getLastRead(), AccessibilityHandlerQuor::kNothing);
    EXPECT_EQ(text(2), "");
}

TEST_F(AccessibilityHandlerTest, TheHandlerDoesNotKeepTheAdapter)
{
    show({{FakeContentNode::text(words({U"a"}))}});
    // A weak pointer shows whether resetting the fixture's own reference destroys the adapter; a
    // handler that held a shared one would keep it alive.
    boost::weak_ptr<QuorDocumentRenderAdapter> watch = m_adapter;
    // The view goes away with the adapter, so the borrowed pointer is cleared first.
    m_view = nullptr;
    m_adapter.reset();
    EXPECT_TRUE(watch.expired());
    for (unsigned int unit = 0; unit <= 4; ++unit) EXPECT_EQ(text(unit), "") << unit;
    EXPECT_TRUE(m_handler->getSpeechBreakers().empty());
}

// Speech breakers over a book of two text structures: p0 "One\rtwo" (position ids 0-6)
// and p1 "three\rfour" (ids 7-16).
class SpeechBreakerTest : public testing::Test {
protected:
    SpeechBreakerTest() : m_text("accessibility-breakers") {}

    bool open()
    {
        static const std::string base =
            "section::{section_name:s1, page_templates:[{ulx_id:t1, content_list:["
            "{ulx_id:p0, type:text, content_list:[\"One\\rtwo\"]},"
            "{ulx_id:p1, type:text, content_list:[\"three\\rfour\"]}]}]}\n"
            "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";
        // The book is opened twice. The maps need the numeric ids of the names, which can be
        // looked up only in an open book, so the first opening, without maps, supplies them. The
        // second must give the names the same ids.
        if (!m_text.open(base)) return false;
        m_t1 = symbol("t1");
        m_p0 = symbol("p0");
        m_p1 = symbol("p1");
        // The numbers after the first entry are lengths: t1 holds no positions, p0 the 7
        // characters of its text and p1 the 10 of its own. So p0 covers ids 0 to 6 and p1 covers 7
        // to 16.
        return m_text.open(base + "position_map::[{section_name:s1, contains:[" + std::to_string(m_t1) + ", " +
                           std::to_string(m_p0) + ", " + std::to_string(m_p1) + "]}]\n" +
                           "position_id_map::[{pid:0, eid:" + std::to_string(m_t1) + "}, 0, 7, 10]\n");
    }
    uint32_t symbol(const char *name) { return m_text.book->getSymbolTable()->findSymbol(name, -1); }

    // A view of two pages: p0 0 to p1 2, then p1 0 to p1 9.
    void show()
    {
        // In position ids the first page runs from 0 to 9, as p1 offset 2 is 7 + 2, and the second
        // from 7 to 16. The pages overlap on purpose of the table, not by the book's layout.
        std::vector<ScriptedPage> table{ScriptedPage{positionAt(m_p0, 0), positionAt(m_p1, 2)},
                                        ScriptedPage{positionAt(m_p1, 0), positionAt(m_p1, 9)}};
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(table));
        // The book must be set before the view is moved into the adapter below.
        view->book = m_text.book;
        m_view = view.get();
        m_adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
        m_adapter->updateVisiblePositions();
        m_handler.reset(new AccessibilityHandlerQuor(m_adapter));
    }
    std::vector<int64_t> breakers()
    {
        std::vector<int64_t> out;
        for (Vesk::Core::SpeechBreaker const &b : m_handler->getSpeechBreakers()) {
            EXPECT_EQ(b.getType(), Vesk::Core::SpeechBreaker::eBreak);
            // Short positions are the book-wide ids, so breakers from different elements can be
            // compared in one list.
            out.push_back(b.getPosition().getShortPosition());
        }
        return out;
    }

    quor_adapter_test::TextBook m_text;
    uint32_t m_t1 = 0, m_p0 = 0, m_p1 = 0;
    ScriptedRenderView *m_view = nullptr;
    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::unique_ptr<AccessibilityHandlerQuor> m_handler;
};

TEST_F(SpeechBreakerTest, BreakersFollowThePageInTextOrderUpToTheFirstPastItsEnd)
{
    ASSERT_TRUE(open());
    show();
    // After the page's first position; the last lies past the page's last one (9).
    EXPECT_EQ(breakers(), (std::vector<int64_t>{4, 7, 13}));
    // A second request gives the same list, so asking uses nothing up.
    EXPECT_EQ(breakers(), (std::vector<int64_t>{4, 7, 13}));
    m_view->setCurrent(1);
    m_adapter->updateVisiblePositions();
    // This page starts at 7, so that breaker drops out and only 13 is left.
    EXPECT_EQ(breakers(), (std::vector<int64_t>{13}));
}

TEST_F(SpeechBreakerTest, ABookWithoutContentGivesNoBreakers)
{
    ASSERT_TRUE(m_text.open());
    // The default book has position maps but no sections or texts. Its elements are plain numbers
    // with no names to look up, so the ids are set by hand for show() to build its pages.
    m_p0 = 10;
    m_p1 = 11;
    show();
    EXPECT_TRUE(m_handler->getSpeechBreakers().empty());
}

}  // namespace
