// The authoring book over a real book database: its storage and opening, the object
// factory's sections and imports, section text values, and the section order changed
// through undoable operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "Action.h"
#include "BookFactory.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDBStorage.h"
#include "NoteStorageTestSupport.h"
#include "ObjectManager.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "SectionOperations.h"
#include "SilqDigitalBook.h"
#include "SilqObjectFactory.h"
#include "SilqSection.h"
#include "SilqStoryline.h"
#include "StoryLine.h"
#include "TestTempDir.h"

using namespace silq;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

// An undoable edit of the application: keeps its operations for undo and redo.
class EditAction : public tomecore::Action {
public:
    // undoable() does not call this: the edit's operations run as the edit makes them, while this
    // action is the current one of the book's context.
    int execute() override { return 0; }
    bool isUndoable() override { return true; }
};

// Each test gets its own temporary folder and a book opened over the database "proj" in it. The
// reading order at index 0 and the object factory are fetched anew with each open(), so the
// members refer to the book opened last.
class BookTest : public testing::Test {
protected:
    void SetUp() override { open(); }
    // The book is released before the storage it was opened over, and both before the SDK's book
    // factory is terminated.
    void TearDown() override
    {
        book.reset();
        storage.reset();
        quorsdk::BookFactory::terminate();
    }

    // Calling this again in a test closes the book and opens the same folder once more, so only
    // what save() wrote comes back. A failed ASSERT here returns from open() alone: during SetUp
    // it keeps the test body from running, but in a test body the lines after the call still run.
    void open()
    {
        book.reset();
        storage.reset();
        ASSERT_EQ(kError_Success,
                  ISilqObjectFactory::createStorage(dir.path().c_str(), "proj", ISilqObjectFactory::kStorageDatabase,
                                                    storage));
        ASSERT_EQ(kError_Success, openDigitalBook(storage, book));
        ASSERT_TRUE(book && book->isValid());
        ASSERT_EQ(kError_Success, book->getReadingOrder(order, 0));
        ASSERT_EQ(kError_Success, book->getObjectFactory(factory));
    }

    // The section is registered with the book (the true flag) but is not yet in the reading order.
    // A test adds it itself, or leaves it out to play a section the order does not know.
    SharedPtr<ISilqSection> section()
    {
        SharedPtr<ISilqSection> out;
        EXPECT_EQ(kError_Success, factory->createSection(out, true));
        return out;
    }

    // Sections A, B, C, ... appended in that order.
    std::vector<uint32_t> build(int count)
    {
        // The ids come back in reading order, so the result can be compared with ids() directly.
        // An index of -1 appends, which keeps earlier sections in front when build() is called a
        // second time.
        std::vector<uint32_t> ids;
        for (int i = 0; i < count; ++i) {
            SharedPtr<ISilqSection> made = section();
            EXPECT_EQ(kError_Success, order->addSection(made, -1));
            ids.push_back(made->getId());
        }
        return ids;
    }

    // The order hands out signed ids while a section's getId() is unsigned; converting here lets
    // the two be compared without a cast in each test.
    std::vector<uint32_t> ids()
    {
        std::vector<uint32_t> out;
        for (int32_t id : order->getSectionIds()) out.push_back(static_cast<uint32_t>(id));
        return out;
    }

    // The names of the sections in order: ids are symbols of the open book and are given
    // anew when it is opened again.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int32_t id : order->getSectionIds()) out.push_back(name(static_cast<uint32_t>(id)));
        return out;
    }
    std::vector<std::string> names(const std::vector<uint32_t> &ids)
    {
        std::vector<std::string> out;
        for (uint32_t id : ids) out.push_back(name(id));
        return out;
    }
    std::string name(uint32_t id)
    {
        std::string out;
        EXPECT_EQ(kError_Success, book->getSymbolName(static_cast<int32_t>(id), out));
        return out;
    }

    // Runs the edit inside a new undoable action placed in the book's context.
    template <class Edit>
    SharedPtr<tomecore::Action> undoable(Edit edit)
    {
        // The action becomes the context's current one only while the edit runs. Putting the
        // previous action back afterwards keeps later changes of the test out of this one, so that
        // undo() on the returned action reverts just this edit.
        SharedPtr<tomecore::IExecutionContext> context = book->getContext();
        SharedPtr<tomecore::Action> previous = context->getAction();
        SharedPtr<tomecore::Action> action(new EditAction());
        context->setAction(action);
        edit();
        context->setAction(previous);
        return action;
    }

    // Asked of the book at each call, because open() replaces the book and with it the manager.
    SharedPtr<quorsdk::ObjectManager> manager()
    {
        SharedPtr<quorsdk::ObjectManager> out;
        EXPECT_EQ(0, book->getBook()->getObjectManager(out));
        return out;
    }
    // Counts as registered only when the lookup succeeds and also gives an object.
    bool registered(quorsdk::SymbolID id)
    {
        SharedPtr<quorsdk::IUlxObject> found;
        return manager()->findObject(id, found) == 0 && found;
    }

    // Declared first and so destroyed last: the folder outlasts the storage, book, order and
    // factory that work over it.
    folimor_test::TempDir dir{"silqbook"};
    SharedPtr<quorsdk::IDBStorage> storage;
    SharedPtr<ISilqDigitalBook> book;
    SharedPtr<ISilqReadingOrder> order;
    SharedPtr<ISilqObjectFactory> factory;
};

}  // namespace

