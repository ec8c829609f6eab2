/*
 * Checks the scan that turns a text-form book into records of type, id, offset and length, one for
 * each entity. The fixture supplies a storage without a file; the parser adds new symbol texts to
 * that storage's table, and the tests look up expected ids in the same table after the scan.
 * Expected offsets are found by searching the case's text for markers. Further tests cut a book at
 * every length, nest it deeply, and read the recorded ranges back through object streams.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IonTestData.h"
#include "QuorTextStorage.h"
#include "TextEntityIndex.h"
#include "UlxSymbols.h"

using namespace quorsdk;
using namespace storage_test;

namespace {

class TextIndexTest : public testing::Test {
protected:
    // The global symbol table must exist before the storage is built and is taken down after it.
    // Each test gets a new storage, so symbols added by one scan are unknown to the next test.
    void SetUp() override
    {
        SymbolTable::initialize();
        // A storage over no file: an empty index and a fresh book symbol table.
        m_holder = new QuorTextStorage(nullptr);
    }
    void TearDown() override
    {
        delete m_holder;
        SymbolTable::terminate();
    }

    // True means the scan reached the end of the data. On false, out still holds the records found
    // before the stop, so the answer says nothing about whether it is empty.
    bool scan(const std::string &text, TextEntityRecordVector &out)
    {
        SharedPtr<__ISimpleIStream> stream(
            new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
        SimpleIonParser parser(m_holder);
        return parser.buildIndex(stream, out);
    }
    // Gives 0 for a text that the table does not hold, so a comparison with 0 needs care.
    SymbolID idOf(const char *name) { return m_holder->getSymbolTable()->findSymbol(name, -1); }

    QuorTextStorage *m_holder = nullptr;
};

// An expected record: its type, the text of its id (null for none), the text its bytes
// start with, and the text the next record starts at (null: the end of the data).
struct ExpectedRecord {
    SymbolID type;
    const char *id;
    // The first match in the whole text counts, so the marker must not occur earlier in the case.
    const char *from;
    // Searched from the start of the record onwards, so an earlier match does no harm.
    const char *upTo;
};

struct IndexCase {
    const char *name;
    std::string text;
    // The expected answer of the scan; false can go together with records.
    bool complete;
    std::vector<ExpectedRecord> records;
};

const std::string kLongAnnotation(120, 'a');
// These blanks belong to the record before them: 17 bytes of {section_name:s1} and 150 blanks give
// a length of 167.
const std::string kLongGap(150, ' ');

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A record starts at the value, behind its annotations, and runs to the first byte of the next
// value with its annotations, or to the end of the data. In "two entities" the book symbol and a
// blank take 18 bytes and "section::" takes 9, so the first record has offset 27. It is 18 bytes
// long, with the blank, and ends at 45, where "storyline::" starts.
std::vector<IndexCase> indexCases()
{
    // The first value must be the bare book symbol, or the scan fails at once. The first
    // annotation alone decides the type, so extra::storyline:: gives no record although
    // storyline::extra:: does. The id is the first matching field in reading order, even inside a
    // nested list. Values that are no entities end the record before them and add none, whereas a
    // broken or scalar entity stops the scan.
    return {
        {"two entities", "ZunaroDigitalBook section::{section_name:s1} storyline::{story_name:\"t1\"}", true,
         {{kSym_section, "s1", "{section_name", "storyline::"}, {kSym_storyline, "t1", "{story_name", nullptr}}},
        {"string instead of the book symbol", "\"ZunaroDigitalBook\" section::{section_name:s1}", false, {}},
        {"another symbol first", "SomeOtherBook section::{section_name:s1}", false, {}},
        {"empty data", "", false, {}},
        {"book symbol alone", "ZunaroDigitalBook", true, {}},
        {"id nested in a list, second one ignored",
         "ZunaroDigitalBook section::{a:[1,{b:x},{section_name:s1}],section_name:s2}", true,
         {{kSym_section, "s1", "{a:", nullptr}}},
        {"type outside the table takes name",
         "ZunaroDigitalBook book_metadata::{section_name:no,name:meta1}", true,
         {{kSym_book_metadata, "meta1", "{section_name", nullptr}}},
        {"entity without id", "ZunaroDigitalBook style::{font_size:3}", true,
         {{kSym_style, nullptr, "{font_size", nullptr}}},
        {"local symbol table ends the record and adds none",
         "ZunaroDigitalBook section::{section_name:s1}\n$ion_symbol_table::{symbols:[\"q\"]}\n"
         "storyline::{story_name:t1}",
         true,
         {{kSym_section, "s1", "{section_name", "$ion_symbol_table"}, {kSym_storyline, "t1", "{story_name", nullptr}}},
        {"unannotated value ends the record", "ZunaroDigitalBook section::{section_name:s1} 42 storyline::{story_name:t1}",
         true, {{kSym_section, "s1", "{section_name", "42"}, {kSym_storyline, "t1", "{story_name", nullptr}}},
        {"unannotated value whose text holds colons",
         "ZunaroDigitalBook section::{section_name:s1,a:\"x::y\"} \"p::q\"", true,
         {{kSym_section, "s1", "{section_name", "\"p::q\""}}},
        {"long gap before the next annotation",
         "ZunaroDigitalBook section::{section_name:s1}" + kLongGap + "storyline::{story_name:t1}", true,
         {{kSym_section, "s1", "{section_name", "storyline"}, {kSym_storyline, "t1", "{story_name", nullptr}}},
        {"long annotation of a non-entity",
         "ZunaroDigitalBook section::{section_name:s1} " + kLongAnnotation + "::{x:1}", true,
         {{kSym_section, "s1", "{section_name", "aaaa"}}},
        {"several annotations end at the first",
         "ZunaroDigitalBook section::{section_name:s1}\nextra::storyline::{story_name:t1}", true,
         {{kSym_section, "s1", "{section_name", "extra::"}}},
        {"trailing blanks belong to the last record", "ZunaroDigitalBook\nsection::{section_name:s1}\n\n", true,
         {{kSym_section, "s1", "{section_name", nullptr}}},
        {"blank after the annotation", "ZunaroDigitalBook section:: {section_name:s1}", true,
         {{kSym_section, "s1", "{section_name", nullptr}}},
        {"list entity", "ZunaroDigitalBook anchor::[{anchor_name:a1}]", true,
         {{kSym_anchor, "a1", "[{anchor_name", nullptr}}},
        {"broken entity ends the scan, earlier records kept",
         "ZunaroDigitalBook section::{section_name:s1} storyline::{story_name:", false,
         {{kSym_section, "s1", "{section_name", "storyline::"}}},
        // Values with more annotations (or annotation text) than the reader keeps by default.
        {"entity with fifty annotations",
         "ZunaroDigitalBook section::{section_name:s1} storyline::" + repeated("extra::", 50) +
             "{story_name:t1} style::{style_name:st}",
         true,
         {{kSym_section, "s1", "{section_name", "storyline::"},
          {kSym_storyline, "t1", "{story_name", "style::"},
          {kSym_style, "st", "{style_name", nullptr}}},
        {"value with a thousand annotations",
         "ZunaroDigitalBook " + repeated("a::", 1000) + "1 section::{section_name:s1}", true,
         {{kSym_section, "s1", "{section_name", nullptr}}},
        {"long annotation texts",
         "ZunaroDigitalBook section::" + repeated(std::string(100, 'b') + "::", 10) +
             "{section_name:s1} style::{style_name:st}",
         true, {{kSym_section, "s1", "{section_name", "style::"}, {kSym_style, "st", "{style_name", nullptr}}},
        {"scalar entity ends the scan", "ZunaroDigitalBook section::{section_name:s1} style::\"x\" section::{}", false,
         {{kSym_section, "s1", "{section_name", "style::"}}},
    };
}

TEST_F(TextIndexTest, RecordsOfTextBooks)
{
    for (const IndexCase &c : indexCases()) {
        SCOPED_TRACE(c.name);
        TextEntityRecordVector records;
        EXPECT_EQ(scan(c.text, records), c.complete);
        // Stops here on a mismatch, because the loop below indexes both vectors by the same count.
        ASSERT_EQ(records.size(), c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ExpectedRecord &e = c.records[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<SymbolID>(records[i].type), e.type);
            EXPECT_EQ(static_cast<SymbolID>(records[i].id), e.id ? idOf(e.id) : 0);
            if (e.id) {
                // Without this, a record without id (0) would match a name missing from the table
                // (also 0).
                EXPECT_GT(idOf(e.id), 0);
            }
            std::size_t from = c.text.find(e.from);
            std::size_t upTo = e.upTo ? c.text.find(e.upTo, from) : c.text.size();
            // A marker missing from the text is a mistake in the case, caught before its position
            // is used in a length.
            ASSERT_NE(from, std::string::npos);
            ASSERT_NE(upTo, std::string::npos);
            EXPECT_EQ(records[i].offset, from);
            EXPECT_EQ(records[i].length, upTo - from);
        }
    }
}

TEST_F(TextIndexTest, NewSymbolTextsLandInTheBookTable)
{
    // Unknown before the scan, so the ids found below can only come from it.
    EXPECT_EQ(idOf("s1"), 0);
    EXPECT_EQ(idOf("my_field"), 0);
    EXPECT_EQ(idOf("loose_symbol"), 0);
    TextEntityRecordVector records;
    // The texts cover each place a symbol can stand: field name, symbol value, id, and annotation
    // of a value that is no entity.
    ASSERT_TRUE(scan("ZunaroDigitalBook section::{my_field:loose_symbol, section_name:s1} plain::{}", records));
    for (const char *name : {"s1", "my_field", "loose_symbol", "plain"}) {
        SCOPED_TRACE(name);
        SymbolID id = idOf(name);
        // New texts get ids above 609, out of the way of the vocabulary, where section keeps its
        // id.
        EXPECT_GT(id, 609);
        int32_t length = 0;
        const char *text = m_holder->getSymbolTable()->getSymbolName(id, &length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, length), name);
    }
    // Vocabulary symbols keep their ids.
    EXPECT_EQ(idOf("section"), kSym_section);
}

TEST_F(TextIndexTest, SymbolIdsWrittenAsNumbers)
{
    TextEntityRecordVector records;
    // $260 stands in the place of section and $174 in that of section_name. Only if both are
    // resolved by number does the record get its type and s9 as its id.
    ASSERT_TRUE(scan("ZunaroDigitalBook $260::{$174:s9}", records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(static_cast<SymbolID>(records[0].type), kSym_section);
    EXPECT_EQ(static_cast<SymbolID>(records[0].id), idOf("s9"));
}

TEST_F(TextIndexTest, DeepNestingIsSearchedWithoutRecursion)
{
    const int depth = 20000;
    std::string text = "ZunaroDigitalBook section::{a:";
    // The lists come before section_name, so the search must go down 20000 levels and up again to
    // reach the id. One call per level would need 20000 stack frames.
    for (int i = 0; i < depth; ++i) text += "[";
    for (int i = 0; i < depth; ++i) text += "]";
    text += ",section_name:deep} storyline::{story_name:t}";
    TextEntityRecordVector records;
    EXPECT_TRUE(scan(text, records));
    // The second record shows that the scan goes on correctly after the deep value.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(static_cast<SymbolID>(records[0].id), idOf("deep"));
}

TEST_F(TextIndexTest, BinaryIonIsNotTheTextForm)
{
    // The right book symbol in binary form: the content fits and only the encoding differs, so the
    // encoding alone causes the refusal.
    std::vector<BYTE> bytes = binaryIon([](ION_WRITER *w) {
        ION_STRING book = ionText("ZunaroDigitalBook");
        ion_writer_write_symbol(w, &book);
    });
    SharedPtr<__ISimpleIStream> stream(new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    TextEntityRecordVector records;
    SimpleIonParser parser(m_holder);
    EXPECT_FALSE(parser.buildIndex(stream, records));
    // An empty stream pointer is answered with false as well, not followed.
    EXPECT_FALSE(parser.buildIndex(SharedPtr<__ISimpleIStream>(), records));
    EXPECT_TRUE(records.empty());
}

TEST_F(TextIndexTest, DamagedInputNeverLeavesTheData)
{
    // Every prefix of a book: records stay inside the bytes read and never overlap.
    const std::string book =
        "ZunaroDigitalBook section::{section_name:s1,a:[x,\"y::\"]}  42 storyline::{story_name:t1} "
        "$ion_symbol_table::{symbols:[\"z\"]} style::{style_name:st}\n";
    for (std::size_t n = 0; n <= book.size(); ++n) {
        SCOPED_TRACE(n);
        TextEntityRecordVector records;
        // The answer is ignored, as it depends on the cut: 17 bytes are the bare book symbol, a
        // complete book, while a cut inside a struct is not.
        scan(book.substr(0, n), records);
        uint64_t previousEnd = 0;
        for (const TextEntityRecord &r : records) {
            // Records come in order of offset. One may start exactly where the previous one ended,
            // so equality is allowed.
            EXPECT_GE(r.offset, previousEnd);
            EXPECT_LE(r.offset + r.length, n);
            EXPECT_GT(r.length, 0u);
            previousEnd = r.offset + r.length;
        }
    }
}

TEST_F(TextIndexTest, ObjectStreamHoldsTheEntityBytes)
{
    const std::string text = "ZunaroDigitalBook section::{section_name:s1} storyline::{story_name:\"t1\"}";
    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    // Pushes the buffered text into the file before it is read through MultiAccessFile.
    std::fflush(file);
    SharedPtr<MultiAccessFile> shared(new MultiAccessFile(file));

    TextEntityRecordVector records;
    SharedPtr<__ISimpleIStream> whole(new __SimpleIStream_SharedFile(shared));
    SimpleIonParser parser(m_holder);
    ASSERT_TRUE(parser.buildIndex(whole, records));
    ASSERT_EQ(records.size(), 2u);

    // The first range includes the blank before "storyline::", 18 bytes in all; the second ends
    // with the file.
    const char *expected[] = {"{section_name:s1} ", "{story_name:\"t1\"}"};
    for (std::size_t i = 0; i < 2; ++i) {
        QuorTextObjectStream object(records[i], shared);
        EXPECT_EQ(object.getType(), static_cast<SymbolID>(records[i].type));
        EXPECT_EQ(object.getId(), static_cast<SymbolID>(records[i].id));
        SharedPtr<__ISimpleIStream> stream;
        ASSERT_EQ(object.getStream(stream), 0);
        EXPECT_EQ(stream->getSize(), static_cast<int64_t>(records[i].length));
        char buffer[64] = {};
        int count = stream->read(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, count), expected[i]);
        // The stream ends with its record: for the first object the file goes on, yet the next
        // read gives 0.
        EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
    }
}

TEST(TextEntityIdField, FieldsByType)
{
    // Several types share an id field; section_name, for example, serves four of them. The last
    // two rows use the general field name, as the case "type outside the table takes name" shows
    // for book_metadata.
    const std::pair<SymbolID, SymbolID> table[] = {
        {kSym_anchor, kSym_anchor_name},
        {kSym_section, kSym_section_name},
        {kSym_component_layout, kSym_layout_name},
        {kSym_component, kSym_component_name},
        {kSym_storyline, kSym_story_name},
        {kSym_style, kSym_style_name},
        {kSym_gradient, kSym_gradient_name},
        {kSym_external_resource, kSym_resource_name},
        {kSym_section_metadata, kSym_section_name},
        {kSym_preview_images, kSym_section_name},
        {kSym_nav_container, kSym_nav_container_name},
        {kSym_nav_unit, kSym_nav_unit_name},
        {kSym_conditional_nav_group_unit, kSym_nav_unit_name},
        {kSym_auxiliary_data, kSym_ulx_id},
        {kSym_structure, kSym_ulx_id},
        {kSym_section_position_id_map, kSym_section_name},
        {kSym_document_data, kSym_name},
        {kSym_book_metadata, kSym_name},
    };
    for (const auto &row : table) EXPECT_EQ(textEntityIdField(row.first), row.second) << row.first;
}

}  // namespace
