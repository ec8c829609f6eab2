// Fallback lists by language and script, glyphs per character through fontconfig and the
// text layout's questions through the font services.
#include <unicode/uscript.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FontSystemTestSupport.h"
#include "render/container/TextLayout.h"
#include "render/text/LanguageOptions.h"

namespace {

using namespace quorsdk;
using quor::FontStyle;
using quor::FontSystem;
using quor::LanguageOptions;
using quor::ScriptOptions;
using quor_test::Record;

// The Skia engine, counting its per-character answers.
class CountingEngine : public quor::SkiaFontEngine {
public:
    // The switches are tried in order: deferToLists reports failure, unnamedGlyph reports a glyph
    // without a family, and with neither set the real engine answers. The count goes up first, so
    // it covers each of these paths.
    bool findSystemFallbackFamily(char32_t codePoint, const LanguageOptions *language, const ScriptOptions *script,
                                  int32_t family, quor::__RenderPropertyList *node, int32_t &outFamily,
                                  int32_t &outGlyph) override
    {
        // Whether another thread may take the font lock meanwhile (asked once).
        if (++queries == 1) {
            // The try has to come from a second thread, because a thread that already holds a lock
            // cannot reliably test it by locking again. Joining at once means that the result is
            // written before this call returns.
            std::thread other([this] {
                fontLockFree = FontSystem::lock().try_lock();
                if (fontLockFree) FontSystem::lock().unlock();
            });
            other.join();
        }
        if (deferToLists) {
            outGlyph = 0;
            return false;
        }
        if (unnamedGlyph) {
            // What the engine answers when fontconfig's family is neither registered nor
            // confirmed: the default font's glyph, no family id.
            outFamily = -1;
            outGlyph = unnamedGlyph;
            return true;
        }
        return SkiaFontEngine::findSystemFallbackFamily(codePoint, language, script, family, node, outFamily,
                                                        outGlyph);
    }
    // The counter is atomic because one test asks from four threads at once.
    std::atomic<int> queries{0};
    int32_t unnamedGlyph = 0;
    bool deferToLists = false;
    bool fontLockFree = false;
};

class FallbackTest : public quor_test::FontSystemFixture {
protected:
    int32_t startRegistry() override
    {
        // The registry takes ownership of the engine. The raw pointer stays behind so that tests
        // can read the counters and set the switches, and it is good only while the registry keeps
        // the engine.
        engine = new CountingEngine;
        return FontSystem::initialize(std::unique_ptr<quor::FontEngine>(engine));
    }
    void SetUp() override
    {
        // The base set-up has to run first, since the records, the default font and the node below
        // need a running registry.
        FontSystemFixture::SetUp();
        ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
        ASSERT_EQ(FontSystem::setDefaultFont("Georgia"), 1001);
        ASSERT_EQ(cyrillic.add(), 1001);
        node = nodeWithFamily("Georgia");
        ASSERT_TRUE(node);
    }

    std::string familyFor(const char *language, UScriptCode script)
    {
        const char *family =
            FontSystem::getFallbackFamily(*node, LanguageOptions::find(language), ScriptOptions::find(script));
        // A null answer is turned into text, because building a string from a null pointer is
        // undefined.
        return family ? family : "(none)";
    }

    static const char *const *names(std::initializer_list<const char *> list)
    {
        // The array is shared by all calls, so a returned pointer is good until the next call. Two
        // lists made this way must not be in use at once.
        static std::vector<const char *> held;
        held.assign(list.begin(), list.end());
        return held.data();
    }

