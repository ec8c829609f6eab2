// Lines the layout builds, truncated with an ellipsis: the records the ellipsis took are the
// text's again when the paragraph goes on or is laid out once more.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/container/TextLine.h"
#include "render/text/tests/LineFixture.h"

namespace {

using quor::TextLine;
namespace sym = quorsdk;

const int32_t kEllipsisGlyph = 0x2026;

class LineTruncationTest : public quor_test::LineTest {
protected:
    std::unique_ptr<TextLine> next()
    {
        bool out = false;
        return std::unique_ptr<TextLine>(layout().layoutLine(*paragraph, out));
    }
    // The glyph ids of characters first..last, one glyph each.
    std::u32string shown(int32_t first, int32_t last)
    {
        std::u32string out;
        for (int32_t g = first; g <= last; ++g) out.push_back(static_cast<char32_t>(layout().glyphs()[g].glyphId));
        return out;
    }
};

TEST_F(LineTruncationTest, ATruncatedLineLaidOutAgainInALargerBoxShowsNoEllipsis)
{
    boxes.width = 200;
    prepare(U"abcdef ghijkl", makeStyle(sym::kSym_left));
    std::unique_ptr<TextLine> line = next();
    ASSERT_TRUE(line);
    line->truncateWithEllipsis(60);
    EXPECT_EQ(line->lastCharIndex, 4);
    EXPECT_EQ(layout().glyphs()[5].glyphId, kEllipsisGlyph);

    // The page is laid out again from the paragraph's start, in a box that holds it all.
    layout().setNextChar(0);
    layout().setLineCount(0);
    layout().setDone(false);
    layout().setLineContext(quor::LineRecord(), nullptr);
    boxes.width = 300;
    line = next();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lastCharIndex, 12);
    EXPECT_EQ(shown(0, 12), U"abcdef ghijkl");
    EXPECT_FALSE(layout().hasPendingRestyle());
}

TEST_F(LineTruncationTest, TheNextLineShowsItsOwnFirstGlyph)
{
    // "abcdef " on the first line; its ellipsis goes where the next line's g is.
    boxes.width = 70;
    prepare(U"abcdef ghijkl", makeStyle(sym::kSym_left));
    std::unique_ptr<TextLine> first = next();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->lastCharIndex, 6);
    first->truncateWithEllipsis(1000);
    EXPECT_EQ(first->lastCharIndex, 6);
    EXPECT_EQ(layout().glyphs()[7].glyphId, kEllipsisGlyph);
    std::unique_ptr<TextLine> second = next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->firstCharIndex, 7);
    EXPECT_EQ(shown(7, 12), U"ghijkl");
    EXPECT_EQ(layout().glyphs()[7].x, 0.0f);
}

}  // namespace
