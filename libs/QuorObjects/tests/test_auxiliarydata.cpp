/*
 * Tests auxiliary data, the key and value pairs kept beside a book object: setting and removing
 * values, writing them as Ion and parsing them back, and the fallback between them and section
 * metadata in both directions. Further tests cover how a database book and the object factory
 * create and name the data. Most tests open a small text book through the fixture, which also
 * supplies helpers to look up symbols, write an object and parse an entity.
 */
#include <gtest/gtest.h>

#include <string>

#include "AuxiliaryData.h"
#include "AuxiliaryDataCreator.h"
#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "IDigitalBook.h"
#include "IonWriter.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "PropertyList.h"
#include "SectionMetadata.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace quorsdk;
using book_test::textBook;

namespace {

class AuxiliaryDataTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The book is released while the factory is still running; terminate comes last.
        m_book.reset();
        BookFactory::terminate();
    }
    void open(const std::string &entities)
    {
        std::string path = textBook(m_dir, entities);
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        SharedPtr<IBookContent> out;
        ASSERT_EQ(m_book->getBookContent(out), 0);
        // A plain pointer into the book's content, usable only while m_book holds the book.
        m_content = static_cast<BookContent *>(out.get());
    }
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }
    // Reads both forms a string value can take: a blob of bytes, as parsed data gives, or a string
    // held in the book's string table.
    std::string text(const PropertyValue &value)
    {
        int32_t length = 0;
        const unsigned char *bytes = value.getBlobData(&length);
        if (value.isBlob()) return std::string(reinterpret_cast<const char *>(bytes), bytes ? length : 0);
        ImmutableString s = value.getString(m_book->getStringTable());
        return std::string(s.c_str(), s.length());
    }
    std::string write(UlxObject &object)
    {
        // The buffer is shared with the output stream, so the bytes can still be read here after
        // the writer is closed.
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->getSymbolTable()->getIonSymbolTable(), m_book->getStringTable(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(object.serialize(writer, false), 0);
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    }
    int parse(const std::string &ion, SharedPtr<IAuxiliaryData> &out, SymbolID owner = 0)
    {
        // The stream is given a pointer into this string, so the bytes sit in a member and outlive
        // the call.
        m_ion = ion;
        AuxiliaryDataCreator creator(m_book.get());
        return creator.parseAuxiliaryData(
            owner, out, SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(m_ion.data(), static_cast<int>(m_ion.size()), true)));
    }

    folimor_test::TempDir m_dir{"folimor-auxdata"};
    SharedPtr<IDigitalBook> m_book;
    BookContent *m_content = nullptr;
    std::string m_ion;
};

// A key holds one value: the second setValue replaces 4 with 5 and the size stays 1. Setting an
// empty PropertyValue removes the key, after which getValue answers 13 as for a key that was never
// set.
TEST_F(AuxiliaryDataTest, SettersStoreReplaceAndRemove)
{
    open("");
    AuxiliaryData data(m_book.get(), 0);
    PropertyValue out;
    EXPECT_EQ(data.getValue("k", out), 13);
    int32_t id = 0;
    EXPECT_NE(m_book->getStringTable()->getId(id, "k", 1, false), 0);  // the key was interned

    EXPECT_EQ(data.setValue("k", PropertyValue::setInteger(4, 0)), 0);
    EXPECT_EQ(data.setValue("k", PropertyValue::setInteger(5, 0)), 0);
    EXPECT_EQ(data.size(), 1u);
    ASSERT_EQ(data.getValue("k", out), 0);
    EXPECT_EQ(out.getPayload(), 5);
    EXPECT_EQ(data.setValue("k", PropertyValue()), 0);
    EXPECT_EQ(data.size(), 0u);
    EXPECT_EQ(data.getValue("k", out), 13);
    EXPECT_EQ(data.setValue("never", PropertyValue()), 0);  // removing nothing

    UlxObjectInfoList references;
    EXPECT_EQ(data.getReferences(references), 0);
    EXPECT_TRUE(references.empty());
    EXPECT_EQ(data.getObjectType(), kSym_auxiliary_data);
}

