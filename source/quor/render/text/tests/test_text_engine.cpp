// The paragraph layout's set-up, runs and clusters, with a font whose letters advance 10,
// space and hyphen 5, ascent 8 and descent -2.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/container/LayoutResult.h"
#include "render/container/TextLine.h"
#include "render/container/TextLayout.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/text/ClusterMap.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"
#include "render/text/TextCursor.h"

// The counter is a static member declared in a shared header, so the test program needs exactly
// one definition of it.
int quor_test::SizedFont::alive = 0;

namespace {

using quor::CharRecord;
using quor::ClusterSpan;
using quor::GlyphRecord;
using quor::TextLayout;
using quor::TextRun;
using quorsdk::PropertyValue;
namespace sym = quorsdk;

// The glyph index is the code point itself, so tests can write glyphs as letters and work out
// widths by hand: "ab cd" is 10 + 10 + 5 + 10 + 10 = 45.
class EngineFont : public quor::FontInstance {
public:
    float getFontSize() const override { return 20; }
    float getXHeight() const override { return 5; }
    float getAscent() const override { return 8; }
    float getDescent() const override { return -2; }
    float getBaselineShift() const override { return 0; }
    float getZeroWidth() override { return 10; }
    int32_t getGlyphIndex(char32_t c) const override { return static_cast<int32_t>(c); }
    float getGlyphAdvanceX(int32_t glyph) const override { return glyph == ' ' || glyph == '-' ? 5.0f : 10.0f; }
    int32_t getGlyphMetrics(int32_t glyph, quor::GlyphMetrics &metrics) override
    {
        metrics = quor::GlyphMetrics();
        metrics.advance = getGlyphAdvanceX(glyph);
        // This 7 by 9 box differs from the advances, so a test can tell glyph bounds from advance
        // widths.
        metrics.width = 7;
        metrics.height = 9;
        return 1001;
    }
};

class TextEngineTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        ON_CALL(fakes.fonts, getFontInstance(::testing::_)).WillByDefault([](const quor::__RenderPropertyList &) {
            return new EngineFont;
        });
    }
    void TearDown() override
    {
        // The layout gives its break helper back to the pool when it is destroyed, so it has to go
        // before the pool is cleared; the other way round the helper would stay there for the next
        // test.
        layout.reset();
        quor::LineBreakHelper::clearPool();
        PropertyTest::TearDown();
    }

    // The layout set up over the text with the style.
    TextLayout &setUp(const std::u32string &text, const quor::RenderPropertyListPtr &style = nullptr)
    {
        source.text = text;
        // Another setUp destroys the layout before it, so a reference returned by an earlier call
        // must not be used after that.
        layout.reset(new TextLayout);
        layout->setParagraph(source, style ? style : node(), 1, 2, sym::kSym_justify);
        return *layout;
    }
    std::u32string stored() const
    {
        std::u32string out;
        for (const CharRecord &c : layout->chars()) out.push_back(static_cast<char32_t>(c.codePoint));
        return out;
    }
    quor::RenderPropertyListPtr string(sym::SymbolID id, const char *text)
    {
        quor::RenderPropertyListPtr n = node();
        n->setProperty(id, PropertyValue::makeString(n->getStringTable(), text, -1));
        return n;
    }

    quor::ParagraphSource source;
    std::unique_ptr<TextLayout> layout;
};

// Set-up.

TEST_F(TextEngineTest, ManyNoBreakSpacesAreStoredAsSpaces)
{
    // Share alone does not decide: 6 and 4 are replaced while 3 and 2, the same share, are kept.
    // In these rows three no-break spaces are enough and two are not, even beside few plain ones.
    struct Case {
        int plain;
        int noBreak;
        bool replaced;
    } cases[] = {{6, 4, true}, {6, 1, false}, {3, 2, false}, {3, 3, true}, {10, 2, false}, {4, 3, true}};
    for (const Case &c : cases) {
        // Texts are filled up to 20 characters with x, which adds no space of either kind and so
        // leaves the counts as given.
        std::u32string text;
        for (int i = 0; i < c.plain; ++i) text += U"a ";
        for (int i = 0; i < c.noBreak; ++i) text += U"b\u00A0";
        while (text.size() < 20) text += U'x';
        setUp(text);
        EXPECT_EQ(stored().find(U'\u00A0') == std::u32string::npos, c.replaced) << c.plain << "/" << c.noBreak;
        // The replacement is one for one, so character indexes into the source text still hold.
        EXPECT_EQ(stored().size(), text.size());
    }
}

TEST_F(TextEngineTest, OnlyTheFirst2000CharactersDecide)
{
    // The six no-break spaces start at index 2000, just past the part that is counted, so none of
    // them is replaced.
    std::u32string late(2000, U'a');
    late += U"\u00A0 \u00A0 \u00A0 \u00A0 \u00A0 \u00A0 ";
    setUp(late);
    EXPECT_NE(stored().find(U'\u00A0'), std::u32string::npos);

    // Three no-break and four plain spaces stand among the first 14 characters, the last row of
    // the table above. The decision comes from the beginning but applies to the whole text, so the
    // no-break space at index 2014 is replaced too.
    std::u32string early = U"a\u00A0a\u00A0a\u00A0a a a a ";
    early += std::u32string(2000, U'b');
    early += U"\u00A0";
    setUp(early);
    EXPECT_EQ(stored().find(U'\u00A0'), std::u32string::npos);
    EXPECT_EQ(stored().back(), U' ');
}

