// Line filling: tabs, breaks that fit, first words wider than the line, hanging
// punctuation, the hyphenation thresholds and the justification ratios.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/container/RenderDocPage.h"
#include "render/text/hyphen/HyphenationSystem.h"
#include "render/text/hyphen/tests/DictionaryFileLines.h"
#include "render/text/tests/LineFixture.h"

int quor_test::SizedFont::alive = 0;

namespace {

using quor::FillResult;
using quor::SpacingAccumulator;
namespace sym = quorsdk;

class LineFillTest : public quor_test::LineTest {
protected:
    // Fifteen one-letter words (the line's fourteen inner spaces give a word capacity of 70),
    // then the tail.
    static std::u32string fifteenWords(const std::u32string &tail)
    {
        std::u32string text;
        for (int i = 0; i < 15; ++i) text += U"a ";
        return text + tail;
    }
};

// Tabs.

TEST_F(LineFillTest, ATabAdvancesToTheNextStopOfEightSpaces)
{
    struct Case {
        std::u32string text;
        int32_t tab;
        float advance;
    } cases[] = {{U"a\tb", 1, 30}, {U"aaaa\tb", 4, 40}, {U"aaaaa\tb", 5, 30}, {U"\tb", 0, 40}};
    for (const Case &c : cases) {
        prepare(c.text);
        fill(1000);
        EXPECT_FLOAT_EQ(layout().glyphs()[c.tab].advance, c.advance) << c.tab;
    }
}

TEST_F(LineFillTest, WithoutATabWidthTheTabKeepsItsOwnAdvance)
{
    fonts.spaceAdvance = 0;
    prepare(U"aa\tb");
    const float own = layout().glyphs()[2].advance;
    FillResult result = fill(1000);
    EXPECT_FLOAT_EQ(layout().glyphs()[2].advance, own);
    EXPECT_TRUE(std::isfinite(result.width));
    EXPECT_FLOAT_EQ(result.width, 20 + own + 10);
}

// Breaks.

TEST_F(LineFillTest, WordsThatAllFitEndAtTheLastGlyphWithTheLastLineAlignment)
{
    prepare(U"ab cd");
    paragraph->formatting().alignmentLast = sym::kSym_center;
    FillResult result = fill(100);
    EXPECT_EQ(lastCharOf(result), 4);
    EXPECT_FLOAT_EQ(result.width, 45);
    EXPECT_FLOAT_EQ(result.available, 100);
    EXPECT_EQ(result.alignment, sym::kSym_center);
    EXPECT_FALSE(result.hyphenated);

    // Not the paragraph's last character: the text's alignment.
    prepare(U"ab cd efghij");
    paragraph->formatting().alignmentLast = sym::kSym_center;
    result = fill(60);
    EXPECT_EQ(lastCharOf(result), 5);
    EXPECT_FLOAT_EQ(result.width, 50);
    EXPECT_FLOAT_EQ(result.trailing, 5);
    EXPECT_EQ(result.alignment, sym::kSym_justify);
}

TEST_F(LineFillTest, AFirstWordWiderThanTheLineBreaksWhereItStopsFittingUnlessBarelyTooWide)
{
    struct Case {
        std::u32string text;
        float width;
        int32_t last;
        float filled;
    } cases[] = {
        // 50 too wide (more than 2 x (4 + 1)): broken after the five letters that fit.
        {U"aaaaaaaaaa bb", 55, 4, 50},
        // 5 too wide: the whole word stays and justification shrinks it.
        {U"aaaaaa bb", 55, 6, 65},
        // 9 too wide of 2 x (4 + 1) = 10: still squeezed.
        {U"aaaaaa bb", 51, 6, 65},
    };
    for (const Case &c : cases) {
        prepare(c.text);
        FillResult result = fill(c.width);
        EXPECT_EQ(lastCharOf(result), c.last) << c.width;
        EXPECT_FLOAT_EQ(result.width, c.filled) << c.width;
    }
}

TEST_F(LineFillTest, ALongFirstWordIsSqueezedOrBrokenAsItsWholeWidthSays)
{
    struct Case {
        size_t letters;
        float width;
        int32_t last;
    } cases[] = {
        // 50 too wide of 2 x (113 + 1): squeezed whole with its space, past the length that is
        // never hyphenated.
        {120, 1150, 120},
        // Broken after the letters that fit, however long the word.
        {120, 300, 28},
        {1000, 300, 28},
        {1000, 1150, 113},
    };
    for (const Case &c : cases) {
        prepare(std::u32string(c.letters, U'a') + U" b");
        EXPECT_EQ(lastCharOf(fill(c.width)), c.last) << c.letters << " in " << c.width;
    }
}

// Lines of one token many lines wide, plain or split by apostrophes for the hyphenator:
// the steps stay linear in the token, and every line but the token's last ones ends where
// the first one does.
TEST_F(LineFillTest, AnUnbreakableTokenTakesStepsLinearInItsLength)
{
    struct Case {
        std::u32string piece;
        int32_t lineLength;
    } cases[] = {{U"a", 29}, {U"a'", 29}, {U"ab\u2019c", 29}};
    for (const Case &c : cases) {
        auto fillAll = [&](size_t characters, std::vector<int32_t> &lengths) {
            std::u32string token;
            while (token.size() < characters) token += c.piece;
            token.resize(characters);
            prepare(token + U" b");
            const uint64_t before = quor::lineFillGlyphSteps();
            for (int32_t first = 0; first < static_cast<int32_t>(characters);) {
                const int32_t last = lastCharOf(fill(300, first));
                if (last < first) break;
                lengths.push_back(last - first + 1);
                first = last + 1;
            }
            return quor::lineFillGlyphSteps() - before;
        };
        std::vector<int32_t> shortLines, longLines;
        const uint64_t shortSteps = fillAll(10000, shortLines);
        const uint64_t longSteps = fillAll(100000, longLines);
        EXPECT_GT(shortSteps, 10000u);
        EXPECT_LE(longSteps, 15 * shortSteps);
        ASSERT_GT(longLines.size(), 3000u);
        for (size_t i = 0; i + 4 < longLines.size(); ++i) ASSERT_EQ(longLines[i], c.lineLength) << i;
        int32_t total = 0;
        for (int32_t n : longLines) total += n;
        EXPECT_GE(total, 100000);
    }
}

TEST_F(LineFillTest, ALeadingQuoteHangsByTheSmallerOfItsAdvanceAndTheHyphenWidth)
{
    quor::RenderPropertyListPtr hanging = makeStyle();
    hanging->setProperty(sym::kSym_hang_punctuation, sym::PropertyValue::makeTrue());
    prepare(U"\u201Cab cd", hanging);
    FillResult result = fill(1000);
    EXPECT_FLOAT_EQ(result.leadingHang, 5);

    // Without hang_punctuation nothing hangs.
    prepare(U"\u201Cab cd");
    EXPECT_FLOAT_EQ(fill(1000).leadingHang, 0);
}

TEST_F(LineFillTest, AMandatoryBreakEndsTheLineWithTheLastLineAlignment)
{
    prepare(U"ab\ncd ef");
    paragraph->formatting().alignmentLast = sym::kSym_left;
    FillResult result = fill(1000);
    EXPECT_EQ(lastCharOf(result), 2);
    EXPECT_EQ(result.alignment, sym::kSym_left);
}

TEST_F(LineFillTest, BreakAllBreaksAfterAnyClusterAndFitTextOnlyAtMandatoryBreaks)
{
    quor::RenderPropertyListPtr breakAll = makeStyle();
    breakAll->setProperty(sym::kSym_word_break, symbol(sym::kSym_break_all));
    prepare(U"abcdefgh ij", breakAll);
    FillResult result = fill(35);
    EXPECT_EQ(lastCharOf(result), 2);
    EXPECT_FLOAT_EQ(result.width, 30);

    quor::RenderPropertyListPtr fitText = makeStyle();
    fitText->setProperty(sym::kSym_fit_text, symbol(sym::kSym_none));
    prepare(U"ab cd ef\ngh", fitText);
    result = fill(20);
    EXPECT_EQ(lastCharOf(result), 8);
    EXPECT_FALSE(result.hyphenated);
}

TEST_F(LineFillTest, ALineTallerThanItsPageEndsBeforeTheTallText)
{
    quor::RenderPropertyListPtr tall = node();
    tall->setProperty(sym::kSym_line_height, number(40));
    ranges.push_back(quor::StyleRange{6, 7, tall});
    prepare(U"aa bb cc");
    EXPECT_EQ(lastCharOf(fill(1000)), 7);

    auto page = std::make_shared<quor::RenderDocPage>(node());
    page->setSize(300, 30);
    ASSERT_FLOAT_EQ(page->getMarginBoxHeight(), 30);
    quor::Container content(node());
    content.setParent(page.get());
    layout().setLineContext(quor::LineRecord(), &content);
    FillResult result = fill(1000);
    EXPECT_EQ(lastCharOf(result), 5);
    EXPECT_FLOAT_EQ(result.width, 50);

    // A page tall enough for the line keeps it whole.
    page->setSize(300, 50);
    EXPECT_EQ(lastCharOf(fill(1000)), 7);
}

// Hyphenation.

TEST_F(LineFillTest, JustifiedLinesHyphenateByTheStretchThresholdOfTheirHistory)
{
    // The line holds fifteen words (content 220) in 255: free 35 over a capacity of 70,
    // a stretch of 1.5.
    struct Case {
        uint8_t history;
        bool lastLine;
        bool tried;
    } cases[] = {{0x00, false, true}, {0x07, false, false}, {0x01, false, true}, {0x00, true, false}};
    for (const Case &c : cases) {
        prepare(fifteenWords(c.lastLine ? U"bbbbbbbb" : U"bbbbbbbb cc"));
        // Hyphenation by the dictionaries: the paragraph is in the view's font.
        paragraph->formatting().usesViewFont = true;
        quor::LineRecord record;
        record.hyphenHistory = c.history;
        layout().setLineContext(record, nullptr);
        for (int32_t i = 30; i < 38; ++i) hyphenator.after.insert(i);
        FillResult result = fill(255);
        EXPECT_EQ(hyphenator.asked > 0, c.tried) << int(c.history) << c.lastLine;
        if (c.tried) {
            // The last mark before the glyph that overflowed: after the second b.
            EXPECT_TRUE(result.hyphenated);
            EXPECT_EQ(lastCharOf(result), 31);
            EXPECT_FLOAT_EQ(result.width, 225 + 20 + 5);
            EXPECT_EQ(hyphenator.lastMode, 1);
        } else {
            EXPECT_FALSE(result.hyphenated);
            EXPECT_EQ(lastCharOf(result), 29);
        }
        hyphenator.asked = 0;
    }
}

TEST_F(LineFillTest, TheThresholdsFollowTheHyphenHistory)
{
    struct Case {
        uint8_t history;
        float stretch;
        float space;
    } cases[] = {{0x00, 1.3f, 3},  {0x01, 1.4f, 4},  {0x03, 1.6f, 5}, {0x07, 2.0f, 8},
                 {0x0F, 3.0f, 10}, {0x55, 1.5f, 4},  {0xFE, 1.8f, 4}, {0xFF, 3.0f, 10}};
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(quor::hyphenStretchThreshold(c.history), c.stretch) << int(c.history);
        EXPECT_FLOAT_EQ(quor::hyphenSpaceThreshold(c.history), c.space) << int(c.history);
    }
}

