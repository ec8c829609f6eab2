/*
 * Tests how BookQuor is created from an SDK book and how it hands out its book information. One
 * test uses a real text book to check sharing and the last position; another uses a fake whose
 * metadata fails at first, to show that a failure is not remembered but a success is.
 */
#include <gtest/gtest.h>

#include <atomic>

#include <Vesk/Core/BookHandlers.h>

#include "BookInfoQuor.h"
#include "BookQuor.h"
#include "SdkBookFakes.h"
#include "TextBook.h"

using Vesk::Plugin::BookInfoQuor;
using Vesk::Plugin::BookQuor;

namespace {

// A book whose metadata fails a given number of times; no position information.
class FlakyMetadataBook : public quortest::PartlessBook {
public:
    int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &) override
    {
        ++metadataCalls;
        // With failures at 1 the first call returns 18 and later ones 0. The output reference is
        // left untouched in both cases.
        return failures-- > 0 ? 18 : 0;
    }

    int failures = 0;
    std::atomic<int> metadataCalls{0};
};

TEST(BookQuorTest, AnEmptySdkBookGivesNoBook)
{
    EXPECT_FALSE(BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
    EXPECT_FALSE(BookInfoQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
}

TEST(BookQuorTest, SharesItsSdkBookAndKeepsOneBookInfo)
{
    quor_adapter_test::TextBook text("folimor-adapter-book");
    ASSERT_TRUE(text.open());
    boost::shared_ptr<BookQuor> book = BookQuor::create(text.book);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->getSDKBook().get(), text.book.get());
    // Works only because create hands the object to a shared pointer that owns it.
    EXPECT_EQ(book->shared_from_this(), book);

    boost::shared_ptr<Vesk::Core::BookInfo> info = book->getBookInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(book->getBookInfo(), info);
    // Position ids 0-11: the last one, with its long form.
    EXPECT_EQ(info->getMaxPosition().getShortPosition(), 11);
    ASSERT_TRUE(info->getMaxPosition().getLongPosition());
    EXPECT_FALSE(info->getMaxPosition().getLongPosition()->empty());
    // Two calls must return a reference to the same object, not a fresh copy.
    EXPECT_EQ(&info->getMaxPosition(), &info->getMaxPosition());
    EXPECT_EQ(int(info->getBookFileType()), 4);
}

TEST(BookQuorTest, BookInfoIsRetriedUntilTheMetadataIsRead)
{
    quorsdk::SharedPtr<FlakyMetadataBook> sdk(new FlakyMetadataBook);
    sdk->failures = 1;
    boost::shared_ptr<BookQuor> book = BookQuor::create(sdk);
    EXPECT_FALSE(book->getBookInfo());
    boost::shared_ptr<Vesk::Core::BookInfo> info = book->getBookInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(book->getBookInfo(), info);
    // Three requests for book information cost two metadata reads: one failed, one succeeded, and
    // the third was answered from the kept object.
    EXPECT_EQ(sdk->metadataCalls.load(), 2);
    // Without position information the last position is unset.
    EXPECT_FALSE(bool(info->getMaxPosition()));
    EXPECT_EQ(info->getMaxPosition().getShortPosition(), -1);
}

}  // namespace
