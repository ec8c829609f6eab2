/*
 * Checks the book information object, which reads flags, words, texts, reading direction,
 * locations and the cover from an SDK book and keeps what it has read. Most tests write a small
 * text book to a temporary directory, open it through the SDK factory and compare the answers.
 * Where a failure, a delay or a call count matters, a spy or a scripted fake stands between the
 * object and the SDK. Factory start and stop frame each test, and books must be released before
 * the stop. The last test checks the caching holder by itself with a loader that can fail halfway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/PerformanceLogger.h>
#include <Vesk/Types/ResourceStream.h>

#include "BookFactory.h"
#include "BookInfoQuor.h"
#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "IMetadata.h"
#include "PerformanceMetrics.h"
#include "Position.h"
#include "PositionQuor.h"
#include "SdkBookFakes.h"
#include "TestTempDir.h"

using Vesk::Core::BookInfo;
using Vesk::Core::PerformanceLogger;
using Vesk::Plugin::BookInfoQuor;
using Vesk::Plugin::CachedValue;

namespace {

// The book's answers, counting the categorised metadata requests; a request can be made to
// throw or to wait.
class SpyBook : public quortest::ForwardingBook {
public:
    using ForwardingBook::ForwardingBook;
    int getCategorisedMetadata(const char *name, quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> &out) override
    {
        // Counted before the throw and the wait, so failed requests are included. The retry test
        // depends on that when it expects 2.
        ++categoryCalls;
        if (throwsLeft > 0) {
            --throwsLeft;
            throw std::runtime_error("storage gone");
        }
        // The wait keeps a first read open long enough for other threads to arrive while it is
        // still running.
        if (delay.count()) std::this_thread::sleep_for(delay);
        return m_inner->getCategorisedMetadata(name, out);
    }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &out) override
    {
        ++contentCalls;
        return m_inner->getBookContent(out);
    }

    // Atomic because the concurrent test may call in from several threads. The delay is a plain
    // value, as it is set before those threads start.
    std::atomic<int> categoryCalls{0};
    std::atomic<int> contentCalls{0};
    std::atomic<int> throwsLeft{0};
    std::chrono::milliseconds delay{0};
};

// Metadata that has only the authors and the version it is given.
class ScriptedMetadata : public quorsdk::IMetadata {
public:
    // A negative version stands for a missing one: the call fails with 7 and leaves the out
    // parameter alone.
    int getVersion(double &out) override
    {
        if (version < 0) return 7;
        out = version;
        return 0;
    }
    int getTitle(quorsdk::ImmutableString &) override { return 7; }
    // Fills the list even when the result is a failure, so a caller that ignores the result would
    // show names it must not use.
    int getAuthors(quorsdk::TableStringVector &out) override
    {
        for (const std::string &a : authors) out.push_back(quorsdk::ImmutableString(a));
        return authorsResult;
    }
    int getISBN(quorsdk::ImmutableString &) override { return 7; }
    int getQARN(quorsdk::ImmutableString &) override { return 7; }
    int getISBN10(quorsdk::ImmutableString &) override { return 7; }
    int getISBN13(quorsdk::ImmutableString &) override { return 7; }
    int getMHID(quorsdk::ImmutableString &) override { return 7; }
    int getLanguage(quorsdk::ImmutableString &) override { return 7; }
    int getMime(quorsdk::ImmutableString &) override { return 7; }
    int getTargetWideDimension(int32_t &) override { return 7; }
    int getTargetNarrowDimension(int32_t &) override { return 7; }
    int getIssueDate(quorsdk::ImmutableString &) override { return 7; }
    int isTTSEnabled(bool &) override { return 7; }
    int getBindingDirection(quorsdk::SymbolID &) override { return 7; }
    int getOrientation(quorsdk::SymbolID &) override { return 7; }
    int supportsPortrait(bool &) override { return 7; }
    int supportsLandscape(bool &) override { return 7; }
    int getDescription(quorsdk::ImmutableString &) override { return 7; }
    int getHyphens(quorsdk::SymbolID &) override { return 7; }
    int getPublisher(quorsdk::ImmutableString &) override { return 7; }
    int getDateCreated(quorsdk::PropertyTimestamp &) override { return 7; }
    int getCoverPage(quorsdk::SymbolID &) override { return 7; }
    int getCoverImage(quorsdk::SymbolID &) override { return 7; }
    int getIllustrators(quorsdk::TableStringVector &) override { return 7; }
    int getQtvContentType(quorsdk::ImmutableString &) override { return 7; }
    int getValue(const char *, quorsdk::PropertyValue &, bool) override { return 7; }

    std::vector<std::string> authors;
    int authorsResult = 0;
    double version = -1.0;
};

// A book of given metadata, without content or position information.
class BareBook : public quortest::PartlessBook {
public:
    // A null argument is replaced by empty scripted metadata, because creating the information
    // object fails without metadata.
    explicit BareBook(quorsdk::SharedPtr<quorsdk::IMetadata> metadata = quorsdk::SharedPtr<quorsdk::IMetadata>())
        : m_metadata(metadata ? metadata : quorsdk::SharedPtr<quorsdk::IMetadata>(new ScriptedMetadata()))
    {
    }
    int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &out) override
    {
        out = m_metadata;
        return 0;
    }

private:
    quorsdk::SharedPtr<quorsdk::IMetadata> m_metadata;
};

// Writes one category as book text. The entries are inserted as given, so callers put in their own
// quotes and commas.
std::string category(const std::string &name, const std::string &entries)
{
    return "{category:\"" + name + "\", metadata:[" + entries + "]}";
}

// Wraps finished categories into the one metadata entity a book holds, ending in a newline so that
// more entities can follow.
std::string categories(const std::vector<std::string> &list)
{
    std::string joined;
    // The separator goes in front of each category but the first: "a" and "b" give "a, b". Testing
    // for an empty result is enough, since category() never returns an empty string.
    for (const std::string &c : list) joined += (joined.empty() ? "" : ", ") + c;
    return "book_metadata::{categorised_metadata:[" + joined + "]}\n";
}

using quor_adapter_test::drainMetrics;

// Reads in blocks of 64 bytes until the stream returns zero or less. Appending by length keeps
// zero bytes, which the cover test needs.
std::string readAll(Vesk::Types::ResourceStream &stream)
{
    std::string out;
    char buffer[64];
    for (int64_t n; (n = stream.read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// Owns the temporary directory and a reference to each opened book. Information objects are locals
// of the tests, so they are gone before TearDown runs.
class BookInfoTest : public testing::Test {
protected:
    void SetUp() override { quorsdk::BookFactory::initialize(); }
    void TearDown() override
    {
        // The books go first, because they came from the factory that is terminated on the next
        // line.
        m_books.clear();
        quorsdk::BookFactory::terminate();
    }

    // A text book of the entities, opened; fails the test when it cannot be.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book(const std::string &entities)
    {
        // The number of books so far makes the name unique within a test: "book0.ion", then
        // "book1.ion". A loop over cases therefore never overwrites a file whose book is still
        // open.
        std::string path = m_dir.file("book" + std::to_string(m_books.size()) + ".ion");
        EXPECT_TRUE(folimor_test::TempDir::write(path, "ZunaroDigitalBook\n" + entities));
        quorsdk::SharedPtr<quorsdk::IDigitalBook> opened;
        EXPECT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), opened), 0);
        m_books.push_back(opened);
        return opened;
    }
    // Shortcut for tests that need no access to the SDK book. A failed creation is reported here,
    // but null is still returned, so callers assert again before using it.
    boost::shared_ptr<BookInfoQuor> info(const std::string &entities)
    {
        boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(book(entities));
        EXPECT_TRUE(made);
        return made;
    }

    folimor_test::TempDir m_dir{"folimor-book-info"};
    std::vector<quorsdk::SharedPtr<quorsdk::IDigitalBook>> m_books;
};

// The count of 1 after the first question shows that creation itself reads no category. It stays
// at 1 after the second, so "not there" is remembered just like a found value.
TEST_F(BookInfoTest, AMissingFlagIsFalseAndAskedOnce)
{
    quorsdk::SharedPtr<SpyBook> spy(new SpyBook(book("document_data::{name:dd}\n")));
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(spy);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->isSample());
    EXPECT_EQ(spy->categoryCalls.load(), 1);
    EXPECT_FALSE(made->isSample());
    EXPECT_EQ(spy->categoryCalls.load(), 1);
}

// Each case sets flags in book text and names the four expected answers. A flag needs the right
// key in the right category, and it may be a boolean or a number: 3 counts as true, 0 as false.
TEST_F(BookInfoTest, FlagsAreTrueOnlyForSetNonZeroValues)
{
    struct Case {
        const char *what;
        std::string entries;
        bool sample, fixed, textbook, panels;
    } cases[] = {
        {"nothing", "", false, false, false, false},
        {"fixed layout true", categories({category("ovello_capability_metadata", "{key:\"quor_fixed_layout\", value:true}")}),
         false, true, false, false},
        {"fixed layout false",
         categories({category("ovello_capability_metadata", "{key:\"quor_fixed_layout\", value:false}")}), false, false,
         false, false},
        {"every flag",
         categories({category("ovello_title_metadata", "{key:\"is_sample\", value:true}"),
                     category("ovello_capability_metadata",
                              "{key:\"quor_fixed_layout\", value:true}, {key:\"quor_textbook\", value:true},"
                              "{key:\"quor_publisher_panels\", value:true}")}),
         true, true, true, true},
        // Of another kind: a non-zero number counts, zero does not.
        {"numbers", categories({category("ovello_capability_metadata",
                                         "{key:\"quor_textbook\", value:3}, {key:\"quor_publisher_panels\", value:0}")}),
         false, false, true, false},
        // The right key in the wrong category.
        {"wrong category", categories({category("ovello_title_metadata", "{key:\"quor_fixed_layout\", value:true}")}),
         false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The document entity is always added, so the first case, which has no entries, still
        // gives a book with something in it.
        boost::shared_ptr<BookInfoQuor> made = info(c.entries + "document_data::{name:dd}\n");
        ASSERT_TRUE(made);
        EXPECT_EQ(made->isSample(), c.sample);
        EXPECT_EQ(made->isFixedLayout(), c.fixed);
        EXPECT_EQ(made->isTextbook(), c.textbook);
        EXPECT_EQ(made->hasPublisherPanels(), c.panels);
    }
}

// Fixes the numeric values of the answers. Labeling is 1 for "page_exclusive" and 2 for
// "location"; the lock is 1 for "portrait" and 2 for "landscape". Anything else gives 0, including
// a different case, a longer or shorter word, or a value that is not a string.
TEST_F(BookInfoTest, LabelingAndOrientationLockMatchTheirWordsExactly)
{
    struct Case {
        std::string entries;
        int labeling, lock;
    } cases[] = {
        {"", 0, 0},
        {"{key:\"user_visible_labeling\", value:\"page_exclusive\"}, {key:\"book_orientation_lock\", value:\"landscape\"}",
         1, 2},
        {"{key:\"user_visible_labeling\", value:\"location\"}, {key:\"book_orientation_lock\", value:\"portrait\"}", 2, 1},
        {"{key:\"user_visible_labeling\", value:\"Page_exclusive\"}, {key:\"book_orientation_lock\", value:\"Portrait\"}",
         0, 0},
        {"{key:\"user_visible_labeling\", value:\"pages\"}, {key:\"book_orientation_lock\", value:\"upright\"}", 0, 0},
        // Symbols and numbers are no words.
        {"{key:\"user_visible_labeling\", value:location}, {key:\"book_orientation_lock\", value:2}", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        // With no entries the whole metadata entity is left out, so that case covers a missing
        // category rather than an empty one.
        std::string entities = c.entries.empty() ? std::string() : categories({category("ovello_ebook_metadata", c.entries)});
        boost::shared_ptr<BookInfoQuor> made = info(entities + "document_data::{name:dd}\n");
        ASSERT_TRUE(made);
        EXPECT_EQ(int(made->getUserVisibleLabeling()), c.labeling);
        EXPECT_EQ(int(made->getBookOrientationLock()), c.lock);
        // The file type does not depend on the metadata, so it is the same in each case.
        EXPECT_EQ(int(made->getBookFileType()), 4);
    }
}

// Gives each text a different value, so a getter that reads the wrong field is caught.
TEST_F(BookInfoTest, TextsComeFromTheMetadata)
{
    boost::shared_ptr<BookInfoQuor> made =
        info("metadata::{title:\"The Title\", author:\"A\", publisher:\"Pub\", issue_date:\"2011-02-03\", QARN:\"q:1\","
             "language:\"ja\", mime:\"application/x-ulx\", qtv_content_type:\"magazine\"}\n" +
             categories({category("ovello_title_metadata", "{key:\"asset_id\", value:\"guid-7\"}")}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getTitle(), "The Title");
    EXPECT_EQ(made->getAuthor(), "A");
    EXPECT_EQ(made->getPublisher(), "Pub");
    EXPECT_EQ(made->getPublishingDate(), "2011-02-03");
    EXPECT_EQ(made->getQarn(), "q:1");
    EXPECT_EQ(made->getGuid(), "guid-7");
    EXPECT_EQ(made->getBaseLanguage(), "ja");
    EXPECT_EQ(made->getMimeType(), "application/x-ulx");
    EXPECT_EQ(made->getQTVContentType(), "magazine");
    // The getter returns a reference to the stored text. Equal addresses show that a second call
    // neither builds a new string nor moves the old one.
    EXPECT_EQ(&made->getTitle(), &made->getTitle());

    boost::shared_ptr<std::string> guid = made->createStringFromMetadata(std::string("asset_id"));
    ASSERT_TRUE(guid);
    EXPECT_EQ(*guid, made->getGuid());
    // This key differs from the name in the book text: "QTVType" is answered from
    // qtv_content_type.
    boost::shared_ptr<std::string> qtv = made->createStringFromMetadata(std::string("QTVType"));
    ASSERT_TRUE(qtv);
    EXPECT_EQ(*qtv, "magazine");
    EXPECT_FALSE(made->createStringFromMetadata(std::string("missing")));
    // Integer keys give no text, whatever the number.
    EXPECT_FALSE(made->createStringFromMetadata(0));
    EXPECT_FALSE(made->createStringFromMetadata(7));
}

// A value of the wrong kind is treated like a missing one: neither the number 5 as title nor 12 as
// asset id is turned into text. The getters then answer with an empty string, while
// createStringFromMetadata answers null, so callers can tell the two apart only through the
// latter.
TEST_F(BookInfoTest, MissingTextsAreEmpty)
{
    boost::shared_ptr<BookInfoQuor> made =
        info("metadata::{title:5}\n" + categories({category("ovello_title_metadata", "{key:\"asset_id\", value:12}")}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getTitle(), "");  // not a string
    EXPECT_EQ(made->getGuid(), "");
    EXPECT_EQ(made->getAuthor(), "");
    EXPECT_EQ(made->getQTVContentType(), "");
    EXPECT_FALSE(made->createStringFromMetadata(std::string("asset_id")));
    EXPECT_FALSE(made->createStringFromMetadata(std::string("QTVType")));
    EXPECT_FALSE(made->createStringFromMetadata(std::string("version")));
}

// Names are joined with "; " and empty names are kept. The list "", "C", "" gives "; C; ", so the
// separator must depend on the position in the list and not on whether any text has been written
// yet.
TEST_F(BookInfoTest, AuthorsAreJoinedInOrder)
{
    struct Case {
        std::vector<std::string> authors;
        int result;
        std::string expected;
    } cases[] = {
        {{"A", "B"}, 0, "A; B"}, {{"A"}, 0, "A"}, {{}, 0, ""}, {{"A", "B"}, 7, ""}, {{"", "C", ""}, 0, "; C; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        quorsdk::SharedPtr<ScriptedMetadata> metadata(new ScriptedMetadata());
        metadata->authors = c.authors;
        // With result 7 the fake has already filled in "A" and "B", yet the expected author is
        // empty: the result decides, not the contents of the list.
        metadata->authorsResult = c.result;
        boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(quorsdk::SharedPtr<BareBook>(new BareBook(metadata)));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getAuthor(), c.expected);
    }
}

// The number is written with six significant digits and no padding: 1.0 becomes "1", and
// 1.23456789 is rounded to "1.23457".
TEST_F(BookInfoTest, TheVersionIsWrittenWithoutTrailingZeros)
{
    struct Case {
        double version;
        const char *expected;  // null: no text
    } cases[] = {{1.0, "1"}, {2.5, "2.5"}, {2.0, "2"}, {1.23456789, "1.23457"}, {-1.0, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        quorsdk::SharedPtr<ScriptedMetadata> metadata(new ScriptedMetadata());
        metadata->version = c.version;
        boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(quorsdk::SharedPtr<BareBook>(new BareBook(metadata)));
        ASSERT_TRUE(made);
        boost::shared_ptr<std::string> text = made->createStringFromMetadata(std::string("version"));
        // Checks presence before content. For -1.0 the fake reports no version, so there must be
        // no text at all, not an empty one.
        ASSERT_EQ(bool(text), c.expected != nullptr);
        if (text) {
            EXPECT_EQ(*text, c.expected);
        }
    }
    // The SDK's own reading of a stored float.
    boost::shared_ptr<BookInfoQuor> stored = info("metadata::{version:1.0e0}\n");
    ASSERT_TRUE(stored);
    boost::shared_ptr<std::string> text = stored->createStringFromMetadata(std::string("version"));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "1");
}

// The writing mode and the direction decide together if both are there. With vertical_rl, ltr
// gives 0 and rtl gives 1; vertical_lr swaps the two. Horizontal text gives 2 for rtl and 3 for
// ltr. An unknown mode such as sideways gives 3 and does not fall back to the page progression,
// because both values are present.
TEST_F(BookInfoTest, ReadingDirectionFromWritingModeAndDirection)
{
    struct Case {
        const char *document;
        int expected;
    } cases[] = {
        {"{writing_mode:vertical_rl, direction:ltr}", 0},
        {"{writing_mode:vertical_rl, direction:rtl}", 1},
        {"{writing_mode:vertical_lr, direction:rtl}", 0},
        {"{writing_mode:vertical_lr, direction:ltr}", 1},
        {"{writing_mode:horizontal_tb, direction:rtl}", 2},
        {"{writing_mode:horizontal_tb, direction:ltr}", 3},
        {"{writing_mode:sideways, direction:rtl, page_progression_direction:rtl}", 3},
        // One of the two missing: the page progression decides.
        {"{writing_mode:vertical_rl, page_progression_direction:rtl}", 2},
        {"{writing_mode:vertical_rl, page_progression_direction:ltr}", 3},
        {"{direction:rtl, page_progression_direction:rtl}", 2},
        {"{name:dd}", 3},
        {"{page_progression_direction:rtl}", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        boost::shared_ptr<BookInfoQuor> made = info(std::string("document_data::") + c.document + "\n");
        ASSERT_TRUE(made);
        EXPECT_EQ(int(made->getReadingDirection()), c.expected);
    }
}

// With only a writing mode given, the progression is found in the title metadata when the document
// data has none, and rtl gives 2. If the content cannot be read and nothing else is known, the
// answer is the default 3.
TEST_F(BookInfoTest, ReadingDirectionFromTheMetadataAndWithoutDocumentData)
{
    boost::shared_ptr<BookInfoQuor> made = info(
        "document_data::{writing_mode:horizontal_tb}\n" +
        categories({category("ovello_title_metadata", "{key:\"page_progression_direction\", value:\"rtl\"}")}));
    ASSERT_TRUE(made);
    EXPECT_EQ(int(made->getReadingDirection()), 2);

    // The content cannot be read.
    boost::shared_ptr<BookInfoQuor> bare = BookInfoQuor::create(quorsdk::SharedPtr<BareBook>(new BareBook()));
    ASSERT_TRUE(bare);
    EXPECT_EQ(int(bare->getReadingDirection()), 3);
}

// How many content requests one computation takes is left open. What matters is that the second
// question adds none to the number noted after the first.
TEST_F(BookInfoTest, TheReadingDirectionIsComputedOnce)
{
    quorsdk::SharedPtr<SpyBook> spy(new SpyBook(book("document_data::{writing_mode:vertical_rl, direction:ltr}\n")));
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(spy);
    ASSERT_TRUE(made);
    EXPECT_EQ(int(made->getReadingDirection()), 0);
    int const calls = spy->contentCalls.load();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(int(made->getReadingDirection()), 0);
    EXPECT_EQ(spy->contentCalls.load(), calls);
}

// Without position information the numbers are -1, and the maximum position is an object that
// tests false, not a null pointer. Callers can therefore ask it for its short position without
// checking first.
TEST_F(BookInfoTest, WithoutPositionInformation)
{
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(quorsdk::SharedPtr<BareBook>(new BareBook()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getMaxLocation(), -1);
    EXPECT_FALSE(bool(made->getMaxPosition()));
    EXPECT_EQ(made->getMaxPosition().getShortPosition(), -1);
    Vesk::Types::Position somewhere(3, boost::shared_ptr<std::string>(), 0.0, 0.0);
    EXPECT_EQ(made->getLocationFromPosition(somewhere), -1);
    EXPECT_FALSE(made->getCoverStream());
}

// The location is the position divided by 128, rounded down, plus one. Position 0 gives 1, and the
// last position 1000 gives 7 + 1 = 8, which is also the maximum location.
TEST_F(BookInfoTest, LocationsWithoutALocationMapAreEvery128Positions)
{
    // Element 10 holds position ids 0-1000.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdk =
        book("position_map::[{section_name:s1, contains:[10]}]\nposition_id_map::[{pid:0, eid:10}, 1001]\n");
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(sdk);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getMaxPosition().getShortPosition(), 1000);
    EXPECT_EQ(made->getMaxLocation(), 8);

    // Through its own position: the first location holds the start, the last the end.
    Vesk::Plugin::PositionQuor start(0, *sdk, 0.0, 0.0);
    EXPECT_EQ(made->getLocationFromPosition(start), 1);
    EXPECT_EQ(made->getLocationFromPosition(made->getMaxPosition()), 8);
    // A position of no element.
    quorsdk::Position nowhere;
    // No section or position map entry names element 99, so the position is well formed but cannot
    // be placed in the book, and the location is -1.
    nowhere.elementId = 99;
    Vesk::Types::Position foreign(-1, boost::make_shared<std::string>(quorsdk::__SerializedPosition(nowhere).text()),
                                  0.0, 0.0);
    EXPECT_EQ(made->getLocationFromPosition(foreign), -1);
}

// Two streams are requested before either is read. Reading the first to its end must not move the
// second, so each needs a read position of its own.
TEST_F(BookInfoTest, EachCoverStreamIsNewAndHoldsTheCoverBytes)
{
    // Strings that contain a zero byte need an explicit length, as building them from the literal
    // alone would stop at the first zero.
    struct Cover {
        const char *file, *format;
        std::string bytes;
    } covers[] = {
        {"cover.png", "png", std::string("\x89PNG\r\n\x1a\n png bytes", 18)},
        {"cover.jpg", "jpg", std::string("\xff\xd8\xff\xe0\0 jpeg\0bytes", 16)},
        {"cover.gif", "gif", std::string("GIF89a gif bytes")},
    };
    for (const Cover &c : covers) {
        SCOPED_TRACE(c.format);
        // The image is written to the book's directory before the book is opened, and the book
        // refers to it by file name only.
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file(c.file), c.bytes));
        boost::shared_ptr<BookInfoQuor> made =
            info(std::string("metadata::{cover_image:cover}\n"
                             "external_resource::{resource_name:cover, location:\"") +
                 c.file + "\", format:" + c.format + "}\n");
        ASSERT_TRUE(made);
        boost::shared_ptr<Vesk::Types::ResourceStream> first = made->getCoverStream(), second = made->getCoverStream();
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(readAll(*first), c.bytes);
        EXPECT_EQ(readAll(*second), c.bytes);
    }

    // A cover needs a name in the metadata and a resource of that name. If either is missing, or
    // the value is a number, there is no stream.
    struct Case {
        const char *what;
        std::string entities;
    } cases[] = {
        {"no cover", "document_data::{name:dd}\n"},
        {"no resource", "metadata::{cover_image:cover}\n"},
        {"a number", "metadata::{cover_image:4}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boost::shared_ptr<BookInfoQuor> without = info(c.entities);
        ASSERT_TRUE(without);
        EXPECT_FALSE(without->getCoverStream());
    }
}

// Each call to create records one metric with the value 2, whether it succeeds or not. Draining
// after each call keeps the three results apart, and the first drain drops what earlier tests left
// behind.
TEST_F(BookInfoTest, CreateNeedsABookWithMetadataAndIsTimed)
{
    drainMetrics();
    EXPECT_FALSE(BookInfoQuor::create(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
    EXPECT_EQ(drainMetrics(), std::vector<int>{2});

    // Differs from the bare book only in its failing metadata request, so that request alone
    // explains why create gives null.
    class NoMetadata : public BareBook {
    public:
        int getMetadata(quorsdk::SharedPtr<quorsdk::IMetadata> &) override { return 18; }
    };
    EXPECT_FALSE(BookInfoQuor::create(quorsdk::SharedPtr<NoMetadata>(new NoMetadata())));
    EXPECT_EQ(drainMetrics(), std::vector<int>{2});

    EXPECT_TRUE(BookInfoQuor::create(quorsdk::SharedPtr<BareBook>(new BareBook())));
    EXPECT_EQ(drainMetrics(), std::vector<int>{2});
}

// Creation normally runs the step that fetches the metadata. An object built directly lacks it,
// even over a good book, and must answer with empty texts and defaults instead of following a null
// pointer. The second object has no book at all.
TEST_F(BookInfoTest, AnObjectWithoutMetadataAnswersDefaults)
{
    // Constructed without init: nothing is read from the metadata.
    BookInfoQuor bare(quorsdk::SharedPtr<quorsdk::IDigitalBook>(new BareBook()));
    EXPECT_EQ(bare.getTitle(), "");
    EXPECT_EQ(bare.getAuthor(), "");
    EXPECT_FALSE(bare.createStringFromMetadata(std::string("version")));
    EXPECT_FALSE(bare.getCoverStream());
    // The extra parentheses are needed: without them this line would declare a function instead of
    // an object.
    BookInfoQuor empty((quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
    EXPECT_EQ(empty.getGuid(), "");
    EXPECT_FALSE(empty.isSample());
    EXPECT_EQ(int(empty.getReadingDirection()), 3);
    EXPECT_EQ(empty.getMaxLocation(), -1);
    EXPECT_EQ(empty.getMaxPosition().getShortPosition(), -1);
}

// Traces three reads. The first throws and is counted, the second asks the book again and
// succeeds, and the third is answered from the stored value, so the count stops at 2. A failure
// must not be stored as "false".
TEST_F(BookInfoTest, AThrowingFirstReadIsRetried)
{
    quorsdk::SharedPtr<SpyBook> spy(new SpyBook(book(
        categories({category("ovello_capability_metadata", "{key:\"quor_fixed_layout\", value:true}")}))));
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(spy);
    ASSERT_TRUE(made);
    // Set after creation, so that the one failure is left for the flag read.
    spy->throwsLeft = 1;
    EXPECT_THROW(made->isFixedLayout(), std::runtime_error);
    EXPECT_TRUE(made->isFixedLayout());
    EXPECT_EQ(spy->categoryCalls.load(), 2);
    EXPECT_TRUE(made->isFixedLayout());
    EXPECT_EQ(spy->categoryCalls.load(), 2);
}

// Eight threads ask at about the same time, and the 20 ms wait makes it likely that the others
// arrive during the first read. They must wait for its result, since a second read would raise the
// count above 1.
TEST_F(BookInfoTest, ConcurrentFirstReadsReadOnce)
{
    quorsdk::SharedPtr<SpyBook> spy(new SpyBook(book(
        categories({category("ovello_ebook_metadata", "{key:\"user_visible_labeling\", value:\"location\"}")}))));
    spy->delay = std::chrono::milliseconds(20);
    boost::shared_ptr<BookInfoQuor> made = BookInfoQuor::create(spy);
    ASSERT_TRUE(made);
    std::vector<std::thread> threads;
    // Each thread fills its own slot, and -1 is no valid answer, so a slot that was never written
    // would show.
    std::vector<int> answers(8, -1);
    for (std::size_t t = 0; t < answers.size(); ++t)
        threads.emplace_back([&, t] { answers[t] = int(made->getUserVisibleLabeling()); });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(spy->categoryCalls.load(), 1);
    // All threads must see 2, the value for "location", and not the default of a value that is
    // still loading.
    EXPECT_EQ(answers, std::vector<int>(answers.size(), 2));
}

// A loader for the holder's own tests.
class Loader {
public:
    // Changes the string before it may throw, so a failed load leaves a half-written "x" behind if
    // it worked on the stored value directly.
    void load(std::string &out) const
    {
        ++calls;
        out += "x";
        if (fail) throw std::runtime_error("no");
        out += "y";
    }
    // Mutable because load is const, yet the test needs to count its calls.
    mutable int calls = 0;
    bool fail = false;
};

// The value begins as "start:". The failing load gets as far as "start:x", and the next one still
// gives "start:xy" and not "start:xxy", so the first attempt left no trace.
TEST(CachedValueTest, AThrowingLoadLeavesTheValueAsItWas)
{
    CachedValue<std::string> value(std::string("start:"));
    Loader loader;
    loader.fail = true;
    EXPECT_THROW(value.get(loader, &Loader::load), std::runtime_error);
    EXPECT_FALSE(value.isLoaded());
    loader.fail = false;
    EXPECT_EQ(value.get(loader, &Loader::load), "start:xy");
    EXPECT_TRUE(value.isLoaded());
    EXPECT_EQ(value.get(loader, &Loader::load), "start:xy");
    // One failed and one good load. The third get found the value loaded and did not call the
    // loader.
    EXPECT_EQ(loader.calls, 2);
}

}  // namespace
