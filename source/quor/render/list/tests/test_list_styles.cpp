// List marker styles: the marker texts of every style, template splits and cuts.
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "render/list/ListStyles.h"

namespace {

using quorsdk::ImmutableString;

std::string marker(const char *markerTemplate, quorsdk::SymbolID style, int32_t number)
{
    std::shared_ptr<quor::__ListStyleAbstract> made =
        quor::createListStyle(ImmutableString(std::string(markerTemplate)), style, number);
    if (!made) return "<none>";
    EXPECT_EQ(made->getMarkerLength(), static_cast<int32_t>(std::strlen(made->getMarkerText())));
    return std::string(made->getMarkerText(), static_cast<size_t>(made->getMarkerLength()));
}

// True when the text is whole UTF-8: every lead byte followed by all its continuation bytes.
bool wholeUtf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // A continuation byte in lead position gets size 0 and fails at once, which is how a
        // character cut at its front is noticed. One cut at its end fails the size check on the
        // next line.
        size_t size = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 5;
        if (size == 0 || i + size > text.size()) return false;
        for (size_t k = 1; k < size; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += size;
    }
    return true;
}

// The alphabetic cases sit where the number of letters grows: 26 is the last single letter, 702 =
// 26 * 26 + 26 the last pair, and 703 the first triple. The 52 and 53 cases check the carry from
// "az" to "ba".
TEST(ListStyles, MarkerTexts)
{
    const struct {
        const char *markerTemplate;
        quorsdk::SymbolID style;
        int32_t number;
        std::string expected;
    } cases[] = {
        {"&#. ", quorsdk::kSym_numeric, 0, ". "},
        {"&#. ", quorsdk::kSym_numeric, 1, "1. "},
        {"&#. ", quorsdk::kSym_numeric, 100000, "100000. "},
        {"&#. ", quorsdk::kSym_numeric, INT_MAX, "2147483647. "},
        {"(&#)", quorsdk::kSym_numeric, 12, "(12)"},
        {"&#. ", quorsdk::kSym_alpha_lower, 1, "a. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 26, "z. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 27, "aa. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 52, "az. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 53, "ba. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 702, "zz. "},
        {"&#. ", quorsdk::kSym_alpha_lower, 703, "aaa. "},
        {"&#. ", quorsdk::kSym_alpha_upper, 28, "AB. "},
        {"&#.", quorsdk::kSym_alpha_upper, 28, "AB."},
        {"&#", quorsdk::kSym_alpha_upper, 28, "AB"},
        {"&#. ", quorsdk::kSym_roman_upper, 4, "IV. "},
        {"&#. ", quorsdk::kSym_roman_upper, 1994, "MCMXCIV. "},
        {"&#. ", quorsdk::kSym_roman_lower, 9, "ix. "},
        {"&#", quorsdk::kSym_roman_lower, 4, "iv"},
        // Above 3999 the rule set uses U+2181 (ROMAN NUMERAL FIVE THOUSAND), three UTF-8 bytes.
        {"&#", quorsdk::kSym_roman_upper, 4000, "M\xE2\x86\x81"},
        {"(&#)", quorsdk::kSym_roman_upper, 4000, "(M\xE2\x86\x81)"},
        {"&# ", quorsdk::kSym_disc, 3, "\xE2\x80\xA2 "},
        {"&# ", quorsdk::kSym_square, 3, "\xE2\x96\xA0 "},
        {"&# ", quorsdk::kSym_circle, 3, "\xE2\x97\xA6 "},
        {"<&#>", quorsdk::kSym_none, 3, "<>"},
        {"<&#>", quorsdk::kSym_image, 3, "<>"},
        // Without the placeholder: the bare counter.
        {"no placeholder", quorsdk::kSym_numeric, 7, "7"},
        {"Item", quorsdk::kSym_numeric, 3, "3"},
        {"Item", quorsdk::kSym_alpha_upper, 28, "AB"},
        {"", quorsdk::kSym_alpha_lower, 2, "b"},
        {"&", quorsdk::kSym_numeric, 5, "5"},
        {"&#", quorsdk::kSym_numeric, 5, "5"},
        // The first placeholder splits; a second one is text of the suffix.
        {"&#-&#", quorsdk::kSym_numeric, 5, "5-&#"},
        // Unknown symbols have no style.
        {"&#. ", quorsdk::kSym_null, 1, "<none>"},
        {"&#. ", 0, 1, "<none>"},
        {"&#. ", quorsdk::kSym_list_style_image, 1, "<none>"},
    };
    // The template, style and number are added to the message because all cases fail on the same
    // source line.
    for (const auto &c : cases)
        EXPECT_EQ(marker(c.markerTemplate, c.style, c.number), c.expected)
            << c.markerTemplate << " style " << c.style << " number " << c.number;
}

// The roman text is converted to UTF-8 explicitly, whatever the process's character set: under
// the C locale (ASCII) the numeral above 3999 keeps its non-ASCII character. The markers are
// made on a new thread so that its formatters are created under that locale.
TEST(ListStyles, RomanMarkersAreUtf8UnderTheCLocale)
{
    // Keeps apart a variable that was unset and one that was set to an empty string, so that each
    // can be put back as it was.
    struct Saved {
        std::string name;
        bool set;
    };
    const char *names[] = {"LANG", "LC_ALL", "LC_CTYPE"};
    std::vector<Saved> saved;
    for (const char *name : names) {
        const char *value = std::getenv(name);
        saved.push_back(Saved{value ? value : "", value != nullptr});
        setenv(name, "C", 1);
    }
    // Copied into a string because the next setlocale call may overwrite the storage the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");

    std::string lower, upper, prefixed;
    // The formatters are thread-local, so this thread might reuse ones that an earlier test
    // created under another locale. The join makes the three strings complete before they are read
    // and before the locale is put back.
    std::thread([&] {
        lower = marker("&#", quorsdk::kSym_roman_lower, 4);
        upper = marker("&#", quorsdk::kSym_roman_upper, 4000);
        // The two-byte section sign in the prefix checks that template bytes and converted numeral
        // bytes join correctly. The number 4001 adds a final ASCII "I" after the non-ASCII
        // numeral.
        prefixed = marker("\xC2\xA7&#.", quorsdk::kSym_roman_upper, 4001);
    }).join();

    // The locale and the environment belong to the whole process, so they are restored before the
    // results are checked and before other tests run.
    std::setlocale(LC_ALL, previous.c_str());
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].set)
            setenv(names[i], saved[i].name.c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EQ(lower, "iv");
    EXPECT_EQ(upper, "M\xE2\x86\x81");
    EXPECT_EQ(prefixed, "\xC2\xA7M\xE2\x86\x81I.");
    EXPECT_TRUE(wholeUtf8(upper));
}

