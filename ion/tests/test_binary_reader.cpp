// Binary reader: walking, values, local symbol tables, containment and robustness.
#include <gtest/gtest.h>

#include <malloc.h>

#include <climits>
#include <deque>
#include <random>
#include <cmath>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_catalog.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_reader_impl.h"
#include "ion_symbol_table.h"
#include "ion_timestamp.h"
#include "ion_writer.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Type descriptor with its length, then the contents.

// ---- a reader over bytes, closed at the end

struct Reader {
    // A member rather than a borrowed reference, so that the input outlives the reader opened over
    // it.
    Bytes data;
    ION_READER *r = nullptr;
    explicit Reader(Bytes bytes, ION_READER_OPTIONS *options = nullptr) : data(std::move(bytes))
    {
        EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), options), 0);
    }
    ~Reader()
    {
        // r stays null when the open failed, and there is then nothing to close. The close runs
        // before data is destroyed.
        if (r) ion_reader_close(r);
    }
    // For steps that have to succeed: an error is recorded as a test failure at once. Steps
    // expected to fail go through next_err, which just returns the code.
    ION_TYPE next()
    {
        ION_TYPE t = tid_none;
        EXPECT_EQ(ion_reader_next(r, &t), 0);
        return t;
    }
    iERR next_err()
    {
        ION_TYPE t = tid_none;
        return ion_reader_next(r, &t);
    }
    // Reaches into the reader's internal state, which is why ion_reader_impl.h is included. A
    // change to that layout breaks tests that use it.
    ION_BINARY_READER *typed_state() { return &r->typed_reader.binary; }
    std::string string()
    {
        ION_STRING s = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_read_string(r, &s), 0);
        // A null string has no value pointer, while an empty one has a pointer and length 0. The
        // marker text keeps the two apart in comparisons.
        return s.value ? std::string((const char *)s.value, (size_t)s.length) : std::string("<null>");
    }
};

// ---------------------------------------------------------------- walking

TEST(BinaryReaderWalk, MarkerAloneIsEndOfData)
{
    Reader rd(kIvm);
    EXPECT_EQ(rd.next(), tid_EOF);
    // Asking again at the end must repeat the end marker rather than fail.
    EXPECT_EQ(rd.next(), tid_EOF);
}

TEST(BinaryReaderWalk, IntReadOnceThenStateError)
{
    Reader rd(cat({kIvm, {0x21, 0x05}}));
    ION_TYPE type = tid_none;
    EXPECT_EQ(ion_reader_get_type(rd.r, &type), IERR_INVALID_STATE);   // before the first next
    EXPECT_EQ(rd.next(), tid_INT);
    int64_t v = 0;
    ASSERT_EQ(ion_reader_read_int64(rd.r, &v), 0);
    EXPECT_EQ(v, 5);
    // A scalar can be read once. After that there is no current value, so even its type is refused
    // until next moves on.
    EXPECT_EQ(ion_reader_read_int64(rd.r, &v), IERR_INVALID_STATE);
    EXPECT_EQ(ion_reader_get_type(rd.r, &type), IERR_INVALID_STATE);
    EXPECT_EQ(rd.next(), tid_EOF);
    // At the end of the data the type can be asked for again and is tid_EOF, unlike after a
    // consumed value.
    EXPECT_EQ(ion_reader_get_type(rd.r, &type), 0);
    EXPECT_EQ(type, tid_EOF);
}

TEST(BinaryReaderWalk, NullsPaddingAndStructs)
{
    {
        Reader rd(cat({kIvm, {0x00}}));
        EXPECT_EQ(rd.next_err(), IERR_INVALID_VALUE_START);   // NOP padding is rejected
    }
    {
        Reader rd(cat({kIvm, {0x0F}}));
        EXPECT_EQ(rd.next(), tid_NULL);
        BOOL is_null = FALSE;
        // Asking whether the value is null does not use it up; read_null below still works on it.
        EXPECT_EQ(ion_reader_is_null(rd.r, &is_null), 0);
        EXPECT_TRUE(is_null);
        ION_TYPE t = tid_none;
        EXPECT_EQ(ion_reader_read_null(rd.r, &t), 0);
        EXPECT_EQ(t, tid_NULL);
    }
    {
        // D1 with a VarUInt length: a struct {4: 1}
        Reader rd(cat({kIvm, {0xD1, 0x83, 0x84, 0x21, 0x01}}));
        EXPECT_EQ(rd.next(), tid_STRUCT);
        EXPECT_EQ(ion_reader_step_in(rd.r), 0);
        SIZE depth = 0;
        EXPECT_EQ(ion_reader_get_depth(rd.r, &depth), 0);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(rd.next(), tid_INT);
        SID fid = 0;
        EXPECT_EQ(ion_reader_get_field_sid(rd.r, &fid), 0);
        // Id 4 comes from the system symbol table, where it stands for "name", so the field name
        // resolves without a local table.
        EXPECT_EQ(fid, 4);
        ION_STRING name = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_get_field_name(rd.r, &name), 0);
        EXPECT_EQ(std::string((const char *)name.value, (size_t)name.length), "name");
        // Inside a container tid_EOF means the end of that container, not of the data. The caller
        // has to step out to go on.
        EXPECT_EQ(rd.next(), tid_EOF);
        EXPECT_EQ(ion_reader_step_out(rd.r), 0);
        EXPECT_EQ(ion_reader_step_out(rd.r), IERR_STEP_OUT_AT_TOP);
        EXPECT_EQ(rd.next(), tid_EOF);
    }
}

TEST(BinaryReaderWalk, TypedNullsAndFieldIdOutsideStruct)
{
    // Lined up with the binary type codes 0 to 13. tid_INT appears twice because codes 2 and 3 are
    // the positive and the negative integers.
    const ION_TYPE types[] = {tid_NULL,   tid_BOOL,   tid_INT,    tid_INT,    tid_FLOAT, tid_DECIMAL, tid_TIMESTAMP,
                              tid_SYMBOL, tid_STRING, tid_CLOB,   tid_BLOB,   tid_LIST,  tid_SEXP,    tid_STRUCT};
    Bytes data = kIvm;
    // The code goes into the upper half of the byte and 15 in the lower half marks a null of that
    // type, so a null list (code 11) becomes BF.
    for (int t = 0; t <= 13; t++) data.push_back((BYTE)(t << 4 | 0x0F));
    Reader rd(data);
    for (ION_TYPE expected : types) {
        ASSERT_EQ(rd.next(), expected);
        SID fid = 0;
        EXPECT_EQ(ion_reader_get_field_sid(rd.r, &fid), 0);
        // -1 stands for a value that is not a struct field. Asking for the field id there is
        // allowed and is not an error.
        EXPECT_EQ(fid, -1);
        // Prefilled on purpose: outside a struct the call must succeed and clear the name, not
        // leave old contents behind.
        ION_STRING name = {5, (BYTE *)"stale"};
        EXPECT_EQ(ion_reader_get_field_name(rd.r, &name), 0);
        EXPECT_EQ(name.value, nullptr);
        BOOL is_null = FALSE;
        EXPECT_EQ(ion_reader_is_null(rd.r, &is_null), 0);
        EXPECT_TRUE(is_null);
    }
    EXPECT_EQ(rd.next(), tid_EOF);
}

