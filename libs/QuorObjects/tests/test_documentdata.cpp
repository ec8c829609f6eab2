/*
 * Checks that document data answers from its own parsed fields first, then from the book's
 * metadata, and keeps what it found there. A test attaches counting metadata to the book if it
 * needs any, parses a short Ion text into document data and calls the getters. The counter tells
 * whether the metadata was asked again, and stored() reads the data's own properties without going
 * through a getter that could fill them. The last test covers texts that fail to parse, in whole
 * or in one reading order, by return code and log message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BookDouble.h"
#include "BookMetadata.h"
#include "DocumentData.h"
#include "LogCapture.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Book metadata over a property list, counting the questions asked of it; its title
// category answers only page_progression_direction, as given.
class CountingMetadata : public BookMetadata {
public:
    explicit CountingMetadata(IDigitalBook *book) : BookMetadata(book) {}
    // The question is counted before the answer is chosen. The direction is answered here only for
    // a categorised request, with 7 while it is unset; other questions go on to the base class.
    int getValue(const char *key, PropertyValue &out, bool categorised) override
    {
        ++asked;
        if (categorised && std::string(key) == "page_progression_direction") {
            out = direction;
            return direction.isUnset() ? 7 : 0;
        }
        return BookMetadata::getValue(key, out, categorised);
    }
    PropertyValue direction;
    // Counted apart from getValue, so one request may raise asked by more than one. That is why
    // the tests compare the counter with zero or with an earlier reading, not with an exact total.
    int getOrientation(SymbolID &out) override
    {
        ++asked;
        return BookMetadata::getOrientation(out);
    }
    int asked = 0;
};

class MetadataBook : public quorsdk_test::BookDouble {
public:
    // Until a test attaches metadata, out is emptied and the answer is 1, the same code the
    // getters are expected to pass on.
    int getMetadata(SharedPtr<IMetadata> &out) override
    {
        out = metadata;
        return metadata ? 0 : 1;
    }
    SharedPtr<CountingMetadata> metadata;
};

class DocumentDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        m_book.reset(new MetadataBook());
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // Metadata with the given properties.
    SharedPtr<__PropertyList> withMetadata()
    {
        // Replaces earlier metadata, so a second call within a test starts again with asked at 0
        // and direction unset.
        m_book->metadata.reset(new CountingMetadata(m_book.get()));
        SharedPtr<__PropertyList> list = __PropertyList::create(m_book.get());
        m_book->metadata->setProperties(list);
        // The metadata goes on reading this same list: a property the test sets afterwards, such
        // as a narrow dimension of 600, is still found.
        return list;
    }
    SharedPtr<IDocumentData> parse(const std::string &text, int expected = 0)
    {
        SharedPtr<IDocumentData> out;
        EXPECT_EQ(DocumentDataCreator(m_book.get()).create(out, textStream(text)), expected) << text;
        return out;
    }
    // Needs data that is not empty and is a DocumentData, as static_cast checks neither. The
    // return code is ignored because a missing property leaves value unset.
    bool stored(const SharedPtr<IDocumentData> &data, SymbolID id)
    {
        PropertyValue value;
        static_cast<DocumentData *>(data.get())->getProperty(id, value);
        return !value.isUnset();
    }

    std::unique_ptr<MetadataBook> m_book;
};

TEST_F(DocumentDataTest, PageProgressionDirection)
{
    SharedPtr<__PropertyList> meta = withMetadata();
    SymbolID out = 0;
    SharedPtr<IDocumentData> direct = parse("{page_progression_direction:rtl}");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->getPageProgressionDirection(out), 0);
    EXPECT_EQ(out, kSym_rtl);
    // A direction in the document itself must be returned without a single question to the
    // metadata.
    EXPECT_EQ(m_book->metadata->asked, 0);

    (void)meta;
    m_book->metadata->direction = PropertyValue::initSymbol(kSym_rtl);
    SharedPtr<IDocumentData> fromMetadata = parse("{language:\"en\"}");
    ASSERT_TRUE(fromMetadata);
    // Cleared so that the rtl left by the first getter can't satisfy the check below.
    out = 0;
    EXPECT_EQ(fromMetadata->getPageProgressionDirection(out), 0);
    EXPECT_EQ(out, kSym_rtl);
    EXPECT_TRUE(stored(fromMetadata, kSym_page_progression_direction));
    int asked = m_book->metadata->asked;
    EXPECT_EQ(fromMetadata->getPageProgressionDirection(out), 0);
    EXPECT_EQ(m_book->metadata->asked, asked) << "answered from the stored value";

    // New metadata with no direction: the getter passes on the 7, still sets out to ltr, and
    // stores nothing, so a failed lookup is not kept as an answer.
    withMetadata();
    SharedPtr<IDocumentData> failed = parse("{}");
    ASSERT_TRUE(failed);
    out = 0;
    EXPECT_EQ(failed->getPageProgressionDirection(out), 7);
    EXPECT_EQ(out, kSym_ltr);
    EXPECT_FALSE(stored(failed, kSym_page_progression_direction));

    // Another value found: ltr, stored.
    m_book->metadata->direction = PropertyValue::initSymbol(kSym_default);
    SharedPtr<IDocumentData> other = parse("{}");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->getPageProgressionDirection(out), 0);
    EXPECT_EQ(out, kSym_ltr);
    EXPECT_TRUE(stored(other, kSym_page_progression_direction));
}

TEST_F(DocumentDataTest, DimensionsAreTruncatedAndFallBack)
{
    SharedPtr<__PropertyList> meta = withMetadata();
    meta->setProperty(kSym_target_NarrowDimension, PropertyValue::setInteger(600, kUnitNone), false);
    // The wide value has a fraction of .7 to tell truncation, 1024, from rounding, 1025. The
    // narrow one is absent here and must come from the metadata.
    SharedPtr<IDocumentData> data = parse("{target_WideDimension:1024.7e0, version_info:{version:{major_version:1}}}");
    ASSERT_TRUE(data);
    int32_t value = 0;
    EXPECT_EQ(data->getTargetWideDimension(value), 0);
    EXPECT_EQ(value, 1024);
    EXPECT_EQ(data->getTargetNarrowDimension(value), 0);
    EXPECT_EQ(value, 600);
    EXPECT_TRUE(stored(data, kSym_target_NarrowDimension));
    EXPECT_EQ(data->getVersionInfoResult(), 0);
}

TEST_F(DocumentDataTest, WithoutMetadataGettersAnswerOneAndLeaveOutAlone)
{
    SharedPtr<IDocumentData> data = parse("{hyphen_dictionary:[\"en\", \"de\"], title:5}");
    ASSERT_TRUE(data);
    // An arbitrary start value that must survive both failing getters.
    SymbolID symbol = 77;
    EXPECT_EQ(data->getHyphens(symbol), 1);
    EXPECT_EQ(data->getOrientation(symbol), 1);
    EXPECT_EQ(symbol, 77);
    PropertyVector dictionaries;
    // The list stands in the document, so this getter succeeds although there is no metadata.
    EXPECT_EQ(data->getHyphenDictionaries(dictionaries), 0);
    EXPECT_EQ(dictionaries.size(), 2u);
    // An integer title is kept as it was read; parsing does not insist on a string.
    EXPECT_TRUE(stored(data, kSym_title));
}

TEST_F(DocumentDataTest, PropertiesFillTheDefaultsOnce)
{
    withMetadata();
    SharedPtr<IDocumentData> data = parse("{language:\"fr\"}");
    ASSERT_TRUE(data);
    SharedPtr<__PropertyList> list;
    EXPECT_EQ(data->getProperties(list), 0);
    ASSERT_TRUE(list);
    // Read after the first call, which had to ask the metadata for defaults; an equal count after
    // the second call shows they were not fetched again.
    int asked = m_book->metadata->asked;
    EXPECT_GT(asked, 0);
    EXPECT_EQ(data->getProperties(list), 0);
    EXPECT_EQ(m_book->metadata->asked, asked);
    ImmutableString language;
    // The document's own "fr" must remain after the defaults were filled in.
    EXPECT_EQ(data->getLanguage(language), 0);
    EXPECT_EQ(std::string(language.c_str(), language.length()), "fr");
}

TEST_F(DocumentDataTest, FailuresOfTheEntityAndOfItsReadingOrders)
{
    {
        quorsdk_test::LogCapture log;
        // An empty text has no value to read: code 4, no object and a logged error.
        SharedPtr<IDocumentData> none = parse("", 4);
        EXPECT_FALSE(none);
        bool found = false;
        for (const std::string &m : log.taken())
            found |= m.find("Error parsing the document_data (Error Code: 4)") != std::string::npos;
        EXPECT_TRUE(found);
    }
    {
        quorsdk_test::LogCapture log;
        // The reading order is a parenthesised list instead of a struct. Its failure is logged but
        // does not fail the document, and language, which comes after it, is still read.
        SharedPtr<IDocumentData> data = parse("{reading_orders:[(5)], language:\"en\"}");
        ASSERT_TRUE(data);
        bool found = false;
        for (const std::string &m : log.taken())
            found |= m.find("Failed to parse the reading order A") != std::string::npos;
        EXPECT_TRUE(found);
        EXPECT_TRUE(stored(data, kSym_language));
    }
}

}  // namespace
