/*
 * Drives the canonical writer with small Ion documents and compares the rendered output with the
 * expected text, above all the identifiers the writer adds by itself and the mulx_editing_data
 * struct it puts at the end. The fixture joins a book double, a byte buffer and a binary writer; a
 * test makes its calls on the writer, then finish() closes it and renders the buffer. Rendering
 * has to wait for the close, as the closing struct is part of what is compared. Identifiers that
 * cannot be known beforehand are captured by a pattern, so that a test can check that the same one
 * turns up again in the maps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BookDouble.h"
#include "IonRender.h"
#include "QuorCanonicalIonWriter.h"
#include "SimpleOStream.h"
#include "SymbolTable.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;
using quorsdk_test::IonRender;

namespace {

// A lower-case version-4 UUID text.
bool isUuid(const std::string &text)
{
    // The length comes first because positions 14 and 19 are read at the end without another
    // bounds check.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Dashes at these four positions give the groups 8-4-4-4-12. An upper-case digit is
        // refused below, so the letter case is part of what is tested.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Position 14 opens the third group and holds the version digit. Position 19 opens the fourth
    // group, where the top two bits must be 10, which leaves only 8, 9, a and b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

// Matches text against a pattern in which "<U>" stands for a UUID and "<N>" for digits;
// the captures come out in order.
bool matches(const std::string &text, const std::string &pattern, std::vector<std::string> &captures)
{
    captures.clear();
    // The two positions advance at different rates: "<U>" takes 3 characters of the pattern and 36
    // of the text. compare() cuts its range at the end of the pattern, so it may be asked with
    // fewer than three characters left.
    std::size_t t = 0;
    for (std::size_t p = 0; p < pattern.size();) {
        if (pattern.compare(p, 3, "<U>") == 0) {
            // t does not pass text.size(), so substr() cannot throw; near the end it gives a
            // shorter piece, which isUuid() refuses by its length.
            std::string uuid = text.substr(t, 36);
            if (!isUuid(uuid)) return false;
            captures.push_back(uuid);
            t += 36;
            p += 3;
        } else if (pattern.compare(p, 3, "<N>") == 0) {
            std::size_t start = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9') ++t;
            // At least one digit is needed. The digits are taken greedily, so a pattern with a
            // literal digit right after "<N>" would not match.
            if (t == start) return false;
            captures.push_back(text.substr(start, t - start));
            p += 3;
        } else {
            if (t >= text.size() || text[t] != pattern[p]) return false;
            ++t;
            ++p;
        }
    }
    // Text left over after the pattern is used up is a mismatch, so a field the writer adds
    // unexpectedly at the end is noticed.
    return t == text.size();
}

class CanonicalWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The symbol table is set up before the book and taken down after it. The writer is built
        // on the book's symbol table and strings, so TearDown() drops it before the book.
        SymbolTable::initialize();
        m_book.reset(new BookDouble());
        // The buffer is shared between the fixture and the stream, which is how finish() can read
        // what the writer sent.
        m_bytes = SharedPtr<ByteVector>(new ByteVector());
        ION_WRITER_OPTIONS options = {};
        options.output_as_binary = 1;
        SharedPtr<__ISimpleOStream> stream(new __SimpleOStream_SharedBuffer(m_bytes));
        ASSERT_EQ(createQuorCanonicalIonWriter(m_writer, m_book->symbols()->getIonSymbolTable(), m_book->strings(),
                                               stream, options),
                  0);
    }
    void TearDown() override
    {
        m_writer.reset();
        m_book.reset();
        SymbolTable::terminate();
    }

    std::string finish()
    {
        // EXPECT is used here because ASSERT returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(m_writer->close(), 0);
        return IonRender::render(*m_bytes);
    }
    SymbolID symbol(const char *name) { return m_book->symbol(name); }
    // The cast is unchecked; it holds because SetUp() makes the writer with
    // createQuorCanonicalIonWriter().
    QuorCanonicalIonWriter &canonical() { return static_cast<QuorCanonicalIonWriter &>(*m_writer); }

    // An entity: annotation, struct, the name field, one more field.
    void entity(SymbolID annotation, SymbolID nameField, SymbolID name)
    {
        // A failing ASSERT leaves only this helper, not the test that called it. Field 0 stands
        // for a value without a field name.
        ASSERT_EQ(m_writer->addAnnotationSymbol(annotation), 0);
        ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
        ASSERT_EQ(m_writer->writeSymbol(nameField, name), 0);
        ASSERT_EQ(m_writer->writeInt(kSym_width, 5), 0);
        ASSERT_EQ(m_writer->finishContainer(), 0);
    }

    std::unique_ptr<BookDouble> m_book;
    SharedPtr<ByteVector> m_bytes;
    SharedPtr<IIonWriter> m_writer;
};

TEST_F(CanonicalWriter, StructureGainsIdAndStableId)
{
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_structure), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->writeSymbol(kSym_text_alignment, 321), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string out = finish();

    std::vector<std::string> m;
    // The captures are, in order, the struct's id, its UUID, the key and value of the position
    // map, and last_element_id. The struct was written with neither identifier, so both come from
    // the writer and follow the caller's own field.
    ASSERT_TRUE(matches(out,
                        "{text_alignment:justify,id:<N>,mulx_id:<U>} mulx_editing_data::{name_mulx_id_map:{},"
                        "position_id_mulx_id_map:{<N>:<U>},last_element_id:<N>}",
                        m))
        << out;
    std::string id = m[0], uuid = m[1];
    EXPECT_EQ(m[2], id);
    EXPECT_EQ(m[3], uuid);
    EXPECT_EQ(m[4], id);
    // The number written as id is the symbol id of the UUID text itself in the book's table.
    EXPECT_EQ(std::to_string(m_book->symbols()->findSymbol(uuid.c_str(), -1)), id);
}

TEST_F(CanonicalWriter, StructureWithItsOwnUlxId)
{
    SymbolID u = symbol("u1");
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_structure), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    // A ulx_id in a structure comes out as mulx_id with an id before it, and the id the caller
    // writes next still appears, so id is expected twice. Since u1 serves as the stable id, no
    // UUID is made.
    ASSERT_EQ(m_writer->writeSymbol(kSym_ulx_id, u), 0);
    ASSERT_EQ(m_writer->writeSymbol(kSym_id, u), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string n = std::to_string(u);
    EXPECT_EQ(finish(), "{id:" + n + ",mulx_id:u1,id:" + n +
                            "} mulx_editing_data::{name_mulx_id_map:{},position_id_mulx_id_map:{" + n +
                            ":u1},last_element_id:" + n + "}");
}

TEST_F(CanonicalWriter, NamedEntitiesTakeTheirNameAsStableId)
{
    struct Case {
        SymbolID annotation;
        const char *annotationText;  // empty: not written
        SymbolID nameField;
        const char *fieldText;
        bool id;  // an `id` field first
    };
    const Case cases[] = {
        {kSym_section, "section::", kSym_section_name, "section_name", false},
        {kSym_storyline, "storyline::", kSym_story_name, "story_name", true},
        {kSym_external_resource, "external_resource::", kSym_resource_name, "resource_name", false},
        {kSym_nav_container, "nav_container::", kSym_nav_container_name, "nav_container_name", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fieldText);
        // SetUp() has already run once for the test, so each round first takes that state down and
        // starts with an empty buffer and a new book.
        TearDown();
        SetUp();
        SymbolID n = symbol("c0");
        entity(c.annotation, c.nameField, n);
        // Only the storyline gets an id field, and only then do the position map and
        // last_element_id have something to show. The name map gets its entry in all four cases.
        std::string idField = c.id ? "id:" + std::to_string(n) + "," : "";
        std::string positions = c.id ? std::to_string(n) + ":c0" : "";
        std::string last = c.id ? ",last_element_id:" + std::to_string(n) : "";
        EXPECT_EQ(finish(), std::string(c.annotationText) + "{" + idField + "mulx_id:c0," + c.fieldText +
                                ":c0,width:5} mulx_editing_data::{name_mulx_id_map:{c0:c0},"
                                "position_id_mulx_id_map:{" + positions + "}" + last + "}");
    }
}

TEST_F(CanonicalWriter, CompactIdsAreWrittenAsUuids)
{
    struct Case {
        const char *name;
        const char *stable;
    };
    // A name of 22 base64 characters carries 132 bits, of which 128 make the 16 bytes of the UUID:
    // "AAEC" gives 00 01 02. Here '-' counts as 63 and '_' as 62, so "-_" is 111111 111110 and the
    // bytes start ff e0. Names of another length or with a foreign character stay as they are and
    // serve as the stable id themselves.
    const Case cases[] = {
        {"AAECAwQFBgcICQoLDA0ODw", "00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {"-_AAAAAAAAAAAAAAAAAAAA", "ffe00000-0000-0000-0000-000000000000"},
        {"q83vEjRWeJq8-_7_AAECAw", "abcdef12-3456-789a-bcff-eefe00010203"},
        {"AAECAwQFBgcICQoLDA0OD", "AAECAwQFBgcICQoLDA0OD"},      // 21 characters
        {"AAECAwQFBgcICQoLDA0ODwQ", "AAECAwQFBgcICQoLDA0ODwQ"},  // 23 characters
        {"AAECAwQFBgcICQoLDA0O.w", "AAECAwQFBgcICQoLDA0O.w"},    // not base64
        {"AAECAwQFBgcICQoLDA0O=w", "AAECAwQFBgcICQoLDA0O=w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SymbolID n = symbol(c.name);
        entity(kSym_section, kSym_section_name, n);
        std::string name = c.name, stable = c.stable;
        EXPECT_EQ(finish(), "section::{mulx_id:" + stable + ",section_name:" + name +
                                ",width:5} mulx_editing_data::{name_mulx_id_map:{" + name + ":" + stable +
                                "},position_id_mulx_id_map:{}}");
    }
}

TEST_F(CanonicalWriter, ConversionResults)
{
    SymbolID compact = symbol("AAECAwQFBgcICQoLDA0ODw");
    SymbolID other = symbol("short");
    SymbolID out = -1;
    EXPECT_EQ(canonical().convertCompactId(compact, &out), 0);
    EXPECT_EQ(out, m_book->symbols()->findSymbol("00010203-0405-0607-0809-0a0b0c0d0e0f", -1));
    out = -1;
    // A name that is not compact and an id without a symbol give the same result, 19, and leave
    // the out value alone, which is why it is set back to -1 beforehand.
    EXPECT_EQ(canonical().convertCompactId(other, &out), 19);
    EXPECT_EQ(canonical().convertCompactId(5000, &out), 19);
    EXPECT_EQ(out, -1);
}

TEST_F(CanonicalWriter, StorylineIdUsesTheLongForm)
{
    SymbolID n = symbol("AAECAwQFBgcICQoLDA0ODw");
    entity(kSym_storyline, kSym_story_name, n);
    // The id keeps the number of the short name's symbol, while mulx_id and both map values carry
    // the long text.
    std::string id = std::to_string(n);
    EXPECT_EQ(finish(), "storyline::{id:" + id +
                            ",mulx_id:00010203-0405-0607-0809-0a0b0c0d0e0f,story_name:AAECAwQFBgcICQoLDA0ODw,"
                            "width:5} mulx_editing_data::{name_mulx_id_map:{AAECAwQFBgcICQoLDA0ODw:"
                            "00010203-0405-0607-0809-0a0b0c0d0e0f},position_id_mulx_id_map:{" +
                            id + ":00010203-0405-0607-0809-0a0b0c0d0e0f},last_element_id:" + id + "}");
}

TEST_F(CanonicalWriter, ElementsOfIdentifiedListsGetIds)
{
    SymbolID order = symbol("main_order");
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_document_data), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->startContainer(kSym_reading_orders, tid_LIST), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->writeSymbol(kSym_reading_order_name, order), 0);
    ASSERT_EQ(m_writer->startContainer(kSym_sections, tid_LIST), 0);  // not an identified list
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    // The calls close, from the inside out, the empty struct, the sections list, the reading
    // order, the reading_orders list and the document data.
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string out = finish();
    std::vector<std::string> m;
    ASSERT_TRUE(matches(out,
                        "document_data::{reading_orders:[{reading_order_name:main_order,sections:[{}],mulx_id:<U>}]}"
                        " mulx_editing_data::{name_mulx_id_map:{main_order:<U>},position_id_mulx_id_map:{}}",
                        m))
        << out;
    // The reading order gets a new UUID instead of taking its name as the stable id, and the name
    // map must lead to that same UUID.
    EXPECT_EQ(m[0], m[1]);
}

TEST_F(CanonicalWriter, AnnotationsThatAreNotWrittenAndAuxiliaryData)
{
    SymbolID u = symbol("u1");
    // nav_unit: not written, but its struct gets an id
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_nav_unit), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    // auxiliary data keeps a plain ulx_id and its metadata list gets no ids
    ASSERT_EQ(m_writer->addAnnotationSymbol(kSym_auxiliary_data), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->writeSymbol(kSym_ulx_id, u), 0);
    ASSERT_EQ(m_writer->startContainer(kSym_metadata, tid_LIST), 0);
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    // a plain top-level struct after them gets nothing
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string out = finish();
    std::vector<std::string> m;
    // The first struct appears without its annotation but with an identifier. The pending
    // annotation must not stick to later values, as the bare {} at top level shows.
    EXPECT_TRUE(matches(out,
                        "{mulx_id:<U>} auxiliary_data::{ulx_id:u1,metadata:[{}]} {} "
                        "mulx_editing_data::{name_mulx_id_map:{},position_id_mulx_id_map:{}}",
                        m))
        << out;
}

TEST_F(CanonicalWriter, TrailerIsWrittenWithNothingElse)
{
    // Even an empty output ends with both maps; last_element_id is left out because no id was
    // recorded.
    EXPECT_EQ(finish(), "mulx_editing_data::{name_mulx_id_map:{},position_id_mulx_id_map:{}}");
}

TEST_F(CanonicalWriter, PositionIdsInAscendingOrder)
{
    SymbolID a = symbol("a"), b = symbol("b");
    ASSERT_EQ(m_writer->startContainer(0, tid_STRUCT), 0);
    // The larger id is written first. The map is still sorted by number, and last_element_id is
    // the largest id, b, not the one written last. The struct has no annotation, so it gains no
    // mulx_id, yet its ids are recorded.
    ASSERT_EQ(m_writer->writeSymbol(kSym_id, b), 0);
    ASSERT_EQ(m_writer->writeSymbol(kSym_id, a), 0);
    ASSERT_EQ(m_writer->finishContainer(), 0);
    std::string sa = std::to_string(a), sb = std::to_string(b);
    EXPECT_EQ(finish(), "{id:" + sb + ",id:" + sa + "} mulx_editing_data::{name_mulx_id_map:{},"
                        "position_id_mulx_id_map:{" + sa + ":a," + sb + ":b},last_element_id:" + sb + "}");
}

}  // namespace
