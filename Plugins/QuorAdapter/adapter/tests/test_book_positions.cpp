/*
 * Checks how BookQuor turns short positions, long positions and page points into framework
 * positions, and how it reads a point back out. The fixture opens a small text book and wraps it.
 * IdPages stands in for a page layout, so a page index leads straight to a chosen position id.
 * Failed conversions are expected to return a position that tests false, and some tests also
 * compare the exact error text on standard output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/PageElement.h>

#include "BookQuor.h"
#include "SdkBookFakes.h"
#include "TextBook.h"

using Vesk::Plugin::BookQuor;

namespace {

// One page per listed position id, of the given book.
class IdPages : public Vesk::Core::PageInfoProvider {
public:
    // Keeps only a reference to the book, so the book must outlive the provider. The id list is
    // taken over by value.
    IdPages(Vesk::Core::Book const &book, std::vector<int64_t> ids) : m_book(book), m_ids(std::move(ids)) {}
    Vesk::Core::Book const &getBook() const override { return m_book; }
    boost::shared_ptr<Vesk::Core::PageInfo> getPageInfo(unsigned int index) const override
    {
        // An index past the list gives a null pointer, which lets a test ask for a page that does
        // not exist.
        if (index >= m_ids.size()) return boost::shared_ptr<Vesk::Core::PageInfo>();
        return boost::make_shared<Vesk::Core::PageInfo>(
            Vesk::Types::Position(m_ids[index], boost::make_shared<std::string>(), 0.0, 0.0), index, "");
    }
    boost::shared_ptr<Vesk::Core::PageInfo> getPageInfoForPosition(Vesk::Types::Position const &) const override
    {
        return boost::shared_ptr<Vesk::Core::PageInfo>();
    }
    PageInfoList getPageInfosForLabel(std::string const &) const override { return PageInfoList(); }
    Vesk::Types::Dimension2D const &getPageDimension(unsigned int) const override { return m_size; }
    unsigned int getPageCount() const override { return static_cast<unsigned int>(m_ids.size()); }

private:
    Vesk::Core::Book const &m_book;
    std::vector<int64_t> m_ids;
    Vesk::Types::Dimension2D m_size;
};

class BookPositionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the book
        // without checking it again.
        ASSERT_TRUE(text.open());
        book = BookQuor::create(text.book);
    }
    quor_adapter_test::TextBook text{"folimor-adapter-book-positions"};
    boost::shared_ptr<BookQuor> book;
};

TEST_F(BookPositionsTest, AShortPositionConvertsItsLowWordAndALongOneSharesTheText)
{
    // The high word is 1 and the low word 5, so the argument is 4294967301; the position must come
    // back as 5.
    Vesk::Types::Position const shortOne = book->createPositionFromShortPosition((int64_t(1) << 32) | 5);
    EXPECT_EQ(shortOne.getShortPosition(), 5);
    ASSERT_TRUE(shortOne.getLongPosition());
    EXPECT_FALSE(shortOne.getLongPosition()->empty());
    EXPECT_EQ(shortOne.getX(), 0.0);

    // This local hides the fixture's member of the same name; here it is the long form of the
    // position, not the text book.
    boost::shared_ptr<std::string> text = shortOne.getLongPosition();
    Vesk::Types::Position const longOne = book->createPositionFromLongPosition(text);
    EXPECT_EQ(longOne.getShortPosition(), 5);
    // Compares addresses, not characters: the new position must hold the very string object it was
    // given.
    EXPECT_EQ(longOne.getLongPosition().get(), text.get());
}

TEST_F(BookPositionsTest, UnknownPositionsGiveAnEmptyPositionAndOneLine)
{
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(bool(book->createPositionFromShortPosition(4000)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR:  Cannot convert short position to full position.\n");

    boost::shared_ptr<BookQuor> partless =
        BookQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new quortest::PartlessBook));
    ::testing::internal::CaptureStdout();
    // Both a string and a null pointer must fail without a crash, each adding one error line, so
    // the capture holds the same line twice.
    EXPECT_FALSE(bool(partless->createPositionFromLongPosition(boost::make_shared<std::string>("AAAA"))));
    EXPECT_FALSE(bool(partless->createPositionFromLongPosition(boost::shared_ptr<std::string>())));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR:  Cannot convert long position to full position.\n"
                                                        "ERROR:  Cannot convert long position to full position.\n");
}

TEST_F(BookPositionsTest, APointRoundTripsInFixedPointAndOutOfRangePointsGiveNothing)
{
    IdPages pages(*book, {0, 7});
    Vesk::Types::Position const point = book->createPositionFromPoint(pages, 1, 0.5, 0.25);
    // Start values outside the expected results, so an output left unwritten fails the comparisons
    // below.
    double x = -1, y = -1;
    ASSERT_TRUE(book->extractPointFromPosition(point, x, y));
    // The tolerance is 1/(100 * 65536), about 0.00000015, so only a rounding error of the stored
    // form is accepted.
    EXPECT_NEAR(x, 0.5, 1.0 / 6553600);
    EXPECT_NEAR(y, 0.25, 1.0 / 6553600);

    // The largest coordinate tested as valid. Times 100 it is 65535, while the refused 655.36
    // below would be 65536.
    Vesk::Types::Position const edge = book->createPositionFromPoint(pages, 0, 655.35, 0.0);
    ASSERT_TRUE(book->extractPointFromPosition(edge, x, y));
    EXPECT_NEAR(x, 655.35, 1.0 / 6553600);

    double const nan = std::numeric_limits<double>::quiet_NaN();
    // One coordinate is bad in each row and the other is a valid 0, so x and y are checked
    // separately. NaN has rows of its own because it compares false with any limit, and a plain
    // range test could let it through.
    const struct {
        double x, y;
    } outside[] = {{700, 0}, {nan, 0}, {0, nan}, {-0.01, 0}, {0, 655.36}};
    for (const auto &c : outside) {
        Vesk::Types::Position const none = book->createPositionFromPoint(pages, 0, c.x, c.y);
        EXPECT_FALSE(bool(none)) << c.x << "," << c.y;
        // The long form may be a null pointer or an empty string; either counts as no position.
        EXPECT_FALSE(none.getLongPosition() && !none.getLongPosition()->empty()) << c.x << "," << c.y;
    }
    // No such page, or a page of no known position.
    EXPECT_FALSE(bool(book->createPositionFromPoint(pages, 2, 0.5, 0.5)));
    // Page 0 exists here, but its id 4000 is not a position of the book, so the failure comes from
    // the id and not from the page lookup.
    IdPages unknown(*book, {4000});
    EXPECT_FALSE(bool(book->createPositionFromPoint(unknown, 0, 0.5, 0.5)));
}

TEST_F(BookPositionsTest, APositionWithoutAPointAnswersFalse)
{
    double x = 3, y = 4;
    // Position 5 itself is valid but was made without a point. Only the return value is checked,
    // not what happens to x and y.
    EXPECT_FALSE(book->extractPointFromPosition(book->createPositionFromShortPosition(5), x, y));
}

}  // namespace