TEST(BinaryReaderWalk, SkipsUnreadValuesAndContainers)
{
    // The first list is not entered, so the next call has to jump over its contents, nested list
    // included, using the declared length.
    Reader rd(cat({kIvm, ilist({istr("abc"), ilist({td(2, {1})})}), istr("after")}));
    EXPECT_EQ(rd.next(), tid_LIST);
    EXPECT_EQ(rd.next(), tid_STRING);
    EXPECT_EQ(rd.string(), "after");
    // stepping out of a partly walked container lands after it
    Reader rd2(cat({kIvm, ilist({istr("abc"), td(2, {1})}), td(2, {7})}));
    EXPECT_EQ(rd2.next(), tid_LIST);
    EXPECT_EQ(ion_reader_step_in(rd2.r), 0);
    EXPECT_EQ(rd2.next(), tid_STRING);
    // The integer in the list has not been visited yet. Stepping out must still skip it, otherwise
    // the following read would give 1 instead of 7.
    EXPECT_EQ(ion_reader_step_out(rd2.r), 0);
    EXPECT_EQ(rd2.next(), tid_INT);
    int64_t v = 0;
    EXPECT_EQ(ion_reader_read_int64(rd2.r, &v), 0);
    EXPECT_EQ(v, 7);
}

// ---------------------------------------------------------------- values and bad data

TEST(BinaryReaderValues, ListRunningPastTheDataGives20OnTheSecondRead)
{
    // The list claims 5 bytes but 4 are present. The second integer, 22, claims two bytes and
    // finds one.
    Reader rd(cat({kIvm, {0xB5, 0x21, 0x01, 0x22, 0x01}}));
    EXPECT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    int v = 0;
    EXPECT_EQ(rd.next(), tid_INT);
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), 0);
    EXPECT_EQ(v, 1);
    // Moving to the value succeeds, because the type comes from the descriptor alone. The shortage
    // appears when the contents are read.
    EXPECT_EQ(rd.next(), tid_INT);
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), IERR_UNEXPECTED_EOF);
}

TEST(BinaryReaderValues, NestedContentsOverrunningTheirListGive34OnStepOut)
{
    // outer list of 4 bytes holding a list of 2 bytes whose string claims 5
    Reader rd(cat({kIvm, {0xB4, 0xB2, 0x85, 0x61, 0x62, 0x63, 0x64, 0x65}}));
    EXPECT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    EXPECT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    EXPECT_EQ(rd.next(), tid_STRING);
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_UNEXPECTED_EOF);   // crosses the list's end
    EXPECT_EQ(rd.next(), tid_EOF);
    // The failed read did not restore a consistent position for the parent, so leaving the inner
    // list reports the mismatch.
    EXPECT_EQ(ion_reader_step_out(rd.r), IERR_INVALID_BINARY);
}