TEST_F(TextEngineTest, SetUpReadsTheParagraphStyle)
{
    quor::RenderPropertyListPtr style = string(sym::kSym_language, "de_DE");
    style->setProperty(sym::kSym_min_chars_per_line, number(15));
    style->setProperty(sym::kSym_min_hyphen_word_length, PropertyValue::setInteger(6, sym::kUnitNone));
    style->setProperty(sym::kSym_word_break, symbol(sym::kSym_break_all));
    style->setProperty(sym::kSym_fit_text, symbol(sym::kSym_normal));
    TextLayout &l = setUp(U"ab", style);
    EXPECT_EQ(l.getMinCharsPerLine(), 15);
    EXPECT_EQ(l.getMinHyphenWordLength(), 6);
    EXPECT_TRUE(l.isBreakAll());
    EXPECT_TRUE(l.isFitText());
    EXPECT_EQ(l.getOverflowMode(), sym::kSym_normal);
    EXPECT_EQ(l.getTextAlignment(), sym::kSym_justify);
    EXPECT_EQ(l.getLeftInset(), 1.0f);
    ASSERT_NE(l.getLanguageSettings(), nullptr);
    EXPECT_STREQ(l.getLanguageSettings()->getEntry()->code, "de");
    // Before any shaping, characters and glyphs are paired one to one by index.
    EXPECT_EQ(l.chars()[1].glyphIndex, 1);
    EXPECT_EQ(l.glyphs()[1].charIndex, 1);
    // The glyph array may be larger than the text, since it is grown with room to spare; its size
    // is not the number of glyphs in use.
    EXPECT_GE(l.glyphs().size(), 2u);
    // This is the line record before a line has been placed. A record read from a fresh TextLine
    // has column 0 and y 0 instead.
    EXPECT_EQ(l.getLineRecord().column, -1);
    EXPECT_EQ(l.getLineRecord().y, 100000.0f);
    ASSERT_NE(l.getLineBreakHelper(), nullptr);

    // The helper goes back to the pool with the layout.
    size_t pooled = quor::LineBreakHelper::getPoolSize();
    layout.reset();
    EXPECT_EQ(quor::LineBreakHelper::getPoolSize(), pooled + 1);
}

TEST_F(TextEngineTest, RewindingALineMovesTheNextCharacterBackByTheDifference)
{
    TextLayout &l = setUp(U"abcdefghij");
    l.setNextChar(8);
    l.setLineCount(2);
    l.setDone(true);
    // The two positions are the line's wanted start and the one it had: 8 - (7 - 3) = 4. One line
    // is taken off the count, and the paragraph is no longer done.
    l.rewindLine(3, 7);
    EXPECT_EQ(l.getNextChar(), 4);
    EXPECT_EQ(l.getLineCount(), 1);
    EXPECT_FALSE(l.isDone());
}

TEST_F(TextEngineTest, TheBreakHelperGoesBackWhenTheParagraphIsDone)
{
    // With an empty pool, the count of 1 below can come only from this layout's helper.
    quor::LineBreakHelper::clearPool();
    TextLayout &l = setUp(U"ab cd");
    quor::LineBreakHelper *helper = l.getLineBreakHelper();
    ASSERT_NE(helper, nullptr);
    l.setDone(true);
    EXPECT_EQ(l.getLineBreakHelper(), nullptr);
    EXPECT_EQ(quor::LineBreakHelper::getPoolSize(), 1u);
    // Laid out again: a helper is taken (the pooled one) and the passes run.
    l.setDone(false);
    // restyle needs a helper again and takes the pooled one, hence the same pointer. Code that
    // keeps the helper's address across setDone(true) would hold one that another layout may take.
    l.restyle(true);
    EXPECT_EQ(l.getLineBreakHelper(), helper);
    EXPECT_NE(l.chars()[2].flags & quor::kCharBreakAfter, 0);
    // The helper has gone back twice by now, yet the pool holds it once, because restyle took it
    // out in between.
    layout.reset();
    EXPECT_EQ(quor::LineBreakHelper::getPoolSize(), 1u);
}

TEST_F(TextEngineTest, FontAttributesDiffer)
{
    quor::RenderPropertyListPtr a = node(), b = node();
    EXPECT_FALSE(TextLayout::fontAttributesDiffer(a.get(), a.get()));
    EXPECT_FALSE(TextLayout::fontAttributesDiffer(a.get(), b.get()));
    b->setProperty(sym::kSym_font_size, number(30));
    EXPECT_TRUE(TextLayout::fontAttributesDiffer(a.get(), b.get()));
    quor::RenderPropertyListPtr en = string(sym::kSym_language, "en"), en2 = string(sym::kSym_language, "en");
    quor::RenderPropertyListPtr fr = string(sym::kSym_language, "fr");
    // The two strings were set on separate nodes; equal text is no difference.
    EXPECT_FALSE(TextLayout::fontAttributesDiffer(en.get(), en2.get()));
    EXPECT_TRUE(TextLayout::fontAttributesDiffer(en.get(), fr.get()));
    EXPECT_TRUE(TextLayout::fontAttributesDiffer(en.get(), nullptr));
}

TEST_F(TextEngineTest, RunsComeBuiltAnalysedAndFormatted)
{
    TextLayout &l = setUp(U"ab cd");
    // getRuns does the outstanding work before it returns: the test calls no other pass, and the
    // break marks are already on the characters.
    std::vector<TextRun> &runs = l.getRuns();
    ASSERT_EQ(runs.size(), 1u);
    // Break marks from the helper.
    EXPECT_NE(l.chars()[0].flags & quor::kCharWordStart, 0);
    EXPECT_NE(l.chars()[2].flags & quor::kCharBreakAfter, 0);
}

// Runs.

TEST_F(TextEngineTest, InlineBoxesTakeNoHyphensShiftOrFeatures)
{
    quor::RenderPropertyListPtr box = string(sym::kSym_ot_features, "liga");
    // The width is what makes this run an inline box. Hyphens, kerning, shift and feature tags are
    // all set on the same style to show that the box overrides them.
    box->setProperty(sym::kSym_width, number(30));
    box->setProperty(sym::kSym_hyphens, symbol(sym::kSym_auto));
    box->setProperty(sym::kSym_kerning, PropertyValue::makeTrue());
    box->setProperty(sym::kSym_baseline_shift, number(4));
    TextRun run(box, 0, 0);
    run.resolveStyle(true);
    EXPECT_EQ(run.kind, TextRun::kInlineBox);
    EXPECT_EQ(run.hyphens, sym::kSym_none);
    EXPECT_EQ(run.baselineShift, 0.0f);
    EXPECT_EQ(run.featureMask, 0u);
}