    CountingEngine *engine = nullptr;
    // The face is DejaVu Sans under another family name, so an answer of "cyr" can come from a
    // list but not from a search for installed fonts by their own name.
    Record cyrillic{quor_test::dejaVuPath("DejaVuSans.ttf"), {"Cyr"}};
    quor::RenderPropertyListPtr node;
};

const char *const kGeorgia[] = {"Georgia"};
const char *const kCyr[] = {"Cyr"};

TEST_F(FallbackTest, HostDefaultListIsEnglishLatin)
{
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "(none)");
    // Null for both language and script files the list as the default, which then also serves
    // German Cyrillic.
    EXPECT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kGeorgia, 1), 1001);
    // The family was registered as "Georgia" but comes back in lower case, so comparisons have to
    // use that form.
    EXPECT_EQ(familyFor("en", USCRIPT_LATIN), "georgia");
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "georgia");
    // A missing array and a count of zero are both refused with 1017, and the list set before them
    // stays in force.
    EXPECT_EQ(FontSystem::setFallbackFonts(5, 34, nullptr, 1), 1017);
    EXPECT_EQ(FontSystem::setFallbackFonts(5, 34, kGeorgia, 0), 1017);
    EXPECT_EQ(familyFor("en", USCRIPT_LATIN), "georgia");
}

TEST_F(FallbackTest, UnknownFamiliesLeaveTheKeyEmpty)
{
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kGeorgia, 1), 1001);
    EXPECT_EQ(FontSystem::setFallbackFonts(9, 13, kCyr, 1), 1001);
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "cyr");
    // The same key again replaces its list; only unknown names leave it empty.
    EXPECT_EQ(FontSystem::setFallbackFonts(9, 13, names({"Nope", "Nada"}), 2), 1017);
    // The emptied list still owns its key, so the lookup ends there with no family and does not go
    // on to the default list with Georgia.
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "(none)");
    // Names repeat as given; unknown ones are skipped.
    EXPECT_EQ(FontSystem::setFallbackFonts(9, 13, names({"Nope", "Cyr", "Georgia", "Cyr"}), 4), 1001);
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "cyr");
}

TEST_F(FallbackTest, ListsAreChosenByLanguageAndScriptThenTheDefault)
{
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kGeorgia, 1), 1001);
    ASSERT_EQ(FontSystem::setFallbackFonts(5, 13, kCyr, 1), 1001);
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "cyr");
    // The new list answers for Cyrillic alone, so German Latin still gets the default.
    EXPECT_EQ(familyFor("de", USCRIPT_LATIN), "georgia");
    // Russian has no list of its own here; the one for the script serves it just as it serves
    // German.
    EXPECT_EQ(familyFor("ru", USCRIPT_CYRILLIC), "cyr");
    // Clearing keeps the default list.
    FontSystem::clearFallbackFonts();
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "georgia");
    // A script name ICU does not know files the list under Latin.
    EXPECT_EQ(FontSystem::setLanguageFallbackFonts("de", "Nonsense", kCyr, 1), 1001);
    EXPECT_EQ(familyFor("de", USCRIPT_LATIN), "cyr");
    // A language's Latin list also serves its other scripts, ahead of the default list. German
    // Cyrillic therefore gets "cyr" with no Cyrillic list left after the clearing.
    EXPECT_EQ(familyFor("de", USCRIPT_CYRILLIC), "cyr");
    EXPECT_EQ(familyFor("en", USCRIPT_LATIN), "georgia");
    EXPECT_EQ(FontSystem::setLanguageFallbackFonts("fr", "Cyrl", kCyr, 1), 1001);
    EXPECT_EQ(familyFor("fr", USCRIPT_CYRILLIC), "cyr");
    // The reverse does not hold: a French list for Cyrillic is not used for French Latin, which
    // goes to the default.
    EXPECT_EQ(familyFor("fr", USCRIPT_LATIN), "georgia");
}

TEST_F(FallbackTest, FamiliesWithoutAFaceAreSkipped)
{
    Record missing("/nonexistent/folimor/Missing.ttf", {"Missing"});
    // Registering does not need the file to exist. The name counts as known and can go into a
    // list, and the lack of a face shows up at lookup.
    ASSERT_EQ(missing.add(), 1001);
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, names({"Missing", "Cyr"}), 2), 1001);
    EXPECT_EQ(familyFor("en", USCRIPT_LATIN), "cyr");
    // A family that loses its last face stays in the list and is passed over.
    ASSERT_EQ(cyrillic.remove(), 1001);
    // The first family cannot make a face and the second has lost its own, which leaves nothing to
    // offer.
    EXPECT_EQ(familyFor("en", USCRIPT_LATIN), "(none)");
}

