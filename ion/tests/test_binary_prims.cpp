/*
 * Pins down the low-level Ion binary primitives byte by byte: writers against literal encodings,
 * readers against literal input with an expected value, error code and position, and length
 * functions against what the writers emit. Writer calls go through written_by, which lends them a
 * stack buffer and hands back just the bytes produced. Reader calls go through Input, which owns
 * its bytes for as long as the stream reads them. Table rows feed parameterized suites, where
 * PrintTo supplies the readable label of a failing row. The decimal and timestamp tests join both
 * halves by reading back the body they have just written.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ion_binary.h"
#include "ion_int.h"
#include "ion_stream.h"
#include "ion_timestamp.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Bytes written by fn into a caller buffer; *p_err gets its result.
Bytes written_by(const std::function<iERR(ION_STREAM *)> &fn, iERR *p_err = nullptr)
{
    // The longest encoding in the tables is 17 bytes, the decimal with exponent -6176, so 256
    // leaves ample room. A test that writes more has to enlarge this, or the writer runs out of
    // space.
    BYTE area[256];
    ION_STREAM *s = nullptr;
    // Zero bytes count as already filled and FALSE asks for a writable stream. Input below does
    // the reverse, passing the full size as filled and TRUE.
    EXPECT_EQ(ion_stream_open_buffer(area, sizeof area, 0, FALSE, &s), IERR_OK);
    iERR err = fn(s);
    // A caller that passes p_err takes over judging the result, which is how the refusal tests
    // look at error codes. Without it, an error fails the test right here, so the tables need no
    // check of their own.
    if (p_err) *p_err = err;
    else EXPECT_EQ(err, IERR_OK);
    // The position has to be taken before the close, because the stream is gone afterwards. It
    // starts at 0, so it equals the number of bytes written.
    POSITION n = ion_stream_get_position(s);
    EXPECT_EQ(ion_stream_close(s), IERR_OK);
    return Bytes(area, area + n);
}

// A read-only stream over bytes, kept alive with them.
struct Input {
    // The stream points into this vector, so it must not be resized or reassigned while s is open.
    Bytes bytes;
    ION_STREAM *s = nullptr;
    explicit Input(Bytes b) : bytes(std::move(b))
    {
        // data() of an empty vector may be null, so rows with no input borrow the address of a
        // static byte. The length passed is still 0, so that byte is not part of the input.
        static BYTE empty[1];
        BYTE *p = bytes.empty() ? empty : bytes.data();
        EXPECT_EQ(ion_stream_open_buffer(p, (SIZE)bytes.size(), (SIZE)bytes.size(), TRUE, &s), IERR_OK);
    }
    // The body of a destructor runs before the members are destroyed, so the stream is closed
    // while bytes still exists.
    ~Input() { ion_stream_close(s); }
    // Reading starts at position 0, so this is also the count of bytes consumed so far.
    POSITION position() const { return ion_stream_get_position(s); }
};

// ---------------------------------------------------------------- exact bytes of the writers

struct WriteCase {
    const char *name;
    // Wraps one writer call together with its arguments, so writers with different signatures fit
    // in one table.
    std::function<iERR(ION_STREAM *)> write;
    Bytes expected;
};

// GoogleTest finds this overload through the namespace of WriteCase and uses it to print the
// parameter. Without it a failing row would be shown as a raw dump of the struct.
void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

// Holds no state and just ties WriteCase to a suite name. The plain TEST cases with the same name
// do not use this class; they run as BinaryWrite, while the rows run as Table/BinaryWrite.
class BinaryWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BinaryWrite, ExactBytes)
{
    EXPECT_EQ(written_by(GetParam().write), GetParam().expected);
}

// VarUInt packs 7 bits per byte and sets the top bit on the last: 128 is 1*128+0, so 01 80. VarInt
// gives bit 0x40 of the first byte to the sign, leaving 6 bits there: 63 fits in BF, 64 needs 00
// C0, and -480 (3*128+96) becomes 43 E0. Int keeps its sign in the top bit, so 128 needs a leading
// 00. A descriptor holds lengths up to 13 in its low half; from 14 on that half is 14 and a
// VarUInt follows, so 200 gives DE 01 C8.
const WriteCase kWriteCases[] = {
    {"var_uint_0", [](ION_STREAM *s) { return ion_binary_write_var_uint(s, 0); }, {0x80}},
    {"var_uint_127", [](ION_STREAM *s) { return ion_binary_write_var_uint(s, 127); }, {0xFF}},
    {"var_uint_128", [](ION_STREAM *s) { return ion_binary_write_var_uint(s, 128); }, {0x01, 0x80}},
    {"var_uint_max", [](ION_STREAM *s) { return ion_binary_write_var_uint(s, UINT64_MAX); },
     {0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}},
    {"uint_0", [](ION_STREAM *s) { return ion_binary_write_uint(s, 0); }, {0x00}},
    {"uint_256", [](ION_STREAM *s) { return ion_binary_write_uint(s, 256); }, {0x01, 0x00}},
    {"uint_max", [](ION_STREAM *s) { return ion_binary_write_uint(s, UINT64_MAX); },
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"var_int_0", [](ION_STREAM *s) { return ion_binary_write_var_int(s, 0); }, {0x80}},
    {"var_int_-1", [](ION_STREAM *s) { return ion_binary_write_var_int(s, -1); }, {0xC1}},
    {"var_int_63", [](ION_STREAM *s) { return ion_binary_write_var_int(s, 63); }, {0xBF}},
    {"var_int_64", [](ION_STREAM *s) { return ion_binary_write_var_int(s, 64); }, {0x00, 0xC0}},
    {"var_int_-64", [](ION_STREAM *s) { return ion_binary_write_var_int(s, -64); }, {0x40, 0xC0}},
    {"var_int_-480", [](ION_STREAM *s) { return ion_binary_write_var_int(s, -480); }, {0x43, 0xE0}},
    {"var_int_min", [](ION_STREAM *s) { return ion_binary_write_var_int(s, INT64_MIN); },
     {0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"var_int_max", [](ION_STREAM *s) { return ion_binary_write_var_int(s, INT64_MAX); },
     {0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}},
    {"int_0", [](ION_STREAM *s) { return ion_binary_write_int(s, 0, FALSE); }, {0x00}},
    {"int_negative_zero", [](ION_STREAM *s) { return ion_binary_write_int(s, 0, TRUE); }, {0x80}},
    {"int_-1", [](ION_STREAM *s) { return ion_binary_write_int(s, -1, FALSE); }, {0x81}},
    {"int_127", [](ION_STREAM *s) { return ion_binary_write_int(s, 127, FALSE); }, {0x7F}},
    {"int_128", [](ION_STREAM *s) { return ion_binary_write_int(s, 128, FALSE); }, {0x00, 0x80}},
    {"int_-128", [](ION_STREAM *s) { return ion_binary_write_int(s, -128, FALSE); }, {0x80, 0x80}},
    {"int_min", [](ION_STREAM *s) { return ion_binary_write_int(s, INT64_MIN, FALSE); },
     {0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"type_desc_8_13", [](ION_STREAM *s) { return ion_binary_write_type_desc(s, 8, 13); }, {0x8D}},
    {"type_desc_8_14", [](ION_STREAM *s) { return ion_binary_write_type_desc(s, 8, 14); }, {0x8E, 0x8E}},
    {"type_desc_13_200", [](ION_STREAM *s) { return ion_binary_write_type_desc(s, 13, 200); }, {0xDE, 0x01, 0xC8}},
    {"double_1.5", [](ION_STREAM *s) { return ion_binary_write_double(s, 1.5); },
     {0x3F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"double_negative_zero", [](ION_STREAM *s) { return ion_binary_write_double(s, -0.0); },
     {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"double_zero", [](ION_STREAM *s) { return ion_binary_write_double(s, 0.0); },
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"string_abc", [](ION_STREAM *s) { ION_STRING v = S("abc"); return ion_binary_write_string(s, &v); },
     {0x83, 'a', 'b', 'c'}},
    {"string_null", [](ION_STREAM *s) { ION_STRING v = ION_STRING_INIT; return ion_binary_write_string(s, &v); },
     {0x8F}},
    {"string_missing", [](ION_STREAM *s) { return ion_binary_write_string(s, nullptr); }, {0x8F}},
    {"string_empty", [](ION_STREAM *s) { ION_STRING v = S(""); return ion_binary_write_string(s, &v); }, {0x80}},
    {"string_14", [](ION_STREAM *s) { ION_STRING v = S("abcdefghijklmn"); return ion_binary_write_string(s, &v); },
     {0x8E, 0x8E, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}},
    {"field_string", [](ION_STREAM *s) { ION_STRING v = S("ab"); return ion_binary_write_field_string(s, 4, &v); },
     {0x84, 0x82, 'a', 'b'}},
    {"field_int64_0", [](ION_STREAM *s) { return ion_binary_write_field_int64(s, 5, 0); }, {0x85, 0x20}},
    {"field_int64_300", [](ION_STREAM *s) { return ion_binary_write_field_int64(s, 5, 300); },
     {0x85, 0x22, 0x01, 0x2C}},
    {"field_int64_-1", [](ION_STREAM *s) { return ion_binary_write_field_int64(s, 5, -1); }, {0x85, 0x31, 0x01}},
    {"field_int64_min", [](ION_STREAM *s) { return ion_binary_write_field_int64(s, 5, INT64_MIN); },
     {0x85, 0x38, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"field_int32_10", [](ION_STREAM *s) { return ion_binary_write_field_int32(s, 8, 10); }, {0x88, 0x21, 0x0A}},
    {"byte_range", [](ION_STREAM *s) { static const BYTE b[] = {1, 2, 3, 4, 5}; return ion_binary_write_byte_range(s, b, 1, 4); },
     {0x02, 0x03, 0x04}},
    {"byte_range_empty", [](ION_STREAM *s) { return ion_binary_write_byte_range(s, nullptr, 0, 0); }, {}},
};
// Rows are numbered by their place in the array, so inserting one in the middle renames the tests
// after it. The name field is what identifies a row in the failure output.
INSTANTIATE_TEST_SUITE_P(Table, BinaryWrite, ::testing::ValuesIn(kWriteCases));

TEST(BinaryWrite, BadArguments)
{
    iERR err = IERR_OK;
    // The type code shares one byte with the length and has 4 bits, so 15 is the largest that fits
    // and 16 is refused.
    written_by([](ION_STREAM *s) { return ion_binary_write_type_desc(s, 16, 1); }, &err);
    EXPECT_EQ(err, IERR_INVALID_ARG);
    written_by([](ION_STREAM *s) { return ion_binary_write_type_desc(s, 2, -1); }, &err);
    EXPECT_EQ(err, IERR_INVALID_ARG);
    // The two numbers are a start and an exclusive end, as the byte_range row shows: 1 to 4 yields
    // three bytes. A start of 2 with an end of 1 is therefore a reversed range.
    written_by([](ION_STREAM *s) { static const BYTE b[2] = {}; return ion_binary_write_byte_range(s, b, 2, 1); }, &err);
    EXPECT_EQ(err, IERR_INVALID_ARG);
    written_by([](ION_STREAM *s) { return ion_binary_write_field_int64(s, -1, 1); }, &err);
    EXPECT_EQ(err, IERR_INVALID_ARG);
    // Called directly, because written_by hands its function an open stream and cannot produce a
    // null one.
    EXPECT_EQ(ion_binary_write_var_uint(nullptr, 1), IERR_INVALID_ARG);
}

TEST(BinaryWrite, ShortOutputReportsAndStaysInsideTheBuffer)
{
    // The stream is given 4 of these 8 bytes. The other four keep the 0xEE fill and act as a guard
    // zone that reveals a write past the end.
    BYTE area[8];
    std::memset(area, 0xEE, sizeof area);
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_buffer(area, 4, 0, FALSE, &s), IERR_OK);
    ION_STRING v = S("abcdef");
    // The string needs 7 bytes, one descriptor plus six characters, and 4 are available. The test
    // asks for some error here without fixing the code.
    EXPECT_NE(ion_binary_write_string(s, &v), IERR_OK);
    for (int i = 4; i < 8; i++) EXPECT_EQ(area[i], 0xEE);
    // A double takes 8 bytes, more than the whole 4-byte buffer, so it cannot fit however much the
    // failed string has left behind.
    EXPECT_EQ(ion_binary_write_double(s, 1.0), IERR_WRITE_ERROR);
    ion_stream_close(s);
}

// ---------------------------------------------------------------- decimals

struct DecimalCase {
    const char *text;
    // Holds the value's contents without a type descriptor, so the length has to be handed to the
    // reader separately. A plain 0 has an empty body.
    Bytes body;
};

void PrintTo(const DecimalCase &c, std::ostream *os) { *os << c.text; }

class BinaryDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(BinaryDecimal, WritesLengthAndReadsBack)
{
    const DecimalCase &c = GetParam();
    decContext ctx = quad_context();
    decQuad value = dec(c.text);
    Bytes body = written_by([&](ION_STREAM *s) { return ion_binary_write_decimal(s, &value, &ctx); });
    EXPECT_EQ(body, c.body);
    // Starting from -1 means a length function that succeeds without storing a result cannot pass,
    // not even on the row whose body is empty.
    SIZE len = -1;
    ASSERT_EQ(ion_binary_len_decimal(&value, &len), IERR_OK);
    EXPECT_EQ(len, (SIZE)c.body.size());

    Input in(body);
    decQuad back;
    // The body carries no length of its own. The reader takes the exponent first and treats the
    // rest of the given length as the coefficient, so an exact size is essential.
    ASSERT_EQ(ion_binary_read_decimal(in.s, (SIZE)body.size(), &ctx, &back), IERR_OK);
    EXPECT_EQ(dec_text(back), dec_text(value));
    EXPECT_EQ(decQuadIsSigned(&back), decQuadIsSigned(&value));
    // A position short of the end would mean that part of the coefficient was left unread, which
    // would upset whatever follows in a real document.
    EXPECT_EQ(in.position(), (POSITION)body.size());
}

// A body is a VarInt exponent followed by a signed Int coefficient. 1.5 is 15 * 10^-1, so C1 0F;
// 1.28 is 128 * 10^-2 and needs C2 00 80, since a bare 80 would read as a sign. A positive zero
// coefficient is left out: 0.0 is just C1, while -0 needs its sign byte. In the last row, 6176 is
// 48*128+32, which gives 70 A0 with the sign bit set.
const DecimalCase kDecimalCases[] = {
    {"0", {}},
    {"-0", {0x80, 0x80}},
    {"0.0", {0xC1}},
    {"0E+3", {0x83}},
    {"1.5", {0xC1, 0x0F}},
    {"-1.5", {0xC1, 0x8F}},
    {"1.28", {0xC2, 0x00, 0x80}},
    {"1E+10", {0x8A, 0x01}},
    {"-7", {0x80, 0x87}},
    {"9223372036854775807", {0x80, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"-9223372036854775808", {0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"18446744073709551616", {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"-9999999999999999999999999999999999",
     {0x80, 0x81, 0xED, 0x09, 0xBE, 0xAD, 0x87, 0xC0, 0x37, 0x8D, 0x8E, 0x63, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"9999999999999999999999999999999999E-6176",
     {0x70, 0xA0, 0x01, 0xED, 0x09, 0xBE, 0xAD, 0x87, 0xC0, 0x37, 0x8D, 0x8E, 0x63, 0xFF, 0xFF, 0xFF, 0xFF}},
};
INSTANTIATE_TEST_SUITE_P(Table, BinaryDecimal, ::testing::ValuesIn(kDecimalCases));

struct DecimalReadCase {
    const char *name;
    Bytes bytes;
    // The declared length, kept apart from bytes.size() so that a row can claim more or less than
    // the data holds.
    SIZE len;
    iERR err;
    // Null in the rows that expect an error; the test returns before comparing it.
    const char *text;
    bool is_signed;
};

void PrintTo(const DecimalReadCase &c, std::ostream *os) { *os << c.name; }

class BinaryDecimalRead : public ::testing::TestWithParam<DecimalReadCase> {};

TEST_P(BinaryDecimalRead, Reads)
{
    const DecimalReadCase &c = GetParam();
    decContext ctx = quad_context();
    Input in(c.bytes);
    decQuad d;
    ASSERT_EQ(ion_binary_read_decimal(in.s, c.len, &ctx, &d), c.err);
    // After an expected error d may hold nothing useful, so the comparisons are skipped.
    if (c.err) return;
    EXPECT_EQ(dec_text(d), c.text);
    EXPECT_EQ(decQuadIsSigned(&d) != 0, c.is_signed);
}

// Size is judged by value, not by byte count: 19 coefficient bytes holding 5 are accepted, while
// 10^34, one past the largest 34-digit number, overflows. In exponent_past_length the first byte
// has no stop bit, so the exponent runs beyond the declared single byte. The exponent 10 00 00 00
// 80 is 16*128^4, or 2^32. 3F 7F FF is 1048575, which fits 32 bits but lies far above the
// exponents a decQuad can hold.
const DecimalReadCase kDecimalReadCases[] = {
    {"empty_is_zero", {}, 0, IERR_OK, "0", false},
    {"negative_zero", {0x80, 0x80}, 2, IERR_OK, "-0", true},
    {"two_tenths", {0xC1, 0x02}, 2, IERR_OK, "0.2", false},
    {"padded_coefficient", {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, 20, IERR_OK, "5", false},
    {"coefficient_of_10^34", {0x80, 0x01, 0xED, 0x09, 0xBE, 0xAD, 0x87, 0xC0, 0x37, 0x8D, 0x8E, 0x64, 0x00, 0x00,
                              0x00, 0x00}, 16, IERR_NUMERIC_OVERFLOW, nullptr, false},
    {"coefficient_of_17_bytes", {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00}, 18, IERR_NUMERIC_OVERFLOW, nullptr, false},
    {"exponent_past_length", {0x00, 0x81}, 1, IERR_INVALID_BINARY, nullptr, false},
    {"exponent_beyond_32_bits", {0x10, 0x00, 0x00, 0x00, 0x80, 0x01}, 6, IERR_NUMERIC_OVERFLOW, nullptr, false},
    {"exponent_overflows_range", {0x3F, 0x7F, 0xFF, 0x01}, 4, IERR_NUMERIC_OVERFLOW, nullptr, false},
    {"truncated", {0xC1}, 3, IERR_UNEXPECTED_EOF, nullptr, false},
};
INSTANTIATE_TEST_SUITE_P(Table, BinaryDecimalRead, ::testing::ValuesIn(kDecimalReadCases));

// The body format is an exponent and a coefficient, with no form for infinity or NaN. Writer and
// length function both have to refuse, so that a caller measuring first learns it before writing.
TEST(BinaryDecimal, NotFiniteIsRefused)
{
    decContext ctx = quad_context();
    decQuad inf = dec("Infinity"), nan = dec("NaN");
    iERR err = IERR_OK;
    written_by([&](ION_STREAM *s) { return ion_binary_write_decimal(s, &inf, &ctx); }, &err);
    EXPECT_EQ(err, IERR_INVALID_ARG);
    SIZE len = 0;
    EXPECT_EQ(ion_binary_len_decimal(&nan, &len), IERR_INVALID_ARG);
}

// ---------------------------------------------------------------- integer readers

struct IntReadCase {
    const char *name;
    // Readers with different result types and extra arguments are adapted to this one shape by the
    // lambdas further down.
    std::function<iERR(ION_STREAM *, int64_t *)> read;
    Bytes bytes;
    iERR err;
    int64_t value;
    // Compared only after a successful read; rows that expect an error carry 0 here and in value
    // as fillers.
    POSITION consumed;
};

void PrintTo(const IntReadCase &c, std::ostream *os) { *os << c.name; }

class BinaryIntRead : public ::testing::TestWithParam<IntReadCase> {};

TEST_P(BinaryIntRead, Reads)
{
    const IntReadCase &c = GetParam();
    Input in(c.bytes);
    // No row expects this number, so a reader that reports success without storing its result is
    // caught when the adapter passes v straight through.
    int64_t v = -12345;
    ASSERT_EQ(c.read(in.s, &v), c.err);
    if (c.err) return;
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(in.position(), c.consumed);
}

auto var_uint32 = [](ION_STREAM *s, int64_t *v) { uint32_t x = 0; iERR e = ion_binary_read_var_uint32(s, &x); *v = x; return e; };
auto var_int32 = [](ION_STREAM *s, int64_t *v) { int32_t x = 0; iERR e = ion_binary_read_var_int32(s, &x); *v = x; return e; };
// The cast keeps the bit pattern, so UINT64_MAX arrives as -1. That is why the var_uint64_max row
// expects -1.
auto var_uint64 = [](ION_STREAM *s, int64_t *v) { uint64_t x = 0; iERR e = ion_binary_read_var_uint_64(s, &x); *v = (int64_t)x; return e; };
auto var_int64 = [](ION_STREAM *s, int64_t *v) { return ion_binary_read_var_int_64(s, v); };
// A fixed-width field does not mark its own end, so these readers need the byte count. The outer
// lambda captures it and returns a function of the shape the table wants.
auto uint_n = [](SIZE n) {
    return [n](ION_STREAM *s, int64_t *v) { uint64_t x = 0; iERR e = ion_binary_read_uint_64(s, n, &x); *v = (int64_t)x; return e; };
};
auto uint32_n = [](SIZE n) {
    return [n](ION_STREAM *s, int64_t *v) { uint32_t x = 0; iERR e = ion_binary_read_uint32(s, n, &x); *v = x; return e; };
};
// Passing no flag shows that the negative-zero output is optional; NegativeZeroFlag below covers
// it.
auto int_n = [](SIZE n) {
    return [n](ION_STREAM *s, int64_t *v) { return ion_binary_read_int_64_and_sign(s, n, v, nullptr); };
};
auto int32_n = [](SIZE n) {
    return [n](ION_STREAM *s, int64_t *v) { int32_t x = 0; iERR e = ion_binary_read_int32(s, n, &x, nullptr); *v = x; return e; };
};

// VarInt limits follow the value: seven bytes holding 1 are accepted, while 10 00 00 00 80 is 2^32
// and overflows 32 bits. 48 00 00 00 80 is the sign bit plus 2^31, exactly INT32_MIN, but the same
// magnitude without the sign is too big. Fixed widths differ: the 64-bit unsigned reader refuses 9
// bytes even when they hold 1, whereas the 32-bit one accepts a fifth byte of zero. Signed 64-bit
// reads take 9 bytes because the first may hold just the sign.
const IntReadCase kIntReadCases[] = {
    {"var_uint32_too_big", var_uint32, {0x10, 0x00, 0x00, 0x00, 0x80}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"var_uint32_max", var_uint32, {0x0F, 0x7F, 0x7F, 0x7F, 0xFF}, IERR_OK, UINT32_MAX, 5},
    {"var_uint32_leading_zero_groups", var_uint32, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, IERR_OK, 1, 7},
    {"var_uint32_truncated", var_uint32, {0x01, 0x01}, IERR_UNEXPECTED_EOF, 0, 0},
    {"var_uint64_max", var_uint64, {0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, IERR_OK, -1, 10},
    {"var_uint64_too_big", var_uint64, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
     IERR_NUMERIC_OVERFLOW, 0, 0},
    {"var_int_-1", var_int64, {0xC1}, IERR_OK, -1, 1},
    {"var_int_64", var_int64, {0x00, 0xC0}, IERR_OK, 64, 2},
    {"var_int_negative_zero", var_int64, {0xC0}, IERR_OK, 0, 1},
    {"var_int_max", var_int64, {0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF}, IERR_OK, INT64_MAX, 10},
    {"var_int_past_63_bits", var_int64, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
     IERR_NUMERIC_OVERFLOW, 0, 0},
    {"var_int_empty", var_int64, {}, IERR_UNEXPECTED_EOF, 0, 0},
    {"var_int32_min", var_int32, {0x48, 0x00, 0x00, 0x00, 0x80}, IERR_OK, INT32_MIN, 5},
    {"var_int32_too_big", var_int32, {0x08, 0x00, 0x00, 0x00, 0x80}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"uint_0_bytes", uint_n(0), {0x12}, IERR_OK, 0, 0},
    {"uint_2_bytes", uint_n(2), {0x01, 0x00}, IERR_OK, 256, 2},
    {"uint_9_bytes", uint_n(9), {0, 0, 0, 0, 0, 0, 0, 0, 1}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"uint_truncated", uint_n(3), {0x01, 0x00}, IERR_UNEXPECTED_EOF, 0, 0},
    {"uint32_5_bytes", uint32_n(5), {0x01, 0x00, 0x00, 0x00, 0x00}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"uint32_padded", uint32_n(5), {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, IERR_OK, UINT32_MAX, 5},
    {"int_-128", int_n(2), {0x80, 0x80}, IERR_OK, -128, 2},
    {"int_max", int_n(9), {0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, IERR_OK, INT64_MAX, 9},
    {"int_2^63", int_n(9), {0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"int_10_bytes", int_n(10), {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, IERR_NUMERIC_OVERFLOW, 0, 0},
    {"int32_min", int32_n(5), {0x80, 0x80, 0x00, 0x00, 0x00}, IERR_OK, INT32_MIN, 5},
    {"int32_2^31", int32_n(5), {0x00, 0x80, 0x00, 0x00, 0x00}, IERR_NUMERIC_OVERFLOW, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, BinaryIntRead, ::testing::ValuesIn(kIntReadCases));

TEST(BinaryIntRead, NegativeZeroFlag)
{
    struct {
        Bytes bytes;
        int64_t value;
        BOOL negative_zero;
    } cases[] = {{{0x80}, 0, TRUE}, {{0x00}, 0, FALSE}, {{0x81}, -1, FALSE}, {{}, 0, FALSE}};
    for (auto &c : cases) {
        Input in(c.bytes);
        int64_t v = 99;
        // 99 is neither TRUE nor FALSE, so a reader that leaves the flag unset fails the
        // comparison. The flag is needed because a plain integer cannot tell 80 (minus zero) from
        // 00.
        BOOL nz = 99;
        ASSERT_EQ(ion_binary_read_int_64_and_sign(in.s, (SIZE)c.bytes.size(), &v, &nz), IERR_OK);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(nz, c.negative_zero);
        int32_t v32 = 99;
        // The first stream has been read to its end, so the 32-bit reader gets a new one over the
        // same bytes.
        Input in32(c.bytes);
        ASSERT_EQ(ion_binary_read_int32(in32.s, (SIZE)c.bytes.size(), &v32, &nz), IERR_OK);
        EXPECT_EQ(nz, c.negative_zero);
    }
}

TEST(BinaryIntRead, UnboundedUIntIntoIonInt)
{
    ION_INT *i = nullptr;
    ASSERT_EQ(ion_int_alloc(nullptr, &i), IERR_OK);
    // One followed by eight zero bytes is 2^64, the smallest magnitude that needs a ninth byte.
    Input in({0x01, 0, 0, 0, 0, 0, 0, 0, 0});
    // These bytes are a bare magnitude, so the sign comes in as the TRUE argument, just as the Ion
    // descriptor keeps it outside the contents.
    ASSERT_EQ(ion_binary_read_ion_int(in.s, 9, TRUE, i), IERR_OK);
    char buf[32];
    SIZE n = 0;
    ASSERT_EQ(ion_int_to_char(i, buf, sizeof buf, &n), IERR_OK);
    EXPECT_EQ(std::string(buf, (size_t)n), "-18446744073709551616");
    int64_t v = 0;
    EXPECT_EQ(ion_int_to_int64(i, &v), IERR_NUMERIC_OVERFLOW);

    // An ION_INT has no minus zero, so a zero magnitude with the negative flag must give signum 0.
    // The same object is reused, which also shows that the earlier value is replaced.
    Input zeros({0, 0, 0});
    ASSERT_EQ(ion_binary_read_ion_int(zeros.s, 3, TRUE, i), IERR_OK);
    int32_t sign = 9;
    ASSERT_EQ(ion_int_signum(i, &sign), IERR_OK);
    EXPECT_EQ(sign, 0);

    // a declared length far beyond the data
    Input short_data(Bytes(20, 0x11));
    // Twenty bytes stand against a claim of about 2 GiB. The reader has to end with an end-of-file
    // error.
    EXPECT_EQ(ion_binary_read_ion_int(short_data.s, 0x7FFFFFFF, FALSE, i), IERR_UNEXPECTED_EOF);
    ion_int_free(i);
}

// ---------------------------------------------------------------- doubles

TEST(BinaryDouble, Reads)
{
    struct {
        Bytes bytes;
        SIZE len;
        iERR err;
        double value;
    } cases[] = {
        {{}, 0, IERR_OK, 0.0},
        {{0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 8, IERR_OK, 1.5},
        {{0xC0, 0x00, 0, 0, 0, 0, 0, 0}, 8, IERR_OK, -2.0},
        {{0x3F, 0xC0, 0, 0}, 4, IERR_INVALID_BINARY, 0},
        {{0x3F}, 1, IERR_INVALID_BINARY, 0},
        {{0x3F, 0xF8, 0, 0}, 8, IERR_UNEXPECTED_EOF, 0},
    };
    for (auto &c : cases) {
        Input in(c.bytes);
        // Seeded with a value that no row expects, so an empty body must really store 0.0.
        double d = 99;
        ASSERT_EQ(ion_binary_read_double(in.s, c.len, &d), c.err) << c.len;
        if (!c.err) {
            EXPECT_EQ(d, c.value);
        }
    }
    // Minus zero stands apart from the table because 0.0 == -0.0 holds, so a comparison of values
    // would miss a lost sign; signbit shows it.
    Input neg({0x80, 0, 0, 0, 0, 0, 0, 0});
    double d = 1;
    ASSERT_EQ(ion_binary_read_double(neg.s, 8, &d), IERR_OK);
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(std::signbit(d));
}

// ---------------------------------------------------------------- lengths

TEST(BinaryLengths, MatchTheWrittenBytes)
{
    // Values sit on both sides of the points where an encoding grows: 63/64 and 8191/8192 for
    // VarInt (6 and 13 bits of magnitude), 127/128 for Int and VarUInt, 255/256 for UInt.
    // INT64_MIN is there because its magnitude has no positive int64_t.
    const int64_t values[] = {0, 1, -1, 63, 64, -64, 127, 128, -128, 255, 256, 8191, 8192, -8192,
                              (int64_t)1 << 31, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    for (int64_t v : values) {
        Bytes vi = written_by([v](ION_STREAM *s) { return ion_binary_write_var_int(s, v); });
        EXPECT_EQ(ion_binary_len_var_int_64(v), (SIZE)vi.size()) << v;
        Bytes in = written_by([v](ION_STREAM *s) { return ion_binary_write_int(s, v, FALSE); });
        // Zero is the one place where the two differ. The writer emits a single 00, but the length
        // function answers 0, since a zero value in Ion has empty contents.
        EXPECT_EQ(ion_binary_len_int_64(v), v == 0 ? 0 : (SIZE)in.size()) << v;
        // Negative inputs wrap to large unsigned values, -1 becoming UINT64_MAX, so the same list
        // covers the top of the unsigned range too.
        uint64_t u = (uint64_t)v;
        Bytes vu = written_by([u](ION_STREAM *s) { return ion_binary_write_var_uint(s, u); });
        EXPECT_EQ(ion_binary_len_var_uint_64(u), (SIZE)vu.size()) << u;
        Bytes un = written_by([u](ION_STREAM *s) { return ion_binary_write_uint(s, u); });
        EXPECT_EQ(ion_binary_len_uint_64(u), u == 0 ? 0 : (SIZE)un.size()) << u;
    }
}

TEST(BinaryLengths, Floats)
{
    // Positive zero is stored with empty contents, which matches the reader turning a length of 0
    // into 0.0. Minus zero would lose its sign that way and so takes the full 8 bytes, as does
    // NaN.
    EXPECT_EQ(ion_binary_len_ion_float(0.0), 0);
    EXPECT_EQ(ion_binary_len_ion_float(-0.0), 8);
    EXPECT_EQ(ion_binary_len_ion_float(1.0), 8);
    EXPECT_EQ(ion_binary_len_ion_float(NAN), 8);
}

// ---------------------------------------------------------------- timestamps through the binary names

TEST(BinaryTimestamp, WritesAndReadsTheBody)
{
    decContext ctx = quad_context();
    ION_TIMESTAMP t;
    ASSERT_EQ(ion_timestamp_init_minute(&t, 2000, 1, 1, 0, 0), IERR_OK);
    // An offset of 0 is a known offset and is written as 80 in front of the fields.
    ASSERT_EQ(ion_timestamp_set_local_offset(&t, 0), IERR_OK);
    Bytes body = written_by([&](ION_STREAM *s) { return ion_binary_write_timestamp(s, &t, &ctx); });
    // After the offset comes the year as a VarUInt, 0F D0 being 15*128+80 = 2000, then month 81,
    // day 81, hour 80 and minute 80. Nothing follows, because the precision stops at the minute.
    EXPECT_EQ(body, (Bytes{0x80, 0x0F, 0xD0, 0x81, 0x81, 0x80, 0x80}));
    Input in(body);
    ION_TIMESTAMP back;
    ASSERT_EQ(ion_binary_read_timestamp(in.s, (SIZE)body.size(), &ctx, &back), IERR_OK);
    BOOL eq = FALSE;
    ASSERT_EQ(ion_timestamp_equals(&t, &back, &eq, &ctx), IERR_OK);
    EXPECT_TRUE(eq);
}

}  // namespace