TEST_F(TextEngineTest, LinksAreNotHyphenatedUnlessAsked)
{
    quor::RenderPropertyListPtr link = node();
    link->setProperty(sym::kSym_link_to, symbol(sym::kSym_auto));
    TextRun plain(link, 0, 3);
    plain.resolveStyle(true);
    EXPECT_EQ(plain.hyphens, sym::kSym_none);

    // The same style now names a value, and that value wins over the link's default of none.
    // Without a link the default is auto, as the third run shows.
    link->setProperty(sym::kSym_hyphens, symbol(sym::kSym_manual));
    TextRun manual(link, 0, 3);
    manual.resolveStyle(true);
    EXPECT_EQ(manual.hyphens, sym::kSym_manual);

    TextRun text(node(), 0, 3);
    text.resolveStyle(true);
    EXPECT_EQ(text.hyphens, sym::kSym_auto);
}

TEST_F(TextEngineTest, FeatureMasksFromKerningAndFeatureTags)
{
    TextRun absent(node(), 0, 1);
    absent.resolveStyle(true);
    // The mask has bits 3, 10, 13, 14, 15 and 19. A style without the kerning property gets them;
    // turning kerning off takes away all six.
    EXPECT_EQ(absent.featureMask, 0x8E408u);

    quor::RenderPropertyListPtr off = node();
    off->setProperty(sym::kSym_kerning, PropertyValue::makeFalse());
    TextRun noKerning(off, 0, 1);
    noKerning.resolveStyle(true);
    EXPECT_EQ(noKerning.featureMask, 0u);

    TextRun tags(string(sym::kSym_ot_features, "liga;smcp"), 0, 1);
    tags.resolveStyle(true);
    // Requested tags are added to the kerning bits, not put in their place: liga is bit 11 and
    // smcp bit 21.
    EXPECT_EQ(tags.featureMask, 0x8E408u | 1u << 11 | 1u << 21);

    // The space spoils " smcp" and the capitals spoil "KERN", so liga and dlig remain. Kerning is
    // off, so its bits are missing too.
    quor::RenderPropertyListPtr odd = string(sym::kSym_ot_features, "liga; smcp;KERN;dlig;");
    odd->setProperty(sym::kSym_kerning, PropertyValue::makeFalse());
    TextRun oddTags(odd, 0, 1);
    oddTags.resolveStyle(true);
    EXPECT_EQ(oddTags.featureMask, 1u << 11 | 1u << 5);
}

TEST_F(TextEngineTest, RunLanguageAndBaselineShift)
{
    quor::RenderPropertyListPtr style = string(sym::kSym_language, "pt_BR");
    style->setProperty(sym::kSym_line_height, number(20));
    // The percentage has to come out as a length: half of 20 is 10.
    style->setProperty(sym::kSym_baseline_shift, number(50, sym::kUnitPercent));
    // The language is split, and the region "BR" goes to the lookup as a string of its own.
    // WillOnce permits a single call, so the inherited run further down would fail the test if it
    // asked again. The expectation has to be set before resolveStyle runs.
    EXPECT_CALL(fakes.fonts, chooseHyphenationDictionary(16, ::testing::StrEq("BR"))).WillOnce(::testing::Return("hyph_pt"));
    TextRun run(style, 0, 1);
    run.resolveStyle(true);
    EXPECT_EQ(run.baselineShift, 10.0f);
    ASSERT_NE(run.languageOptions, nullptr);
    EXPECT_STREQ(run.languageOptions->code, "pt");
    EXPECT_STREQ(run.hyphenationDictionary, "hyph_pt");

    // A language only inherited leaves the run on the paragraph's.
    TextRun inherited(child(style), 0, 1);
    inherited.resolveStyle(true);
    EXPECT_EQ(inherited.languageOptions, nullptr);
}

TEST(RunHeightInfo, MergedRecordsThatFitTheFontGrowToIt)
{
    quor::RunHeightInfo a, b;
    a.ascent = 12;
    a.lineHeight = 10;
    b.descent = -4;
    b.lineHeight = 10;
    // The larger ascent and the deeper descent are kept, which needs 12 + 4 = 16. That is more
    // than either line height of 10, so the merged line height grows to 16.
    a.merge(b);
    EXPECT_EQ(a.lineHeight, 16);
    EXPECT_EQ(a.descent, -4.0f);
}

TEST_F(TextEngineTest, MeasuringARunWithAnInsertedHyphen)
{
    TextLayout &l = setUp(U"abc");
    // Nothing has been shaped here, so the glyph records are written by hand: x at 0, 10 and 20,
    // advance 10.
    l.glyphs().assign(3, GlyphRecord());
    for (int g = 0; g < 3; ++g) {
        l.glyphs()[g].x = 10.0f * g;
        l.glyphs()[g].advance = 10;
    }
    l.setGlyphCount(3);
    TextRun run(node(), 0, 2);
    run.setGlyphRange(0, 2);
    run.measure(l, false);
    EXPECT_EQ(run.startX, 0.0f);
    EXPECT_EQ(run.endX, 29.0f);
    EXPECT_EQ(run.ascent, 8.0f);
    EXPECT_EQ(run.descent, -2.0f);
    // The flag adds the advance of the hyphen, 5 in this font, to the end: 29 + 5 = 34.
    run.measure(l, true);
    EXPECT_EQ(run.endX, 34.0f);

    // A piece cut from a run keeps kind and style but not the glyph range, which belonged to the
    // whole run. It has no glyphs until a range is set.
    TextRun piece(run, 1, 2);
    EXPECT_EQ(piece.firstGlyph, -1);
    EXPECT_EQ(piece.kind, run.kind);
    EXPECT_EQ(piece.style, run.style);
}

// Clusters.