TEST(BinaryReaderValues, Floats)
{
    // Rows with an error keep 0 in value as a filler, since the comparison is skipped for them.
    struct Case {
        Bytes bytes;
        iERR err;
        double value;
    } cases[] = {
        {{0x40}, 0, 0.0},
        {{0x48, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 0, 1.5},
        {{0x48, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, -0.0},
        {{0x44, 0x3F, 0xC0, 0x00, 0x00}, IERR_INVALID_BINARY, 0},   // 4-byte floats are refused
        {{0x4F}, IERR_NULL_VALUE, 0},
    };
    for (const Case &c : cases) {
        Reader rd(cat({kIvm, c.bytes}));
        EXPECT_EQ(rd.next(), tid_FLOAT);
        double d = 99;
        EXPECT_EQ(ion_reader_read_double(rd.r, &d), c.err);
        if (!c.err) {
            EXPECT_EQ(d, c.value);
            // 0.0 and -0.0 compare equal, so the sign bit is checked separately to show that the
            // minus survives.
            EXPECT_EQ(std::signbit(d), std::signbit(c.value));
        }
    }
}

TEST(BinaryReaderValues, Integers)
{
    struct Case {
        Bytes bytes;
        iERR err64;
        int64_t v64;
        iERR err32;
        // Expected decimal text of the value. It is compared when the 64-bit read overflows, and
        // it labels the row in failure messages through SCOPED_TRACE.
        const char *text;   // as ION_INT
    } cases[] = {
        {{0x20}, 0, 0, 0, "0"},
        {{0x21, 0x05}, 0, 5, 0, "5"},
        {{0x31, 0x01}, 0, -1, 0, "-1"},
        {{0x30}, 0, 0, 0, "0"},
        {{0x24, 0x80, 0x00, 0x00, 0x00}, 0, 2147483648LL, IERR_NUMERIC_OVERFLOW, "2147483648"},
        {{0x34, 0x80, 0x00, 0x00, 0x00}, 0, INT32_MIN, 0, "-2147483648"},
        {{0x28, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, INT64_MAX, IERR_NUMERIC_OVERFLOW,
         "9223372036854775807"},
        {{0x38, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, INT64_MIN, IERR_NUMERIC_OVERFLOW, "-9223372036854775808"},
        {{0x28, 0x80, 0, 0, 0, 0, 0, 0, 0}, IERR_NUMERIC_OVERFLOW, 0, IERR_NUMERIC_OVERFLOW,
         "9223372036854775808"},
        {{0x29, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, IERR_NUMERIC_OVERFLOW, 0, IERR_NUMERIC_OVERFLOW,
         "18446744073709551616"},
        {{0x39, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, IERR_NUMERIC_OVERFLOW, 0, IERR_NUMERIC_OVERFLOW,
         "-18446744073709551616"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        {
            // A successful read uses the value up, so the 32-bit attempt has a reader of its own
            // and the 64-bit attempt below starts afresh.
            Reader rd(cat({kIvm, c.bytes}));
            ASSERT_EQ(rd.next(), tid_INT);
            int32_t v32 = 0;
            EXPECT_EQ(ion_reader_read_int32(rd.r, &v32), c.err32);
            if (!c.err32) {
                EXPECT_EQ(v32, c.v64);
            }
        }
        Reader rd(cat({kIvm, c.bytes}));
        ASSERT_EQ(rd.next(), tid_INT);
        // a failed read leaves the value readable again
        int v = 0;
        // Only values known to overflow are tried here, because a read that succeeded would
        // consume the value before the 64-bit read. For 2147483648 this fails and the next call
        // still returns the number.
        if (c.err32) {
            EXPECT_EQ(ion_reader_read_int(rd.r, &v), IERR_NUMERIC_OVERFLOW);
        }
        int64_t v64 = 0;
        EXPECT_EQ(ion_reader_read_int64(rd.r, &v64), c.err64);
        if (!c.err64) {
            EXPECT_EQ(v64, c.v64);
        } else {
            // After the 64-bit overflow too, the value remains readable, now as an ION_INT of
            // unlimited size. 28 followed by 80 and seven zeros is 2^63, one past INT64_MAX.
            ION_INT *iint = nullptr;
            ASSERT_EQ(ion_int_alloc(nullptr, &iint), 0);
            ASSERT_EQ(ion_reader_read_ion_int(rd.r, iint), 0);
            char text[64] = {0};
            SIZE written = 0;
            ASSERT_EQ(ion_int_to_char(iint, text, sizeof text, &written), 0);
            EXPECT_EQ(std::string(text, (size_t)written), c.text);
            ion_int_free(iint);
        }
    }
}

TEST(BinaryReaderValues, LoadIntValueKeeps64BitsOrAnIonInt)
{
    Reader rd(cat({kIvm, {0x28, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x29, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}}));
    ASSERT_EQ(rd.next(), tid_INT);
    // Loading picks the representation by size. The 8-byte INT64_MAX stays a plain 64-bit number,
    // while the 9-byte 2^64 is handed out as an ION_INT.
    ASSERT_EQ(ion_reader_load_int_value(rd.r), 0);
    BOOL is64 = FALSE;
    int64_t v = 0;
    ION_INT *big = nullptr;
    EXPECT_EQ(ion_reader_get_loaded_int(rd.r, &is64, &v, &big), 0);
    EXPECT_TRUE(is64);
    EXPECT_EQ(v, INT64_MAX);
    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(ion_reader_load_int_value(rd.r), 0);
    // The flag tells which output is meaningful: v when it is true, big when it is false. Callers
    // have to test it before using either.
    EXPECT_EQ(ion_reader_get_loaded_int(rd.r, &is64, &v, &big), 0);
    EXPECT_FALSE(is64);
    ASSERT_NE(big, nullptr);
    char text[64] = {0};
    SIZE written = 0;
    ASSERT_EQ(ion_int_to_char(big, text, sizeof text, &written), 0);
    EXPECT_EQ(std::string(text, (size_t)written), "18446744073709551616");
}

TEST(BinaryReaderValues, DecimalsKeepTheirWholeCoefficient)
{
    // The 34-digit rows start with 5E 90: the low half 14 means a VarUInt length follows, and 90
    // is 16. One byte is the exponent, 80, leaving 15 for the coefficient.
    struct Case {
        Bytes bytes;
        iERR err;
        const char *text;
    } cases[] = {
        {{0x50}, 0, "0"},
        {{0x51, 0xC1}, 0, "0.0"},
        {{0x52, 0xC1, 0x0F}, 0, "1.5"},
        {{0x52, 0x80, 0x80}, 0, "-0"},
        // 10^34 - 1 (113 bits)
        {{0x5E, 0x90, 0x80, 0x01, 0xED, 0x09, 0xBE, 0xAD, 0x87, 0xC0, 0x37, 0x8D, 0x8E, 0x63, 0xFF, 0xFF, 0xFF, 0xFF},
         0,
         "9999999999999999999999999999999999"},
        // 10^34: beyond 34 digits
        {{0x5E, 0x90, 0x80, 0x01, 0xED, 0x09, 0xBE, 0xAD, 0x87, 0xC0, 0x37, 0x8D, 0x8E, 0x64, 0x00, 0x00, 0x00, 0x00},
         IERR_NUMERIC_OVERFLOW,
         nullptr},
        // the exponent runs past the value's length
        {{0x51, 0x01, 0x81}, IERR_INVALID_BINARY, nullptr},
        {{0x5F}, IERR_NULL_VALUE, nullptr},
    };
    for (const Case &c : cases) {
        Reader rd(cat({kIvm, c.bytes}));
        ASSERT_EQ(rd.next(), tid_DECIMAL);
        decQuad d;
        ASSERT_EQ(ion_reader_read_decimal(rd.r, &d), c.err);
        // Rows that expect an error have no text, and d is not looked at for them.
        if (c.text) {
            char buf[DECQUAD_String];
            decQuadToString(&d, buf);
            EXPECT_STREQ(buf, c.text);
        }
    }
}

TEST(BinaryReaderValues, TimestampsKeepTheirLocalFields)
{
    // 2020-01-02T03:04+01:00: offset 60, then the local fields as written
    Reader rd(cat({kIvm, {0x67, 0xBC, 0x0F, 0xE4, 0x81, 0x82, 0x83, 0x84}, {0x6F}}));
    // In the bytes, BC is the offset 60 and 0F E4 is 15*128+100 = 2020. The remaining bytes are
    // month, day, hour and minute, one byte for each.
    ASSERT_EQ(rd.next(), tid_TIMESTAMP);
    ION_TIMESTAMP ts;
    ASSERT_EQ(ion_reader_read_timestamp(rd.r, &ts), 0);
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, offset = 0;
    EXPECT_EQ(ion_timestamp_get_to_minute(&ts, &year, &month, &day, &hours, &minutes), 0);
    EXPECT_EQ(year, 2020);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 2);
    // The hour stays 3, as stored. Had the offset been applied, it would come out as 2 or 4.
    EXPECT_EQ(hours, 3);
    EXPECT_EQ(minutes, 4);
    EXPECT_EQ(ion_timestamp_get_local_offset(&ts, &offset), 0);
    EXPECT_EQ(offset, 60);
    ASSERT_EQ(rd.next(), tid_TIMESTAMP);
    // 6F is a null timestamp. Unlike a null string, it makes the typed read fail with an error.
    EXPECT_EQ(ion_reader_read_timestamp(rd.r, &ts), IERR_NULL_VALUE);
}

TEST(BinaryReaderValues, BoolsSymbolsAndLobs)
{
    // In order: false, true, null bool, a bool with the undefined low half 2, symbol 4, null
    // symbol, a 3-byte blob, the clob "hi" and a null blob. The checks below walk this sequence,
    // so a new value needs its check at the same place.
    Reader rd(cat({kIvm, {0x10, 0x11, 0x1F, 0x12}, isym(4), {0x7F}, {0xA3, 1, 2, 3}, {0x92, 'h', 'i'}, {0xAF}}));
    // 2 is neither truth value, so the check for false cannot pass on an output left untouched.
    BOOL b = 2;
    ASSERT_EQ(rd.next(), tid_BOOL);
    EXPECT_EQ(ion_reader_read_bool(rd.r, &b), 0);
    EXPECT_FALSE(b);
    ASSERT_EQ(rd.next(), tid_BOOL);
    EXPECT_EQ(ion_reader_read_bool(rd.r, &b), 0);
    EXPECT_TRUE(b);
    ASSERT_EQ(rd.next(), tid_BOOL);
    EXPECT_EQ(ion_reader_read_bool(rd.r, &b), IERR_NULL_VALUE);
    ASSERT_EQ(rd.next(), tid_BOOL);
    // The descriptor 12 gets through next as a bool. Its low half, which carries the truth value,
    // is refused when it is read.
    EXPECT_EQ(ion_reader_read_bool(rd.r, &b), IERR_INVALID_STATE);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    EXPECT_EQ(rd.string(), "name");
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_STRING s = ION_STRING_INIT;
    // A null symbol gives an error here, while EmptyAndNullStrings shows a null string succeeding
    // with a null pointer. Callers must treat the two differently.
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_NULL_VALUE);
    ASSERT_EQ(rd.next(), tid_BLOB);
    SIZE size = 0, got = 0;
    EXPECT_EQ(ion_reader_get_lob_size(rd.r, &size), 0);
    EXPECT_EQ(size, 3);
    BYTE small[2], buf[8];
    // Refusing a buffer that is too small leaves the lob whole, so the retry with 8 bytes gets 3
    // from the start.
    EXPECT_EQ(ion_reader_read_lob_bytes(rd.r, small, 2, &got), IERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ion_reader_read_lob_bytes(rd.r, buf, 8, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(buf[2], 3);
    ASSERT_EQ(rd.next(), tid_CLOB);
    // Partial reads carry on where the last one stopped: one byte 'h', then the remaining 'i',
    // then 0 bytes with no error. That zero is the signal that the lob is finished.
    EXPECT_EQ(ion_reader_read_partial_lob_bytes(rd.r, buf, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(ion_reader_read_partial_lob_bytes(rd.r, buf, 8, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0], 'i');
    EXPECT_EQ(ion_reader_read_partial_lob_bytes(rd.r, buf, 8, &got), 0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(rd.next(), tid_BLOB);
    EXPECT_EQ(ion_reader_get_lob_size(rd.r, &size), IERR_NULL_VALUE);
}

TEST(BinaryReaderValues, StringsUtf8AndPieces)
{
    {
        // C3 opens a two-byte UTF-8 character, but 28 is not a continuation byte.
        Reader rd(cat({kIvm, {0x82, 0xC3, 0x28}}));
        ASSERT_EQ(rd.next(), tid_STRING);
        ION_STRING s = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_INVALID_UTF8_TEXT);
    }
    {
        ION_READER_OPTIONS options = {};
        // With validation switched off, the same malformed bytes come back unchanged.
        options.skip_character_validation = 1;
        Reader rd(cat({kIvm, {0x82, 0xC3, 0x28}}), &options);
        ASSERT_EQ(rd.next(), tid_STRING);
        EXPECT_EQ(rd.string(), "\xC3\x28");
    }
    {
        // a sequence cut off by the end of the string is ill-formed as well
        Reader rd(cat({kIvm, {0x82, 0x61, 0xE2}}));
        ASSERT_EQ(rd.next(), tid_STRING);
        ION_STRING s = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_INVALID_UTF8_TEXT);
    }
    {
        // a three-byte character split across pieces is fine
        Reader rd(cat({kIvm, istr("a\xE2\x82\xAC")}));
        ASSERT_EQ(rd.next(), tid_STRING);
        // Two bytes at a time splits the four-byte text into 61 E2 and 82 AC, cutting the euro
        // sign in two. Validation has to carry its state from one piece to the next to accept
        // this.
        BYTE buf[2];
        SIZE got = 0;
        EXPECT_EQ(ion_reader_read_partial_string(rd.r, buf, 2, &got), 0);
        EXPECT_EQ(ion_reader_read_partial_string(rd.r, buf, 2, &got), 0);
        EXPECT_EQ(got, 2);
    }
    {
        std::string hundred(100, 'x');
        Reader rd(cat({kIvm, istr(hundred), td(2, {1})}));
        ASSERT_EQ(rd.next(), tid_STRING);
        SIZE length = 0;
        EXPECT_EQ(ion_reader_get_string_length(rd.r, &length), 0);
        EXPECT_EQ(length, 100);
        BYTE buf[30];
        std::vector<SIZE> pieces;
        // A hundred bytes in pieces of 30 give 30, 30, 30 and 10. The fourth call gets a short
        // piece, not an error.
        for (int i = 0; i < 4; i++) {
            SIZE got = 0;
            ASSERT_EQ(ion_reader_read_partial_string(rd.r, buf, 30, &got), 0);
            pieces.push_back(got);
        }
        EXPECT_EQ(pieces, (std::vector<SIZE>{30, 30, 30, 10}));
        // The value must count as finished as soon as its last byte is delivered, with no further
        // empty read. The following next then finds the integer straight away.
        EXPECT_EQ(rd.typed_state()->state, ION_BINARY_STATE_BETWEEN);
        EXPECT_EQ(rd.next(), tid_INT);
    }
}

TEST(BinaryReaderValues, EmptyAndNullStrings)
{
    Reader rd(cat({kIvm, {0x80, 0x8F}}));
    ASSERT_EQ(rd.next(), tid_STRING);
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(s.length, 0);
    // An empty string needs a non-null pointer, because the pointer is what tells it from a null
    // string.
    EXPECT_NE(s.value, nullptr);
    ASSERT_EQ(rd.next(), tid_STRING);
    // Old contents are put in first, so the check shows that reading a null string clears the
    // pointer.
    s = {3, (BYTE *)"old"};
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(s.value, nullptr);
}

// ---------------------------------------------------------------- annotations and wrappers

TEST(BinaryReaderAnnotations, AnnotatedValueIsReturnedWithItsAnnotations)
{
    // E5 wraps 5 bytes: 82 says the annotation list takes two bytes, 8A and 8B are ids 10 and 11,
    // and 21 01 is the integer 1.
    Reader rd(cat({kIvm, {0xE5, 0x82, 0x8A, 0x8B, 0x21, 0x01}}));
    ASSERT_EQ(rd.next(), tid_INT);
    BOOL has = FALSE;
    EXPECT_EQ(ion_reader_has_any_annotations(rd.r, &has), 0);
    EXPECT_TRUE(has);
    SIZE count = 0;
    EXPECT_EQ(ion_reader_get_annotation_count(rd.r, &count), 0);
    EXPECT_EQ(count, 2);
    SID sids[2];
    // A buffer with too little room is refused, and the same request with enough room then works.
    // The annotations are not used up by asking.
    EXPECT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 1, &count), IERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 2, &count), 0);
    EXPECT_EQ(sids[0], 10);
    EXPECT_EQ(sids[1], 11);
    ION_STRING texts[2];
    EXPECT_EQ(ion_reader_get_annotations(rd.r, texts, 2, &count), 0);
    // No symbol table in the data defines id 11, so its text falls back to a dollar sign and the
    // number.
    EXPECT_EQ(std::string((const char *)texts[1].value, (size_t)texts[1].length), "$11");
    ION_STRING one = ION_STRING_INIT;
    // Annotations are indexed from 0, so with two of them index 2 is the first out of range.
    EXPECT_EQ(ion_reader_get_annotation(rd.r, 2, &one), IERR_INVALID_ARG);
    ION_STRING probe = {3, (BYTE *)"$10"};
    EXPECT_EQ(ion_reader_has_annotation(rd.r, &probe, &has), 0);
    EXPECT_TRUE(has);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), 0);
    EXPECT_EQ(v, 1);
}

TEST(BinaryReaderAnnotations, WrappersMustAgreeWithTheirContents)
{
    // A wrapper's length has to equal the length field, the annotation list and the value
    // together. E5 81 8A 21 01 20 claims 5 bytes while those parts take 4; E3 81 8A 21 01 claims
    // 3, so the value ends one byte too late.
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"empty annotation list", {0xE3, 0x80, 0x21, 0x01}},
        {"list longer than the wrapper", {0xE3, 0x85, 0x8A, 0x21, 0x01}},
        {"list leaving no room for a value", {0xE2, 0x81, 0x8A, 0x21, 0x01}},
        {"value ending before the wrapper", {0xE5, 0x81, 0x8A, 0x21, 0x01, 0x20}},
        {"value ending after the wrapper", {0xE3, 0x81, 0x8A, 0x21, 0x01}},
        {"wrapper crossing its list", {0xB3, 0xE4, 0x81, 0x8A, 0x21, 0x01}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reader rd(cat({kIvm, c.bytes}));
        ION_TYPE t = tid_none;
        iERR err = ion_reader_next(rd.r, &t);
        // In the last row the faulty wrapper sits inside a list. The first next returns that list,
        // and the error appears after stepping in.
        if (!err && t == tid_LIST) {
            ASSERT_EQ(ion_reader_step_in(rd.r), 0);
            err = ion_reader_next(rd.r, &t);
        }
        EXPECT_EQ(err, IERR_INVALID_BINARY);
    }
}

// ---------------------------------------------------------------- local symbol tables

Bytes local_table(std::initializer_list<Bytes> fields) { return iannot({3}, istruct(fields)); }

TEST(BinaryReaderSymbols, LocalTableNamesLaterSymbols)
{
    // Field 7 is the symbol list of a local table. The system table takes ids 1 to 9, so "a"
    // becomes 10 and "b" becomes 11.
    Bytes table = local_table({ifield(7, ilist({istr("a"), istr("b")}))});
    {
        Reader rd(cat({kIvm, table, isym(10), isym(11)}));
        // The table comes first in the data but is not returned as a value. next takes it in and
        // goes on to the first symbol.
        ASSERT_EQ(rd.next(), tid_SYMBOL);
        EXPECT_EQ(rd.string(), "a");
        ASSERT_EQ(rd.next(), tid_SYMBOL);
        SID sid = 0;
        EXPECT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
        EXPECT_EQ(sid, 11);
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_reader_get_symbol_table(rd.r, &t), 0);
        SID max_id = 0;
        EXPECT_EQ(ion_symbol_table_get_max_sid(t, &max_id), 0);
        // Nine system symbols plus the two local ones.
        EXPECT_EQ(max_id, 11);
    }
    {
        Reader rd(cat({kIvm, isym(10)}));
        ASSERT_EQ(rd.next(), tid_SYMBOL);
        EXPECT_EQ(rd.string(), "$10");
    }
    {
        // a new version marker returns to the system table
        Reader rd(cat({kIvm, table, kIvm, isym(10)}));
        ASSERT_EQ(rd.next(), tid_SYMBOL);
        EXPECT_EQ(rd.string(), "$10");
    }
}

TEST(BinaryReaderSymbols, AnnotationsWithoutTableIdAndNonStructsAreValues)
{
    // A local symbol table needs both things: a struct, and id 3 as its annotation. The first
    // value has another annotation and the second is a list, so both come back as ordinary values.
    Reader rd(cat({kIvm, iannot({4}, istruct({})), iannot({3}, ilist({istr("x")}))}));
    ASSERT_EQ(rd.next(), tid_STRUCT);
    ASSERT_EQ(rd.next(), tid_LIST);
    SID sids[1];
    SIZE count = 0;
    EXPECT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 1, &count), 0);
    EXPECT_EQ(sids[0], 3);
    EXPECT_EQ(rd.next(), tid_EOF);
}

