// The text content's keep rules and the box properties it takes over from its paragraphs.
#include <gtest/gtest.h>

#include "Structure.h"
#include "render/container/LineSlot.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/property/tests/PropertyFixture.h"

namespace {

using quor::countKeepLines;
using quor::countKeepWithNext;
using quor::kAllLines;

int32_t keepWord(int32_t start, int32_t end, int32_t flags = 0) { return start | (end << 4) | flags; }

TEST(KeepRulesTest, LinesTakenBackFromACutParagraph)
{
    struct Case {
        const char *name;
        int32_t keep, lineNumber, lastChar, lineChars, length;
        int32_t expected;
    } cases[] = {
        {"no keep", 0, 0, 9, 10, 100, 0},
        {"keep together", 0xFF, 8, 89, 10, 100, kAllLines},
        {"keep together with more bits", 0x2FF, 8, 89, 10, 100, kAllLines},
        {"start 2, one line fits", keepWord(2, 0), 0, 9, 10, 100, kAllLines},
        {"start 2, two lines fit", keepWord(2, 0), 1, 19, 10, 100, 0},
        // (100 - 95) / 10 + 0.9 = 1.4: one line remains, two more are needed.
        {"end 3, 1 remaining", keepWord(0, 3), 5, 95, 10, 100, 2},
        // 1 + 1 + 1 < 3 + 2: taking back two would leave fewer than start + end.
        {"end 3, start 2, early cut", keepWord(2, 3), 1, 95, 10, 100, kAllLines},
        {"end 3, start 2, late cut", keepWord(2, 3), 5, 95, 10, 100, 2},
        // (100 - 69) / 10 + 0.9 = 4.0: enough remain.
        {"end 3, 4 remaining", keepWord(0, 3), 6, 69, 10, 100, 0},
        {"end 2, 0 remaining", keepWord(0, 2), 9, 99, 10, 100, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countKeepLines(c.keep, c.lineNumber, c.lastChar, c.lineChars, c.length), c.expected) << c.name;
}

TEST(KeepRulesTest, ALineWithoutCharactersCountsOne)
{
    // (10 - 9) / 1 + 0.9 = 1.9: one line remains.
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, 9, 0, 10), 2);
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, 9, -5, 10), 2);
    // Extreme positions stay finite.
    EXPECT_EQ(countKeepLines(keepWord(0, 3), 4, INT32_MIN, 0, INT32_MAX), 0);
    EXPECT_EQ(countKeepLines(keepWord(15, 14), INT32_MAX, 0, 1, 1), 13);
}

TEST(KeepRulesTest, KeepWithNextUnlessCancelled)
{
    struct Case {
        const char *name;
        int32_t keep, nextKeep, lineNumber;
        int32_t expected;
    } cases[] = {
        {"neither asks", keepWord(1, 2), 0, 5, 0},
        {"this keeps with next, e lines", keepWord(1, 2, 0x200), 0, 5, 2},
        {"next keeps with previous", keepWord(1, 2), 0x100, 5, 2},
        {"e is 0: one line", keepWord(1, 0, 0x200), 0, 5, 1},
        {"too few lines: all", keepWord(1, 2, 0x200), 0, 2, kAllLines},
        {"cancelled here", keepWord(1, 2, 0x200 | 0x1000), 0, 5, 0},
        {"cancelled by next", keepWord(1, 2, 0x200), 0x2000, 5, 0},
        {"next asks, cancelled by next", keepWord(1, 2), 0x100 | 0x2000, 5, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(countKeepWithNext(c.keep, c.nextKeep, c.lineNumber), c.expected) << c.name;
}

class TextContentTest : public quor_test::PropertyTest {};

TEST_F(TextContentTest, NothingPlacedIsReadyAndHitsNothing)
{
    std::unique_ptr<quor::TextContent> content(quor::TextContent::create(quor::TextContent::StructurePtr(), node()));
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->isReadyToDraw(nullptr, quor::Rectangle(), 0, false));
    EXPECT_FALSE(content->anyMatchesA(nullptr));
}

TEST_F(TextContentTest, DuplicateEdgesLeaveTheParagraphOfTheOwnStructure)
{
    quorsdk::SharedPtr<quorsdk::IStructure> own(new quorsdk::Structure(nullptr, 1));
    quorsdk::SharedPtr<quorsdk::IStructure> other(new quorsdk::Structure(nullptr, 1));
    quor::TextContent content(own, node());
    content.margin().setPlain(quor::EdgeLengths::kTop, 5);
    content.padding().setPlain(quor::EdgeLengths::kRight, 2);

    quor::RenderPropertyListPtr paragraph = node();
    paragraph->setProperty(quorsdk::kSym_margin_top, number(5));
    paragraph->setProperty(quorsdk::kSym_margin_bottom, number(7));
    paragraph->setProperty(quorsdk::kSym_padding_right, number(2));
    paragraph->setProperty(quorsdk::kSym_width, number(100));
    paragraph->setProperty(quorsdk::kSym_position, symbol(quorsdk::kSym_fixed));
    quor::RenderPropertyListPtr shared = paragraph;

    EXPECT_FALSE(content.removeDuplicateEdges(other, paragraph));
    EXPECT_EQ(paragraph, shared);

    ASSERT_TRUE(content.removeDuplicateEdges(own, paragraph));
    EXPECT_NE(paragraph, shared);  // the shared list was copied first
    auto local = [&](quorsdk::SymbolID id) {
        return quorsdk::__PropertyList::hasLocalProperty(id, paragraph->getPropertyList().get());
    };
    EXPECT_FALSE(local(quorsdk::kSym_margin_top));
    EXPECT_TRUE(local(quorsdk::kSym_margin_bottom));  // the content does not set it
    EXPECT_FALSE(local(quorsdk::kSym_padding_right));
    EXPECT_FALSE(local(quorsdk::kSym_width));
    EXPECT_EQ(paragraph->getProperty(quorsdk::kSym_position).getPayload(), quorsdk::kSym_default);
    EXPECT_TRUE(quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_width, shared->getPropertyList().get()));
}

