/*
 * Checks how a paragraph is split into words, how soft hyphens are dropped, and how a language
 * code leads to a break iterator. The helper split runs the splitter over one UTF-8 text with an
 * English iterator and returns the words together with their boundaries. Two ways of counting run
 * side by side: positions count code points from a base, boundaries count UTF-16 units from the
 * start of the text. A word cut by a soft hyphen at the end of one paragraph can be carried into
 * the next call and joined there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Word.h"

using namespace quorsdk;

namespace {

// The two lists run in parallel: boundaries[i] belongs to words[i].
struct Split {
    WordVector words;
    WordBoundaries boundaries;
};

// The factory hands over a raw iterator, which the caller must delete. It is gone when the result
// is returned, so the words must not depend on it. The words get 7 as their element id, which span
// checks again.
Split split(const std::string &text, int32_t flags, int32_t base = 0, bool last = true,
            const SharedPtr<Word> &carried = SharedPtr<Word>())
{
    BreakIteratorFactory factory;
    icu::BreakIterator *raw = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    factory.createWordBreakIterator("en", raw, status);
    std::unique_ptr<icu::BreakIterator> it(raw);
    EXPECT_TRUE(U_SUCCESS(status));
    Split s;
    splitParagraphWords(*it, reinterpret_cast<const unsigned char *>(text.data()), static_cast<int32_t>(text.size()),
                        7, base, flags, last, carried, s.words, s.boundaries);
    return s;
}

// A null or empty buffer gives an empty string.
std::string textOf(Word &w)
{
    SharedPtr<SharedUnicodeBuf> buf;
    w.getText(buf);
    return buf && !buf->isEmpty() ? std::string(reinterpret_cast<const char *>(buf->data()), buf->getLength())
                                  : std::string();
}

std::vector<std::string> texts(const Split &s)
{
    std::vector<std::string> out;
    for (const auto &w : s.words)
        out.push_back(textOf(*w));
    return out;
}

uint32_t valueOf(const Position &p)
{
    uint32_t v = 0;
    EXPECT_TRUE(valueWord(p.value, v));
    return v;
}

// The end is the position of the last character and not the one after it, so three characters from
// 100 give 100 and 102.
std::pair<uint32_t, uint32_t> span(Word &w)
{
    Position s, e;
    w.getStartPosition(s);
    w.getEndPosition(e);
    EXPECT_EQ(7u, s.elementId);
    EXPECT_EQ(PositionValue::kOffset, s.value.kind);
    return {valueOf(s), valueOf(e)};
}

}  // namespace

TEST(WordSplit, WordsByFlags)
{
    // With flags 2 punctuation stays with its word and a plain hyphen ends a piece but is kept,
    // while a non-breaking hyphen does not split. With flags 0 the comma and the full stop become
    // words of their own. Spaces and tabs never form words, and a soft hyphen vanishes without
    // splitting.
    struct Case {
        const char *text;
        int32_t flags;
        std::vector<std::string> words;
    } cases[] = {
        {"a-b", 2, {"a-", "b"}},
        {"a\u2011b", 2, {"a\u2011b"}},
        {"a\u00ADb", 2, {"ab"}},
        {"Hello, world.", 2, {"Hello,", "world."}},
        {"Hello, world.", 0, {"Hello", ",", "world", "."}},
        {"  two   spaces\t", 2, {"two", "spaces"}},
        {"   ", 2, {}},
        {"", 2, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.words, texts(split(c.text, c.flags))) << c.text << " flags " << c.flags;
    // A word of 274 bytes must come back whole, two bytes shorter because the soft hyphen is gone,
    // and with the two-byte letter before it undamaged.
    std::string longWord(200, 'x');
    longWord += std::string(40, 'y') + "\xC3\xA9\xC2\xAD" + std::string(30, 'z');
    std::vector<std::string> one{std::string(200, 'x') + std::string(40, 'y') + "\xC3\xA9" + std::string(30, 'z')};
    EXPECT_EQ(one, texts(split("  " + longWord, 2)));
}

// The splitter breaks after the comma although no space follows, and the flag tells such a break
// from a real gap. It is also set for the first word if the text begins with a space.
TEST(WordSplit, PrecededBySpace)
{
    Split s = split("one two,three", 2);
    ASSERT_EQ(3u, s.words.size());
    EXPECT_FALSE(s.words[0]->isPrecededBySpace());
    EXPECT_TRUE(s.words[1]->isPrecededBySpace());
    EXPECT_FALSE(s.words[2]->isPrecededBySpace());
    Split lead = split(" lead", 2);
    ASSERT_EQ(1u, lead.words.size());
    EXPECT_TRUE(lead.words[0]->isPrecededBySpace());
}

TEST(WordSplit, PositionsCountCodePointsFromParagraphStart)
{
    // "abc word": the word at 4..7 of a paragraph at 100.
    Split s = split("abc word", 2, 100);
    ASSERT_EQ(2u, s.words.size());
    EXPECT_EQ(std::make_pair(100u, 102u), span(*s.words[0]));
    EXPECT_EQ(std::make_pair(104u, 107u), span(*s.words[1]));

    // A character outside the basic plane is one position though two UTF-16 units.
    Split wide = split("\xF0\x9D\x90\x80x y\xC3\xA9", 0, 100);
    ASSERT_EQ(2u, wide.words.size());
    EXPECT_EQ("\xF0\x9D\x90\x80x", textOf(*wide.words[0]));
    EXPECT_EQ(std::make_pair(100u, 101u), span(*wide.words[0]));
    EXPECT_EQ(std::make_pair(103u, 104u), span(*wide.words[1]));
    EXPECT_EQ(std::make_pair(0, 2), wide.boundaries[0]);  // UTF-16 units
    EXPECT_EQ(std::make_pair(4, 5), wide.boundaries[1]);

    // A removed soft hyphen keeps its place in the positions.
    Split soft = split("ab\xC2\xAD" "cd ef", 2, 10);
    ASSERT_EQ(2u, soft.words.size());
    EXPECT_EQ("abcd", textOf(*soft.words[0]));
    EXPECT_EQ(std::make_pair(10u, 14u), span(*soft.words[0]));
    EXPECT_EQ(std::make_pair(16u, 17u), span(*soft.words[1]));
}

// A soft hyphen at the very end marks the last word as going on in the next paragraph. An ordinary
// last word is not marked, and with flags 0 the mark is not set even after a soft hyphen.
TEST(WordSplit, HyphenContinuesIntoNextStructure)
{
    Split last = split("some hyph\xC2\xAD", 2, 0, true);
    ASSERT_EQ(2u, last.words.size());
    EXPECT_TRUE(last.words[1]->continuesAfter());
    EXPECT_EQ("hyph", textOf(*last.words[1]));
    EXPECT_FALSE(last.words[0]->continuesAfter());
    EXPECT_FALSE(split("a-b c", 2).words.back()->continuesAfter());
    EXPECT_FALSE(split("ends\xC2\xAD", 0).words.back()->continuesAfter());

    // The carried word joins the first word of the next paragraph, unchanged itself.
    SharedPtr<Word> carried = last.words[1];
    // The second round would give a different word if the first had changed the carried one.
    for (int round = 0; round < 2; ++round) {
        Split next = split("enated text", 2, 0, true, carried);
        ASSERT_EQ(2u, next.words.size());
        EXPECT_EQ("hyphenated", textOf(*next.words[0]));
        Position s, e;
        next.words[0]->getStartPosition(s);
        next.words[0]->getEndPosition(e);
        // The start comes from the carried word, whose h is character 5 of its own paragraph. The
        // end comes from the new paragraph, where the d of enated is also character 5. The two
        // numbers are equal by chance and count from different paragraphs.
        EXPECT_EQ(5u, valueOf(s));
        EXPECT_EQ(5u, valueOf(e));
        EXPECT_FALSE(next.words[0]->continuesAfter());
        EXPECT_EQ("hyph", textOf(*carried));
    }
}

TEST(WordText, SoftHyphensRemoved)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xC2\xAD", ""},
        {"a\xC2\xAD\xC2\xAD" "b", "ab"},
        {"\xC2\xA9x\xC2\xAD", "\xC2\xA9x"},
        {"end\xC2", "end\xC2"},
    };
    for (const Case &c : cases) {
        SharedUnicodeBuf buf;
        appendWithoutSoftHyphens(buf, reinterpret_cast<const unsigned char *>(c.in.data()),
                                 static_cast<int32_t>(c.in.size()));
        std::string got = buf.isEmpty() ? std::string()
                                        : std::string(reinterpret_cast<const char *>(buf.data()), buf.getLength());
        EXPECT_EQ(c.out, got);
    }
}

// A known two-letter code returns 0 and sets its index. An unknown or three-letter code returns
// 16.
TEST(Language, Table)
{
    struct Case {
        const char *code;
        int rc;
        int32_t index;
    } cases[] = {{"aa", 0, 1}, {"en", 0, 44}, {"os", 0, 124}, {"zu", 0, 180}, {"de", 0, 39}, {"xx", 16, -5}, {"", 16, -5}, {"eng", 16, -5}};
    for (const Case &c : cases) {
        // The starting value -5 shows whether the index was written: after a failure it must still
        // be there.
        int32_t index = -5;
        EXPECT_EQ(c.rc, BreakIteratorFactory::languageIndexForCode(c.code, index)) << c.code;
        EXPECT_EQ(c.index, index) << c.code;
    }
    EXPECT_EQ("en", defaultLanguageText());
}

// Locale names are accepted with an underscore or a hyphen before the region. The caller owns the
// iterator, so each one goes straight into a unique_ptr.
TEST(Language, BreakIteratorsForLocales)
{
    BreakIteratorFactory factory;
    for (const char *locale : {"", "en", "fr_FR", "de-DE", "ja"}) {
        icu::BreakIterator *raw = nullptr;
        UErrorCode status = U_ZERO_ERROR;
        EXPECT_EQ(0, factory.createWordBreakIterator(locale, raw, status));
        std::unique_ptr<icu::BreakIterator> it(raw);
        EXPECT_TRUE(U_SUCCESS(status)) << locale;
        EXPECT_NE(nullptr, raw);
    }
    icu::BreakIterator *raw = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // 44 is the index that the table gives for en.
    EXPECT_EQ(0, factory.createWordBreakIteratorForLanguage(raw, 44, status));
    std::unique_ptr<icu::BreakIterator> it(raw);
    EXPECT_TRUE(U_SUCCESS(status));
}
