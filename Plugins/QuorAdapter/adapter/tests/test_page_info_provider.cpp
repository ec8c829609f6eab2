/*
 * Checks the provider that divides a book into pages and finds them by index, label and position,
 * along with their sizes. The tests write a book as text entities, open it and let BookQuor build
 * the provider, which takes its pages from the page list or, when there is none, from the sections
 * of the reading order. The two sources differ in labels, in positions and in when a size counts.
 * A size once asked for is kept, so tests compare addresses as well as values. The conversion of a
 * single stored number is tested on its own at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookHandlers.h>

#include "BookQuor.h"
#include "PageInfoProviderQuor.h"
#include "PropertyValue.h"
#include "SdkBookFakes.h"
#include "TextBook.h"

using Vesk::Core::PageInfo;
using Vesk::Core::PageInfoProvider;
using Vesk::Plugin::BookQuor;
using Vesk::Plugin::PageInfoProviderQuor;
using Vesk::Types::Dimension2D;
using Vesk::Types::Position;

namespace {

// The book's answers, with a count of the content requests.
class CountingBook : public quortest::ForwardingBook {
public:
    using ForwardingBook::ForwardingBook;
    // Counts before forwarding, so a request that fails is counted as well. A test reads the count
    // to tell a stored answer from one that went back to the book.
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        ++contentCalls;
        return m_inner->getBookContent(out);
    }

    std::atomic<int> contentCalls{0};
};

// The long position stays null, so a lookup has only the number to go by.
Position at(int64_t shortPosition) { return Position(shortPosition, boost::shared_ptr<std::string>(), 0.0, 0.0); }

std::string pageList(const std::string &entries)
{
    // The entries go in unchanged. The book_navigation line names the container, which ties the
    // list to the book.
    return "nav_container::{nav_container_name:pages, nav_type:page_list, entries:[" + entries +
           "]}\n"
           "book_navigation::[{nav_containers:[pages]}]\n";
}

// Section s1 holds elements 5000-5004 (position ids 0, 1-10, 11-20, 21-30, 31-40); the page
// list starts pages at each of the last four.
const char kFixedPages[] =
    "section::{section_name:s1, page_templates:[{id:5000, content_list:["
    "{id:5001, fixed_width:612.7, fixed_height:792}, {id:5002}, {id:5003, fixed_width:nan, fixed_height:-5.0},"
    "{id:5004, fixed_width:3e9, fixed_height:-7}]}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"
    "position_map::[{section_name:s1, contains:[5000, 5001, 5002, 5003, 5004]}]\n"
    "position_id_map::[{pid:0, eid:5000}, 1, 10, 10, 10, 10]\n"
    "nav_container::{nav_container_name:pages, nav_type:page_list, entries:["
    "{target_position:{id:5001, offset:0}}, {target_position:{id:5002, offset:0}},"
    "{target_position:{id:5003, offset:0}}, {target_position:{id:5004, offset:0}}]}\n"
    "book_navigation::[{nav_containers:[pages]}]\n";

// Three sections, no page list: a storyline page laid out scale_fit, one laid out otherwise,
// and a template of its own laid out scale_fit.
const char kSectionPages[] =
    "section::{section_name:s1, page_templates:[{id:6000, story_name:st1}]}\n"
    "section::{section_name:s2, page_templates:[{id:6002, story_name:st2}]}\n"
    "section::{section_name:s3, page_templates:[{id:6004, layout:scale_fit, fixed_width:300.9, fixed_height:400}]}\n"
    "storyline::{story_name:st1, content_list:[{id:6001, layout:scale_fit, fixed_width:600, fixed_height:800}]}\n"
    "storyline::{story_name:st2, content_list:[{id:6003, layout:fixed, fixed_width:600, fixed_height:800}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1, s2, s3]}]}\n";

class PageInfoProviderTest : public testing::Test {
protected:
    // The book's provider; null when it offers none.
    boost::shared_ptr<PageInfoProvider> open(const std::string &entities)
    {
        // Drops the provider before its book, and both before the text is opened again, so a
        // second open() in one test starts without the fixture's earlier objects.
        m_pages.reset();
        m_book.reset();
        if (!m_text.open(entities)) {
            // ADD_FAILURE records the failure and lets the function return null; the ASSERT macros
            // can be used only in functions that return void.
            ADD_FAILURE() << "the book does not open";
            return nullptr;
        }
        m_book = BookQuor::create(m_text.book);
        m_pages = m_book->createPageInfoProvider();
        return m_pages;
    }

    // Joins label and index, so an unlabelled page 1 reads "@1" and one comparison shows both
    // which pages were found and in what order.
    static std::vector<std::string> labels(const PageInfoProvider::PageInfoList &pages)
    {
        std::vector<std::string> out;
        for (const boost::shared_ptr<PageInfo> &page : pages)
            out.push_back(page->getLabel() + "@" + std::to_string(page->getPageIndex()));
        return out;
    }

    quor_adapter_test::TextBook m_text{"folimor-adapter-pages"};
    // Kept so that a test can compare the address getBook() returns with the book that made the
    // provider.
    boost::shared_ptr<BookQuor> m_book;
    boost::shared_ptr<PageInfoProvider> m_pages;
};

TEST_F(PageInfoProviderTest, PagesOfAPageListByIndex)
{
    auto pages = open(pageList("{representation:{enumeration:\"i\", label:\"front\"}}, {representation:{enumeration:\"ii\"}},"
                               "{representation:{label:\"1\"}}"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->getPageCount(), 3u);
    EXPECT_EQ(&pages->getBook(), m_book.get());
    ASSERT_TRUE(pages->getPageInfo(1));
    EXPECT_EQ(pages->getPageInfo(1)->getPageIndex(), 1u);
    EXPECT_EQ(pages->getPageInfo(1)->getLabel(), "ii");
    EXPECT_EQ(pages->getPageInfo(0)->getLabel(), "i");  // the enumeration beats the label
    EXPECT_EQ(pages->getPageInfo(2)->getLabel(), "1");
    // One past the last page gives null, not an exception.
    EXPECT_FALSE(pages->getPageInfo(3));
    EXPECT_FALSE(pages->getPageInfo(0)->getPosition());  // no target
    // One object per page, shared by every table.
    EXPECT_EQ(pages->getPageInfosForLabel("ii").front(), pages->getPageInfo(1));
    EXPECT_TRUE(pages->getPageInfosForLabel("front").empty());
    // A second load changes nothing.
    EXPECT_TRUE(dynamic_cast<PageInfoProviderQuor &>(*pages).loadPageList());
    // A load that appended its pages again would give six here and fill index 3.
    EXPECT_EQ(pages->getPageCount(), 3u);
    EXPECT_FALSE(pages->getPageInfo(3));
}

TEST_F(PageInfoProviderTest, LabelsMatchExactlyAndKeepPageOrder)
{
    auto pages = open(pageList("{representation:{label:\"iv\"}}, {}, {representation:{enumeration:\"x\"}},"
                               "{representation:{label:\"x\"}}"));
    // The entries cover three ways to a label: page 0 has one, page 1 has no representation and
    // gets an empty label, and pages 2 and 3 reach the same "x" through different fields.
    ASSERT_TRUE(pages);
    struct Case {
        const char *label;
        std::vector<std::string> found;
    } const cases[] = {
        {"iv", {"iv@0"}},
        {"IV", {}},
        {"", {"@1"}},
        {"x", {"x@2", "x@3"}},
        {"y", {}},
    };
    // An exact match means "IV" does not find "iv", and a shared label returns both of its pages,
    // 2 before 3.
    for (const Case &c : cases) EXPECT_EQ(labels(pages->getPageInfosForLabel(c.label)), c.found) << c.label;
}

TEST_F(PageInfoProviderTest, PositionsFindThePageThatHoldsThem)
{
    // Elements 100-103 hold position ids 0-99, 100-199, 200-299 and 300-5000.
    auto pages = open("position_map::[{section_name:s1, contains:[100, 101, 102, 103]}]\n"
                      "position_id_map::[{pid:0, eid:100}, 100, 100, 100, 4701]\n" +
                      pageList("{representation:{label:\"a\"}, target_position:{id:101, offset:0}},"
                               "{representation:{label:\"b\"}, target_position:{id:102, offset:0}},"
                               "{representation:{label:\"c\"}, target_position:{id:103, offset:0}}"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->getPageCount(), 3u);
    // A page's position is the id its target resolves to: element 101 with offset 0 is id 100, and
    // element 103 is id 300.
    EXPECT_EQ(pages->getPageInfo(0)->getPosition().getShortPosition(), 100);
    EXPECT_EQ(pages->getPageInfo(2)->getPosition().getShortPosition(), 300);
    ASSERT_TRUE(pages->getPageInfo(2)->getPosition().getLongPosition());
    EXPECT_FALSE(pages->getPageInfo(2)->getPosition().getLongPosition()->empty());

    struct Case {
        // A page runs from its start to the id before the next start, so 199 is still page 0 and
        // 250 is page 1. The last page reaches to 5000, the final mapped id, and 5001 finds
        // nothing. An id before the first start, such as 50, goes to page 0. The low 32 bits of -1
        // are 4294967295, which is also past the end.
        int64_t shortPosition;
        int page;  // -1: none
    } const cases[] = {
        {50, 0}, {100, 0}, {199, 0}, {250, 1}, {300, 2}, {5000, 2}, {5001, -1}, {-1, -1},
        {(int64_t(1) << 32) + 250, 1},  // only the low 32 bits count
    };
    for (const Case &c : cases) {
        boost::shared_ptr<PageInfo> page = pages->getPageInfoForPosition(at(c.shortPosition));
        if (c.page < 0) {
            EXPECT_FALSE(page) << c.shortPosition;
        } else {
            ASSERT_TRUE(page) << c.shortPosition;
            EXPECT_EQ(page->getPageIndex(), unsigned(c.page)) << c.shortPosition;
        }
    }
}

TEST_F(PageInfoProviderTest, WithoutAPageListEverySectionIsAPage)
{
    auto pages = open(
        "section::{section_name:s1}\nsection::{section_name:s2}\nsection::{section_name:s3}\n"
        "section::{section_name:s4}\nsection::{section_name:s5}\n"
        "document_data::{reading_orders:[{reading_order_name:default, sections:[s1, s2, s3, s4, s5]}]}\n");
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->getPageCount(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(pages->getPageInfo(i)->getPageIndex(), i);
        // The position is unset for each section page, page 0 included, so callers must test it
        // before use.
        EXPECT_FALSE(pages->getPageInfo(i)->getPosition());
        EXPECT_EQ(pages->getPageInfo(i)->getLabel(), "");
    }
    // In a page list an empty label can be looked up; the empty labels of section pages are not
    // found, though all five pages have one.
    EXPECT_TRUE(pages->getPageInfosForLabel("").empty());
    // Only a position whose low 32 bits are 0 resolves, to the last page.
    EXPECT_EQ(pages->getPageInfoForPosition(at(0)), pages->getPageInfo(4));
    // The low half of 2^32 is all zeros, so this is the same question as position 0.
    EXPECT_EQ(pages->getPageInfoForPosition(at(int64_t(1) << 32)), pages->getPageInfo(4));
    EXPECT_FALSE(pages->getPageInfoForPosition(at(1)));
    // All low 32 bits of -1 are set, so it does not count as 0.
    EXPECT_FALSE(pages->getPageInfoForPosition(at(-1)));
}

TEST_F(PageInfoProviderTest, AnEmptyPageListGivesNoProvider)
{
    // A page list that exists but has no entries does not fall back to the sections, even though
    // s1 is in the reading order.
    EXPECT_FALSE(open(pageList("") + "section::{section_name:s1}\n"
                                     "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"));
    // Nor does a book without pages or sections.
    EXPECT_FALSE(open("section::{section_name:s1}\n"));
    // The extra parentheses make this a variable; without them the line would declare a function.
    // With a null book, loading fails and the count stays 0, while getBook() has no reference to
    // return and throws.
    PageInfoProviderQuor bookless((boost::shared_ptr<BookQuor const>()));
    EXPECT_FALSE(bookless.loadPageList());
    EXPECT_EQ(bookless.getPageCount(), 0u);
    EXPECT_THROW(bookless.getBook(), std::logic_error);
}

TEST_F(PageInfoProviderTest, FixedSizesOfPageStructures)
{
    ASSERT_TRUE(m_text.open(kFixedPages));
    // The counter wraps the book before BookQuor sees it, so the adapter's content requests pass
    // through it.
    quorsdk::SharedPtr<CountingBook> counting(new CountingBook(m_text.book));
    m_book = BookQuor::create(counting);
    auto pages = m_book->createPageInfoProvider();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->getPageCount(), 4u);
    ASSERT_TRUE(pages->getPageInfo(0)->getPosition());

    // Bound as a reference, because the check below compares the address of the entry and not just
    // its value.
    const Dimension2D &first = pages->getPageDimension(0);
    // The fraction is cut off and not rounded: 612.7 becomes 612, while the integer 792 passes
    // unchanged.
    EXPECT_EQ(first, Dimension2D(612, 792));
    int asked = counting->contentCalls;
    EXPECT_GT(asked, 0);
    EXPECT_EQ(&pages->getPageDimension(0), &first);  // the stored entry, without asking the book
    EXPECT_EQ(counting->contentCalls, asked);

    EXPECT_EQ(pages->getPageDimension(1), Dimension2D(0, 0));  // missing sizes
    EXPECT_EQ(pages->getPageDimension(2), Dimension2D(0, 0));  // NaN and negative float
    EXPECT_EQ(pages->getPageDimension(3), Dimension2D(0x7FFFFFFF, 0));  // 3e9 clamped, negative integer

    // Past the count: (0, 0), not stored.
    asked = counting->contentCalls;
    // Index 4 equals the count and is the first one out of range. It and the largest unsigned
    // index must return one shared zero entry, without a request to the book.
    const Dimension2D &past = pages->getPageDimension(4);
    EXPECT_EQ(past, Dimension2D(0, 0));
    EXPECT_EQ(&pages->getPageDimension(0xFFFFFFFFu), &past);
    EXPECT_EQ(counting->contentCalls, asked);
}

TEST_F(PageInfoProviderTest, SectionPagesTakeSizesOnlyWhenScaledToFit)
{
    auto pages = open(kSectionPages);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->getPageCount(), 3u);
    // The template of page 0 only names a story, so the size comes from the element inside st1.
    EXPECT_EQ(pages->getPageDimension(0), Dimension2D(600, 800));
    // The same numbers as page 0, but its layout is fixed and not scale_fit, so they are ignored.
    EXPECT_EQ(pages->getPageDimension(1), Dimension2D(0, 0));
    // Here layout and size stand on the template itself, and 300.9 is cut to 300.
    EXPECT_EQ(pages->getPageDimension(2), Dimension2D(300, 400));
}

TEST_F(PageInfoProviderTest, ThreadsComputingOnePageShareOneEntry)
{
    auto pages = open(kFixedPages);
    ASSERT_TRUE(pages);
    // Each thread writes only its own slot, so the writes need no lock; the slots are read after
    // the joins.
    std::vector<const Dimension2D *> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // Every thread asks for the pages in the same order, which makes it likely that
            // several want the same new page at once.
            for (unsigned page = 0; page < 4; ++page) {
                const Dimension2D &d = pages->getPageDimension(page);
                if (page == 0) seen[t] = &d;
            }
        });
    for (std::thread &t : threads) t.join();
    // A duplicate entry for page 0, or one moved while pages 1 to 3 were being stored, would show
    // up as a different address.
    for (const Dimension2D *d : seen) EXPECT_EQ(d, &pages->getPageDimension(0));
    EXPECT_EQ(pages->getPageDimension(0), Dimension2D(612, 792));
}

TEST(PageDimensionValueTest, StoredNumbersConvertWithoutOverflow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float that does not fit the integer type is undefined in C++, so the limits
    // must be applied first. 2147483648 is one more than the largest signed 32-bit value and
    // becomes 0x7FFFFFFF, as do 3e9 and infinity. NaN and negative values, down to the smallest
    // integer, give 0. 0.9 gives 0 as well, by losing its fraction.
    struct Case {
        quorsdk::PropertyValue value;
        uint32_t expected;
    } const cases[] = {
        {quorsdk::PropertyValue::setNumber(612.7f, quorsdk::kUnitNone), 612},
        {quorsdk::PropertyValue::setNumber(0.9f, quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setNumber(nan, quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setNumber(-5.0f, quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setNumber(3e9f, quorsdk::kUnitNone), 0x7FFFFFFFu},
        {quorsdk::PropertyValue::setNumber(2147483648.0f, quorsdk::kUnitNone), 0x7FFFFFFFu},
        {quorsdk::PropertyValue::setNumber(inf, quorsdk::kUnitNone), 0x7FFFFFFFu},
        {quorsdk::PropertyValue::setNumber(-inf, quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setInteger(792, quorsdk::kUnitNone), 792},
        {quorsdk::PropertyValue::setInteger(-1, quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setInteger(std::numeric_limits<int32_t>::min(), quorsdk::kUnitNone), 0},
        {quorsdk::PropertyValue::setInteger(std::numeric_limits<int32_t>::max(), quorsdk::kUnitNone), 0x7FFFFFFFu},
    };
    // A failure also prints the value's type, which tells a float row from an integer one.
    for (const Case &c : cases)
        EXPECT_EQ(PageInfoProviderQuor::dimensionFromProperty(c.value), c.expected) << c.value.getType();
}

}  // namespace
