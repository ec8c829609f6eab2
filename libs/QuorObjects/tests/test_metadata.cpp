/*
 * Checks the loading of a book's metadata, its categories and reading orders, and the version
 * checks that can refuse a book. Most tests write Ion entities into a temporary text book, open it
 * through BookFactory and ask the book for its metadata or content, which loads the entities on
 * first use. Accessors are then compared with the values in the text, including their error codes.
 * A second group builds versions and features directly, or gives the book client capabilities
 * before the first load, and follows them to the refusal or acceptance of an entity.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "BookMetadata.h"
#include "ContentFeatures.h"
#include "DigitalBook.h"
#include "IReadingOrder.h"
#include "IonWriter.h"
#include "MetadataCreator.h"
#include "SimpleIStream.h"
#include "StreamParser.h"
#include "SymbolTable.h"
#include "VersionInfo.h"

using namespace quorsdk;
using namespace book_test;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

class MetadataTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The book must be released while the factory is still initialized.
        m_book.reset();
        BookFactory::terminate();
    }
    void open(const std::string &entities)
    {
        std::string path = textBook(m_dir, entities);
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
    }
    // The SharedPtr ends with this call, so the plain pointer is valid only as long as m_book
    // keeps its content.
    BookContent *content()
    {
        SharedPtr<IBookContent> out;
        m_book->getBookContent(out);
        return static_cast<BookContent *>(out.get());
    }
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }
    // Turns a string without characters into "", since std::string can't be built from a null
    // pointer.
    std::string text(const ImmutableString &s) { return s.c_str() ? std::string(s.c_str(), s.length()) : ""; }
    SharedPtr<IMetadata> metadata()
    {
        SharedPtr<IMetadata> out;
        EXPECT_EQ(m_book->getMetadata(out), 0);
        return out;
    }
    SharedPtr<CategorisedMetadata> category(const char *name)
    {
        SharedPtr<ICategorisedMetadata> out;
        EXPECT_EQ(m_book->getCategorisedMetadata(name, out), 0);
        // The tests need members the interface lacks, such as entryCount. The result is empty if
        // the book gives another type.
        return boost::dynamic_pointer_cast<CategorisedMetadata>(out);
    }

    folimor_test::TempDir m_dir{"folimor-metadata"};
    SharedPtr<IDigitalBook> m_book;
};

TEST_F(MetadataTest, ABookWithoutMetadataHasOneEmptyObject)
{
    open("document_data::{name:dd}\n");
    // Both requests must give the same object: an empty metadata is made once and kept, not made
    // for each call.
    SharedPtr<IMetadata> first = metadata(), second = metadata();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    ImmutableString title;
    EXPECT_EQ(first->getTitle(title), 7);
    PropertyValue value;
    EXPECT_EQ(first->getValue("title", value, false), 7);
    EXPECT_TRUE(value.isUnset());
    // The title category exists although the book has none.
    EXPECT_EQ(category(kTitleCategory)->entryCount(), 0u);
    // A category the book doesn't have is created on the first request and kept, hence the same
    // pointer twice.
    EXPECT_EQ(category("other").get(), category("other").get());
}

TEST_F(MetadataTest, ReadingOrdersOfTheMetadataEntity)
{
    // Three entries but two reading orders: the 7 is not a struct and is passed over. The first
    // has no name and is listed under kSym_default.
    open("metadata::{title:\"T\", reading_orders:["
         "{sections:[s1, s2]},"
         "{reading_order_name:ro2, title:\"Second\", sections:[a, \"dropped\", b], sections:[c], other:[x]},"
         "7]}\n");
    ImmutableString title;
    ASSERT_EQ(metadata()->getTitle(title), 0);
    EXPECT_EQ(text(title), "T");
    ASSERT_EQ(content()->readingOrderCount(), 2u);
    SharedPtr<IReadingOrder> order;
    ASSERT_EQ(content()->getDefaultReadingOrder(order), 0);
    ASSERT_EQ(order->getSectionCount(), 2);
    EXPECT_EQ(static_cast<SymbolID>(order->getSectionAt(1)), symbol("s2"));
    // The named one: its two lists concatenated, the string dropped.
    EXPECT_EQ(content()->getReadingOrders()[0].first, static_cast<int32_t>(kSym_default));
    SectionIdVector expected = {static_cast<int32_t>(symbol("a")), static_cast<int32_t>(symbol("b")),
                                static_cast<int32_t>(symbol("c"))};
    // The field other, with its x, must add nothing: only the two sections lists make up a, b, c.
    auto second = content()->getReadingOrders()[1];
    EXPECT_EQ(second.first, static_cast<int32_t>(symbol("ro2")));
    EXPECT_EQ(*second.second->getSections(), expected);
    ImmutableString secondTitle;
    second.second->getTitle(secondTitle);
    EXPECT_EQ(text(secondTitle), "Second");
}

TEST_F(MetadataTest, ConcurrentFirstCallsLoadOnce)
{
    open("metadata::{title:\"T\", reading_orders:[{sections:[s1]}]}\n");
    // Sized before the threads start, so each thread writes a slot of its own and no vector grows
    // while they run.
    std::vector<SharedPtr<IMetadata>> got(6);
    std::vector<SharedPtr<IBookContent>> contents(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&, t] {
            // Odd threads ask for metadata and even ones for content, so both ways into the load
            // compete.
            if (t % 2)
                m_book->getMetadata(got[t]);
            else
                m_book->getBookContent(contents[t]);
        });
    }
    for (std::thread &t : threads) t.join();
    // A second load would add the same reading order again, as the next test shows, and the count
    // would be 2.
    EXPECT_EQ(content()->readingOrderCount(), 1u);
    SharedPtr<IMetadata> m = metadata();
    for (std::size_t t = 1; t < got.size(); t += 2) EXPECT_EQ(got[t].get(), m.get());
}

TEST_F(MetadataTest, AFailureAfterTheReadingOrdersKeepsThem)
{
    // The order of the fields matters: the reading orders are read before the number, which is too
    // large for 64 bits, and the title after it is lost.
    const char *broken = "{reading_orders:[{sections:[s1]}], big:123456789012345678901234567890, title:\"lost\"}";
    open(std::string("metadata::") + broken + "\n");
    // Read before the separate parse, because the content may already hold the reading order of
    // the book's own entity.
    size_t before = content()->readingOrderCount();
    SharedPtr<IMetadata> out;
    MetadataCreator creator(m_book.get());
    EXPECT_EQ(creator.create(out, textStream(broken)), 4);
    EXPECT_FALSE(out);
    // The failed parse returns no metadata, but the reading order it had already handed to the
    // content stays.
    EXPECT_EQ(content()->readingOrderCount(), before + 1);

    // The book's own load keeps an empty metadata.
    ASSERT_EQ(m_book->getMetadata(out), 0);
    ImmutableString title;
    EXPECT_EQ(out->getTitle(title), 7);
}

TEST_F(MetadataTest, CategorisedMetadataEntries)
{
    open("book_metadata::{categorised_metadata:["
         "{category:\"c\", metadata:[{key:\"k\", value:\"first\", priority:2.9}, {key:\"odd\", value:1, extra:5}]},"
         "{category:\"c\", metadata:[{key:\"k\", value:\"second\"}]},"
         "{metadata:[{key:\"k\", value:\"nameless\"}]},"
         "[{category:\"nested\", metadata:[{key:\"n\", value:{a:1}}]}]"
         "]}\n");
    SharedPtr<CategorisedMetadata> c = category("c");
    MetadatumVector entries;
    ASSERT_EQ(c->getMetadata("k", entries), 0);
    // Category c appears twice in the text, but only "first" answers for k.
    ASSERT_EQ(entries.size(), 1u);
    PropertyValue value;
    ASSERT_EQ(entries[0]->getValue(value), 0);
    EXPECT_STREQ(value.getCString(m_book->getStringTable()), "first");
    // The priority 2.9 is cut to the integer 2.
    EXPECT_EQ(boost::dynamic_pointer_cast<CategorisedMetadatum>(entries[0])->getPriority(), 2);
    // A miss answers 13 and also empties the vector, which still held the entry found before.
    EXPECT_EQ(c->getMetadata("missing", entries), 13);
    EXPECT_TRUE(entries.empty());
    // This category stood in a list inside the list and is found all the same.
    ASSERT_EQ(category("nested")->getMetadata("n", entries), 0);
    ASSERT_EQ(entries[0]->getValue(value), 0);
    EXPECT_TRUE(value.isPropertyList());
    // The category without a name was not kept: asking for "" makes a new empty one.
    EXPECT_EQ(category("")->entryCount(), 0u);
}

TEST_F(MetadataTest, AccessorsAskTheTitleCategoryFirst)
{
    // Title is given in both entities with different values to show which one wins. Author,
    // orientation, version, width and the speech flag are only in the metadata entity.
    open("metadata::{title:\"From metadata\", author:\"A\", orientation:landscape, version:1, "
         "target_WideDimension:1.5e0, is_TTS_enabled:true}\n"
         "book_metadata::{categorised_metadata:[{category:\"ovello_title_metadata\", metadata:["
         "{key:\"title\", value:\"From category\"}, {key:\"binding_direction\", value:\"left\"},"
         "{key:\"hyphens\", value:auto}]}]}\n");
    SharedPtr<IMetadata> m = metadata();
    ImmutableString title;
    ASSERT_EQ(m->getTitle(title), 0);
    EXPECT_EQ(text(title), "From category");

    TableStringVector authors;
    ASSERT_EQ(m->getAuthors(authors), 0);
    // Called twice on purpose: the accessor appends to the vector and does not clear it, so one
    // author gives two entries.
    ASSERT_EQ(m->getAuthors(authors), 0);
    ASSERT_EQ(authors.size(), 2u);
    EXPECT_EQ(text(authors[1]), "A");

    // A symbol of the metadata reaches the title category as its name, and the accessor
    // turns the name back into the symbol.
    MetadatumVector entries;
    ASSERT_EQ(category(kTitleCategory)->getMetadata("orientation", entries), 0);
    PropertyValue value;
    ASSERT_EQ(entries[0]->getValue(value), 0);
    EXPECT_STREQ(value.getCString(m_book->getStringTable()), "landscape");
    SymbolID id = 0;
    ASSERT_EQ(m->getOrientation(id), 0);
    EXPECT_EQ(id, kSym_landscape);
    // Here the category holds the string "left", which the accessor turns into the symbol.
    ASSERT_EQ(m->getBindingDirection(id), 0);
    EXPECT_EQ(id, kSym_left);
    EXPECT_EQ(m->getHyphens(id), 8);  // a symbol in the category, not a string

    double version = 0;
    // Answers 8 because the accessor wants another number type and does not convert the integer 1.
    EXPECT_EQ(m->getVersion(version), 8);  // an integer
    int32_t wide = 0;
    ASSERT_EQ(m->getTargetWideDimension(wide), 0);
    // A decimal dimension is truncated, 1.5 to 1.
    EXPECT_EQ(wide, 1);
    bool tts = false;
    ASSERT_EQ(m->isTTSEnabled(tts), 0);
    EXPECT_TRUE(tts);
    EXPECT_EQ(m->getISBN(title), 7);
    EXPECT_EQ(text(title), "From category");  // untouched
}

TEST_F(MetadataTest, PriorityRuleKeepsTheHighestEntries)
{
    open("document_data::{name:dd}\n");
    // Built by hand, outside the book's own categories; the book only supplies the string table.
    CategorisedMetadata c(m_book.get());
    ImmutableString key;
    m_book->getStringTable()->internString(key, "k", -1);
    // The highest value comes twice, with a lower one before and another after. Both 3s must
    // remain, so the earlier 1 has to give way and the later 2 must not join them.
    int priorities[] = {1, 3, 3, 2};
    for (int p : priorities) {
        SharedPtr<__Metadatum> record(new __Metadatum());
        record->key = key;
        record->priority = p;
        record->value = PropertyValue::setInteger(p, kUnitNone);
        c.addMetadatum(key, SharedPtr<CategorisedMetadatum>(new CategorisedMetadatum(record)));
    }
    MetadatumVector entries;
    ASSERT_EQ(c.getMetadata("k", entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    for (auto &e : entries) EXPECT_EQ(boost::dynamic_pointer_cast<CategorisedMetadatum>(e)->getPriority(), 3);
}

TEST_F(MetadataTest, ACategoryIsWrittenWithKeysAndValues)
{
    // Both entries have priority 1, so neither displaces the other.
    open("book_metadata::{categorised_metadata:[{category:\"c\", metadata:["
         "{key:\"k\", value:\"v\", priority:1, id:4}, {key:\"k\", value:2, priority:1}]}]}\n");
    auto write = [&](CategorisedMetadata &category) {
        // Shared by the output stream and this lambda, which reads it once the writer is done.
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        EXPECT_EQ(createIonWriter(writer, m_book->getSymbolTable()->getIonSymbolTable(), m_book->getStringTable(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        EXPECT_EQ(category.writeTo(writer), 0);
        // Closed before the bytes are read, so that the buffer holds the complete output.
        EXPECT_EQ(writer->close(), 0);
        return std::string(bytes->begin(), bytes->end());
    };
    // Priority and id are not written, and two entries of one key become two structs instead of
    // one with a list.
    EXPECT_EQ(write(*category("c")), "{category:\"c\",metadata:[{key:\"k\",value:\"v\"},{key:\"k\",value:2}]}");
    CategorisedMetadata empty(m_book.get());
    // An empty category writes nothing at all, not even an empty struct.
    EXPECT_EQ(write(empty), "");

    // setMetadata replaces the entries of the key.
    CategorisedMetadatumVector none;
    // An empty vector therefore removes the key, and the lookup answers 13 as for a key never
    // added.
    category("c")->setMetadata("k", none);
    MetadatumVector entries;
    EXPECT_EQ(category("c")->getMetadata("k", entries), 13);
}

// ---- versions and features

SharedPtr<IVersionInfo> info(int major, int minor, VersionList include = {}, VersionList exclude = {})
{
    // A part of -1 matches any number in the lists: 2, -1 covers 2.5, and -1, -1 covers every
    // version. As the entity's own version, -1, -1 means that it has none.
    SharedPtr<VersionInfo> out(new VersionInfo(SharedPtr<IVersion>(new Version(major, minor))));
    out->setVersionList(kSym_include, include);
    out->setVersionList(kSym_exclude, exclude);
    return out;
}

SharedPtr<IVersion> v(int major, int minor)
{
    return SharedPtr<IVersion>(new Version(major, minor));
}

// Expected is 0 for supported and 1 for refused. An entity newer than the client needs an include
// that covers the client: 3.0 against 2.5 passes with 2, -1 and fails without. An exclude on
// either side refuses even an older entity, such as 2.1 when it excludes the client's 2.3. Equal
// versions are accepted in spite of an exclude, as the first row shows.
TEST(VersionsTest, SupportChecks)
{
    struct Case {
        const char *name;
        SharedPtr<IVersionInfo> entity, client;
        int expected;
    } cases[] = {
        {"equal", info(2, 0, {}, {v(2, 0)}), info(2, 0), 0},
        {"newer part, included major", info(3, 0, {v(2, -1)}), info(2, 5), 0},
        {"newer part, not included", info(3, 0), info(2, 5), 1},
        {"entity excludes the client", info(2, 1, {}, {v(2, 3)}), info(2, 3), 1},
        {"entity excludes any", info(2, 1, {}, {v(-1, -1)}), info(2, 3), 1},
        {"client excludes the entity", info(1, 0), info(2, 0, {}, {v(1, -1)}), 1},
        {"no version", info(-1, -1), info(2, 0), 0},
        {"older part", info(1, 0), info(2, 0), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(checkVersionSupport(c.entity, c.client), c.expected) << c.name;

    // Same namespace and version but different keys: 2 means that the features can't be compared,
    // as with an empty pointer, and is distinct from 0 for supported.
    SharedPtr<IFeature> a(new Feature("ns", "k", v(1, 0))), b(new Feature("ns", "other", v(1, 0)));
    EXPECT_EQ(compareFeatures(a, b), 2);
    EXPECT_EQ(compareFeatures(SharedPtr<IFeature>(), a), 2);
    EXPECT_EQ(compareFeatures(a, a), 0);
}

// The major version 2.9 has to be read as 2, and the unknown field odd must not disturb the
// version.
const char *const kFeatureBook =
    "content_features::{features:[{namespace:\"ns\", key:\"k\", "
    "version_info:{version:{major_version:2.9, minor_version:0}, odd:{a:1}}}]}\n"
    "metadata::{title:\"T\"}\n";

TEST_F(MetadataTest, UnsupportedFeaturesRefuseTheBook)
{
    open(kFeatureBook);
    IStringTable *strings = m_book->getStringTable();
    SharedPtr<ContentFeatures> client(new ContentFeatures(strings));
    // One major version below what the book asks for in the same namespace and key.
    client->addFeature(SharedPtr<IFeature>(new Feature("ns", "k", v(1, 0))));
    ImmutableString ns;
    strings->internString(ns, "ns", -1);
    Vector<ImmutableString> namespaces{ns};
    // Set before the first request, because the features are checked when metadata or content is
    // loaded.
    ASSERT_EQ(m_book->setClientCapabilities(client, namespaces, SharedPtr<IClientVersionProvider>()), 0);

    SharedPtr<IMetadata> out;
    // The refusal reaches both getters with the same code, and neither hands out an object.
    EXPECT_EQ(m_book->getMetadata(out), 18);
    EXPECT_FALSE(out);
    SharedPtr<IBookContent> bookContent;
    EXPECT_EQ(m_book->getBookContent(bookContent), 18);
    EXPECT_FALSE(bookContent);

    // The same version (2.9 read as 2) is supported.
    SharedPtr<ContentFeatures> same(new ContentFeatures(strings));
    same->addFeature(SharedPtr<IFeature>(new Feature("ns", "k", v(2, 0))));
    m_book->setClientCapabilities(same, namespaces, SharedPtr<IClientVersionProvider>());
    // The earlier refusal is not final: with matching capabilities the same open book loads.
    EXPECT_EQ(m_book->getMetadata(out), 0);
    EXPECT_TRUE(out);
}

TEST_F(MetadataTest, WithoutClientFeaturesEveryBookIsRead)
{
    // The same book as in the test above, but no client capabilities are set, so its feature
    // version has nothing to be checked against.
    open(kFeatureBook);
    SharedPtr<IMetadata> out;
    EXPECT_EQ(m_book->getMetadata(out), 0);
    SharedPtr<IBookContent> bookContent;
    EXPECT_EQ(m_book->getBookContent(bookContent), 0);
    EXPECT_TRUE(bookContent);
}

class Provider : public IClientVersionProvider {
public:
    int getVersionInfo(SymbolID type, SharedPtr<IVersionInfo> &out) override
    {
        // Only sections have a client version, 1.0. Another owner gets 13, which the test below
        // expects to count as supported.
        if (type != kSym_section) return 13;
        out = info(1, 0);
        return 0;
    }
};

TEST_F(MetadataTest, VersionInfoIsCheckedAgainstTheClientProvider)
{
    open("document_data::{name:dd}\n");
    m_book->setClientCapabilities(SharedPtr<IContentFeatures>(), Vector<ImmutableString>(),
                                  SharedPtr<IClientVersionProvider>(new Provider()));
    // Version 2.0 is newer than the client's 1.0 and refused for a section, unless the include
    // list has major version 1. The font row passes with the same text because the provider knows
    // no version for fonts. In the last row the 3 is not a struct, so it includes nothing and the
    // refusal stands.
    struct Case {
        const char *ion;
        SymbolID owner;
        int32_t expected;
    } cases[] = {
        {"{version:{major_version:2, minor_version:0}}", kSym_section, 1},
        {"{version:{major_version:2, minor_version:0}, include:[{major_version:1}]}", kSym_section, 0},
        {"{version:{major_version:2, minor_version:0}}", kSym_font, 0},
        {"{version:{major_version:2}, include:[3]}", kSym_section, 1},
    };
    for (const Case &c : cases) {
        SharedPtr<__ISimpleIStream> stream = textStream(c.ion);
        StreamParser parser(m_book.get(), stream);
        // Moves the parser onto the struct, where parseVersionInfo expects it to stand.
        ASSERT_EQ(parser.next(), 0);
        EXPECT_EQ(parseVersionInfo(m_book.get(), c.owner, &parser), c.expected) << c.ion;
    }
}

}  // namespace