// A null folder, a null name and an unknown storage type are each refused with the same code. The
// test then goes through the copy target, file and database kinds, and ends by opening the
// database twice.
TEST(SilqStorageTest, BadArgumentsLeaveTheOutUntouchedAndTheDatabaseIsMadeOnce)
{
    folimor_test::TempDir dir("silqstore");
    SharedPtr<quorsdk::IDBStorage> kept;
    // The out needs a real storage to start with. Had it been empty, a call that cleared it could
    // not be told from one that left it alone.
    ASSERT_EQ(0, quorsdk::StorageFactory::createStorage(kept, dir.path(), "other", quorsdk::kLocalSqlLiteDB, nullptr, 3));
    SharedPtr<quorsdk::IDBStorage> out = kept;
    EXPECT_EQ(kError_CannotOpenBook,
              ISilqObjectFactory::createStorage(nullptr, "b", ISilqObjectFactory::kStorageDatabase, out));
    EXPECT_EQ(kError_CannotOpenBook,
              ISilqObjectFactory::createStorage(dir.path().c_str(), nullptr, ISilqObjectFactory::kStorageDatabase, out));
    EXPECT_EQ(kError_CannotOpenBook, ISilqObjectFactory::createStorage(
                                         dir.path().c_str(), "b", static_cast<ISilqObjectFactory::StorageType>(3), out));
    EXPECT_EQ(kept.get(), out.get());
    // A copy target gets its folder, and its database only from a book moved into it.
    SharedPtr<quorsdk::IDBStorage> target;
    EXPECT_EQ(kError_Success, ISilqObjectFactory::createStorage(dir.path().c_str(), "target",
                                                                ISilqObjectFactory::kStorageDatabaseCopyTarget, target));
    EXPECT_TRUE(target);
    EXPECT_TRUE(boost::filesystem::is_directory(dir.path() + "/target"));
    EXPECT_FALSE(boost::filesystem::exists(dir.path() + "/target/book.ovlb"));
    SharedPtr<quorsdk::IDBStorage> files;
    EXPECT_EQ(kError_Success,
              ISilqObjectFactory::createStorage(dir.path().c_str(), "files", ISilqObjectFactory::kStorageFile, files));
    EXPECT_TRUE(files);

    std::string folder = dir.path();
    // The folder must not exist yet, or the database found below would not prove that this call
    // made it.
    ASSERT_FALSE(boost::filesystem::exists(folder + "/book"));
    ASSERT_EQ(kError_Success,
              ISilqObjectFactory::createStorage(folder.c_str(), "book", ISilqObjectFactory::kStorageDatabase, out));
    ASSERT_TRUE(out);
    std::string database = folder + "/book/book.ovlb";
    EXPECT_TRUE(boost::filesystem::is_regular_file(database));

    // The second call opens the same database: a fragment put through the first is seen
    // through the second.
    ASSERT_EQ(0, out->putFragment(notestorage_test::fragmentOf("probe", "bytes")));
    SharedPtr<quorsdk::IDBStorage> second;
    ASSERT_EQ(kError_Success,
              ISilqObjectFactory::createStorage(folder.c_str(), "book", ISilqObjectFactory::kStorageDatabase, second));
    ASSERT_TRUE(second);
    SharedPtr<quorsdk::IFragment> fragment;
    ASSERT_EQ(0, second->getFragment("probe", fragment));
    EXPECT_EQ("bytes", notestorage_test::bytesOf(fragment));
    // This test has no fixture whose TearDown would terminate the book factory, so it does so
    // itself.
    quorsdk::BookFactory::terminate();
}

// Opening differs from creating a storage in how it fails: here the out is emptied, not left as it
// was. That is why a valid book is put into it before the first refused call.
TEST(SilqOpenTest, AnEmptyStorageEmptiesTheOut)
{
    folimor_test::TempDir dir("silqopen");
    SharedPtr<quorsdk::IDBStorage> storage;
    ASSERT_EQ(kError_Success,
              ISilqObjectFactory::createStorage(dir.path().c_str(), "b", ISilqObjectFactory::kStorageDatabase, storage));
    SharedPtr<ISilqDigitalBook> book;
    ASSERT_EQ(kError_Success, openDigitalBook(storage, book));
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->isValid());
    // A new, empty database already opens with one reading order, which is the one the fixture
    // fetches at index 0.
    EXPECT_EQ(1u, book->getReadingOrderCount());
    EXPECT_EQ(kError_CannotOpenBook, openDigitalBook(SharedPtr<quorsdk::IDBStorage>(), book));
    EXPECT_FALSE(book);
    EXPECT_EQ(kError_CannotOpenBook, openTextDigitalBook(dir.file("none.ion").c_str(), book));
    EXPECT_FALSE(book);
    quorsdk::BookFactory::terminate();
}