struct Arrays {
    // Character i and glyph i point at each other, the state from which the tests then build
    // larger clusters.
    explicit Arrays(int n) : chars(n), glyphs(n)
    {
        for (int i = 0; i < n; ++i) {
            chars[i].glyphIndex = i;
            glyphs[i].charIndex = i;
        }
    }
    int32_t ofChar(int32_t i, ClusterSpan &span) const
    {
        // The bounds given to the lookups are inclusive, so the last index is passed and not the
        // size.
        int32_t high = static_cast<int32_t>(chars.size()) - 1;
        return quor::clusterOfChar(i, chars.data(), 0, high, glyphs.data(), high, span);
    }
    int32_t ofGlyph(int32_t g, ClusterSpan &span) const
    {
        int32_t high = static_cast<int32_t>(chars.size()) - 1;
        return quor::clusterOfGlyph(g, chars.data(), 0, high, glyphs.data(), 0, high, span);
    }
    std::vector<CharRecord> chars;
    std::vector<GlyphRecord> glyphs;
};

TEST(ClusterMap, ALigatureAndASplitCharacter)
{
    Arrays a(14);
    // The order of arguments is last character, first character, the arrays, first glyph, last
    // glyph. Here characters 4 to 6 go onto glyph 4. Both end characters point at the glyph, the
    // inner one gets -1, and the glyph points back at the last character.
    EXPECT_EQ(quor::assignCluster(6, 4, a.chars.data(), a.glyphs.data(), 4, 4), quor::kClusterLigature);
    EXPECT_EQ(a.chars[4].glyphIndex, 4);
    EXPECT_EQ(a.chars[5].glyphIndex, -1);
    EXPECT_EQ(a.chars[6].glyphIndex, 4);
    EXPECT_EQ(a.glyphs[4].charIndex, 6);
    // Glyphs 5 and 6 are not part of the text any more in this picture: keep them apart.
    a.glyphs[5].charIndex = 7;
    a.glyphs[6].charIndex = 8;
    // Character 5 has no glyph index of its own, so its span has to be found through its
    // neighbours; all three must give the same answer.
    for (int32_t c : {4, 5, 6}) {
        ClusterSpan span;
        EXPECT_EQ(a.ofChar(c, span), quor::kClusterLigature) << c;
        EXPECT_EQ(span.firstChar, 4);
        EXPECT_EQ(span.lastChar, 6);
        EXPECT_EQ(span.firstGlyph, 4);
        EXPECT_EQ(span.lastGlyph, 4);
    }

    // The mirror case, one character on glyphs 9 to 11: the end glyphs point at the character and
    // the inner one gets -1.
    EXPECT_EQ(quor::assignCluster(9, 9, a.chars.data(), a.glyphs.data(), 9, 11), quor::kClusterSplit);
    EXPECT_EQ(a.glyphs[9].charIndex, 9);
    EXPECT_EQ(a.glyphs[10].charIndex, -1);
    EXPECT_EQ(a.glyphs[11].charIndex, 9);
    // Characters 10 and 11 still point at glyphs 10 and 11, which the split has just taken. They
    // move on to 12 and 13, otherwise they would run into the cluster before them.
    a.chars[10].glyphIndex = 12;
    a.chars[11].glyphIndex = 13;
    a.glyphs[12].charIndex = 10;
    a.glyphs[13].charIndex = 11;
    for (int32_t g : {9, 10, 11}) {
        ClusterSpan span;
        EXPECT_EQ(a.ofGlyph(g, span), quor::kClusterSplit) << g;
        EXPECT_EQ(span.firstChar, 9);
        EXPECT_EQ(span.lastChar, 9);
        EXPECT_EQ(span.firstGlyph, 9);
        EXPECT_EQ(span.lastGlyph, 11);
    }
    ClusterSpan next;
    EXPECT_EQ(a.ofChar(10, next), quor::kClusterSimple);
    EXPECT_EQ(next.firstGlyph, 12);
}

TEST(ClusterMap, SeveralCharactersOnSeveralGlyphs)
{
    Arrays a(8);
    // Characters 2 to 4 on glyphs 2 and 3. Glyph 4 still points at character 4 from the
    // constructor, so it is paired with character 5 next; otherwise it would look like part of the
    // cluster.
    EXPECT_EQ(quor::assignCluster(4, 2, a.chars.data(), a.glyphs.data(), 2, 3), quor::kClusterComplex);
    a.glyphs[4].charIndex = 5;
    a.chars[5].glyphIndex = 4;
    for (int32_t c : {2, 3, 4}) {
        ClusterSpan span;
        EXPECT_EQ(a.ofChar(c, span), quor::kClusterComplex) << c;
        EXPECT_EQ(span.firstChar, 2);
        EXPECT_EQ(span.lastChar, 4);
        EXPECT_EQ(span.firstGlyph, 2);
        EXPECT_EQ(span.lastGlyph, 3);
    }
    ClusterSpan span;
    EXPECT_EQ(a.ofGlyph(3, span), quor::kClusterComplex);
    EXPECT_EQ(span.firstChar, 2);
    // No records: nothing written.
    ClusterSpan untouched;
    untouched.firstChar = 77;
    // The answer 0 means that the span was not filled, so callers have to look at the result
    // before they read the span.
    EXPECT_EQ(quor::clusterOfChar(0, nullptr, 0, 3, a.glyphs.data(), 3, untouched), 0);
    EXPECT_EQ(untouched.firstChar, 77);
}

TEST_F(TextEngineTest, GlyphArrayGrowth)
{
    TextLayout &l = setUp(U"");
    // For 100 glyphs a size of 103 is enough and 102 is not, so a few spare records are wanted
    // beyond the request. When the array does grow here, it goes to 128.
    struct Case {
        size_t capacity;
        size_t after;
    } cases[] = {{100, 128}, {102, 128}, {103, 103}, {0, 128}};
    for (const Case &c : cases) {
        l.glyphs().resize(c.capacity);
        EXPECT_TRUE(l.reserveGlyphArraySize(100));
        EXPECT_EQ(l.glyphs().size(), c.after) << c.capacity;
    }
    // Growth that cannot happen keeps the records.
    l.glyphs().assign(5, GlyphRecord());
    // A mark on the last record shows that a refused request neither moves nor clears what is
    // there.
    l.glyphs()[4].advance = 3;
    EXPECT_FALSE(l.reserveGlyphArraySize(2000000000));
    EXPECT_FALSE(l.reserveGlyphArraySize(-1));
    ASSERT_EQ(l.glyphs().size(), 5u);
    EXPECT_EQ(l.glyphs()[4].advance, 3.0f);
}

