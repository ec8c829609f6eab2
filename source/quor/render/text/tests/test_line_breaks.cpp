/*
 * Checks the break analysis of text and the iterator that reads its records in place. Text goes
 * into an array of records, a helper from a pool is bound to that array, and the flags it writes
 * there are compared bit by bit. The pool and the iterator factory are static state that outlives
 * a test, so the fixtures clear or reset them. The iterator is tested on its own, over the same
 * kind of records.
 */
#include <gtest/gtest.h>

#include <unicode/brkiter.h>

#include <string>
#include <vector>

#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"

namespace {

using quor::CharRecord;
using quor::ICUCharIter;
using quor::LanguageOptions;
using quor::LineBreakHelper;

// One record for each UTF-32 unit, so a flag has the same index as its character, also beyond the
// basic plane.
std::vector<CharRecord> records(const std::u32string &text)
{
    std::vector<CharRecord> out(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i].codePoint = static_cast<int32_t>(text[i]);
    return out;
}

// The flags of each record after both passes over the text.
std::vector<int32_t> analyze(const std::u32string &text)
{
    std::vector<CharRecord> chars = records(text);
    LineBreakHelper *helper = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("en"));
    // The helper writes through this pointer, so the flags stay readable in chars after the helper
    // has gone back to the pool.
    helper->bind(chars.data(), static_cast<int32_t>(chars.size()));
    helper->analyze();
    LineBreakHelper::release(helper);
    std::vector<int32_t> flags;
    for (const CharRecord &c : chars) flags.push_back(c.flags);
    return flags;
}

class LineBreaks : public ::testing::Test {
protected:
    // Released helpers stay in the static pool; one left over would spoil the next test's checks
    // of pool size and reuse.
    void TearDown() override { LineBreakHelper::clearPool(); }
};

TEST_F(LineBreaks, WhiteSpaceRunsBecomeOneWord)
{
    std::vector<int32_t> two = analyze(U"ab  cd");
    // 0x04 marks the first character of a word and 0x08 the last; white space adds 0x80. The bits
    // 0x10 and 0x20 are masked out, as they belong to line breaks.
    EXPECT_EQ(two[2] & 0xFF & ~0x30, 0x87);
    EXPECT_EQ(two[3] & 0x8F, 0x8b);
    EXPECT_EQ(two[0] & 0x0C, 0x04);
    EXPECT_EQ(two[1] & 0x0C, 0x08);

    std::vector<int32_t> three = analyze(U"ab   cd");
    EXPECT_EQ(three[3], 0x83);
    EXPECT_EQ(three[2] & 0x8F, 0x87);
    EXPECT_EQ(three[4] & 0x8F, 0x8b);

    // A trailing run closes on the last character.
    std::vector<int32_t> trailing = analyze(U"ab   ");
    EXPECT_EQ(trailing[2] & 0x8F, 0x87);
    EXPECT_EQ(trailing[3], 0x83);
    EXPECT_EQ(trailing[4] & 0x8F, 0x8b);
}

TEST_F(LineBreaks, LineBreakMarks)
{
    // 0x10 opens an unbreakable stretch and 0x20 closes it. The space at 2 closes the first one,
    // so the c at 3 opens the next.
    std::vector<int32_t> words = analyze(U"ab cd");
    EXPECT_NE(words[0] & 0x10, 0);
    EXPECT_EQ(words[1] & 0x20, 0);
    EXPECT_NE(words[2] & 0x20, 0);
    EXPECT_NE(words[3] & 0x10, 0);
    EXPECT_NE(words[4] & 0x20, 0);  // the last character

    std::vector<int32_t> feed = analyze(U"ab\ncd");
    EXPECT_EQ(feed[2] & 0x60, 0x60);
    EXPECT_EQ(words[2] & 0x40, 0);

    // The soft hyphen at 6 does not get 0x20, though the a at 7 opens a stretch. Nor does it get
    // the bit at the end of a text, where the d above did.
    std::vector<int32_t> soft = analyze(U"hyphen\u00ADation");
    EXPECT_EQ(soft[6] & 0x20, 0);
    EXPECT_NE(soft[7] & 0x10, 0);
    std::vector<int32_t> endsSoft = analyze(U"ab\u00AD");
    EXPECT_EQ(endsSoft[2] & 0x20, 0);

    EXPECT_TRUE(analyze(U"").empty());
}

TEST_F(LineBreaks, CharactersBeyondTheBasicPlaneAreNotReadAsTheirLowUnits)
{
    // U+1000A would read as a line feed, U+20020 as a space.
    std::vector<int32_t> flags = analyze(U"a\U0001000Ab\U00020020c");
    // 0x80 is the white space bit and 0x40 the forced break bit, the two that cutting the code
    // points to 16 bits would set.
    for (int32_t f : flags) EXPECT_EQ(f & 0xC0, 0);
}

TEST_F(LineBreaks, ThePoolReusesTheLastHelperOfALanguage)
{
    LineBreakHelper *english = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("en"));
    LineBreakHelper::release(english);
    LineBreakHelper *german = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("de"));
    EXPECT_NE(german, english);
    LineBreakHelper *again = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("en"));
    EXPECT_EQ(again, english);
    EXPECT_EQ(again->getLanguage(), LanguageOptions::lookup("en"));
    // Released in this order, the German helper lies behind the English one, so the last acquire
    // has to look past the front.
    LineBreakHelper::release(german);
    LineBreakHelper::release(again);
    EXPECT_EQ(LineBreakHelper::getPoolSize(), 2u);
    // Most recently released first, also behind the front.
    LineBreakHelper *germanAgain = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("de"));
    EXPECT_EQ(germanAgain, german);
    LineBreakHelper::release(germanAgain);
}

