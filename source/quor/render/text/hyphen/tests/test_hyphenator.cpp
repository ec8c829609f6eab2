// Words hyphenated by pattern dictionaries and a book's exception list, and words prepared
// from the layout's characters.
#include <gtest/gtest.h>

#include <hyphen.h>

#include <memory>
#include <string>
#include <vector>

#include "PropertyValue.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "render/container/TextLayout.h"
#include "render/text/hyphen/Hyphenator.h"
#include "render/text/hyphen/tests/DictionaryFileLines.h"

namespace {

using quor::CharRecord;
using quor::HyphenationMarks;
using quor::PatternHyphenator;

// The directory is set by the build and holds the converted dictionaries.
std::string dictionaryPath(const char *name) { return std::string(QUOR_HYPHEN_DICTIONARY_DIR) + "/" + name; }

// Parses a converted dictionary straight from its file, without bundles or the hyphenation system.
// The line source is needed during parsing only, so it may end with this function.
std::unique_ptr<PatternHyphenator> load(const char *name)
{
    quor_test::DictionaryFileLines lines(dictionaryPath(name));
    return std::unique_ptr<PatternHyphenator>(new PatternHyphenator(quor::parseHyphenDictionary(lines)));
}

// The word with '-' after every character the marks allow (ASCII words).
std::string shown(const std::string &word, const HyphenationMarks *marks)
{
    // No marks at all and marks without a break look the same here; tests that care about the
    // difference check the pointer.
    if (!marks) return word;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        // An odd mark allows a break after its character. The marks may be shorter than the word,
        // so the index is checked first, and a break after the last character is left out.
        if (i < marks->marks.size() && (marks->marks[i] & 1) && i + 1 < word.size()) out += '-';
    }
    return out;
}

// Runs the word through h with an optional exception list, which takes precedence for the words it
// holds. The temporary marks live until shown() has returned.
std::string hyphenated(const PatternHyphenator &h, const std::string &word, const PatternHyphenator *exceptions = nullptr)
{
    return shown(word, h.hyphenate(word.data(), static_cast<int32_t>(word.size()), exceptions).get());
}

// One record per code point, with just the code point filled in, so that indices in the text, the
// records and the marks agree.
std::vector<CharRecord> records(const std::u32string &text)
{
    std::vector<CharRecord> out(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i].codePoint = static_cast<int32_t>(text[i]);
    return out;
}

class ExceptionListTest : public ::testing::Test {
protected:
    // Makes the string values and later resolves them, so the tests pass this same table to
    // createFromMemory().
    std::unique_ptr<quorsdk::StringTable> strings{quorsdk::StringTable::create()};

    quorsdk::PropertyValue word(const char *text) { return quorsdk::PropertyValue::makeString(strings.get(), text, -1); }
    // Turns words with '-' at their breaks into a hyphenator of their own. An empty list gives
    // null.
    std::unique_ptr<PatternHyphenator> exceptions(const std::vector<const char *> &words)
    {
        std::vector<quorsdk::PropertyValue> values;
        for (const char *w : words) values.push_back(word(w));
        return std::unique_ptr<PatternHyphenator>(
            PatternHyphenator::createFromMemory(strings.get(), values.data(), static_cast<int32_t>(values.size())));
    }
};

TEST(HyphenatorTest, TheEnglishDictionaryHyphenatesAsLibhyphenDoesFromTheSystemFile)
{
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    ASSERT_TRUE(en->hasDictionary());
    EXPECT_EQ(hyphenated(*en, "hyphenation"), "hy-phen-ation");
    // The reference: the system's own file read by libhyphen directly.
    HyphenDict *system = hnj_hyphen_load("/usr/share/hyphen/hyph_en_US.dic");
    ASSERT_NE(system, nullptr);
    for (const char *word : {"dictionary", "extraordinary", "information", "representation"}) {
        const int length = static_cast<int>(std::strlen(word));
        // libhyphen wants room for the length of the word plus five bytes.
        std::vector<char> hyphens(static_cast<size_t>(length) + 5, 0);
        char **rep = nullptr;
        int *pos = nullptr;
        int *cut = nullptr;
        // At least 2 characters before the first break and 3 after the last, with no separate
        // limits inside compounds. Equal marks below mean that the dictionary as loaded here keeps
        // to the same limits.
        hnj_hyphen_hyphenate3(system, word, length, hyphens.data(), nullptr, &rep, &pos, &cut, 2, 3, 0, 0);
        std::unique_ptr<HyphenationMarks> marks = en->hyphenate(word, length);
        ASSERT_TRUE(marks) << word;
        EXPECT_EQ(marks->count, length);
        // Compares the digits themselves and not just whether they are odd, so a pattern lost in
        // conversion shows up even where the breaks stay the same.
        EXPECT_EQ(std::string(marks->marks.begin(), marks->marks.end()), std::string(hyphens.data(), length)) << word;
    }
    // This dictionary was not handed to a PatternHyphenator, so it is freed here, after its last
    // use in the loop.
    hnj_hyphen_free(system);
}

