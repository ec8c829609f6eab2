// Paragraph preparation: style runs, case transforms, ligature choice and the measuring of
// a run's glyphs, with FixedFont (advance 0.5 em, no glyph for U+2000 to U+200A).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "render/container/Container.h"
#include "render/container/RenderParagraph.h"
#include "render/text/LineBreakHelper.h"
#include "render/container/TextLayout.h"
#include "render/container/tests/TestTextLayout.h"
#include "render/property/tests/PropertyFixture.h"

namespace {

using quor::kInvisibleGlyph;
using quorsdk::PropertyValue;

// Runs a text layout against a font service that records its calls. The service is installed for
// the length of one test, while layout and source are members that keep their state between calls
// of prepare within a test.
class TextPreparationTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::Services set;
        set.fonts = &fonts;
        installer.reset(new quor::ScopedServices(set));
        layout.setOwner(owner);
    }
    void TearDown() override
    {
        // The services go before the base fixture is torn down, in the reverse order of SetUp.
        installer.reset();
        PropertyTest::TearDown();
    }

    // Prepares the text under a base list of the size; the style of one range over the
    // whole text gets what the callback sets.
    void prepare(const std::u32string &text, float size,
                 const std::function<void(quor::__RenderPropertyList &)> &style = nullptr)
    {
        base = node();
        base->setProperty(quorsdk::kSym_font_size, number(size));
        layout.setBaseProperties(base, quor::RenderPropertyListPtr());
        source.text = text;
        if (style) {
            quor::RenderPropertyListPtr range = node();
            style(*range);
            // The last character of a range is inclusive, hence the length minus one. The range is
            // appended, so a test that prepares twice with a style has to reset source first.
            source.ranges.push_back(quor::StyleRange{0, static_cast<int32_t>(text.size()) - 1, range});
        }
        // The runs have to exist before the text is transformed, since the glyphs are made run by
        // run and the style of a run decides on case and ligatures.
        layout.buildRuns(source, true);
        layout.transformText();
    }

    // The test font uses the code point as the glyph id, so the glyphs can be read back as text.
    std::u32string shownGlyphs() const
    {
        std::u32string out;
        for (int32_t g = 0; g < layout.getGlyphCount(); ++g)
            out.push_back(static_cast<char32_t>(layout.glyphs()[g].glyphId));
        return out;
    }
    // Checked access: a glyph missing from the layout raises an exception instead of reading past
    // the end.
    float advance(int32_t glyph) const { return layout.glyphs().at(static_cast<size_t>(glyph)).advance; }

    quor_test::TestTextLayout fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    std::shared_ptr<quor::TextOwnerFlags> owner = std::make_shared<quor::TextOwnerFlags>();
    quor::TextLayout layout;
    quor::ParagraphSource source;
    quor::RenderPropertyListPtr base;
};

TEST_F(TextPreparationTest, OneRunOverTheTextAndOneGlyphPerCharacter)
{
    prepare(U"abc", 20);
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.runs()[0].firstChar, 0);
    EXPECT_EQ(layout.runs()[0].lastChar, 2);
    EXPECT_EQ(layout.runs()[0].firstGlyph, 0);
    EXPECT_EQ(layout.runs()[0].lastGlyph, 2);
    EXPECT_EQ(layout.getGlyphCount(), 3);
    EXPECT_EQ(shownGlyphs(), U"abc");
    // Half an em at size 20 is 10.
    for (int32_t g = 0; g < 3; ++g) EXPECT_FLOAT_EQ(advance(g), 10.0f);
}