TEST_F(TextEngineTest, JoinersTakeTheSpaceGlyphAndNoAdvance)
{
    EngineFont font;
    int32_t glyph = 77;
    // The glyph is passed in and out: the 77 is replaced by the space glyph. The advance is 0 and
    // not the 5 of a space, so the joiner takes no room.
    EXPECT_EQ(quor::getCharAdvance(font, glyph, 0x200C), 0.0f);
    EXPECT_EQ(glyph, ' ');
    glyph = 'a';
    EXPECT_EQ(quor::getCharAdvance(font, glyph, U'a'), 10.0f);
    EXPECT_EQ(glyph, 'a');
    // EngineFont does not override getHyphenWidth; the base class arrives at 5, the advance of the
    // font's '-' glyph.
    EXPECT_EQ(font.getHyphenWidth(), 5.0f);
}

TEST_F(TextEngineTest, FirstSegmentWidthStopsAfterTheMinimumCharacters)
{
    quor::RenderPropertyListPtr style = node();
    style->setProperty(sym::kSym_min_chars_per_line, number(15));
    style->setProperty(sym::kSym_font_size, number(20));
    // Indexes 0 to 39 are the w's, 40 is the space, 41 and 42 are a and b.
    TextLayout &l = setUp(std::u32string(40, U'w') + U" ab", style);
    for (size_t i = 0; i < l.chars().size(); ++i) {
        // Each character is a cluster of its own, with start and end on the same record. Shaping
        // would set these marks, but it has not run here.
        l.chars()[i].flags |= quor::kCharClusterStart | quor::kCharClusterEnd;
        l.glyphs()[i].advance = l.chars()[i].codePoint == ' ' ? 5.0f : 10.0f;
    }
    l.chars()[40].flags |= quor::kCharBreakAfter;
    l.setGlyphCount(static_cast<int32_t>(l.chars().size()));
    l.runs().emplace_back(style, 0, 42);
    l.runs().back().setGlyphRange(0, 42);
    // The long word has no break, so the count stops after the 15 characters of
    // min_chars_per_line: 15 * 10 = 150.
    EXPECT_EQ(l.firstSegmentWidth(0), 150.0f);
    // From the space on: the space ends a segment but gives no width, so the next word counts.
    EXPECT_EQ(l.firstSegmentWidth(40), 25.0f);
    // The index is inclusive, so 2 sums three glyphs and -1 sums none.
    EXPECT_EQ(l.advanceSum(2), 30.0f);
    EXPECT_EQ(l.advanceSum(-1), 0.0f);

    float narrowest = -1;
    // With a limit out of reach the whole text is summed: 400 + 5 + 20 = 425. The narrowest width
    // is that of the longest piece without a break, the forty w's.
    EXPECT_EQ(l.measureIntrinsicWidths(1e9f, &narrowest, true), 425.0f);
    EXPECT_EQ(narrowest, 400.0f);
    // The sum stops once it passes the limit: nine letters give 90, the tenth gives 100. The
    // narrowest width is optional and may be null.
    EXPECT_EQ(l.measureIntrinsicWidths(95, nullptr, true), 100.0f);
}

// The cursor.

TEST_F(TextEngineTest, TheCursorWalksGlyphsAndCharactersAcrossRunsAndClusters)
{
    // "affix": a, the ligature ffi on one glyph, then x in a run of its own that is nobreak.
    Arrays a(5);
    // Characters 1 to 3 share glyph 1, so the x, character 4, has to be paired with glyph 2 by
    // hand.
    quor::assignCluster(3, 1, a.chars.data(), a.glyphs.data(), 1, 1);
    a.glyphs[2].charIndex = 4;
    a.chars[4].glyphIndex = 2;
    quor::RenderPropertyListPtr nobreak = node();
    nobreak->setProperty(sym::kSym_nobreak, PropertyValue::makeTrue());
    std::vector<TextRun> runs{TextRun(node(), 0, 3), TextRun(nobreak, 4, 4)};
    runs[0].setGlyphRange(0, 1);
    runs[1].setGlyphRange(2, 2);

    quor::TextCursor cursor;
    // The counts are characters, then glyphs. Both arrays have five records, but just three glyphs
    // are in use, and the cursor has to stop at glyph 2.
    cursor.init(&runs, a.glyphs.data(), a.chars.data(), 5, 3);
    EXPECT_TRUE(cursor.atStart);
    EXPECT_EQ(cursor.character, 0);
    EXPECT_FALSE(cursor.runIsNobreak());
    // nobreakAt answers for the run of the given character and leaves the cursor where it is,
    // still in the first run.
    EXPECT_TRUE(cursor.nobreakAt(4));
    EXPECT_FALSE(cursor.nobreakAt(3));

    EXPECT_TRUE(cursor.nextGlyph());
    EXPECT_EQ(cursor.glyph, 1);
    EXPECT_EQ(cursor.character, 1);
    // A glyph step passes over whole clusters: from the ligature at character 1 it lands on
    // character 4, which also changes the run.
    EXPECT_TRUE(cursor.nextGlyph());
    EXPECT_EQ(cursor.character, 4);
    EXPECT_EQ(cursor.run, 1);
    EXPECT_TRUE(cursor.runIsNobreak());
    // At the last glyph a step fails and sets atEnd, but the position stays valid.
    EXPECT_FALSE(cursor.nextGlyph());
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_EQ(cursor.glyph, 2);

    // Character 2 is inside the ligature, so seeking to it finds glyph 1. Seeking also goes back a
    // run and clears atEnd.
    cursor.seek(2);
    EXPECT_EQ(cursor.glyph, 1);
    EXPECT_EQ(cursor.run, 0);
    EXPECT_FALSE(cursor.atEnd);
    // Character steps, unlike glyph steps, stop inside a cluster: character 3 is still on glyph 1,
    // and the next step reaches glyph 2.
    EXPECT_TRUE(cursor.nextChar());
    EXPECT_EQ(cursor.glyph, 1);
    EXPECT_TRUE(cursor.nextChar());
    EXPECT_EQ(cursor.glyph, 2);
    EXPECT_EQ(cursor.run, 1);
    // A position past the end is brought back to the last character.
    cursor.seek(99);
    EXPECT_EQ(cursor.character, 4);

    // The copy takes over the position but not the cluster found last; a first character of -1
    // marks it as not looked up yet.
    quor::TextCursor copy = cursor.copy();
    EXPECT_EQ(copy.cluster.firstChar, -1);
    EXPECT_EQ(copy.character, 4);
    while (copy.previousChar()) {
    }
    EXPECT_TRUE(copy.atStart);
    EXPECT_EQ(copy.character, 0);
    EXPECT_EQ(copy.glyph, 0);
    EXPECT_FALSE(copy.previousGlyph());
}