// The converted German file keeps its patterns past its empty lines: it hyphenates as the
// system's ISO-8859-1 file does.
TEST(HyphenatorTest, ConvertedDictionariesKeepEveryPattern)
{
    std::unique_ptr<PatternHyphenator> de = load("hyph_de");
    ASSERT_TRUE(de->hasDictionary());
    // libhyphen's marks with the system's ISO-8859-1 file (patterns far past its empty lines).
    const std::pair<const char *, const char *> words[] = {{"silbentrennung", "02100106010000"},
                                                          {"donaudampfschiff", "0100142001088000"},
                                                          {"wörterbuch", "0210010000"}};
    for (const auto &w : words) {
        // The length goes in as bytes while the marks come back by character.
        std::unique_ptr<HyphenationMarks> marks = de->hyphenate(w.first, static_cast<int32_t>(std::strlen(w.first)));
        ASSERT_TRUE(marks) << w.first;
        EXPECT_EQ(std::string(marks->marks.begin(), marks->marks.end()), w.second) << w.first;
    }

    // Every other language's file reads and hyphenates a long word of its own.
    const struct {
        const char *name;
        const char *word;
    } others[] = {{"hyph_fr", "bibliothèque"}, {"hyph_it", "biblioteca"},    {"hyph_es", "biblioteca"},
                 {"hyph_pt", "biblioteca"},   {"hyph_ru", "библиотека"}};
    for (const auto &w : others) {
        std::unique_ptr<PatternHyphenator> h = load(w.name);
        ASSERT_TRUE(h->hasDictionary()) << w.name;
        std::unique_ptr<HyphenationMarks> marks = h->hyphenate(w.word, static_cast<int32_t>(std::strlen(w.word)));
        ASSERT_TRUE(marks) << w.name;
        // Characters again, not bytes: "bibliothèque" is 12 in 13 bytes, and the Russian word is
        // 10 in 20.
        EXPECT_EQ(marks->count, w.name == std::string("hyph_fr") ? 12 : 10) << w.name;
    }
}

TEST(HyphenatorTest, AStreamIsReadLineByLineUntilItsEndOrAnEmptyLine)
{
    // Holds a zero byte inside a line, a line longer than the limit and an empty line with text
    // after it.
    const char bytes[] = "UTF-8\nab\0cd\nlonglongline\n\nafter";
    // The size leaves out the literal's terminator but keeps the zero byte in the middle, which
    // strlen() would stop at.
    quorsdk::__SimpleIStream_Buffer stream(bytes, static_cast<int>(sizeof bytes - 1), false);
    // A limit of 8 leaves room for 7 bytes a line.
    quor::StreamLineSource lines(&stream, 8);
    std::vector<std::string> read;
    std::string line;
    while (lines.readLine(line)) read.push_back(line);
    // The zero byte ends a line as a newline does. "longlongline" has 12 bytes and comes in pieces
    // of 7 and 5, with nothing lost. The empty line ends the reading, so "after" is not reached.
    EXPECT_EQ(read, (std::vector<std::string>{"UTF-8", "ab", "cd", "longlon", "gline"}));
    // Works even after the end was reached: reading starts over at the first line.
    lines.rewind();
    ASSERT_TRUE(lines.readLine(line));
    EXPECT_EQ(line, "UTF-8");
    // A null stream is accepted and simply has no lines.
    quor::StreamLineSource none(nullptr);
    EXPECT_FALSE(none.readLine(line));

    // The dictionary file read through a stream, as from a bundle.
    quorsdk::__SimpleIStream_File file(dictionaryPath("hyph_en").c_str());
    ASSERT_TRUE(file.isValid());
    quor::StreamLineSource fileLines(&file);
    PatternHyphenator en(quor::parseHyphenDictionary(fileLines));
    EXPECT_EQ(hyphenated(en, "hyphenation"), "hy-phen-ation");
}

