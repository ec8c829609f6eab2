/*
 * Drives the binary Ion writer through its C API and compares the bytes that reach a sink or a
 * caller's buffer with hand-worked hex. The fixture holds one writer, its options, a decimal
 * context and the sink. A test may change the options, then opens the writer, writes values, and
 * finishes or closes before looking at the output, because values are held back until a section is
 * emitted. A table of small write functions covers single encodings, and separate tests cover
 * sections, symbol tables, refused calls and caller buffers. The last part writes the same
 * fragments on fresh and on recycled memory pages and requires equal results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decContext.h"
#include "ion_alloc.h"
#include "ion_alloc_internal.h"
#include "decQuad.h"
#include "ion_binary.h"
#include "ion_catalog.h"
#include "ion_int.h"
#include "ion_stream.h"
#include "ion_symbol_table.h"
#include "ion_timestamp.h"
#include "ion_writer.h"
#include "ion_writer_impl.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Shared state for the writer tests. The rule around w is that it is non-null only while a writer
// is open: a test that closes the writer itself must set w back to nullptr, or TearDown would
// close it a second time.
class BinaryWriterTest : public ::testing::Test {
protected:
    // Its address is handed to the writer as the handler's state, so it has to stay in place until
    // the writer is closed. As a member it outlives TearDown, which may still emit pending values
    // into it.
    Sink sink;
    ION_WRITER *w = nullptr;
    // Read when the writer is opened, so a test that wants another setting changes it before
    // calling open().
    ION_WRITER_OPTIONS options{};

    void SetUp() override
    {
        options.output_as_binary = 1;
        // The decQuad context works with 34 digits, which lets the longest decimal case be parsed
        // without rounding.
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
    }
    void TearDown() override
    {
        // Reached with an open writer when a test never closes it or when a failed ASSERT left the
        // test early.
        if (w) ion_writer_close(w);
    }
    void open()
    {
        // A failed ASSERT here leaves only open(), not the test that called it.
        ASSERT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &options), 0);
    }
    // Finishes, closes and returns everything written.
    Bytes finish()
    {
        EXPECT_EQ(ion_writer_finish(w, nullptr), 0);
        EXPECT_EQ(ion_writer_close(w), 0);
        w = nullptr;
        return sink.data;
    }
    decContext ctx;
};

// The expected text goes through hex and back through dump, so its spacing does not matter. Some
// tests rely on this: adjacent literals ending in 0A and starting with E0 join as 0AE0 without a
// space.
#define EXPECT_BYTES(expected, actual) EXPECT_EQ(dump(hex(expected)), dump(actual))

// Traces the smallest output that needs a symbol table. After the 4 marker bytes, E7 81 83 wraps 7
// bytes annotated with id 3, D4 87 is a struct with field id 7, and B2 81 61 is the list holding
// "a". That text gets id 10, the first after the system symbols, so the struct is D3 8A 21 01. The
// count is 4 + 8 + 4 = 16.
TEST_F(BinaryWriterTest, StructWithTextFieldNameEmitsMarkerTableAndValue)
{
    open();
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    ASSERT_EQ(ion_writer_write_field_name(w, &a), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    POSITION count = 0;
    ASSERT_EQ(ion_writer_finish(w, &count), 0);
    EXPECT_EQ(count, 16);
    ASSERT_EQ(ion_writer_close(w), 0);
    w = nullptr;
    EXPECT_BYTES("E0 01 00 EA E7 81 83 D4 87 B2 81 61 D3 8A 21 01", sink.data);
}

// One row of the encoding table. The write functions are plain function pointers, so their lambdas
// cannot capture anything and receive the writer and decimal context as arguments. The names
// become test names through label and must stay distinct there, since gtest refuses duplicates.
struct ScalarCase {
    const char *name;
    void (*write)(ION_WRITER *w, decContext *ctx);
    const char *bytes;  // after the version marker
};

// In each value the high four bits of the first byte give the type and the low four the length.
// Lengths up to 13 sit in those bits, 14 (E) announces a separate VarUInt length, and 15 (F) means
// null. Integers keep their sign in the type, 2 or 3, followed by a big-endian magnitude: 256 is
// 22 01 00, and INT64_MIN needs the magnitude 2^63, which has no positive int64 counterpart. Zero
// has no magnitude bytes, while float -0 is written in full because the short form 40 would lose
// its sign.
const ScalarCase kScalars[] = {
    {"int 0", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_int(w, 0), 0); }, "20"},
    {"int -1", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_int(w, -1), 0); }, "31 01"},
    {"int 256", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_int(w, 256), 0); }, "22 01 00"},
    {"int64 min", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_int64(w, INT64_MIN), 0); },
     "38 80 00 00 00 00 00 00 00"},
    {"int64 max", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_int64(w, INT64_MAX), 0); },
     "28 7F FF FF FF FF FF FF FF"},
    {"bool", [](ION_WRITER *w, decContext *) {
         // A non-zero argument counts as true: 7 gives 11, and the number itself is not kept in
         // the length bits.
         EXPECT_EQ(ion_writer_write_bool(w, 7), 0);
         EXPECT_EQ(ion_writer_write_bool(w, 0), 0);
     }, "11 10"},
    {"float 0", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_double(w, 0.0), 0); }, "40"},
    {"float 1.5", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_double(w, 1.5), 0); },
     "48 3F F8 00 00 00 00 00 00"},
    {"float -0", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_double(w, -0.0), 0); },
     "48 80 00 00 00 00 00 00 00"},
    {"decimal 0d0", [](ION_WRITER *w, decContext *c) {
         // Exponent 0 with coefficient 0 needs no content at all, hence the bare 50.
         decQuad d;
         decQuadFromString(&d, "0", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "50"},
    {"decimal -0d0", [](ION_WRITER *w, decContext *c) {
         // Negative zero cannot use the empty form. It takes exponent 80 (zero with the end bit)
         // and a coefficient byte 80 that consists of the sign bit alone.
         decQuad d;
         decQuadFromString(&d, "-0", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "52 80 80"},
    {"decimal 0.0", [](ION_WRITER *w, decContext *c) {
         // The exponent has to survive even though the coefficient is zero. C1 is a VarInt with
         // end bit 80, sign bit 40 and magnitude 1, so -1; the zero coefficient adds no byte.
         decQuad d;
         decQuadFromString(&d, "0.0", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "51 C1"},
    {"decimal 1.5", [](ION_WRITER *w, decContext *c) {
         // 1.5 is 15 times 10^-1: exponent C1, then coefficient 0F.
         decQuad d;
         decQuadFromString(&d, "1.5", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "52 C1 0F"},
    {"decimal 2^64", [](ION_WRITER *w, decContext *c) {
         // The coefficient needs 9 bytes, one more than a 64-bit integer holds. With the exponent
         // byte the length is 10, or A.
         decQuad d;
         decQuadFromString(&d, "18446744073709551616", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "5A 80 01 00 00 00 00 00 00 00 00"},
    {"decimal 34 digits", [](ION_WRITER *w, decContext *c) {
         // The coefficient 10^34 - 1 takes 113 bits, so 15 bytes with a leading 01. The sign bit
         // fits in that byte and makes it 81. With the exponent byte the content is 16 bytes long,
         // too many for the length bits, so 5E is followed by 90.
         decQuad d;
         decQuadFromString(&d, "-9999999999999999999999999999999999", c);
         EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
     }, "5E 90 80 81 ED 09 BE AD 87 C0 37 8D 8E 63 FF FF FF FF"},
    {"decimal null", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_decimal(w, nullptr), 0); },
     "5F"},
    {"timestamp year", [](ION_WRITER *w, decContext *) {
         // C0 is negative zero, which stands for an unknown offset. The year is a VarUInt: 0F D0
         // is 15 * 128 + 80 = 2000.
         ION_TIMESTAMP t;
         ASSERT_EQ(ion_timestamp_init_year(&t, 2000), 0);
         EXPECT_EQ(ion_writer_write_timestamp(w, &t), 0);
     }, "63 C0 0F D0"},
    {"timestamp null", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_timestamp(w, nullptr), 0); },
     "6F"},
    {"symbol id", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_symbol_sid(w, 300), 0); },
     "72 01 2C"},
    {"symbol null", [](ION_WRITER *w, decContext *) {
         // A string without a value pointer is written as the null symbol, not as an empty text.
         ION_STRING none = ION_STRING_INIT;
         EXPECT_EQ(ion_writer_write_symbol(w, &none), 0);
     }, "7F"},
    {"string 14 bytes", [](ION_WRITER *w, decContext *) {
         // 14 is the first length that does not fit in the type byte. The two 8E bytes mean
         // different things: string with separate length, then 14 with the end bit set.
         ION_STRING s = S("abcdefghijklmn");
         EXPECT_EQ(ion_writer_write_string(w, &s), 0);
     }, "8E 8E 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E"},
    {"string null", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_string(w, nullptr), 0); },
     "8F"},
    {"clob empty", [](ION_WRITER *w, decContext *) {
         // Length 0 with a non-null pointer is an empty clob (90); the null form needs a null
         // pointer, as the blob null case shows, where the length 3 is ignored.
         BYTE b[1] = {0};
         EXPECT_EQ(ion_writer_write_clob(w, b, 0), 0);
     }, "90"},
    {"blob", [](ION_WRITER *w, decContext *) {
         BYTE b[2] = {1, 2};
         EXPECT_EQ(ion_writer_write_blob(w, b, 2), 0);
     }, "A2 01 02"},
    {"blob null", [](ION_WRITER *w, decContext *) { EXPECT_EQ(ion_writer_write_blob(w, nullptr, 3), 0); },
     "AF"},
    {"annotation ids", [](ION_WRITER *w, decContext *) {
         // The wrapper length covers all that follows it: one byte for the length of the id list,
         // two ids, and the two-byte int make 5.
         SID ids[2] = {10, 11};
         EXPECT_EQ(ion_writer_add_annotation_sids(w, ids, 2), 0);
         EXPECT_EQ(ion_writer_write_int(w, 1), 0);
     }, "E5 82 8A 8B 21 01"},
    {"annotated long string field", [](ION_WRITER *w, decContext *) {
         // Three nested lengths depend on each other here. The string takes 2 + 22 = 24 bytes; the
         // annotation list 82 02 AC (id 300 = 2 * 128 + 44) adds 3, giving 27 = 9B; field id and
         // wrapper header add 3 more, giving 30 = 9E. A length measured before the inner headers
         // are known would come out too small.
         EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         EXPECT_EQ(ion_writer_write_field_sid(w, 4), 0);
         EXPECT_EQ(ion_writer_add_annotation_sid(w, 300), 0);
         ION_STRING s = S("abcdefghijklmnopqrstuv");
         EXPECT_EQ(ion_writer_write_string(w, &s), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "DE 9E 84 EE 9B 82 02 AC 8E 96 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75 76"},
    {"eight annotations", [](ION_WRITER *w, decContext *) {
         // 1 + 8 + 2 = 11, so the wrapper length is B and still fits in the type byte.
         SID ids[8] = {10, 11, 12, 13, 14, 15, 16, 17};
         EXPECT_EQ(ion_writer_add_annotation_sids(w, ids, 8), 0);
         EXPECT_EQ(ion_writer_write_int(w, 1), 0);
     }, "EB 88 8A 8B 8C 8D 8E 8F 90 91 21 01"},
    {"nine annotations", [](ION_WRITER *w, decContext *) {
         SID ids[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
         EXPECT_EQ(ion_writer_add_annotation_sids(w, ids, 9), 0);
         EXPECT_EQ(ion_writer_write_int(w, 1), 0);
     }, "EC 89 8A 8B 8C 8D 8E 8F 90 91 92 21 01"},
    {"two-byte field id", [](ION_WRITER *w, decContext *) {
         // Field ids are VarUInts: 200 is 1 * 128 + 72, written 01 C8. A symbol value's id is a
         // plain big-endian integer instead, as the 72 01 2C case for 300 shows.
         EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         EXPECT_EQ(ion_writer_write_field_sid(w, 200), 0);
         EXPECT_EQ(ion_writer_write_int(w, 5), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "D4 01 C8 21 05"},
    {"annotated list", [](ION_WRITER *w, decContext *) {
         // The annotation belongs to the list, so the wrapper encloses the complete container and
         // its length is known only once the list is finished.
         EXPECT_EQ(ion_writer_add_annotation_sid(w, 10), 0);
         EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         EXPECT_EQ(ion_writer_write_int(w, 1), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "E5 81 8A B2 21 01"},
    {"empty containers", [](ION_WRITER *w, decContext *) {
         EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         EXPECT_EQ(ion_writer_start_container(w, tid_SEXP), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
         EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "B2 C0 D0"},
    {"long lengths", [](ION_WRITER *w, decContext *) {
         // Seven two-byte ints make 14 bytes, so the inner list already needs the header BE 8E.
         // Those 16 bytes then push the outer list to BE 90.
         EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         for (int i = 0; i < 7; i++) EXPECT_EQ(ion_writer_write_int(w, 1), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "BE 90 BE 8E 21 01 21 01 21 01 21 01 21 01 21 01 21 01"},
    {"lob in pieces", [](ION_WRITER *w, decContext *) {
         // The pieces come out as one blob with a single header. Its length, and that of the
         // annotation wrapper around it, are settled only at finish_lob.
         BYTE ab[2] = {'a', 'b'}, cd[2] = {'c', 'd'};
         EXPECT_EQ(ion_writer_add_annotation_sid(w, 4), 0);
         EXPECT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
         EXPECT_EQ(ion_writer_append_lob(w, ab, 2), 0);
         EXPECT_EQ(ion_writer_append_lob(w, cd, 2), 0);
         EXPECT_EQ(ion_writer_finish_lob(w), 0);
     }, "E7 81 84 A4 61 62 63 64"},
    {"struct field ids", [](ION_WRITER *w, decContext *) {
         // Within a field the order is field id, annotation wrapper, value: 84, then E3 81 85 B0.
         // The second field has no annotation left over from the first.
         EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         EXPECT_EQ(ion_writer_write_field_sid(w, 4), 0);
         EXPECT_EQ(ion_writer_add_annotation_sid(w, 5), 0);
         EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
         EXPECT_EQ(ion_writer_write_field_sid(w, 6), 0);
         EXPECT_EQ(ion_writer_write_null(w), 0);
         EXPECT_EQ(ion_writer_finish_container(w), 0);
     }, "D7 84 E3 81 85 B0 86 0F"},
};

// Joins the fixture with the parameter source so that the table rows run with the same open(),
// finish() and ctx as the other tests.
class ScalarBytes : public BinaryWriterTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(ScalarBytes, ExactEncoding)
{
    open();
    GetParam().write(w, &ctx);
    // The table leaves out the version marker that starts the output, so it is put in front here.
    Bytes expected = hex("E0 01 00 EA");
    Bytes body = hex(GetParam().bytes);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(dump(expected), dump(finish())) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Values, ScalarBytes, ::testing::ValuesIn(kScalars),
                         [](const ::testing::TestParamInfo<ScalarCase> &info) { return label(info.param.name); });

// The output follows the order of the types array, so struct comes before list and sexp. 3F does
// not occur, since the null int uses the positive type code. The three refused types must leave no
// bytes behind, which the final comparison also proves.
TEST_F(BinaryWriterTest, TypedNullsUseTheBinaryTypeCodes)
{
    open();
    const ION_TYPE types[] = {tid_NULL,   tid_BOOL,   tid_INT,   tid_FLOAT,  tid_DECIMAL,
                              tid_TIMESTAMP, tid_SYMBOL, tid_STRING, tid_CLOB, tid_BLOB,
                              tid_STRUCT, tid_LIST,   tid_SEXP};
    for (ION_TYPE t : types) EXPECT_EQ(ion_writer_write_typed_null(w, t), 0) << t;
    EXPECT_EQ(ion_writer_write_typed_null(w, (ION_TYPE)0x300), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_write_typed_null(w, tid_none), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_write_typed_null(w, tid_DATAGRAM), IERR_INVALID_ARG);
    EXPECT_BYTES("E0 01 00 EA 0F 1F 2F 4F 5F 6F 7F 8F 9F AF DF BF CF", finish());
}

// 2^64 needs 9 magnitude bytes, giving 29 or 39 by sign. Zero shrinks to 20, and an ION_INT that
// was allocated but given no value is written as null, 2F. The ints are freed before finish(), so
// the writer may not depend on them once the write call has returned.
TEST_F(BinaryWriterTest, IonIntBeyondSixtyFourBits)
{
    open();
    ION_INT *big = nullptr;
    ASSERT_EQ(ion_int_alloc(nullptr, &big), 0);
    ION_STRING text = S("18446744073709551616");
    ASSERT_EQ(ion_int_from_string(big, &text), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, big), 0);
    ION_STRING neg = S("-18446744073709551616");
    ASSERT_EQ(ion_int_from_string(big, &neg), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, big), 0);
    ASSERT_EQ(ion_int_from_long(big, 0), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, big), 0);
    ion_int_free(big);
    ION_INT *null_int = nullptr;
    ASSERT_EQ(ion_int_alloc(nullptr, &null_int), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, null_int), 0);
    ion_int_free(null_int);
    EXPECT_BYTES("E0 01 00 EA 29 01 00 00 00 00 00 00 00 00 39 01 00 00 00 00 00 00 00 00 20 2F",
                 finish());
}

TEST_F(BinaryWriterTest, IonIntLongerThanOnePiece)
{
    open();
    ION_INT *big = nullptr;
    ASSERT_EQ(ion_int_alloc(nullptr, &big), 0);
    // The first byte AB has its high bit set and still gets no zero byte in front: the sign is in
    // the type code 3, so the magnitude is unsigned.
    std::vector<BYTE> mag(600, 0xAB);
    ASSERT_EQ(ion_int_from_abs_bytes(big, mag.data(), (SIZE)mag.size(), TRUE), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, big), 0);
    ion_int_free(big);
    Bytes out = finish();
    Bytes expected = hex("E0 01 00 EA 3E 04 D8");  // 600 = 04 D8 as VarUInt
    expected.insert(expected.end(), mag.begin(), mag.end());
    EXPECT_EQ(out, expected);
}

// Finishing ends the symbol context as well as the section. That is why "b" gets id 10 again
// instead of 11, and why the last section, which uses no symbols, carries no table.
TEST_F(BinaryWriterTest, SectionsEachCarryTheirOwnTable)
{
    open();
    ION_STRING a = S("a"), b = S("b");
    ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
    ASSERT_EQ(ion_writer_finish(w, nullptr), 0);
    ASSERT_EQ(ion_writer_write_symbol(w, &b), 0);
    ASSERT_EQ(ion_writer_finish(w, nullptr), 0);
    ASSERT_EQ(ion_writer_write_int(w, 5), 0);
    EXPECT_BYTES("E0 01 00 EA E7 81 83 D4 87 B2 81 61 71 0A"
                 "E0 01 00 EA E7 81 83 D4 87 B2 81 62 71 0A"
                 "E0 01 00 EA 21 05",
                 finish());
}

// A flush hands out what finish emitted while the writer stays open; the next section is
// written as a new writer would write it, whatever the writer did before.
TEST_F(BinaryWriterTest, FlushHandsOutFinishedSectionsAndTheWriterGoesOn)
{
    open();
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
    ASSERT_EQ(ion_writer_finish(w, nullptr), 0);
    EXPECT_TRUE(sink.data.empty());  // still in the stream's buffer
    ASSERT_EQ(ion_writer_flush(w), 0);
    EXPECT_BYTES("E0 01 00 EA E7 81 83 D4 87 B2 81 61 71 0A", sink.data);
    sink.data.clear();
    // This section must start with its own marker but without the table that "a" needed in the
    // previous one.
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    ASSERT_EQ(ion_writer_finish(w, nullptr), 0);
    ASSERT_EQ(ion_writer_flush(w), 0);
    EXPECT_BYTES("E0 01 00 EA B2 21 01", sink.data);
    sink.data.clear();
    ASSERT_EQ(ion_writer_close(w), 0);  // nothing left to emit
    w = nullptr;
    EXPECT_TRUE(sink.data.empty());
    EXPECT_EQ(ion_writer_flush(nullptr), IERR_NO_HANDLE);
}

// Ids are given in order of first use, whether as value or annotation: "a" is 10 and "b" is 11.
// The second "a" adds nothing to the table, so the list of symbols holds only two texts.
TEST_F(BinaryWriterTest, RepeatedTextReusesItsId)
{
    open();
    ION_STRING a = S("a"), b = S("b");
    ASSERT_EQ(ion_writer_start_container(w, tid_SEXP), 0);
    ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
    ASSERT_EQ(ion_writer_add_annotation(w, &b), 0);
    ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_BYTES("E0 01 00 EA E9 81 83 D6 87 B4 81 61 81 62 C7 71 0A E4 81 8B 71 0A", finish());
}

// A text of the form $<digits> is a text: interned with an id of its own, never taken as
// the id it spells.
TEST_F(BinaryWriterTest, TextsThatLookLikeIdsAreInternedAsTexts)
{
    open();
    ION_STRING one = S("$1"), zero = S("$0");
    SID sid = 0;
    ASSERT_EQ(ion_writer_add_symbol(w, &one, &sid), 0);
    // The system symbols take ids 1 to 9, so 10 is the first free one. Writing the same text below
    // finds this id again, and "$0" becomes 11.
    EXPECT_EQ(sid, 10);
    ASSERT_EQ(ion_writer_write_symbol(w, &one), 0);
    ASSERT_EQ(ion_writer_write_symbol(w, &zero), 0);
    EXPECT_BYTES("E0 01 00 EA EB 81 83 D8 87 B6 82 24 31 82 24 30 71 0A 71 0B", finish());
}

// Writing a value consumes its annotations. Index 0 must therefore give "gamma" on the second
// round, not "alpha", while the ids keep counting within the section: 10 and 11, then 12 and 13.
TEST_F(BinaryWriterTest, AnnotationTextsOfSuccessiveValuesStayApart)
{
    open();
    const char *sets[2][2] = {{"alpha", "beta"}, {"gamma", "delta"}};
    for (int v = 0; v < 2; v++) {
        for (const char *text : sets[v]) {
            ION_STRING a = S(text);
            ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
        }
        ION_STRING first = ION_STRING_INIT;
        ASSERT_EQ(ion_writer_get_annotation(w, 0, &first), 0);
        // The text is built from pointer and length, as an ION_STRING need not end in a zero byte.
        EXPECT_EQ(std::string((const char *)first.value, (size_t)first.length), sets[v][0]);
        ASSERT_EQ(ion_writer_write_int(w, v + 1), 0);
    }
    EXPECT_BYTES("E0 01 00 EA EE 9E 81 83 DE 9A 87 BE 97 85 61 6C 70 68 61 84 62 65 74 61"
                 "85 67 61 6D 6D 61 85 64 65 6C 74 61 E5 82 8A 8B 21 01 E5 82 8C 8D 21 02",
                 finish());
}

// Symbol id 2 acts as a version marker only when written by id, at top level and without
// annotations. As the first value it merges with the marker that opens the section; after other
// values it closes the section, so "b" on the far side starts again at id 10. Given as text,
// inside a list or annotated, it stays an ordinary symbol, 71 02.
TEST_F(BinaryWriterTest, VersionMarkerSymbolAtTopLevel)
{
    struct Case {
        const char *name;
        void (*write)(ION_WRITER *w);
        const char *bytes;
    } cases[] = {
        {"first value", [](ION_WRITER *w) {
             EXPECT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
             EXPECT_EQ(ion_writer_write_int(w, 5), 0);
         }, "E0 01 00 EA 21 05"},
        {"after values", [](ION_WRITER *w) {
             EXPECT_EQ(ion_writer_write_int(w, 1), 0);
             EXPECT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
             EXPECT_EQ(ion_writer_write_int(w, 2), 0);
         }, "E0 01 00 EA 21 01 E0 01 00 EA 21 02"},
        {"with symbols on both sides", [](ION_WRITER *w) {
             ION_STRING a = S("a"), b = S("b");
             EXPECT_EQ(ion_writer_write_symbol(w, &a), 0);
             EXPECT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
             EXPECT_EQ(ion_writer_write_symbol(w, &b), 0);
         }, "E0 01 00 EA E7 81 83 D4 87 B2 81 61 71 0A E0 01 00 EA E7 81 83 D4 87 B2 81 62 71 0A"},
        {"text $ion_1_0 is a symbol value", [](ION_WRITER *w) {
             ION_STRING ivm = S("$ion_1_0"), a = S("a");
             EXPECT_EQ(ion_writer_write_symbol(w, &ivm), 0);
             EXPECT_EQ(ion_writer_write_symbol(w, &a), 0);
         }, "E0 01 00 EA E7 81 83 D4 87 B2 81 61 71 02 71 0A"},
        {"inside a list", [](ION_WRITER *w) {
             EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
             EXPECT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
             EXPECT_EQ(ion_writer_finish_container(w), 0);
         }, "E0 01 00 EA B2 71 02"},
        {"annotated", [](ION_WRITER *w) {
             EXPECT_EQ(ion_writer_add_annotation_sid(w, 4), 0);
             EXPECT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
         }, "E0 01 00 EA E4 81 84 71 02"},
    };
    for (const Case &c : cases) {
        // The cases share one sink, so it is emptied each time. The writer can be opened again
        // because finish() has reset w.
        sink.data.clear();
        open();
        c.write(w);
        EXPECT_EQ(dump(hex(c.bytes)), dump(finish())) << c.name;
    }
}

// With this option each finished top-level container becomes a section of its own, hence the
// second version marker in front of the empty list B0.
TEST_F(BinaryWriterTest, FlushEveryValueEmitsEachTopLevelContainer)
{
    options.flush_every_value = 1;
    open();
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    // a close without finish emits nothing further: both sections are out
    ASSERT_EQ(ion_writer_close(w), 0);
    w = nullptr;
    EXPECT_BYTES("E0 01 00 EA B2 21 01 E0 01 00 EA B0", sink.data);
}

// Closing does the work of finish for values that are still pending, so a caller who skips finish
// loses nothing.
TEST_F(BinaryWriterTest, CloseEmitsPendingValues)
{
    open();
    ASSERT_EQ(ion_writer_write_int(w, 3), 0);
    ASSERT_EQ(ion_writer_close(w), 0);
    w = nullptr;
    EXPECT_BYTES("E0 01 00 EA 21 03", sink.data);
}

TEST_F(BinaryWriterTest, LargeBlobGetsAVarUIntLength)
{
    open();
    std::vector<BYTE> blob(300000);
    // 7 is odd, so the byte values repeat only every 256 positions and a run of lost or misplaced
    // bytes is likely to show.
    for (size_t i = 0; i < blob.size(); i++) blob[i] = (BYTE)(i * 7);
    ASSERT_EQ(ion_writer_write_blob(w, blob.data(), (SIZE)blob.size()), 0);
    Bytes out = finish();
    // The length is 18 * 16384 + 39 * 128 + 96 = 300000, which gives 12 27 E0 with the end bit on
    // the last byte.
    Bytes head = hex("E0 01 00 EA AE 12 27 E0");
    // Must hold before the comparisons below, because std::equal reads as many bytes from out as
    // the first range has, without checking its end.
    ASSERT_EQ(out.size(), head.size() + blob.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), out.begin() + head.size()));
}

// Walks nested list headers iteratively, checking every length against the end.
TEST_F(BinaryWriterTest, MillionNestedListsNeedNoRecursion)
{
    const int depth = 1000000;
    open();
    for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_finish_container(w), 0);
    Bytes out = finish();
    ASSERT_GT(out.size(), (size_t)depth);
    // Skips the version marker.
    size_t pos = 4;
    for (int level = 0; level < depth; level++) {
        ASSERT_LT(pos, out.size());
        BYTE td = out[pos++];
        ASSERT_EQ(td >> 4, TID_LIST) << level;
        uint64_t len = td & 15;
        // Decodes a VarUInt: seven bits per byte, highest group first, ending at the byte with the
        // high bit set. The innermost lists fit in one byte (B0, B1 up to BD); the next one out
        // has 14 bytes of content and becomes BE 8E.
        if (len == ION_lnIsVarLen) {
            len = 0;
            BYTE c;
            do {
                c = out[pos++];
                len = (len << 7) | (c & 0x7F);
            } while (!(c & 0x80));
        }
        // Each list holds nothing but the next one, so its content must run exactly to the end of
        // the output.
        ASSERT_EQ(len, out.size() - pos) << level;
        if (level == depth - 1) {
            EXPECT_EQ(len, 0u);
        }
    }
}

// The string section needs 4 + 2 + 20 = 26 bytes and the buffer has 8. The error appears at
// finish, not at the write, and the writer still accepts values afterwards. The int section would
// take only 6 bytes, so its failure shows that the room used by the first section is not given
// back.
TEST_F(BinaryWriterTest, WritingPastACallerBufferGives47)
{
    BYTE buffer[8];
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &options), 0);
    ION_STRING s = S("twenty bytes of text");
    ASSERT_EQ(ion_writer_write_string(w, &s), 0);  // held in the section until emitted
    EXPECT_EQ(ion_writer_finish(w, nullptr), IERR_WRITE_ERROR);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    EXPECT_EQ(ion_writer_close(w), IERR_WRITE_ERROR);  // the next section does not fit either
    w = nullptr;
}

// The marker and the int fill all 6 bytes, which checks that the limit itself is allowed.
TEST_F(BinaryWriterTest, ExactlyFittingBuffer)
{
    BYTE buffer[6];
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &options), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    POSITION n = 0;
    ASSERT_EQ(ion_writer_finish(w, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(dump(hex("E0 01 00 EA 21 01")), dump(Bytes(buffer, buffer + 6)));
}

// The locked table holds "a" as id 10 and cannot take "b". A value is refused whole when its
// symbol, field name or annotation needs a new id. The table is unchanged, so the output contains
// no symbol table, only the ids that refer to it.
TEST_F(BinaryWriterTest, InterningIntoALockedCallerTableGives29)
{
    ION_SYMBOL_TABLE *table = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&table, nullptr), 0);
    ION_STRING a = S("a"), b = S("b");
    ASSERT_EQ(ion_symbol_table_add_symbol(table, &a, nullptr), 0);
    ASSERT_EQ(ion_symbol_table_lock(table), 0);
    open();
    ASSERT_EQ(ion_writer_set_symbol_table(w, table), 0);
    EXPECT_EQ(ion_writer_write_symbol(w, &a), 0);
    EXPECT_EQ(ion_writer_write_symbol(w, &b), IERR_SYMBOL_TABLE_LOCKED);
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    // Setting a name with an unknown text succeeds, because the id is looked up only when the
    // value is written. The error therefore comes from the next call.
    ASSERT_EQ(ion_writer_write_field_name(w, &b), 0);
    EXPECT_EQ(ion_writer_write_int(w, 1), IERR_SYMBOL_TABLE_LOCKED);
    // Replaces the pending name "b", which would otherwise make the following values fail too.
    ASSERT_EQ(ion_writer_write_field_name(w, &a), 0);
    ASSERT_EQ(ion_writer_add_annotation(w, &b), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_LIST), IERR_SYMBOL_TABLE_LOCKED);
    // The refused annotation stays pending as well and has to be removed before a value can be
    // written.
    ASSERT_EQ(ion_writer_clear_annotations(w), 0);
    // refused values left nothing behind: the field name is still pending
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_BYTES("E0 01 00 EA 71 0A D3 8A 21 01", finish());
    // Comes after finish(), which has closed the writer that was using this table.
    ion_symbol_table_close(table);
}

// Each refused call must leave the state as it was. The lob stays open through the five errors
// that follow its start, then takes its data, and the final bytes show no trace of the failed
// calls.
TEST_F(BinaryWriterTest, StateErrors)
{
    open();
    BYTE data[3] = {1, 2, 3};
    EXPECT_EQ(ion_writer_finish_container(w), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_lob(w), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_append_lob(w, data, 3), IERR_INVALID_STATE);
    ASSERT_EQ(ion_writer_start_lob(w, tid_CLOB), 0);
    EXPECT_EQ(ion_writer_append_lob(w, data, 0), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_int(w, 1), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_start_container(w, tid_LIST), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_container(w), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish(w, nullptr), IERR_INVALID_STATE);
    ASSERT_EQ(ion_writer_append_lob(w, data, 3), 0);
    ASSERT_EQ(ion_writer_finish_lob(w), 0);
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    EXPECT_EQ(ion_writer_write_int(w, 1), IERR_INVALID_STATE);  // no field name
    ASSERT_EQ(ion_writer_write_field_sid(w, 4), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    EXPECT_EQ(ion_writer_write_int(w, 2), IERR_INVALID_STATE);  // the name was consumed
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_BYTES("E0 01 00 EA 93 01 02 03 D3 84 21 01", finish());
}

// A field name given at top level is neither an error nor lost. The int 1 and the struct itself
// are written without it, and the first value inside the struct takes it: D3 8A 21 02.
TEST_F(BinaryWriterTest, FieldNameOutsideStructWaitsForOne)
{
    open();
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_write_field_name(w, &a), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    ASSERT_EQ(ion_writer_write_int(w, 2), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_BYTES("E0 01 00 EA E7 81 83 D4 87 B2 81 61 21 01 D3 8A 21 02", finish());
}

TEST_F(BinaryWriterTest, SparseCallerTableIsWrittenAsAStruct)
{
    // own symbols at ids 20 and 30: a list would renumber them, so a struct keyed by id is used
    ION_SYMBOL_TABLE *table = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&table, nullptr), 0);
    ION_STRING x = S("x"), y = S("y");
    // Raising the highest id to 19 makes the next added symbol 20. The same step with 29 puts "y"
    // at 30 and leaves the gap.
    ASSERT_EQ(ion_symbol_table_set_max_sid(table, 19), 0);
    ASSERT_EQ(ion_symbol_table_add_symbol(table, &x, nullptr), 0);
    ASSERT_EQ(ion_symbol_table_set_max_sid(table, 29), 0);
    ASSERT_EQ(ion_symbol_table_add_symbol(table, &y, nullptr), 0);
    open();
    ASSERT_EQ(ion_writer_set_symbol_table(w, table), 0);
    ION_STRING z = S("z");
    ASSERT_EQ(ion_writer_write_symbol(w, &z), 0);  // id 31, marks the table changed
    // In the table struct, 94, 9E and 9F are the field ids 20, 30 and 31, each followed by its
    // one-letter string. The value 71 1F then refers to 31.
    EXPECT_BYTES("E0 01 00 EA EE 8E 81 83 DB 87 D9 94 81 78 9E 81 79 9F 81 7A 71 1F", finish());
    ion_symbol_table_close(table);
}

}  // namespace

// ---------------------------------------------------------------- pages reused between writers

namespace {

using namespace iontest;

// One fragment as a save writes it: annotated structs with texts, nested lists and a blob
// longer than a stream page, through a writer of its own.
Bytes writeFragment(int n)
{
    Sink sink;
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    EXPECT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &options), 0);
    if (!w) return {};
    const std::string name = "section-" + std::to_string(n);
    // The size grows by 37 with each n, so the fragments do not all end at the same place in a
    // page.
    const std::vector<BYTE> blob(20000 + 37 * n, (BYTE)n);
    ION_STRING annotation = S("section"), field = S("id"), value = S(name), list = S("children");
    EXPECT_EQ(ion_writer_add_annotation(w, &annotation), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &field), 0);
    // The same text is written here as a symbol, which goes through the symbol table, and below as
    // a string, which is stored in place each time.
    EXPECT_EQ(ion_writer_write_symbol(w, &value), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &list), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    for (int i = 0; i < 50 + n; ++i) {
        EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
        EXPECT_EQ(ion_writer_write_int(w, i * n), 0);
        EXPECT_EQ(ion_writer_write_string(w, &value), 0);
        EXPECT_EQ(ion_writer_finish_container(w), 0);
    }
    EXPECT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_EQ(ion_writer_finish_container(w), 0);
    // Both containers are finished by now, so the blob is a second top-level value and not part of
    // the struct.
    EXPECT_EQ(ion_writer_write_blob(w, const_cast<BYTE *>(blob.data()), (SIZE)blob.size()), 0);
    // There is no finish before this: the close has to emit the pending section, and the sink is
    // complete only after it.
    EXPECT_EQ(ion_writer_close(w), 0);
    return sink.data;
}

std::vector<Bytes> writeFragments()
{
    std::vector<Bytes> out;
    for (int n = 1; n <= 4; ++n) out.push_back(writeFragment(n));
    return out;
}

}  // namespace

// Writers one after another on one thread take the pages the one before gave back, unzeroed:
// what they write is what writers on fresh pages write, even over pages full of old bytes.
TEST(WriterPages, WritersOnReusedPagesWriteWhatWritersOnFreshPagesWrite)
{
    // Drops pages left in the pool by earlier tests, so that the fresh run really starts without
    // any.
    ion_allocation_release_pool();
    ion_allocation_set_page_size(32768, 0);  // nothing pooled: every page is new
    const std::vector<Bytes> fresh = writeFragments();
    ASSERT_EQ(ion_allocation_pool_state().page_count, 0);

    ion_allocation_release_pool();
    ion_allocation_set_page_size(32768, -1);
    std::vector<void *> owners;
    // The owners are held together before the first is freed. Freeing inside this loop would let
    // one page serve again and again, and the pool would not reach 24.
    for (int i = 0; i < 24; ++i) {
        void *owner = ion_allocation_alloc_owner(32768 - 64);
        ASSERT_NE(owner, nullptr);
        // A non-zero pattern, so that code which expects a new page to be zeroed would produce
        // different bytes.
        std::memset(owner, 0xA5, 32768 - 64);
        owners.push_back(owner);
    }
    for (void *owner : owners) ion_free_owner(owner);
    ASSERT_EQ(ion_allocation_pool_state().page_count, 24);

    const std::vector<Bytes> reused = writeFragments();
    EXPECT_EQ(reused, fresh);
    // The second round runs on pages the writers themselves have dirtied, with old Ion data
    // instead of the uniform pattern.
    EXPECT_EQ(writeFragments(), fresh);
    // every page came from the pool: the writers asked for no new memory
    EXPECT_EQ(ion_allocation_pool_state().page_count, 24);
    ion_allocation_release_pool();
}