// The range over characters 2 and 3 cuts the text into three runs, 0 to 1, 2 to 3 and 4 to 5.
// Glyph positions count through the whole paragraph and do not start again in each run.
TEST_F(TextPreparationTest, StyleRangesCutRunsAndGlyphPositionsRunOn)
{
    base = node();
    base->setProperty(quorsdk::kSym_font_size, number(20));
    layout.setBaseProperties(base, quor::RenderPropertyListPtr());
    source.text = U"abcdef";
    quor::RenderPropertyListPtr big = node();
    big->setProperty(quorsdk::kSym_font_size, number(40));
    source.ranges.push_back(quor::StyleRange{2, 3, big});
    layout.buildRuns(source, true);
    layout.transformText();
    ASSERT_EQ(layout.runs().size(), 3u);
    EXPECT_EQ(layout.runs()[1].firstChar, 2);
    EXPECT_EQ(layout.runs()[1].lastChar, 3);
    EXPECT_EQ(layout.runs()[1].firstGlyph, 2);
    EXPECT_EQ(layout.runs()[2].firstGlyph, 4);
    EXPECT_EQ(layout.getGlyphCount(), 6);
    EXPECT_FLOAT_EQ(advance(1), 10.0f);
    // Half of 40; the neighbours at size 20 stay at 10.
    EXPECT_FLOAT_EQ(advance(2), 20.0f);
    EXPECT_FLOAT_EQ(advance(4), 10.0f);
    // The larger run has a height record of its own; the rest takes the default.
    ASSERT_EQ(layout.heights().records().size(), 1u);
    EXPECT_EQ(layout.heights().records()[0].firstChar, 2);
    EXPECT_EQ(layout.heights().records()[0].lastChar, 3);
    // The font's ascent is 0.8 em and its descent 0.2 em below the baseline: 32 and -8 at size 40,
    // and an ascent of 16 for the default at size 20.
    EXPECT_FLOAT_EQ(layout.heights().records()[0].ascent, 32.0f);
    EXPECT_FLOAT_EQ(layout.heights().records()[0].descent, -8.0f);
    EXPECT_FLOAT_EQ(layout.heights().getDefault().ascent, 16.0f);
    // The default's last character is the text length, one past the last index, whereas the record
    // above ends on an inclusive index.
    EXPECT_EQ(layout.heights().getDefault().lastChar, 6);
}

TEST_F(TextPreparationTest, TextTransformNoneKeepsTheText)
{
    prepare(U"abc", 12, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_text_transform, symbol(quorsdk::kSym_none));
    });
    // The value none leaves the map inactive, so characters and glyphs are matched directly.
    EXPECT_FALSE(layout.transformMap().isActive());
    EXPECT_EQ(shownGlyphs(), U"abc");
}

TEST_F(TextPreparationTest, UppercaseMapsEveryShownCharacterBackToItsSource)
{
    prepare(U"abc", 12, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_text_transform, symbol(quorsdk::kSym_uppercase));
    });
    EXPECT_EQ(shownGlyphs(), U"ABC");
    // The paragraph's characters stay as they were.
    EXPECT_EQ(layout.chars()[0].codePoint, U'a');
}

// One character grows into two, so shown and source positions drift apart. Both records lead back
// to character 0, and a position past the last record gives -1.
TEST_F(TextPreparationTest, SharpSBecomesTwoCapitalsOfOneSourceCharacter)
{
    prepare(U"\u00DF", 12, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_text_transform, symbol(quorsdk::kSym_uppercase));
    });
    const quor::TransformMap &map = layout.transformMap();
    ASSERT_TRUE(map.isActive());
    ASSERT_EQ(map.records.size(), 2u);
    EXPECT_EQ(map.records[0].codePoint, U'S');
    EXPECT_EQ(map.records[1].codePoint, U'S');
    EXPECT_EQ(map.sourceIndex(0), 0);
    EXPECT_EQ(map.sourceIndex(1), 0);
    EXPECT_EQ(map.sourceIndex(2), -1);
    EXPECT_EQ(shownGlyphs(), U"SS");
    // One cluster: the second glyph belongs to the first's character.
    EXPECT_EQ(layout.glyphs()[0].charIndex, 0);
    // A glyph that continues a cluster has -1 as its character, and the character points only to
    // the first glyph. Code that walks from glyphs to characters has to skip such entries.
    EXPECT_EQ(layout.glyphs()[1].charIndex, -1);
    EXPECT_EQ(layout.chars()[0].glyphIndex, 0);
}

