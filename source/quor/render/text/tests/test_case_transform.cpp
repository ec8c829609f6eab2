// Case transforms under the run's language and small capitals, synthesized or from the
// face's features.
#include <gtest/gtest.h>

#include "render/text/ClusterMap.h"
#include "render/text/tests/TextStepsFixture.h"

namespace {

using quorsdk::PropertyValue;
// Character ranges with both ends inclusive, so {1, 4} covers four characters.
typedef std::vector<std::pair<int32_t, int32_t>> Ranges;

// The helpers read whatever the last prepare or transform left in the layout, so they mean
// something only after one of those calls.
class CaseTransformTest : public quor_test::TextStepsTest {
protected:
    std::u32string shown() const
    {
        // Reads the text after case mapping but before glyphs, which can be longer than the source
        // text.
        std::u32string out;
        for (const quor::CharRecord &record : layout->transformMap().records)
            out.push_back(static_cast<char32_t>(record.codePoint));
        return out;
    }
    std::u32string glyphText() const
    {
        // Takes a glyph id for the code point it shows. That holds for the fixture's default face,
        // while the faces loaded with useFace give many letters one glyph, so tests using those
        // compare glyphIds instead.
        std::u32string out;
        for (int32_t id : glyphIds()) out.push_back(static_cast<char32_t>(id));
        return out;
    }
    // Runs built under the language; the layout's map transformed in the mode.
    int32_t transform(const std::u32string &value, const char *language, quorsdk::SymbolID mode)
    {
        auto style = [&](quor::__RenderPropertyList &s) { s.setProperty(quorsdk::kSym_language, text(language)); };
        prepare(value, 20, style, false);
        // Only run 0 is transformed. The map starts empty, so all that shown() returns comes from
        // this one call.
        layout->transformMap().clear();
        return fonts.transformCase(*layout, 0, mode);
    }
    bool scaled(size_t run) const
    {
        // A run without a numeric font scale counts as unscaled, and only the exact small capital
        // factor of 0.7 counts as scaled.
        PropertyValue scale = layout->runs()[run].style->getProperty(quorsdk::kSym_font_scale);
        return scale.isNumeric() && scale.getFloat() == 0.7f;
    }
};

TEST_F(CaseTransformTest, FullMappingsFollowTheLanguage)
{
    struct Case {
        std::u32string text;
        const char *language;
        quorsdk::SymbolID mode;
        std::u32string shown;
        // Where each source character starts in the transformed text, with the total length as one
        // more entry. In the first case the sharp s is character 4 and has offsets 4 and 6 around
        // it, so it takes two places, and the final 7 is the length of STRASSE.
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {U"stra\u00DFe", "de", quorsdk::kSym_uppercase, U"STRASSE", {0, 1, 2, 3, 4, 6, 7}},
        {U"I", "tr", quorsdk::kSym_lowercase, U"\u0131", {0, 1}},
        {U"I", "en", quorsdk::kSym_lowercase, U"i", {0, 1}},
        {U"hello world", "en", quorsdk::kSym_titlecase, U"Hello World", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &c : cases) {
        // Success, or ICU's warning that the mapped text is not terminated.
        int32_t status = transform(c.text, c.language, c.mode);
        // ICU reports warnings as negative codes and errors as positive ones, so a plain check for
        // zero would reject a mapping that worked.
        EXPECT_TRUE(status == 0 || status == -124) << status;
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(layout->transformMap().offsets, c.offsets);
        EXPECT_EQ(layout->transformMap().start, 0);
        // The count is in source characters, so it stays 6 for the first case although seven are
        // shown.
        EXPECT_EQ(layout->transformMap().count, static_cast<int32_t>(c.text.size()));
    }
}

// Here the transform comes from the style and runs as part of prepare, so this covers the way from
// property to glyphs instead of a direct call.
TEST_F(CaseTransformTest, SharpSIsOneCharacterOverTwoGlyphs)
{
    prepare(U"stra\u00DFe", 20, [&](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_language, text("de"));
        s.setProperty(quorsdk::kSym_text_transform, PropertyValue::initSymbol(quorsdk::kSym_uppercase));
    });
    EXPECT_EQ(glyphText(), U"STRASSE");
    quor::ClusterSpan span;
    // Six characters end at index 5 and seven glyphs at index 6. Character 4 owns glyphs 4 and 5,
    // the two S that replace the sharp s, which makes it a split cluster.
    EXPECT_EQ(quor::clusterOfChar(4, layout->chars().data(), 0, 5, layout->glyphs().data(), 6, span),
              quor::kClusterSplit);
    EXPECT_EQ(span.firstGlyph, 4);
    EXPECT_EQ(span.lastGlyph, 5);
}

// The same text in a face with its own ligature feature. The links between characters and glyphs
// must come out as they do with the default face.
TEST_F(CaseTransformTest, ShapedTransformedTextFindsItsCharactersThroughTheOffsets)
{
    useFace("F-liga.ttf");
    prepare(U"stra\u00DFe", 20, [&](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_language, text("de"));
        s.setProperty(quorsdk::kSym_text_transform, PropertyValue::initSymbol(quorsdk::kSym_uppercase));
    });
    // Every capital shows glyph 4.
    EXPECT_EQ(glyphIds(), std::vector<int32_t>(7, 4));
    quor::ClusterSpan span;
    EXPECT_EQ(quor::clusterOfChar(4, layout->chars().data(), 0, 5, layout->glyphs().data(), 6, span),
              quor::kClusterSplit);
    EXPECT_EQ(span.firstGlyph, 4);
    EXPECT_EQ(span.lastGlyph, 5);
    // The final e is character 5 but glyph 6, because the sharp s before it took two glyphs. Both
    // directions of the link are checked, since an error of one place would not show in the glyph
    // ids, which are all 4.
    EXPECT_EQ(layout->glyphs()[6].charIndex, 5);
    EXPECT_EQ(layout->chars()[5].glyphIndex, 6);
}

