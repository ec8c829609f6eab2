// The text content's keep rules and the box properties it takes over from its paragraphs.
#include <gtest/gtest.h>

#include "Structure.h"
#include "render/container/TextContent.h"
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

}  // namespace