TEST_F(LineFillTest, HyphensNoneStopsHyphenationAndTheSqueeze)
{
    // In 300 the next word is 5 too wide over a capacity of 70: squeezed onto the line.
    prepare(fifteenWords(U"bbbbbbbb cc"));
    FillResult result = fill(300);
    EXPECT_EQ(lastCharOf(result), 38);
    EXPECT_FLOAT_EQ(result.width, 310);

    quor::RenderPropertyListPtr none = makeStyle();
    none->setProperty(sym::kSym_hyphens, symbol(sym::kSym_none));
    prepare(fifteenWords(U"bbbbbbbb cc"), none);
    for (int32_t i = 30; i < 38; ++i) hyphenator.after.insert(i);
    result = fill(300);
    EXPECT_EQ(lastCharOf(result), 29);
    EXPECT_FLOAT_EQ(result.width, 225);
    result = fill(255);
    EXPECT_FALSE(result.hyphenated);
    EXPECT_EQ(hyphenator.asked, 0);
}

TEST_F(LineFillTest, AWordWithoutAHyphenatorOrMarksStaysOffTheLine)
{
    prepare(fifteenWords(U"bbbbbbbb cc"));
    hyphenator.available = false;
    FillResult result = fill(255);
    EXPECT_FALSE(result.hyphenated);
    EXPECT_EQ(lastCharOf(result), 29);
    EXPECT_EQ(hyphenator.asked, 0);

    hyphenator.available = true;
    result = fill(255);
    EXPECT_FALSE(result.hyphenated);
    EXPECT_EQ(lastCharOf(result), 29);
    EXPECT_EQ(hyphenator.asked, 1);
}

