/*
 * Checks how a resource made by a book's object factory answers for its name, location, data,
 * references and written form. The fixture puts two small files beside a text book, opens the book
 * and asks its factory for a new resource. The tests then set properties on that resource and
 * watch how the getters follow them. A new location changes the resolved path and the references,
 * but not data that has already been loaded. BookFactory has to be initialized before the book is
 * opened and terminated after the book is let go.
 */
#include <gtest/gtest.h>

#include <string>

#include "BookFactory.h"
#include "BookFixtures.h"
#include "IDigitalBook.h"
#include "IonWriter.h"
#include "ObjectFactory.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleOStream.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace quorsdk;
using book_test::textBook;

namespace {

class ResourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        BookFactory::initialize();
        // The two files differ in length, 5 and 2 bytes, so getDataSize alone tells which one was
        // loaded.
        folimor_test::TempDir::write(m_dir.file("img.bin"), "12345");
        folimor_test::TempDir::write(m_dir.file("other.bin"), "ab");
        std::string path = textBook(m_dir, "");
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        SharedPtr<IObjectFactory> factory;
        ASSERT_EQ(m_book->getObjectFactory(factory), 0);
        // createResource is called on the concrete ObjectFactory. The cast is to a reference, so a
        // factory of another type throws std::bad_cast instead of giving null.
        ASSERT_EQ(dynamic_cast<ObjectFactory &>(*factory).createResource(m_resource), 0);
    }
    // Lets go in reverse order of creation: the resource, then its book, then the factory.
    // GoogleTest also runs this when an ASSERT in SetUp has failed, so both handles may still be
    // empty.
    void TearDown() override
    {
        m_resource.reset();
        m_book.reset();
        BookFactory::terminate();
    }
    PropertyValue string(const char *text) { return PropertyValue::makeString(m_book->getStringTable(), text, -1); }
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->addSymbol(name, -1); }

    folimor_test::TempDir m_dir{"folimor-resource"};
    SharedPtr<IDigitalBook> m_book;
    SharedPtr<IResource> m_resource;
};

TEST_F(ResourceTest, ANewResourceIsNamedByItsIdAndHasNoData)
{
    SharedPtr<IUlxId> id;
    m_resource->getId(id);
    ASSERT_TRUE(id);
    SymbolID idValue = 0, name = 0;
    id->getValue(idValue);
    m_resource->getResourceName(name);
    EXPECT_NE(idValue, 0u);
    // The name is never set by the test; a new resource takes the symbol of its own id as its
    // name.
    EXPECT_EQ(name, idValue);
    EXPECT_EQ(m_resource->getObjectType(), kSym_external_resource);
    EXPECT_EQ(m_resource->getLocation(), nullptr);
    EXPECT_EQ(m_resource->getData(), nullptr);
    EXPECT_EQ(m_resource->getDataSize(), 0);
    EXPECT_EQ(m_resource->getData(), nullptr);  // tried again, failing again
    SharedPtr<__ISimpleIStream> stream;
    EXPECT_NE(m_resource->getContentStream(stream), 0);
}

TEST_F(ResourceTest, LocationBeatsManifest)
{
    m_resource->setProperty(kSym_manifest, string("other.bin"));
    // With no location property, the manifest serves as the location.
    EXPECT_STREQ(m_resource->getLocation(), "other.bin");
    m_resource->setProperty(kSym_location, string("img.bin"));
    EXPECT_STREQ(m_resource->getLocation(), "img.bin");
    m_resource->setProperty(kSym_location, PropertyValue::initSymbol(symbol("img")));
    // The manifest is still "other.bin" here. A location that is present but of the wrong type
    // gives null; it does not fall back to the manifest.
    EXPECT_EQ(m_resource->getLocation(), nullptr);  // not a string
}

TEST_F(ResourceTest, DataStreamAndResolvedLocation)
{
    m_resource->setProperty(kSym_location, string("img.bin"));
    ASSERT_NE(m_resource->getData(), nullptr);
    // Built from pointer and size, so the comparison does not depend on a zero byte after the
    // data.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m_resource->getData()), m_resource->getDataSize()), "12345");
    SharedPtr<__ISimpleIStream> stream;
    EXPECT_EQ(m_resource->getContentStream(stream), 0);
    EXPECT_TRUE(stream);

    ImmutableString resolved;
    ASSERT_EQ(m_resource->getResolvedLocation(resolved), 0);
    std::string first(resolved.c_str(), resolved.length());
    EXPECT_NE(first.find("img.bin"), std::string::npos);
    // A location set anew is resolved anew; loaded data stays.
    m_resource->setProperty(kSym_location, string("other.bin"));
    ASSERT_EQ(m_resource->getResolvedLocation(resolved), 0);
    std::string second(resolved.c_str(), resolved.length());
    EXPECT_NE(second.find("other.bin"), std::string::npos);
    // Still the 5 bytes of img.bin, although the location now names the 2-byte other.bin.
    EXPECT_EQ(m_resource->getDataSize(), 5);
    // A resolved location that was set is kept until the location changes.
    m_resource->setResolvedLocation(ImmutableString(std::string("/elsewhere")));
    ASSERT_EQ(m_resource->getResolvedLocation(resolved), 0);
    EXPECT_STREQ(resolved.c_str(), "/elsewhere");

    // A location outside the book's folder is not read.
    SharedPtr<IObjectFactory> factory;
    m_book->getObjectFactory(factory);
    // A second resource is needed, since m_resource already holds loaded data and would go on
    // answering with it.
    SharedPtr<IResource> outside;
    dynamic_cast<ObjectFactory &>(*factory).createResource(outside);
    outside->setProperty(kSym_location, string("../img.bin"));
    EXPECT_EQ(outside->getData(), nullptr);
    EXPECT_NE(outside->getResolvedLocation(resolved), 0);
}