TEST(BinaryReaderSymbols, ImportsResolveThroughTheCatalog)
{
    // Field 6 lists the imports, here one entry with a name and a version but no count of its
    // symbols. Field 7 then adds a symbol of the table's own.
    Bytes table = local_table(
        {ifield(6, ilist({istruct({ifield(4, istr("nope")), ifield(5, td(2, {1}))})})), ifield(7, ilist({istr("own")}))});
    Bytes data = cat({kIvm, table, isym(10), isym(11)});
    {
        Reader rd(data);
        // Without the shared table, and with no symbol count in the import, the reader cannot tell
        // which ids the import takes up. It must fail rather than number "own" wrongly.
        EXPECT_EQ(rd.next_err(), IERR_IMPORT_NOT_FOUND);
        EXPECT_EQ(rd.next_err(), IERR_IMPORT_NOT_FOUND);   // stays broken
        POSITION offset = 0;
        // The failed next left no current value, so there is no offset to report.
        EXPECT_EQ(ion_reader_get_value_offset(rd.r, &offset), IERR_INVALID_STATE);
    }
    {
        ION_CATALOG *catalog = nullptr;
        ASSERT_EQ(ion_catalog_open(&catalog, nullptr), 0);
        // The shared table starts out as a local one and gets its symbol first, then the name and
        // version under which the import looks it up.
        ION_SYMBOL_TABLE *shared = nullptr;
        ASSERT_EQ(ion_symbol_table_open_local(&shared, nullptr), 0);
        ION_STRING name = {4, (BYTE *)"nope"}, x = {1, (BYTE *)"x"};
        ASSERT_EQ(ion_symbol_table_add_symbol(shared, &x, nullptr), 0);
        ASSERT_EQ(ion_symbol_table_set_name(shared, &name), 0);
        ASSERT_EQ(ion_symbol_table_set_version(shared, 1), 0);
        ASSERT_EQ(ion_catalog_add_symbol_table(catalog, shared), 0);
        ION_READER_OPTIONS options = {};
        options.pcatalog = catalog;
        {
            // This scope closes the reader before the shared table and the catalog it resolves
            // through are closed below.
            Reader rd(data, &options);
            ASSERT_EQ(rd.next(), tid_SYMBOL);
            // Imported symbols come before the table's own: "x" takes id 10, the first after the
            // system ids, which pushes "own" to 11.
            EXPECT_EQ(rd.string(), "x");
            ASSERT_EQ(rd.next(), tid_SYMBOL);
            EXPECT_EQ(rd.string(), "own");
        }
        ion_symbol_table_close(shared);
        ion_catalog_close(catalog);
    }
}

