/*
 * Checks what a book's object factory hands out: fresh ids and their names, the links between an
 * object and its auxiliary data, stored resource data, metadata entries, and navigation containers
 * and units. SetUp() just starts the library, so a test first calls openText() or openDatabase(),
 * which fill m_book and m_factory. The choice matters for resource data, which the text book
 * refuses and the database book keeps. The id name test needs neither book, as it calls the naming
 * functions directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AuxiliaryData.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "BookMetadata.h"
#include "DocSection.h"
#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "ObjectFactory.h"
#include "PageLayouts.h"
#include "Position.h"
#include "StoryLine.h"
#include "StringTable.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "TestTempDir.h"
#include "UlxId.h"

using namespace quorsdk;

namespace {

// Callers build the string and use the stream in one full expression, so the bytes are still there
// while the factory reads them.
SharedPtr<__ISimpleIStream> bytesStream(const std::string &bytes)
{
    return SharedPtr<__ISimpleIStream>(
        new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

class ObjectFactoryTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The factory and the book go before the library is terminated, so that neither outlives
        // it.
        m_factory.reset();
        m_book.reset();
        BookFactory::terminate();
    }
    void openText()
    {
        std::string path = book_test::textBook(m_dir, "");
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        ASSERT_EQ(m_book->getObjectFactory(m_factory), 0);
    }
    void openDatabase()
    {
        ASSERT_EQ(BookFactory::openWithStorage(m_book, book_test::bookDatabase(m_dir)), 0);
        ASSERT_EQ(m_book->getObjectFactory(m_factory), 0);
    }
    std::string name(SymbolID id)
    {
        return UlxIdBase(id, m_book.get()).toString();
    }
    // Gives 0 for an object without an id, which no registered name is expected to have.
    SymbolID idOf(IUlxObject &object)
    {
        SharedPtr<IUlxId> id;
        SymbolID value = 0;
        if (object.getId(id) == 0 && id) id->getValue(value);
        return value;
    }

    // Declared before the book and the factory, so it is destroyed after them and the directory
    // outlasts the book opened in it.
    folimor_test::TempDir m_dir{"folimor-factory"};
    SharedPtr<IDigitalBook> m_book;
    SharedPtr<IObjectFactory> m_factory;
};

TEST_F(ObjectFactoryTest, NewObjectsAreNamedByDistinctRegisteredIds)
{
    openText();
    SharedPtr<IStoryLine> first, second;
    ASSERT_EQ(m_factory->createStoryLine(first), 0);
    ASSERT_EQ(m_factory->createStoryLine(second), 0);
    SymbolID a = 0, b = 0;
    first->getStoryName(a);
    second->getStoryName(b);
    EXPECT_NE(a, b);
    for (SymbolID id : {a, b}) {
        std::string text = name(id);
        EXPECT_EQ(text.size(), 22u);
        // The name has to be in the book's symbol table and lead back to the same id, not just
        // look right.
        EXPECT_EQ(m_book->getSymbolTable()->findSymbol(text.c_str(), -1), id);
    }
    EXPECT_EQ(idOf(*first), a);

    SharedPtr<IDocSection> section;
    ASSERT_EQ(m_factory->createDocSection(section), 0);
    EXPECT_EQ(name(section->getSectionName()).size(), 22u);
    EXPECT_EQ(idOf(*section), section->getSectionName());
    // Returned directly, without a status code, so the pointer itself is what gets checked.
    SharedPtr<IStructure> structure = m_factory->createStructure();
    ASSERT_TRUE(structure);
    EXPECT_EQ(name(idOf(*structure)).size(), 22u);
    EXPECT_NE(idOf(*structure), section->getSectionName());

    SharedPtr<IConditionalLayout> layout;
    ASSERT_EQ(m_factory->createLayout(layout), 0);
    ASSERT_TRUE(layout);
    // A new layout comes with its structure in place; the caller doesn't have to attach one.
    EXPECT_TRUE(layout->getStructure());
    StringTable *strings = m_factory->createStringTable();
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->count(), 0);
    // A raw pointer rather than a SharedPtr, so the test gives its reference back by hand.
    strings->release();
}

// An id's name is the Base64 form of its 16 bytes without the padding, '_' for '+' and '-'
// for '/'; new names are 22 such characters, and distinct.
TEST(IdNames, AreTheBytesInBase64WithoutPaddingAndSlashOrPlus)
{
    // 16 bytes are 128 bits: 21 characters of 6 bits take 126, and the last 2 bits go into a 22nd
    // character, filled up with zeros. With bytes of 0xFF that last group is 110000, or 48, which
    // is 'w'.
    struct Case {
        unsigned char bytes[16];
        const char *name;
    };
    const Case cases[] = {
        {{0}, "AAAAAAAAAAAAAAAAAAAAAA"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "---------------------w"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
         "AAECAwQFBgcICQoLDA0ODw"},
        {{0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF},
         "8PHy8-T19vf4_fr7-P3_-w"},
        {{0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE, 0xFB, 0xEF, 0xBE, 0xFC},
         "____________________-A"},
        {{0x3E, 0xF0, 0x40, 0x9A, 0x11, 0x7D, 0xC5, 0x08, 0x88, 0xFE, 0x01, 0xAB, 0xCD, 0xEF, 0x73, 0x03},
         "PvBAmhF9xQiI-gGrze9zAw"},
    };
    for (const Case &c : cases) {
        // The array has room for the characters and no terminator, so the string below is built
        // with an explicit length.
        char name[kIdNameLength];
        idNameOf(c.bytes, name);
        EXPECT_EQ(std::string(name, kIdNameLength), c.name);
    }
    std::set<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = generateIdName();
        ASSERT_EQ(name.size(), 22u);
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos);
        names.insert(name);
    }
    // A repeated name would be swallowed by the set and bring the count below 1000.
    EXPECT_EQ(names.size(), 1000u);
}

TEST_F(ObjectFactoryTest, AttachedAuxiliaryDataIsNamedInTheObject)
{
    openText();
    SharedPtr<IDocSection> section;
    ASSERT_EQ(m_factory->createDocSection(section), 0);
    SharedPtr<IAuxiliaryData> data;
    ASSERT_EQ(m_factory->attachAuxiliaryData(section, data), 0);
    ASSERT_TRUE(data);
    SymbolID dataId = idOf(*data);
    EXPECT_EQ(name(dataId).size(), 22u);  // a fresh id, not "<name>-ad"
    // The link runs both ways: the section holds the symbol of the data in a property, and the
    // data holds the section's name as its owner. Changing one side alone would break the pair.
    EXPECT_EQ(section->getProperty(kSym_auxiliary_data), PropertyValue::initSymbol(dataId));
    EXPECT_EQ(dynamic_cast<AuxiliaryData &>(*data).getOwnerId(), section->getSectionName());
    EXPECT_FALSE(data->isDirty());  // the caller registers it

    // The section now refers to its data.
    UlxObjectInfoList references;
    ASSERT_EQ(section->getReferences(references), 0);
    bool found = false;
    // Id and type must match in the same entry. The casts bring the unsigned symbols to the signed
    // type they are compared in.
    for (const auto &info : references)
        found = found || (info->id == static_cast<int32_t>(dataId) && info->type == static_cast<int32_t>(kSym_auxiliary_data));
    EXPECT_TRUE(found);

    // A second pointer to the same data, so that the refused call can be seen to leave its output
    // as it was.
    SharedPtr<IAuxiliaryData> untouched = data;
    EXPECT_EQ(m_factory->attachAuxiliaryData(SharedPtr<IUlxObject>(), untouched), 1);
    EXPECT_EQ(untouched.get(), data.get());

    SharedPtr<IAuxiliaryData> loose;
    ASSERT_EQ(m_factory->createAuxiliaryData(loose), 0);
    // Created without an object to attach to, so the owner stays 0, while the data still gets an
    // id of its own.
    EXPECT_EQ(dynamic_cast<AuxiliaryData &>(*loose).getOwnerId(), 0u);
    EXPECT_NE(idOf(*loose), dataId);
}

TEST_F(ObjectFactoryTest, ResourceDataNeedsAStorageThatKeepsIt)
{
    openText();
    std::string location = "unchanged";
    // A text book refuses the data with 1 and must not touch the location, so a caller can't
    // mistake it for a stored resource.
    EXPECT_EQ(m_factory->addResourceData(bytesStream("PNG"), location), 1);
    EXPECT_EQ(location, "unchanged");
}

TEST_F(ObjectFactoryTest, ResourceDataInADatabaseBookIsNamedByAFreshId)
{
    openDatabase();
    std::string location;
    ASSERT_EQ(m_factory->addResourceData(bytesStream("PNG DATA"), location), 0);
    EXPECT_EQ(location.size(), 22u);
    // findSymbol() gives 0 for a name that isn't there, so this shows that the location was
    // registered as a symbol.
    EXPECT_NE(m_book->getSymbolTable()->findSymbol(location.c_str(), -1), 0u);
    SharedPtr<IBookStorage> storage;
    ASSERT_EQ(m_book->getBookStorage(storage), 0);
    SharedPtr<__ISimpleIStream> stream;
    ASSERT_EQ(storage->getResourceStream(stream, ImmutableString(location)), 0);
    ASSERT_TRUE(stream);
    char buffer[16] = {};
    // Asks for 16 bytes and gets the 8 that were stored, so nothing was added or lost on the way
    // through the storage.
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "PNG DATA");
}

TEST_F(ObjectFactoryTest, CategorisedMetadatumKeepsKeyAndValue)
{
    openText();
    SharedPtr<ICategorisedMetadatum> entry;
    PropertyValue value = PropertyValue::setInteger(7, kUnitNone);
    ASSERT_EQ(m_factory->createCategorisedMetadatum(entry, "isbn", value), 0);
    // The interface gives out the value; key and priority are checked in the record of the
    // concrete class. A wrong type would make the reference cast throw and fail the test.
    auto &made = dynamic_cast<CategorisedMetadatum &>(*entry);
    EXPECT_TRUE(made.record()->key == "isbn");
    EXPECT_EQ(made.record()->key.table(), m_book->getStringTable());
    // No priority was passed in, so -1 is what a new entry starts with.
    EXPECT_EQ(made.record()->priority, -1);
    PropertyValue out;
    ASSERT_EQ(entry->getValue(out), 0);
    EXPECT_EQ(out.getInt(), 7);
}

TEST_F(ObjectFactoryTest, NavigationContainersAreTypedAndNamedByFreshIds)
{
    openText();
    // Starting at 0 makes the first comparison below check that the id isn't 0; after that an id
    // is compared with that of the container before it.
    SymbolID previous = 0;
    for (SymbolID type : {kSym_toc, kSym_landmarks, kSym_page_list, kSym_thumbnails}) {
        SCOPED_TRACE(type);
        SharedPtr<INavigationContainer> container;
        ASSERT_EQ(m_factory->createNavigationContainer(container, type), 0);
        ASSERT_TRUE(container);
        eNavType navType = 0;
        EXPECT_EQ(container->getNavType(navType), 0);
        EXPECT_EQ(navType, type);
        SymbolID id = idOf(*container);
        SymbolID named = 0;
        auto *own = dynamic_cast<__NavigationContainer *>(container.get());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->getName(named), 0);
        // The name and the id are read in separate ways and must agree.
        EXPECT_EQ(named, id);
        std::string text = name(id);
        EXPECT_EQ(text.size(), 22u);
        EXPECT_EQ(m_book->getSymbolTable()->findSymbol(text.c_str(), -1), id);
        EXPECT_NE(id, previous);
        previous = id;
    }
}

TEST_F(ObjectFactoryTest, NavigationUnitsHoldACopyOfTheTargetAndNoName)
{
    openText();
    struct Case {
        uint32_t element;
        bool point;
        int targetRc;  // an element of 0 is no target
    } cases[] = {{0, false, 1}, {7, false, 0}, {0x10002, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        Position target;
        target.elementId = c.element;
        if (c.point) target.value = fromPoint(3.5, 4);
        // Taken before target is changed below. For element 7, target becomes 8 while the unit
        // must still report 7, and the point in the last case has to be kept as well.
        const Position given = target;
        SharedPtr<INavigationUnit> unit;
        ASSERT_EQ(m_factory->createNavigationUnit(unit, target), 0);
        ASSERT_TRUE(unit);
        target.elementId += 1;  // the unit keeps its own copy
        Position kept;
        EXPECT_EQ(unit->getTargetPosition(kept), c.targetRc);
        if (c.targetRc == 0) {
            EXPECT_TRUE(kept == given);
        }
        ASSERT_TRUE(__NavigationUnit::cast(unit));
        // Unlike a container, a unit from the factory gets no name.
        EXPECT_EQ(__NavigationUnit::cast(unit)->getName(), 0u);
        EXPECT_EQ(unit->getChildCount(), 0u);
    }
}

}  // namespace
