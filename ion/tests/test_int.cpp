/*
 * Checks ION_INT, an integer of unbounded size, by converting it to and from text, bytes, machine
 * integers and decQuad values. Most groups are tables run through parameterized tests: a case sets
 * an Int, then the helpers read it back in a form that can be compared. The helpers first ask the
 * library for a length and then convert into a buffer of that size, so they test the length calls
 * as well. The last tests cover null and damaged records and the reuse of the digit array.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_int.h"
#include "ion_int_impl.h"
#include "ion_test_support.h"

namespace {

using iontest::Bytes;
using iontest::label;

// An integer on the heap, freed at scope end.
struct Int {
    ION_INT *p = nullptr;
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow. A failed allocation is therefore reported, but the test runs on.
    explicit Int(hOWNER owner = nullptr) { EXPECT_EQ(ion_int_alloc(owner, &p), IERR_OK); }
    // Also runs with p set to null, after a test has freed the integer itself. An Int must not be
    // copied, since both copies would free the same p.
    ~Int() { ion_int_free(p); }
    operator ION_INT *() const { return p; }
};

// The reported length is an upper bound: for 999 it is 4 while 3 characters are written. The
// buffer has one extra place for the terminator, and the string is cut to what was written.
std::string text_of(const ION_INT *iint)
{
    SIZE len = 0;
    EXPECT_EQ(ion_int_char_length(iint, &len), IERR_OK);
    // Filled with question marks so that the terminator checked below must come from the
    // conversion.
    std::string out((size_t)len + 1, '?');
    SIZE written = 0;
    EXPECT_EQ(ion_int_to_char(iint, &out[0], len + 1, &written), IERR_OK);
    EXPECT_LE(written, len);
    EXPECT_EQ(out[(size_t)written], '\0');
    out.resize((size_t)written);
    return out;
}

int32_t sign_of(const ION_INT *iint)
{
    // 99 is no valid sign, so a call that returns success without storing a result is noticed.
    int32_t s = 99;
    EXPECT_EQ(ion_int_signum(iint, &s), IERR_OK);
    return s;
}

// Trims to the written count because the byte length can be one too large: -128 reports 2 bytes
// but is written as the single byte 0x80.
Bytes to_bytes(const ION_INT *iint)
{
    SIZE len = 0;
    EXPECT_EQ(ion_int_byte_length(iint, &len), IERR_OK);
    Bytes out((size_t)len);
    SIZE written = 0;
    EXPECT_EQ(ion_int_to_bytes(iint, 0, out.data(), len, &written), IERR_OK);
    out.resize((size_t)written);
    return out;
}

// Unlike the two's complement length, this one must be exact, so the written count is compared and
// nothing is trimmed.
Bytes abs_bytes(const ION_INT *iint)
{
    SIZE len = 0;
    EXPECT_EQ(ion_int_abs_bytes_length(iint, &len), IERR_OK);
    Bytes out((size_t)len);
    SIZE written = 0;
    EXPECT_EQ(ion_int_to_abs_bytes(iint, 0, out.data(), len, &written), IERR_OK);
    EXPECT_EQ(written, len);
    return out;
}

// Decimal text, or hexadecimal when it contains an x.
void set_text(ION_INT *iint, const char *text)
{
    SIZE len = (SIZE)strlen(text);
    // Only a lowercase x selects hexadecimal; text starting with 0X would go to the decimal
    // parser.
    iERR err = strchr(text, 'x') ? ion_int_from_hex_chars(iint, text, len) : ion_int_from_chars(iint, text, len);
    // A failed ASSERT leaves only this helper; the calling test goes on with whatever the integer
    // then holds.
    ASSERT_EQ(err, IERR_OK) << text;
}

// ---------------------------------------------------------------- text in

struct ParseCase {
    const char *text;
    bool hex;
    iERR err;
    const char *decimal;  // expected value when err is 0
    int32_t sign;
};

// gtest finds this overload through the parameter's namespace and prints the label instead of the
// bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << label(c.text); }

class IonIntParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IonIntParse, Parses)
{
    const ParseCase &c = GetParam();
    Int i;
    // The length leaves out the terminator, so the parser has to stop by count. The cast drops
    // const only because ION_STRING holds a mutable pointer.
    ION_STRING s = {(int32_t)strlen(c.text), (BYTE *)c.text};
    iERR err = c.hex ? ion_int_from_hex_string(i, &s) : ion_int_from_string(i, &s);
    ASSERT_EQ(err, c.err) << c.text;
    // Rows that expect an error carry a null decimal text, so the value checks must not be reached
    // for them.
    if (err) return;
    EXPECT_EQ(text_of(i), c.decimal);
    EXPECT_EQ(sign_of(i), c.sign);
    BOOL zero = FALSE;
    ASSERT_EQ(ion_int_is_zero(i, &zero), IERR_OK);
    // Ties the zero test to the sign: -0 has to come out with sign 0, not as a negative zero.
    EXPECT_EQ(zero, c.sign == 0 ? TRUE : FALSE);
}

// Decimal text may have one leading zero before another digit, so 07 passes while 007 and 00 fail.
// Hexadecimal text may have many, but needs the 0x prefix with at least one digit after it. A plus
// sign is accepted in decimal only. Leading white space is skipped in both forms, while a trailing
// space, as in "42 ", is an error.
const ParseCase kParseCases[] = {
    {"-0", false, IERR_OK, "0", 0},
    {"0", false, IERR_OK, "0", 0},
    {"07", false, IERR_OK, "7", 1},
    {"007", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"00", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"+", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"-", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"nan", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"12a", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"42 ", false, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {" \t\r\n42", false, IERR_OK, "42", 1},
    {"+17", false, IERR_OK, "17", 1},
    {"-9223372036854775808", false, IERR_OK, "-9223372036854775808", -1},
    {"123456789012345678901234567890123456789012345678901234567890", false, IERR_OK,
     "123456789012345678901234567890123456789012345678901234567890", 1},
    {"-1000000000000000000", false, IERR_OK, "-1000000000000000000", -1},
    {"0x0", true, IERR_OK, "0", 0},
    {"-0x0", true, IERR_OK, "0", 0},
    {"0x000", true, IERR_OK, "0", 0},
    {"0x", true, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"-0x1F", true, IERR_OK, "-31", -1},
    {"0X1f", true, IERR_OK, "31", 1},
    {"+0x1", true, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"-1x1", true, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"12", true, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"0x1g", true, IERR_UNEXPECTED_TOKEN, nullptr, 0},
    {"  0x00ff", true, IERR_OK, "255", 1},
    {"0x123456789abcdef0123456789abcdef", true, IERR_OK, "1512366075204170929049582354406559215", 1},
    {"0x100000000000000000000000000000000000000000000000000", true, IERR_OK,
     "1606938044258990275541962092341162602522202993782792835301376", 1},
};
INSTANTIATE_TEST_SUITE_P(Table, IonIntParse, ::testing::ValuesIn(kParseCases));

// ---------------------------------------------------------------- bytes

struct BytesCase {
    const char *decimal;
    // Big-endian. A leading 0x00 or 0xFF is present only when the top bit of the next byte would
    // give the wrong sign.
    Bytes twos;        // shortest two's complement
    // Big-endian without sign; zero still takes one 0x00 byte.
    Bytes magnitude;
};

void PrintTo(const BytesCase &c, std::ostream *os) { *os << label(c.decimal); }

class IonIntBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(IonIntBytes, TwosComplementAndMagnitude)
{
    const BytesCase &c = GetParam();
    Int i;
    set_text(i, c.decimal);
    EXPECT_EQ(to_bytes(i), c.twos);
    EXPECT_EQ(abs_bytes(i), c.magnitude);

    Int back;
    ASSERT_EQ(ion_int_from_bytes(back, c.twos.data(), (SIZE)c.twos.size()), IERR_OK);
    EXPECT_EQ(text_of(back), c.decimal);

    Int from_abs;
    // The magnitude has no sign, so the sign is passed separately, taken from the first character
    // of the text.
    ASSERT_EQ(ion_int_from_abs_bytes(from_abs, c.magnitude.data(), (SIZE)c.magnitude.size(),
                                     c.decimal[0] == '-'),
              IERR_OK);
    EXPECT_EQ(text_of(from_abs), c.decimal);
}

// 128 needs 00 80 because 80 alone reads as -128. In the other direction -129 is FF 7F, since 7F
// alone reads as 127. The last row is -2^100: magnitude 10 and twelve zero bytes, whose complement
// starts with F0.
const BytesCase kBytesCases[] = {
    {"0", {0x00}, {0x00}},
    {"1", {0x01}, {0x01}},
    {"-1", {0xFF}, {0x01}},
    {"127", {0x7F}, {0x7F}},
    {"128", {0x00, 0x80}, {0x80}},
    {"-128", {0x80}, {0x80}},
    {"-129", {0xFF, 0x7F}, {0x81}},
    {"255", {0x00, 0xFF}, {0xFF}},
    {"-256", {0xFF, 0x00}, {0x01, 0x00}},
    {"18446744073709551616", {0x01, 0, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"-18446744073709551616", {0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"-1267650600228229401496703205376",
     {0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Table, IonIntBytes, ::testing::ValuesIn(kBytesCases));

TEST(IonInt, FromBytesSkipsRedundantLeadingBytes)
{
    const Bytes neg = {0xFF, 0xFF, 0xFF, 0x80};
    const Bytes pos = {0x00, 0x00, 0x01, 0x02};
    const Bytes zero = {0x00, 0x00};
    // One integer takes all four conversions, so each must fully replace the previous value and
    // sign.
    Int i;
    ASSERT_EQ(ion_int_from_bytes(i, neg.data(), 4), IERR_OK);
    EXPECT_EQ(text_of(i), "-128");
    ASSERT_EQ(ion_int_from_bytes(i, pos.data(), 4), IERR_OK);
    EXPECT_EQ(text_of(i), "258");
    // The negative flag is set on a zero magnitude, and the result must still have sign 0.
    ASSERT_EQ(ion_int_from_abs_bytes(i, zero.data(), 2, TRUE), IERR_OK);
    EXPECT_EQ(sign_of(i), 0);
    // No bytes at all is valid input and means zero, even with a null pointer.
    ASSERT_EQ(ion_int_from_bytes(i, nullptr, 0), IERR_OK);
    EXPECT_EQ(sign_of(i), 0);
}

TEST(IonInt, MagnitudeInPieces)
{
    Int i;
    set_text(i, "-0x0102030405060708090a0b0c0d0e0f10111213");
    Bytes whole = abs_bytes(i);
    ASSERT_EQ(whole.size(), 19u);
    Bytes pieces;
    BYTE buf[4];
    SIZE written = 0;
    // Reads 19 bytes through a 4-byte buffer: starts 0, 4, 8, 12 and 16 give 4, 4, 4, 4 and 3
    // bytes. Start 19 succeeds with nothing written, which is the only normal way out of the loop.
    // Offsets count from the most significant byte.
    for (SIZE start = 0;; start += written) {
        ASSERT_EQ(ion_int_to_abs_bytes(i, start, buf, 4, &written), IERR_OK);
        if (written == 0) break;
        pieces.insert(pieces.end(), buf, buf + written);
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(whole[0], 0x01);
    EXPECT_EQ(whole[18], 0x13);
    EXPECT_EQ(ion_int_to_abs_bytes(i, -1, buf, 4, &written), IERR_INVALID_ARG);
}

// ---------------------------------------------------------------- machine integers

struct MachineCase {
    const char *decimal;
    iERR err64;
    int64_t v64;
    iERR err32;
    int32_t v32;
};

void PrintTo(const MachineCase &c, std::ostream *os) { *os << label(c.decimal); }

class IonIntMachine : public ::testing::TestWithParam<MachineCase> {};

TEST_P(IonIntMachine, Converts)
{
    const MachineCase &c = GetParam();
    Int i;
    set_text(i, c.decimal);
    int64_t v64 = 0;
    int32_t v32 = 0;
    ASSERT_EQ(ion_int_to_int64(i, &v64), c.err64);
    // On overflow only the error code is checked; the expected values in those rows are
    // placeholders.
    if (!c.err64) {
        EXPECT_EQ(v64, c.v64);
    }
    ASSERT_EQ(ion_int_to_int32(i, &v32), c.err32);
    if (!c.err32) {
        EXPECT_EQ(v32, c.v32);
    }
}

// The rows sit on both sides of each limit. The ranges are lopsided: -2147483648 fits in 32 bits
// while 2147483648 does not, and the same holds for 9223372036854775808 in 64 bits.
const MachineCase kMachineCases[] = {
    {"0", IERR_OK, 0, IERR_OK, 0},
    {"-5", IERR_OK, -5, IERR_OK, -5},
    {"2147483647", IERR_OK, 2147483647, IERR_OK, 2147483647},
    {"2147483648", IERR_OK, 2147483648LL, IERR_NUMERIC_OVERFLOW, 0},
    {"-2147483648", IERR_OK, -2147483648LL, IERR_OK, INT32_MIN},
    {"9223372036854775807", IERR_OK, INT64_MAX, IERR_NUMERIC_OVERFLOW, 0},
    {"-9223372036854775808", IERR_OK, INT64_MIN, IERR_NUMERIC_OVERFLOW, 0},
    {"9223372036854775808", IERR_NUMERIC_OVERFLOW, 0, IERR_NUMERIC_OVERFLOW, 0},
    {"18446744073709551616", IERR_NUMERIC_OVERFLOW, 0, IERR_NUMERIC_OVERFLOW, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, IonIntMachine, ::testing::ValuesIn(kMachineCases));

TEST(IonInt, FromLongRoundTrips)
{
    // INT64_MIN is the hard one: its magnitude does not fit in int64_t, so simply negating the
    // value would overflow.
    const int64_t values[] = {0, 1, -1, 1000000000, -1000000001, INT64_MAX, INT64_MIN};
    for (int64_t v : values) {
        Int i;
        ASSERT_EQ(ion_int_from_long(i, v), IERR_OK);
        EXPECT_EQ(text_of(i), std::to_string(v));
        int64_t back = 0;
        ASSERT_EQ(ion_int_to_int64(i, &back), IERR_OK);
        EXPECT_EQ(back, v);
    }
}

// ---------------------------------------------------------------- lengths and text out

TEST(IonInt, Lengths)
{
    struct {
        const char *decimal;
        // chars and byte_len are room to reserve, not exact sizes: 999 reports 4 characters, and
        // -128 reports 2 bytes where 1 is enough. bits and abs_len are exact, so 2^64 has 65 bits
        // and 9 bytes. Zero has 0 bits but still needs one character and one byte.
        SIZE chars, bits, abs_len, byte_len;
    } cases[] = {
        {"0", 1, 0, 1, 1},
        {"-1", 2, 1, 1, 1},
        {"999", 4, 10, 2, 2},
        {"-128", 4, 8, 1, 2},
        {"18446744073709551616", 20, 65, 9, 9},
    };
    for (const auto &c : cases) {
        Int i;
        set_text(i, c.decimal);
        SIZE v = 0;
        ASSERT_EQ(ion_int_char_length(i, &v), IERR_OK);
        EXPECT_EQ(v, c.chars) << c.decimal;
        ASSERT_EQ(ion_int_highest_bit_set(i, &v), IERR_OK);
        EXPECT_EQ(v, c.bits) << c.decimal;
        ASSERT_EQ(ion_int_abs_bytes_length(i, &v), IERR_OK);
        EXPECT_EQ(v, c.abs_len) << c.decimal;
        ASSERT_EQ(ion_int_byte_length(i, &v), IERR_OK);
        EXPECT_EQ(v, c.byte_len) << c.decimal;
    }
}

TEST(IonInt, ToCharNeedsTheFullLength)
{
    Int i;
    set_text(i, "-12345");
    char buf[8];
    SIZE written = 0;
    EXPECT_EQ(ion_int_to_char(i, buf, 5, &written), IERR_BUFFER_TOO_SMALL);
    // Six characters fill the space given, so there is no terminator. The text is therefore
    // compared by length; text_of gets a terminator because it offers one more place.
    ASSERT_EQ(ion_int_to_char(i, buf, 6, &written), IERR_OK);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(std::string(buf, 6), "-12345");
}

TEST(IonInt, ToStringInOwnerAndOnHeap)
{
    hOWNER owner = ion_allocation_alloc_owner(64);
    ASSERT_NE(owner, nullptr);
    Int i(owner);
    set_text(i, "-0x7fffffffffffffffffff");
    char caller_text[] = "x";
    // Comes in already pointing at a one-character buffer, so the call has to replace both pointer
    // and length.
    ION_STRING s = {1, (BYTE *)caller_text};
    ASSERT_EQ(ion_int_to_string(i, owner, &s), IERR_OK);
    EXPECT_EQ(std::string((char *)s.value, (size_t)s.length), "-604462909807314587353087");
    EXPECT_STREQ(caller_text, "x");  // the caller's buffer is never reused

    ION_STRING h = ION_STRING_INIT;
    ASSERT_EQ(ion_int_to_string(i, nullptr, &h), IERR_OK);
    EXPECT_EQ(std::string((char *)h.value, (size_t)h.length), "-604462909807314587353087");
    // Without an owner the text comes from the heap and belongs to the caller.
    std::free(h.value);
    ion_int_free(i.p);  // the integer lives in the owner: done with before the owner goes
    // Keeps the destructor from freeing the integer a second time, after its owner is gone.
    i.p = nullptr;
    ion_free_owner(owner);
}

// ---------------------------------------------------------------- decimals

struct DecimalCase {
    const char *decimal_text;  // decQuad input
    iERR err;
    const char *int_text;       // the integer
    const char *back;           // ion_int_to_decimal of it, as text
};

void PrintTo(const DecimalCase &c, std::ostream *os) { *os << label(c.decimal_text); }

class IonIntDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(IonIntDecimal, Converts)
{
    const DecimalCase &c = GetParam();
    decContext ctx;
    // Sets up the decQuad format: 34 digits, round half to even, no traps.
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    decQuad d;
    decQuadFromString(&d, c.decimal_text, &ctx);
    Int i;
    // What counts is the value, not the exponent: 150E-1 is 15 and converts, while 1.50 has a
    // fraction and is refused, as are infinity and NaN.
    ASSERT_EQ(ion_int_from_decimal(i, &d), c.err) << c.decimal_text;
    if (c.err) return;
    EXPECT_EQ(text_of(i), c.int_text);
    decQuad back;
    ASSERT_EQ(ion_int_to_decimal(i, &back), IERR_OK);
    char buf[DECQUAD_String];
    EXPECT_STREQ(decQuadToString(&back, buf), c.back);
}

// Integers of up to 34 digits come back plain, so 123E+2 returns as 12300. Longer ones come back
// with a full 34-digit coefficient: 1E+40 returns as 1 followed by 33 decimal zeros and E+40.
const DecimalCase kDecimalCases[] = {
    {"0", IERR_OK, "0", "0"},
    {"-0", IERR_OK, "0", "0"},
    {"-42", IERR_OK, "-42", "-42"},
    {"123E+2", IERR_OK, "12300", "12300"},
    {"150E-1", IERR_OK, "15", "15"},
    {"1.50", IERR_INVALID_ARG, nullptr, nullptr},
    {"Infinity", IERR_INVALID_ARG, nullptr, nullptr},
    {"NaN", IERR_INVALID_ARG, nullptr, nullptr},
    {"18446744073709551616", IERR_OK, "18446744073709551616", "18446744073709551616"},
    {"9999999999999999999999999999999999", IERR_OK, "9999999999999999999999999999999999",
     "9999999999999999999999999999999999"},
    {"1E+40", IERR_OK, "10000000000000000000000000000000000000000", "1.000000000000000000000000000000000E+40"},
    {"1606938044258990275541962092341163E+27", IERR_OK,
     "1606938044258990275541962092341163000000000000000000000000000",
     "1.606938044258990275541962092341163E+60"},
};
INSTANTIATE_TEST_SUITE_P(Table, IonIntDecimal, ::testing::ValuesIn(kDecimalCases));

// 2^200 has 61 digits. The first 34 end in 1162 and the next digit is 6, so a single rounding
// gives 1163 with exponent 60.
TEST(IonInt, LargeValueToDecimalRoundsOnce)
{
    Int i;
    set_text(i, "0x100000000000000000000000000000000000000000000000000");  // 2^200
    decQuad d;
    ASSERT_EQ(ion_int_to_decimal(i, &d), IERR_OK);
    char buf[DECQUAD_String];
    EXPECT_STREQ(decQuadToString(&d, buf), "1.606938044258990275541962092341163E+60");
}

// ---------------------------------------------------------------- null and bad records

TEST(IonInt, NullAndBadRecords)
{
    // A newly allocated integer is null, which is not zero: it has no value, and the queries below
    // refuse it until one is set.
    Int i;
    BOOL flag = FALSE;
    ASSERT_EQ(ion_int_is_null(i, &flag), IERR_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(ion_int_is_zero(i, &flag), IERR_INVALID_ARG);
    SIZE n = 0;
    EXPECT_EQ(ion_int_highest_bit_set(i, &n), IERR_INVALID_ARG);
    int64_t v = 0;
    EXPECT_EQ(ion_int_to_int64(i, &v), IERR_INVALID_ARG);

    ASSERT_EQ(ion_int_from_long(i, 0), IERR_OK);
    ASSERT_EQ(ion_int_is_null(i, &flag), IERR_OK);
    EXPECT_FALSE(flag);
    ASSERT_EQ(ion_int_is_zero(i, &flag), IERR_OK);
    EXPECT_TRUE(flag);
    EXPECT_GE(i.p->_len, ION_INT_HEADROOM);

    // Only -1, 0 and 1 are valid signs. A damaged record is refused by the setter as well, not
    // just by the queries.
    i.p->_signum = 2;
    EXPECT_EQ(ion_int_is_zero(i, &flag), IERR_INVALID_ARG);
    EXPECT_EQ(ion_int_from_long(i, 1), IERR_INVALID_ARG);
    // Repaired so that the errors below can only come from the null arguments.
    i.p->_signum = 0;

    EXPECT_EQ(ion_int_alloc(nullptr, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_int_from_chars(nullptr, "1", 1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_int_from_chars(i, nullptr, 1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_int_to_int64(i, nullptr), IERR_INVALID_ARG);
}

TEST(IonInt, RoomGrowsAndReusesTheArray)
{
    Int i;
    set_text(i, "1");
    // Remembers the digit array's address; a second short value has to reuse it, while the
    // 400-digit one needs a longer array.
    uint32_t *first = i.p->_digits;
    set_text(i, "2");
    EXPECT_EQ(i.p->_digits, first);  // enough room already
    std::string big(400, '9');
    set_text(i, big.c_str());
    EXPECT_EQ(text_of(i), big);
    // Integer division from left to right: 134000, then 1340, then 43, so at least 43 digits plus
    // the headroom.
    EXPECT_GE(i.p->_len, 400 * 335 / 100 / 31 + ION_INT_HEADROOM);
}

}  // namespace