TEST(BinaryReaderSymbols, TableFieldsOfTheWrongTypeFail)
{
    struct Case {
        const char *what;
        Bytes field;
        iERR err;
    } cases[] = {
        {"name as int", ifield(4, td(2, {1})), IERR_INVALID_STATE},
        {"version as string", ifield(5, istr("1")), IERR_INVALID_STATE},
        {"null version", ifield(5, {0x2F}), IERR_NULL_VALUE},
        {"symbol already in the system table", ifield(7, ilist({istr("name")})), IERR_DUPLICATE_SYMBOL},
        {"bad UTF-8 in a symbol", ifield(7, ilist({{0x81, 0xFF}})), IERR_INVALID_UTF8_TEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Tables are processed inside next, so a bad field shows up as the error of the call that
        // was looking for the symbol behind it.
        Reader rd(cat({kIvm, local_table({c.field}), isym(10)}));
        EXPECT_EQ(rd.next_err(), c.err);
    }
}

// ---------------------------------------------------------------- lengths beyond the data

TEST(BinaryReaderLengths, HugeDeclaredLengthsFailWithoutAllocating)
{
    // The largest signed 32-bit length and the largest unsigned one. The second does not fit a
    // signed 32-bit size, so it may be refused earlier and with another code.
    const uint64_t lengths[] = {0x7FFFFFFFu, 0xFFFFFFFFu};
    // String, blob, list and struct: types read as text, read as bytes, or walked as containers.
    // Each group takes a different branch below.
    const int types[] = {8, 10, 11, 13};
    for (uint64_t len : lengths) {
        for (int type : types) {
            // A low half of 14 announces that the length follows as a VarUInt, which is how a few
            // bytes can claim gigabytes.
            Bytes data = cat({kIvm, {(BYTE)(type << 4 | 14)}, varuint(len)});
            data.resize(20, 0x61);
            // The second pass opens the reader on a buffer stream owned by the test instead of on
            // the bytes directly, so both ways of opening are covered.
            for (int via_handler = 0; via_handler < 2; via_handler++) {
                ION_READER *r = nullptr;
                ION_STREAM *stream = nullptr;
                if (via_handler) {
                    ASSERT_EQ(ion_stream_open_buffer(data.data(), 20, 20, TRUE, &stream), 0);
                    ASSERT_EQ(ion_reader_open(&r, stream, nullptr), 0);
                } else {
                    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), 20, nullptr), 0);
                }
                ION_TYPE t = tid_none;
                // Reaching the value must work, because its contents are not needed yet. The
                // claimed length has to be caught by the calls that use it.
                ASSERT_EQ(ion_reader_next(r, &t), 0);
                iERR err = 0;
                if (type == 8) {
                    ION_STRING s = ION_STRING_INIT;
                    err = ion_reader_read_string(r, &s);
                } else if (type == 10) {
                    BYTE buf[64];
                    SIZE got = 0;
                    err = ion_reader_read_lob_bytes(r, buf, sizeof buf, &got);
                    EXPECT_NE(err, 0);
                    // The read is checked on its own above, then err is replaced: skipping the
                    // same blob with next must fail as well.
                    err = ion_reader_next(r, &t);
                } else {
                    err = ion_reader_step_in(r);
                    if (!err) {
                        // Walks the contents until an error or the end of the container. If the
                        // walk ends quietly, the step out is the last chance to notice the missing
                        // bytes.
                        while ((err = ion_reader_next(r, &t)) == 0 && t != tid_EOF) {
                        }
                        if (!err) err = ion_reader_step_out(r);
                    }
                }
                // Which code appears depends on the type, the length and the call that notices
                // first, so three are accepted. Success is not among them.
                EXPECT_TRUE(err == IERR_UNEXPECTED_EOF || err == IERR_NUMERIC_OVERFLOW || err == IERR_BUFFER_TOO_SMALL)
                    << "type " << type << " length " << len << " err " << err;
#if !defined(__SANITIZE_ADDRESS__)
                // glibc serves very large requests through mmap and counts them in hblkhd, so a
                // buffer sized by the claimed length would show up against this 256 MiB limit. The
                // check is left out under AddressSanitizer, which replaces the allocator.
                EXPECT_LT(mallinfo2().hblkhd, (size_t)256 << 20);
#endif
                // The reader goes first because it still refers to the stream. A stream opened by
                // the test is closed by the test.
                ion_reader_close(r);
                if (stream) ion_stream_close(stream);
            }
        }
    }
}

