/*
 * Checks what the schema handlers leave in the entity table, mainly by parsing small Ion texts and
 * looking up single annotations. The cases cover occurrence bounds, inline types, skipped fields,
 * repeated annotations, nesting and broken input. One test feeds binary Ion through the same path,
 * and two others pin down the size and the entries of the built-in schema. A log capture stands by
 * where a warning, or the lack of one, is part of the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SchemaParser.h"
#include "SchemaTestSupport.h"
#include "SchemaText.h"
#include "IonWriterBytes.h"
#include "ion.h"

using namespace quorsdk;
using namespace validator_test;

namespace {

// The pointer leads into the table and is good only while that entry exists. Null tells a missing
// entry from one with no properties.
const SchemaPropertyMap *entity(const SchemaEntityTable &table, const char *annotation)
{
    auto found = table.find(annotation);
    return found == table.end() ? nullptr : &found->second;
}

// Occurrence bounds as the table holds them: (present, type, value).
struct Bound {
    // False when the key is missing; type and value are then zero and carry no meaning.
    bool present;
    uint32_t type;
    int32_t value;
};

// Keeps a missing key apart from a stored 0, which a bare integer could not do.
Bound boundOf(const SchemaPropertyMap &properties, const char *key)
{
    auto found = properties.find(key);
    if (found == properties.end()) return {false, 0, 0};
    return {true, found->second.getType(), found->second.getInt()};
}

TEST(SchemaParser, OccurrenceBounds)
{
    struct Case {
        const char *what;
        // Ion field text, placed after the annotation inside one element struct.
        const char *fields;
        Bound min;
        Bound max;
    };
    // The rows pin the storing rules. 4294967297 is 2^32 + 1, so its low 32 bits give 1;
    // 4294967295 has all 32 bits set and reads as -1. With repeated fields the first value stays,
    // whether an integer or a symbol came first. Nulls, strings and floats leave no key at all.
    const Case cases[] = {
        {"plain ints", "min_occurs:0, max_occurs:1", {true, kInt, 0}, {true, kInt, 1}},
        {"unbounded", "min_occurs:0, max_occurs:unbounded", {true, kInt, 0}, {true, kInt, 2147483647}},
        {"any symbol is unbounded", "max_occurs:many", {false, 0, 0}, {true, kInt, 2147483647}},
        {"no max_occurs means no key", "min_occurs:0", {true, kInt, 0}, {false, 0, 0}},
        {"low 32 bits", "min_occurs:4294967297, max_occurs:4294967295", {true, kInt, 1}, {true, kInt, -1}},
        {"first value kept", "min_occurs:3, min_occurs:5, max_occurs:7, max_occurs:unbounded",
         {true, kInt, 3}, {true, kInt, 7}},
        {"symbol first, int second", "max_occurs:unbounded, max_occurs:2", {false, 0, 0},
         {true, kInt, 2147483647}},
        {"null skipped", "min_occurs:null.int, max_occurs:null", {false, 0, 0}, {false, 0, 0}},
        {"other value types ignored", "min_occurs:\"2\", max_occurs:1.5e0", {false, 0, 0}, {false, 0, 0}},
        {"names are case-sensitive", "Min_occurs:1, MAX_OCCURS:2", {false, 0, 0}, {false, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SchemaEntityTable table;
        // Each case gets a fresh table, so no replacement from an earlier row can hide a result.
        ASSERT_EQ(parseSchema(schemaWith(std::string("{type_annotation:e, ") + c.fields + "}"), table), 0);
        const SchemaPropertyMap *e = entity(table, "e");
        ASSERT_NE(e, nullptr);
        Bound min = boundOf(*e, "min_occurs");
        Bound max = boundOf(*e, "max_occurs");
        EXPECT_EQ(min.present, c.min.present);
        EXPECT_EQ(max.present, c.max.present);
        // Type and value are compared only when both sides have the key; a mismatch in presence
        // was already reported above.
        if (c.min.present && min.present) {
            EXPECT_EQ(min.type, c.min.type);
            EXPECT_EQ(min.value, c.min.value);
        }
        if (c.max.present && max.present) {
            EXPECT_EQ(max.type, c.max.type);
            EXPECT_EQ(max.value, c.max.value);
        }
    }
}

TEST(SchemaParser, NamedTypeAddsNothing)
{
    SchemaEntityTable table;
    ASSERT_EQ(parseSchema(schemaWith("{type:Metadata, type_annotation:metadata, min_occurs:0, max_occurs:1, "
                                     "doc:\"about the book\"}"),
                          table),
              0);
    const SchemaPropertyMap *e = entity(table, "metadata");
    ASSERT_NE(e, nullptr);
    // Just the two bounds: the type is a plain symbol here and doc is a string, and neither is
    // stored.
    EXPECT_EQ(e->size(), 2u);
    EXPECT_EQ(e->count("type"), 0u);
    EXPECT_EQ(e->count("doc"), 0u);
}

TEST(SchemaParser, InlineTypeGivesBlobsAndVector)
{
    SchemaEntityTable table;
    ASSERT_EQ(parseSchema(schemaWith("{type:{base:symbol, values:[A, \"text\", 3, B,], extra:x, nested:{base:zz}}, "
                                     "type_annotation:t, min_occurs:0}"),
                          table),
              0);
    const SchemaPropertyMap *e = entity(table, "t");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->count("base"), 1u);
    EXPECT_EQ(e->at("base").getType(), kBlob);
    EXPECT_EQ(blobText(e->at("base")), "symbol");
    ASSERT_EQ(e->count("values"), 1u);
    EXPECT_EQ(e->at("values").getType(), kPropertyVector);
    // The string and the integer between the symbols are passed over, the order is kept, and the
    // trailing comma adds no value.
    EXPECT_EQ(blobTexts(e->at("values")), (std::vector<std::string>{"A", "B"}));
    // Any symbol field of the inline type; structs inside it are not read.
    ASSERT_EQ(e->count("extra"), 1u);
    EXPECT_EQ(blobText(e->at("extra")), "x");
    EXPECT_EQ(e->count("nested"), 0u);
    // The inline type's fields are stored directly among the element's properties, not under a key
    // of their own.
    EXPECT_EQ(e->count("type"), 0u);
}

TEST(SchemaParser, OtherStructsInAnElementAreSkipped)
{
    SchemaEntityTable table;
    // The skipped struct comes first and holds the same field names, so reading it would set the
    // wrong annotation and leave min_occurs at 9, since the first value is kept.
    ASSERT_EQ(parseSchema(schemaWith("{extra:{type_annotation:inner, min_occurs:9}, type_annotation:outer, "
                                     "list:[type_annotation, 1], min_occurs:2}"),
                          table),
              0);
    EXPECT_EQ(entity(table, "inner"), nullptr);
    const SchemaPropertyMap *e = entity(table, "outer");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size(), 1u);
    EXPECT_EQ(boundOf(*e, "min_occurs").value, 2);
}

TEST(SchemaParser, ElementWithoutAnnotationUsesEmptyKey)
{
    SchemaEntityTable table;
    ASSERT_EQ(parseSchema(schemaWith("{type:{base:symbol, values:[ZunaroDigitalBook]}, min_occurs:0, max_occurs:1}"),
                          table),
              0);
    // Even without an annotation the element makes an entry, under the empty string.
    ASSERT_EQ(table.size(), 1u);
    const SchemaPropertyMap *e = entity(table, "");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(blobTexts(e->at("values")), (std::vector<std::string>{"ZunaroDigitalBook"}));
}

TEST(SchemaParser, DuplicateAnnotationReplacesWithWarning)
{
    quorsdk_test::LogCapture log;
    SchemaEntityTable table;
    // The other element sits between the two duplicates, so the match has to come from the table
    // and not from the preceding element.
    ASSERT_EQ(parseSchema(schemaWith("{type_annotation:dup, min_occurs:1, max_occurs:1},"
                                     "{type_annotation:other, min_occurs:0},"
                                     "{type_annotation:dup, min_occurs:5}"),
                          table),
              0);
    const SchemaPropertyMap *e = entity(table, "dup");
    ASSERT_NE(e, nullptr);
    // The old entries go: no max_occurs is left over from the first element.
    EXPECT_EQ(e->size(), 1u);
    EXPECT_EQ(boundOf(*e, "min_occurs").value, 5);
    EXPECT_NE(entity(table, "other"), nullptr);
    // Exactly one warning: the first dup and the unrelated element are entered silently.
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"WARN::Replacing properties for entity dup\r"}));
}

TEST(SchemaParser, ElementsListAnywhereIsRead)
{
    // The top handler walks every struct and list; the elements list is found at any depth.
    SchemaEntityTable table;
    // Two top-level values: in the first the list lies below a struct, a list and another struct;
    // in the second it is directly inside the struct. The annotations a and c play no part in
    // finding it.
    ASSERT_EQ(parseSchema("a::{b:[c::{elements:[{type_annotation:deep, min_occurs:1}]}]} "
                          "{elements:[{type_annotation:top}]}",
                          table),
              0);
    EXPECT_NE(entity(table, "deep"), nullptr);
    const SchemaPropertyMap *top = entity(table, "top");
    ASSERT_NE(top, nullptr);
    // An element with only an annotation still gets an entry, with an empty map.
    EXPECT_TRUE(top->empty());
}

TEST(SchemaParser, ReaderErrorEndsTheWalk)
{
    struct Case {
        const char *what;
        const char *text;
    };
    // In each text the annotation is read before the error, so the missing entry shows that an
    // element is stored only after its struct has ended well.
    const Case cases[] = {
        {"unclosed element", "{elements:[{type_annotation:broken, min_occurs:1"},
        {"bad token inside element", "{elements:[{type_annotation:broken, min_occurs:1, max_occurs:0x}]}"},
        {"unclosed string", "{elements:[{type_annotation:broken, doc:\"open}]}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SchemaEntityTable table;
        EXPECT_NE(parseSchema(c.text, table), 0);
        // The element that failed is not entered.
        EXPECT_EQ(entity(table, "broken"), nullptr);
    }
}

TEST(SchemaParser, NestingDepthIsBounded)
{
    struct Case {
        int depth;
        int result;
    };
    // The limit itself passes and one more level fails. The last row would need 100000 nested
    // calls if the walk were not cut off at the same level.
    const Case cases[] = {
        {SDLParserHandler::kMaxDepth, 0},
        {SDLParserHandler::kMaxDepth + 1, IERR_INVALID_STATE},
        {100000, IERR_INVALID_STATE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        std::string text;
        // Even levels open a struct and odd ones a list, so both handler methods count towards one
        // depth. A depth of 2 gives {a:[1]}.
        for (int i = 0; i < c.depth; ++i) text += i % 2 ? "[" : "{a:";
        text += "1";
        // Closes from the innermost level outwards, with the same even and odd rule.
        for (int i = c.depth - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
        SchemaEntityTable table;
        EXPECT_EQ(parseSchema(text, table), c.result);
        // No text here has an elements list, so nothing is stored whether or not the walk
        // succeeds.
        EXPECT_TRUE(table.empty());
    }
}

// The same handlers over binary Ion written by the Ion writer.
TEST(SchemaParser, BinaryInputReadsAlike)
{
    const std::vector<BYTE> bytes = folimor_test::binaryIon([](ION_WRITER *w) {
        // The field name has to be written before the value it belongs to, so each call comes just
        // ahead of a symbol, an integer or a container.
        auto field = [w](const char *text) {
            ION_STRING s = folimor_test::ionText(text);
            ion_writer_write_field_name(w, &s);
        };
        auto symbol = [w](const char *text) {
            ION_STRING s = folimor_test::ionText(text);
            ion_writer_write_symbol(w, &s);
        };
        ion_writer_start_container(w, tid_STRUCT);
        field("elements");
        ion_writer_start_container(w, tid_LIST);
        ion_writer_start_container(w, tid_STRUCT);
        field("type");
        ion_writer_start_container(w, tid_STRUCT);
        field("base");
        symbol("symbol");
        field("values");
        // The three nested finishes that follow the type fields must match the starts: first this
        // list, then the inline type, and later the element itself.
        ion_writer_start_container(w, tid_LIST);
        symbol("A");
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
        field("type_annotation");
        symbol("t");
        field("min_occurs");
        // The same value as in the text cases: only the low 32 bits are kept, giving 1.
        ion_writer_write_int64(w, 4294967297LL);
        field("max_occurs");
        symbol("unbounded");
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
        ion_writer_finish_container(w);
    });

    SchemaEntityTable table;
    // Built from a byte range, the string keeps any zero bytes, and its size goes to the stream as
    // the length.
    ASSERT_EQ(parseSchema(std::string(bytes.begin(), bytes.end()), table), 0);
    const SchemaPropertyMap *e = entity(table, "t");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(blobText(e->at("base")), "symbol");
    EXPECT_EQ(blobTexts(e->at("values")), (std::vector<std::string>{"A"}));
    EXPECT_EQ(boundOf(*e, "min_occurs").value, 1);
    EXPECT_EQ(boundOf(*e, "max_occurs").value, 2147483647);
}

TEST(SchemaParser, EmptyTextGivesEmptyTable)
{
    SchemaEntityTable table;
    // Input without any value is a successful parse, not an error.
    EXPECT_EQ(parseSchema("", table), 0);
    EXPECT_TRUE(table.empty());
}

TEST(BuiltInSchema, TextSize)
{
    // 4311 bytes with the terminator.
    EXPECT_EQ(kSchemaTextLength, 4310);
    // Equal lengths also show that the text holds no zero byte before its end.
    EXPECT_EQ(static_cast<std::size_t>(kSchemaTextLength), std::strlen(kSchemaText));
    EXPECT_EQ(std::strncmp(kSchemaText, "CONT", 4), 0);
}

TEST(BuiltInSchema, Entities)
{
    quorsdk_test::LogCapture log;
    SchemaEntityTable table;
    ASSERT_EQ(parseSchema(kSchemaText, table), 0);
    // A clean log means that no annotation occurs twice in the built-in schema, as a repeat would
    // give a warning.
    EXPECT_TRUE(log.taken().empty());

    const int U = 2147483647;
    // Marks a row whose element has no max_occurs; none of the rows uses it as a real bound.
    const int NONE = -2;  // no key
    struct Row {
        const char *annotation;
        int min;
        int max;
    };
    const Row rows[] = {
        {"metadata", 0, 1},
        {"document_data", 1, 1},
        {"book_metadata", 0, 1},
        {"section_metadata", 0, U},
        {"auxiliary_data", 0, U},
        {"content_features", 0, 1},
        {"font", 0, U},
        {"gradient", 0, U},
        {"style", 0, U},
        {"style_group", 0, U},
        {"component_layout", 0, U},
        {"component", 0, U},
        {"section", 0, U},
        {"storyline", 0, U},
        {"structure", 0, U},
        {"anchor", 0, U},
        {"nav_unit", 0, U},
        {"conditional_nav_group_unit", 0, U},
        {"nav_container", 0, U},
        {"book_navigation", 0, 1},
        {"section_navigation", 0, 1},
        {"external_resource", 0, U},
        {"plugin", 0, U},
        {"preview_images", 0, U},
        {"position_map", 0, NONE},
        {"position_id_map", 0, 1},
        {"location_map", 0, 1},
    };
    // The 27 rows and the one element without an annotation, which is checked after the loop.
    EXPECT_EQ(table.size(), 28u);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.annotation);
        const SchemaPropertyMap *e = entity(table, r.annotation);
        ASSERT_NE(e, nullptr);
        // The size check also rules out extra properties: these elements hold their bounds and
        // nothing from an inline type.
        EXPECT_EQ(e->size(), r.max == NONE ? 1u : 2u);
        Bound min = boundOf(*e, "min_occurs");
        EXPECT_TRUE(min.present);
        EXPECT_EQ(min.value, r.min);
        Bound max = boundOf(*e, "max_occurs");
        EXPECT_EQ(max.present, r.max != NONE);
        if (r.max != NONE) {
            EXPECT_EQ(max.value, r.max);
        }
    }
    // The validator skips this entry because its key is empty, but the parser stores it with both
    // its type facts and its bounds.
    const SchemaPropertyMap *first = entity(table, "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(blobText(first->at("base")), "symbol");
    EXPECT_EQ(blobTexts(first->at("values")), (std::vector<std::string>{"ZunaroDigitalBook"}));
    EXPECT_EQ(boundOf(*first, "min_occurs").value, 0);
    EXPECT_EQ(boundOf(*first, "max_occurs").value, 1);
}

TEST(SchemaParser, HandlersWithoutTargetsRefuse)
{
    // A handler made without somewhere to put its results answers an error instead of failing.
    SchemaEntityTable table;
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer("{elements:[{type_annotation:a}]}", 32, true));
    memoryutil::SharedPtr<ionutil::IonParser> parser;
    ASSERT_EQ(ionutil::IonParser::create(parser, stream, nullptr, nullptr, true), 0);
    SDLParserHandler handler(nullptr);
    // The null table is passed on to the element-list handler, which reads the element and then
    // refuses to store it; that code comes back through every level to the caller.
    EXPECT_EQ(parser->parse(&handler), IERR_INVALID_ARG);
}

}  // namespace