// The flag of createSection decides only whether the section itself is registered. With false the
// section is valid and has its template, yet the manager does not find it; with true it is
// registered and marked dirty.
TEST_F(BookTest, CreateSectionRegistersItsStorylineAndGivesAVerticalContainerTemplate)
{
    SharedPtr<ISilqSection> loose;
    ASSERT_EQ(kError_Success, factory->createSection(loose, false));
    ASSERT_TRUE(loose && loose->isValid());
    EXPECT_FALSE(registered(loose->getId()));
    ASSERT_EQ(1u, loose->getTemplates().size());
    SharedPtr<quorsdk::__PropertyList> properties = loose->getTemplates()[0]->getProperties();
    ASSERT_TRUE(properties);
    EXPECT_EQ(PropertyValue::initSymbol(quorsdk::kSym_vertical), properties->getProperty(quorsdk::kSym_layout));
    EXPECT_EQ(PropertyValue::initSymbol(quorsdk::kSym_container), properties->getProperty(quorsdk::kSym_type));
    // The template refers to its storyline by symbol and getStoryline() looks it up by that name.
    // The storyline therefore has to be registered even when its section is not.
    PropertyValue storyName = properties->getProperty(quorsdk::kSym_story_name);
    ASSERT_TRUE(storyName.isSymbol());
    ASSERT_TRUE(registered(static_cast<quorsdk::SymbolID>(storyName.getPayload())));
    SharedPtr<ISilqStoryline> storyline;
    ASSERT_EQ(kError_Success, loose->getTemplates()[0]->getStoryline(storyline));
    EXPECT_TRUE(storyline);

    SharedPtr<ISilqSection> kept;
    ASSERT_EQ(kError_Success, factory->createSection(kept, true));
    ASSERT_TRUE(registered(kept->getId()));
    // Called through the ISilqObject base: access is checked against the static type, and wrappers
    // such as SilqStoryline and SilqResource declare their own override of getUlxObject private.
    ISilqObject &object = *kept;
    EXPECT_TRUE(object.getUlxObject()->isDirty());
    EXPECT_NE(kept->getId(), loose->getId());
    // The length handed out is that of the text without its terminating null.
    int32_t length = 0;
    const char *name = kept->getName(&length);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name).size(), static_cast<std::size_t>(length));
}

// Inserting S at index 1 of {A, B, C} gives {A, S, B, C}: the index is the place the new section
// takes, and those from there on move back by one. Undo removes S again and redo puts it at the
// same place.
TEST_F(BookTest, AddIsUndoneAndRedoneAndAppendsForOutOfRangeIndexes)
{
    std::vector<uint32_t> abc = build(3);
    SharedPtr<ISilqSection> s = section();
    SharedPtr<tomecore::Action> action = undoable([&] { EXPECT_EQ(kError_Success, order->addSection(s, 1)); });
    EXPECT_EQ((std::vector<uint32_t>{abc[0], s->getId(), abc[1], abc[2]}), ids());
    action->undo();
    EXPECT_EQ(abc, ids());
    action->redo();
    EXPECT_EQ((std::vector<uint32_t>{abc[0], s->getId(), abc[1], abc[2]}), ids());
    action->undo();

    // With three sections, 3 is just past the last one, 7 is far past it and -1 is before the
    // first; all of them append. Each added section is deleted again so that the next index also
    // meets an order of three.
    for (int32_t index : {-1, 3, 7}) {
        SharedPtr<ISilqSection> t = section();
        ASSERT_EQ(kError_Success, order->addSection(t, index));
        EXPECT_EQ(t->getId(), ids().back()) << index;
        ASSERT_EQ(kError_Success, order->deleteSection(t));
    }
    EXPECT_EQ(abc, ids());

    // An empty section is refused and its undo changes nothing.
    AddSectionOperation empty(nullptr, nullptr, 0);
    EXPECT_EQ(4, empty.execute());
    // Operations work on the SDK's reading order, not on the wrapper the fixture holds, so it is
    // fetched from the book content.
    SharedPtr<quorsdk::IBookContent> content;
    ASSERT_EQ(0, book->getBook()->getBookContent(content));
    SharedPtr<quorsdk::IReadingOrder> sdkOrder;
    ASSERT_EQ(0, content->getDefaultReadingOrder(sdkOrder));
    AddSectionOperation none(sdkOrder, nullptr, 0);
    EXPECT_EQ(4, none.execute());
    // This operation was never executed and S was taken out by the undo above, so there is nothing
    // to remove: undo reports 4 and the order stays the same.
    AddSectionOperation missing(sdkOrder, s, 0);
    EXPECT_EQ(4, missing.undo());
    EXPECT_EQ(abc, ids());
}