// A lone surrogate is not a valid character, so the case mapping of the whole run fails and the a
// beside it stays lowercase too.
TEST_F(CaseTransformTest, SurrogateCodePointLeavesTheRunUntransformed)
{
    prepare(U"a\xD800", 20, [&](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_text_transform, PropertyValue::initSymbol(quorsdk::kSym_uppercase));
    }, false);
    // The surrogate's script is its own: one run over both, as a paragraph of words by the model.
    layout->runs().erase(layout->runs().begin() + 1, layout->runs().end());
    // The first run covered only the a, so it is stretched over both characters after the others
    // are erased.
    layout->runs()[0].setRange(0, 1);
    layout->transformMap().clear();
    // A positive status is an ICU error. The map must then stay inactive, so that transformText
    // below falls back to the source characters.
    EXPECT_GT(fonts.transformCase(*layout, 0, quorsdk::kSym_uppercase), 0);
    EXPECT_FALSE(layout->transformMap().isActive());
    layout->transformText();
    EXPECT_EQ(glyphText(), U"a\xD800");
}

// Without a small capital feature in the face, lowercase letters are shown as capitals at 0.7 of
// the size, which needs a run of their own. A space stays in the scaled run before it, as in "ab
// CD" where the first run is 0 to 2, while digits after lowercase letters start an unscaled run.
TEST_F(CaseTransformTest, SyntheticSmallCapitalsSplitWhereTheCaseChanges)
{
    struct Case {
        std::u32string text;
        Ranges runs;
        std::vector<bool> scaled;
        std::u32string glyphs;
    };
    const Case cases[] = {
        {U"Hello", {{0, 0}, {1, 4}}, {false, true}, U"HELLO"},
        {U"ab CD", {{0, 2}, {3, 4}}, {true, false}, U"AB CD"},
        {U"abc123", {{0, 2}, {3, 5}}, {true, false}, U"ABC123"},
    };
    for (const Case &c : cases) {
        prepare(c.text, 20, [](quor::__RenderPropertyList &s) {
            s.setProperty(quorsdk::kSym_glyph_transform, PropertyValue::initSymbol(quorsdk::kSym_small_caps));
        });
        // Stops the test on a mismatch, because scaled() below indexes the runs without a bounds
        // check.
        ASSERT_EQ(runRanges(), c.runs);
        for (size_t r = 0; r < c.scaled.size(); ++r) EXPECT_EQ(scaled(r), c.scaled[r]) << r;
        EXPECT_EQ(glyphText(), c.glyphs);
    }
}

// The same property as in the synthetic test, but this face brings a feature for capitals only.
// The run is then neither split nor scaled, and its letters are not turned into capitals.
TEST_F(CaseTransformTest, FaceWithCapitalsToSmallCapitalsOnlyLeavesTheRunAlone)
{
    useFace("F-c2sc.ttf");
    prepare(U"ab", 20, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_glyph_transform, PropertyValue::initSymbol(quorsdk::kSym_small_caps));
    });
    ASSERT_EQ(runRanges(), (Ranges{{0, 1}}));
    EXPECT_FALSE(scaled(0));
    EXPECT_EQ(layout->runs()[0].featureMask & ((1u << 21) | (1u << 1)), 0u);
    // Lowercase letters keep the lowercase glyph.
    EXPECT_EQ(glyphIds(), std::vector<int32_t>({5, 5}));
}

}  // namespace