TEST_F(TextContentTest, NothingToDropAnswersFalse)
{
    quorsdk::SharedPtr<quorsdk::IStructure> own(new quorsdk::Structure(nullptr, 1));
    quor::TextContent content(own, node());
    quor::RenderPropertyListPtr paragraph = node();
    paragraph->setProperty(quorsdk::kSym_margin_top, number(5));
    EXPECT_FALSE(content.removeDuplicateEdges(own, paragraph));
    EXPECT_TRUE(quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_margin_top, paragraph->getPropertyList().get()));
}

// A content whose flow state holds lines of paragraphs, ten characters each.
class KeepContent : public quor::TextContent {
public:
    explicit KeepContent(const quor::RenderPropertyListPtr &properties) : TextContent(StructurePtr(), properties)
    {
        m_flowState.resetForPassFixed(properties, 300);
        m_flowState.beginItem(*quorsdk::__PropertyList::create(nullptr), nullptr);
    }
    // Lines first..first + count - 1 of the paragraph.
    quor::TextLine *addLines(const std::shared_ptr<quor::__RenderParagraph> &paragraph, int first, int count)
    {
        quor::TextLine *line = nullptr;
        for (int i = first; i < first + count; ++i) {
            quor::__LineSlot slot;
            slot.x = 0;
            slot.y = static_cast<float>(m_next * 10);
            slot.width = 100;
            slot.height = 10;
            slot.column = 0;
            line = new quor::TextLine();
            line->setUpFromSlot(slot);
            line->paragraph = paragraph;
            line->firstCharIndex = i * 10;
            line->lastCharIndex = i * 10 + 9;
            line->lineIndex = static_cast<int16_t>(i);
            m_flowState.placeLine(line, false, m_next++);
            addCharactersLaidOut(10);
        }
        return line;
    }
    size_t lineCount() const
    {
        size_t n = 0;
        for (const auto &column : m_flowState.getColumns()) n += column.lines ? column.lines->size() : 0;
        return n;
    }

private:
    int32_t m_next = 0;
};

class KeepContentTest : public quor_test::PropertyTest {
protected:
    std::shared_ptr<quor::__RenderParagraph> paragraph(int32_t keep, size_t length)
    {
        auto p = std::make_shared<quor::__RenderParagraph>(quor::__RenderParagraph::StructurePtr(), nullptr);
        quor::ParagraphSource source;
        source.text.assign(length, U'x');
        p->setSource(source);
        p->setKeepWord(keep);
        p->startProgress().characters = static_cast<int32_t>(length);
        return p;
    }
};

TEST_F(KeepContentTest, LinesHoldingTheLastReferencesToTheirParagraphAreTakenBack)
{
    KeepContent content(node());
    content.addLines(paragraph(0, 20), 0, 2);
    quor::TextLine *last = content.addLines(paragraph(0xFF, 100), 0, 3);
    EXPECT_EQ(content.applyKeepLines(*last), 30);
    EXPECT_EQ(content.getCharactersLaidOut(), 20);
    EXPECT_EQ(content.lineCount(), 2u);  // the earlier paragraph's lines stay
}

TEST_F(KeepContentTest, AnEndMinimumTakesBackWhatTheLastPageLacks)
{
    KeepContent content(node());
    // (66 - 59) / 10 + 0.9 = 1.6: one line would follow, three are wanted.
    quor::TextLine *last = content.addLines(paragraph(keepWord(0, 3), 66), 0, 6);
    EXPECT_EQ(content.applyKeepLines(*last), 20);
    EXPECT_EQ(content.lineCount(), 4u);
    EXPECT_EQ(content.getCharactersLaidOut(), 40);
}

TEST_F(KeepContentTest, KeepWithNextTakesBackTheEndMinimumOrOneLine)
{
    KeepContent content(node());
    auto next = paragraph(0, 10);
    quor::TextLine *last = content.addLines(paragraph(keepWord(1, 0, 0x200), 100), 0, 6);
    auto cancelled = paragraph(0x2000, 10);
    EXPECT_EQ(content.applyKeepWithNext(*last, *cancelled), 0);
    EXPECT_EQ(content.lineCount(), 6u);
    EXPECT_EQ(content.applyKeepWithNext(*last, *next), 10);
    EXPECT_EQ(content.lineCount(), 5u);
    EXPECT_EQ(content.getCharactersLaidOut(), 50);
}

TEST_F(KeepContentTest, ALineWithoutParagraphOrCharactersTakesNothingWrongly)
{
    KeepContent content(node());
    quor::TextLine *last = content.addLines(std::shared_ptr<quor::__RenderParagraph>(), 0, 1);
    EXPECT_EQ(content.applyKeepLines(*last), 0);
    // An empty line of a paragraph with an end minimum: the estimate stays finite.
    auto p = paragraph(keepWord(0, 3), 5);
    quor::TextLine *empty = content.addLines(p, 0, 1);
    empty->firstCharIndex = 4;
    empty->lastCharIndex = 3;
    // (5 - 3) / 1 + 0.9 = 2.9: two lines would follow, three are wanted: the empty line goes.
    EXPECT_EQ(content.applyKeepLines(*empty), 0);
    EXPECT_EQ(content.lineCount(), 1u);
}

}  // namespace