TEST_F(AuxiliaryDataTest, WrittenDataReadsBack)
{
    open("");
    AuxiliaryData data(m_book.get(), 0);
    SymbolID id = m_book->getSymbolTable()->addSymbol("s-ad", -1);
    // The id is written as ulx_id and is what the parsed copy is compared by further down.
    data.setId(SharedPtr<IUlxId>(new UlxIdBase(id, m_book.get())));
    EXPECT_EQ(write(data), "");  // empty data has no entity

    data.setValue("k1", PropertyValue::setInteger(7, 0));
    data.setValue("k2", PropertyValue::makeString(m_book->getStringTable(), "two", 3));
    std::string ion = write(data);
    // The expected prefix stops after the k, so the test accepts k1 or k2 as the first entry.
    EXPECT_EQ(ion.rfind("auxiliary_data::{ulx_id:'s-ad',metadata:[{key:\"k", 0), 0u) << ion;

    SharedPtr<IAuxiliaryData> back;
    ASSERT_EQ(parse(ion, back), 0);
    SharedPtr<IUlxId> backId;
    back->getId(backId);
    // Both sides use the same book's symbol table, so equal names come back as equal symbol ids.
    SymbolID value = 0;
    ASSERT_TRUE(backId);
    backId->getValue(value);
    EXPECT_EQ(value, id);
    PropertyValue out;
    ASSERT_EQ(back->getValue("k1", out), 0);
    EXPECT_EQ(out.getPayload(), 7);
    ASSERT_EQ(back->getValue("k2", out), 0);
    EXPECT_EQ(text(out), "two");
    EXPECT_TRUE(out.isBlob());  // strings come back as their bytes
}

// Entries that lack a key or a value, or are not structs, are skipped without failing the parse,
// while a list nested in the metadata is read like the outer one.
TEST_F(AuxiliaryDataTest, CreatorReadsEntries)
{
    open("");
    SharedPtr<IAuxiliaryData> data;
    ASSERT_EQ(parse("{ulx_id:a1, size:3, metadata:[{key:\"k1\", value:1}, {key:\"k2\", value:\"abc\"}, "
                    "{key:\"k1\", value:{x:1}}, {value:5}, {key:\"k3\"}, 4, [{key:\"k4\", value:true}]]}",
                    data),
              0);
    PropertyValue out;
    ASSERT_EQ(data->getValue("k2", out), 0);
    ASSERT_TRUE(out.isBlob());
    int32_t length = 0;
    const unsigned char *bytes = out.getBlobData(&length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), 3), "abc");
    ASSERT_EQ(data->getValue("k1", out), 0);  // replaced by the later entry
    EXPECT_TRUE(out.isPropertyList());
    EXPECT_EQ(data->getValue("k3", out), 13);
    EXPECT_EQ(data->getValue("k4", out), 0);
    // The three are k1, k2 and k4: the second k1 replaced the first, and {value:5}, k3 and the
    // bare 4 added nothing.
    EXPECT_EQ(static_cast<AuxiliaryData &>(*data).size(), 3u);

    SharedPtr<IAuxiliaryData> none;
    // Data without an ulx_id parses too and simply has no id.
    ASSERT_EQ(parse("{metadata:[{key:\"k\", value:1}]}", none), 0);
    SharedPtr<IUlxId> id;
    none->getId(id);
    EXPECT_FALSE(id);
    // Empty input and input cut off inside a value both give 4.
    EXPECT_EQ(parse("", none), 4);
    EXPECT_EQ(parse("{ulx_id:a1, metadata:[{key:\"k\", value:", none), 4);
}

// The owner id given to the constructor names the section whose metadata is asked when the data
// lacks the key. The fallback needs the last argument to be true, an owner other than 0, and a
// metadata entity that has the key; otherwise the answer is 13.
TEST_F(AuxiliaryDataTest, FallbackToTheSectionMetadata)
{
    open("section_metadata::{section_name:sec1, section_tags:\"t1\"}\n");
    SymbolID sec1 = symbol("sec1");
    AuxiliaryData owned(m_book.get(), sec1);
    PropertyValue out;
    ASSERT_EQ(owned.getValueWithFallback("section_tags", out, true), 0);
    EXPECT_EQ(text(out), "t1");
    EXPECT_EQ(owned.getValueWithFallback("section_title", out, true), 13);
    EXPECT_EQ(owned.getValueWithFallback("section_tags", out, false), 13);
    AuxiliaryData orphan(m_book.get(), 0);
    EXPECT_EQ(orphan.getValueWithFallback("section_tags", out, true), 13);
    AuxiliaryData elsewhere(m_book.get(), m_book->getSymbolTable()->addSymbol("sec9", -1));
    EXPECT_EQ(elsewhere.getValueWithFallback("section_tags", out, true), 13);  // no metadata entity
}