TEST(ListStyles, DiscWithTheDefaultTemplateIsFourBytes)
{
    auto style = quor::createListStyle(ImmutableString(std::string("&# ")), quorsdk::kSym_disc, 1);
    ASSERT_TRUE(style);
    // The length counts bytes, not characters: three for the bullet and one for the space.
    EXPECT_EQ(style->getMarkerLength(), 4);
}

TEST(ListStyles, TemplateFromAStringTable)
{
    quorsdk::StringTable *table = quorsdk::StringTable::create();
    quorsdk::ImmutableString interned;
    table->internString(interned, "[&#]", -1);
    EXPECT_EQ(marker("[&#]", quorsdk::kSym_numeric, 3), "[3]");
    // The template is made again from the table and the id alone, so the style has to read its
    // text through the string table.
    auto style = quor::createListStyle(quorsdk::ImmutableString(table, interned.id()), quorsdk::kSym_numeric, 3);
    ASSERT_TRUE(style);
    EXPECT_STREQ(style->getMarkerText(), "[3]");
    style.reset();
    // No template at all: the bare counter.
    style = quor::createListStyle(quorsdk::ImmutableString(), quorsdk::kSym_numeric, 3);
    ASSERT_TRUE(style);
    EXPECT_STREQ(style->getMarkerText(), "3");
    table->release();
}

// Ordered styles give no counter text for numbers of 0 or less.
TEST(ListStyles, NumbersBelowOneHaveNoCounter)
{
    for (quorsdk::SymbolID style = quorsdk::kSym_numeric; style <= quorsdk::kSym_alpha_upper; ++style)
        for (int32_t number : {0, -1, -27, INT_MIN}) EXPECT_EQ(marker("(&#)", style, number), "()") << style << " " << number;
}

TEST(ListStyles, LargeNumbersStayWithinTheMarker)
{
    for (quorsdk::SymbolID style = quorsdk::kSym_numeric; style <= quorsdk::kSym_alpha_upper; ++style) {
        for (int32_t number : {3999, 5000, 1000000, INT_MAX}) {
            // The 40-byte prefix is below the affix limit and stays whole, which leaves 23 of the
            // 63 bytes for the counter and the 20-byte suffix. Longer counters therefore force a
            // cut.
            auto made = quor::createListStyle(ImmutableString(std::string(40, 'x') + "&#" + std::string(20, 'y')), style,
                                              number);
            ASSERT_TRUE(made);
            EXPECT_LE(made->getMarkerLength(), 63) << style << " " << number;
            EXPECT_TRUE(wholeUtf8(made->getMarkerText())) << style << " " << number;
            // More than 40 bytes means that something followed the prefix, so the counter was not
            // dropped as a whole.
            EXPECT_GT(made->getMarkerLength(), 40) << style << " " << number;
        }
    }
    // The largest value needs seven letters: F is 6 * 26^6 = 1853494656, and the six letters after
    // it add the remaining 293988991.
    EXPECT_EQ(marker("&#", quorsdk::kSym_alpha_upper, INT_MAX), "FXSHRXW");
}