TEST_F(TextPreparationTest, LigaturesFollowTheLetterSpacingRatio)
{
    struct Case {
        const char *name;
        bool setLigatures;
        bool ligatures;
        double letterSpacing;
        bool expected;
    } cases[] = {
        {"no spacing", false, true, 0, true},
        {"1 px at 12 px (0.083)", false, true, 1.0, false},
        {"0.5 px at 12 px (0.042)", false, true, 0.5, true},
        {"ligatures false", true, false, 0, false},
        {"ligatures false, small spacing", true, false, 0.5, false},
        {"ligatures true, wide spacing", true, true, 1.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The members carry over from one case to the next. Without these resets the style range
        // of the previous case would still be in the source, and the recorded flags would add up.
        layout.runs().clear();
        source = quor::ParagraphSource();
        fonts.ligatureFlags.clear();
        prepare(U"ffi", 12, [&](quor::__RenderPropertyList &s) {
            if (c.setLigatures) s.setProperty(quorsdk::kSym_ligatures, c.ligatures ? PropertyValue::makeTrue() : PropertyValue::makeFalse());
            if (c.letterSpacing != 0) s.setProperty(quorsdk::kSym_letterspacing, number(c.letterSpacing));
        });
        // One entry is recorded each time a run is mapped, so a single entry also shows that the
        // run was mapped only once.
        ASSERT_EQ(fonts.ligatureFlags.size(), 1u);
        EXPECT_EQ(fonts.ligatureFlags[0], c.expected);
    }
}

TEST_F(TextPreparationTest, NoLigaturesWhenTheOwnerForbidsThem)
{
    // The layout shares the owner's flags, so a change made after SetUp still counts. No spacing
    // and no property is set, which would otherwise allow ligatures.
    owner->ligaturesAllowed = false;
    prepare(U"fi", 12);
    ASSERT_EQ(fonts.ligatureFlags.size(), 1u);
    EXPECT_FALSE(fonts.ligatureFlags[0]);
}

TEST_F(TextPreparationTest, SpacesWithoutGlyphsTakeTheirWidthFromTheEm)
{
    // The spaces stand at 1, 3, 5, 6 and 7, the tab at 8. At size 20 the thin space gets 0.2 * 20
    // = 4 and U+200A a twelfth of the em, about 1.67.
    prepare(U"a\u2009b\u2003c\u200A\u2002\u2007\t", 20);
    EXPECT_FLOAT_EQ(advance(1), 4.0f);   // thin space 0.2 em
    EXPECT_FLOAT_EQ(advance(3), 20.0f);  // em space
    EXPECT_FLOAT_EQ(advance(5), 20.0f / 12);
    EXPECT_FLOAT_EQ(advance(6), 10.0f);  // en space
    EXPECT_FLOAT_EQ(advance(7), 10.0f);  // figure space: the digit zero's advance
    EXPECT_FLOAT_EQ(advance(8), 10.0f);  // the font has a glyph for the tab
    // The spaces the font lacks all show the ordinary space glyph and differ only in their
    // advance.
    for (int32_t g : {1, 3, 5, 6, 7}) EXPECT_EQ(layout.glyphs()[g].glyphId, U' ') << g;
}

TEST_F(TextPreparationTest, LineEndsAndSoftHyphensShowNothingAndKeepTheirAdvance)
{
    prepare(U"a\rb\u00AD", 20, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_letterspacing, number(1));
        s.setProperty(quorsdk::kSym_wordspacing, number(3));
    });
    EXPECT_EQ(layout.glyphs()[1].glyphId, kInvisibleGlyph);
    EXPECT_EQ(layout.glyphs()[3].glyphId, kInvisibleGlyph);
    // The letter spacing of 1 is not added to a line end.
    EXPECT_FLOAT_EQ(advance(1), 0.0f);
    // Measured again with an advance already there: still untouched, no spacing added.
    layout.glyphs()[1].advance = 2.5f;
    // An advance of zero asks for a new measurement, while any other value is kept. Glyph 0 is
    // therefore measured again and the 2.5 above stays.
    layout.glyphs()[0].advance = 0;
    // The 3 and the 1 repeat the word and letter spacing of the style. Glyph 0 comes to 10 + 1 =
    // 11.
    layout.formatRun(0, 3, 1, true, nullptr);
    EXPECT_EQ(layout.glyphs()[1].glyphId, kInvisibleGlyph);
    EXPECT_FLOAT_EQ(advance(1), 2.5f);
    EXPECT_FLOAT_EQ(advance(0), 11.0f);
}