TEST(HyphenatorTest, NoDictionaryOrALongWordGivesNoMarks)
{
    PatternHyphenator none;
    // Without a dictionary the result is null, not marks full of zeros.
    EXPECT_FALSE(none.hyphenate("hyphenation", 11));
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    std::string word;
    while (word.size() < 99) word += "hyphenation";
    // Nine times the 11 letters make exactly 99 bytes, the longest word taken here; one more byte
    // is refused below.
    word.resize(99);
    EXPECT_TRUE(en->hyphenate(word.data(), 99));
    word += 'x';
    EXPECT_FALSE(en->hyphenate(word.data(), 100));
    // A short word without a break gives null as well, so a caller has to check the pointer before
    // it reads marks.
    EXPECT_FALSE(en->hyphenate("the", 3));
}

TEST_F(ExceptionListTest, AnExceptionWordIsHyphenatedAtItsHyphensOnly)
{
    // The dots tie the pattern to both ends of the word. A 3 stands at a hyphen and allows the
    // break; a 2 stands at the other places before the last hyphen and forbids one. "hy-phen" thus
    // has 2 before h and y and 3 before p, and nothing after that.
    EXPECT_EQ(PatternHyphenator::exceptionPattern("hy-phen"), ".2h2y3phen.");
    EXPECT_EQ(PatternHyphenator::exceptionPattern("a-b-c"), ".2a3b3c.");
    // The digit goes before the whole é and not between its two bytes.
    EXPECT_EQ(PatternHyphenator::exceptionPattern("né-e"), ".2n2é3e.");
    std::unique_ptr<PatternHyphenator> listed = exceptions({"hy-phen", "ta-ble-cloth", "dictionary"});
    ASSERT_TRUE(listed);
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    EXPECT_EQ(hyphenated(*en, "hyphen", listed.get()), "hy-phen");
    // The dictionary alone breaks this word the same way, so it is the two words that follow that
    // show the list deciding.
    EXPECT_EQ(hyphenated(*en, "hyphen"), "hy-phen");
    EXPECT_EQ(hyphenated(*en, "tablecloth", listed.get()), "ta-ble-cloth");
    // A listed word without hyphens is not hyphenated; the dictionary would.
    EXPECT_EQ(hyphenated(*en, "dictionary", listed.get()), "dictionary");
    EXPECT_NE(hyphenated(*en, "dictionary"), "dictionary");
    // Words not listed, and words that only contain a listed one, fall through.
    EXPECT_EQ(hyphenated(*en, "hyphenation", listed.get()), "hy-phen-ation");
    // The pattern's dots keep "dictionary" from matching inside "dictionaries", which the
    // dictionary therefore hyphenates as usual.
    EXPECT_EQ(hyphenated(*en, "dictionaries", listed.get()), hyphenated(*en, "dictionaries"));
    // Without an own dictionary nothing is hyphenated, listed words neither.
    PatternHyphenator none;
    // The missing dictionary decides before the exceptions are looked at, although "hy-phen" is
    // listed.
    EXPECT_FALSE(none.hyphenate("hyphen", 6, listed.get()));
}

TEST_F(ExceptionListTest, AnExceptionListEndsAtItsFirstValueThatIsNoStringOrTooLong)
{
    // A list without values and a null pointer both give null rather than an empty hyphenator,
    // even when the count says 3.
    EXPECT_FALSE(exceptions({}));
    EXPECT_FALSE(PatternHyphenator::createFromMemory(strings.get(), nullptr, 3));
    // The symbol in the middle ends the list: the word before it stays in force and the one after
    // it is not read.
    std::vector<quorsdk::PropertyValue> values = {word("ab-cde"), quorsdk::PropertyValue::initSymbol(5), word("ef-ghi")};
    std::unique_ptr<PatternHyphenator> listed(PatternHyphenator::createFromMemory(strings.get(), values.data(), 3));
    ASSERT_TRUE(listed);
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    EXPECT_EQ(hyphenated(*listed, "abcde"), "ab-cde");
    EXPECT_EQ(hyphenated(*listed, "efghi"), "efghi");

    // With its hyphen this is 51 bytes. It is too long and ends the list just as a value of the
    // wrong type does.
    const std::string longWord = std::string(49, 'a') + "-b";
    std::unique_ptr<PatternHyphenator> cut = exceptions({"ab-cde", longWord.c_str(), "ef-ghi"});
    ASSERT_TRUE(cut);
    EXPECT_EQ(hyphenated(*cut, "abcde"), "ab-cde");
    EXPECT_EQ(hyphenated(*cut, "efghi"), "efghi");

    // The book's block: packed values, 8 bytes each.
    std::vector<unsigned char> bytes;
    // Packs each value as a 4-byte type followed by a 4-byte payload in the machine's byte order,
    // 16 bytes for the two words. The payload has meaning only together with the string table it
    // came from.
    for (const quorsdk::PropertyValue &v : {word("ab-cde"), word("ef-ghi")}) {
        const uint32_t type = quorsdk::kString;
        const int32_t payload = v.getPayload();
        bytes.insert(bytes.end(), reinterpret_cast<const unsigned char *>(&type),
                     reinterpret_cast<const unsigned char *>(&type) + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const unsigned char *>(&payload),
                     reinterpret_cast<const unsigned char *>(&payload) + 4);
    }
    std::unique_ptr<PatternHyphenator> packed(
        PatternHyphenator::createFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), strings.get()));
    ASSERT_TRUE(packed);
    EXPECT_EQ(hyphenated(*packed, "efghi"), "ef-ghi");
    // Seven bytes do not hold one whole value, so there is no list.
    EXPECT_FALSE(PatternHyphenator::createFromMemory(bytes.data(), 7, strings.get()));
}