TEST(BinaryReaderLengths, HugeStringOverAHandlerStreamFailsWithoutAllocating)
{
    // A stream fed by a handler does not know in advance how much data will come. The claimed
    // length can be disproved only by reading until the source runs dry.
    ChunkSource source;
    source.data = cat({kIvm, {0x8E}, varuint(0x7FFFFFFF)});
    source.data.resize(20, 0x61);
    source.chunk = 7;
    ION_READER *r = nullptr;
    // source is used by the handler for as long as the reader lives, so it has to stay in scope
    // until the close.
    ASSERT_EQ(ion_reader_open_stream(&r, &source, ChunkSource::handler, nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(t, tid_STRING);
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_read_string(r, &s), IERR_UNEXPECTED_EOF);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(mallinfo2().hblkhd, (size_t)256 << 20);
#endif
    ion_reader_close(r);
}


// ---------------------------------------------------------------- values written by the writer

// The canonical texts of a decimal and a timestamp, the same for both sides.
std::string decimal_text(const decQuad &d) { return "decimal " + dec_text(d); }

// Both sides of the round trip format their timestamps here, so the comparison covers the
// precision and the offset that show in the text, not just the instant.
std::string timestamp_text(ION_TIMESTAMP &ts)
{
    char buf[ION_TIMESTAMP_STRING_LENGTH];
    SIZE n = 0;
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    EXPECT_EQ(ion_timestamp_to_string(&ts, buf, sizeof buf, &n, &ctx), 0);
    return "timestamp " + std::string(buf, (size_t)n);
}

// A value as a canonical text, built from the writer's input and from the reader's output.
struct Doc {
    // A fixed seed makes a failure repeatable. Adding or removing a draw changes everything
    // generated after it, and since C++ leaves the order of calls within one argument list open,
    // another compiler may produce other values.
    std::mt19937_64 rng{12345};
    // Few words mean frequent repeats, so symbols, annotations and field names keep referring to
    // entries already in the symbol table.
    std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};

    // A deque does not move its elements on push_back, so pointers taken from earlier texts stay
    // valid. A vector could relocate the strings and leave those pointers dangling.
    std::deque<std::string> kept;   // texts the writer may refer to until the value is written

    std::string word() { return words[rng() % words.size()]; }
    ION_STRING keep(const std::string &text)
    {
        kept.push_back(text);
        return S(kept.back());
    }

    // Writes one random value and returns its canonical text.
    std::string write_value(ION_WRITER *w, int depth)
    {
        std::string out;
        // About one value in four gets one to three annotations. read_value has room for four, so
        // raising the limit here means enlarging the array there.
        int annotations = (int)(rng() % 4 == 0 ? rng() % 3 + 1 : 0);
        for (int i = 0; i < annotations; i++) {
            std::string a = word();
            // Annotations have to be given before the value they belong to. Their texts are kept,
            // since the writer may still use them when the value arrives.
            ION_STRING s = keep(a);
            EXPECT_EQ(ion_writer_add_annotation(w, &s), 0);
            out += a + "::";
        }
        // Kinds 9 to 11 are containers and can be drawn only at depths 0 to 2. From depth 3 on the
        // draw stops at 8, which is what ends the recursion.
        int kind = (int)(rng() % (depth < 3 ? 12 : 9));
        switch (kind) {
        case 0: {
            // Shifting by a random amount spreads the values over many sizes; unshifted 64-bit
            // numbers would nearly all take 7 or 8 bytes.
            int64_t v = (int64_t)rng() >> (rng() % 64);
            if (rng() & 1) v = -v;
            EXPECT_EQ(ion_writer_write_int64(w, v), 0);
            return out + "int " + std::to_string(v);
        }
        case 1: {
            // Lengths from 0 to 299 fall on both sides of 14, where a length moves out of the
            // descriptor into a VarUInt of its own, and of 128, where that VarUInt grows to two
            // bytes.
            std::string text(rng() % 300, ' ');
            for (char &c : text) c = (char)('a' + rng() % 26);
            // Adds a two-byte and a three-byte UTF-8 character, so byte length and character count
            // differ.
            if (rng() % 3 == 0) text += "\xC3\xA9\xE2\x82\xAC";
            ION_STRING s = S(text);
            EXPECT_EQ(ion_writer_write_string(w, &s), 0);
            return out + "string " + text;
        }
        case 2: {
            std::string a = word();
            ION_STRING s = S(a);
            EXPECT_EQ(ion_writer_write_symbol(w, &s), 0);
            return out + "symbol " + a;
        }
        case 3: {
            double d = (double)(int64_t)rng() / 1e6;
            EXPECT_EQ(ion_writer_write_double(w, d), 0);
            char buf[64];
            // Hexadecimal notation prints a double exactly, so equal texts mean equal values with
            // no rounding hidden between writer and reader.
            std::snprintf(buf, sizeof buf, "%a", d);
            return out + "float " + buf;
        }
        case 4: {
            std::string digits = std::to_string(rng() % 1000000007);
            if (rng() & 1) digits += std::to_string(rng()) + std::to_string(rng() % 1000000000000ull);
            // The joined pieces can reach 42 digits. A decQuad holds 34, and cutting there keeps
            // the text free of rounding.
            if (digits.size() > 34) digits.resize(34);
            std::string text = ((rng() & 1) ? "-" : "") + digits + "E" + std::to_string((int)(rng() % 40) - 20);
            decQuad d = dec(text.c_str());
            EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
            // The text comes from the decQuad and not from the generated string, so both sides use
            // the same formatting, for example for leading zeros.
            return out + decimal_text(d);
        }
        case 5: {
            ION_TIMESTAMP ts;
            // Years run from 1900 to 2099, and days stop at 28 so that the date exists in each
            // month.
            EXPECT_EQ(ion_timestamp_init_second(&ts, 1900 + (int)(rng() % 200), 1 + (int)(rng() % 12),
                                                1 + (int)(rng() % 28), (int)(rng() % 24), (int)(rng() % 60),
                                                (int)(rng() % 60)),
                      0);
            // Gives offsets from -719 to 719 minutes, just under twelve hours either way.
            EXPECT_EQ(ion_timestamp_set_local_offset(&ts, (int)(rng() % 1439) - 719), 0);
            EXPECT_EQ(ion_writer_write_timestamp(w, &ts), 0);
            return out + timestamp_text(ts);
        }
        case 6: {
            BOOL b = (BOOL)(rng() & 1);
            EXPECT_EQ(ion_writer_write_bool(w, b), 0);
            return out + (b ? "true" : "false");
        }
        case 7: {
            // At least one byte and at most 200, so data() is a real address on both the writing
            // and the reading side.
            Bytes blob(1 + rng() % 200);
            for (BYTE &x : blob) x = (BYTE)rng();
            EXPECT_EQ(ion_writer_write_blob(w, blob.data(), (SIZE)blob.size()), 0);
            return out + "blob " + std::string(blob.begin(), blob.end());
        }
        case 8: {
            // The formula gives type values from 0x100 to 0xD00. The one value 0x300 is exchanged
            // for tid_NULL, which adds the untyped null to the mix.
            ION_TYPE t = (ION_TYPE)(0x100 * (1 + rng() % 13));
            if (t == 0x300) t = tid_NULL;
            EXPECT_EQ(ion_writer_write_typed_null(w, t), 0);
            return out + "null " + std::to_string(t);
        }
        default: {
            ION_TYPE t = kind == 9 ? tid_LIST : kind == 10 ? tid_SEXP : tid_STRUCT;
            EXPECT_EQ(ion_writer_start_container(w, t), 0);
            out += std::to_string(t) + " [";
            // Zero to five members, so empty containers are covered as well.
            int n = (int)(rng() % 6);
            for (int i = 0; i < n; i++) {
                if (t == tid_STRUCT) {
                    std::string f = word();
                    ION_STRING s = keep(f);
                    // The name goes out before the annotations and the value of the member, and
                    // read_value builds its text in the same order. The same name may occur twice
                    // in one struct; members are compared in sequence, so that does no harm.
                    EXPECT_EQ(ion_writer_write_field_name(w, &s), 0);
                    out += f + ":";
                }
                out += write_value(w, depth + 1) + ", ";
            }
            EXPECT_EQ(ion_writer_finish_container(w), 0);
            return out + "]";
        }
        }
    }
};

