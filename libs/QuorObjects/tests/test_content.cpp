/*
 * Checks how an opened book's content finds styles, resource ids, stored ids, structures,
 * storylines, text blocks and reading orders. Most tests write entities as text, open them through
 * BookFactory, turn names into symbol ids and ask BookContent for the object; those that need a
 * fragment database open the book with openWithStorage. Return codes are part of what is checked,
 * with 0 for success and different numbers for different failures. Two tests start several threads
 * together to check concurrent first access.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "DigitalBook.h"
#include "IReadingOrder.h"
#include "ObjectManager.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "StreamParser.h"
#include "Paragraph.h"
#include "StoryLine.h"
#include "Structure.h"
#include "StyleCreator.h"
#include "SymbolTable.h"
#include "UlxObject.h"

using namespace quorsdk;
using namespace book_test;

namespace {

// AStyleNeedsASymbolName parses after the temporary string passed here is gone, so the stream must
// hold its own bytes and not point into text.
SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

class ContentTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The book must go before the factory shuts down. As a member it would otherwise live
        // until the fixture is destroyed, after terminate().
        m_book.reset();
        BookFactory::terminate();
    }
    // Must stay void, since ASSERT_EQ leaves the function without a value.
    void open(const std::string &entities)
    {
        std::string path = textBook(m_dir, entities);
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
    }
    // The pointer is borrowed: out drops its reference on return, so this relies on the book
    // holding the content, and the result must not be used after m_book is reset. The cast is
    // unchecked and relies on the book handing out a BookContent.
    BookContent *content()
    {
        SharedPtr<IBookContent> out;
        m_book->getBookContent(out);
        return static_cast<BookContent *>(out.get());
    }
    // Only looks up and adds nothing; a name the book does not know gives 0.
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }
    // An unknown name and a failed lookup both come back as an empty pointer, so a test that must
    // tell them apart has to call symbol() or getStyle() itself.
    SharedPtr<__PropertyList> style(const char *name)
    {
        SharedPtr<__PropertyList> out;
        SymbolID id = symbol(name);
        if (id == 0 || content()->getStyle(out, id) != 0) return SharedPtr<__PropertyList>();
        return out;
    }

    folimor_test::TempDir m_dir{"folimor-content"};
    SharedPtr<IDigitalBook> m_book;
};

TEST_F(ContentTest, DefaultElementStylesForMentionedElements)
{
    // Naming h1 and code in the metadata is enough to give them symbols and so their default
    // styles. In the group, s3 sits in a list within a list and n is a plain integer, so the
    // reader has to descend into lists and pass over values that are not styles.
    open("metadata::{uses:[h1, h2, code]}\n"
         "style_group::{one:{style_name:h2, font_size:3}, two:[{style_name:s2, parent_style:h2}, [{style_name:s3}]], n:5}\n");
    SharedPtr<__PropertyList> h1 = style("h1");
    ASSERT_TRUE(h1);
    PropertyValue size = h1->getProperty(kSym_font_size);
    EXPECT_EQ(size.getType(), static_cast<uint32_t>(kFloatEm));
    EXPECT_FLOAT_EQ(size.getFloat(), 2.0f);
    EXPECT_EQ(h1->getProperty(kSym_font_weight), PropertyValue::initSymbol(kSym_bold));
    EXPECT_FLOAT_EQ(h1->getProperty(kSym_margin_top).getFloat(), 0.67f);
    EXPECT_FLOAT_EQ(h1->getProperty(kSym_margin_bottom).getFloat(), 0.67f);
    EXPECT_EQ(h1->getProperty(kSym_style_name), PropertyValue::initSymbol(symbol("h1")));
    EXPECT_STREQ(style("code")->getProperty(kSym_font_family).getCString(m_book->getStringTable()), "monospace");

    // The book's own h2 wins; each style of the group is registered, with its parent.
    SharedPtr<__PropertyList> h2 = style("h2");
    ASSERT_TRUE(h2);
    EXPECT_EQ(h2->getProperty(kSym_font_size).getInt(), 3);
    // The book's h2 sets no weight and none is filled in, so a book style replaces the default as
    // a whole.
    EXPECT_TRUE(h2->getProperty(kSym_font_weight).isUnset());
    ASSERT_TRUE(style("s2"));
    // s2 sets no size of its own; the 3 comes from its parent h2.
    EXPECT_EQ(style("s2")->getProperty(kSym_font_size).getInt(), 3);
    EXPECT_TRUE(style("s3"));
    // Never mentioned: no symbol, no default.
    EXPECT_EQ(symbol("h5"), 0u);
    SharedPtr<__PropertyList> none;
    EXPECT_EQ(content()->getStyle(none, 0), 2);
}

TEST_F(ContentTest, AStandaloneStyleIsReadOnDemand)
{
    open("style::{style_name:solo, font_size:4}\n");
    SharedPtr<__PropertyList> solo = style("solo");
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->getProperty(kSym_font_size).getInt(), 4);
    EXPECT_EQ(style("solo").get(), solo.get());  // kept
}

TEST_F(ContentTest, AStyleNeedsASymbolName)
{
    // g1 and g3 are named here so that their symbols exist. An empty style("g3") below then means
    // that no style was registered, not that the name is unknown.
    open("metadata::{names:[ok, g1, g3]}\n");
    struct Case {
        const char *ion;
        // The code expected from parseContainer. StyleCreator does not pass it on: a handler
        // result of 42 becomes 4. A name given as a quoted string is refused just like a missing
        // one.
        int handler;
    } cases[] = {{"{style_name:\"named\", font_size:1}", 42}, {"{font_size:1}", 42}, {"{style_name:ok}", 0}};
    for (const Case &c : cases) {
        StreamParser parser(m_book.get(), textStream(c.ion));
        // Steps onto the struct, which parseContainer then feeds to the handler.
        ASSERT_EQ(parser.next(), 0);
        handler_StyleStruct handler(m_book.get());
        EXPECT_EQ(parser.parseContainer(&handler), c.handler) << c.ion;
        StyleCreator creator(m_book.get());
        EXPECT_EQ(creator.create(textStream(c.ion)), c.handler ? 4 : 0) << c.ion;
    }
    // A group fails with its failing style; the styles before it stay.
    StyleCreator creator(m_book.get());
    // The first entry registers g1, the second has no style_name and ends the group with 4, so g3
    // is not registered.
    EXPECT_EQ(creator.createStyleGroup(textStream("{a:{style_name:g1}, b:{font_size:1}, c:{style_name:g3}}")), 4);
    EXPECT_TRUE(style("ok"));
    EXPECT_TRUE(style("g1"));
    EXPECT_FALSE(style("g3"));
}

TEST_F(ContentTest, ResourcePathsMatchTheirLowerCaseForm)
{
    open("metadata::{title:\"T\"}\n");
    content()->addResourcePath("Images/A.png", 5);
    content()->addResourcePath("images/b.png", 6);
    content()->addResourcePath("images/b.png", 7);  // replaces silently
    int32_t id = 0;
    // "IMAGES/A.PNG" was not added in that spelling and is found through its lower-case form
    // "images/a.png", which leads to 5. An unknown path and a null path both give 13.
    struct Case {
        const char *path;
        int rc;
        int32_t id;
    } cases[] = {{"Images/A.png", 0, 5}, {"IMAGES/A.PNG", 0, 5}, {"images/a.png", 0, 5},
                 {"images/b.png", 0, 7}, {"Images/C.png", 13, 0}, {nullptr, 13, 0}};
    for (const Case &c : cases) {
        // Cleared for each case, so that a failed lookup can be seen to leave the id untouched.
        id = 0;
        EXPECT_EQ(content()->getResourceIdForPath(id, c.path), c.rc) << (c.path ? c.path : "null");
        EXPECT_EQ(id, c.id);
    }
    // A capitalised spelling that the string table knows is not lower-cased.
    ImmutableString known;
    // This has to follow the loop above, where the same spelling still resolves to 5. Once it is
    // interned the lookup stops at that spelling, which has no resource, and gives 13.
    m_book->getStringTable()->internString(known, "IMAGES/A.PNG", -1);
    EXPECT_EQ(content()->getResourceIdForPath(id, "IMAGES/A.PNG"), 13);
}

TEST_F(ContentTest, StoredIdsNeedAFragmentDatabase)
{
    open("metadata::{title:\"T\"}\n");
    std::vector<std::string> ids;
    // A book opened from text has no fragment database, so listing ids by type fails with 19,
    // while the symbol lookups below still work.
    EXPECT_EQ(content()->getStoredIdsOfType(kSym_section, ids), 19);
    int32_t found = 0;
    EXPECT_EQ(content()->findSymbolId(found, "no such symbol"), 13);
    EXPECT_EQ(content()->findSymbolId(found, "section"), 0);
    EXPECT_EQ(found, static_cast<int32_t>(kSym_section));
}

// A minimal live object of type section, enough to be registered and found by id; the other
// overrides return fixed codes.
class Section : public UlxObject {
public:
    Section(IDigitalBook *book, SymbolID id) : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(id, book))) {}
    SymbolID getObjectType() override { return kSym_section; }
    int getReferences(UlxObjectInfoList &) override { return 0; }
    int serialize(const SharedPtr<IIonWriter> &, bool) override { return 15; }
    int setProperty(SymbolID, const PropertyValue &) override { return 15; }
    int getProperty(SymbolID, PropertyValue &) override { return 7; }
};

TEST_F(ContentTest, StoredIdsFollowTheLiveObjects)
{
    SharedPtr<IDBStorage> db = bookDatabase(m_dir);
    notestorage_test::Properties sectionType = {{"element_type", "section"}};
    for (const char *id : {"s1", "s2"})
        ASSERT_EQ(db->putFragment(notestorage_test::fragmentOf(id, ionInt(1), sectionType)), 0);
    // A fragment of another type, which the section listing must leave out.
    ASSERT_EQ(db->putFragment(notestorage_test::fragmentOf("t1", ionInt(1), {{"element_type", "storyline"}})), 0);
    ASSERT_EQ(BookFactory::openWithStorage(m_book, db), 0);
    ISymbolTable *symbols = m_book->getSymbolTable();
    // Storage holds the sections s1 and s2. The live s1 is marked as deleted and the live s3 has
    // no fragment, so the listing must drop s1 and add s3, giving s2 and s3.
    SharedPtr<Section> deleted(new Section(m_book.get(), symbols->addSymbol("s1", -1)));
    SharedPtr<Section> created(new Section(m_book.get(), symbols->addSymbol("s3", -1)));
    ASSERT_EQ(deleted->registerObject(), 0);
    deleted->markAsDeleted();
    ASSERT_EQ(created->registerObject(), 0);

    std::vector<std::string> ids;
    ASSERT_EQ(content()->getStoredIdsOfType(kSym_section, ids), 0);
    // Sorted because the test does not depend on the order in which ids are returned.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"s2", "s3"}));
}

TEST_F(ContentTest, ObjectsAreCachedWhileHeld)
{
    // The structure named broken carries a 30-digit integer, more than 64 bits can hold; asking
    // for it below fails with 4 and leaves the result empty.
    open("structure::{ulx_id:st1, type:text, content:\"Hi\"}\n"
         "structure::{ulx_id:broken, type:text, big:123456789012345678901234567890}\n"
         "storyline::{story_name:story, content_list:[st1]}\n");
    SharedPtr<IStructure> out;
    EXPECT_EQ(content()->getStructure(out, 0), 2);
    EXPECT_FALSE(out);
    ASSERT_EQ(content()->getStructure(out, symbol("st1")), 0);
    SharedPtr<IStructure> again;
    ASSERT_EQ(content()->getStructure(again, symbol("st1")), 0);
    EXPECT_EQ(again.get(), out.get());

    // Watches the object without keeping it alive. Both strong pointers have to be released before
    // it can expire.
    boost::weak_ptr<IStructure> first = out;
    out.reset();
    again.reset();
    EXPECT_TRUE(first.expired());  // the cache does not keep it
    // An expired cache entry must lead to a new read, not to an empty result.
    ASSERT_EQ(content()->getStructure(out, symbol("st1")), 0);
    EXPECT_TRUE(out);

    SharedPtr<IStructure> failed;
    EXPECT_EQ(content()->getStructure(failed, symbol("broken")), 4);
    EXPECT_FALSE(failed);
    EXPECT_NE(content()->getStructure(failed, symbol("story")), 0);  // no structure of that id
    SharedPtr<IStoryLine> story;
    ASSERT_EQ(content()->getStoryLine(story, symbol("story")), 0);
    EXPECT_TRUE(story);
}

TEST_F(ContentTest, TheLastTwoTextBlocksAreKept)
{
    open("content::{name:b1, content_list:[\"a\"]}\ncontent::{name:b2, content_list:[\"b\"]}\n"
         "content::{name:b3, content_list:[\"c\"]}\n");
    SharedPtr<__TextBlock> b1, b2, b3, later;
    ASSERT_EQ(content()->getTextBlock(b1, symbol("b1")), 0);
    ASSERT_EQ(content()->getTextBlock(later, symbol("b1")), 0);
    EXPECT_EQ(later.get(), b1.get());
    ASSERT_EQ(content()->getTextBlock(b2, symbol("b2")), 0);
    ASSERT_EQ(content()->getTextBlock(b3, symbol("b3")), 0);
    // With room for two blocks, reading b1, b2 and b3 leaves b2 and b3 in place, so b2 comes back
    // as the same object.
    ASSERT_EQ(content()->getTextBlock(later, symbol("b2")), 0);
    EXPECT_EQ(later.get(), b2.get());
    // b1 still holds the old block, so its address cannot be reused, and a different pointer
    // proves a second read.
    ASSERT_EQ(content()->getTextBlock(later, symbol("b1")), 0);
    EXPECT_NE(later.get(), b1.get());  // pushed out, read again
    EXPECT_EQ(content()->getTextBlock(later, 0), 2);
    // Symbol 0 would give 2, as in the check above, so an unknown b9 is replaced by a nonzero id
    // that has no block, which gives 13.
    EXPECT_EQ(content()->getTextBlock(later, symbol("b9") ? symbol("b9") : 12345), 13);
}

TEST_F(ContentTest, TheObjectManagerComesBeforeTheStorage)
{
    SharedPtr<IDBStorage> db = bookDatabase(m_dir);
    ASSERT_EQ(BookFactory::openWithStorage(m_book, db), 0);
    SymbolID id = m_book->getSymbolTable()->addSymbol("fresh", -1);
    // This object is registered but not written to the database, so only the object manager can
    // supply it.
    SharedPtr<Structure> made(new Structure(m_book.get(), id));
    ASSERT_EQ(made->registerObject(), 0);
    SharedPtr<IStructure> out;
    ASSERT_EQ(content()->getStructure(out, id), 0);
    EXPECT_EQ(out.get(), static_cast<IStructure *>(made.get()));

    // Another kind under the id: found, but not a structure.
    SymbolID other = m_book->getSymbolTable()->addSymbol("sec", -1);
    SharedPtr<Section> section(new Section(m_book.get(), other));
    ASSERT_EQ(section->registerObject(), 0);
    // Still holds the structure from the first lookup, so it is emptied to make the check below
    // speak for this call alone.
    out.reset();
    EXPECT_EQ(content()->getStructure(out, other), 0);
    EXPECT_FALSE(out);
}

TEST(ReadingOrderListTest, OneDefaultOrderForConcurrentCallers)
{
    for (int round = 0; round < 20; ++round) {
        // No book and no storage are needed: the content starts without orders, and asking for the
        // default creates one.
        BookContent content(nullptr, SharedPtr<IBookStorage>());
        std::atomic<int> ready(0);
        std::vector<SharedPtr<IReadingOrder>> got(6);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < got.size(); ++t) {
            // t is captured by value because the loop goes on changing it. Each thread writes only
            // its own slot of got, so the vector needs no lock.
            threads.emplace_back([&, t] {
                // Every thread counts itself in and then spins until all six have arrived, so that
                // the first calls overlap as closely as possible.
                ++ready;
                while (ready < static_cast<int>(got.size())) std::this_thread::yield();
                content.getDefaultReadingOrder(got[t]);
            });
        }
        for (std::thread &t : threads) t.join();
        ASSERT_EQ(content.readingOrderCount(), 1u);
        for (auto &order : got) EXPECT_EQ(order.get(), got[0].get());
    }
}

TEST(ReadingOrderListTest, TheDefaultIsNamedDefaultOrTheFirst)
{
    BookContent content(nullptr, SharedPtr<IBookStorage>());
    content.addReadingOrder(400, ImmutableString(), SectionIdVector{1});
    content.addReadingOrder(401, ImmutableString(), SectionIdVector{2});
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(content.getDefaultReadingOrder(order), 0);
    EXPECT_EQ(order->getFirstSection(), 1);
    // With only 400 and 401 the first one added wins, giving section 1. An order named default
    // takes over even though it is added last, giving section 3, so the earlier answer must not be
    // remembered.
    content.addReadingOrder(kSym_default, ImmutableString(), SectionIdVector{3});
    ASSERT_EQ(content.getDefaultReadingOrder(order), 0);
    EXPECT_EQ(order->getFirstSection(), 3);
    // Three were added, so asking for the default created no further one.
    EXPECT_EQ(content.readingOrderCount(), 3u);
}

}  // namespace

namespace {

// Threads that ask a fresh book for its content at once all find the reading orders: none is
// handed the content while another still loads the document data.
TEST_F(ContentTest, ContentAskedOnSeveralThreadsHasItsReadingOrders)
{
    for (int round = 0; round < 20; ++round) {
        // Each round needs a book whose content nobody has asked for yet, since only the first
        // request can race with the loading.
        m_book.reset();
        open("section::{section_name:s1}\nsection::{section_name:s2}\n"
             "document_data::{reading_orders:[{reading_order_name:default, sections:[s1, s2]}]}\n");
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready < 6) std::this_thread::yield();
                SharedPtr<IBookContent> content;
                SharedPtr<IReadingOrder> order;
                // The codes and pointers are tested before use. A thread that got the content too
                // early would find no order, or one without both sections s1 and s2.
                if (m_book->getBookContent(content) != 0 || !content || content->getDefaultReadingOrder(order) != 0 ||
                    !order || order->getSectionCount() != 2)
                    ++wrong;
            });
        for (std::thread &t : threads) t.join();
        // Threads only count their failures; the assertion runs here after the joins, where it can
        // end the test.
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}

}  // namespace