// The target index counts positions before the section is taken out. Moving 1 to 3 in {A, B, C, D}
// puts B in front of D and gives {A, C, B, D}, while a target of 4 means the end. A source outside
// 0 to 3 or a target outside 0 to 4 changes nothing, yet the call still returns success.
TEST_F(BookTest, MovesAreUndoneAndBadIndexesChangeNothing)
{
    std::vector<uint32_t> v = build(4);
    const uint32_t A = v[0], B = v[1], C = v[2], D = v[3];
    struct Case {
        int32_t from, to;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {1, 3, {A, C, B, D}}, {3, 1, {A, D, B, C}}, {0, 4, {B, C, D, A}}, {2, 2, {A, B, C, D}},
        {-1, 2, {A, B, C, D}}, {1, -1, {A, B, C, D}}, {4, 1, {A, B, C, D}}, {1, 5, {A, B, C, D}},
    };
    // Each case ends with an undo, so the next one starts from {A, B, C, D} again. Undo and redo
    // are also run for the moves that change nothing, which must leave the order as it is both
    // ways.
    for (const Case &c : cases) {
        SharedPtr<tomecore::Action> action =
            undoable([&] { EXPECT_EQ(kError_Success, order->moveSection(c.from, c.to)); });
        EXPECT_EQ(c.expected, ids()) << c.from << "->" << c.to;
        action->undo();
        EXPECT_EQ(v, ids()) << c.from << "->" << c.to;
        action->redo();
        EXPECT_EQ(c.expected, ids()) << c.from << "->" << c.to;
        action->undo();
    }

    // A move that changed nothing does not move another section when it is undone, even
    // after the order changed under it.
    SharedPtr<tomecore::Action> nothing = undoable([&] { order->moveSection(3, 9); });
    // Made after the previous action was put back, so it is not part of the one undone next. It
    // turns {A, B, C, D} into {B, C, D, A}, which has to survive that undo.
    ASSERT_EQ(kError_Success, order->moveSection(0, 4));
    nothing->undo();
    EXPECT_EQ((std::vector<uint32_t>{B, C, D, A}), ids());
}

// A delete takes the id out of the order and marks the SDK object deleted, but leaves the object
// registered. Undo puts the id back at its old place, clears the mark, sets the object dirty so
// that a later save writes it, and makes sure it is registered.
TEST_F(BookTest, DeleteIsUndoneWithTheSectionLiveAgain)
{
    std::vector<uint32_t> abc = build(3);
    SharedPtr<ISilqSection> b = order->getSectionAt(1);
    ASSERT_TRUE(b);
    SharedPtr<tomecore::Action> action = undoable([&] { EXPECT_EQ(kError_Success, order->deleteSection(b)); });
    EXPECT_EQ((std::vector<uint32_t>{abc[0], abc[2]}), ids());
    ISilqObject &object = *b;
    SharedPtr<quorsdk::IUlxObject> sdk = object.getUlxObject();
    ASSERT_TRUE(sdk);
    EXPECT_TRUE(sdk->isDeleted());
    EXPECT_TRUE(registered(b->getId()));

    // Taken out of the manager by hand, so undo cannot count on finding the object there and has
    // to register it again.
    manager()->removeObject(b->getId());
    action->undo();
    EXPECT_EQ(abc, ids());
    EXPECT_FALSE(sdk->isDeleted());
    EXPECT_TRUE(sdk->isDirty());
    EXPECT_TRUE(registered(b->getId()));
    action->redo();
    EXPECT_EQ((std::vector<uint32_t>{abc[0], abc[2]}), ids());
    EXPECT_TRUE(sdk->isDeleted());
    action->undo();
    EXPECT_EQ(abc, ids());

    // Id 0 names no section, so deleting by it fails and the order is left alone.
    EXPECT_EQ(kError_Failed, order->deleteSection(0u));
    // With the default action the failure reaches the caller: the section is not there.
    SharedPtr<ISilqSection> stranger = section();
    EXPECT_EQ(kError_Failed, order->deleteSection(stranger));
    EXPECT_EQ(abc, ids());
}

// The section is registered but was never added to the order, so the delete takes nothing out.
// Undo must not insert it then, not even after a redo. The delete's own result is not looked at
// here, only the order.
TEST_F(BookTest, UndoingADeleteThatRemovedNothingAddsNothing)
{
    std::vector<uint32_t> abc = build(3);
    SharedPtr<ISilqSection> stranger = section();
    SharedPtr<tomecore::Action> action = undoable([&] { order->deleteSection(stranger); });
    action->undo();
    action->redo();
    action->undo();
    EXPECT_EQ(abc, ids());
}