// The counterpart of Doc::write_value: it has to produce the same text, character for character. A
// change of format on one side needs the same change on the other.
std::string read_value(ION_READER *r, ION_TYPE t, bool in_struct)
{
    std::string out;
    // Members of lists and values at the top have no field name, so the caller says whether one is
    // expected.
    if (in_struct) {
        ION_STRING name = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_get_field_name(r, &name), 0);
        out += std::string((const char *)name.value, (size_t)name.length) + ":";
    }
    SIZE count = 0;
    ION_STRING annotations[4];
    EXPECT_EQ(ion_reader_get_annotations(r, annotations, 4, &count), 0);
    for (SIZE i = 0; i < count; i++)
        out += std::string((const char *)annotations[i].value, (size_t)annotations[i].length) + "::";
    BOOL is_null = FALSE;
    EXPECT_EQ(ion_reader_is_null(r, &is_null), 0);
    // Nulls are dealt with before the switch because typed reads refuse them, apart from strings,
    // and because the text needs the type of the null.
    if (is_null) {
        ION_TYPE nt = tid_none;
        EXPECT_EQ(ion_reader_read_null(r, &nt), 0);
        return out + "null " + std::to_string(nt);
    }
    switch (t) {
    case tid_INT: {
        int64_t v = 0;
        EXPECT_EQ(ion_reader_read_int64(r, &v), 0);
        return out + "int " + std::to_string(v);
    }
    case tid_STRING:
    case tid_SYMBOL: {
        ION_STRING s = ION_STRING_INIT;
        EXPECT_EQ(ion_reader_read_string(r, &s), 0);
        return out + (t == tid_STRING ? "string " : "symbol ") + std::string((const char *)s.value, (size_t)s.length);
    }
    case tid_FLOAT: {
        double d = 0;
        EXPECT_EQ(ion_reader_read_double(r, &d), 0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%a", d);
        return out + "float " + buf;
    }
    case tid_DECIMAL: {
        decQuad d;
        EXPECT_EQ(ion_reader_read_decimal(r, &d), 0);
        return out + decimal_text(d);
    }
    case tid_TIMESTAMP: {
        ION_TIMESTAMP ts;
        EXPECT_EQ(ion_reader_read_timestamp(r, &ts), 0);
        return out + timestamp_text(ts);
    }
    case tid_BOOL: {
        BOOL b = FALSE;
        EXPECT_EQ(ion_reader_read_bool(r, &b), 0);
        return out + (b ? "true" : "false");
    }
    case tid_BLOB: {
        SIZE size = 0, got = 0;
        EXPECT_EQ(ion_reader_get_lob_size(r, &size), 0);
        Bytes blob((size_t)size);
        EXPECT_EQ(ion_reader_read_lob_bytes(r, blob.data(), size, &got), 0);
        return out + "blob " + std::string(blob.begin(), blob.end());
    }
    case tid_LIST:
    case tid_SEXP:
    case tid_STRUCT: {
        out += std::to_string(t) + " [";
        EXPECT_EQ(ion_reader_step_in(r), 0);
        ION_TYPE inner = tid_none;
        // An error ends the loop just as the end of the container does. It then shows in the step
        // out or in a text that is shorter than the written one.
        while (ion_reader_next(r, &inner) == 0 && inner != tid_EOF)
            out += read_value(r, inner, t == tid_STRUCT) + ", ";
        EXPECT_EQ(ion_reader_step_out(r), 0);
        return out + "]";
    }
    default:
        // write_value produces clobs only as typed nulls, which have already returned above, so a
        // type that gets here was misread.
        ADD_FAILURE() << "unexpected type " << t;
        return out;
    }
}

TEST(BinaryReaderRoundTrip, WriterOutputReadsBackValueForValue)
{
    Doc doc;
    std::vector<std::string> written;
    // Four MiB hold the whole output, so no flushing is involved. The vector starts zeroed, which
    // matters when the buffer is read back.
    Bytes buffer(1 << 22);
    ION_WRITER_OPTIONS options{};
    options.output_as_binary = 1;
    ION_WRITER *w = nullptr;
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer.data(), (SIZE)buffer.size(), &options), 0);
    for (int i = 0; i < 400; i++) {
        written.push_back(doc.write_value(w, 0));
        // True at 96, 193, 290 and 387, so the output falls into five sections. The reader has to
        // cope with symbol tables that begin anew partway through.
        if (i % 97 == 96) {
            ASSERT_EQ(ion_writer_finish(w, nullptr), 0);   // a new section
        }
    }
    POSITION size = 0;
    ASSERT_EQ(ion_writer_finish(w, &size), 0);
    ASSERT_EQ(ion_writer_close(w), 0);

    ION_READER *r = nullptr;
    // The reader sees the full buffer, zero tail included.
    ASSERT_EQ(ion_reader_open_bytes(&r, buffer.data(), (SIZE)buffer.size(), nullptr), 0);
    std::vector<std::string> read;
    ION_TYPE t = tid_none;
    // The count is tested before next is called. Behind the last value lie zero bytes, and a 00 is
    // refused as the start of a value, so one more step would fail.
    while (read.size() < written.size() && ion_reader_next(r, &t) == 0 && t != tid_EOF)
        read.push_back(read_value(r, t, false));
    ion_reader_close(r);
    // Stops the test when values are missing, because the loop below indexes both vectors by the
    // same number.
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < written.size(); i++) EXPECT_EQ(read[i], written[i]) << "value " << i;
}

// ---------------------------------------------------------------- robustness

