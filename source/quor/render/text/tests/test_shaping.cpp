// Feature tags, the feature support of faces, and runs shaped through HarfBuzz.
#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include <thread>
#include <vector>

#include "render/text/LanguageOptions.h"
#include "render/text/OpenTypeFeatures.h"
#include "render/text/Shaping.h"
#include "render/text/ClusterMap.h"
#include "render/text/tests/TextStepsFixture.h"

namespace {

using quor::kTag;

TEST(FeatureTags, ParsesFourLetterTagsSeparatedBySemicolons)
{
    struct Case {
        const char *text;
        uint32_t mask;
    };
    // A piece counts when it is exactly four characters, in the right case, and a known tag. With
    // its space " liga" is five characters, so "kern; liga" keeps bit 10 alone; empty pieces are
    // passed over, so "liga;;dlig;" still gives bits 11 and 5.
    const Case cases[] = {
        {"kern;liga", (1u << 10) | (1u << 11)},
        {"kern; liga", 1u << 10},
        {"KERN", 0},
        {"abcd", 0},
        {"smcp2", 0},
        {"", 0},
        {nullptr, 0},
        {"liga;;dlig;", (1u << 11) | (1u << 5)},
    };
    for (const Case &c : cases) EXPECT_EQ(quor::parseFeatureTags(c.text), c.mask) << (c.text ? c.text : "null");
    // The whole mask is set, so the false answer has to come from the tag being unknown.
    EXPECT_FALSE(quor::hasFeature(kTag('a', 'b', 'c', 'd'), 0xFFFFFFFFu));
    uint32_t tags[31];
    ASSERT_EQ(quor::featureTags((1u << 10) | (1u << 30), tags), 2);
    EXPECT_EQ(tags[0], kTag('k', 'e', 'r', 'n'));
    EXPECT_EQ(tags[1], kTag('v', 'r', 't', '2'));
}

TEST(FeatureTags, ShapedAdvancesRoundHalvesUp)
{
    // 26.6 units: 672 is 10.5 pixels, 671 just below.
    const std::pair<int32_t, int32_t> cases[] = {{672, 11}, {671, 10}, {640, 10}, {0, 0}, {704, 11}};
    // In numbers, 672 + 32 = 704 and 704 / 64 = 11, while 671 + 32 = 703 falls short of 11 and
    // gives 10.
    for (const auto &c : cases) EXPECT_EQ(quor::roundedAdvance(c.first), c.second) << c.first;
}

class ShapingTest : public quor_test::TextStepsTest {};

TEST_F(ShapingTest, FaceWithoutLayoutTablesOffersNothingAndResolvesToDefault)
{
    useFace("F.ttf");
    const quor::FontFeatureSupport &support = face->getFeatureSupport();
    const uint32_t dflt = kTag('d', 'f', 'l', 't');
    // The pairs are script, then language. Zero tags and a script the face lacks must give an
    // empty mask, just as the defaults do.
    const uint32_t pairs[][2] = {{dflt, dflt}, {dflt, 0}, {kTag('l', 'a', 't', 'n'), dflt}, {0, 0}};
    for (const auto &pair : pairs) EXPECT_EQ(support.getFeatureMask(pair[0], pair[1]), 0u);
    const quor::ScriptOptions *latin = quor::ScriptOptions::find(USCRIPT_LATIN);
    EXPECT_EQ(support.resolveScriptTag(latin), dflt);
    EXPECT_EQ(support.resolveScriptTag(nullptr), dflt);
    EXPECT_EQ(support.resolveLanguageTag(quor::LanguageOptions::lookup("en"), dflt), dflt);
    EXPECT_EQ(support.resolveLanguageTag(nullptr, dflt), dflt);
}

TEST_F(ShapingTest, FaceWithLigaturesOffersLigaForLatin)
{
    useFace("F-liga.ttf");
    const quor::FontFeatureSupport &support = face->getFeatureSupport();
    const uint32_t latn = kTag('l', 'a', 't', 'n'), dflt = kTag('d', 'f', 'l', 't');
    EXPECT_EQ(support.resolveScriptTag(quor::ScriptOptions::find(USCRIPT_LATIN)), latn);
    EXPECT_EQ(support.getFeatureMask(latn, dflt), 1u << 11);
    // Filtering keeps the bits both asked for and offered, so a full request comes back as the
    // face's own mask.
    EXPECT_EQ(support.filterFeatures(latn, dflt, 0xFFFFFFFFu), 1u << 11);
    EXPECT_EQ(support.resolveLanguageTag(quor::LanguageOptions::lookup("en"), latn), dflt);
}

TEST_F(ShapingTest, LigatureOfThreeCharactersIsOneGlyphOverOneCluster)
{
    useFace("F-liga.ttf");
    prepare(U"ffi", 15);
    ASSERT_EQ(layout->runs().size(), 1u);
    EXPECT_NE(layout->runs()[0].featureMask & (1u << 11), 0u) << "the face's liga joins the run's features";
    ASSERT_EQ(glyphIds(), std::vector<int32_t>({10}));
    // The low two flag bits mark the ends of a cluster: its first character has bit 0 without bit
    // 1, its last has bit 1 without bit 0.
    EXPECT_EQ(layout->chars()[0].flags & 3, 1);
    EXPECT_EQ(layout->chars()[2].flags & 3, 2);
    // The ligature glyph holds the cluster's last character.
    EXPECT_EQ(layout->glyphs()[0].charIndex, 2);
    quor::ClusterSpan span;
    // The middle character is asked for, so the lookup has to find both ends itself. The bounds
    // are inclusive: characters 0 to 2, glyphs up to 0.
    EXPECT_EQ(quor::clusterOfChar(1, layout->chars().data(), 0, 2, layout->glyphs().data(), 0, span),
              quor::kClusterLigature);
    EXPECT_EQ(span.firstChar, 0);
    EXPECT_EQ(span.lastChar, 2);
}

TEST_F(ShapingTest, ARunThatRefusesLigaturesShapesWithLigaAndCligOff)
{
    useFace("F-liga.ttf");
    struct Case {
        const char *name;
        uint32_t mask;
        bool refused;
        int32_t glyphs;
    };
    // The first row asks for no liga and still gets one glyph, since HarfBuzz applies liga unless
    // told otherwise. Leaving the bit out therefore stops no ligature; a refusal has to switch the
    // features off, even against a mask that requests them.
    const Case cases[] = {
        {"HarfBuzz's default liga", quor::kKerningFeatures, false, 1},
        {"refused", quor::kKerningFeatures, true, 3},
        {"refused over a requested liga", quor::kKerningFeatures | (1u << 11) | (1u << 4), true, 3},
    };
    for (const Case &c : cases) {
        prepare(U"ffi", 15);
        quor::TextRun &run = layout->runs()[0];
        run.featureMask = c.mask;
        run.ligaturesRefused = c.refused;
        // prepare has already shaped the run. A last glyph one below the first empties its range,
        // so the count read after mapGlyphs is the new one: three glyphs from 0 end at 2, and 2 -
        // 0 + 1 = 3.
        run.lastGlyph = run.firstGlyph - 1;
        int32_t first = 7, last = 7;
        fonts.mapGlyphs(*layout, 0, false, first, last);
        EXPECT_EQ(run.lastGlyph - run.firstGlyph + 1, c.glyphs) << c.name;
    }
}

TEST_F(ShapingTest, MissingCharactersGiveTheFirstAndTheLastOfThem)
{
    useFace("F-liga.ttf");
    struct Case {
        std::u32string text;
        int32_t first;
        int32_t last;
    };
    // The results are character indexes, both -1 when the face has a glyph for each character. In
    // the last row U+00E9 is missing at 0 and 2, and the a between them does not matter.
    const Case cases[] = {{U"ab", -1, -1}, {U"a\u00E9b", 1, 1}, {U"\u00E9a\u00E9b", 0, 2}};
    for (const Case &c : cases) {
        prepare(c.text, 15);
        quor::TextRun &run = layout->runs()[0];
        run.lastGlyph = run.firstGlyph - 1;
        // Starting at 7, which no row expects, shows that mapGlyphs writes both results even when
        // nothing is missing.
        int32_t first = 7, last = 7;
        fonts.mapGlyphs(*layout, 0, false, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST_F(ShapingTest, ClustersCountCodePointsBeyondTheBasicPlane)
{
    useFace("F-liga.ttf");
    // U+1F600 takes two UTF-16 units. Counted in units the f would be character 3; counted in code
    // points, as the records are, it is character 2. The missing emoji still takes glyph 1, so the
    // f is glyph 2.
    prepare(U"a\U0001F600f", 15);
    quor::TextRun &run = layout->runs()[0];
    run.lastGlyph = run.firstGlyph - 1;
    int32_t first = 7, last = 7;
    fonts.mapGlyphs(*layout, 0, false, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    ASSERT_EQ(run.lastGlyph, 2);
    EXPECT_EQ(layout->glyphs()[2].glyphId, 6);
    EXPECT_EQ(layout->glyphs()[2].charIndex, 2);
    EXPECT_EQ(layout->chars()[2].glyphIndex, 2);
}

TEST_F(ShapingTest, GlyphCacheTellsInstancesApartByTheirSerial)
{
    useFace("F-liga.ttf");
    quor::FontInstance *small = face->getFontInstance(quor::FontStyle(), 15, quorsdk::kSym_normal);
    quor::FontInstance *large = face->getFontInstance(quor::FontStyle(), 30, quorsdk::kSym_normal);
    ASSERT_TRUE(small && large);
    EXPECT_NE(small->getSerial(), large->getSerial());
    float advances[2] = {};
    quor::FontInstance *instances[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
        prepare(U"f", i == 0 ? 15.0f : 30.0f);
        advances[i] = layout->glyphs()[0].advance;
    }
    // Twice the size should about double the advance; 1.5 leaves room for rounding. An entry of
    // the small instance used for the large one would give equal advances and fail.
    EXPECT_GT(advances[1], advances[0] * 1.5f);
    const auto &cache = quor::Shaper::forThread().getCache();
    for (quor::FontInstance *instance : instances) {
        quor::Shaper::Key key{instance->getSerial(), 'f'};
        EXPECT_EQ(cache.glyphs.count(key), 1u);
    }
    small->release();
    large->release();
}

TEST_F(ShapingTest, LanguageIsMadeAgainOnlyWhenItChanges)
{
    useFace("F-liga.ttf");
    quor::Shaper &shaper = quor::Shaper::forThread();
    prepare(U"fi", 15, [&](quor::__RenderPropertyList &s) { s.setProperty(quorsdk::kSym_language, text("en")); });
    // The count is taken after the first prepare, because that one may or may not convert,
    // depending on the language this thread's shaper had before.
    int32_t before = shaper.getLanguageConversions();
    prepare(U"fi", 15, [&](quor::__RenderPropertyList &s) { s.setProperty(quorsdk::kSym_language, text("en")); });
    EXPECT_EQ(shaper.getLanguageConversions(), before);
    prepare(U"fi", 15, [&](quor::__RenderPropertyList &s) { s.setProperty(quorsdk::kSym_language, text("pt")); });
    EXPECT_EQ(shaper.getLanguageConversions(), before + 1);
}

TEST_F(ShapingTest, ThreadsShareOneShapingFontAndHaveTheirOwnShapers)
{
    useFace("F-liga.ttf");
    quor::FontInstance *instance = face->getFontInstance(quor::FontStyle(), 24, quorsdk::kSym_normal);
    ASSERT_TRUE(instance);
    const int kThreads = 4;
    hb_font_t *fonts[kThreads] = {};
    const quor::Shaper *shapers[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The threads write to separate slots, so the arrays need no lock; t is captured by
            // value because the loop goes on changing it. The joins below must come before the
            // slots are read.
            fonts[t] = quor::getShapingFont(*instance);
            shapers[t] = &quor::Shaper::forThread();
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(fonts[t], fonts[0]);
        EXPECT_EQ(fonts[t], instance->shapingFont().load());
        for (int u = 0; u < t; ++u) EXPECT_NE(shapers[t], shapers[u]);
    }
    instance->release();
}

}  // namespace
