// Paragraphs of a section flow laid out by a text content through the root's paragraph
// engine, over the fixed font: the lines they give and where they stand.
#include <gtest/gtest.h>

#include "render/text/tests/ContentLinesFixture.h"

namespace {

class ContentParagraphsTest : public quor_test::ContentLinesTest {};

TEST_F(ContentParagraphsTest, AParagraphIsLaidOutInLinesThatBreakBetweenWords)
{
    paragraph("abcd efgh ijkl");
    const quor::LayoutResult result = layOut(100, 400);
    EXPECT_EQ(fonts.paragraphs, 1);
    EXPECT_TRUE(flow->isAtEnd());
    EXPECT_FALSE(result.hasFlag(quor::LayoutResult::kIncomplete));
    const std::vector<quor::TextLine *> made = lines();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->firstCharIndex, 0);
    EXPECT_EQ(made[1]->firstCharIndex, 10);
    EXPECT_EQ(made[1]->lastCharIndex, 13);
    EXPECT_EQ(made[0]->paragraph, made[1]->paragraph);
    EXPECT_FLOAT_EQ(made[0]->resolveOffsetY(), 0);
    EXPECT_FLOAT_EQ(made[1]->resolveOffsetY(), 20);
    EXPECT_FLOAT_EQ(text->getContentHeight(), 40);
}

TEST_F(ContentParagraphsTest, ParagraphsStackAndAContentWithoutRoomLeavesTheRestForLater)
{
    paragraph("abcd efgh ijkl");
    paragraph("mnop");
    const quor::LayoutResult all = layOut(100, 400);
    EXPECT_EQ(fonts.paragraphs, 2);
    EXPECT_TRUE(flow->isAtEnd());
    std::vector<quor::TextLine *> made = lines();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(made[1]->paragraph, made[2]->paragraph);
    EXPECT_EQ(made[2]->firstCharIndex, 0);
    EXPECT_FLOAT_EQ(made[2]->resolveOffsetY(), 40);

    // Room for one line: the paragraph goes on in the next content.
    const quor::LayoutResult part = layOut(100, 30);
    EXPECT_TRUE(part.hasFlag(quor::LayoutResult::kIncomplete));
    EXPECT_FALSE(flow->isAtEnd());
    made = lines();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->lastCharIndex, 9);
}

}  // namespace