// The reverse direction: the section's metadata finds its auxiliary data under the section name
// plus "-ad", here sec1-ad.
TEST_F(AuxiliaryDataTest, SectionMetadataFallsBackToTheAuxiliaryData)
{
    open("section_metadata::{section_name:sec1, section_kicker:\"k\"}\n"
         "auxiliary_data::{ulx_id:'sec1-ad', metadata:[{key:\"section_title\", value:\"From aux\"}, "
         "{key:\"mime\", value:\"text/html\"}, {key:\"has_audio\", value:1}]}\n");
    SymbolID sec1 = symbol("sec1");
    SharedPtr<IAuxiliaryData> stored;
    ASSERT_EQ(m_content->getAuxiliaryData(stored, symbol("sec1-ad")), 0);
    EXPECT_EQ(m_content->getAuxiliaryData(stored, 0), 2);

    SharedPtr<ISectionMetadata> metadata;
    ASSERT_EQ(m_content->getSectionMetadata(sec1, metadata), 0);
    ImmutableString value;
    EXPECT_EQ(metadata->getMime(value), 7);  // the auxiliary data is not loaded yet
    ASSERT_EQ(metadata->getSectionKicker(value), 0);
    EXPECT_EQ(std::string(value.c_str(), value.length()), "k");
    // The order of these calls matters. The title is missing from the metadata, so asking for it
    // brings in the auxiliary data, and the getMime call that answered 7 above succeeds below.
    ASSERT_EQ(metadata->getSectionTitle(value), 0);
    EXPECT_EQ(std::string(value.c_str(), value.length()), "From aux");
    ASSERT_EQ(metadata->getMime(value), 0);
    EXPECT_EQ(std::string(value.c_str(), value.length()), "text/html");
    bool flag = false;
    // The entry holds the integer 1, which is read as true.
    ASSERT_EQ(metadata->hasAudio(flag), 0);
    EXPECT_TRUE(flag);
    // A key in neither place gives 7 here, not the 13 of AuxiliaryData.
    EXPECT_EQ(metadata->hasVideo(flag), 7);
    EXPECT_EQ(metadata->getSectionAuthor(value), 7);
}

// The first request creates the data, names it s-ad, marks it dirty and registers it with the
// object manager. The second must return that same object, or values set through one pointer would
// be missing from the other.
TEST_F(AuxiliaryDataTest, ADatabaseBookMakesTheDataOfAnObjectOnce)
{
    SharedPtr<IDBStorage> db = book_test::bookDatabase(m_dir);
    ASSERT_EQ(BookFactory::openWithStorage(m_book, db), 0);
    SharedPtr<IBookContent> content;
    ASSERT_EQ(m_book->getBookContent(content), 0);
    SymbolID s = m_book->getSymbolTable()->addSymbol("s", -1);

    SharedPtr<IAuxiliaryData> first;
    ASSERT_EQ(content->getAuxiliaryDataFor(s, first), 0);
    ASSERT_TRUE(first);
    SharedPtr<IUlxId> id;
    first->getId(id);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), "s-ad");
    EXPECT_TRUE(first->isDirty());
    EXPECT_EQ(dynamic_cast<AuxiliaryData &>(*first).getOwnerId(), s);
    SharedPtr<ObjectManager> manager;
    ASSERT_EQ(m_book->getObjectManager(manager), 0);
    SharedPtr<IUlxObject> held;
    ASSERT_EQ(manager->findObject(symbol("s-ad"), held), 0);
    // Compared as IUlxObject pointers, since that is the type the manager hands out.
    EXPECT_EQ(held.get(), static_cast<IUlxObject *>(first.get()));

    SharedPtr<IAuxiliaryData> second;
    ASSERT_EQ(content->getAuxiliaryDataFor(s, second), 0);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(content->getAuxiliaryDataFor(0, second), 2);
    // The name is built from the owner's text, so an id with no text cannot get one; id 0 is
    // refused earlier with its own code, 2.
    EXPECT_EQ(content->getAuxiliaryDataFor(987654, second), 1);  // an id without text
}

// Creation with an explicit id refuses id 0 and leaves the pointer null. The last argument of
// createAuxiliaryDataFor picks the naming: false gives the owner's name plus "-ad", true a
// generated name.
TEST_F(AuxiliaryDataTest, TheFactoryNamesDataAfterItsOwner)
{
    open("");
    SharedPtr<IObjectFactory> factory;
    ASSERT_EQ(m_book->getObjectFactory(factory), 0);
    auto &objects = dynamic_cast<ObjectFactory &>(*factory);
    SymbolID n = m_book->getSymbolTable()->addSymbol("n", -1);
    SharedPtr<AuxiliaryData> data;
    EXPECT_EQ(objects.createAuxiliaryDataWithId(0, n, data), 1);
    EXPECT_FALSE(data);
    ASSERT_EQ(objects.createAuxiliaryDataFor(n, data, false), 0);
    SharedPtr<IUlxId> id;
    data->getId(id);
    EXPECT_EQ(id->toString(), "n-ad");
    EXPECT_EQ(data->getOwnerId(), n);
    ASSERT_EQ(objects.createAuxiliaryDataFor(n, data, true), 0);
    data->getId(id);
    // Only the length can be checked, as the name differs on each run: 16 random bytes at 6 bits a
    // character take 22 characters.
    EXPECT_EQ(id->toString().size(), 22u);
}

}  // namespace