TEST_F(BookTest, UndoingADeleteOfASectionNeverStoredStillPutsTheIdBack)
{
    std::vector<uint32_t> ab = build(2);
    // An id in the order whose section the book does not have.
    quorsdk::SymbolID ghost = 0;
    int32_t symbol = 0;
    // Asking for the id of an unknown name makes a new symbol, which gives an id that no section
    // has.
    ASSERT_EQ(kError_Success, book->getSymbolId(symbol, "ghost_section"));
    ghost = static_cast<quorsdk::SymbolID>(symbol);
    SharedPtr<quorsdk::IBookContent> content;
    ASSERT_EQ(0, book->getBook()->getBookContent(content));
    SharedPtr<quorsdk::IReadingOrder> sdkOrder;
    ASSERT_EQ(0, content->getDefaultReadingOrder(sdkOrder));
    // Inserted straight into the SDK's order at index 1, because addSection() would need a section
    // to go with the id.
    ASSERT_EQ(0, sdkOrder->insertSection(static_cast<int32_t>(ghost), 1));
    // The reading order hands out a wrapper for any nonzero id without checking that the book has
    // such a section.
    SharedPtr<ISilqSection> section = order->getSection(ghost);
    ASSERT_TRUE(section);
    DeleteSectionOperation operation(static_cast<SilqDigitalBook *>(book.get()), sdkOrder, section);
    // The result 1 reports that the section could not be found, but the id has left the order all
    // the same: {a, ghost, b} becomes {a, b}. Undo must go by what was removed, not by this
    // result, and returns the id to index 1.
    EXPECT_EQ(1, operation.execute());
    EXPECT_EQ(ab, ids());
    EXPECT_EQ(0, operation.undo());
    EXPECT_EQ((std::vector<uint32_t>{ab[0], static_cast<uint32_t>(ghost), ab[1]}), ids());
}

// Positions outside the order give an empty pointer. An unknown id still gives a wrapper, for
// which indexOf() is -1; only id 0 gives none.
TEST_F(BookTest, ReadingOrderHandsOutSectionsByIdAndPosition)
{
    std::vector<uint32_t> ab = build(2);
    EXPECT_FALSE(order->getSectionAt(-1));
    EXPECT_FALSE(order->getSectionAt(2));
    ASSERT_TRUE(order->getSectionAt(1));
    EXPECT_EQ(ab[1], order->getSectionAt(1)->getId());
    SharedPtr<ISilqSection> outside = order->getSection(12345);
    ASSERT_TRUE(outside);
    EXPECT_EQ(-1, order->indexOf(outside));
    EXPECT_FALSE(order->getSection(0));

    SharedPtr<ISilqBookContent> content;
    ASSERT_EQ(kError_Success, book->getBookContent(content));
    SharedPtr<ISilqSection> found;
    ASSERT_EQ(kError_Success, content->getSection(ab[0], found));
    EXPECT_EQ(ab[0], found->getId());
    // Unlike the reading order, the book content looks the section up: an unknown id fails and
    // empties the out, which held the first section until now.
    EXPECT_EQ(kError_Failed, content->getSection(12345, found));
    EXPECT_FALSE(found);
    SharedPtr<ISilqResource> resource;
    EXPECT_EQ(kError_Failed, content->getResource(0, resource));

    SharedPtr<ISilqDocumentData> data;
    ASSERT_EQ(kError_Success, content->getDocumentData(data));
    PropertyValue value;
    // A property that was not set is reported as a failure and the value stays unset; once set, it
    // reads back as the same symbol.
    EXPECT_EQ(kError_Failed, data->getProperty(quorsdk::kSym_orientation, value));
    EXPECT_TRUE(value.isUnset());
    EXPECT_EQ(kError_Success, data->setProperty(quorsdk::kSym_orientation, PropertyValue::initSymbol(quorsdk::kSym_portrait)));
    EXPECT_EQ(kError_Success, data->getProperty(quorsdk::kSym_orientation, value));
    EXPECT_EQ(PropertyValue::initSymbol(quorsdk::kSym_portrait), value);
}

// An empty key is refused with kError_Book for reading and writing alike. A valid key without a
// value gives kError_AuxiliaryText and leaves the out as it was, so a caller may fill it with a
// default beforehand.
TEST_F(BookTest, AuxiliaryTextIsReadBackAndMissingKeysAreRefused)
{
    std::vector<uint32_t> a = build(1);
    SharedPtr<ISilqSection> s = order->getSectionAt(0);
    std::string out = "untouched";
    EXPECT_EQ(kError_Book, s->getAuxiliaryString("", out));
    EXPECT_EQ(kError_Book, s->setAuxiliaryString("", "x"));
    EXPECT_EQ(kError_AuxiliaryText, s->getAuxiliaryString("page_label", out));
    EXPECT_EQ("untouched", out);
    ASSERT_EQ(kError_Success, s->setAuxiliaryString("page_label", "chapter 1"));
    ASSERT_EQ(kError_Success, s->getAuxiliaryString("page_label", out));
    EXPECT_EQ("chapter 1", out);
    // Another wrapper of the same section reads the same value.
    SharedPtr<ISilqSection> again = order->getSection(a[0]);
    ASSERT_EQ(kError_Success, again->getAuxiliaryString("page_label", out));
    EXPECT_EQ("chapter 1", out);
    // Storing empty text amounts to having no value: the next read fails as for a key that was
    // never set.
    ASSERT_EQ(kError_Success, s->setAuxiliaryString("page_label", ""));
    EXPECT_EQ(kError_AuxiliaryText, s->getAuxiliaryString("page_label", out));
}

