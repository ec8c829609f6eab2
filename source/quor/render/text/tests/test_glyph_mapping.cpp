// Glyph mapping through the character map with the built-in f-ligatures, object runs and
// the ligature choice.
#include <gtest/gtest.h>

#include "render/text/ClusterMap.h"
#include "render/text/tests/TextStepsFixture.h"

namespace {

using quorsdk::PropertyValue;

class GlyphMappingTest : public quor_test::TextStepsTest {};

// The longest match wins only if the face has its glyph; otherwise a shorter ligature is tried.
TEST_F(GlyphMappingTest, LongestLigatureTheFontHasIsTaken)
{
    useFace("F-noliga.ttf");
    struct Case {
        std::u32string text;
        std::vector<int32_t> glyphs;
    };
    // Lowercase letters show glyph 5; U+FB00 to U+FB03 glyphs 6 to 9; the face has no U+FB04.
    const Case cases[] = {
        {U"office", {5, 9, 5, 5}},
        {U"offline", {5, 5, 8, 5, 5, 5}},
        {U"fifty", {7, 5, 5, 5}},
        {U"fox", {5, 5, 5}},
    };
    // In "office" the letters ffi become glyph 9. In "offline" there is no glyph for ffl, so the
    // first f stands alone and the fl after it becomes glyph 8, rather than ff followed by an l.
    for (const Case &c : cases) {
        prepare(c.text, 20);
        EXPECT_EQ(glyphIds(), c.glyphs) << std::string(c.text.begin(), c.text.end());
    }
    prepare(U"office", 20);
    quor::ClusterSpan span;
    // Asking for the middle f of "office" gives the whole ligature: characters 1 to 3 share glyph
    // 1.
    EXPECT_EQ(quor::clusterOfChar(2, layout->chars().data(), 0, 5, layout->glyphs().data(), 3, span),
              quor::kClusterLigature);
    EXPECT_EQ(span.firstChar, 1);
    EXPECT_EQ(span.lastChar, 3);
    EXPECT_EQ(span.firstGlyph, 1);
    EXPECT_EQ(span.lastGlyph, 1);
}

// The style alone turns the ligatures off, and the run records the refusal.
TEST_F(GlyphMappingTest, WithoutLigaturesEveryCharacterHasItsGlyph)
{
    useFace("F-noliga.ttf");
    prepare(U"office", 20,
            [](quor::__RenderPropertyList &s) { s.setProperty(quorsdk::kSym_ligatures, PropertyValue::makeFalse()); });
    EXPECT_EQ(glyphIds(), std::vector<int32_t>({5, 5, 5, 5, 5, 5}));
    EXPECT_TRUE(layout->runs()[0].ligaturesRefused);
}

TEST_F(GlyphMappingTest, AnOwnerThatRefusesLigaturesOrNoneLeavesEveryCharacterItsGlyph)
{
    useFace("F-noliga.ttf");
    // The style says nothing about ligatures here, so the refusal comes from the owner alone. The
    // text is prepared again after each change because the choice is made while preparing.
    owner->ligaturesAllowed = false;
    prepare(U"office", 20);
    EXPECT_EQ(glyphIds(), std::vector<int32_t>({5, 5, 5, 5, 5, 5}));
    EXPECT_TRUE(layout->runs()[0].ligaturesRefused);
    owner->ligaturesAllowed = true;
    prepare(U"office", 20);
    EXPECT_EQ(glyphIds(), std::vector<int32_t>({5, 9, 5, 5}));
    EXPECT_FALSE(layout->runs()[0].ligaturesRefused);
    // A layout whose owner is gone has none.
    owner.reset();
    prepare(U"office", 20);
    EXPECT_EQ(glyphIds().size(), 6u);
}

TEST_F(GlyphMappingTest, ObjectRunIsOnePlaceholderGlyph)
{
    // The glyph step is held back until the style range below has made the three object characters
    // a run of their own.
    prepare(U"a\uFFFC\uFFFC\uFFFCb", 20, nullptr, false);
    quor::RenderPropertyListPtr box = node();
    box->setProperty(quorsdk::kSym_width, number(30));
    fonts.applyStyleRange(*layout, 1, 3, box);
    layout->transformText();
    ASSERT_EQ(runRanges(), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 3}, {4, 4}}));
    const quor::TextRun &object = layout->runs()[1];
    EXPECT_EQ(object.kind, quor::TextRun::kInlineBox);
    // The glyph index is used just below, so a run with no glyph or several must stop the test
    // here.
    ASSERT_EQ(object.firstGlyph, object.lastGlyph);
    EXPECT_EQ(layout->glyphs()[object.firstGlyph].glyphId, 1);
    // Five characters give three glyphs: the a, the placeholder and the b.
    EXPECT_EQ(layout->getGlyphCount(), 3);
    quor::ClusterSpan span;
    quor::clusterOfChar(2, layout->chars().data(), 0, 4, layout->glyphs().data(), 2, span);
    EXPECT_EQ(span.firstChar, 1);
    EXPECT_EQ(span.lastChar, 3);
    EXPECT_EQ(layout->chars()[1].flags & 0xF, 0x5);
    EXPECT_EQ(layout->chars()[3].flags & 0xF, 0xA);
}

TEST_F(GlyphMappingTest, MissingObjectReplacementOpensNoFallbackRange)
{
    useFace("F-noliga.ttf");
    struct Case {
        std::u32string text;
        int32_t first;
        int32_t last;
    };
    const Case cases[] = {{U"a\uFFFCb", -1, -1}, {U"a\u00E9b\u00E9", 1, 3}};
    for (const Case &c : cases) {
        prepare(c.text, 20);
        quor::TextRun &run = layout->runs()[0];
        // The run was already mapped by prepare, so its glyph range is emptied before it is mapped
        // again.
        run.lastGlyph = run.firstGlyph - 1;
        // Seeded with a value that no case expects, so the call has to write both results, even
        // when nothing is missing.
        int32_t first = 7, last = 7;
        fonts.mapGlyphs(*layout, 0, true, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// The result of resolveRunFeatures tells the two ways apart: false when the face has its own
// ligature feature and the run is shaped, true when the built-in f-ligatures are to be used.
TEST_F(GlyphMappingTest, FaceWithLigaShapesInsteadOfTheMachine)
{
    useFace("F-liga.ttf");
    prepare(U"fi", 20, nullptr, false);
    // Cleared so that the bit checked below can only come from the call that follows.
    layout->runs()[0].featureMask = 0;
    EXPECT_FALSE(fonts.resolveRunFeatures(*layout, 0));
    EXPECT_EQ(layout->runs()[0].featureMask, 1u << 11);
    useFace("F-noliga.ttf");
    prepare(U"fi", 20, nullptr, false);
    EXPECT_TRUE(fonts.resolveRunFeatures(*layout, 0));
}

}  // namespace