// A word listed twice (and French patterns that differ only in their digits) leave the
// last one in force, and nothing of the others is lost (the leak scan of the whole program).
TEST_F(ExceptionListTest, TheLastOfARepeatedExceptionWordHolds)
{
    // "hyp-hen" and "hy-phen" are the same word once the hyphens are gone; their patterns differ
    // just in the digits, and the later one replaces the earlier.
    std::unique_ptr<PatternHyphenator> listed = exceptions({"hyp-hen", "hy-phen", "ta-ble"});
    ASSERT_TRUE(listed);
    EXPECT_EQ(hyphenated(*listed, "hyphen"), "hy-phen");
    // As libhyphen hyphenates with the system's file (which it loads with that loss).
    std::unique_ptr<PatternHyphenator> fr = load("hyph_fr");
    // Plain ASCII words, so that bytes and marks line up in shown().
    const std::pair<const char *, const char *> words[] = {
        {"souvent", "sou-vent"}, {"ardent", "ar-dent"}, {"comment", "com-ment"}, {"imagination", "ima-gi-na-tion"}};
    for (const auto &w : words) EXPECT_EQ(hyphenated(*fr, w.first), w.second) << w.first;
}

TEST(HyphenatorTest, TrimmingSkipsWhatIsNoLetterAndCountsDigitsAndSymbols)
{
    // In "(12ab+)" the letters at indices 3 and 4 remain. The count is 3, for '1', '2' and '+',
    // while the parentheses are trimmed without counting. "123" shows the limit: trimming stops at
    // the last character, which stays uncounted, so the range keeps one character and the count is
    // 2.
    const struct {
        std::u32string text;
        int first;
        int last;
        int count;
    } cases[] = {
        {U"(12ab+)", 3, 4, 3}, {U"word", 0, 3, 0}, {U"\"quote.\"", 1, 5, 0}, {U"123", 2, 2, 2}, {U"$é", 1, 1, 1},
    };
    for (const auto &c : cases) {
        std::vector<CharRecord> chars = records(c.text);
        const CharRecord *first = chars.data();
        // The last pointer is on the final character itself, unlike the end of hyphenateWord(),
        // which is one past it. Both pointers are moved by the call, so they are set anew for each
        // case.
        const CharRecord *last = chars.data() + chars.size() - 1;
        EXPECT_EQ(PatternHyphenator::trimWord(first, last), c.count);
        EXPECT_EQ(first - chars.data(), c.first);
        EXPECT_EQ(last - chars.data(), c.last);
    }
}

