/*
 * Checks the string helpers and the small conversion helpers by comparing results with literal
 * values, mostly from tables of cases run in a loop. The string tests build ION_STRING values over
 * local arrays, so they can tell a shared pointer from a copied one. Numeric error codes such as
 * 2, 8 and 36 are compared as plain numbers. Several helpers return text from storage they reuse,
 * and the last tests fix how long such text stays valid.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ion_alloc.h"
#include "ion_helpers.h"
#include "ion_string.h"

TEST(IonString, AssignCstr)
{
    ION_STRING s = ION_STRING_INIT;
    char text[] = "abc";
    EXPECT_EQ(ion_string_assign_cstr(&s, text, 3), &s);
    EXPECT_EQ(s.length, 3);
    EXPECT_EQ(s.value, (BYTE *)text);
    // A negative length is taken as 0, and the call still succeeds.
    EXPECT_EQ(ion_string_assign_cstr(&s, text, -4), &s);
    EXPECT_EQ(s.length, 0);
    // Starts with non-empty fields, so the checks can tell an untouched string from a cleared one
    // when the text is null.
    ION_STRING keep = {2, (BYTE *)text};
    EXPECT_EQ(ion_string_assign_cstr(&keep, nullptr, 5), nullptr);
    EXPECT_EQ(keep.length, 2);
    EXPECT_EQ(keep.value, (BYTE *)text);
    EXPECT_EQ(ion_string_assign_cstr(nullptr, text, 3), nullptr);
}

TEST(IonString, AccessorsAndEquality)
{
    // Equal texts sit in separate arrays, so equality has to compare bytes, not pointers. "help!"
    // has the same length as "hello" and first differs at index 3.
    char a_text[] = "hello", b_text[] = "hello", c_text[] = "help!";
    ION_STRING a = {5, (BYTE *)a_text}, b = {5, (BYTE *)b_text}, c = {5, (BYTE *)c_text};
    ION_STRING null_str = ION_STRING_INIT;
    EXPECT_EQ(ion_string_get_length(&a), 5);
    EXPECT_EQ(ion_string_get_bytes(&a), (BYTE *)a_text);
    EXPECT_EQ(ion_string_get_byte(&a, 0), 'h');
    EXPECT_EQ(ion_string_get_byte(&a, 4), 'o');
    // An index outside 0 to length - 1 gives 255, as do a null value and a null string.
    EXPECT_EQ(ion_string_get_byte(&a, 5), 255);
    EXPECT_EQ(ion_string_get_byte(&a, -1), 255);
    EXPECT_EQ(ion_string_get_byte(&null_str, 0), 255);
    EXPECT_EQ(ion_string_get_byte(nullptr, 0), 255);
    EXPECT_TRUE(ion_string_is_null(&null_str));
    EXPECT_TRUE(ion_string_is_null(nullptr));
    EXPECT_FALSE(ion_string_is_null(&a));
    EXPECT_TRUE(ion_string_equals(&a, &b));
    EXPECT_TRUE(ion_string_equals(&a, &a));
    EXPECT_FALSE(ion_string_equals(&a, &c));
    // Same pointer but length 4 against 5: the length alone makes them unequal.
    ION_STRING shorter = {4, (BYTE *)a_text};
    EXPECT_FALSE(ion_string_equals(&a, &shorter));
    EXPECT_FALSE(ion_string_equals(&a, nullptr));
}

TEST(IonString, StrdupAndOwnerCopies)
{
    void *owner = ion_allocation_alloc_owner(16);
    // The embedded NUL shows that copying goes by length. A strlen-based copy would stop after
    // "a".
    char text[] = "a\0b";
    ION_STRING src = {3, (BYTE *)text};
    char *dup = ion_string_strdup(&src);
    ASSERT_NE(dup, nullptr);
    // Four bytes are compared: the three of the string and the terminator that the copy adds.
    EXPECT_EQ(std::memcmp(dup, "a\0b\0", 4), 0);
    // The duplicate belongs to the caller and is released with free, not through the owner.
    std::free(dup);
    ION_STRING null_str = ION_STRING_INIT;
    EXPECT_EQ(ion_string_strdup(&null_str), nullptr);

    ION_STRING dst = ION_STRING_INIT;
    ASSERT_EQ(ion_string_copy_to_owner(owner, &dst, &src), 0);
    EXPECT_NE(dst.value, src.value);
    EXPECT_TRUE(ion_string_equals(&dst, &src));
    EXPECT_EQ(ion_string_copy_to_owner(owner, nullptr, &src), 2);

    // Left uninitialized because the call below has to set both value and length. The length
    // starts at 0 even though 64 bytes are available.
    ION_STRING buf_str;
    BYTE *buf = nullptr;
    SIZE size = 0;
    ASSERT_EQ(ion_string_alloc_buffer(owner, 64, &buf_str, &buf, &size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(buf_str.value, buf);
    EXPECT_EQ(buf_str.length, 0);
    EXPECT_EQ(ion_string_alloc_buffer(owner, 64, &buf_str, nullptr, &size), 2);
    ion_free_owner(owner);
}

TEST(Helpers, IntegerText)
{
    struct Case {
        int64_t value;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {12345, "12345"},
                 {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const Case &c : cases) {
        char buf[32];
        // The size counts the terminator: "-2147483648" has 11 characters and needs 12. One byte
        // less must give null, not a shortened number.
        SIZE need = (SIZE)std::strlen(c.text) + 1;
        EXPECT_STREQ(ion_helpers_itoa((int32_t)c.value, buf, need), c.text);
        EXPECT_EQ(ion_helpers_itoa((int32_t)c.value, buf, need - 1), nullptr) << c.text;
        EXPECT_STREQ(ion_helpers_i64toa(c.value, buf, need), c.text);
        EXPECT_EQ(ion_helpers_i64toa(c.value, buf, need - 1), nullptr) << c.text;
    }
    char buf[32];
    // The magnitude of INT64_MIN does not fit in int64_t, so a plain negation before the digits
    // are produced would overflow.
    EXPECT_STREQ(ion_helpers_i64toa(INT64_MIN, buf, 32), "-9223372036854775808");
    EXPECT_EQ(ion_helpers_itoa(1, nullptr, 10), nullptr);
}

TEST(Helpers, Int64FromMagnitude)
{
    // 2^63 is the one magnitude that fits only when negative, because int64_t runs from -2^63 to
    // 2^63 - 1. Anything out of range gives 36.
    const uint64_t two63 = (uint64_t)1 << 63;
    struct Case {
        uint64_t magnitude;
        BOOL negative;
        iERR err;
        int64_t value;
    } cases[] = {
        {two63, TRUE, 0, INT64_MIN},
        {two63, FALSE, 36, 0},
        {two63 + 1, TRUE, 36, 0},
        {UINT64_MAX, FALSE, 36, 0},
        {(uint64_t)INT64_MAX, FALSE, 0, INT64_MAX},
        {(uint64_t)INT64_MAX, TRUE, 0, -INT64_MAX},
        {0, TRUE, 0, 0},
        {42, TRUE, 0, -42},
    };
    for (const Case &c : cases) {
        int64_t out = 0;
        EXPECT_EQ(ion_helpers_int64_from_magnitude(c.magnitude, c.negative, &out), c.err);
        // The output is compared only after success; its value after an error is not pinned down.
        if (c.err == 0) {
            EXPECT_EQ(out, c.value);
        }
    }
    EXPECT_EQ(ion_helpers_int64_from_magnitude(1, FALSE, nullptr), 8);
}

TEST(Helpers, SmallUtilities)
{
    const BYTE bytes[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(ion_helpers_find_nul(bytes, 4), 2);
    // With a limit of 2 only 'a' and 'b' are examined, so the NUL at index 2 is not found.
    EXPECT_EQ(ion_helpers_find_nul(bytes, 2), -1);
    // The result is unsigned, since 2147483648 is one more than INT32_MAX.
    EXPECT_EQ(ion_helpers_abs(INT32_MIN), 2147483648u);
    EXPECT_EQ(ion_helpers_abs(-5), 5u);
    EXPECT_EQ(ion_helpers_abs64(INT64_MIN), (uint64_t)1 << 63);

    const BYTE ivm[] = {0xE0, 0x01, 0x00, 0xEA, 0x0F};
    EXPECT_TRUE(ion_helpers_has_version_marker(ivm, 5));
    EXPECT_TRUE(ion_helpers_has_version_marker(ivm, 4));
    // The marker takes four bytes, so three are too few even though they match so far.
    EXPECT_FALSE(ion_helpers_has_version_marker(ivm, 3));
    const BYTE other[] = {0xE0, 0x01, 0x01, 0xEA};
    EXPECT_FALSE(ion_helpers_has_version_marker(other, 4));
    EXPECT_FALSE(ion_helpers_has_version_marker(nullptr, 4));

    EXPECT_STREQ(ion_helpers_file_base_name("a/b\\c/d.c"), "d.c");
    EXPECT_STREQ(ion_helpers_file_base_name("plain.c"), "plain.c");
    EXPECT_STREQ(ion_helpers_file_base_name("dir/"), "");

    // Entering at depth 3 returns the next depth, 4, while leaving hands back its last argument
    // unchanged.
    EXPECT_EQ(ion_helpers_trace_enter("x.c", 10, 3), 4);
    EXPECT_EQ(ion_helpers_trace_exit("x.c", 10, 3, 41), 41);
    int flag = ion_helpers_error_hook();
    EXPECT_TRUE(flag == 0 || flag == 1);
}

TEST(Helpers, Surrogates)
{
    EXPECT_TRUE(ion_helpers_is_high_surrogate(0xD800));
    EXPECT_TRUE(ion_helpers_is_high_surrogate(0xDBFF));
    EXPECT_FALSE(ion_helpers_is_high_surrogate(0xDC00));
    EXPECT_TRUE(ion_helpers_is_low_surrogate(0xDFFF));
    EXPECT_FALSE(ion_helpers_is_low_surrogate(0xDBFF));
    EXPECT_TRUE(ion_helpers_is_surrogate(0xDABC));
    EXPECT_FALSE(ion_helpers_is_surrogate(0xE000));
    // The first and last code points that need a surrogate pair, and one in between.
    const int points[] = {0x10000, 0x1F600, 0x10FFFF};
    for (int cp : points) {
        int hi = ion_helpers_high_surrogate(cp), lo = ion_helpers_low_surrogate(cp);
        EXPECT_TRUE(ion_helpers_is_high_surrogate(hi));
        EXPECT_TRUE(ion_helpers_is_low_surrogate(lo));
        EXPECT_EQ(ion_helpers_combine_surrogates(hi, lo), cp);
    }
    // 0x1F600 - 0x10000 is 0xF600. Its upper bits, 0x3D, are added to 0xD800 and its low ten bits,
    // 0x200, to 0xDC00.
    EXPECT_EQ(ion_helpers_high_surrogate(0x1F600), 0xD83D);
    EXPECT_EQ(ion_helpers_low_surrogate(0x1F600), 0xDE00);
}

TEST(Helpers, Base64Quad)
{
    // Four characters and a terminator. 0x4D616E splits into the 6-bit groups 19, 22, 5 and 46,
    // which are T, W, F and u.
    char out[5];
    ion_helpers_base64_quad(0x4D616E, out);  // "Man"
    EXPECT_STREQ(out, "TWFu");
    ion_helpers_base64_quad(0xFFFFFF, out);
    EXPECT_STREQ(out, "////");
    ion_helpers_base64_quad(0, out);
    EXPECT_STREQ(out, "AAAA");
}

// Characters without a short form become \x and two uppercase hex digits. That includes the
// printable 'A', so the caller decides which characters need escaping.
TEST(Helpers, EscapeChar)
{
    struct Case {
        int c;
        const char *text;
    } cases[] = {{0, "\\0"},    {7, "\\a"},     {8, "\\b"},   {9, "\\t"},    {10, "\\n"},
                 {11, "\\v"},   {12, "\\f"},    {13, "\\r"},  {'"', "\\\""}, {'\'', "\\'"},
                 {'\\', "\\\\"}, {1, "\\x01"},  {0x1F, "\\x1F"}, {0xAB, "\\xAB"}, {'A', "\\x41"}};
    for (const Case &c : cases) EXPECT_STREQ(ion_helpers_escape_char(c.c), c.text) << c.c;
}

TEST(Helpers, EscapeBufferIsPerThread)
{
    const char *mine = ion_helpers_escape_char(0x01);
    // A std::string copies the text while the other thread is still running, so nothing points
    // into that thread's buffer after it ends.
    std::string theirs;
    std::thread t([&] { theirs = ion_helpers_escape_char(0x02); });
    t.join();
    EXPECT_STREQ(mine, "\\x01");
    EXPECT_EQ(theirs, "\\x02");
}

TEST(Helpers, TypeNamesAndBinaryCodes)
{
    struct Case {
        ION_TYPE type;
        const char *name;
        int binary;
    } cases[] = {
        {tid_none, "tid_none", -2},       {tid_EOF, "tid_EOF", -2},
        {tid_NULL, "tid_NULL", 0},        {tid_BOOL, "tid_BOOL", 1},
        {tid_INT, "tid_INT", 2},          {tid_FLOAT, "tid_FLOAT", 4},
        {tid_DECIMAL, "tid_DECIMAL", 5},  {tid_TIMESTAMP, "tid_TIMESTAMP", 6},
        {tid_SYMBOL, "tid_SYMBOL", 7},    {tid_STRING, "tid_STRING", 8},
        {tid_CLOB, "tid_CLOB", 9},        {tid_BLOB, "tid_BLOB", 10},
        {tid_STRUCT, "tid_STRUCT", 13},   {tid_LIST, "tid_LIST", 11},
        {tid_SEXP, "tid_SEXP", 12},       {tid_DATAGRAM, "tid_DATAGRAM", -2},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(ion_helpers_type_name(c.type), c.name);
        EXPECT_EQ(ion_helpers_binary_type_of(c.type), c.binary) << c.name;
        // Types without a binary code give -2 and have no way back, so only the others are mapped
        // in both directions.
        if (c.binary >= 0) {
            EXPECT_EQ(ion_helpers_type_of_binary(c.binary), c.type) << c.name;
        }
    }
    // Codes 2 and 3 both mean tid_INT, but the type itself maps only to 2, so the two mappings are
    // not exact inverses.
    EXPECT_EQ(ion_helpers_type_of_binary(3), tid_INT);
    EXPECT_EQ(ion_helpers_type_of_binary(14), tid_none);
    EXPECT_EQ(ion_helpers_type_of_binary(15), tid_none);
    EXPECT_EQ(ion_helpers_type_of_binary(-1), tid_none);
    EXPECT_STREQ(ion_helpers_type_name(0x300), "768: Bad ION_TYPE");

    const char *out_names[] = {"iWOT_UNKNOWN", "iWOT_UTF8", "iWOT_BINARY", "iWOT_PRETTY_UTF8"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(ion_helpers_output_type_name(i), out_names[i]);
    EXPECT_STREQ(ion_helpers_output_type_name(-3), "-3: Bad ION_WRITER_OUTPUT_TYPE");
}

TEST(Helpers, BadValueNamesRotateThroughElevenBuffers)
{
    const char *names[12];
    // Twelve calls against eleven buffers: the last one overwrites the first, so names[0] then
    // reads "11: msg". A returned name survives only the next ten calls.
    for (int i = 0; i < 12; i++) names[i] = ion_helpers_bad_value_name(i, "msg");
    for (int i = 1; i < 11; i++) EXPECT_EQ(std::string(names[i]), std::to_string(i) + ": msg");
    EXPECT_EQ(names[11], names[0]);
    EXPECT_STREQ(names[0], "11: msg");

    std::string long_msg(500, 'x');
    const char *t = ion_helpers_bad_value_name(-1, long_msg.c_str());
    // The text is cut at 128 characters: the 4 of "-1: " and 124 of the 500 x's.
    EXPECT_EQ(std::strlen(t), 128u);
    EXPECT_EQ(std::string(t, 4), "-1: ");
}