TEST_F(FallbackTest, CharactersFallBackThroughFontconfig)
{
    Record f(quor_test::fixturePath("F.ttf"), {"Fixture F"});
    ASSERT_EQ(f.add(), 1001);
    quor::RenderPropertyListPtr current = nodeWithFamily("Fixture F");
    ASSERT_TRUE(current);
    ASSERT_NE(current->getFontInstance(), nullptr);
    // The node's own font must lack alpha, or the search below would prove nothing about falling
    // back.
    ASSERT_EQ(current->getFontInstance()->getGlyphIndex(U'α'), 0);
    const LanguageOptions *english = LanguageOptions::find("en");
    const ScriptOptions *latin = ScriptOptions::find(USCRIPT_LATIN);
    // Both letters are asked for with English and Latin, so the answers have to come from the
    // character and not from the script passed in.
    for (char32_t c : {U'α', U'б'}) {
        const char *family = nullptr;
        int32_t glyph = FontSystem::getFallbackGlyph(c, english, latin, *current, &family);
        EXPECT_GT(glyph, 0) << uint32_t(c);
        ASSERT_NE(family, nullptr);
        // Comparing just the first six letters lets any family whose name starts with "dejavu"
        // pass, since the choice among them is not fixed here.
        EXPECT_EQ(std::string(family).compare(0, 6, "dejavu"), 0) << family;
        // A glyph number has meaning only within its own face. The named family is therefore
        // opened and asked for the same character, and the two numbers must agree.
        quor::Font *face = FontSystem::getFont(FontStyle(), family, quor::fontOwnerOf(current.get()), nullptr);
        EXPECT_EQ(int32_t(face->getGlyphIndex(c)), glyph);
    }
    // The pointer starts non-null to show that a failed search clears it.
    const char *none = "kept";
    EXPECT_EQ(FontSystem::getFallbackGlyph(0xE000, english, latin, *current, &none), 0);
    EXPECT_EQ(none, nullptr);
    // Found answers and failures are kept, failures until the fonts change; the engine is
    // asked without the font lock held.
    EXPECT_TRUE(engine->fontLockFree);
    // Both characters have been asked about by now, one found and one not. Asking again must leave
    // the count alone, so failures are cached as well.
    int before = engine->queries.load();
    EXPECT_GT(FontSystem::getFallbackGlyph(U'α', english, latin, *current, nullptr), 0);
    EXPECT_EQ(FontSystem::getFallbackGlyph(0xE000, english, latin, *current, nullptr), 0);
    EXPECT_EQ(engine->queries.load(), before);
    Record other(quor_test::fixturePath("NoHyphen.ttf"), {"Fixture Other"});
    ASSERT_EQ(other.add(), 1001);
    EXPECT_GT(FontSystem::getFallbackGlyph(U'α', english, latin, *current, nullptr), 0);
    EXPECT_EQ(FontSystem::getFallbackGlyph(0xE000, english, latin, *current, nullptr), 0);
    // Registering a font drops the failures, as the new font might have the character, but keeps
    // the answers found. Alpha comes from the cache and 0xE000 goes to the engine, hence one more
    // query.
    EXPECT_EQ(engine->queries.load(), before + 1);
    // The engine answers for Skia: the lists are not consulted for characters.
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kCyr, 1), 1001);
    EXPECT_EQ(FontSystem::getFallbackGlyph(0xE000, english, latin, *current, nullptr), 0);
}

