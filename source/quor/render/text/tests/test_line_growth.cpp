// A text content lower than a line grows to the line's height so that the line finds a box,
// unless its max_height or a fixed first child forbids it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/text/tests/LineFixture.h"

namespace {

namespace sym = quorsdk;

// Checks how a text content and its line box provider deal with a line higher than the content.
// The fixture builds contents 200 wide with a flow pass already begun, and each test wraps one in
// a provider. Two tests ask the provider directly for boxes and growth; the last lets the line
// layout drive it.
class LineGrowthTest : public quor_test::LineTest {
protected:
    // A content 200 wide and the height high, its pass begun in its own columns.
    std::unique_ptr<quor::TextContent> contentOf(float height, const quor::RenderPropertyListPtr &properties)
    {
        std::unique_ptr<quor::TextContent> made(
            quor::TextContent::create(quor::TextContent::StructurePtr(), properties));
        made->setSize(200, height);
        made->setContainingSize(200, height);
        made->getFlowState().resetForPassFixed(properties, 200);
        // The flow state is reset for the pass before the item begins, and it gets the address of
        // this content's own pending line slot, not a copy.
        made->getFlowState().beginItem(*properties->getPropertyList(), &made->pendingLineSlot());
        return made;
    }
    // Only the line height is set; the other fields keep their defaults.
    static quor::RunHeightInfo heightOf(int32_t lineHeight)
    {
        quor::RunHeightInfo height;
        height.lineHeight = lineHeight;
        return height;
    }
};

TEST_F(LineGrowthTest, AContentLowerThanTheLineGrowsToItAndThenHasABox)
{
    std::unique_ptr<quor::TextContent> content = contentOf(10, node());
    quor::TextContentLineBoxes provider(*content);
    // A line after the paragraph's first (which may take an empty column whatever its height).
    quor::LineRecord previous;
    previous.column = 0;
    EXPECT_FLOAT_EQ(provider.nextLineBox(previous, content.get(), heightOf(20), 10, false).width, 0);
    ASSERT_TRUE(provider.growForLine(content.get(), 20));
    EXPECT_FLOAT_EQ(content->getFlowContentHeight(), 20);
    // The containing height ends 0.0001 above the line's 20, while the flow content height is 20
    // itself. The tolerance is a tenth of that slack, so losing the slack fails here.
    EXPECT_NEAR(content->getContainingHeight(), 20.0001, 1e-5);
    quor::LineRecord box = provider.nextLineBox(previous, content.get(), heightOf(20), 10, false);
    EXPECT_FLOAT_EQ(box.width, 200);
    EXPECT_FLOAT_EQ(box.height, 20);
    // As high as the line already: nothing to grow.
    EXPECT_FALSE(provider.growForLine(content.get(), 20));
    EXPECT_FALSE(provider.growForLine(content.get(), 15));
}

TEST_F(LineGrowthTest, MaxHeightFixedFirstChildrenAndBadHeightsKeepTheContentAsItIs)
{
    quor::RenderPropertyListPtr limited = node();
    limited->setProperty(sym::kSym_max_height, number(15));
    std::unique_ptr<quor::TextContent> capped = contentOf(10, limited);
    quor::TextContentLineBoxes cappedBoxes(*capped);
    // Growth is all or nothing: a line of 20 over a limit of 15 is refused, not cut down to 15.
    // The limit itself is still allowed, as the next call shows.
    EXPECT_FALSE(cappedBoxes.growForLine(capped.get(), 20));
    EXPECT_TRUE(cappedBoxes.growForLine(capped.get(), 15));
    EXPECT_FLOAT_EQ(capped->getFlowContentHeight(), 15);

    std::unique_ptr<quor::TextContent> holding = contentOf(10, node());
    quor::RenderPropertyListPtr fixedStyle = node();
    fixedStyle->setProperty(sym::kSym_position, symbol(sym::kSym_fixed));
    quor::Container *fixed = new quor::Container(fixedStyle);
    fixed->setParent(holding.get());
    holding->addChild(fixed);
    quor::TextContentLineBoxes holdingBoxes(*holding);
    EXPECT_FALSE(holdingBoxes.growForLine(holding.get(), 20));
    EXPECT_FLOAT_EQ(holding->getFlowContentHeight(), 10);

    std::unique_ptr<quor::TextContent> plain = contentOf(10, node());
    quor::TextContentLineBoxes plainBoxes(*plain);
    // NaN compares false with every number and infinity is above any height, so a plain "is the
    // line higher" test would not stop both.
    for (float bad : {std::nanf(""), INFINITY, -5.0f}) EXPECT_FALSE(plainBoxes.growForLine(plain.get(), bad)) << bad;
    EXPECT_FLOAT_EQ(plain->getFlowContentHeight(), 10);
}

TEST_F(LineGrowthTest, ALineWithoutABoxIsMadeOnceTheContentGrew)
{
    std::unique_ptr<quor::TextContent> content = contentOf(10, node());
    quor::TextContentLineBoxes provider(*content);
    prepare(U"ab cd");
    layout().setLineBoxProvider(&provider);
    quor::LineRecord previous;
    // Column 0 again marks a line after the first, which could otherwise take the column at height
    // 10 without any growth.
    previous.column = 0;
    layout().setLineContext(previous, content.get());
    // Starts true so that the check below proves layoutLine cleared it.
    bool outOfSpace = true;
    std::unique_ptr<quor::TextLine> line(layout().layoutLine(*paragraph, outOfSpace));
    ASSERT_TRUE(line);
    EXPECT_FALSE(outOfSpace);
    EXPECT_FLOAT_EQ(content->getFlowContentHeight(), 20);
    EXPECT_FLOAT_EQ(line->getContentHeight(), 20);
}

}  // namespace
