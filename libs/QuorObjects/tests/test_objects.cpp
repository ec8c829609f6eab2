/*
 * Checks the behaviour shared by book objects: their ids, their clean, dirty and deleted states,
 * and their place in the object manager. The fixture opens a book on a database and takes its
 * manager; TestObject is a bare object to put into it. Registering an object stores it in the
 * manager under its id and makes it and the book dirty, and unregistering undoes both. Some tests
 * call the manager directly, which leaves out the state changes. A book opened from a text file
 * has no manager, so registering fails there.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BookFactory.h"
#include "BookFixtures.h"
#include "DigitalBook.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "SymbolTable.h"
#include "UlxObject.h"

using namespace quorsdk;
using namespace book_test;

namespace {

// The least book object: a section that keeps one property.
class TestObject : public UlxObject {
public:
    TestObject(IDigitalBook *book, SymbolID id) : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(id, book))) {}
    SymbolID getObjectType() override { return kSym_section; }
    // The references depend on the property kept below: there is none until auxiliary_data has
    // been set.
    int getReferences(UlxObjectInfoList &out) override { return addAuxiliaryDataReference(out); }
    int serialize(const SharedPtr<IIonWriter> &, bool) override { return 15; }
    int setProperty(SymbolID property, const PropertyValue &value) override
    {
        if (property != kSym_auxiliary_data) return 15;
        m_auxiliary = value;
        return 0;
    }
    int getProperty(SymbolID property, PropertyValue &out) override
    {
        // An unset value is answered like an unknown property, with 7 and out left alone. Handing
        // out the unset value with 0 would claim a reference that doesn't exist.
        if (property != kSym_auxiliary_data || m_auxiliary.isUnset()) return 7;
        out = m_auxiliary;
        return 0;
    }

private:
    PropertyValue m_auxiliary;
};

class ObjectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        BookFactory::initialize();
        SharedPtr<IDBStorage> db = bookDatabase(m_dir);
        ASSERT_EQ(BookFactory::openWithStorage(m_book, db), 0);
        ASSERT_EQ(digital()->getObjectManager(m_manager), 0);
    }
    void TearDown() override
    {
        // Released from the inside out: the manager, then the book it came from, then the library.
        m_manager.reset();
        m_book.reset();
        BookFactory::terminate();
    }
    // An unchecked cast, needed because the tests get the manager through DigitalBook. It holds
    // for the book opened in SetUp().
    DigitalBook *digital() { return static_cast<DigitalBook *>(m_book.get()); }
    // Adding a name that is already there gives its existing id, so tests can call this repeatedly
    // to refer to one object.
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->addSymbol(name, -1); }
    SharedPtr<TestObject> object(const char *name)
    {
        // Held by a SharedPtr from the start, because registerObject() refuses an object that has
        // none.
        return SharedPtr<TestObject>(new TestObject(m_book.get(), symbol(name)));
    }

    folimor_test::TempDir m_dir{"folimor-objects"};
    SharedPtr<IDigitalBook> m_book;
    SharedPtr<ObjectManager> m_manager;
};

TEST_F(ObjectsTest, GeneratedIdsAreDistinctRegisteredNames)
{
    SharedPtr<IObjectFactory> factory;
    ASSERT_EQ(m_book->getObjectFactory(factory), 0);
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        SharedPtr<IUlxId> id;
        ASSERT_EQ(factory->generateId(id), 0);
        SymbolID value = 0;
        ASSERT_EQ(id->getValue(value), 0);
        EXPECT_GT(value, 609u);
        std::string name = id->toString();
        ASSERT_EQ(name.size(), 22u);
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos)
            << name;
        // Number and text lead to each other through the book's symbol table.
        EXPECT_EQ(m_book->getSymbolTable()->findSymbol(name.c_str(), -1), value);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(ObjectsTest, AuxiliaryDataIdsFollowTheName)
{
    // Short names, an id's length and names longer than any id.
    for (const std::string &name : {std::string("N"), std::string(22, 'i'), std::string(61, 'm'),
                                   std::string(62, 'l'), std::string(300, 'x')}) {
        SymbolID n = symbol(name.c_str());
        SymbolID ad = getAuxiliaryDataId(n, m_book.get());
        EXPECT_NE(ad, 0u) << name;
        EXPECT_EQ(UlxIdBase(ad, m_book.get()).toString(), name + "-ad");
        // The id is derived from the name and not generated, so asking again must find the same
        // symbol instead of making another.
        EXPECT_EQ(getAuxiliaryDataId(n, m_book.get()), ad) << name;
    }
    // Without a name there is nothing to derive from: 0 stays 0 and no symbol "-ad" results.
    EXPECT_EQ(getAuxiliaryDataId(0, m_book.get()), 0u);
    EXPECT_EQ(UlxIdBase(0, m_book.get()).toString(), "");
}

TEST_F(ObjectsTest, ManagerFindAddRemove)
{
    SymbolID id = symbol("s1");
    // Starts out filled, so that the failed search can be shown to leave it alone.
    SharedPtr<IUlxObject> out = object("other");
    EXPECT_EQ(m_manager->findObject(id, out), 13);
    EXPECT_TRUE(out);  // untouched
    SharedPtr<TestObject> first = object("s1"), second = object("s1");
    EXPECT_EQ(m_manager->addObject(id, first), 0);
    // A second object under the same id replaces the first: the size stays 1, and the search below
    // finds second.
    EXPECT_EQ(m_manager->addObject(id, second), 0);
    EXPECT_EQ(m_manager->size(), 1u);
    ASSERT_EQ(m_manager->findObject(id, out), 0);
    EXPECT_EQ(out.get(), static_cast<IUlxObject *>(second.get()));
    EXPECT_EQ(m_manager->removeObject(id), 0);
    // The entry is already gone, which is reported with the same 13 as a failed search.
    EXPECT_EQ(m_manager->removeObject(id), 13);
}

TEST_F(ObjectsTest, PurgeModes)
{
    struct Case {
        int mode;
        // Mode 0 empties the manager, mode 1 keeps dirty objects, and mode 2 keeps dirty and clean
        // ones. An entry with an empty pointer goes in all three.
        bool keepsDirty, keepsClean, keepsEmpty;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The test holds on to both objects during the purge, so what is removed depends on their
        // state and not on whether someone still uses them.
        SharedPtr<TestObject> dirty = object("dirty"), clean = object("clean");
        dirty->markAsDirty();
        m_manager->addObject(symbol("dirty"), dirty);
        m_manager->addObject(symbol("clean"), clean);
        m_manager->addObject(symbol("empty"), SharedPtr<IUlxObject>());
        EXPECT_FALSE(m_manager->checkAllObjects());
        EXPECT_EQ(m_manager->purge(c.mode), 0);
        SharedPtr<IUlxObject> out;
        EXPECT_EQ(m_manager->findObject(symbol("dirty"), out) == 0, c.keepsDirty);
        EXPECT_EQ(m_manager->findObject(symbol("clean"), out) == 0, c.keepsClean);
        EXPECT_EQ(m_manager->findObject(symbol("empty"), out) == 0, c.keepsEmpty);
        // Clears what the mode left behind, so the next case starts with an empty manager.
        m_manager->purge(0);
        EXPECT_TRUE(m_manager->checkAllObjects());
    }
}

TEST_F(ObjectsTest, RegisteringMakesDirtyUnregisteringClean)
{
    SharedPtr<TestObject> section = object("sec");
    EXPECT_TRUE(section->isClean());
    EXPECT_TRUE(m_book->isClean());
    EXPECT_EQ(section->registerObject(), 0);
    EXPECT_TRUE(section->isDirty());
    // The state of the book follows its objects: one dirty registered object is enough, and the
    // book is clean again once that object is unregistered.
    EXPECT_FALSE(m_book->isClean());
    SharedPtr<IUlxObject> found;
    ASSERT_EQ(m_manager->findObject(symbol("sec"), found), 0);
    EXPECT_EQ(found.get(), static_cast<IUlxObject *>(section.get()));
    found.reset();

    EXPECT_EQ(section->unregisterObject(), 0);
    EXPECT_TRUE(section->isClean());
    EXPECT_TRUE(m_book->isClean());
    section->markAsDirty();
    // Being dirty doesn't mean being registered. The manager has no entry for the section any
    // more, so the call fails and must not clear a mark that it didn't set.
    EXPECT_EQ(section->unregisterObject(), 1);
    EXPECT_TRUE(section->isDirty());  // kept when not registered

    section->markAsDeleted();
    // A deleted object also counts as dirty, and so not as clean. resetState() then takes it back
    // to clean in one step.
    EXPECT_TRUE(section->isDirty() && section->isDeleted());
    EXPECT_FALSE(section->isClean());
    section->resetState();
    EXPECT_TRUE(section->isClean());
}

TEST_F(ObjectsTest, AnObjectWithoutSharedPointerIsNotRegistered)
{
    // Lives on the stack with no shared pointer owning it, so there is none for the manager to
    // keep. Registering has to fail without marking the object dirty.
    TestObject plain(m_book.get(), symbol("plain"));
    EXPECT_EQ(plain.registerObject(), 1);
    EXPECT_TRUE(plain.isClean());
    EXPECT_EQ(m_manager->size(), 0u);
}

TEST_F(ObjectsTest, ABookFileHasNoManager)
{
    std::string path = textBook(m_dir, "document_data::{name:dd}\n");
    // A local book beside the one of the fixture; it is released when the test body ends, before
    // TearDown() terminates the library.
    SharedPtr<IDigitalBook> book;
    ASSERT_EQ(BookFactory::openTextBook(path.c_str(), book), 0);
    SharedPtr<TestObject> section(new TestObject(book.get(), book->getSymbolTable()->addSymbol("x", -1)));
    EXPECT_EQ(section->registerObject(), 1);
    EXPECT_TRUE(section->isClean());
    EXPECT_EQ(section->unregisterObject(), 1);
}

TEST_F(ObjectsTest, ObjectInfoAndAuxiliaryReferences)
{
    SharedPtr<TestObject> section = object("N");
    SharedPtr<UlxObjectInfo> info;
    ASSERT_EQ(section->getObjectInfo(info), 0);
    EXPECT_EQ(info->id, static_cast<int32_t>(symbol("N")));
    EXPECT_EQ(info->type, static_cast<int32_t>(kSym_section));
    // No auxiliary data has been set yet, so the information lists no references.
    EXPECT_TRUE(info->references.empty());

    UlxObjectInfoList list;
    // Having nothing to add counts as success, not as an error.
    EXPECT_EQ(section->addAuxiliaryDataReference(list), 0);
    EXPECT_TRUE(list.empty());
    section->setProperty(kSym_auxiliary_data, PropertyValue::initSymbol(symbol("aux")));
    // Both calls append to the same list. The first takes the id from the property, giving aux;
    // the second derives it from the object's name, giving N-ad, whatever the property says.
    section->addAuxiliaryDataReference(list);
    section->addNamedAuxiliaryDataReference(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id, static_cast<int32_t>(symbol("aux")));
    EXPECT_EQ(list[1]->id, static_cast<int32_t>(symbol("N-ad")));
    EXPECT_EQ(list[1]->type, static_cast<int32_t>(kSym_auxiliary_data));
}

}  // namespace