TEST_F(FallbackTest, UncoveredCharactersAreSearchedOncePerFontSet)
{
    const LanguageOptions *english = LanguageOptions::find("en");
    const ScriptOptions *latin = ScriptOptions::find(USCRIPT_LATIN);
    // No pinned font has these.
    const char32_t first = 0x4E00, kDistinct = 2000;
    for (int round = 0; round < 2; ++round) {
        // The counters run on through both rounds, so the checks compare differences from these
        // starting values.
        const int sorts = engine->getFallbackSortCount();
        const int queries = engine->queries.load();
        // The repeats cost one query in total. The loop after it starts with the same character
        // and finds it cached, which is why the round counts 2000 queries and not 2001.
        for (int i = 0; i < 32000; ++i)
            ASSERT_EQ(FontSystem::getFallbackGlyph(first, english, latin, *node, nullptr), 0) << round;
        for (char32_t c = first; c < first + kDistinct; ++c)
            ASSERT_EQ(FontSystem::getFallbackGlyph(c, english, latin, *node, nullptr), 0) << round;
        // The sorted font list is built once and reused for all 2000 searches. Sorting anew per
        // character would pass the other checks and fail this one.
        EXPECT_EQ(engine->getFallbackSortCount() - sorts, 1) << round;
        EXPECT_EQ(engine->queries.load() - queries, int(kDistinct)) << round;
        // Another font set: searched again, in a list sorted again.
        if (round == 0) {
            // The added font drops the cached failures and the sorted list, so the second round
            // has to show the same counts as the first.
            ASSERT_EQ(quor_test::Record(quor_test::fixturePath("F.ttf"), {"Fixture F"}).add(), 1001);
        }
    }
}

TEST_F(FallbackTest, CharactersNoListedFontHadAreFoundOnceOneThatHasThemIsRegistered)
{
    // The engine now reports failure for each character, which sends the question on to the
    // fallback lists.
    engine->deferToLists = true;
    // A listed family that has lost its face.
    Record missing("/nonexistent/folimor/Late.ttf", {"Late"});
    // The family must be registered while the list is set, because unknown names are skipped.
    // Removing it afterwards leaves its name in the list without a face.
    ASSERT_EQ(missing.add(), 1001);
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, names({"Late"}), 1), 1001);
    ASSERT_EQ(missing.remove(), 1001);
    const LanguageOptions *english = LanguageOptions::find("en");
    const ScriptOptions *latin = ScriptOptions::find(USCRIPT_LATIN);
    auto dejaVu = quor_test::dejaVuFont("DejaVuSans.ttf");
    std::vector<char32_t> covered;
    // This gathers the first 2000 characters from 0x400 up that the face has. The upper bound ends
    // the loop if the face has fewer, and the size check below then fails.
    for (char32_t c = 0x400; covered.size() < 2000 && c < 0x10000; ++c)
        if (dejaVu->getGlyphIndex(c)) covered.push_back(c);
    ASSERT_EQ(covered.size(), 2000u);
    ASSERT_EQ(covered.front(), U'\u0400');
    // This letter is U+0416 and so is among the gathered characters. Its 32000 repeats cost one
    // query, which the next loop does not pay again, and the count ends at 2000.
    for (int i = 0; i < 32000; ++i) ASSERT_EQ(FontSystem::getFallbackGlyph(U'Ж', english, latin, *node, nullptr), 0);
    for (char32_t c : covered) ASSERT_EQ(FontSystem::getFallbackGlyph(c, english, latin, *node, nullptr), 0);
    EXPECT_EQ(engine->queries.load(), 2000);

    // The listed family gets a face that has them.
    Record late(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Late"});
    ASSERT_EQ(late.add(), 1001);
    for (char32_t c : covered) {
        const char *family = nullptr;
        // The listed family now uses the same file as the comparison face, so the glyph numbers
        // must be equal and not merely non-zero.
        ASSERT_EQ(FontSystem::getFallbackGlyph(c, english, latin, *node, &family), int32_t(dejaVu->getGlyphIndex(c)));
        ASSERT_NE(family, nullptr);
        EXPECT_STREQ(family, "late");
    }
    // Registering the face dropped all 2000 failures. The engine is still asked before the lists,
    // so each character costs one more query.
    EXPECT_EQ(engine->queries.load(), 4000);
}