// Importing the same file again with the same write time hands back the first stream and record,
// so the book holds one auxiliary data object and not two.
TEST_F(BookTest, AnUnchangedFileIsImportedOnce)
{
    std::string file = dir.file("page.pdf");
    ASSERT_TRUE(folimor_test::TempDir::write(file, "%PDF-1.4 bytes"));
    std::string stream1, stream2, stream3;
    int32_t record1 = 0, record2 = 0, record3 = 0;
    ASSERT_EQ(kError_Success, factory->importResourceFile(file.c_str(), stream1, record1));
    ASSERT_EQ(kError_Success, factory->importResourceFile(file.c_str(), stream2, record2));
    EXPECT_FALSE(stream1.empty());
    EXPECT_EQ(stream1, stream2);
    EXPECT_EQ(record1, record2);

    SharedPtr<ISilqBookContent> content;
    ASSERT_EQ(kError_Success, book->getBookContent(content));
    std::vector<std::string> records;
    ASSERT_EQ(kError_Success, content->listObjectIds(quorsdk::kSym_auxiliary_data, records));
    EXPECT_EQ(1u, records.size());

    // A new write time makes a new record and stream.
    struct utimbuf times = {1000000, 1000000};
    ASSERT_EQ(0, utime(file.c_str(), &times));
    ASSERT_EQ(kError_Success, factory->importResourceFile(file.c_str(), stream3, record3));
    EXPECT_NE(record1, record3);
    EXPECT_NE(stream1, stream3);
    SharedPtr<ISilqAuxiliaryData> stored;
    ASSERT_EQ(kError_Success, content->getAuxiliaryData(record3, stored));
    std::string text;
    ASSERT_EQ(kError_Success, stored->getString("modified_time", text));
    EXPECT_EQ("1000000", text);
    ASSERT_EQ(kError_Success, stored->getString("resource_stream", text));
    EXPECT_EQ(stream3, text);

    // The three refused imports differ in their codes: a relative path, a missing file and an
    // empty path. None of them may touch the name or the id, which these starting values make
    // visible.
    std::string name = "unset";
    int32_t id = 7;
    // The relative path leads to the file that was just imported, so it is refused for being
    // relative and not for being missing.
    boost::filesystem::path relative = boost::filesystem::relative(file);
    EXPECT_EQ(kError_Failed, factory->importResourceFile(relative.string().c_str(), name, id));
    EXPECT_EQ(kError_CannotRead, factory->importResourceFile(dir.file("missing.pdf").c_str(), name, id));
    EXPECT_EQ(kError_InvalidArgument, factory->importResourceFile("", name, id));
    EXPECT_EQ("unset", name);
    EXPECT_EQ(7, id);
}

// Moving A from 0 to 3 in {A, B, C} gives {B, C, A}, so index 1 holds C, the section deleted after
// the first reopening. Everything compared across a reopening is kept as a name, since the ids
// change.
TEST_F(BookTest, SavedOrderAndDeletionsSurviveReopening)
{
    std::vector<uint32_t> abc = build(3);
    std::vector<std::string> n = names(abc);
    ASSERT_EQ(kError_Success, order->moveSection(0, 3));
    ASSERT_EQ((std::vector<std::string>{n[1], n[2], n[0]}), names());
    ASSERT_EQ(kError_Success, book->save(0));
    open();
    EXPECT_EQ((std::vector<std::string>{n[1], n[2], n[0]}), names());

    // Deleting removes the section's fragment and keeps its storyline.
    SharedPtr<ISilqSection> c = order->getSectionAt(1);
    ASSERT_TRUE(c);
    PropertyValue story = c->getTemplates().at(0)->getProperties()->getProperty(quorsdk::kSym_story_name);
    ASSERT_TRUE(story.isSymbol());
    // Turned into text before the delete and the reopening; the name is turned back into an id of
    // the new book further down.
    std::string storyName = name(static_cast<uint32_t>(story.getPayload()));
    ASSERT_EQ(kError_Success, order->deleteSection(c->getId()));
    ASSERT_EQ(kError_Success, book->save(0));
    open();
    EXPECT_EQ((std::vector<std::string>{n[1], n[0]}), names());
    int32_t id = 0;
    ASSERT_EQ(kError_Success, book->getSymbolId(id, n[2]));
    SharedPtr<ISilqBookContent> content;
    ASSERT_EQ(kError_Success, book->getBookContent(content));
    SharedPtr<ISilqSection> gone;
    EXPECT_EQ(kError_Failed, content->getSection(static_cast<uint32_t>(id), gone));
    ASSERT_EQ(kError_Success, book->getSymbolId(id, storyName));
    SharedPtr<quorsdk::IBookContent> sdkContent;
    ASSERT_EQ(0, book->getBook()->getBookContent(sdkContent));
    SharedPtr<quorsdk::IStoryLine> storyLine;
    // The storyline is still found by its own name although the section whose template named it is
    // gone.
    EXPECT_EQ(0, sdkContent->getStoryLine(storyLine, static_cast<quorsdk::SymbolID>(id)));
    EXPECT_TRUE(storyLine);
}