// The hyphenator of the converted en-US dictionary.
class DictionaryHyphenator : public quor::LineHyphenator {
public:
    DictionaryHyphenator()
    {
        quor_test::DictionaryFileLines lines(std::string(QUOR_HYPHEN_DICTIONARY_DIR) + "/hyph_en");
        hyphenator.reset(new quor::PatternHyphenator(quor::parseHyphenDictionary(lines)));
    }
    bool select(quor::IDocument *, const char *) override { return hyphenator->hasDictionary(); }
    std::unique_ptr<quor::HyphenationMarks> hyphenateWord(const quor::CharRecord *&start, const quor::CharRecord *end,
                                                          int32_t mode) override
    {
        return quor::PatternHyphenator::hyphenateWord(hyphenator.get(), nullptr, start, end, mode);
    }
    std::unique_ptr<quor::PatternHyphenator> hyphenator;
};

TEST_F(LineFillTest, AWordIsHyphenatedWhereTheDictionaryAllows)
{
    DictionaryHyphenator english;
    ASSERT_TRUE(english.hyphenator->hasDictionary());
    prepare(fifteenWords(U"hyphenation cc"));
    paragraph->formatting().usesViewFont = true;
    layout().setHyphenator(&english);
    // hy-phen-ation: before the third letter, where the word stopped fitting.
    FillResult result = fill(255);
    EXPECT_TRUE(result.hyphenated);
    EXPECT_EQ(lastCharOf(result), 31);
    EXPECT_FLOAT_EQ(result.width, 250);
    // With four more letters of room: hyphen-ation.
    result = fill(295);
    EXPECT_TRUE(result.hyphenated);
    EXPECT_EQ(lastCharOf(result), 35);
    EXPECT_FLOAT_EQ(result.width, 225 + 60 + 5);

    // Manual hyphenation takes soft hyphens only.
    paragraph->formatting().usesViewFont = false;
    EXPECT_FALSE(fill(255).hyphenated);
}

