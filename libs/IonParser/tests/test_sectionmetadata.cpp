/*
 * Checks what section metadata read from Ion text hands back through its getters. A test passes a
 * text through SectionMetadataCreator, usually by way of the fixture's parse(), and then compares
 * result codes and out values. The codes pinned here are 0 for success, 4 for an entity that
 * cannot be read, 7 for an absent property asked of a typed getter, 8 for a text property of
 * another type and 13 for a name getValueByName cannot find.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AbstractCreator.h"
#include "BookDouble.h"
#include "SectionMetadata.h"
#include "SectionMetadataCreator.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

class SectionMetadataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The book double lives strictly inside the symbol table's lifetime: it is made after
        // initialize() and reset before terminate().
        SymbolTable::initialize();
        m_book.reset(new quorsdk_test::BookDouble());
    }
    void TearDown() override
    {
        m_book.reset();
        SymbolTable::terminate();
    }
    // A wrong result code is reported but does not stop the test, so callers assert on the
    // returned pointer before they use it.
    SharedPtr<ISectionMetadata> parse(const std::string &text, int expected = 0)
    {
        SharedPtr<ISectionMetadata> out;
        SectionMetadataCreator creator(m_book.get());
        EXPECT_EQ(creator.parseSectionMetadata(m_section, out, textStream(text)), expected) << text;
        return out;
    }
    // A null c_str() becomes an empty string, because building a std::string from a null pointer
    // is undefined.
    std::string text(const ImmutableString &s) { return s.c_str() ? std::string(s.c_str(), s.length()) : std::string(); }

    std::unique_ptr<quorsdk_test::BookDouble> m_book;
    SymbolID m_section = kSym_section;
};

TEST_F(SectionMetadataTest, StringsAreStoredAsBlobsOfTheirBytes)
{
    SharedPtr<ISectionMetadata> meta = parse("{section_title:\"Chapter \\u00e9\", section_tags:\"a,b\"}");
    ASSERT_TRUE(meta);
    PropertyValue value;
    ASSERT_EQ(meta->getValueByName("section_title", value), 0);
    ASSERT_TRUE(value.isBlob());
    int32_t length = 0;
    const unsigned char *bytes = value.getBlobData(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), length), "Chapter \xc3\xa9");

    ImmutableString out;
    ASSERT_EQ(meta->getSectionTitle(out), 0);
    EXPECT_EQ(text(out), "Chapter \xc3\xa9");
    ASSERT_EQ(meta->getSectionTags(out), 0);
    EXPECT_EQ(text(out), "a,b");
    SymbolID id = 0;
    // The text holds no id; this one is the symbol passed to parseSectionMetadata.
    EXPECT_EQ(meta->getSectionId(id), 0);
    EXPECT_EQ(id, m_section);
}

TEST_F(SectionMetadataTest, FlagsReadTheValueWordAndTextsCheckTheType)
{
    SharedPtr<ISectionMetadata> meta =
        parse("{is_advertisement:2, hide_from_toc:false, has_audio:true, section_kicker:5, section_author:author}");
    ASSERT_TRUE(meta);
    bool flag = false;
    EXPECT_EQ(meta->isAdvertisement(flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(meta->isHiddenFromToc(flag), 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(meta->hasAudio(flag), 0);
    EXPECT_TRUE(flag);
    // Set to true first, so that a getter writing false for the absent property would show.
    flag = true;
    EXPECT_EQ(meta->hasVideo(flag), 7);
    EXPECT_TRUE(flag) << "out untouched";

    ImmutableString out;
    // An integer and a bare symbol are both refused as text, while absent properties give 7.
    EXPECT_EQ(meta->getSectionKicker(out), 8);
    EXPECT_EQ(meta->getSectionAuthor(out), 8);
    EXPECT_EQ(meta->getSectionDescription(out), 7);
    EXPECT_EQ(meta->getMime(out), 7);
}

TEST_F(SectionMetadataTest, ValuesByName)
{
    SharedPtr<ISectionMetadata> meta = parse("{section_tags:\"x\", section_layout:3}");
    ASSERT_TRUE(meta);
    PropertyValue value;
    EXPECT_EQ(meta->getValueByName("section_tags", value), 0);
    EXPECT_TRUE(value.isBlob());
    EXPECT_EQ(meta->getValueByName("section_layout", value), 0);
    EXPECT_EQ(value.getInt(), 3);
    EXPECT_EQ(meta->getValueByName("section_title", value), 13);
    EXPECT_EQ(meta->getValueByName("no_such_symbol_at_all", value), 13);
}

TEST_F(SectionMetadataTest, VersionInfoIsKept)
{
    // The title stands after the nested struct, so reading it shows that the struct was consumed
    // to its end.
    SharedPtr<ISectionMetadata> meta = parse("{version_info:{version:{major_version:1}}, section_title:\"t\"}");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->getVersionInfoResult(), 0);
    ImmutableString out;
    EXPECT_EQ(meta->getSectionTitle(out), 0);
}

TEST_F(SectionMetadataTest, BrokenEntitiesGiveFour)
{
    // An empty stream, a value that is no struct, an unclosed struct and an unclosed list. In the
    // last two a title comes before the break, yet no half-filled object is handed out.
    const char *cases[] = {"", "5", "{section_title:\"x\"", "{section_title:\"x\", broken:[1, 2"};
    for (const char *c : cases) {
        SharedPtr<ISectionMetadata> meta;
        SectionMetadataCreator creator(m_book.get());
        EXPECT_EQ(creator.parseSectionMetadata(m_section, meta, textStream(c)), 4) << c;
        EXPECT_FALSE(meta) << c;
    }
}

}  // namespace