TEST_F(FallbackTest, ThreadsAskWhileFontsAreRegisteredAndRemoved)
{
    const LanguageOptions *english = LanguageOptions::find("en");
    const ScriptOptions *latin = ScriptOptions::find(USCRIPT_LATIN);
    std::vector<quor::RenderPropertyListPtr> nodes;
    for (int i = 0; i < 4; ++i) {
        nodes.push_back(nodeWithFamily("Georgia"));
        // The instances are made before the threads start, and each thread then works with its own
        // node.
        ASSERT_NE(nodes.back()->getFontInstance(), nullptr);
    }
    // The threads count wrong answers and the main thread judges the total once they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&, i] {
            for (int n = 0; n < 500; ++n) {
                if (FontSystem::getFallbackGlyph(U'ж', english, latin, *nodes[size_t(i)], nullptr) == 0) ++wrong;
                // No registered font has these characters, so a glyph other than 0 is wrong. Each
                // thread goes round 50 of them, which mixes cached failures with new searches.
                if (FontSystem::getFallbackGlyph(char32_t(0x4E00 + n % 50), english, latin, *nodes[size_t(i)], nullptr))
                    ++wrong;
            }
        });
    }
    Record f(quor_test::fixturePath("F.ttf"), {"Fixture F"});
    // Each registration drops the cached failures, so the askers are sent back to the engine again
    // and again while the set of fonts changes.
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(f.add(), 1001);
        EXPECT_EQ(f.remove(), 1001);
    }
    for (std::thread &t : askers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FallbackTest, AnotherFontAskingOverwritesTheCachedAnswer)
{
    Record f(quor_test::fixturePath("F.ttf"), {"Fixture F"});
    ASSERT_EQ(f.add(), 1001);
    quor::RenderPropertyListPtr first = nodeWithFamily("Fixture F");
    quor::RenderPropertyListPtr second = nodeWithFamily("Cyr");
    const LanguageOptions *english = LanguageOptions::find("en");
    const ScriptOptions *latin = ScriptOptions::find(USCRIPT_LATIN);
    const char32_t c = U'Ω';
    // The counts that follow trace one character: the first font asks and pays a query, the second
    // pays another, and going back to the first pays a third. Repeats by the same font in between
    // are free.
    int32_t glyph = FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr);
    ASSERT_GT(glyph, 0);
    EXPECT_EQ(engine->queries.load(), 1);
    EXPECT_EQ(FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr), glyph);
    EXPECT_EQ(engine->queries.load(), 1);
    EXPECT_GT(FontSystem::getFallbackGlyph(c, english, latin, *second, nullptr), 0);
    EXPECT_EQ(engine->queries.load(), 2);
    EXPECT_GT(FontSystem::getFallbackGlyph(c, english, latin, *second, nullptr), 0);
    EXPECT_EQ(engine->queries.load(), 2);
    // The first font's answer was overwritten.
    EXPECT_EQ(FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr), glyph);
    EXPECT_EQ(engine->queries.load(), 3);
    // Setting lists, clearing them and removing faces empty the cache.
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kGeorgia, 1), 1001);
    // The cache held this answer a moment ago, so a further query shows that setting a list
    // emptied it. The steps below use the same check after other changes.
    FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr);
    EXPECT_EQ(engine->queries.load(), 4);
    FontSystem::clearFallbackFonts();
    FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr);
    EXPECT_EQ(engine->queries.load(), 5);
    int book = 0;
    // The test registers nothing for this address, and the cache is emptied all the same.
    FontSystem::removeDocumentFonts(&book);
    FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr);
    EXPECT_EQ(engine->queries.load(), 6);
    // Another style is another key.
    first->setProperty(kSym_font_weight, PropertyValue::initSymbol(kSym_bold));
    // The same node is asked again after its weight changed, so the style is read when the
    // question comes and a cached answer for the normal weight is not reused.
    FontSystem::getFallbackGlyph(c, english, latin, *first, nullptr);
    EXPECT_EQ(engine->queries.load(), 7);
}