// No object is registered for character 1, so it keeps the embedded flag and a space glyph but
// takes no room in the line.
TEST_F(TextPreparationTest, AnObjectWithoutItsContainerMeasuresNothing)
{
    prepare(U"a\uFFFCb", 20);
    EXPECT_FLOAT_EQ(advance(1), 0.0f);
    EXPECT_EQ(layout.glyphs()[1].glyphId, U' ');
    EXPECT_NE(layout.chars()[1].flags & quor::kCharEmbeddedObject, 0);
}

TEST_F(TextPreparationTest, AnObjectMeasuresItsContainerWithMargins)
{
    quor::Container object(node());
    object.setSize(30, 12);
    object.margin().setPlain(quor::EdgeLengths::kLeft, 2);
    object.margin().setPlain(quor::EdgeLengths::kRight, 3);
    // The first value is the index of the placeholder character the container belongs to.
    source.objects.emplace_back(1, &object);
    prepare(U"a\uFFFCb", 20);
    // Left margin, width and right margin: 2 + 30 + 3.
    EXPECT_FLOAT_EQ(advance(1), 35.0f);
    // The object's height is recorded for its character.
    quor::RunHeightInfo info;
    layout.heights().collectRange(info, 1, 1, false);
    // The container's height alone; only side margins are set in this test.
    EXPECT_EQ(info.auxHeight, 12);
}

TEST_F(TextPreparationTest, WordSpacingGoesToSpacesAndNoBreakSpacesOnly)
{
    prepare(U"a b\u00A0c\u2009", 20, [](quor::__RenderPropertyList &s) {
        s.setProperty(quorsdk::kSym_wordspacing, number(3));
    });
    // Spaces get 10 + 3 = 13 and letters stay at 10. The thin space keeps its 4 and is not flagged
    // as a word space, so the flag and the added spacing go together.
    EXPECT_FLOAT_EQ(advance(0), 10.0f);
    EXPECT_FLOAT_EQ(advance(1), 13.0f);
    EXPECT_FLOAT_EQ(advance(3), 13.0f);
    EXPECT_FLOAT_EQ(advance(5), 4.0f);
    EXPECT_NE(layout.chars()[1].flags & quor::kCharWordSpace, 0);
    EXPECT_NE(layout.chars()[3].flags & quor::kCharWordSpace, 0);
    EXPECT_EQ(layout.chars()[5].flags & quor::kCharWordSpace, 0);
}

TEST_F(TextPreparationTest, KerningOnlyAdjustsAdvancesTheFontSupplied)
{
    // The second value tells how the first is meant. With false it is added to the advance, 10 - 2
    // = 8; with true it replaces the advance, which gives 7.
    fonts.kerning[{U'A', U'V'}] = {-2, false};
    fonts.kerning[{U'V', U'A'}] = {7, true};
    prepare(U"AVA", 20);
    EXPECT_FLOAT_EQ(advance(0), 8.0f);
    EXPECT_FLOAT_EQ(advance(1), 7.0f);   // the value includes the advance
    EXPECT_FLOAT_EQ(advance(2), 10.0f);  // last glyph of the run: no pair
    EXPECT_FALSE(layout.hasPresetAdvances());

    // A preset advance is kept and gets no kerning.
    layout.glyphs()[0].advance = 6;
    layout.glyphs()[1].advance = 0;
    layout.formatRun(0, 0, 0, true, nullptr);
    EXPECT_FLOAT_EQ(advance(0), 6.0f);
    EXPECT_FLOAT_EQ(advance(1), 7.0f);
    EXPECT_TRUE(layout.hasPresetAdvances());

    // Kerning off: plain advances.
    layout.glyphs()[0].advance = 0;
    layout.glyphs()[1].advance = 0;
    layout.formatRun(0, 0, 0, false, nullptr);
    EXPECT_FLOAT_EQ(advance(0), 10.0f);
    EXPECT_FLOAT_EQ(advance(1), 10.0f);
}

