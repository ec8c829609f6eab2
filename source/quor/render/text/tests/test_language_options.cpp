/*
 * Checks how locale strings, language codes and script codes are resolved to fixed table entries,
 * and how language settings are built on top of them. Finding by locale always ends at an entry,
 * falling back to a default, while looking up a bare code answers null when there is none.
 * Settings combine the entry and country found for a locale with the hyphenation dictionary that
 * the font system picks for that pair, so a fake font system stands in for the real one in that
 * test. Entries are compared by pointer where a fallback has to be the shared default itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/text/LanguageOptions.h"
#include "services/testing/FakeServices.h"

namespace {

using quor::kTag;
using quor::LanguageOptions;
using quor::LanguageSettings;
using quor::ScriptOptions;

// An unknown locale and English share the code "en" and id 5, so the OpenType tag is what tells
// them apart: DFLT for the fallback, ENG for real English. The country is reported for some
// locales only. It is kept for "zh_CN" even though the language falls back, but comes out empty
// for "fr_CA".
TEST(LanguageOptions, LocalesFindTheirEntryAndCountry)
{
    struct Case {
        const char *locale;
        const char *code;
        int32_t id;
        uint32_t tag;
        const char *country;
    } cases[] = {
        {"zh_CN", "en", 5, kTag('D', 'F', 'L', 'T'), "CN"},
        {"ja", "en", 5, kTag('D', 'F', 'L', 'T'), ""},
        {"en_GB", "en", 5, kTag('E', 'N', 'G', ' '), "GB"},
        {"fr_CA", "fr", 27, kTag('F', 'R', 'A', ' '), ""},
        {"az_Latn_AZ", "az", 48, kTag('A', 'Z', 'E', ' '), ""},
        {"pt_BR", "pt", 16, kTag('P', 'T', 'G', ' '), "BR"},
        {"hoc", "hoc", 100, kTag('H', 'O', ' ', ' '), ""},
        {"ml_IN", "ml", 121, kTag('M', 'L', 'R', ' '), ""},
        {"sat", "sat", 92, kTag('S', 'A', 'T', ' '), ""},
        {"this is not a locale at all", "en", 5, kTag('D', 'F', 'L', 'T'), ""},
    };
    for (const Case &c : cases) {
        // Starts as "XX" so that a locale without a reported country has to clear the buffer, not
        // just leave it alone.
        char country[4] = "XX";
        const LanguageOptions *entry = LanguageOptions::find(c.locale, country);
        ASSERT_NE(entry, nullptr) << c.locale;
        EXPECT_STREQ(entry->code, c.code) << c.locale;
        EXPECT_EQ(entry->languageId, c.id) << c.locale;
        EXPECT_EQ(entry->openTypeTag, c.tag) << c.locale;
        EXPECT_STREQ(country, c.country) << c.locale;
    }
    // A null locale means English with its own tag, unlike unknown text, which gets the DFLT
    // entry.
    EXPECT_STREQ(LanguageOptions::find(nullptr)->code, "en");
    EXPECT_EQ(LanguageOptions::find(nullptr)->openTypeTag, kTag('E', 'N', 'G', ' '));
}

// Each code must lead to one settled id, whichever entry a search might meet first.
TEST(LanguageOptions, CodesThatRepeatAnswerOneFixedEntry)
{
    struct Case {
        const char *code;
        int32_t id;
    } cases[] = {{"az", 48}, {"gon", 126}, {"ks", 103}, {"ml", 121}, {"sat", 92}, {"sd", 115}, {"unr", 90},
                 {"aa", 0},  {"yi", 130},  {"de", 9},   {"ru", 50}};
    for (const Case &c : cases) {
        // Id 0 is a valid answer, as for "aa", so a missing entry is told by the null pointer and
        // not by the id.
        ASSERT_NE(LanguageOptions::lookup(c.code), nullptr) << c.code;
        EXPECT_EQ(LanguageOptions::lookup(c.code)->languageId, c.id) << c.code;
    }
    EXPECT_EQ(LanguageOptions::lookup("zz"), nullptr);
    EXPECT_EQ(LanguageOptions::lookup(""), nullptr);
    EXPECT_EQ(LanguageOptions::lookup(nullptr), nullptr);
    // The id lookup never reports failure: where lookup answers null, this gives 5, the id of
    // English.
    EXPECT_EQ(LanguageOptions::getLanguageId("nope"), 5);
    EXPECT_EQ(LanguageOptions::getLanguageId(nullptr), 5);
    EXPECT_EQ(LanguageOptions::getLanguageId("it"), 12);
}

// The code passed to find and the scriptIndex of the entry are separate numberings: Latin is found
// under 25 but has index 34.
TEST(ScriptOptions, CodesAndLocalesFindTheirScript)
{
    const ScriptOptions *latin = ScriptOptions::find(25);
    EXPECT_EQ(latin->tag, kTag('L', 'a', 't', 'n'));
    EXPECT_EQ(latin->scriptIndex, 34);
    EXPECT_EQ(ScriptOptions::find(105)->scriptIndex, 28);
    // An entry can have an index of its own and still no tag, so a zero tag does not mean the
    // default entry.
    EXPECT_EQ(ScriptOptions::find(105)->tag, 0u);
    // This code shares the default entry, which is why the pointers are compared.
    EXPECT_EQ(ScriptOptions::find(9), ScriptOptions::getDefault());
    EXPECT_EQ(ScriptOptions::getDefault()->tag, kTag('Z', 'y', 'y', 'y'));
    EXPECT_TRUE(ScriptOptions::find(2)->isComplex());
    // Complex and right to left are independent: a script can need complex handling and still run
    // left to right.
    EXPECT_FALSE(ScriptOptions::find(2)->isRightToLeft());
    EXPECT_FALSE(latin->isComplex());

    EXPECT_EQ(ScriptOptions::forLocale("ru_RU")->tag, kTag('C', 'y', 'r', 'l'));
    // A bare script name is accepted in place of a locale.
    EXPECT_EQ(ScriptOptions::forLocale("Grek")->scriptIndex, 19);
    // ICU reports no script for this one, without an error.
    EXPECT_EQ(ScriptOptions::forLocale("Nope"), ScriptOptions::getDefault());
    EXPECT_EQ(ScriptOptions::forLocale(nullptr), ScriptOptions::getDefault());
}

TEST(LanguageSettings, TakeTheirDictionaryFromTheFontSystem)
{
    quor::testing::FakeServiceSet<> fakes;
    // Lets calls with other arguments pass, such as those for the fallback and default languages
    // below. It has to come first, because gMock tries the newest matching expectation before
    // older ones.
    EXPECT_CALL(fakes.fonts, chooseHyphenationDictionary(::testing::_, ::testing::_)).Times(::testing::AnyNumber());
    // WillOnce also limits the number of calls, so asking twice for the same language and country
    // would fail the test.
    EXPECT_CALL(fakes.fonts, chooseHyphenationDictionary(16, ::testing::StrEq("BR"))).WillOnce(::testing::Return("hyph_pt"));
    std::unique_ptr<LanguageSettings> portuguese(LanguageSettings::create("pt_BR"));
    EXPECT_STREQ(portuguese->getEntry()->code, "pt");
    EXPECT_STREQ(portuguese->getCountry(), "BR");
    EXPECT_STREQ(portuguese->getHyphenationDictionary(), "hyph_pt");
    EXPECT_EQ(portuguese->getFlags(), 4u);

    // An empty country reaches the font system as null, while getCountry still returns an empty
    // string. A null dictionary is a valid answer and is passed on as it is.
    EXPECT_CALL(fakes.fonts, chooseHyphenationDictionary(27, nullptr)).WillOnce(::testing::Return(nullptr));
    std::unique_ptr<LanguageSettings> french(LanguageSettings::create("fr_CA"));
    EXPECT_STREQ(french->getCountry(), "");
    EXPECT_EQ(french->getHyphenationDictionary(), nullptr);

    std::unique_ptr<LanguageSettings> unknown(LanguageSettings::create("xx_YY"));
    // An unknown locale must give the shared default entry itself, not one that merely looks like
    // it.
    EXPECT_EQ(unknown->getEntry(), LanguageOptions::getDefault());
    std::unique_ptr<LanguageSettings> english(LanguageSettings::createDefault());
    EXPECT_STREQ(english->getEntry()->code, "en");
}

}  // namespace
