// Runs split by script and by style, and the drop capital's style.
#include <gtest/gtest.h>

#include <unicode/uscript.h>

#include "render/text/tests/TextStepsFixture.h"

namespace {

using quorsdk::PropertyValue;
// Each pair holds a run's first and last character index, both inclusive, so {0, 3} covers four
// characters.
typedef std::vector<std::pair<int32_t, int32_t>> Ranges;

class TextRunsTest : public quor_test::TextStepsTest {};

TEST_F(TextRunsTest, ScriptsSplitTheParagraphAndSpacesJoinTheRunBefore)
{
    struct Case {
        std::u32string text;
        Ranges runs;
        std::vector<int32_t> scripts;
    };
    // In the first case the space at index 3 goes to the Latin run and the one at 7 to the Greek
    // run, giving 0-3, 4-7 and 8-10. Digits and punctuation with no letters near them stay one run
    // of script 0, the common script. The combining accent U+0301 takes the script of the Greek
    // letter before it instead of opening a run.
    const Case cases[] = {
        {U"abc \u03B1\u03B2\u03B3 def", {{0, 3}, {4, 7}, {8, 10}}, {USCRIPT_LATIN, USCRIPT_GREEK, USCRIPT_LATIN}},
        {U"123, 456.", {{0, 8}}, {0}},
        {U"\u03B1\u03B2\u0301", {{0, 2}}, {USCRIPT_GREEK}},
    };
    for (const Case &c : cases) {
        prepare(c.text, 20, nullptr, false);
        EXPECT_EQ(runRanges(), c.runs);
        // Bounded by both lists, because a wrong run count above is only an EXPECT failure and the
        // loop still executes.
        for (size_t r = 0; r < layout->runs().size() && r < c.scripts.size(); ++r)
            EXPECT_EQ(layout->runs()[r].scriptItem->script, c.scripts[r]) << r;
    }
    prepare(U"abc \u03B1", 20, nullptr, false);
    EXPECT_EQ(layout->chars()[4].script, USCRIPT_GREEK);
}

TEST_F(TextRunsTest, StyleOverARangeGetsAStyleOfItsOwn)
{
    prepare(std::u32string(21, U'a'), 20, nullptr, false);
    quor::RenderPropertyListPtr span = node();
    span->setProperty(quorsdk::kSym_font_size, number(30));
    // Both ends are inclusive: 5 to 9 restyles five characters and leaves 0-4 and 10-20 on either
    // side.
    fonts.applyStyleRange(*layout, 5, 9, span);
    ASSERT_EQ(runRanges(), (Ranges{{0, 4}, {5, 9}, {10, 20}}));
    const std::vector<quor::TextRun> &runs = layout->runs();
    EXPECT_FLOAT_EQ(runs[1].getFontSize(), 30);
    EXPECT_FLOAT_EQ(runs[0].getFontSize(), 20);
    EXPECT_FLOAT_EQ(runs[2].getFontSize(), 20);
    EXPECT_NE(runs[1].style.get(), runs[0].style.get());
    // The run's style is a separate object from the span passed in, as well as from its
    // neighbour's style.
    EXPECT_NE(runs[1].style.get(), span.get());
}

TEST_F(TextRunsTest, SplittingKeepsTheTailAndInsertsTheHeadBefore)
{
    prepare(U"abcdef", 20);
    // The arguments are the run index and the character that starts the tail.
    ASSERT_TRUE(fonts.splitRun(*layout, 0, 2));
    ASSERT_EQ(runRanges(), (Ranges{{0, 1}, {2, 5}}));
    EXPECT_EQ(layout->runs()[0].firstGlyph, 0);
    EXPECT_EQ(layout->runs()[0].lastGlyph, 1);
    EXPECT_EQ(layout->runs()[1].firstGlyph, 2);
    EXPECT_EQ(layout->runs()[1].lastGlyph, 5);
    // Character 2 already starts run 1, so the head would be empty; 6 lies past its last
    // character, so the tail would be.
    EXPECT_FALSE(fonts.splitRun(*layout, 1, 2));
    EXPECT_FALSE(fonts.splitRun(*layout, 1, 6));
}

class DropCapTest : public TextRunsTest {
protected:
    // FixedFont's cap height is 0.8 of its size.
    void prepareCap(float capHeight, int32_t lines, int32_t characters)
    {
        paragraph = node();
        // Dividing by the ratio makes capHeight the resulting height: 10 gives a font size of
        // 12.5, and 0 gives size 0.
        paragraph->setProperty(quorsdk::kSym_font_size, number(capHeight / 0.8));
        paragraph->setProperty(quorsdk::kSym_line_height, number(20));
        paragraph->setProperty(quorsdk::kSym_dropcap_lines, PropertyValue::setInteger(lines, quorsdk::kUnitNone));
        paragraph->setProperty(quorsdk::kSym_dropcap_chars, PropertyValue::setInteger(characters, quorsdk::kUnitNone));
        source.text = U"Hello";
        layout->setParagraph(source, paragraph, 0, 0, quorsdk::kSym_left);
        layout->setBaseProperties(paragraph, quor::RenderPropertyListPtr());
        layout->buildRuns(source, true);
    }
    quor::RenderPropertyListPtr paragraph;
};

TEST_F(DropCapTest, CapSpansItsLinesAndShiftsUp)
{
    prepareCap(10, 3, 1);
    ASSERT_EQ(runRanges(), (Ranges{{0, 0}, {1, 4}}));
    const quor::RenderPropertyListPtr &cap = layout->runs()[0].style;
    PropertyValue size = cap->getPropertyList()->getProperty(quorsdk::kSym_font_size);
    // Three lines of 20 put the first baseline 40 above the third; adding the cap height of 10
    // gives 50, five times the normal cap height. The shift of -40 is those same two line heights.
    EXPECT_FLOAT_EQ(size.getFloat(), 5.0f);
    EXPECT_TRUE(size.isEmUnit());
    EXPECT_FLOAT_EQ(cap->getPropertyList()->getProperty(quorsdk::kSym_baseline_shift).getFloat(), -40.0f);
    EXPECT_TRUE(cap->getPropertyList()->getProperty(quorsdk::kSym_letterspacing).isNumeric());
    EXPECT_FALSE(layout->runs()[1].style->getPropertyList()->getProperty(quorsdk::kSym_baseline_shift).isNumeric());
}

TEST_F(DropCapTest, NoReferenceHeightOrNoCountsLeaveTheRunsAlone)
{
    // Columns are cap height, lines and characters; each row zeroes one of them.
    const int32_t cases[][3] = {{0, 3, 1}, {10, 0, 1}, {10, 3, 0}};
    for (const auto &c : cases) {
        prepareCap(static_cast<float>(c[0]), c[1], c[2]);
        EXPECT_EQ(runRanges(), (Ranges{{0, 4}})) << c[0] << " " << c[1] << " " << c[2];
    }
}

}  // namespace