// The save between delete and undo writes the deletion to the database. The undo therefore has to
// bring back the section in such a state that the next save writes it again, templates included.
TEST_F(BookTest, ADeleteUndoneAfterItWasSavedComesBackWithItsTemplates)
{
    std::vector<std::string> abc = names(build(3));
    ASSERT_EQ(kError_Success, book->save(0));
    SharedPtr<ISilqSection> b = order->getSectionAt(1);
    SharedPtr<tomecore::Action> action = undoable([&] { order->deleteSection(b); });
    ASSERT_EQ(kError_Success, book->save(0));
    action->undo();
    ASSERT_EQ(kError_Success, book->save(0));
    // Let go before open() replaces the book that the action's operations were made against.
    action.reset();
    open();
    EXPECT_EQ(abc, names());
    SharedPtr<ISilqSection> back = order->getSectionAt(1);
    ASSERT_TRUE(back);
    ASSERT_EQ(1u, back->getTemplates().size());
    EXPECT_EQ(PropertyValue::initSymbol(quorsdk::kSym_vertical),
              back->getTemplates()[0]->getProperties()->getProperty(quorsdk::kSym_layout));
    SharedPtr<ISilqStoryline> storyline;
    // getStoryline() returns 0 whether or not it finds a storyline, so only the pointer tells.
    back->getTemplates()[0]->getStoryline(storyline);
    EXPECT_TRUE(storyline);
}

// Values are reached by a pair of numbers or by a category and a name. Pairs that name no slot are
// refused by both the setter and the getter, and a name without a value returns false and leaves
// the text as it was.
TEST_F(BookTest, MetadataBySlotAndByName)
{
    PropertyValue value = PropertyValue::setInteger(1, 0);
    PropertyValue out;
    EXPECT_TRUE(book->setMetadataValue(3, 2, &value));
    EXPECT_TRUE(book->getMetadataValue(3, 2, &out));
    EXPECT_EQ(value, out);
    std::string text = "kept";
    EXPECT_FALSE(book->getMetadataString("ovello_capability_metadata", "quor_fixed_layout", text));
    EXPECT_EQ("kept", text);
    for (auto slot : {std::make_pair(2, 4), std::make_pair(1, 3), std::make_pair(0, 1), std::make_pair(4, 1),
                      std::make_pair(1, 0)}) {
        EXPECT_FALSE(book->setMetadataValue(slot.first, slot.second, &value)) << slot.first << "," << slot.second;
        EXPECT_FALSE(book->getMetadataValue(slot.first, slot.second, &out)) << slot.first << "," << slot.second;
    }

    ASSERT_TRUE(book->setMetadataString("ovello_audit_metadata", "file_creator", "Folimor"));
    ASSERT_TRUE(book->getMetadataString("ovello_audit_metadata", "file_creator", text));
    EXPECT_EQ("Folimor", text);
    ASSERT_EQ(kError_Success, book->save(0));
    open();
    ASSERT_TRUE(book->getMetadataString("ovello_audit_metadata", "file_creator", text));
    EXPECT_EQ("Folimor", text);
    // Setting empty text makes the value count as absent, so reading it returns false even though
    // a value was saved before.
    ASSERT_TRUE(book->setMetadataString("ovello_audit_metadata", "file_creator", ""));
    EXPECT_FALSE(book->getMetadataString("ovello_audit_metadata", "file_creator", text));
}

TEST_F(BookTest, SymbolsAndStrings)
{
    int32_t id = 0;
    EXPECT_EQ(kError_InvalidArgument, book->getSymbolId(id, ""));
    ASSERT_EQ(kError_Success, book->getSymbolId(id, "a_new_name"));
    std::string name;
    ASSERT_EQ(kError_Success, book->getSymbolName(id, name));
    EXPECT_EQ("a_new_name", name);
    EXPECT_EQ(kError_InvalidArgument, book->getSymbolName(0, name));
    EXPECT_EQ(kError_InvalidArgument, book->getString(0, name));
    // Looking up a string does not add it, unlike getSymbolId() with a new name. The failed call
    // also resets the id, which still held the symbol from above, to 0.
    EXPECT_EQ(kError_InvalidArgument, book->getStringId("never interned", id));
    EXPECT_EQ(0, id);
}

// After the move the book goes on working over the target: the third section, added and saved
// afterwards, is found there, while the first database stays at two.
TEST_F(BookTest, MovingToAnotherDatabaseCarriesTheBook)
{
    std::vector<uint32_t> ab = build(2);
    ASSERT_EQ(kError_Success, book->save(0));
    SharedPtr<quorsdk::IDBStorage> target;
    ASSERT_EQ(kError_Success, ISilqObjectFactory::createStorage(dir.path().c_str(), "moved",
                                                                ISilqObjectFactory::kStorageDatabase, target));
    ASSERT_EQ(kError_Success, book->moveToStorage(target));
    std::vector<uint32_t> abc = ab;
    abc.push_back(build(1)[0]);
    ASSERT_EQ(kError_Success, book->save(0));
    // An empty storage is refused, and the book remains usable, as the names read next show.
    EXPECT_EQ(kError_Book, book->moveToStorage(SharedPtr<quorsdk::IDBStorage>()));
    // Read while the book is still open, because the ids in abc mean nothing to the book opened
    // from the target.
    std::vector<std::string> expected = names(abc);
    // Both the book and the target are released, so that the check below reads what was stored and
    // not what was still held in memory.
    book.reset();
    target.reset();
    ASSERT_EQ(kError_Success, ISilqObjectFactory::createStorage(dir.path().c_str(), "moved",
                                                                ISilqObjectFactory::kStorageDatabase, target));
    ASSERT_EQ(kError_Success, openDigitalBook(target, book));
    ASSERT_EQ(kError_Success, book->getReadingOrder(order, 0));
    EXPECT_EQ(expected, names());
    // The first database kept only what was saved before the move.
    open();
    EXPECT_EQ(2, order->getSectionCount());
}