// Walks everything, reading every scalar; returns the first error (0 when none).
iERR walk_all(ION_READER *r)
{
    iERR first = 0;
    int errors = 0;
    // Damaged input could lead the reader round in circles, so the number of steps is capped and
    // the walk ends in any case.
    for (int steps = 0; steps < 2000; steps++) {
        ION_TYPE t = tid_none;
        iERR err = ion_reader_next(r, &t);
        // The end marker at depth 0 is the end of the data. Deeper down it closes a container, and
        // the walk goes on in the parent.
        if (!err && t == tid_EOF) {
            SIZE depth = 0;
            ion_reader_get_depth(r, &depth);
            if (depth == 0) break;
            err = ion_reader_step_out(r);
            // A failed step out does not continue; it drops to the error count at the bottom like
            // a failed next.
            if (!err) continue;
        }
        if (!err) {
            ION_STRING s = ION_STRING_INIT;
            SIZE count = 0;
            ION_STRING texts[4];
            SID sids[4];
            POSITION offset = 0;
            SIZE length = 0;
            BOOL is_null = FALSE;
            // The results of these queries are ignored. They are called so that they run against
            // damaged values too, where an error is acceptable.
            ion_reader_get_field_name(r, &s);
            ion_reader_get_annotations(r, texts, 4, &count);
            ion_reader_get_annotation_sids(r, sids, 4, &count);
            ion_reader_get_value_offset(r, &offset);
            ion_reader_get_value_length(r, &length);
            ion_reader_is_null(r, &is_null);
            if (is_null) {
                ION_TYPE null_type = tid_none;
                err = ion_reader_read_null(r, &null_type);
                // Sends a null past the typed reads to the default branch, while an error from
                // read_null stays in err.
                t = tid_none;
            }
            switch (t) {
            case tid_BOOL: {
                BOOL b;
                err = ion_reader_read_bool(r, &b);
                break;
            }
            case tid_INT: {
                int64_t v;
                err = ion_reader_read_int64(r, &v);
                // Too large for 64 bits is not a defect of the data. The failed read leaves the
                // value in place, so it is tried again as an ION_INT and that result counts.
                if (err == IERR_NUMERIC_OVERFLOW) {
                    ION_INT *iint = nullptr;
                    ion_int_alloc(nullptr, &iint);
                    err = ion_reader_read_ion_int(r, iint);
                    ion_int_free(iint);
                }
                break;
            }
            case tid_FLOAT: {
                double d;
                err = ion_reader_read_double(r, &d);
                break;
            }
            case tid_DECIMAL: {
                decQuad d;
                err = ion_reader_read_decimal(r, &d);
                break;
            }
            case tid_TIMESTAMP: {
                ION_TIMESTAMP ts;
                err = ion_reader_read_timestamp(r, &ts);
                break;
            }
            case tid_SYMBOL:
            case tid_STRING:
                err = ion_reader_read_string(r, &s);
                break;
            case tid_CLOB:
            case tid_BLOB: {
                BYTE buf[16];
                SIZE got = 0;
                // Reads in pieces of 16 bytes until a call delivers nothing, which is how a
                // finished lob announces itself.
                do {
                    err = ion_reader_read_partial_lob_bytes(r, buf, sizeof buf, &got);
                } while (!err && got > 0);
                break;
            }
            case tid_LIST:
            case tid_SEXP:
            case tid_STRUCT:
                // The walk is flat: stepping in only changes the depth, and the next turn of the
                // loop continues with the first member.
                err = ion_reader_step_in(r);
                break;
            default:
                break;
            }
        }
        if (err) {
            // The first error is what the caller gets, but the walk carries on to see how the
            // reader behaves after a failure. It gives up at the ninth error.
            if (!first) first = err;
            if (++errors > 8) break;
        }
    }
    return first;
}

std::vector<Bytes> robustness_vectors()
{
    // Small documents that together touch scalars, annotations, containers, nulls and local symbol
    // tables. They stay short because the test below tries 255 changes for each byte. The last one
    // spells its table out: E7 wraps annotation 3 and a struct whose field 7 lists "a", and the
    // struct after it uses id 10 as a field name.
    return {
        cat({kIvm, {0x21, 0x05}}),
        cat({kIvm, {0xD1, 0x83, 0x84, 0x21, 0x01}}),
        cat({kIvm, {0xE5, 0x82, 0x8A, 0x8B, 0x21, 0x01}}),
        cat({kIvm, {0x48, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}}),
        cat({kIvm, {0x52, 0xC1, 0x0F}}),
        cat({kIvm, {0x67, 0xBC, 0x0F, 0xE4, 0x81, 0x82, 0x83, 0x84}}),
        cat({kIvm, {0x29, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}}),
        cat({kIvm, local_table({ifield(7, ilist({istr("a"), istr("b")}))}), isym(10)}),
        cat({kIvm, istruct({ifield(10, ilist({istr("abc"), td(2, {1})})), ifield(11, {0xA3, 1, 2, 3})})}),
        cat({kIvm, istr("h\xC3\xA9llo"), {0x9F, 0x0F, 0x1F}}),
        cat({kIvm, {0xE7, 0x81, 0x83, 0xD4, 0x87, 0xB2, 0x81, 0x61, 0xD3, 0x8A, 0x21, 0x01}}),
    };
}

TEST(BinaryReaderRobustness, EveryPrefixAndByteChangeIsHandled)
{
    for (const Bytes &vec : robustness_vectors()) {
        // the intact vector reads without error
        {
            // Opening needs a modifiable pointer, so the constant vector is copied first.
            Bytes copy = vec;
            ION_READER *r = nullptr;
            ASSERT_EQ(ion_reader_open_bytes(&r, copy.data(), (SIZE)copy.size(), nullptr), 0);
            EXPECT_EQ(walk_all(r), 0);
            ion_reader_close(r);
        }
        for (size_t n = 0; n < vec.size(); n++) {
            Bytes prefix(vec.begin(), vec.begin() + (long)n);
            // Trims the allocation to the prefix, so that a memory checker can notice a read just
            // past its end instead of finding spare capacity there.
            prefix.shrink_to_fit();
            ION_READER *r = nullptr;
            // An empty prefix may have a null data pointer, so a local byte supplies an address
            // for the length of 0.
            BYTE dummy = 0;
            ASSERT_EQ(ion_reader_open_bytes(&r, prefix.empty() ? &dummy : prefix.data(), (SIZE)n, nullptr), 0);
            // The result is ignored on purpose. Some prefixes are complete documents and some are
            // not; what counts here is that the walk returns.
            walk_all(r);
            ion_reader_close(r);
        }
        for (size_t i = 0; i < vec.size(); i++) {
            for (int v = 0; v < 256; v++) {
                // The unchanged value is the intact document, which has been walked above.
                if (v == vec[i]) continue;
                Bytes changed = vec;
                changed[i] = (BYTE)v;
                ION_READER *r = nullptr;
                ASSERT_EQ(ion_reader_open_bytes(&r, changed.data(), (SIZE)changed.size(), nullptr), 0);
                // A changed byte may still give a valid document, so neither success nor an error
                // is demanded.
                walk_all(r);
                ion_reader_close(r);
            }
        }
    }
}

// Where the intact vector's top-level values start and end.
std::set<size_t> value_boundaries(const Bytes &vec)
{
    std::set<size_t> cuts;
    Bytes copy = vec;
    ION_READER *r = nullptr;
    EXPECT_EQ(ion_reader_open_bytes(&r, copy.data(), (SIZE)copy.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    while (ion_reader_next(r, &t) == 0 && t != tid_EOF) {
        POSITION offset = 0;
        SIZE length = 0;
        EXPECT_EQ(ion_reader_get_value_offset(r, &offset), 0);
        EXPECT_EQ(ion_reader_get_value_length(r, &length), 0);
        // Both ends go in. A cut right behind a local table is covered too, since the next value
        // starts there, although the table itself is not returned.
        cuts.insert((size_t)offset);
        cuts.insert((size_t)(offset + length));
    }
    ion_reader_close(r);
    return cuts;
}

TEST(BinaryReaderRobustness, TruncatedValuesReportAnError)
{
    // a cut inside a value (not between top-level values) must make some call fail
    for (const Bytes &vec : robustness_vectors()) {
        std::set<size_t> boundaries = value_boundaries(vec);
        // Starts one byte after the version marker, because the marker alone is a valid document
        // without values.
        for (size_t n = kIvm.size() + 1; n < vec.size(); n++) {
            // A cut between two top-level values leaves a shorter but complete document, which
            // reads without error and so has to be left out.
            if (boundaries.count(n)) continue;
            Bytes prefix(vec.begin(), vec.begin() + (long)n);
            prefix.shrink_to_fit();
            ION_READER *r = nullptr;
            ASSERT_EQ(ion_reader_open_bytes(&r, prefix.data(), (SIZE)n, nullptr), 0);
            // walk_all reads the scalars and steps through the containers, so a shortage shows up
            // even where next accepts the descriptor.
            EXPECT_NE(walk_all(r), 0) << "vector of " << vec.size() << " bytes cut at " << n;
            ion_reader_close(r);
        }
    }
}

}  // namespace