TEST(ListStyles, AffixesAreCutAt47BytesOnCodePointBoundaries)
{
    // With 60 bytes the affix is 13 over the limit. Using it on one side at a time keeps the
    // marker at 48 bytes, so only the affix cut is at work and not the marker's own limit.
    const std::string ascii(60, 'p');
    const std::string prefix = marker((ascii + "&#").c_str(), quorsdk::kSym_numeric, 1);
    EXPECT_EQ(prefix, std::string(47, 'p') + "1");
    const std::string suffix = marker(("&#" + ascii).c_str(), quorsdk::kSym_numeric, 1);
    EXPECT_EQ(suffix, "1" + std::string(47, 'p'));
    auto style = quor::createListStyle(ImmutableString(ascii + "&#" + ascii), quorsdk::kSym_numeric, 1);
    EXPECT_EQ(std::strlen(style->getPrefix()), 47u);
    EXPECT_EQ(std::strlen(style->getSuffix()), 47u);

    // "é" is two bytes, the bullet three, U+1F600 four: byte 47 falls inside each.
    const char *wide[] = {"\xC3\xA9", "\xE2\x80\xA2", "\xF0\x9F\x98\x80"};
    for (const char *character : wide) {
        // Moves the character across the cut one byte at a time. The bullet fits whole at 44, is
        // split at 45 and 46, and starts past the cut at 47. The four-byte character at 44 would
        // need bytes 44 to 47, so it is dropped and the prefix keeps 44 bytes, the lower bound
        // checked below.
        for (size_t lead = 44; lead <= 47; ++lead) {
            const std::string text = std::string(lead, 'p') + character + std::string(8, 'q');
            // The same text stands on both sides, and the disc adds three bytes between them, so
            // the finished marker overflows and its suffix is cut a second time.
            auto cut = quor::createListStyle(ImmutableString(text + "&#" + text), quorsdk::kSym_disc, 1);
            ASSERT_TRUE(cut);
            EXPECT_TRUE(wholeUtf8(cut->getPrefix())) << lead;
            EXPECT_TRUE(wholeUtf8(cut->getSuffix())) << lead;
            EXPECT_LE(std::strlen(cut->getPrefix()), 47u);
            EXPECT_GE(std::strlen(cut->getPrefix()), 44u);
            EXPECT_TRUE(wholeUtf8(cut->getMarkerText())) << lead;
            EXPECT_LE(cut->getMarkerLength(), 63);
        }
    }
}

TEST(ListStyles, TheMarkerHoldsAtMost63BytesCutOnCodePointBoundaries)
{
    // 47 + counter + 47 does not fit: the suffix is cut.
    const std::string affix(47, 'x');
    auto style = quor::createListStyle(ImmutableString(affix + "&#" + affix), quorsdk::kSym_numeric, 123);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->getMarkerLength(), 63);
    // The prefix and the counter take 47 + 3 = 50 bytes, which leaves 13 for the suffix.
    EXPECT_EQ(std::string(style->getMarkerText()), affix + "123" + std::string(13, 'x'));

    // Two-byte characters in the suffix: the cut never halves one.
    std::string accents;
    // The 46 bytes stay under the affix limit, so the suffix is stored whole and only the marker's
    // limit cuts it.
    for (int i = 0; i < 23; ++i) accents += "\xC3\xA9";
    // Each further digit takes one byte of room, so the space for the suffix alternates between
    // odd and even: 15, 14, 13, 12. An odd room leaves one byte unused and gives 62; an even one
    // gives 63.
    for (int32_t number : {1, 12, 123, 1234}) {
        auto cut = quor::createListStyle(ImmutableString(affix + "&#" + accents), quorsdk::kSym_numeric, number);
        ASSERT_TRUE(cut);
        EXPECT_TRUE(wholeUtf8(cut->getMarkerText())) << number;
        EXPECT_GE(cut->getMarkerLength(), 62);
        EXPECT_LE(cut->getMarkerLength(), 63);
    }
}

// The cases cover each sequence length from one to five bytes, then the largest value that can be
// encoded and the first one refused.
TEST(ListStyles, Utf8Encoding)
{
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x2022, "\xE2\x80\xA2"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000u, ""},
    };
    for (const auto &c : cases) {
        char out[6];
        const int32_t count = quor::encodeUtf8(c.codePoint, out);
        // The encoder writes no terminator, so the string is built from the returned count; a
        // refused code point gives an empty string.
        EXPECT_EQ(std::string(out, static_cast<size_t>(count)), c.bytes) << std::hex << c.codePoint;
    }
    // A run of continuation bytes longer than a sequence is no UTF-8 and is cut at the limit.
    const std::string junk(20, '\x80');
    // Stepping back from 10 finds only continuation bytes and gives up after six steps, so the
    // full limit is returned.
    EXPECT_EQ(quor::utf8PrefixLength(junk.data(), 20, 10), 10);
    EXPECT_EQ(quor::utf8PrefixLength("ab", 2, 5), 2);
    // The limit falls between the two bytes of the accented letter, so both are left out and only
    // the "a" counts.
    EXPECT_EQ(quor::utf8PrefixLength("a\xC3\xA9", 3, 2), 1);
}

}  // namespace
