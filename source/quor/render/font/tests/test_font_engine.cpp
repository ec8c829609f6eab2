// The engine's platform queries through fontconfig.
#include "FontTestSupport.h"
#include "render/text/LanguageOptions.h"

namespace {

using namespace quorsdk;
using ::testing::_;
using ::testing::Return;

// Each test gets its own engine, so no fallback list sorted in one test is seen by another. The
// engine is constructed before SetUp pins the fonts; its queries run in the test bodies, after
// that.
class EngineTest : public quor_test::FontFixture {
protected:
    std::unique_ptr<quor::FontEngine> engine{quor::createSkiaFontEngine()};
};

// Generic names and real families match whatever their case. A family that is not installed, an
// empty name and a null pointer all count as unavailable.
TEST_F(EngineTest, SystemFamiliesExistByNameInAnyCase)
{
    struct Case {
        const char *family;
        bool available;
    } cases[] = {
        {"MONOSPACE", true}, {"monospace", true}, {"Sans-Serif", true}, {"serif", true}, {"sans", true},
        {"dejavu serif", true}, {"DejaVu Sans Mono", true}, {"folimor test f", true},
        // Misspelt: fontconfig puts its default in its place.
        {"DejaVu Serf", false}, {"Georgia", false}, {"", false},
    };
    ASSERT_TRUE(engine);
    for (const Case &c : cases) EXPECT_EQ(engine->isSystemFamilyAvailable(c.family), c.available) << c.family;
    EXPECT_FALSE(engine->isSystemFamilyAvailable(nullptr));
}

// Each symbol goes through all three mappings, so a symbol of one axis must give the defaults 0,
// 80 and 100 on the others: kSym_condensed has width 75 but slant 0 and weight 80.
TEST_F(EngineTest, StylesMapToFontconfigValues)
{
    struct Case {
        SymbolID symbol;
        int32_t slant, weight, width;
    } cases[] = {
        {kSym_normal, 0, 80, 100},     {kSym_oblique, 110, 80, 100},  {kSym_italic, 100, 80, 100},
        {kSym_thin, 0, 0, 100},        {kSym_ultra_light, 0, 40, 100}, {kSym_light, 0, 50, 100},
        {kSym_book, 0, 80, 100},       {kSym_medium, 0, 100, 100},    {kSym_semi_bold, 0, 180, 100},
        {kSym_bold, 0, 200, 100},      {kSym_ultra_bold, 0, 205, 100}, {kSym_heavy, 0, 210, 100},
        {kSym_ultra_heavy, 0, 215, 100}, {kSym_condensed, 0, 80, 75}, {kSym_semi_condensed, 0, 80, 87},
        {kSym_semi_expanded, 0, 80, 113}, {kSym_expanded, 0, 80, 125}, {kSym_auto, 0, 80, 100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quor::fontconfigSlant(c.symbol), c.slant) << c.symbol;
        EXPECT_EQ(quor::fontconfigWeight(c.symbol), c.weight) << c.symbol;
        EXPECT_EQ(quor::fontconfigWidth(c.symbol), c.width) << c.symbol;
    }
}

// The fake registry records the family the engine asks for and hands back a real face, so the
// expected glyphs are true indices in that face.
TEST_F(EngineTest, FallbackAnswersWithTheRegistrysFontAndGlyph)
{
    auto f = quor_test::fixtureFont("F.ttf");
    auto dejaVu = quor_test::dejaVuFont("DejaVuSans.ttf");
    std::string asked;
    ON_CALL(fakes.fonts, getFont(_, _, _, false))
        .WillByDefault([&](const quor::FontStyle &, const char *family, const quor::__RenderPropertyList *, bool) {
            asked = family ? family : "";
            // Every name but the fixture's gets DejaVu Sans, whichever family fontconfig chose.
            return asked == "Folimor Test F" ? static_cast<quor::Font *>(f.get()) : dejaVu.get();
        });
    // Differs from the current family 3 used below, so an id of 7 can only come from this lookup.
    ON_CALL(fakes.fonts, findFamilyId(_)).WillByDefault(Return(7));
    ON_CALL(fakes.fonts, getFamilyName(3)).WillByDefault(Return("Folimor Test F"));
    const quor::LanguageOptions *english = quor::LanguageOptions::find("en");

    // No font covers U+E000: still an answer, glyph 0.
    int32_t family = -5, glyph = -5;
    // Family -1 means there is no current family, so no name may be looked up. This expectation
    // has to be cleared before family 3 is passed.
    EXPECT_CALL(fakes.fonts, getFamilyName(_)).Times(0);
    EXPECT_TRUE(engine->findSystemFallbackFamily(0xE000, english, nullptr, -1, nullptr, family, glyph));
    EXPECT_EQ(glyph, 0);
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(family, 7);
    ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
    ON_CALL(fakes.fonts, getFamilyName(3)).WillByDefault(Return("Folimor Test F"));
    ON_CALL(fakes.fonts, findFamilyId(_)).WillByDefault(Return(7));

    // The current family is preferred when it covers the character.
    EXPECT_TRUE(engine->findSystemFallbackFamily(U'A', english, nullptr, 3, nullptr, family, glyph));
    EXPECT_EQ(asked, "Folimor Test F");
    EXPECT_EQ(glyph, 4);
    // A character only DejaVu has.
    EXPECT_TRUE(engine->findSystemFallbackFamily(0x0416, english, nullptr, 3, nullptr, family, glyph));
    // Only the prefix is compared, as any of the DejaVu families may come first in the list.
    EXPECT_EQ(asked.compare(0, 6, "DejaVu"), 0) << asked;
    EXPECT_EQ(glyph, int32_t(dejaVu->getGlyphIndex(0x0416)));
    // Without this, the check above would also pass if both sides were the missing glyph.
    EXPECT_NE(glyph, 0);

    // Without a registry font there is no glyph.
    ON_CALL(fakes.fonts, getFont(_, _, _, _)).WillByDefault(Return(nullptr));
    // The newest default wins, so getFont now returns null; the call still succeeds and resets the
    // glyph left by the previous query.
    EXPECT_TRUE(engine->findSystemFallbackFamily(U'A', english, nullptr, -1, nullptr, family, glyph));
    EXPECT_EQ(glyph, 0);
}

}  // namespace
