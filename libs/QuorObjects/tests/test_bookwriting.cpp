/*
 * Tests how an editable book is saved to its database, written out as a text book, cleared of
 * unreachable fragments, and saved from several threads or through a SaveStream. Tests build pages
 * with makePage, store them, and mostly reopen the book so that the checks read the database
 * instead of memory. The fixtures build on each other: BookWritingTest owns database and book,
 * GarbageCollectionTest starts from a committed book with a stray fragment, ManySectionsTest grows
 * a book, and SaveStreamTest adds streams. Closing lets go of the book before its database, and
 * both go before BookFactory stops.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "FileSystemUtils.h"
#include "BookMetadata.h"
#include "DigitalBook.h"
#include "DocSection.h"
#include "IBookStorage.h"
#include "IDBStorage.h"
#include "IReadingOrder.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "StoryLine.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "ion_alloc.h"

using namespace quorsdk;

namespace {

std::string textOf(const SharedUnicodeBuf &range)
{
    // Copies by the range's length, relying on no terminator; a range without data gives an empty
    // string.
    const unsigned char *p = range.data();
    return p ? std::string(reinterpret_cast<const char *>(p), range.getLength()) : std::string();
}

// A section whose storyline fails to write: the write stops half-way.
class FailingSection : public DocSection {
public:
    using DocSection::DocSection;
    // Fails without touching the writer. All else is inherited, so the object registers like any
    // section and the save meets the failure only when it comes to serialise it.
    int serialize(const SharedPtr<IIonWriter> &, bool) override { return 20; }
};

class BookWritingTest : public testing::Test {
protected:
    // The objects of one section: its storyline holds one text structure.
    struct Page {
        SharedPtr<DocSection> section;
        SharedPtr<StoryLine> story;
        SharedPtr<Structure> text;
        // Kept as text because symbol ids belong to the table of one opened book. After a reopen,
        // symbol() turns the name into the id of the new book, and the pointers above still refer
        // to objects of the old one.
        std::string sectionName, storyName, textName;
    };

    void SetUp() override
    {
        BookFactory::initialize();
        open();
    }
    void TearDown() override
    {
        close();
        BookFactory::terminate();
    }
    void open()
    {
        // Opens the database in m_dir, so a second call finds what the first one saved. An ASSERT
        // that fails here leaves only this helper, not the test, and m_content then stays null.
        m_db = book_test::bookDatabase(m_dir);
        ASSERT_TRUE(m_db);
        ASSERT_EQ(BookFactory::openWithStorage(m_book, m_db), 0);
        SharedPtr<IBookContent> content;
        ASSERT_EQ(m_book->getBookContent(content), 0);
        // A borrowed pointer: the local shared pointer ends with this function, so the content
        // lives only as long as the book holds it. That is why close() clears m_content before it
        // lets the book go.
        m_content = static_cast<BookContent *>(content.get());
    }
    void close()
    {
        m_content = nullptr;
        m_book.reset();
        m_db.reset();
    }
    void reopen()
    {
        // Anything not saved is lost here, which is the point: what a test reads afterwards must
        // have reached the database.
        close();
        open();
    }
    DigitalBook &book() { return static_cast<DigitalBook &>(*m_book); }
    SharedPtr<ObjectManager> manager()
    {
        SharedPtr<ObjectManager> out;
        EXPECT_EQ(m_book->getObjectManager(out), 0);
        return out;
    }
    SymbolID newId(std::string &name)
    {
        SharedPtr<IObjectFactory> factory;
        m_book->getObjectFactory(factory);
        SharedPtr<IUlxId> id;
        factory->generateId(id);
        SymbolID value = 0;
        id->getValue(value);
        // The caller gets both forms of the id: the number for building objects now, the name for
        // finding them after a reopen.
        name = id->toString();
        return value;
    }
    // Names of a database book become symbols as its objects are read: added here.
    SymbolID symbol(const std::string &name) { return m_book->getSymbolTable()->addSymbol(name.c_str(), -1); }
    bool stored(const std::string &name)
    {
        // Asks the database directly, past the book's objects, so an object that is only
        // registered in memory does not count as stored.
        SharedPtr<IFragment> fragment;
        return m_db->getFragment(name.c_str(), fragment) == 0 && fragment;
    }
    SharedPtr<IReadingOrder> readingOrder()
    {
        SharedPtr<IReadingOrder> order;
        EXPECT_EQ(m_content->getDefaultReadingOrder(order), 0);
        return order;
    }

    // A new page in the reading order, registered unless said otherwise.
    Page makePage(const char *text, bool inReadingOrder = true, bool failing = false)
    {
        // Builds the chain section, layout, storyline, text structure. The storyline holds its
        // text as a child, but the layout only names the storyline by symbol, so the storyline is
        // looked up by that name when the page is read. With failing set, the section is one whose
        // serialising answers 20.
        Page page;
        SymbolID textId = newId(page.textName);
        page.text = SharedPtr<Structure>(new Structure(m_book.get(), textId));
        page.text->getPropertyList()->setProperty(kSym_type, PropertyValue::initSymbol(kSym_text), false);
        page.text->addText(static_cast<int32_t>(std::strlen(text)), text);
        page.story = SharedPtr<StoryLine>(new StoryLine(m_book.get(), newId(page.storyName)));
        page.story->getStructure()->appendChild(page.text);
        SymbolID sectionId = newId(page.sectionName);
        if (failing)
            page.section.reset(new FailingSection(m_book.get(), sectionId));
        else
            page.section.reset(new DocSection(m_book.get(), sectionId));
        SharedPtr<IConditionalLayout> layout(new LayoutImpl(m_book.get()));
        layout->getProperties()->setProperty(kSym_story_name, PropertyValue::initSymbol(symbol(page.storyName)), false);
        page.section->addPageTemplate(layout);
        // -1 appends, so pages stand in the reading order in the order they are made. This changes
        // the reading order in memory; it reaches the database with the next save.
        if (inReadingOrder) readingOrder()->insertSection(static_cast<int32_t>(sectionId), -1);
        // Registering puts the objects into the object manager, where a save finds them. A page
        // accounts for three entries there.
        EXPECT_EQ(page.section->registerObject(), 0);
        EXPECT_EQ(page.story->registerObject(), 0);
        EXPECT_EQ(page.text->registerObject(), 0);
        return page;
    }
    // The text of the first structure of the section's storyline, as the book reads it now.
    std::string pageText(const std::string &sectionName)
    {
        // Follows the section's first template to the storyline and on to its single child. A
        // broken link gives a text in angle brackets instead of a failed assertion, so the
        // comparison in the test shows where the chain ended, and several threads can call this at
        // once.
        SharedPtr<IDocSection> section;
        if (m_content->getSection(section, symbol(sectionName)) != 0 || !section) return "<no section>";
        if (section->getPageTemplates().empty()) return "<no template>";
        PropertyValue story = section->getPageTemplates()[0]->getProperties()->getProperty(kSym_story_name);
        SharedPtr<IStoryLine> line;
        if (m_content->getStoryLine(line, static_cast<SymbolID>(story.getPayload())) != 0 || !line) return "<no story>";
        StructureVector &children = line->getStructure()->getChildren();
        if (children.size() != 1) return "<children: " + std::to_string(children.size()) + ">";
        ParagraphVector paragraphs = children[0]->getParagraphs();
        return paragraphs.empty() ? std::string() : textOf(*paragraphs[0]);
    }
    std::vector<std::string> readingOrderNames()
    {
        std::vector<std::string> names;
        SharedPtr<IReadingOrder> order = readingOrder();
        for (int32_t i = 0; i < order->getSectionCount(); ++i) {
            int32_t length = 0;
            const char *name = m_book->getSymbolTable()->getSymbolName(order->getSectionAt(i), &length);
            // A section id without a name shows up as a question mark instead of stopping the
            // walk.
            names.push_back(name ? std::string(name, length) : "?");
        }
        return names;
    }
    // A resource named by a new id whose location is a resource file of the database.
    SharedPtr<Resource> makeResource(const std::string &bytes, std::string &name, const char *idName = nullptr,
                                     std::string *mediaName = nullptr)
    {
        // Two ids are in play: the resource's own, which a test may choose through idName, and a
        // generated one for the media file. The location property ties them together by holding
        // the media name as a string.
        SymbolID id = idName ? m_book->getSymbolTable()->addSymbol(idName, -1) : newId(name);
        if (idName) name = idName;
        std::string media;
        newId(media);
        if (mediaName) *mediaName = media;
        SharedPtr<IBookStorage> storage;
        m_book->getBookStorage(storage);
        SharedPtr<__ISimpleIStream> content(
            new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
        // The bytes go into the storage at once, while the resource object itself is stored only
        // after a test registers it and saves.
        EXPECT_EQ(storage->insertResource(content, media.c_str()), 0);
        SharedPtr<Resource> resource(new Resource(id, __PropertyList::create(m_book.get()), m_book.get()));
        resource->setProperty(kSym_location, PropertyValue::makeString(m_book->getStringTable(), media.c_str(), -1));
        return resource;
    }
    void setCover(const std::string &name)
    {
        SharedPtr<ICategorisedMetadata> title;
        ASSERT_EQ(m_book->getCategorisedMetadata("ovello_title_metadata", title), 0);
        SharedPtr<__Metadatum> record(new __Metadatum());
        m_book->getStringTable()->internString(record->key, "cover_image", -1);
        // The cover is named by a string, not by a symbol, so nothing in the pages refers to it.
        // Garbage collection has to take it from the metadata.
        record->value = PropertyValue::makeString(m_book->getStringTable(), name.c_str(), -1);
        CategorisedMetadatumVector entries;
        entries.push_back(SharedPtr<CategorisedMetadatum>(new CategorisedMetadatum(record)));
        ASSERT_EQ(title->setMetadata("cover_image", entries), 0);
    }

    // Declared first and so destroyed last, after the database and the book that have files open
    // in it.
    folimor_test::TempDir m_dir{"folimor-writing"};
    SharedPtr<IDBStorage> m_db;
    SharedPtr<IDigitalBook> m_book;
    BookContent *m_content = nullptr;
};

// ---- writing to the database

TEST_F(BookWritingTest, CommittedObjectsReadBackAfterReopening)
{
    Page page = makePage("Hello");
    ASSERT_EQ(m_book->commit(true), 0);
    // A commit leaves no objects in the manager, unlike the flush in the next test.
    EXPECT_EQ(manager()->size(), 0u);
    EXPECT_TRUE(m_book->isClean());

    reopen();
    EXPECT_EQ(readingOrderNames(), std::vector<std::string>{page.sectionName});
    EXPECT_EQ(pageText(page.sectionName), "Hello");
    SharedPtr<IStructure> text;
    ASSERT_EQ(m_content->getStructure(text, symbol(page.textName)), 0);
    EXPECT_EQ(text->getType(), kSym_text);
}

TEST_F(BookWritingTest, FlushWritesTextFragmentsAndKeepsTheObjectsClean)
{
    Page page = makePage("Flushed");
    ASSERT_EQ(m_book->flush(false), 0);
    // The three objects of the page stay registered after a flush, but clean, so they can be
    // changed and saved again without being read anew.
    EXPECT_EQ(manager()->size(), 3u);
    EXPECT_TRUE(page.section->isClean());
    EXPECT_TRUE(page.story->isClean());
    EXPECT_TRUE(page.text->isClean());
    EXPECT_TRUE(m_book->isClean());
    // The storyline's fragment names its structure, so the database can follow it.
    std::vector<std::string> closure;
    ASSERT_EQ(m_db->getDependencies(page.sectionName.c_str(), kRelationChild, closure), 0);
    std::set<std::string> reached(closure.begin(), closure.end());
    EXPECT_TRUE(reached.count(page.storyName));
    EXPECT_TRUE(reached.count(page.textName));

    reopen();
    EXPECT_EQ(readingOrderNames(), std::vector<std::string>{page.sectionName});
    EXPECT_EQ(pageText(page.sectionName), "Flushed");
}

TEST_F(BookWritingTest, ADirtyObjectNoRegisteredSectionReachesIsNotWritten)
{
    Page page = makePage("Kept");
    std::string name;
    // No layout names this storyline, so the save, which starts from the registered sections, does
    // not come across it. The flush still answers 0, and the object stays dirty instead of being
    // taken for saved.
    SharedPtr<StoryLine> loose(new StoryLine(m_book.get(), newId(name)));
    ASSERT_EQ(loose->registerObject(), 0);
    ASSERT_EQ(m_book->flush(true), 0);
    EXPECT_TRUE(stored(page.storyName));
    EXPECT_FALSE(stored(name));
    EXPECT_TRUE(loose->isDirty());
}

TEST_F(BookWritingTest, AFailedWriteLeavesTheDatabaseAndTheObjectsAsTheyWere)
{
    Page page = makePage("Before");
    ASSERT_EQ(m_book->commit(true), 0);
    reopen();

    // The changed text would be written before the failures below.
    SharedPtr<IStructure> text;
    ASSERT_EQ(m_content->getStructure(text, symbol(page.textName)), 0);
    text->removeTextElements();
    text->addText(5, "After");
    ASSERT_EQ(text->registerObject(), 0);
    SharedPtr<IDocSection> section;
    ASSERT_EQ(m_content->getSection(section, symbol(page.sectionName)), 0);
    // The section itself is unchanged. It is registered because a save writes only what a
    // registered section reaches; without it the new text would be passed over and the last commit
    // could not store it.
    ASSERT_EQ(section->registerObject(), 0);

    struct Case {
        const char *what;
        bool failingSection;
        const char *deletedName;  // an object whose deletion the database refuses
    };
    const Case cases[] = {
        {"a section that cannot be written", true, nullptr},
        {"an object named like the database", false, "book"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Page extra;
        SharedPtr<Resource> doomed;
        // This page enters the reading order and the manager, so the save must also deal with its
        // storyline and text, neither of which may be left in the database.
        if (c.failingSection) extra = makePage("Never", true, true);
        if (c.deletedName) {
            std::string name;
            doomed = makeResource("x", name, c.deletedName);
            // The name is the database's own, and it refuses to delete a fragment called that. The
            // failure comes from the storage this time, not from serialising.
            ASSERT_EQ(m_book->markDeleted(doomed, false), 0);
        }
        // Tried twice on purpose: a failed flush must leave the changes in a state where a commit
        // meets them again, fails in the same way and still leaves the text dirty.
        EXPECT_NE(m_book->flush(true), 0);
        EXPECT_NE(m_book->commit(true), 0);
        EXPECT_TRUE(text->isDirty());
        EXPECT_FALSE(m_book->isClean());
        EXPECT_TRUE(stored(page.sectionName));
        if (c.failingSection) {
            EXPECT_FALSE(stored(extra.storyName));
            // Takes the failing page back out by hand, so that the next case fails for its own
            // reason and the commit after the loop can succeed.
            readingOrder()->removeSection(symbol(extra.sectionName));
            extra.section->unregisterObject();
            extra.story->unregisterObject();
            extra.text->unregisterObject();
        }
        if (doomed) doomed->unregisterObject();
    }
    // Nothing of the failed attempts landed: the old text and reading order are read back.
    SharedPtr<IDigitalBook> other;
    // A second handle on the same folder sees what is in the database, not the changes still
    // waiting in m_book.
    SharedPtr<IDBStorage> second = book_test::bookDatabase(m_dir);
    ASSERT_EQ(BookFactory::openWithStorage(other, second), 0);
    SharedPtr<IBookContent> otherContent;
    ASSERT_EQ(other->getBookContent(otherContent), 0);
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(otherContent->getDefaultReadingOrder(order), 0);
    EXPECT_EQ(order->getSectionCount(), 1);
    SharedPtr<IStructure> old;
    ASSERT_EQ(otherContent->getStructure(old, other->getSymbolTable()->addSymbol(page.textName.c_str(), -1)), 0);
    ASSERT_EQ(old->getParagraphs().size(), 1u);
    EXPECT_EQ(textOf(*old->getParagraphs()[0]), "Before");
    other.reset();
    second.reset();

    // Once the obstacles are gone the same objects are written.
    ASSERT_EQ(m_book->commit(true), 0);
    reopen();
    EXPECT_EQ(pageText(page.sectionName), "After");
}

TEST_F(BookWritingTest, ANavigationThatCannotBeReadIsNotOverwritten)
{
    // The outer list is never closed, so the entity cannot be read. Saving the book must leave
    // these bytes exactly as they are instead of replacing them with an empty navigation.
    book_test::putFragment(m_db, "book_navigation", "book_navigation::[{nav_containers:[missing]}");
    reopen();
    makePage("Page");
    ASSERT_EQ(m_book->flush(true), 0);
    SharedPtr<IFragment> navigation;
    ASSERT_EQ(m_db->getFragment("book_navigation", navigation), 0);
    EXPECT_EQ(notestorage_test::bytesOf(navigation), "book_navigation::[{nav_containers:[missing]}");
}

TEST_F(BookWritingTest, EditTransactions)
{
    ASSERT_EQ(m_book->beginTransaction(), 0);
    Page dropped = makePage("Dropped");
    // The flush writes inside the edit transaction, so the rollback takes the page out of the
    // database again.
    ASSERT_EQ(m_book->flush(true), 0);
    ASSERT_EQ(m_book->rollback(), 0);
    EXPECT_FALSE(stored(dropped.sectionName));

    // The rollback undid the database only. The section is still in the reading order in memory
    // and its objects are still registered, so both are cleared before the next page is made.
    readingOrder()->removeSection(symbol(dropped.sectionName));
    m_book->purgeObjects(0);
    ASSERT_EQ(m_book->beginTransaction(), 0);
    Page kept = makePage("Kept");
    ASSERT_EQ(m_book->flush(true), 0);
    ASSERT_EQ(m_book->commit(true), 0);
    EXPECT_FALSE(book().isInTransaction());
    reopen();
    EXPECT_EQ(readingOrderNames(), std::vector<std::string>{kept.sectionName});
    EXPECT_EQ(pageText(kept.sectionName), "Kept");
}

// Two threads committing an open edit transaction at once: one of them merges it, the other
// finds it merged; both succeed and the page is stored once.
TEST_F(BookWritingTest, CommitsOnTwoThreadsAtOnceMergeTheEditTransactionOnce)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_book->beginTransaction(), 0);
        Page page = makePage(("Edited " + std::to_string(round)).c_str());
        ASSERT_EQ(m_book->flush(true), 0);
        // Each thread counts down and then spins until the other has done so too, which brings
        // both commits as close together as possible.
        std::atomic<int> waiting{2};
        // Each thread writes only its own slot, and the slots are read after the joins, so they
        // need no lock.
        int answers[2] = {-1, -1};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                answers[i] = m_book->commit(true);
            });
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(answers[0], 0);
        EXPECT_EQ(answers[1], 0);
        EXPECT_FALSE(book().isInTransaction());
        EXPECT_TRUE(stored(page.sectionName));
    }
    reopen();
    // One page per round: a page merged twice or lost would make this differ from 8.
    EXPECT_EQ(readingOrderNames().size(), 8u);
}

// Edit transactions begun and rolled back on one thread while another commits pages: each
// commit is whole on either side of them, so no page goes into a transaction that is then
// rolled back.
TEST_F(BookWritingTest, EditTransactionsOnOneThreadAndCommitsOnAnotherKeepEveryPage)
{
    std::atomic<bool> committing{true};
    std::atomic<int> begun{0}, failures{0};
    // Runs without pause until the flag falls, and each pass ends with a rollback. Failures are
    // only counted here and checked on the main thread after the join.
    std::thread edits([&] {
        while (committing.load()) {
            if (m_book->beginTransaction() != 0) ++failures;
            ++begun;
            if (m_book->rollback() != 0) ++failures;
        }
    });
    std::vector<Page> pages;
    for (int round = 0; round < 24; ++round) {
        // Each commit meets at least one edit transaction begun since the one before.
        const int before = begun.load();
        while (begun.load() == before) std::this_thread::yield();
        pages.push_back(makePage(("Page " + std::to_string(round)).c_str()));
        EXPECT_EQ(m_book->commit(true), 0) << round;
    }
    committing = false;
    edits.join();
    EXPECT_EQ(failures.load(), 0);
    // The other thread ended with a rollback, so no transaction is open; rolling back once more
    // must still answer 0.
    ASSERT_EQ(m_book->rollback(), 0);
    reopen();
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pageText(pages[i].sectionName), "Page " + std::to_string(i)) << i;
}

TEST_F(BookWritingTest, ARecursiveDeletionKeepsWhatOtherPagesUse)
{
    // The logo is used by both pages, the photo only by an image in the first page's storyline.
    // Deleting the first page with its references must take the photo and leave the logo.
    Page first = makePage("One");
    Page second = makePage("Two");
    std::string logoName, photoName, imageName;
    SharedPtr<Resource> logo = makeResource("LOGO", logoName);
    SharedPtr<Resource> photo = makeResource("PHOTO", photoName);
    first.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(logoName)), false);
    second.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(logoName)), false);
    SharedPtr<Structure> image(new Structure(m_book.get(), newId(imageName)));
    image->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(photoName)), false);
    first.story->getStructure()->appendChild(image);
    for (const SharedPtr<UlxObject> &object : {SharedPtr<UlxObject>(logo), SharedPtr<UlxObject>(photo), SharedPtr<UlxObject>(image)})
        ASSERT_EQ(object->registerObject(), 0);
    ASSERT_EQ(m_book->commit(true), 0);
    reopen();

    SharedPtr<IUlxObject> section;
    ASSERT_EQ(book().getObject(section, UlxObjectInfo(symbol(first.sectionName), kSym_section)), 0);
    // With true the deletion follows the section's references. The reading order is not among
    // them, so the next line takes the section out of it by hand.
    ASSERT_EQ(m_book->markDeleted(section, true), 0);
    readingOrder()->removeSection(symbol(first.sectionName));
    ASSERT_EQ(m_book->commit(true), 0);
    for (const std::string &name : {first.sectionName, first.storyName, first.textName, imageName, photoName})
        EXPECT_FALSE(stored(name)) << name;
    for (const std::string &name : {logoName, second.sectionName, second.storyName, second.textName})
        EXPECT_TRUE(stored(name)) << name;
}

TEST_F(BookWritingTest, ReferenceWalkEndsOnCyclesAndLongChains)
{
    // A chain of 20000 nested structures whose last holds the first.
    std::string name;
    // The head and 20000 links make the 20001 objects expected below, each counted once although
    // the last leads back to the first. A walk that called itself per link would need as many
    // nested calls.
    std::vector<SharedPtr<Structure>> chain;
    SharedPtr<Structure> head(new Structure(m_book.get(), newId(name)));
    chain.push_back(head);
    for (int i = 0; i < 20000; ++i) {
        SharedPtr<Structure> next(new Structure(m_book.get(), newId(name)));
        chain.back()->appendChild(next);
        ASSERT_EQ(next->registerObject(), 0);
        chain.push_back(next);
    }
    // Closes the ring. Structures that own each other in a circle are not freed by reference
    // counting alone, so the links have to be cut by hand at the end.
    chain.back()->appendChild(head);
    ASSERT_EQ(head->registerObject(), 0);
    VisitedObjectMap visited;
    SharedPtr<UlxObjectInfo> root;
    ASSERT_EQ(head->getObjectInfo(root), 0);
    ASSERT_EQ(book().collectReferences(visited, root), 0);
    EXPECT_EQ(visited.size(), 20001u);
    EXPECT_EQ(root->references.size(), 1u);
    // Taken apart link by link, so that no release runs 20000 deep.
    for (const SharedPtr<Structure> &s : chain) s->removeAllChildren();

    // A missing object is logged and the walk goes on.
    quorsdk_test::LogCapture log;
    VisitedObjectMap single;
    SharedPtr<UlxObjectInfo> missing(new UlxObjectInfo(m_book->getSymbolTable()->addSymbol("nowhere", -1), kSym_storyline));
    EXPECT_EQ(book().collectReferences(single, missing), 0);
    EXPECT_TRUE(log.has("ERROR::Object not found:[storyline]-[nowhere]\r"));
}

TEST_F(BookWritingTest, RelocatedBookWritesIntoTheCopy)
{
    Page page = makePage("Moved");
    ASSERT_EQ(m_book->commit(true), 0);
    folimor_test::TempDir other{"folimor-relocated"};
    SharedPtr<IDBStorage> target = book_test::bookDatabase(other);
    // Copies the book into the target and turns later saves to it: the copy ends with both pages,
    // the original with the first only.
    ASSERT_EQ(m_book->relocateDatabase(target), 0);
    Page more = makePage("More");
    ASSERT_EQ(m_book->commit(true), 0);

    SharedPtr<IDigitalBook> moved;
    SharedPtr<IDBStorage> reopened = book_test::bookDatabase(other);
    ASSERT_EQ(BookFactory::openWithStorage(moved, reopened), 0);
    SharedPtr<IBookContent> content;
    ASSERT_EQ(moved->getBookContent(content), 0);
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(content->getDefaultReadingOrder(order), 0);
    EXPECT_EQ(order->getSectionCount(), 2);
    moved.reset();

    // The original keeps what it had before the move.
    reopen();
    EXPECT_EQ(readingOrderNames(), std::vector<std::string>{page.sectionName});
    EXPECT_NE(more.sectionName, page.sectionName);
}

// ---- the text form

TEST_F(BookWritingTest, SerializedBookOpensAsATextBook)
{
    Page first = makePage("First page");
    Page second = makePage("Second page");
    std::string imageName, copyName;
    SharedPtr<Resource> image = makeResource("PNGDATA", imageName);
    // A second resource at the same location is copied once.
    SharedPtr<Resource> copy(new Resource(newId(copyName), __PropertyList::create(m_book.get()), m_book.get()));
    PropertyValue location;
    image->getProperty(kSym_location, location);
    // Both resources now have the same location. The first page uses one and the second page the
    // other, so serialising meets both.
    copy->setProperty(kSym_location, location);
    first.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(imageName)), false);
    second.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(copyName)), false);
    ASSERT_EQ(image->registerObject(), 0);
    ASSERT_EQ(copy->registerObject(), 0);
    ASSERT_EQ(m_book->commit(true), 0);
    // Everything is read from the database from here on.
    reopen();
    SharedPtr<IUlxObject> held;
    ASSERT_EQ(book().getObject(held, UlxObjectInfo(symbol(imageName), kSym_external_resource)), 0);
    image = boost::dynamic_pointer_cast<Resource>(held);
    ASSERT_TRUE(image);
    std::string originalLocation = image->getLocation();

    folimor_test::TempDir out{"folimor-serialized"};
    std::string path = out.file("book.ion");
    // The counters are running totals, so only their growth during serialize is compared.
    const long fileSyncs = FileSystemUtils::fileSyncs(), folderSyncs = FileSystemUtils::folderSyncs();
    ASSERT_EQ(m_book->serialize(path.c_str(), true), 0);
    // The copied resource's and the book file's bytes, then the resource folder's and the
    // book's folder's entries, are on the disk once serialize answers.
    EXPECT_EQ(FileSystemUtils::fileSyncs() - fileSyncs, 2);
    EXPECT_EQ(FileSystemUtils::folderSyncs() - folderSyncs, 2);
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(out.file("resource")),
                            boost::filesystem::directory_iterator()),
              1);
    // The text book names its copied file by a new path, but the live resource must come out with
    // its database location unchanged, and the book must still be clean.
    EXPECT_EQ(std::string(image->getLocation()), originalLocation);
    EXPECT_TRUE(m_book->isClean());
    // The copied file takes its name from the resource met first; none is made under the second
    // one's name.
    EXPECT_EQ(folimor_test::TempDir::read(out.file("resource/" + imageName)), "PNGDATA");
    EXPECT_FALSE(boost::filesystem::exists(out.file("resource/" + copyName)));

    SharedPtr<IDigitalBook> text;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), text), 0);
    SharedPtr<IBookContent> content;
    ASSERT_EQ(text->getBookContent(content), 0);
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(content->getDefaultReadingOrder(order), 0);
    ASSERT_EQ(order->getSectionCount(), 2);
    ISymbolTable *symbols = text->getSymbolTable();
    const std::string names[] = {first.sectionName, second.sectionName};
    const char *texts[] = {"First page", "Second page"};
    for (int i = 0; i < 2; ++i) {
        int32_t length = 0;
        const char *name = symbols->getSymbolName(order->getSectionAt(i), &length);
        ASSERT_TRUE(name);
        EXPECT_EQ(std::string(name, length), names[i]);
        SharedPtr<IDocSection> section;
        ASSERT_EQ(content->getSection(section, order->getSectionAt(i)), 0);
        PropertyValue story = section->getPageTemplates()[0]->getProperties()->getProperty(kSym_story_name);
        SharedPtr<IStoryLine> line;
        ASSERT_EQ(content->getStoryLine(line, static_cast<SymbolID>(story.getPayload())), 0);
        ASSERT_EQ(line->getStructure()->getChildren().size(), 1u);
        ParagraphVector paragraphs = line->getStructure()->getChildren()[0]->getParagraphs();
        ASSERT_EQ(paragraphs.size(), 1u);
        EXPECT_EQ(textOf(*paragraphs[0]), texts[i]);
    }
    // Both resources name the one copied file, relative to the book.
    for (const std::string &name : {imageName, copyName}) {
        SharedPtr<IResource> resource;
        ASSERT_EQ(content->lookupResource(resource, symbols->findSymbol(name.c_str(), -1)), 0) << name;
        // The location is written with a backslash whatever the platform, and the second resource
        // points to the first one's file.
        EXPECT_EQ(std::string(resource->getLocation()), "resource\\" + imageName);
        ASSERT_EQ(resource->getDataSize(), 7);
        EXPECT_EQ(std::memcmp(resource->getData(), "PNGDATA", 7), 0);
    }
}

TEST_F(BookWritingTest, AnEmptyResourceFileIsStoredAndSerializedAsAnEmptyFile)
{
    Page page = makePage("Page");
    std::string name;
    SharedPtr<Resource> empty = makeResource("", name);
    SharedPtr<__ISimpleIStream> stored;
    ASSERT_EQ(empty->getContentStream(stored), 0);
    // An empty file is a stream of size 0, not a missing one; the same difference is checked below
    // on the serialised file.
    EXPECT_EQ(stored->getSize(), 0);
    page.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(name)), false);
    ASSERT_EQ(empty->registerObject(), 0);
    ASSERT_EQ(m_book->commit(true), 0);

    folimor_test::TempDir out{"folimor-serialized"};
    std::string path = out.file("book.ion");
    ASSERT_EQ(m_book->serialize(path.c_str(), true), 0);
    ASSERT_TRUE(boost::filesystem::exists(out.file("resource/" + name)));
    EXPECT_EQ(boost::filesystem::file_size(out.file("resource/" + name)), 0u);
}

TEST_F(BookWritingTest, SerializeCopiesOnlyResourcesWithPlainNames)
{
    folimor_test::TempDir out{"folimor-serialized"};
    // Each id is a name that would not stay a plain file inside the resource folder: a separator
    // of either kind, a parent step, or a drive prefix. From sub/resource, for instance, ..\..\x
    // would lead to x directly in the output folder, and the check for that file below would find
    // it.
    const char *hostile[] = {"..\\..\\x", "../x", "a/b", "..", "c:x"};
    for (const char *id : hostile) {
        SCOPED_TRACE(id);
        Page page = makePage("Page");
        std::string name;
        SharedPtr<Resource> resource = makeResource("DATA", name, id);
        page.text->getPropertyList()->setProperty(kSym_resource_name, PropertyValue::initSymbol(symbol(name)), false);
        ASSERT_EQ(resource->registerObject(), 0);
        PropertyValue before;
        resource->getProperty(kSym_location, before);

        quorsdk_test::LogCapture log;
        std::string path = out.file("sub/book.ion");
        boost::filesystem::create_directories(out.file("sub"));
        // The refusal comes before the book file exists, and the location property must have its
        // former value again, down to the payload.
        EXPECT_EQ(m_book->serialize(path.c_str(), true), 12);
        EXPECT_TRUE(log.has(std::string("ERROR::DigitalBook::serialize Resource id [") + id + "] is not a plain file name\r"));
        PropertyValue after;
        resource->getProperty(kSym_location, after);
        EXPECT_TRUE(after.isString());
        EXPECT_EQ(after.getPayload(), before.getPayload());
        EXPECT_FALSE(boost::filesystem::exists(path));
        EXPECT_FALSE(boost::filesystem::exists(out.file("x")));
        // Without copying, the book is written with the locations as they are.
        EXPECT_EQ(m_book->serialize(path.c_str(), false), 0);
        EXPECT_TRUE(boost::filesystem::exists(path));
        boost::filesystem::remove(path);
        // The page was never committed, so taking it out of the reading order and purging its
        // objects is enough to keep this id from failing the next round.
        readingOrder()->removeSection(symbol(page.sectionName));
        m_book->purgeObjects(0);
    }
    // A book file is refused.
    SharedPtr<IDigitalBook> text;
    std::string path = book_test::textBook(out, "");
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), text), 0);
    // A text book has no database behind it, so each of these calls is refused with 1.
    EXPECT_EQ(text->serialize(out.file("again.ion").c_str(), false), 1);
    EXPECT_EQ(text->flush(true), 1);
    int32_t count = -1;
    EXPECT_EQ(text->findOrphans(count), 1);
    EXPECT_EQ(text->collectGarbage({}), 1);
}

// ---- orphans and garbage collection

class GarbageCollectionTest : public BookWritingTest {
protected:
    // Two pages, a cover image no page uses, and a stray fragment, all committed; the book
    // is then opened anew.
    void SetUp() override
    {
        BookWritingTest::SetUp();
        m_first = makePage("One");
        m_second = makePage("Two");
        // Asks for the media name as well, because the file is a fragment of its own whose
        // survival is checked apart from the resource's.
        SharedPtr<Resource> cover = makeResource("COVER", m_coverName, nullptr, &m_coverMedia);
        ASSERT_EQ(cover->registerObject(), 0);
        setCover(m_coverName);
        ASSERT_EQ(m_book->commit(true), 0);
        // Put straight into the database after the commit, so no object of the book refers to it.
        book_test::putFragment(m_db, "stray", book_test::ionInt(1));
        reopen();
    }
    SharedPtr<IUlxObject> section(const Page &page)
    {
        SharedPtr<IUlxObject> out;
        EXPECT_EQ(book().getObject(out, UlxObjectInfo(symbol(page.sectionName), kSym_section)), 0);
        return out;
    }

    Page m_first, m_second;
    std::string m_coverName, m_coverMedia;
};

TEST_F(GarbageCollectionTest, OrphansAreWhatNoReadingOrderSectionReaches)
{
    quorsdk_test::LogCapture log;
    int32_t count = -1;
    // Counts from the reading order's sections only. The cover is therefore reported here,
    // although collectGarbage keeps it because the metadata names it: an orphan in this count is
    // not yet garbage.
    ASSERT_EQ(m_book->findOrphans(count), 0);
    // The cover resource, its file's fragment and the stray fragment.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(log.has("WARN::Orphan Object with id stray\r"));
    EXPECT_TRUE(log.has("WARN::Orphan Object with id " + m_coverName + "\r"));
}

TEST_F(GarbageCollectionTest, ADeletedSectionTakesItsContentWithItButNotTheCover)
{
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive);
        if (recursive) {
            // The fixture's own steps are repeated by hand. They make new pages, but m_dir stays,
            // so the second pass adds to the database the first one left.
            TearDown();
            SetUp();
        }
        ASSERT_EQ(m_book->markDeleted(section(m_first), recursive), 0);
        readingOrder()->removeSection(symbol(m_first.sectionName));
        ASSERT_EQ(m_book->commit(true), 0);
        EXPECT_FALSE(stored(m_first.sectionName));
        // Without recursion the commit deletes the section alone, and its storyline waits for the
        // garbage collection below; with recursion it is gone already.
        EXPECT_EQ(stored(m_first.storyName), !recursive);

        ASSERT_EQ(m_book->collectGarbage({}), 0);
        EXPECT_FALSE(stored(m_first.storyName));
        EXPECT_FALSE(stored(m_first.textName));
        EXPECT_FALSE(stored("stray"));
        for (const std::string &name : {m_second.sectionName, m_second.storyName, m_second.textName, m_coverName})
            EXPECT_TRUE(stored(name)) << name;
        // No page refers to these two fragments. They hold the reading orders and the cover's
        // name, from which the collection starts, so it must keep them.
        EXPECT_TRUE(stored("document_data"));
        EXPECT_TRUE(stored("book_metadata"));
        // The cover's file stays with it: its resource names it.
        EXPECT_TRUE(stored(m_coverMedia));
        SharedPtr<IUlxObject> cover;
        ASSERT_EQ(book().getObject(cover, UlxObjectInfo(symbol(m_coverName), kSym_external_resource)), 0);
        SharedPtr<__ISimpleIStream> data;
        ASSERT_EQ(dynamic_cast<IResource &>(*cover).getContentStream(data), 0);
        // The five bytes of COVER: the fragment has survived and is still readable through the
        // resource.
        EXPECT_EQ(data->getSize(), 5);
    }
}

TEST_F(GarbageCollectionTest, OnlyACleanBookIsCollected)
{
    quorsdk_test::LogCapture log;
    SharedPtr<IUlxObject> first = section(m_first);
    // Registering is enough to make the book unclean, although nothing in the section has changed.
    ASSERT_EQ(first->registerObject(), 0);
    EXPECT_EQ(m_book->collectGarbage({}), 1);
    EXPECT_TRUE(log.has("ERROR::Unable to perform garbage collection due to isClean : 0\r"));
    first->unregisterObject();
    ASSERT_EQ(m_book->beginTransaction(), 0);
    // An open edit transaction is refused as well, before anything is deleted: the stray fragment
    // is still there afterwards.
    EXPECT_EQ(m_book->collectGarbage({}), 1);
    ASSERT_EQ(m_book->rollback(), 0);
    EXPECT_TRUE(stored("stray"));
    // Extra roots are kept.
    ASSERT_EQ(m_book->collectGarbage({"stray"}), 0);
    EXPECT_TRUE(stored("stray"));
}

TEST_F(GarbageCollectionTest, EveryReadingOrderIsARoot)
{
    // A second reading order holds the second page only.
    std::vector<BYTE> entity = folimor_test::binaryIon([this](ION_WRITER *w) {
        // Writes one reading order as a struct. Field names are ids of the shared table, but
        // section and order names are strings marked ulx_id, since the fragment carries no symbol
        // table of the book. A null name writes the default order.
        auto order = [w](const std::string *name, const std::string &section) {
            ion_writer_start_container(w, tid_STRUCT);
            ion_writer_write_field_sid(w, kSym_reading_order_name);
            if (name) {
                // An annotation belongs to the next value written, so it has to come before the
                // string.
                ion_writer_add_annotation_sid(w, kSym_ulx_id);
                ION_STRING text = folimor_test::ionText(*name);
                ion_writer_write_string(w, &text);
            } else {
                ion_writer_write_symbol_sid(w, kSym_default);
            }
            ion_writer_write_field_sid(w, kSym_sections);
            ion_writer_start_container(w, tid_LIST);
            ion_writer_add_annotation_sid(w, kSym_ulx_id);
            ION_STRING text = folimor_test::ionText(section);
            ion_writer_write_string(w, &text);
            ion_writer_finish_container(w);
            ion_writer_finish_container(w);
        };
        const std::string other = "other";
        ion_writer_add_annotation_sid(w, kSym_document_data);
        ion_writer_start_container(w, tid_STRUCT);
        ion_writer_write_field_sid(w, kSym_reading_orders);
        ion_writer_start_container(w, tid_LIST);
        order(nullptr, m_first.sectionName);
        order(&other, m_second.sectionName);
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
    });
    book_test::putFragment(m_db, "document_data", std::string(entity.begin(), entity.end()));
    reopen();
    EXPECT_EQ(m_content->readingOrderCount(), 2u);
    ASSERT_EQ(m_book->collectGarbage({}), 0);
    // The second page stands only in the second reading order. If just the default order were
    // followed, its fragments would be collected with the stray one.
    for (const std::string &name : {m_first.storyName, m_second.sectionName, m_second.storyName, m_second.textName})
        EXPECT_TRUE(stored(name)) << name;
    EXPECT_FALSE(stored("stray"));

    // Written back, the book keeps both reading orders, and they keep their pages.
    ASSERT_EQ(m_book->commit(true), 0);
    reopen();
    auto orders = m_content->getReadingOrders();
    ASSERT_EQ(orders.size(), 2u);
    // The orders come back as pairs of name id and order, in the sequence they were written.
    EXPECT_EQ(orders[0].first, static_cast<int32_t>(kSym_default));
    EXPECT_EQ(orders[1].first, static_cast<int32_t>(symbol("other")));
    EXPECT_EQ(orders[1].second->getFirstSection(), static_cast<int32_t>(symbol(m_second.sectionName)));
    ASSERT_EQ(m_book->collectGarbage({}), 0);
    EXPECT_TRUE(stored(m_second.storyName));
}

TEST_F(GarbageCollectionTest, ATextFormEntityAmongBinaryOnesIsReadAndCollected)
{
    // The reading orders in the text form, the rest of the book binary: the readers the
    // binary fragments leave in the pool must not cost the text its first bytes.
    const std::string text = "document_data::{reading_orders:[{reading_order_name:default, sections:[ulx_id::\"" +
                             m_first.sectionName + "\"]}, {reading_order_name:ulx_id::\"other\", sections:[ulx_id::\"" +
                             m_second.sectionName + "\"]}]}";
    book_test::putFragment(m_db, "document_data", text);
    reopen();
    SharedPtr<IMetadata> metadata;
    // The metadata was committed in binary form, so a reader has been through binary bytes before
    // the text entity's result is checked.
    ASSERT_EQ(m_book->getMetadata(metadata), 0);
    ASSERT_EQ(m_content->documentDataLoadResult(), 0);
    ASSERT_EQ(m_content->readingOrderCount(), 2u);
    ASSERT_EQ(m_book->collectGarbage({}), 0);
    for (const std::string &name :
         {m_first.sectionName, m_first.storyName, m_second.sectionName, m_second.textName, m_coverName})
        EXPECT_TRUE(stored(name)) << name;
    EXPECT_FALSE(stored("stray"));
}

TEST_F(GarbageCollectionTest, APageSavedInTheTextFormIsReachedBesideTheBinaryOnes)
{
    Page third = makePage("Three");
    // False asks for the text form, true for binary, so the third page lies as text beside the
    // first two. The walk over references has to read both forms to find its storyline and text.
    ASSERT_EQ(m_book->commit(false), 0);
    reopen();
    int32_t count = -1;
    ASSERT_EQ(m_book->findOrphans(count), 0);
    EXPECT_EQ(count, 3);  // the cover, its file and the stray fragment
    ASSERT_EQ(m_book->collectGarbage({}), 0);
    for (const std::string &name : {m_first.textName, third.sectionName, third.storyName, third.textName})
        EXPECT_TRUE(stored(name)) << name;
    EXPECT_FALSE(stored("stray"));
}

TEST_F(GarbageCollectionTest, UnknownRootsDeleteNothing)
{
    struct Case {
        const char *fragment;
        const char *bytes;
    };
    // Each text breaks off inside an open list, so the entity cannot be read and the sections or
    // the cover it names are unknown. Collecting on a partial list of roots would delete live
    // pages, so the call must fail and leave even the stray fragment.
    const Case cases[] = {
        {"document_data", "document_data::{reading_orders:[{reading_order_name:default, sections:["},
        {"book_metadata", "book_metadata::{categorised_metadata:[{category:\"x\", metadata:[{"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fragment);
        book_test::putFragment(m_db, c.fragment, c.bytes);
        reopen();
        EXPECT_NE(m_book->collectGarbage({}), 0);
        for (const std::string &name : {m_first.sectionName, m_first.storyName, m_second.textName, m_coverName,
                                        std::string("stray")})
            EXPECT_TRUE(stored(name)) << name;
        TearDown();
        SetUp();
    }
}

TEST_F(GarbageCollectionTest, AFailedDeletionIsReportedAndTheRestIsCollected)
{
    // The database takes its own name for "every fragment": that one must stay, alone.
    book_test::putFragment(m_db, "book", book_test::ionInt(2));
    quorsdk_test::LogCapture log;
    // The refused deletion is remembered as the result, 25, but does not end the run: the stray
    // fragment is still collected.
    EXPECT_EQ(m_book->collectGarbage({}), 25);
    EXPECT_TRUE(log.has("ERROR::Fragment book has the database's name and is not deleted\r"));
    EXPECT_TRUE(stored("book"));
    EXPECT_FALSE(stored("stray"));
    for (const std::string &name : {m_first.sectionName, m_second.storyName, m_coverName})
        EXPECT_TRUE(stored(name)) << name;
}

// ---- reading a book of many sections

// What reads cost since the mark: the Ion memory blocks handed out (every Ion table, reader
// and value lives in them) and their bytes.
struct AllocationMark {
    // The counters are read as the object is made, so declaring a mark starts the measurement, and
    // the two methods give the growth since then.
    int64_t blocks = ion_allocation_blocks_made();
    int64_t bytes = ion_allocation_block_bytes();
    int64_t blocksSince() const { return ion_allocation_blocks_made() - blocks; }
    int64_t bytesSince() const { return ion_allocation_block_bytes() - bytes; }
};

class ManySectionsTest : public BookWritingTest {
protected:
    // Adds pages up to aCount, commits them and reopens the book.
    void growTo(std::size_t aCount)
    {
        // Adds only what is missing, so growTo(500) after growTo(100) makes 400 pages. Only the
        // section names are kept, since the page objects belong to the book that is about to be
        // closed.
        while (m_pages.size() < aCount) {
            const std::string text = "Page " + std::to_string(m_pages.size() + 1);
            m_pages.push_back(makePage(text.c_str()).sectionName);
        }
        ASSERT_EQ(m_book->commit(true), 0);
        reopen();
    }
    // The texts of the first aCount pages, as the book reads them.
    std::vector<std::string> texts(std::size_t aCount)
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < aCount && i < m_pages.size(); ++i) out.push_back(pageText(m_pages[i]));
        return out;
    }
    std::vector<std::string> m_pages;
};

TEST_F(ManySectionsTest, ReadingASectionCostsWhatItsFragmentsCostWhateverTheBooksSize)
{
    growTo(100);
    // The symbols of the first pages are known now: their reads below weigh the same.
    texts(100);
    AllocationMark small;
    // The second reading is the one measured. The first has already added the symbols these pages
    // need, a cost that would otherwise blur the comparison.
    std::vector<std::string> read = texts(100);
    const int64_t smallCount = small.blocksSince(), smallBytes = small.bytesSince();
    EXPECT_EQ("Page 100", read.back());

    growTo(500);
    texts(100);
    AllocationMark large;
    read = texts(100);
    const int64_t largeCount = large.blocksSince(), largeBytes = large.bytesSince();
    EXPECT_EQ("Page 100", read.back());
    // The same hundred sections in a book five times larger: no copy of the book's symbol
    // table per read.
    EXPECT_LE(largeCount, smallCount + smallCount / 10) << smallCount;
    EXPECT_LE(largeBytes, smallBytes + smallBytes / 10) << smallBytes;

    // Of these 500 pages only the first 100 have been read since the reopen, so this pass still
    // adds symbols. The pass after it reads the same pages and may cost no more.
    AllocationMark first;
    read = texts(500);
    const int64_t firstCount = first.blocksSince(), firstBytes = first.bytesSince();
    EXPECT_EQ("Page 500", read.back());
    AllocationMark second;
    EXPECT_EQ(read, texts(500));
    EXPECT_LE(second.blocksSince(), firstCount);
    EXPECT_LE(second.bytesSince(), firstBytes);
}

TEST_F(ManySectionsTest, ABookReadOnEightThreadsAtOnceAnswersAsOnOne)
{
    growTo(200);
    // Read on one thread as the reference. The reopen that follows makes the eight threads start
    // on a book that has loaded none of these pages yet.
    const std::vector<std::string> expected = texts(200);
    ASSERT_EQ("Page 200", expected.back());
    reopen();
    // Sized before the threads start, so the vector does not move while they hold references into
    // it; each thread fills its own element.
    std::vector<std::vector<std::string>> answers(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t, &answers] {
            // Each thread starts elsewhere in the book, so that the threads meet on sections.
            std::vector<std::string> &mine = answers[t];
            mine.resize(m_pages.size());
            for (std::size_t k = 0; k < m_pages.size(); ++k) {
                // Thread t starts at page 25t and wraps round: thread 7 at step 30 reads page (30
                // + 175) % 200 = 5. Eight starts of 25 pages span the 200, and each thread still
                // reads them all.
                const std::size_t i = (k + static_cast<std::size_t>(t) * 25) % m_pages.size();
                mine[i] = pageText(m_pages[i]);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(expected, answers[t]) << "thread " << t;
}

TEST_F(ManySectionsTest, ALargeSaveStoresInOrderAndAFailureHalfWayKeepsNothing)
{
    growTo(10);
    const std::string path = m_dir.file("book/book.ovlb");
    notestorage_test::RawDatabase raw(path);
    // The first trigger notes each inserted fragment in spy; the second makes the database abort
    // once spy holds 100 rows. The spy rows are written in the save's own transaction, so they
    // vanish with it when it is rolled back.
    ASSERT_EQ(raw.exec("create table spy(id);"
                       "create trigger peek after insert on fragments begin insert into spy values(new.id); end;"
                       "create trigger poison before insert on fragment_properties"
                       " when (select count(*) from spy) >= 100 begin select raise(abort, 'poison'); end;"),
              SQLITE_OK);

    // Sixty pages: 180 objects, enough for the database to be written beside the serialising.
    std::vector<Page> pages;
    for (int i = 0; i < 60; ++i) pages.push_back(makePage(("New " + std::to_string(i)).c_str()));
    // 180 objects are waiting and the abort comes after 100 inserts, so a good part of the save
    // has been written by then and must be undone.
    EXPECT_NE(m_book->commit(true), 0);
    EXPECT_FALSE(m_book->isClean());
    for (const Page &page : pages) {
        EXPECT_TRUE(page.text->isDirty());
        EXPECT_FALSE(stored(page.sectionName));
        EXPECT_FALSE(stored(page.storyName));
        EXPECT_FALSE(stored(page.textName));
    }
    // An empty spy shows that the whole transaction went, not just the insert that failed.
    EXPECT_TRUE(raw.rows("select * from spy").empty());
    EXPECT_EQ(texts(10).back(), "Page 10");

    ASSERT_EQ(raw.exec("drop trigger poison"), SQLITE_OK);
    ASSERT_EQ(m_book->commit(true), 0);
    // The objects went in the order of their ids, each once.
    std::vector<std::pair<SymbolID, std::string>> expected;
    for (const Page &page : pages)
        for (const std::string *name : {&page.sectionName, &page.storyName, &page.textName})
            expected.emplace_back(symbol(*name), *name);
    // Pairs sort by symbol id first, which gives the order the save must follow.
    std::sort(expected.begin(), expected.end());
    std::set<std::string> created;
    for (const auto &entry : expected) created.insert(entry.second);
    std::vector<std::string> order;
    // The padded row number makes textual order equal to insert order, as 000000009 sorts before
    // 000000010. It is cut off again at the bar below.
    for (const std::string &row : raw.rows("select printf('%09d', rowid) || '|' || id from spy")) {
        const std::string id = row.substr(row.find('|') + 1);
        // The save also inserts fragments that are not page objects, so only known names are
        // compared. Equal sizes below then show that none is missing or doubled.
        if (created.count(id)) order.push_back(id);
    }
    ASSERT_EQ(order.size(), expected.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], expected[i].second) << i;

    reopen();
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pageText(pages[i].sectionName), "New " + std::to_string(i));
}

// ---- saves streamed while the book is still being made

class SaveStreamTest : public ManySectionsTest {
protected:
    // Every insert into the fragments table is noted in a table of its own.
    void spy(notestorage_test::RawDatabase &raw)
    {
        ASSERT_EQ(raw.exec("create table spy(id);"
                           "create trigger peek after insert on fragments begin insert into spy values(new.id); end;"),
                  SQLITE_OK);
    }
    std::unique_ptr<DigitalBook::SaveStream> stream()
    {
        std::unique_ptr<DigitalBook::SaveStream> out;
        // The caller owns the stream. Ending it with finish keeps what was written; destroying it
        // without finish discards that.
        EXPECT_EQ(book().beginSaveStream(true, out), 0);
        EXPECT_TRUE(out);
        return out;
    }
    // The pages were stored, with their texts, once the book is opened again.
    void expectStored(const std::vector<Page> &pages, const std::string &prefix)
    {
        // Only the names of the pages are used after this point. Page i must hold the prefix
        // followed by i, and the ten older pages must have come through as well.
        reopen();
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pageText(pages[i].sectionName), prefix + std::to_string(i)) << i;
        EXPECT_EQ(texts(10).back(), "Page 10");
    }
};

TEST_F(SaveStreamTest, EachObjectIsStoredOnceAndOneChangedAfterItWasStoredAgain)
{
    growTo(10);
    notestorage_test::RawDatabase raw(m_dir.file("book/book.ovlb"));
    spy(raw);
    std::unique_ptr<DigitalBook::SaveStream> save = stream();
    std::vector<Page> pages;
    for (int i = 0; i < 60; ++i) {
        pages.push_back(makePage(("New " + std::to_string(i)).c_str()));
        // The section alone is handed over; its storyline and text go with it, as the counts below
        // show.
        ASSERT_EQ(save->write(pages.back().section), 0) << i;
    }
    // Page 7's storyline gets another text after it was stored; page 8's text is made anew
    // with no mark of its own (it was never stored); one more page is never handed over.
    std::string changedName;
    SharedPtr<Structure> changed(new Structure(m_book.get(), newId(changedName)));
    changed->getPropertyList()->setProperty(kSym_type, PropertyValue::initSymbol(kSym_text), false);
    changed->addText(7, "Changed");
    ASSERT_EQ(changed->registerObject(), 0);
    ASSERT_EQ(pages[7].story->getStructure()->removeChild(0), 0);
    pages[7].story->getStructure()->appendChild(changed);
    // Marks the storyline as changed since it was stored, so finish stores it a second time; the
    // count below expects 2 for it and 1 for the others.
    pages[7].story->markAsDirty();
    // Registered but never given to write: finish has to pick it up by itself.
    pages.push_back(makePage("New 60"));
    EXPECT_EQ(save->finish(true), 0);
    // A finished stream takes no more pages.
    EXPECT_NE(save->write(pages[0].section), 0);

    std::map<std::string, int> stores;
    for (const std::string &id : raw.rows("select id from spy")) ++stores[id];
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Page 7's first text counts once too: it was stored before it was replaced.
        EXPECT_EQ(stores[pages[i].sectionName], 1) << i;
        EXPECT_EQ(stores[pages[i].textName], 1) << i;
        EXPECT_EQ(stores[pages[i].storyName], i == 7 ? 2 : 1) << i;
    }
    EXPECT_EQ(stores[changedName], 1);
    EXPECT_TRUE(m_book->isClean());
    reopen();
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pageText(pages[i].sectionName), i == 7 ? "Changed" : "New " + std::to_string(i)) << i;
}

TEST_F(SaveStreamTest, AFailureOfItsThreadStopsTheMakerAndKeepsNothing)
{
    growTo(10);
    notestorage_test::RawDatabase raw(m_dir.file("book/book.ovlb"));
    spy(raw);
    // At three objects a page, the limit of 40 rows is reached by the fourteenth page. Storing
    // runs on another thread, so write may go on answering 0 for some pages after that; the test
    // asks only that it fails before page 1000.
    ASSERT_EQ(raw.exec("create trigger poison before insert on fragment_properties"
                       " when (select count(*) from spy) >= 40 begin select raise(abort, 'poison'); end;"),
              SQLITE_OK);
    std::unique_ptr<DigitalBook::SaveStream> save = stream();
    std::vector<Page> pages;
    int failedAt = -1;
    for (int i = 0; i < 2000 && failedAt < 0; ++i) {
        // The page is remembered before it is written, so the one whose write fails is among those
        // checked and saved later.
        pages.push_back(makePage(("New " + std::to_string(i)).c_str()));
        if (save->write(pages.back().section) != 0) failedAt = i;
    }
    // The maker learns of the failure long before its last page.
    ASSERT_GE(failedAt, 0);
    EXPECT_LT(failedAt, 1000);
    // The failure sticks: a later write and the finish both report it.
    EXPECT_NE(save->write(pages[0].section), 0);
    EXPECT_NE(save->finish(true), 0);
    save.reset();
    EXPECT_TRUE(raw.rows("select * from spy").empty());
    for (const Page &page : pages) {
        EXPECT_TRUE(page.text->isDirty());
        EXPECT_FALSE(stored(page.sectionName));
    }
    EXPECT_EQ(texts(10).back(), "Page 10");

    // Nothing counts as stored: the next save stores every page.
    ASSERT_EQ(raw.exec("drop trigger poison"), SQLITE_OK);
    // An ordinary commit now takes all the pages, including those the stream had already accepted.
    ASSERT_EQ(m_book->commit(true), 0);
    expectStored(pages, "New ");
}

TEST_F(SaveStreamTest, LetGoOfWhileItsThreadStoresKeepsNothing)
{
    growTo(10);
    std::vector<Page> pages;
    {
        // The inner block ends the stream by destroying it with no call to finish, while the pages
        // live on outside for the checks.
        std::unique_ptr<DigitalBook::SaveStream> save = stream();
        for (int i = 0; i < 300; ++i) {
            pages.push_back(makePage(("New " + std::to_string(i)).c_str()));
            ASSERT_EQ(save->write(pages.back().section), 0) << i;
        }
        // The maker stops (a failure of its own, or a cancel) with pages still queued.
    }
    for (const Page &page : pages) {
        EXPECT_TRUE(page.section->isDirty());
        EXPECT_FALSE(stored(page.sectionName));
    }
    EXPECT_EQ(texts(10).back(), "Page 10");
    // The next save, streamed again, stores every page.
    std::unique_ptr<DigitalBook::SaveStream> again = stream();
    // Only page 5 is handed over. The others are still dirty and registered from the first
    // attempt, so finish stores them too.
    ASSERT_EQ(again->write(pages[5].section), 0);
    ASSERT_EQ(again->finish(true), 0);
    expectStored(pages, "New ");
}

TEST_F(SaveStreamTest, ItsObjectsAreFreedBesideWhatTheCallerDoesNextAndGoneByTheNextSave)
{
    growTo(2);
    // Weak pointers let the test see whether an object is gone without keeping it alive. The names
    // are copied for the same reason, and each Page is a local of its loop pass, so the test
    // itself holds no owner.
    std::vector<boost::weak_ptr<DocSection>> sections;
    std::vector<boost::weak_ptr<Structure>> textsMade;
    std::vector<std::string> names;
    {
        std::unique_ptr<DigitalBook::SaveStream> save = stream();
        for (int i = 0; i < 200; ++i) {
            Page page = makePage(("New " + std::to_string(i)).c_str());
            ASSERT_EQ(save->write(page.section), 0) << i;
            sections.push_back(page.section);
            textsMade.push_back(page.text);
            names.push_back(page.sectionName);
        }
        ASSERT_EQ(save->finish(true), 0);
    }
    // The book is read (and changed) while the saved objects are let go of.
    for (std::size_t i = 0; i < names.size(); i += 7) EXPECT_EQ(pageText(names[i]), "New " + std::to_string(i)) << i;
    Page after = makePage("After");
    // This commit is the point by which they must all be released, so the weak pointers are
    // checked only after it.
    ASSERT_EQ(m_book->commit(true), 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_TRUE(sections[i].expired()) << i;
        EXPECT_TRUE(textsMade[i].expired()) << i;
    }
    reopen();
    EXPECT_EQ(pageText(names.back()), "New 199");
    EXPECT_EQ(pageText(after.sectionName), "After");
}

TEST_F(SaveStreamTest, ASaveAskedForOnItsOwnThreadIsRefusedAndOneOnAnotherWaitsForItsEnd)
{
    growTo(2);
    std::unique_ptr<DigitalBook::SaveStream> save = stream();
    Page first = makePage("First");
    ASSERT_EQ(save->write(first.section), 0);
    // On this thread the save cannot wait for the stream, because the same thread would have to
    // finish it. So it is refused with 19 at once, as are the flush and the second stream.
    EXPECT_EQ(m_book->commit(true), 19);
    EXPECT_EQ(m_book->flush(true), 19);
    std::unique_ptr<DigitalBook::SaveStream> second;
    EXPECT_EQ(book().beginSaveStream(true, second), 19);
    // Another thread's save starts once the stream is over, and stores what came after it.
    std::atomic<bool> saved{false};
    std::atomic<int> answer{-1};
    std::thread other([&] {
        // The answer is stored before the flag, so a true flag means the commit has returned.
        answer = m_book->commit(true);
        saved = true;
    });
    // Gives the other thread time to reach its commit. A slow start could only hide a commit that
    // does not wait; it cannot fail one that does, since saved stays false until the stream ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(saved);
    ASSERT_EQ(save->finish(true), 0);
    other.join();
    EXPECT_EQ(answer, 0);
    reopen();
    EXPECT_EQ(pageText(first.sectionName), "First");
}

TEST_F(SaveStreamTest, AnEditTransactionBegunOrRolledBackOnItsOwnThreadIsRefused)
{
    growTo(2);
    std::unique_ptr<DigitalBook::SaveStream> save = stream();
    Page first = makePage("First");
    ASSERT_EQ(save->write(first.section), 0);
    // Refused instead of waiting, for the same reason as a save on this thread. The stream is not
    // harmed by it: its finish below succeeds.
    EXPECT_EQ(m_book->beginTransaction(), 19);
    EXPECT_EQ(m_book->rollback(), 19);
    ASSERT_EQ(save->finish(true), 0);
    EXPECT_FALSE(book().isInTransaction());
    // Once the stream is over, both work.
    ASSERT_EQ(m_book->beginTransaction(), 0);
    EXPECT_TRUE(book().isInTransaction());
    ASSERT_EQ(m_book->rollback(), 0);
    EXPECT_FALSE(book().isInTransaction());
    reopen();
    EXPECT_EQ(pageText(first.sectionName), "First");
}

// An edit transaction asked for on another thread begins once the stream is over: one begun
// inside the stream's transaction would go with it when the stream is let go of.
TEST_F(SaveStreamTest, AnEditTransactionBegunOnAnotherThreadWaitsForItsEnd)
{
    growTo(2);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<DigitalBook::SaveStream> save = stream();
        Page page = makePage(("Round " + std::to_string(round)).c_str());
        ASSERT_EQ(save->write(page.section), 0);
        std::atomic<bool> asking{false}, answered{false};
        std::atomic<int> answer{-1};
        std::thread other([&] {
            // Set just before the call, so the main thread starts its wait only when the request
            // is about to be made.
            asking = true;
            answer = m_book->beginTransaction();
            answered = true;
        });
        while (!asking.load()) std::this_thread::yield();
        // A bounded wait: up to 20000 yields give a transaction that begins too early the chance
        // to show itself, and a correct one costs no more than that.
        for (int i = 0; i < 20000 && !answered.load(); ++i) std::this_thread::yield();
        EXPECT_FALSE(answered.load());
        // Drops the stream unfinished, which discards its page and lets the waiting thread go on.
        save.reset();
        other.join();
        EXPECT_EQ(answer.load(), 0);
        EXPECT_TRUE(book().isInTransaction());
        // The transaction was begun on the other thread and is rolled back on this one, so it
        // belongs to the book, not to a thread.
        ASSERT_EQ(m_book->rollback(), 0);
    }
}

// Whether an edit transaction is open is answered on any thread while saves, streams and
// transactions come and go on another (under ThreadSanitizer: without a race), and each
// answer is one the book had.
TEST_F(SaveStreamTest, WhetherATransactionIsOpenIsAnsweredOnAnyThreadBesideSaves)
{
    growTo(2);
    std::atomic<bool> done{false};
    std::atomic<int> open{0}, closed{0};
    // Asks without pause and counts both answers. How they divide depends on timing, so the end of
    // the test looks only at their sum.
    std::thread asker([&] {
        while (!done.load()) (book().isInTransaction() ? open : closed).fetch_add(1);
    });
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<DigitalBook::SaveStream> save = stream();
        Page page = makePage(("Round " + std::to_string(round)).c_str());
        ASSERT_EQ(save->write(page.section), 0);
        // A running stream does not count as an edit transaction, although it writes inside a
        // transaction of the storage.
        EXPECT_FALSE(book().isInTransaction());
        ASSERT_EQ(save->finish(true), 0);
        ASSERT_EQ(m_book->beginTransaction(), 0);
        EXPECT_TRUE(book().isInTransaction());
        Page edited = makePage(("Edited " + std::to_string(round)).c_str());
        // This commit ends the edit transaction and keeps its page, while the pair below ends one
        // by rollback. The asking thread thus meets both ways out.
        ASSERT_EQ(m_book->commit(true), 0);
        EXPECT_FALSE(book().isInTransaction());
        ASSERT_EQ(m_book->beginTransaction(), 0);
        ASSERT_EQ(m_book->rollback(), 0);
        EXPECT_FALSE(book().isInTransaction());
    }
    done = true;
    asker.join();
    EXPECT_GT(open.load() + closed.load(), 0);
    EXPECT_FALSE(book().isInTransaction());
}

TEST_F(SaveStreamTest, AnEditTransactionOrTheCallersOwnSavesAtOnceInstead)
{
    growTo(2);
    std::unique_ptr<DigitalBook::SaveStream> save;
    ASSERT_EQ(m_book->beginTransaction(), 0);
    // A stream needs a transaction of its own, so it is refused while an edit is open, and the out
    // pointer stays empty.
    EXPECT_EQ(book().beginSaveStream(true, save), 19);
    EXPECT_FALSE(save);
    ASSERT_EQ(m_book->rollback(), 0);

    // This time the transaction is opened on the database itself, past the book. The stream must
    // notice that as well and give the same 19.
    ASSERT_EQ(m_db->beginTransaction(), 0);
    EXPECT_EQ(book().beginSaveStream(true, save), 19);
    EXPECT_FALSE(save);
    ASSERT_EQ(m_db->rollbackTransaction(), 0);
    // Once refused, the book saves as before.
    Page page = makePage("After");
    ASSERT_EQ(m_book->commit(true), 0);
    reopen();
    EXPECT_EQ(pageText(page.sectionName), "After");
}

}  // namespace
