/*
 * Tests the word iterators that BookQuor creates over a book's text. The fixture builds a
 * two-paragraph book with explicit position maps, so the tests know which short position begins
 * which word. Iterators are then started from no position, a known position and an unset one, and
 * their first word is compared.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include <Vesk/Types/WordIterator.h>

#include "BookQuor.h"
#include "SdkBookFakes.h"
#include "SymbolTable.h"
#include "TextBook.h"

using Vesk::Plugin::BookQuor;

namespace {

class BookWordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two text structures, "One two" and "three", in one section of the default order.
        std::string const base =
            "section::{section_name:s1, page_templates:[{ulx_id:t1, content_list:["
            "{ulx_id:p0, type:text, content_list:[\"One two\"]}, {ulx_id:p1, type:text, content_list:[\"three\"]}]}]}\n"
            "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";
        // The book is opened twice. The position maps need numeric symbol ids, which can be asked
        // for only once the base text is loaded; the second open then adds maps built from those
        // ids to the same base text.
        ASSERT_TRUE(text.open(base));
        std::string const t1 = symbol("t1"), p0 = symbol("p0"), p1 = symbol("p1");
        // 7 and 5 are the lengths of "One two" and "three", so "three" begins at position 7.
        // Changing the texts means changing these numbers and the position used in the test.
        ASSERT_TRUE(text.open(base + "position_map::[{section_name:s1, contains:[" + t1 + ", " + p0 + ", " + p1 +
                              "]}]\nposition_id_map::[{pid:0, eid:" + t1 + "}, 0, 7, 5]\n"));
        book = BookQuor::create(text.book);
    }
    std::string symbol(const char *name)
    {
        return std::to_string(text.book->getSymbolTable()->findSymbol(name, -1));
    }
    std::string nextText(Vesk::Types::WordIterator &words)
    {
        boost::shared_ptr<Vesk::Types::Word> word = words.next();
        // A missing word becomes the text "null", so the comparison fails with a readable message
        // instead of dereferencing a null pointer.
        return word && word->getText() ? *word->getText() : "null";
    }

    quor_adapter_test::TextBook text{"folimor-adapter-book-words"};
    boost::shared_ptr<BookQuor> book;
};

TEST_F(BookWordsTest, IteratorsStartAtTheGivenPositionOrAtTheFirstWord)
{
    boost::shared_ptr<Vesk::Types::WordIterator> fromStart =
        book->createWordIterator(boost::shared_ptr<Vesk::Types::Position>());
    ASSERT_TRUE(fromStart);
    EXPECT_EQ(nextText(*fromStart), "One");

    // Names the third word of the book, the first of the second paragraph.
    boost::shared_ptr<Vesk::Types::Position> third =
        boost::make_shared<Vesk::Types::Position>(book->createPositionFromShortPosition(7));
    boost::shared_ptr<Vesk::Types::WordIterator> fromThird = book->createWordIterator(third);
    ASSERT_TRUE(fromThird);
    EXPECT_EQ(nextText(*fromThird), "three");

    // A position object that is present but unset must act like a null pointer and start at the
    // first word.
    boost::shared_ptr<Vesk::Types::WordIterator> fromNowhere =
        book->createWordIterator(boost::make_shared<Vesk::Types::Position>());
    ASSERT_TRUE(fromNowhere);
    EXPECT_EQ(nextText(*fromNowhere), "One");
}

TEST_F(BookWordsTest, ABookWithoutContentGivesNoIteratorAndOneLine)
{
    boost::shared_ptr<BookQuor> partless =
        BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new quortest::PartlessBook));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(partless->createWordIterator(boost::shared_ptr<Vesk::Types::Position>()));
    // The adjacent literals join into one line of output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ERROR:  Could not create a wordIterator because quorsdk::IDigitalBook fails to return a sdk "
              "IBookContent.\n");
}

}  // namespace