TEST_F(LineBreaks, ALocaleICUDoesNotKnowStillBreaks)
{
    static const LanguageOptions unknown = {"qq", "qqq", 999, 0, 0};
    LineBreakHelper *helper = LineBreakHelper::acquire(nullptr, &unknown);
    ASSERT_TRUE(helper->hasIterators());
    std::vector<CharRecord> chars = records(U"ab cd");
    helper->bind(chars.data(), static_cast<int32_t>(chars.size()));
    helper->analyze();
    EXPECT_NE(chars[2].flags & 0x20, 0);
    LineBreakHelper::release(helper);
}

// Iterator factories standing for an ICU that fails: for every locale but the root one, or
// for all.
icu::BreakIterator *failUnlessRoot(const icu::Locale &locale, bool line, UErrorCode &status)
{
    if (std::string(locale.getName()).empty())
        return line ? icu::BreakIterator::createLineInstance(locale, status)
                    : icu::BreakIterator::createWordInstance(locale, status);
    // ICU reports a failure by the status as well as by the null result, so the factory sets both.
    status = U_MISSING_RESOURCE_ERROR;
    return nullptr;
}

icu::BreakIterator *failAlways(const icu::Locale &, bool, UErrorCode &status)
{
    status = U_MISSING_RESOURCE_ERROR;
    return nullptr;
}

class FailingICU : public LineBreaks {
protected:
    // A helper pooled earlier would come with working iterators, so the pool has to be empty
    // before a test changes the factory.
    void SetUp() override { LineBreakHelper::clearPool(); }
    void TearDown() override
    {
        LineBreakHelper::setIteratorFactory(nullptr);
        LineBreakHelper::clearPool();
    }
};

TEST_F(FailingICU, ALocaleWithoutIteratorsFallsBackToTheRootLocale)
{
    LineBreakHelper::setIteratorFactory(failUnlessRoot);
    std::vector<int32_t> flags = analyze(U"ab cd");
    EXPECT_NE(flags[2] & 0x20, 0);
    EXPECT_NE(flags[3] & 0x04, 0);
}

TEST_F(FailingICU, WithoutAnyIteratorNothingIsMarkedAndTheHelperStaysUsable)
{
    LineBreakHelper::setIteratorFactory(failAlways);
    LineBreakHelper *helper = LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("en"));
    EXPECT_FALSE(helper->hasIterators());
    std::vector<CharRecord> chars = records(U"ab cd\nef");
    for (int pass = 0; pass < 2; ++pass) {
        helper->bind(chars.data(), static_cast<int32_t>(chars.size()));
        helper->analyze();
        for (const CharRecord &c : chars) EXPECT_EQ(c.flags, 0);
    }
    LineBreakHelper::release(helper);
    // The pool hands back the same helper although it has no iterators. It is out again after this
    // and needs the second release.
    EXPECT_EQ(LineBreakHelper::acquire(nullptr, LanguageOptions::lookup("en")), helper);
    LineBreakHelper::release(helper);
}

TEST(ICUCharIter, WalksTheRecordsInPlace)
{
    std::vector<CharRecord> chars = records(U"abcd");
    // Four records, a range from 1 to 3 (b and c) and position 2. Indices count from the start of
    // the records, not of the range.
    ICUCharIter it(chars.data(), 4, 1, 3, 2);
    EXPECT_EQ(it.current(), u'c');
    EXPECT_EQ(it.first(), u'b');
    EXPECT_EQ(it.last(), u'c');
    EXPECT_EQ(it.next(), ICUCharIter::DONE);
    EXPECT_EQ(it.getIndex(), 3);
    EXPECT_EQ(it.previous(), u'c');
    EXPECT_EQ(it.setIndex(0), u'b');
    EXPECT_EQ(it.nextPostInc(), u'b');
    EXPECT_EQ(it.current(), u'c');
    // Moves are pinned to the range: 2 + 100 stops at 3, 3 - 100 stops at 1, and 1 + 1 gives 2.
    EXPECT_EQ(it.move(100, ICUCharIter::kCurrent), 3);
    EXPECT_EQ(it.move(-100, ICUCharIter::kEnd), 1);
    EXPECT_EQ(it.move(1, ICUCharIter::kStart), 2);
    EXPECT_FALSE(it.hasPrevious() == 0);
    icu::UnicodeString text;
    it.getText(text);
    EXPECT_EQ(text.length(), 3);
    EXPECT_EQ(text.charAt(0), u'b');
    EXPECT_EQ(text.charAt(2), 0);

    ICUCharIter empty(chars.data(), 4, 2, 2, 2);
    EXPECT_EQ(empty.last(), ICUCharIter::DONE);
    EXPECT_EQ(empty.first(), ICUCharIter::DONE);
    EXPECT_FALSE(empty.hasNext());

    // A position outside the range starts at the range's beginning.
    EXPECT_EQ(ICUCharIter(chars.data(), 4, 9).getIndex(), 0);
    EXPECT_EQ(ICUCharIter(chars.data(), 4, 1, 3, 0).getIndex(), 1);

    ICUCharIter none;
    EXPECT_EQ(none.current(), ICUCharIter::DONE);
    EXPECT_EQ(none.hashCode(), none.hashCode());

    std::unique_ptr<ICUCharIter> copy(it.clone());
    EXPECT_TRUE(*copy == it);
    copy->next();
    EXPECT_FALSE(*copy == it);
    // The first code point of the whole text, the end, the start and the index: with the copy at
    // 3, 97 ^ 3 ^ 1 ^ 3 is 96.
    EXPECT_EQ(copy->hashCode(), static_cast<int32_t>(U'a') ^ 3 ^ 1 ^ copy->getIndex());
}

}  // namespace