// Words, positions and ranges of a line: " ab cd ef" with 1:1 clusters, letters 10 wide
// and spaces 5, in two runs (0..4 ascent 8 descent -2, 5..8 ascent 12 descent -4); the
// word marks come from the break passes.
class LineCursorTest : public TextEngineTest {
protected:
    void SetUp() override
    {
        TextEngineTest::SetUp();
        TextLayout &l = setUp(U" ab cd ef");
        // The word marks have to be there before a cursor asks for words, as nextWord and
        // previousWord rely on them.
        l.getLineBreakHelper()->analyze();
        // The glyphs end up at x 0, 5, 15, 25, 30, 40, 50, 55 and 65, and the line ends at 75. The
        // boxes in the tests below are taken from these numbers.
        float x = 0;
        for (int32_t i = 0; i < 9; ++i) {
            GlyphRecord &g = l.glyphs()[i];
            g.glyphId = l.chars()[i].codePoint;
            g.x = x;
            g.advance = g.glyphId == ' ' ? 5.0f : 10.0f;
            x += g.advance;
        }
        l.setGlyphCount(9);
        // The runs meet between the c and the d, so the word "cd" lies in both of them.
        runs = {TextRun(node(), 0, 4), TextRun(node(), 5, 8)};
        runs[0].setRange(0, 4);
        runs[1].setRange(5, 8);
        // The tests do not measure the runs, so the heights are set directly.
        runs[0].ascent = 8;
        runs[0].descent = -2;
        runs[1].ascent = 12;
        runs[1].descent = -4;
    }
    struct Box {
        float x, width, height;
        int32_t first, count, flags;
    };
    // In the flags, 1 says that the word starts inside the line and 2 that it ends there; a whole
    // word has 3.
    static void expectWord(const quor::CursorWord &w, const Box &box)
    {
        EXPECT_EQ(w.x, box.x) << box.first;
        EXPECT_EQ(w.width, box.width) << box.first;
        EXPECT_EQ(w.height, box.height) << box.first;
        EXPECT_EQ(w.firstChar, box.first);
        EXPECT_EQ(w.count, box.count) << box.first;
        EXPECT_EQ(w.flags, box.flags) << box.first;
    }

    std::vector<TextRun> runs;
    quor::TextCursor cursor;
    quor::CursorWord word;
};

TEST_F(LineCursorTest, WordsForwardAndBackwardHaveTheSameBoxes)
{
    // A word is as high as the tallest run it touches: "ab" has 8 + 2 = 10, while "cd" reaches
    // into the second run and has 12 + 4 = 16.
    const Box ab{5, 20, 10, 1, 2, 3}, cd{30, 20, 16, 4, 2, 3}, ef{55, 20, 16, 7, 2, 3};
    cursor.initLine(nullptr, *layout, &runs, false);
    EXPECT_TRUE(cursor.atStart);
    ASSERT_TRUE(cursor.nextWord(word));
    expectWord(word, ab);
    EXPECT_FALSE(cursor.atStart);
    ASSERT_TRUE(cursor.nextWord(word));
    expectWord(word, cd);
    ASSERT_TRUE(cursor.nextWord(word));
    expectWord(word, ef);
    EXPECT_TRUE(cursor.atEnd);
    // When there is no further word the call fails and sets the count to 0, so the word taken
    // before is not left in place.
    EXPECT_FALSE(cursor.nextWord(word));
    EXPECT_EQ(word.count, 0);

    // Back from the end: the last word again, then the others; the first leaves the cursor
    // at the line's start.
    ASSERT_TRUE(cursor.previousWord(word));
    expectWord(word, ef);
    EXPECT_EQ(word.ascent, 12.0f);
    ASSERT_TRUE(cursor.previousWord(word));
    expectWord(word, cd);
    ASSERT_TRUE(cursor.previousWord(word));
    expectWord(word, ab);
    EXPECT_TRUE(cursor.atStart);
    EXPECT_FALSE(cursor.previousWord(word));
    EXPECT_EQ(word.count, 0);
    ASSERT_TRUE(cursor.nextWord(word));
    expectWord(word, ab);
    // Turning round gives the word just taken.
    ASSERT_TRUE(cursor.previousWord(word));
    expectWord(word, ab);

    // The last argument puts the cursor at the end of the line, on the last character and in the
    // last run, ready to go backward.
    cursor.initLine(nullptr, *layout, &runs, true);
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_EQ(cursor.character, 8);
    EXPECT_EQ(cursor.run, 1);
    ASSERT_TRUE(cursor.previousWord(word));
    expectWord(word, ef);
}

TEST_F(LineCursorTest, ACursorInsideAWordTakesTheNextWholeWord)
{
    cursor.initLine(nullptr, *layout, &runs, false);
    cursor.nextChar();
    cursor.nextChar();  // on the b of "ab"
    // The rest of "ab" is passed over and not returned as a word, so the next one is "cd" at 4.
    // Going backward from inside "cd" works the same way and gives "ab".
    ASSERT_TRUE(cursor.nextWord(word));
    EXPECT_EQ(word.firstChar, 4);
    cursor.initLine(nullptr, *layout, &runs, false);
    for (int i = 0; i < 5; ++i) cursor.nextChar();  // on the d of "cd"
    ASSERT_TRUE(cursor.previousWord(word));
    EXPECT_EQ(word.firstChar, 1);
}