TEST_F(LineFillTest, TheHyphenationSystemWithoutADictionaryHyphenatesNothing)
{
    for (bool running : {false, true}) {
        if (running) quor::HyphenationSystem::initialize();
        prepare(fifteenWords(U"bbbbbbbb cc"));
        paragraph->formatting().usesViewFont = true;
        layout().setHyphenator(nullptr);
        FillResult result = fill(255);
        EXPECT_FALSE(result.hyphenated) << running;
        EXPECT_EQ(lastCharOf(result), 29) << running;
        if (running) quor::HyphenationSystem::shutdown();
    }
}

TEST_F(LineFillTest, AHyphenComesOnlyAfterALetter)
{
    prepare(U"a1234567 b");
    quor::FillResult breakState = fill(1000);
    breakState.cursor.seek(0);
    breakState.width = 0;
    breakState.hyphenated = false;
    SpacingAccumulator accumulator;
    EXPECT_EQ(layout().extendBreakTo(3, breakState, accumulator, false), 3);
    EXPECT_FLOAT_EQ(breakState.width, 40);
    EXPECT_FALSE(breakState.hyphenated);
    breakState.cursor.seek(0);
    breakState.width = 10;
    layout().appendHyphen(breakState, true);
    EXPECT_TRUE(breakState.hyphenated);
    EXPECT_FLOAT_EQ(breakState.width, 15);
    EXPECT_FLOAT_EQ(breakState.trailingHang, 5);
}

// Justification ratios.

TEST_F(LineFillTest, JustificationRatiosFollowTheTable)
{
    struct Case {
        float available;
        double word;
        double letter;
        double wordRatio;
        double letterRatio;
    } cases[] = {
        {110, 8, 0, 10.0 / 8, 0},        // extra / w <= 1.7
        {120, 8, 0, 1.7, 0},             // above 1.7 without letters
        {120, 8, 40, 2.5, 0},            // extra 20 over 8: 2.5
        {140, 8, 40, 1.5, 0},            // extra 40 over 8: 5.0 gives 1.5
        {102, 0, 40, 0, 0.05},           // letters take extra / l
        {110, 0, 40, 0, 0},              // too much for letters
        {110, 0, 0, 0, 0},               // nothing to stretch
        {99, 20, 40, -0.05, 0},          // a little too wide: spaces shrink
        {90, 20, 40, -0.1, (-10 + 2) / 40.0},  // more: letters take the rest
        {90, 20, 0, -0.1, 0},
    };
    for (const Case &c : cases) {
        FillResult result;
        result.width = 105;
        result.trailing = 5;
        result.available = c.available;
        SpacingAccumulator accumulator;
        accumulator.wordCapacity = c.word;
        accumulator.letterCapacity = c.letter;
        quor::computeJustification(result, accumulator);
        EXPECT_NEAR(accumulator.wordRatio(), c.wordRatio, 1e-6) << c.available << "/" << c.word << "/" << c.letter;
        EXPECT_NEAR(accumulator.letterRatio(), c.letterRatio, 1e-6) << c.available << "/" << c.word << "/" << c.letter;
    }
}

TEST_F(LineFillTest, AJustifiedLineLeavesItsRatiosAndOthersTheirAccumulatorCleared)
{
    prepare(U"ab cd efghij");
    FillResult result = fill(60);
    EXPECT_EQ(result.alignment, sym::kSym_justify);
    // Free 15 over one inner space of 5: 3.0, above 1.7 but kept while letters are present.
    EXPECT_NEAR(spacing.wordRatio(), 3.0, 1e-6);

    prepare(U"ab cd efghij", makeStyle(sym::kSym_left));
    fill(60);
    EXPECT_EQ(spacing.wordRatio(), 0);
    EXPECT_EQ(spacing.letterRatio(), 0);
    EXPECT_EQ(spacing.trailingSpacesAtBreak, 0);
}

}  // namespace