// The joiner U+200D takes no room but gets a space glyph, unlike the soft hyphen, which gets the
// invisible one.
TEST_F(TextPreparationTest, IgnorableCharactersTakeTheCharacterAdvance)
{
    prepare(U"a\u200Db\u00ADc", 20);
    EXPECT_FLOAT_EQ(advance(1), 0.0f);
    EXPECT_EQ(layout.glyphs()[1].glyphId, U' ');
}

// Returns the family set as a string in the run's style, or an empty string if there is none. The
// name is looked up in the string table of that same style.
std::string familyOf(const quor::TextRun &run)
{
    PropertyValue family = run.style->getProperty(quorsdk::kSym_font_family);
    const char *name = family.isString() ? family.getCString(run.style->getStringTable()) : nullptr;
    return name ? name : "";
}

// No character of the run has a glyph, so the whole run changes its family and is mapped a second
// time. The family goes into a copy of the style; written into the shared list, it would spread to
// everything else using that list.
TEST_F(TextPreparationTest, ARunWithoutAnyGlyphTakesAFallbackFamilyOfItsOwn)
{
    fonts.missingGlyphs = U"xy";
    fonts.runFallback = "Fallback Sans";
    prepare(U"xy", 20);
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(familyOf(layout.runs()[0]), "Fallback Sans");
    EXPECT_NE(layout.runs()[0].style, layout.getProperties());  // its own copy
    EXPECT_FALSE(layout.getProperties()->getProperty(quorsdk::kSym_font_family).isString());
    EXPECT_EQ(fonts.ligatureFlags.size(), 2u);  // mapped again
    EXPECT_EQ(shownGlyphs(), U"xy");
    EXPECT_FLOAT_EQ(advance(1), 10.0f);
}

// The fallback family is offered, but a lone space or object placeholder is handled without a font
// glyph. The run keeps its style and is mapped once.
TEST_F(TextPreparationTest, ASingleSpaceOrObjectAsksForNoFallback)
{
    fonts.runFallback = "Fallback Sans";
    for (const char32_t *text : {U"\u2003", U"\uFFFC"}) {
        fonts.ligatureFlags.clear();
        prepare(text, 20);
        ASSERT_EQ(layout.runs().size(), 1u);
        EXPECT_EQ(familyOf(layout.runs()[0]), "");
        EXPECT_EQ(fonts.ligatureFlags.size(), 1u);
    }
}

TEST_F(TextPreparationTest, CharactersWithoutGlyphsBecomeRunsOfTheirFallbackFamily)
{
    // Only some characters lack glyphs, so each gets a family and a glyph id of its own. The ids
    // equal the code points, which lets shownGlyphs read the text back unchanged.
    fonts.missingGlyphs = U"XYZ";
    fonts.characterFallback[U'X'] = {"Symbols", 0x58};
    fonts.characterFallback[U'Y'] = {"Symbols", 0x59};
    fonts.characterFallback[U'Z'] = {"Math", 0x5A};
    prepare(U"aXYbZ", 20);
    // X and Y share a family and merge into one run from 1 to 2; Z has another family and stands
    // alone. The pieces cover all five characters without gap or overlap, and a and b keep their
    // original style.
    ASSERT_EQ(layout.runs().size(), 4u);
    const int32_t first[] = {0, 1, 3, 4}, last[] = {0, 2, 3, 4};
    const char *family[] = {"", "Symbols", "", "Math"};
    for (size_t r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(layout.runs()[r].firstChar, first[r]);
        EXPECT_EQ(layout.runs()[r].lastChar, last[r]);
        EXPECT_EQ(layout.runs()[r].firstGlyph, first[r]);
        EXPECT_EQ(layout.runs()[r].lastGlyph, last[r]);
        EXPECT_EQ(familyOf(layout.runs()[r]), family[r]);
    }
    EXPECT_EQ(shownGlyphs(), U"aXYbZ");
    for (int32_t g = 0; g < 5; ++g) EXPECT_FLOAT_EQ(advance(g), 10.0f) << g;
    EXPECT_EQ(layout.getGlyphCount(), 5);
}