TEST_F(LineCursorTest, WordsCutByTheLineEndsLoseTheirFlag)
{
    // A line from the d of "cd": its first word does not start a word. A line ending on the
    // c: its last word does not end one.
    quor::TextLine tail, head;
    tail.firstCharIndex = 5;
    tail.lastCharIndex = 8;
    head.firstCharIndex = 0;
    head.lastCharIndex = 4;
    cursor.initLine(&tail, *layout, &runs, false);
    ASSERT_TRUE(cursor.nextWord(word));
    // The x stays 40, as stored in the glyph, and is not counted from the start of this line. The
    // flags are 2, because the word ends here but began earlier.
    expectWord(word, Box{40, 10, 16, 5, 1, 2});
    cursor.initLine(&head, *layout, &runs, true);
    ASSERT_TRUE(cursor.previousWord(word));
    // The c lies in the first run alone, so the height is 10 here, although the whole word "cd"
    // has 16.
    expectWord(word, Box{30, 10, 10, 4, 1, 1});

    // A line of white space, and a line without runs, have no words.
    quor::TextLine blank;
    blank.firstCharIndex = blank.lastCharIndex = 3;
    cursor.initLine(&blank, *layout, &runs, false);
    EXPECT_FALSE(cursor.nextWord(word));
    EXPECT_TRUE(cursor.atEnd);
    std::vector<TextRun> none;
    cursor.initLine(nullptr, *layout, &none, false);
    // Without runs the cursor is at the start and at the end at once, so loops in both directions
    // end immediately.
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_TRUE(cursor.atStart);
    EXPECT_FALSE(cursor.nextWord(word));
    EXPECT_FALSE(cursor.previousWord(word));
    EXPECT_EQ(cursor.charAt(10), -1);
}

TEST_F(LineCursorTest, PositionsRangesAndWordGlyphs)
{
    // "ef" as one ligature glyph 20 wide.
    TextLayout &l = *layout;
    quor::assignCluster(8, 7, l.chars().data(), l.glyphs().data(), 7, 7);
    // The ligature takes over the widths of both letters, so the line still ends at 75. Glyph 8
    // drops out of use, which is why the count goes to 8 and the run's glyphs end at 7 while its
    // characters end at 8.
    l.glyphs()[7].advance = 20;
    l.setGlyphCount(8);
    runs[1].setGlyphRange(5, 7);
    cursor.initLine(nullptr, l, &runs, false);
    // A character owns its left edge and not its right one: 5 already belongs to the a, and 75 is
    // outside. The ligature from 55 to 75 is divided evenly between its characters, so 60 falls on
    // the e and 66 on the f.
    struct Case {
        float x;
        int32_t character;
    } cases[] = {{0, 0}, {4.9f, 0}, {5, 1}, {29, 3}, {60, 7}, {66, 8}, {74.9f, 8}, {75, -1}, {-1, -1}};
    for (const Case &c : cases) EXPECT_EQ(cursor.charAt(c.x), c.character) << c.x;

    // The arguments are first character and count. Characters 1 to 5 reach from 5 to 50, so the
    // width is 45, and the d brings in the taller second run.
    quor::RangeMeasure range = cursor.measureRange(1, 5);
    EXPECT_EQ(range.x, 5.0f);
    EXPECT_EQ(range.width, 45.0f);
    EXPECT_EQ(range.height, 16.0f);
    // A range that covers part of a cluster is measured as the whole cluster: the e alone gives
    // the ligature's 20.
    range = cursor.measureRange(7, 1);
    EXPECT_EQ(range.x, 55.0f);
    EXPECT_EQ(range.width, 20.0f);
    range = cursor.measureRange(3, 0);
    EXPECT_EQ(range.width, 0.0f);

    ASSERT_TRUE(cursor.nextWord(word));
    ASSERT_TRUE(cursor.nextWord(word));
    ASSERT_TRUE(cursor.nextWord(word));
    EXPECT_EQ(word.firstChar, 7);
    EXPECT_EQ(word.width, 20.0f);
    quor::WordGlyphs glyphs;
    cursor.fillWord(word, glyphs);
    EXPECT_EQ(std::u32string(glyphs.codePoints.begin(), glyphs.codePoints.end()), U"ef");
    ASSERT_EQ(glyphs.glyphs.size(), 1u);
    // assignCluster changes the links and not the glyph ids, so glyph 7 still has the id that
    // SetUp gave it from the e.
    EXPECT_EQ(glyphs.glyphs[0].glyphId, 'e');
    EXPECT_EQ(glyphs.glyphs[0].x, 55.0f);
    EXPECT_EQ(glyphs.glyphs[0].advance, 20.0f);
    EXPECT_EQ(glyphs.glyphs[0].boundsWidth, 7.0f);
    EXPECT_EQ(glyphs.glyphs[0].boundsHeight, 9.0f);
}

TEST_F(LineCursorTest, RunsClaimingMoreThanTheRecordsStayInside)
{
    // The run claims characters and glyphs on both sides of the nine records. The limit of 20 in
    // the loops keeps a cursor that does not advance from hanging the test.
    std::vector<TextRun> wide{TextRun(node(), -5, 100)};
    wide[0].setGlyphRange(-3, 50);
    cursor.initLine(nullptr, *layout, &wide, false);
    int words = 0;
    while (cursor.nextWord(word) && words < 20) ++words;
    EXPECT_EQ(words, 0);  // a run starting before the records is no line
    // Now just the ends are too large, and they are cut to the records, so the three words are
    // found as usual.
    wide[0].firstChar = 0;
    wide[0].setGlyphRange(0, 50);
    cursor.initLine(nullptr, *layout, &wide, false);
    while (cursor.nextWord(word) && words < 20) ++words;
    EXPECT_EQ(words, 3);
    // A count of INT32_MAX must be cut to the line before it is added to a start, or the sum could
    // overflow; the result is the full 75.
    EXPECT_EQ(cursor.measureRange(0, INT32_MAX).width, 75.0f);
    EXPECT_EQ(cursor.charAt(80), -1);
    // This word is filled in by hand and did not come from the cursor, so fillWord has to limit
    // the count itself.
    quor::CursorWord all;
    all.firstChar = 0;
    all.count = INT32_MAX;
    quor::WordGlyphs glyphs;
    cursor.fillWord(all, glyphs);
    EXPECT_EQ(glyphs.codePoints.size(), 9u);
    EXPECT_EQ(glyphs.glyphs.size(), 9u);
}