TEST_F(ResourceTest, ReferencesOfReferredResourcesAndARelativeLocation)
{
    SymbolID a = symbol("a"), b = symbol("b");
    PropertyVector referred;
    referred.push_back(PropertyValue::initSymbol(a));
    referred.push_back(PropertyValue::initSymbol(b));
    m_resource->setProperty(kSym_referred_resources, PropertyValue::makeVector(referred));
    // rawMedia says whether the location adds a third reference. A relative path does, even with a
    // backslash inside it; a leading slash or a drive letter makes the path absolute and adds
    // none.
    struct Case {
        const char *location;
        bool rawMedia;
    } cases[] = {{"media\\clip.mp4", true}, {"/abs/clip.mp4", false}, {"C:\\clip.mp4", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        m_resource->setProperty(kSym_location, string(c.location));
        UlxObjectInfoList list;
        ASSERT_EQ(m_resource->getReferences(list), 0);
        // The two referred resources are always there and come first, in the order of the vector:
        // a, then b. A raw media entry can only be third.
        ASSERT_EQ(list.size(), c.rawMedia ? 3u : 2u);
        EXPECT_EQ(list[0]->id, static_cast<int32_t>(a));
        EXPECT_EQ(list[0]->type, static_cast<int32_t>(kSym_external_resource));
        EXPECT_EQ(list[1]->id, static_cast<int32_t>(b));
        EXPECT_EQ(list[1]->type, static_cast<int32_t>(kSym_external_resource));
        if (c.rawMedia) {
            // The id is that of the symbol spelled exactly like the location, backslash included.
            // It is looked up after getReferences and not added here.
            EXPECT_EQ(list[2]->id, static_cast<int32_t>(m_book->getSymbolTable()->findSymbol(c.location, -1)));
            EXPECT_EQ(list[2]->type, static_cast<int32_t>(kSym_bcRawMedia));
        }
    }
    // The auxiliary data named in the properties comes last.
    m_resource->setProperty(kSym_auxiliary_data, PropertyValue::initSymbol(symbol("aux")));
    UlxObjectInfoList list;
    ASSERT_EQ(m_resource->getReferences(list), 0);
    // The last location of the loop adds nothing, so 2 referred resources and the auxiliary data
    // make 3.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->type, static_cast<int32_t>(kSym_auxiliary_data));
}

TEST_F(ResourceTest, WrittenAsOneStructOfItsProperties)
{
    m_resource->setProperty(kSym_location, string("img.bin"));
    m_resource->setProperty(kSym_mime, string("image/png"));
    // Shared between the test and the output stream, so the written bytes can be read here
    // afterwards.
    SharedPtr<ByteVector> bytes(new ByteVector());
    SharedPtr<IIonWriter> writer;
    ION_WRITER_OPTIONS options{};
    // The writer gets the book's own symbol table, which is what lets symbol ids come out as names
    // such as "location".
    ASSERT_EQ(createIonWriter(writer, m_book->getSymbolTable()->getIonSymbolTable(), m_book->getStringTable(),
                              SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
              0);
    ASSERT_EQ(dynamic_cast<UlxObject &>(*m_resource).serialize(writer, false), 0);
    // Close before reading the buffer: an Ion writer may hold back output until then.
    ASSERT_EQ(writer->close(), 0);
    std::string text(bytes->begin(), bytes->end());
    // rfind with position 0 can match only at the very start, so this is a prefix test for the
    // type annotation.
    EXPECT_EQ(text.rfind("external_resource::{", 0), 0u) << text;
    EXPECT_NE(text.find("location:\"img.bin\""), std::string::npos) << text;
    EXPECT_NE(text.find("mime:\"image/png\""), std::string::npos) << text;
    // Written although the test never set it, because the name was given when the resource was
    // created.
    EXPECT_NE(text.find("resource_name:"), std::string::npos) << text;
}

}  // namespace