// Setting the source maps nothing; the first getRuns does all the work and a second one adds no
// entry to the recorded flags. The base properties and the owner are set before that first call
// because the preparation reads them.
TEST_F(TextPreparationTest, AParagraphPreparesItsRunsOnTheFirstAskOnly)
{
    quor::__RenderParagraph paragraph(quor::__RenderParagraph::StructurePtr(), nullptr);
    base = node();
    base->setProperty(quorsdk::kSym_font_size, number(20));
    paragraph.getLayout().setBaseProperties(base, quor::RenderPropertyListPtr());
    paragraph.getLayout().setOwner(owner);
    quor::ParagraphSource text;
    text.text = U"ab";
    paragraph.setSource(text);
    EXPECT_TRUE(fonts.ligatureFlags.empty());
    EXPECT_EQ(paragraph.getRuns().size(), 1u);
    EXPECT_EQ(paragraph.getLayout().getGlyphCount(), 2);
    // The layout was set up and the break passes marked the word.
    EXPECT_NE(paragraph.getLayout().getLineBreakHelper(), nullptr);
    EXPECT_NE(paragraph.getLayout().getLanguageSettings(), nullptr);
    EXPECT_EQ(paragraph.getLayout().getContent(), &paragraph.getSource());
    // The text is a single word, so its first character carries the start flag and its last the
    // end flag.
    EXPECT_TRUE(paragraph.getLayout().chars()[0].flags & quor::kCharWordStart);
    EXPECT_TRUE(paragraph.getLayout().chars()[1].flags & quor::kCharWordEnd);
    paragraph.getRuns();
    EXPECT_EQ(fonts.ligatureFlags.size(), 1u);
    EXPECT_EQ(paragraph.getCharacterCount(), 2);

    EXPECT_EQ(paragraph.getProgress(), nullptr);
    quor::__RenderParagraph::Progress &progress = paragraph.startProgress();
    progress.lines = 3;
    progress.characters = 20;
    progress.complete = true;
    // Takes 2 of 3 lines and 15 of 20 characters away and clears complete, since the removed text
    // has to be laid out again. The reference from startProgress sees the change directly.
    paragraph.removeTrailingLines(2, 15);
    EXPECT_EQ(progress.lines, 1);
    EXPECT_EQ(progress.characters, 5);
    EXPECT_FALSE(progress.complete);
    // Removing more than there is stops at zero instead of going negative.
    paragraph.removeTrailingLines(5, 50);
    EXPECT_EQ(progress.lines, 0);
    EXPECT_EQ(progress.characters, 0);
}

TEST_F(TextPreparationTest, TheDefaultFontSystemLaysNothingOut)
{
    // The fixture's services have to go first, so that the scope below is the only one installed.
    installer.reset();
    quor::DefaultFontServices none;
    quor::Services set;
    set.fonts = &none;
    // Declared after the services it refers to, so it is destroyed before them at the end of the
    // test.
    quor::ScopedServices scoped(set);
    base = node();
    layout.setBaseProperties(base, quor::RenderPropertyListPtr());
    source.text = U"abc";
    layout.buildRuns(source, true);
    layout.transformText();
    ASSERT_EQ(layout.runs().size(), 1u);
    EXPECT_EQ(layout.getGlyphCount(), 0);
    // The run is built from the characters but gets no glyphs. An empty glyph range ends one
    // before its start, so a loop from first to last does nothing.
    EXPECT_EQ(layout.runs()[0].lastGlyph, -1);
}

}  // namespace