// The layout's line record and document.

TEST_F(TextEngineTest, ABuiltLineGivesBackItsBox)
{
    quor::TextLine line;
    quor::LineRecord fresh = TextLayout::lineRecordFromLine(line);
    EXPECT_EQ(fresh.x, 0.0f);
    EXPECT_EQ(fresh.y, 0.0f);
    EXPECT_EQ(fresh.column, 0);

    line.offsets().setPlain(quor::EdgeLengths::kLeft, 12);
    line.offsets().setPlain(quor::EdgeLengths::kTop, 30);
    line.margin().setPlain(quor::EdgeLengths::kTop, 4);
    line.margin().setPlain(quor::EdgeLengths::kBottom, 3.6f);
    line.setSize(200, 18);
    line.column = 2;
    line.narrowed = 1;
    line.hyphenHistory = 5;
    line.providerFlag = 1;
    quor::LineRecord record = TextLayout::lineRecordFromLine(line);
    EXPECT_EQ(record.x, 12.0f);
    // The offset of the box lies below the top margin, and the record starts above it: 30 - 4 =
    // 26.
    EXPECT_EQ(record.y, 26.0f);
    EXPECT_EQ(record.width, 200.0f);
    EXPECT_EQ(record.height, 18.0f);
    EXPECT_EQ(record.topMargin, 4);
    // Margins are whole numbers in the record, and the fraction is cut off, not rounded: 3.6
    // becomes 3.
    EXPECT_EQ(record.bottomMargin, 3);
    EXPECT_EQ(record.leftReserved, 0.0f);
    EXPECT_EQ(record.rightReserved, 0.0f);
    EXPECT_EQ(record.column, 2);
    EXPECT_EQ(record.narrowed, 1);
    EXPECT_EQ(record.hyphenHistory, 5);
    // The flag was 1 on the line but is not taken over, unlike narrowed and hyphenHistory.
    EXPECT_EQ(record.providerFlag, 0);
}

TEST_F(TextEngineTest, TheDocumentIsTheBookOfTheParagraphStyle)
{
    struct BookContext : quor_test::TestContext {
        quorsdk::IDigitalBook *getStyleBook() const override { return book; }
        quorsdk::IDigitalBook *book = nullptr;
    } context;
    // The integer lends its address to stand for a book. The pointer is compared and must not be
    // followed, since there is no book behind it.
    int stand = 0;
    context.book = reinterpret_cast<quorsdk::IDigitalBook *>(&stand);
    quor::RenderPropertyListPtr style = node();
    // The style has no context yet, so there is no document; the same style gives the book once
    // its context is set.
    EXPECT_EQ(setUp(U"a", style).getDocument(), nullptr);
    style->setContext(&context);
    EXPECT_EQ(setUp(U"a", style).getDocument(), context.book);
}

// What lines and iterators ask of a run.

TEST_F(TextEngineTest, RunsAnswerTheirFontAttributesThroughTheirInterface)
{
    quor::RenderPropertyListPtr style = string(sym::kSym_font_family, "Book Serif");
    style->setProperty(sym::kSym_font_weight, symbol(sym::kSym_bold));
    TextRun run(style, 0, 3);
    run.ascent = 8;
    run.descent = -2;
    const quor::IRun &face = run;
    EXPECT_EQ(face.getFontFamily(), "Book Serif");
    EXPECT_EQ(face.getFontWeight(), sym::kSym_bold);
    // The style sets neither font style nor stretch, so both answer normal.
    EXPECT_EQ(face.getFontStyle(), sym::kSym_normal);
    EXPECT_EQ(face.getFontStretch(), sym::kSym_normal);
    EXPECT_EQ(face.getFontSize(), 20.0f);
    EXPECT_EQ(face.getAscent(), 8.0f);
    EXPECT_EQ(face.getDescent(), -2.0f);
    EXPECT_EQ(face.getRenderProperties(), style);
    // A new run points at one shared empty script record and not at null, so its script can be
    // read without a check.
    EXPECT_EQ(run.scriptItem, &quor::ScriptItem::empty());
    EXPECT_EQ(run.scriptItem->script, 0);

    EXPECT_FALSE(face.isDocumentFont());
    // The answer comes from the font source, asked by family name. Before this expectation is set,
    // the same question gives false.
    EXPECT_CALL(fakes.fonts, isDocumentFontFamily(::testing::StrEq("Book Serif"))).WillOnce(::testing::Return(true));
    EXPECT_TRUE(face.isDocumentFont());
    // A run made with a language takes its entry and dictionary.
    EXPECT_CALL(fakes.fonts, chooseHyphenationDictionary(16, ::testing::StrEq("BR"))).WillOnce(::testing::Return("hyph_pt"));
    std::unique_ptr<quor::LanguageSettings> portuguese(quor::LanguageSettings::create("pt_BR"));
    TextRun inPortuguese(style, portuguese.get(), 0, 3);
    EXPECT_EQ(inPortuguese.languageOptions, portuguese->getEntry());
    EXPECT_STREQ(inPortuguese.hyphenationDictionary, "hyph_pt");
    // Null settings leave both fields null, and the constructor makes no lookup for them.
    TextRun unset(style, nullptr, 0, 3);
    EXPECT_EQ(unset.languageOptions, nullptr);
    EXPECT_EQ(unset.hyphenationDictionary, nullptr);
    // Copies share the style and the script record.
    TextRun copy(run, 1, 2);
    EXPECT_EQ(copy.scriptItem, run.scriptItem);
    EXPECT_EQ(copy.getFontFamily(), "Book Serif");
}

}  // namespace