TEST_F(FallbackTest, TextRunsAskThroughTheFontServices)
{
    ASSERT_EQ(FontSystem::setLanguageFallbackFonts(nullptr, nullptr, kGeorgia, 1), 1001);
    ASSERT_EQ(FontSystem::setFallbackFonts(5, 13, kCyr, 1), 1001);
    quor::TextLayout layout;
    layout.runs().push_back(quor::TextRun(node, 0, 3));
    // The run keeps a plain pointer to this item, so the item has to live as long as the layout is
    // being asked about.
    quor::ScriptItem cyrillicItem;
    cyrillicItem.script = USCRIPT_CYRILLIC;
    layout.runs().push_back(quor::TextRun(node, 4, 6));
    layout.runs()[1].scriptItem = &cyrillicItem;
    std::string family;
    ASSERT_TRUE(fontSystem.findFallbackFamily(layout, 0, family));
    // The first run has no script item and gets the default list; the second has Cyrillic and gets
    // the list for that script.
    EXPECT_EQ(family, "georgia");
    ASSERT_TRUE(fontSystem.findFallbackFamily(layout, 1, family));
    EXPECT_EQ(family, "cyr");
    // There are two runs, so index 2 is past the end and must be refused rather than read.
    EXPECT_FALSE(fontSystem.findFallbackFamily(layout, 2, family));
    int32_t glyph = 0;
    // With a character given, the engine is asked as well, so the family is a DejaVu one and not
    // the Georgia that the list gives for the same run.
    ASSERT_TRUE(fontSystem.findFallbackFamily(layout, 0, U'ж', family, glyph));
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(family.compare(0, 6, "dejavu"), 0) << family;
    EXPECT_FALSE(fontSystem.findFallbackFamily(layout, 0, 0xE000, family, glyph));
    // A glyph of no named family is the default family's.
    engine->unnamedGlyph = 7;
    const char *none = "kept";
    // A new character is needed here, and another below, because the failure for 0xE000 is already
    // cached and would hide the engine's changed answer.
    EXPECT_EQ(FontSystem::getFallbackGlyph(0xE001, LanguageOptions::getDefault(), nullptr, *node, &none), 7);
    EXPECT_EQ(none, nullptr);
    ASSERT_TRUE(fontSystem.findFallbackFamily(layout, 0, 0xE002, family, glyph));
    EXPECT_EQ(glyph, 7);
    // The font system reports no family for such a glyph, and the text services fill in the
    // default one, so the layout still gets a name to use.
    EXPECT_EQ(family, "georgia");
}

TEST_F(FallbackTest, KerningComesFromTheFacesKernTable)
{
    // DejaVu Sans carries a kern table; the fixture F has none.
    quor::RenderPropertyListPtr kerned = nodeWithFamily("Cyr");
    // The kerning is checked against the font size below, so the node is given a definite one.
    kerned->setProperty(kSym_font_size, PropertyValue::fromDouble(20, kUnitNone));
    quor::FontInstance *instance = kerned->getFontInstance();
    ASSERT_NE(instance, nullptr);
    quor::Font *face = instance->getFont();
    int32_t a = int32_t(face->getGlyphIndex('A')), v = int32_t(face->getGlyphIndex('V'));
    // Both outputs start with values that the call must overwrite: the kerning turns negative and
    // the flag false.
    float value = 5;
    bool override = true;
    ASSERT_TRUE(fontSystem.getKerning(*instance, a, v, value, override));
    ASSERT_GT(instance->getFontSize(), 0);
    // A and V are a classic pair to move closer together, so the value is negative. It also has to
    // be smaller than the font size, which unscaled font units would hardly be.
    EXPECT_LT(value, 0);
    EXPECT_GT(value, -instance->getFontSize());
    EXPECT_FALSE(override);
    // The faces take glyph numbers of 16 bits. Without a range check, -1 would turn into 0xFFFF
    // and 0x10000 into 0, and the table would be asked about the wrong glyphs.
    EXPECT_FALSE(fontSystem.getKerning(*instance, -1, v, value, override));
    EXPECT_FALSE(fontSystem.getKerning(*instance, a, 0x10000, value, override));

    Record f(quor_test::fixturePath("F.ttf"), {"Fixture F"});
    ASSERT_EQ(f.add(), 1001);
    quor::RenderPropertyListPtr plain = nodeWithFamily("Fixture F");
    quor::FontInstance *unkerned = plain->getFontInstance();
    ASSERT_NE(unkerned, nullptr);
    // The value is set again to show that a failed request leaves it untouched, so a caller may
    // keep its own default there.
    value = 5;
    EXPECT_FALSE(fontSystem.getKerning(*unkerned, 4, 4, value, override));
    EXPECT_EQ(value, 5);
}

}  // namespace