TEST(HyphenatorTest, SoftHyphensWinInEveryMode)
{
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    std::vector<CharRecord> chars = records(U"Hyphen\u00ADation");
    for (int32_t mode : {0, 1}) {
        const CharRecord *start = chars.data();
        std::unique_ptr<HyphenationMarks> marks =
            PatternHyphenator::hyphenateWord(en.get(), nullptr, start, chars.data() + chars.size(), mode);
        ASSERT_TRUE(marks) << mode;
        // Twelve marks for twelve characters, the soft hyphen included. The single 1 is at index
        // 6, on the soft hyphen itself, so the break comes after it. The dictionary's own breaks
        // are not added, not even in mode 1.
        EXPECT_EQ(std::string(marks->marks.begin(), marks->marks.end()), "000000100000") << mode;
        EXPECT_EQ(start, chars.data());
    }
    // Without soft hyphens, only mode 1 asks the dictionary, lower-cased.
    chars = records(U"HYPHENATION");
    const CharRecord *start = chars.data();
    // Mode 0 knows soft hyphens only, so a word without them gives no marks even though a
    // dictionary is at hand.
    EXPECT_FALSE(PatternHyphenator::hyphenateWord(en.get(), nullptr, start, chars.data() + chars.size(), 0));
    std::unique_ptr<HyphenationMarks> marks =
        PatternHyphenator::hyphenateWord(en.get(), nullptr, start, chars.data() + chars.size(), 1);
    EXPECT_EQ(shown("hyphenation", marks.get()), "hy-phen-ation");
    // A word of more than 100 bytes is refused.
    chars = records(std::u32string(120, U'a'));
    // The records were replaced, so start is set again within the call; the old pointer would
    // refer to the former buffer.
    EXPECT_FALSE(PatternHyphenator::hyphenateWord(en.get(), nullptr, start = chars.data(), chars.data() + 120, 1));
}

TEST(HyphenatorTest, AWordIsCutAtAnApostropheToItsLongerSide)
{
    std::unique_ptr<PatternHyphenator> fr = load("hyph_fr");
    std::vector<CharRecord> chars = records(U"l'homme");
    const CharRecord *start = chars.data();
    std::unique_ptr<HyphenationMarks> marks =
        PatternHyphenator::hyphenateWord(fr.get(), nullptr, start, chars.data() + chars.size(), 1);
    // The longer side follows the apostrophe, so start moves past "l'", and the marks count from
    // the new start. A caller has to place them from there and not from where the word began.
    EXPECT_EQ(start, chars.data() + 2);
    EXPECT_EQ(shown("homme", marks.get()), hyphenated(*fr, "homme"));
    chars = records(U"l'imagination");
    start = chars.data();
    marks = PatternHyphenator::hyphenateWord(fr.get(), nullptr, start, chars.data() + chars.size(), 1);
    EXPECT_EQ(start, chars.data() + 2);
    ASSERT_TRUE(marks);
    // Eleven marks for "imagination" alone, without the two characters cut off in front.
    EXPECT_EQ(marks->count, 11);
    EXPECT_EQ(shown("imagination", marks.get()), hyphenated(*fr, "imagination"));

    chars = records(U"aujourd\u2019hui");
    start = chars.data();
    marks = PatternHyphenator::hyphenateWord(fr.get(), nullptr, start, chars.data() + chars.size(), 1);
    // Here the left side is longer, 7 characters against 3, so start stays and the count of 7
    // tells where the hyphenated part ends. The typographic apostrophe cuts as the plain one does.
    EXPECT_EQ(start, chars.data());
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->count, 7);
    EXPECT_EQ(shown("aujourd", marks.get()), hyphenated(*fr, "aujourd"));

    // After a soft hyphen an apostrophe stays in the word.
    chars = records(U"ab\u00ADc'def");
    start = chars.data();
    marks = PatternHyphenator::hyphenateWord(fr.get(), nullptr, start, chars.data() + chars.size(), 1);
    ASSERT_TRUE(marks);
    // Eight marks cover the whole text, apostrophe included, with the break at index 2 on the soft
    // hyphen. Had the word been cut, there would be fewer.
    EXPECT_EQ(std::string(marks->marks.begin(), marks->marks.end()), "00100000");
}

TEST(HyphenatorTest, DashesBecomeHyphens)
{
    std::unique_ptr<PatternHyphenator> en = load("hyph_en");
    std::vector<CharRecord> chars = records(U"hyphenation\u2014hyphenation");
    const CharRecord *start = chars.data();
    std::unique_ptr<HyphenationMarks> marks =
        PatternHyphenator::hyphenateWord(en.get(), nullptr, start, chars.data() + chars.size(), 1);
    ASSERT_TRUE(marks);
    // The dash stands for one character between two words of 11, which gives 23 marks and keeps
    // both words in one piece.
    EXPECT_EQ(marks->count, 23);
    // The 14 characters compared are "hy-phen-ation" and the dash, so the text after the dash is
    // left open here.
    EXPECT_EQ(shown("hyphenation-hyphenation", marks.get()).substr(0, 14), "hy-phen-ation-");
}

}  // namespace