// The two sections were never saved, so the text copy is made from the open book and not from its
// database.
TEST_F(BookTest, SerializedBookOpensAsText)
{
    std::vector<std::string> ab = names(build(2));
    std::string file = dir.file("copy.ion");
    ASSERT_EQ(kError_Success, book->serialize(file.c_str(), 0));
    SharedPtr<ISilqDigitalBook> text;
    ASSERT_EQ(kError_Success, openTextDigitalBook(file.c_str(), text));
    ASSERT_TRUE(text && text->isValid());
    SharedPtr<ISilqReadingOrder> textOrder;
    ASSERT_EQ(kError_Success, text->getReadingOrder(textOrder, 0));
    EXPECT_EQ(2, textOrder->getSectionCount());
    EXPECT_EQ(kError_Book, book->serialize(nullptr, 0));
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("plain.txt"), "not a book"));
    // A file that exists but holds no book gives kError_BookOpenFailed, where a missing file gives
    // kError_CannotOpenBook. Either way the out, which held the text book here, ends up empty.
    EXPECT_EQ(kError_BookOpenFailed, openTextDigitalBook(dir.file("plain.txt").c_str(), text));
    EXPECT_FALSE(text);
}

TEST_F(BookTest, FactoryObjectsCarryTheirTypesAndNames)
{
    SharedPtr<ISilqContainer> container;
    SharedPtr<ISilqImageContainer> image;
    ASSERT_EQ(kError_Success, factory->createContainer(container, false));
    ASSERT_EQ(kError_Success, factory->createImageContainer(image, true));
    int32_t type = 0;
    ASSERT_EQ(kError_Success, container->getType(type));
    EXPECT_EQ(static_cast<int32_t>(quorsdk::kSym_container), type);
    ASSERT_EQ(kError_Success, image->getType(type));
    EXPECT_EQ(static_cast<int32_t>(quorsdk::kSym_image), type);
    ISilqObject &imageObject = *image;
    EXPECT_TRUE(imageObject.getUlxObject()->isDirty());

    SharedPtr<ISilqResource> resource;
    ASSERT_EQ(kError_Success, factory->createResource(resource, true));
    PropertyValue name;
    ASSERT_EQ(kError_Success, resource->getProperty(quorsdk::kSym_resource_name, name));
    // The resource's name is stored as a symbol in its own property list and equals what getName()
    // returns.
    EXPECT_EQ(PropertyValue::initSymbol(static_cast<quorsdk::SymbolID>(resource->getName())), name);
    EXPECT_NE(0, resource->getName());

    SharedPtr<ISilqStoryline> storyline;
    ASSERT_EQ(kError_Success, factory->createStoryline(storyline, false));
    ASSERT_EQ(kError_Success, storyline->addContainer(container));
    SharedPtr<ISilqContainerIterator> iterator;
    ASSERT_EQ(kError_Success, factory->createContainerIterator(iterator, storyline));
    ASSERT_FALSE(iterator->isAtEnd());
    ASSERT_EQ(kError_Success, container->addChild(image));
    // With a container as third argument the iterator runs over that container's children instead
    // of the storyline's top level, so the image added just above is the first thing it meets.
    ASSERT_EQ(kError_Success, factory->createContainerIterator(iterator, storyline, container));
    ASSERT_FALSE(iterator->isAtEnd());
    EXPECT_TRUE(dynamic_cast<ISilqImageContainer *>(iterator->getCurrent().get()));
    EXPECT_EQ(kError_Failed, factory->createContainerIterator(iterator, SharedPtr<ISilqStoryline>()));
    // Passing an empty container is not the same as leaving the argument out: it fails, as an
    // empty storyline does.
    EXPECT_EQ(kError_Failed, factory->createContainerIterator(iterator, storyline, SharedPtr<ISilqContainer>()));

    SharedPtr<ISilqTemplate> pageTemplate;
    ASSERT_EQ(kError_Success, factory->createTemplate(pageTemplate));
    SharedPtr<ISilqSection> s = section();
    ASSERT_EQ(kError_Success, s->addTemplate(pageTemplate));
    // The new section already came with one template, so the added one is the second.
    EXPECT_EQ(2u, s->getTemplates().size());
    // The concrete class gives access to the SDK section, which shows that the template was added
    // there too and not only to the list of the wrapper.
    SilqSection *own = dynamic_cast<SilqSection *>(s.get());
    ASSERT_TRUE(own);
    EXPECT_EQ(2u, own->getDocSection()->getPageTemplates().size());
}
