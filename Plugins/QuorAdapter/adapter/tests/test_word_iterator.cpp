/*
 * Tests the adapter's word iterator from two sides. One fixture runs it over a small real book
 * held in memory, going through the SDK's own iterator, and checks word text, positions, spacing
 * flag, end behaviour and seeking. The other puts it over scripted SDK doubles, whose error codes,
 * null results and shrunken buffers a real book would not readily give. Both fixtures open the
 * book first and then build the iterator from an SDK iterator plus that book. Failures show up as
 * null words together with lines on standard output, which the tests capture and compare exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "LogCapture.h"
#include "PositionQuor.h"
#include "SharedUnicodeBuf.h"
#include "SymbolTable.h"
#include "TextBook.h"
#include "Word.h"
#include "WordIteratorQuor.h"

using Vesk::Plugin::PositionQuor;
using Vesk::Plugin::WordIteratorQuor;
using Vesk::Types::Word;
using quorsdk::SharedPtr;

namespace {

// Compared with the whole captured output, so the two spaces, the newline and the number of lines
// all count.
const char kNextFails[] = "ERROR:  WordIteratorQuor::next() fails.\n";
const char kPreviousFails[] = "ERROR:  WordIteratorQuor::previous() fails.\n";

// A book of two text structures, "One two" and "three", in one section; with position ids
// 0-6 in the first and 7-11 in the second.
class WordBook {
    // First: the book lives in it.
    quor_adapter_test::TextBook m_text{"folimor-adapter-words"};

public:
    // A reference to the pointer inside m_text, not a copy, so a book put there by a later
    // m_text.open() is seen here too.
    SharedPtr<quorsdk::IDigitalBook> &book = m_text.book;
    SharedPtr<quorsdk::IBookContent> content;
    SharedPtr<quorsdk::IReadingOrder> order;

    bool open()
    {
        static const std::string base =
            "section::{section_name:s1, page_templates:[{ulx_id:t1, content_list:["
            "{ulx_id:p0, type:text, content_list:[\"One two\"]}, {ulx_id:p1, type:text, content_list:[\"three\"]}]}]}\n"
            "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";
        // The element ids are the symbols of the names, known once the book is open.
        if (!m_text.open(base)) return false;
        // The ids are read from the first opening and written into the text of the second, which
        // relies on the same base text giving the same symbols both times.
        std::string t1 = std::to_string(symbol("t1")), p0 = std::to_string(symbol("p0")),
                    p1 = std::to_string(symbol("p1"));
        // 7 and 5 are the character counts of "One two" and "three": the second text starts at 0 +
        // 7 = 7 and ends at 7 + 5 - 1 = 11.
        if (!m_text.open(base + "position_map::[{section_name:s1, contains:[" + t1 + ", " + p0 + ", " + p1 + "]}]\n" +
                         "position_id_map::[{pid:0, eid:" + t1 + "}, 0, 7, 5]\n"))
            return false;
        SharedPtr<quorsdk::IBookContent> c;
        if (book->getBookContent(c) != 0 || !c) return false;
        content = c;
        return content->getDefaultReadingOrder(order) == 0 && order;
    }

    SharedPtr<quorsdk::IWordIterator> words()
    {
        // Null when the SDK call fails; the fixture's SetUp asserts on it before building the
        // adapter.
        SharedPtr<quorsdk::IWordIterator> out;
        if (content->createWordIterator(order, out, 2) != 0) out.reset();
        return out;
    }

private:
    uint32_t symbol(const char *name) { return book->getSymbolTable()->findSymbol(name, -1); }
};

// "text short-short flag"
std::string describe(const boost::shared_ptr<Word> &word)
{
    // A missing word becomes text, so a comparison reports it as a mismatch instead of
    // dereferencing null.
    if (!word) return "null";
    return *word->getText() + " " + std::to_string(word->getStart()->getShortPosition()) + "-" +
           std::to_string(word->getEnd()->getShortPosition()) + (word->getFlag() ? " spaced" : "");
}

// Runs the adapter over the SDK's own iterator. Members are destroyed in reverse order, so m_words
// goes before the book it was built on, and m_log goes last.
class WordIteratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_book.open());
        SharedPtr<quorsdk::IWordIterator> sdk = m_book.words();
        ASSERT_TRUE(sdk);
        m_words.reset(new WordIteratorQuor(sdk, m_book.book));
    }

    quorsdk_test::LogCapture m_log;
    WordBook m_book;
    std::unique_ptr<WordIteratorQuor> m_words;
};

TEST_F(WordIteratorTest, WordsComeWithAdapterPositionsTextAndFlag)
{
    EXPECT_TRUE(m_words->hasNext());
    EXPECT_FALSE(m_words->hasPrevious());
    std::vector<std::string> seen;
    // Kept apart from the loop because its long position is examined below.
    boost::shared_ptr<Word> first = m_words->next();
    seen.push_back(describe(first));
    while (m_words->hasNext()) seen.push_back(describe(m_words->next()));
    // Ends are inclusive: in "One two" the letters of "two" are at 4, 5 and 6, after the space at
    // 3. "three" opens its own text structure, so it has no space before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"One 0-2", "two 4-6 spaced", "three 7-11"}));
    // The long form names the same place.
    ASSERT_TRUE(first && first->getStart()->getLongPosition());
    // The short position is given as -1, so the long form alone has to lead back to the element
    // p0.
    quorsdk::Position start = PositionQuor::createQuorPositionFromVeskPosition(
        Vesk::Types::Position(-1, first->getStart()->getLongPosition(), 0, 0), *m_book.book);
    EXPECT_EQ(start.elementId, m_book.book->getSymbolTable()->findSymbol("p0", -1));
    EXPECT_TRUE(m_log.taken().empty());
}

TEST_F(WordIteratorTest, PastTheEndIsNullWithALinePerCall)
{
    while (m_words->hasNext()) ASSERT_TRUE(m_words->next());
    // Started after the loop, so that the output holds just the two failing calls. Each capture
    // must be collected before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_words->next());
    EXPECT_FALSE(m_words->next());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kNextFails) + kNextFails);

    m_words->moveToFirst();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_words->previous());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kPreviousFails);
}

TEST_F(WordIteratorTest, MovesToEitherEndAndBack)
{
    // Stops in front of the last word, not behind it, so next() still returns "three".
    EXPECT_TRUE(m_words->moveToLast());
    EXPECT_EQ(describe(m_words->next()), "three 7-11");
    EXPECT_FALSE(m_words->hasNext());
    // The iterator stands between words: having stepped over "three", going back returns "three"
    // again before "two".
    EXPECT_EQ(describe(m_words->previous()), "three 7-11");
    EXPECT_EQ(describe(m_words->previous()), "two 4-6 spaced");
    EXPECT_TRUE(m_words->moveToFirst());
    EXPECT_EQ(describe(m_words->next()), "One 0-2");
}

TEST_F(WordIteratorTest, SeeksToAPositionOfTheBook)
{
    EXPECT_TRUE(m_words->seek(PositionQuor(7, *m_book.book, 0, 0)));
    EXPECT_EQ(describe(m_words->next()), "three 7-11");
    // The overload taking a shared pointer; it also seeks backwards, since "three" has just been
    // read.
    EXPECT_TRUE(m_words->seek(boost::make_shared<PositionQuor>(4, *m_book.book, 0, 0)));
    EXPECT_EQ(describe(m_words->next()), "two 4-6 spaced");
    // A position that names nothing in the content.
    EXPECT_FALSE(m_words->seek(PositionQuor(-1, boost::make_shared<std::string>(), 0, 0)));
}

// SDK doubles: an iterator that answers from a script and counts its calls, and a word.
class ScriptedWord : public quorsdk::IWord {
public:
    int getText(SharedPtr<quorsdk::SharedUnicodeBuf> &out) override
    {
        // The text is handed out even with a failing code, so the caller has to look at the code
        // and not just at the pointer.
        out = text;
        return textResult;
    }
    int getStartPosition(quorsdk::Position &out) override
    {
        out = quorsdk::Position();
        return startResult;
    }
    int getEndPosition(quorsdk::Position &out) override
    {
        out = quorsdk::Position();
        return 0;
    }
    bool isPrecededBySpace() override { return true; }

    SharedPtr<quorsdk::SharedUnicodeBuf> text = SharedPtr<quorsdk::SharedUnicodeBuf>(new quorsdk::SharedUnicodeBuf);
    int textResult = 0;
    int startResult = 0;
};

// Returns the same word in both directions without end. Questions, steps and seeks add to the
// count; the text calls and the moves to either end do not.
class ScriptedWords : public quorsdk::IWordIterator {
public:
    int hasNext(bool &out) override
    {
        ++calls;
        // Stays true even when hasResult reports failure, so a false from the adapter can come
        // only from its check of the code.
        out = true;
        return hasResult;
    }
    int nextWords(int32_t count, quorsdk::IWordVector &out) override
    {
        // A pointer to a virtual method still dispatches to the override, so steps made through it
        // reach next() below and are counted.
        return stepWords(count, out, &quorsdk::IWordIterator::next);
    }
    int next(SharedPtr<quorsdk::IWord> &out) override
    {
        ++calls;
        // May be null alongside the success code, which is how the "no word" case is made.
        out = word;
        return 0;
    }
    int hasPrevious(bool &out) override { return hasNext(out); }
    int previousWords(int32_t count, quorsdk::IWordVector &out) override
    {
        return stepWords(count, out, &quorsdk::IWordIterator::previous);
    }
    int previous(SharedPtr<quorsdk::IWord> &out) override { return next(out); }
    int seek(quorsdk::Position) override
    {
        ++calls;
        return 0;
    }
    int getText(quorsdk::Position, quorsdk::Position, const quorsdk::SharedUnicodeBuf &,
                SharedPtr<quorsdk::SharedUnicodeBuf> &) override
    {
        return 15;
    }
    int getText(quorsdk::Position, quorsdk::Position, SharedPtr<quorsdk::SharedUnicodeBuf> &) override { return 15; }
    int moveToFirst() override { return 0; }
    int moveToLast() override { return 0; }

    SharedPtr<ScriptedWord> word = SharedPtr<ScriptedWord>(new ScriptedWord);
    int hasResult = 0;
    int calls = 0;
};

// Runs the adapter over the doubles. The test keeps m_sdk, so it can change the script after the
// adapter has been built.
class ScriptedWordIteratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_book.open());
        m_words.reset(new WordIteratorQuor(m_sdk, m_book.book));
    }

    // The word's text is "abcdef" from byte 1, five bytes; then its buffer shrinks.
    void textBeyondItsBuffer(size_t bufferSize)
    {
        // A fresh buffer on every call, so a size used earlier does not carry over into the next.
        quorsdk::SharedUnicodeBuf whole;
        whole.assign("abcdef", 6, quorsdk::SharedUnicodeBuf::kUtf8);
        m_sdk->word->text->subRange(whole, 1, 5, false);
        ASSERT_EQ(m_sdk->word->text->getOffset(), 1u);
        ASSERT_EQ(m_sdk->word->text->getLength(), 5);
        // Shrinks the buffer while offset 1 and length 5 stay, so the text still claims bytes up
        // to 1 + 5 = 6.
        m_sdk->word->text->getBuffer()->resize(bufferSize);
    }

    quorsdk_test::LogCapture m_log;
    WordBook m_book;
    SharedPtr<ScriptedWords> m_sdk = SharedPtr<ScriptedWords>(new ScriptedWords);
    std::unique_ptr<WordIteratorQuor> m_words;
};

TEST_F(ScriptedWordIteratorTest, HasNextIsFalseWhenTheSdkCallFails)
{
    EXPECT_TRUE(m_words->hasNext());
    EXPECT_TRUE(m_words->hasPrevious());
    m_sdk->hasResult = 1;
    EXPECT_FALSE(m_words->hasNext());
    EXPECT_FALSE(m_words->hasPrevious());
}

TEST_F(ScriptedWordIteratorTest, SeekOfNullAsksTheSdkNothing)
{
    EXPECT_FALSE(m_words->seek(boost::shared_ptr<Vesk::Types::Position>()));
    // Zero also shows that building the adapter made no counted call.
    EXPECT_EQ(m_sdk->calls, 0);
}

TEST_F(ScriptedWordIteratorTest, AWordTextOutsideItsBufferFailsWithoutReadingIt)
{
    // Exactly enough, as 1 + 5 = 6: the boundary that must still succeed.
    textBeyondItsBuffer(6);
    EXPECT_EQ(*m_words->next()->getText(), "bcdef");

    // 5 cuts off the last byte, 1 leaves the offset at the very end of the buffer, and 0 puts the
    // offset beyond it.
    const size_t shortBuffers[] = {5, 1, 0};
    for (size_t size : shortBuffers) {
        textBeyondItsBuffer(size);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_words->next()) << size;
        EXPECT_FALSE(m_words->previous()) << size;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kNextFails) + kPreviousFails) << size;
    }
}

TEST_F(ScriptedWordIteratorTest, AnyFailingWordCallFailsTheStep)
{
    // One fault per row with everything else in order, so a failure points to a single check; the
    // name appears in the message.
    struct Case {
        const char *name;
        int textResult, startResult;
        bool nullText, nullWord;
    };
    const Case cases[] = {{"text code", 1, 0, false, false},
                          {"start code", 0, 13, false, false},
                          {"no text", 0, 0, true, false},
                          {"no word", 0, 0, false, true}};
    for (const Case &c : cases) {
        // A new word for each row, so settings of the row before do not linger.
        SharedPtr<ScriptedWord> word(new ScriptedWord);
        word->textResult = c.textResult;
        word->startResult = c.startResult;
        if (c.nullText) word->text.reset();
        m_sdk->word = c.nullWord ? SharedPtr<ScriptedWord>() : word;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_words->next()) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kNextFails) << c.name;
    }
    // An empty text is a word all the same.
    m_sdk->word = SharedPtr<ScriptedWord>(new ScriptedWord);
    boost::shared_ptr<Word> empty = m_words->next();
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty->getText(), "");
    // The scripted word hands out a default-made SDK position, which comes through as short
    // position -1 and does not make the step fail.
    EXPECT_EQ(empty->getStart()->getShortPosition(), -1);
    EXPECT_TRUE(empty->getFlag());
}

}  // namespace
