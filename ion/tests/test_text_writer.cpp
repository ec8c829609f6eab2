/*
 * Checks the exact text an Ion writer produces, by running small callbacks on a fresh writer and
 * comparing everything it wrote. Tables of layouts and scalar spellings feed parameterized tests;
 * other tests cover quoting, escapes, field names, flushing, full buffers and calls out of order.
 * The callbacks give a field name first, then annotations, then the value, and finish containers
 * and lobs before what encloses them. Later tests send documents through binary and the text
 * reader, so spelling is also checked by reading it back.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "decContext.h"
#include "decQuad.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_timestamp.h"
#include "ion_writer.h"
#include "ion_writer_impl.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Writes values to a writer that is already open. A failed ASSERT inside leaves the callback, not
// the test that passed it.
typedef std::function<void(ION_WRITER *)> Fill;

// Copies the bytes without decoding them, so output that is not valid UTF-8 can be compared too.
std::string as_text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Everything a writer with these options produces, close included.
std::string write_text(ION_WRITER_OPTIONS o, const Fill &fill) { return as_text(written(o, fill)); }

std::string compact(const Fill &fill) { return write_text(text_options(), fill); }

Bytes write_binary(const Fill &fill) { return written(binary_options(), fill); }

// Reads every value of data and writes it with a writer of the given options.
std::string copy_to_text(Bytes data, ION_WRITER_OPTIONS o) { return as_text(copied(std::move(data), o)); }

// The name is held until the next value is started, so this must come before the value and, in
// these tests, before its annotations.
void field(ION_WRITER *w, const char *name)
{
    ION_STRING s = S(name);
    ASSERT_EQ(ion_writer_write_field_name(w, &s), 0);
}

// Annotations add up until a value takes them, and are written in the order of the calls.
void annotate(ION_WRITER *w, const char *text)
{
    ION_STRING s = S(text);
    ASSERT_EQ(ion_writer_add_annotation(w, &s), 0);
}

void symbol(ION_WRITER *w, const char *text)
{
    ION_STRING s = S(text);
    ASSERT_EQ(ion_writer_write_symbol(w, &s), 0);
}

// {a:1,b:[1,2],c:'c d'::x}
void sample_struct(ION_WRITER *w)
{
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    field(w, "a");
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    field(w, "b");
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_write_int(w, 2), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    // Name, annotation and value come in this order and give c:'c d'::x.
    field(w, "c");
    annotate(w, "c d");
    symbol(w, "x");
    ASSERT_EQ(ion_writer_finish_container(w), 0);
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores.
    const char *name;
    bool pretty;
    Fill fill;
    const char *expected;
};

class TextLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TextLayout, IsWrittenExactly)
{
    const LayoutCase &c = GetParam();
    // Compares the whole output, which also fixes what stands at the end: compact text has no
    // final newline and pretty text has one.
    EXPECT_EQ(write_text(text_options(c.pretty), c.fill), c.expected);
}

void ints123(ION_WRITER *w)
{
    for (int i = 1; i <= 3; i++) ASSERT_EQ(ion_writer_write_int(w, i), 0);
}

// Lists and structs separate with commas, s-expressions with spaces. Top-level values in compact
// text are separated by newlines until a container has been written there, and by spaces from then
// on. Pretty text puts each value on its own line, two spaces further in per level, and an empty
// container still takes two lines.
const LayoutCase kLayouts[] = {
    {"struct", false, sample_struct, "{a:1,b:[1,2],c:'c d'::x}"},
    {"top_level", false, ints123, "1\n2\n3"},
    {"null_decimal_in_list", false,
     [](ION_WRITER *w) {
         ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         ASSERT_EQ(ion_writer_write_int(w, 1), 0);
         // A null pointer is written as a typed null and still counts as a value, so it gets its
         // comma.
         ASSERT_EQ(ion_writer_write_decimal(w, nullptr), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
     },
     "[1,null.decimal]"},
    {"spaces_after_top_level_container", false,
     [](ION_WRITER *w) {
         ASSERT_EQ(ion_writer_write_int(w, 0), 0);
         // An empty list is enough to change the separator: the 0 before it is followed by a
         // newline, and the numbers after it by spaces.
         ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
         ints123(w);
     },
     "0\n[] 1 2 3"},
    {"sexp_and_annotated_containers", false,
     [](ION_WRITER *w) {
         annotate(w, "op");
         ASSERT_EQ(ion_writer_start_container(w, tid_SEXP), 0);
         symbol(w, "a");
         symbol(w, "+");
         // Two annotations followed by a container: both must come before the opening brace, and
         // neither may carry over to the null after it.
         annotate(w, "t");
         annotate(w, "u");
         ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
         ASSERT_EQ(ion_writer_write_null(w), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
     },
     "op::(a '+' t::u::{} null)"},
    {"lobs_in_pieces_keep_the_separator", false,
     [](ION_WRITER *w) {
         BYTE b[] = {1};
         ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         // The comma is due when the lob starts, not at an append. The clob that gets no bytes at
         // all must therefore still be separated from its neighbours.
         ASSERT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
         ASSERT_EQ(ion_writer_append_lob(w, b, 1), 0);
         ASSERT_EQ(ion_writer_finish_lob(w), 0);
         ASSERT_EQ(ion_writer_start_lob(w, tid_CLOB), 0);
         ASSERT_EQ(ion_writer_finish_lob(w), 0);
         ASSERT_EQ(ion_writer_write_int(w, 1), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
     },
     "[{{AQ==}},{{\"\"}},1]"},
    {"pretty_struct", true, sample_struct, "{\n  a:1,\n  b:[\n    1,\n    2\n  ],\n  c:'c d'::x\n}\n"},
    {"pretty_top_level", true, ints123, "1\n2\n3\n"},
    {"pretty_empty_containers_and_sexp", true,
     [](ION_WRITER *w) {
         ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
         ASSERT_EQ(ion_writer_start_container(w, tid_SEXP), 0);
         symbol(w, "f");
         ASSERT_EQ(ion_writer_write_int(w, 1), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
     },
     "{\n}\n(\n  f\n  1\n)\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

TEST(TextWriter, FinishReportsThePositionAndCloseAddsTheFinalNewlineOnlyWhenPretty)
{
    // The struct ends at byte 24 in the compact text and at byte 47 in the pretty one. These are
    // the positions finish has to report.
    const std::string layouts[] = {"{a:1,b:[1,2],c:'c d'::x} 7",
                                   "{\n  a:1,\n  b:[\n    1,\n    2\n  ],\n  c:'c d'::x\n}\n7\n"};
    for (int pretty = 0; pretty < 2; pretty++) {
        // The zeros end the text for the comparison below. The longer layout takes 50 bytes, so at
        // least one zero is left.
        BYTE buffer[64] = {0};
        ION_WRITER_OPTIONS o = text_options(pretty != 0);
        ION_WRITER *w = nullptr;
        ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &o), 0);
        sample_struct(w);
        const std::string &all = layouts[pretty];
        // The first closing brace is that of the struct itself, since it holds no other struct.
        const POSITION struct_end = (POSITION)all.find('}') + 1;
        POSITION n = 0;
        // The separator is written with the value that follows it, so the position stops right
        // after the brace, even in pretty text.
        ASSERT_EQ(ion_writer_finish(w, &n), 0);
        EXPECT_EQ(n, struct_end);
        ASSERT_EQ(ion_writer_finish(w, &n), 0);  // nothing further is written
        EXPECT_EQ(n, struct_end);
        ASSERT_EQ(ion_writer_write_int(w, 7), 0);  // still usable after finish
        // In pretty text, close adds the newline after the 7. Compact text ends with the digit.
        ASSERT_EQ(ion_writer_close(w), 0);
        EXPECT_EQ(std::string((const char *)buffer), all);
    }
}

TEST(TextWriter, FieldNameOutsideAStructWaitsForTheNextFieldInside)
{
    EXPECT_EQ(compact([](ION_WRITER *w) {
                  // At top level the name is not written with the 1, yet it is not dropped either:
                  // it waits and names the first field of the struct, which is given no name of
                  // its own.
                  field(w, "f");
                  ASSERT_EQ(ion_writer_write_int(w, 1), 0);
                  ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
                  ASSERT_EQ(ion_writer_write_int(w, 2), 0);
                  ASSERT_EQ(ion_writer_finish_container(w), 0);
              }),
              "1\n{f:2}");
}

TEST(TextWriter, FieldNamesAndAnnotationsByIdUseTheSymbolTable)
{
    EXPECT_EQ(compact([](ION_WRITER *w) {
                  ION_STRING its = S("it's");
                  SID sid = 0;
                  // Adding the symbol gives it an id, which then stands for its text as an
                  // annotation and as a value. Ids 3 and 4 are system symbols and are known
                  // without being added.
                  ASSERT_EQ(ion_writer_add_symbol(w, &its, &sid), 0);
                  ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
                  ASSERT_EQ(ion_writer_write_field_sid(w, 4), 0);  // "name"
                  SID ids[] = {sid, 3};
                  ASSERT_EQ(ion_writer_add_annotation_sids(w, ids, 2), 0);
                  ASSERT_EQ(ion_writer_write_symbol_sid(w, sid), 0);
                  // An id without text is not an error. It is written as a dollar sign and the
                  // number, bare, because that form is read as an id.
                  ASSERT_EQ(ion_writer_write_field_sid(w, 500), 0);  // no text: written as $500
                  ASSERT_EQ(ion_writer_write_symbol_sid(w, 501), 0);
                  ASSERT_EQ(ion_writer_finish_container(w), 0);
              }),
              "{name:'it\\'s'::$ion_symbol_table::'it\\'s',$500:$501}");
}

// Id 2 is $ion_1_0, at top level a version marker; the symbol value given as that text stays
// a value and is quoted wherever it stands. As a field name or annotation it needs no quotes.
TEST(TextWriter, VersionMarkerTextIsQuotedAsASymbolValue)
{
    EXPECT_EQ(compact([](ION_WRITER *w) {
                  ION_STRING ivm = S("$ion_1_0");
                  // Given as an id at top level this is the marker, so it is written bare. The
                  // next call gives the same characters as text, and quotes keep the reader from
                  // taking them for a marker.
                  ASSERT_EQ(ion_writer_write_symbol_sid(w, 2), 0);
                  ASSERT_EQ(ion_writer_write_symbol(w, &ivm), 0);
                  ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
                  // The same text in its three roles within one field: bare as name, bare as
                  // annotation, quoted as value.
                  ASSERT_EQ(ion_writer_write_field_name(w, &ivm), 0);
                  ASSERT_EQ(ion_writer_add_annotation(w, &ivm), 0);
                  ASSERT_EQ(ion_writer_write_symbol(w, &ivm), 0);
                  ASSERT_EQ(ion_writer_finish_container(w), 0);
              }),
              "$ion_1_0\n'$ion_1_0'\n{$ion_1_0:$ion_1_0::'$ion_1_0'}");
}

TEST(TextWriter, FlushEveryValueHandsEachValueToTheStream)
{
    Sink sink;
    ION_WRITER_OPTIONS o = text_options();
    // Without this the text may wait in the stream's buffer, and the checks before close could
    // find the sink empty.
    o.flush_every_value = 1;
    ION_WRITER *w = nullptr;
    ASSERT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &o), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    EXPECT_EQ(as_text(sink.data), "1");
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    // Opening a container counts as well. The newline after the 1 comes with the bracket, not with
    // the 1, so a separator is not sent ahead of its value.
    EXPECT_EQ(as_text(sink.data), "1\n[");
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_EQ(as_text(sink.data), "1\n[]");
    ASSERT_EQ(ion_writer_close(w), 0);
}

// ---------------------------------------------------------------- symbols and escapes

struct SymbolCase {
    const char *text;
    const char *expected;
};

// A symbol may stand bare if it is an identifier, is not a keyword and does not read as an id.
// truex and $1x pass, while true, $10 and $007 need quotes.
TEST(TextWriter, SymbolsAreQuotedUnlessTheyAreIdentifiers)
{
    const SymbolCase cases[] = {
        {"true", "'true'"}, {"false", "'false'"}, {"null", "'null'"}, {"nan", "'nan'"},
        {"a b", "'a b'"},   {"9x", "'9x'"},       {"", "''"},         {"it's", "'it\\'s'"},
        {"_a1", "_a1"},     {"abc", "abc"},       {"a-b", "'a-b'"},   {"truex", "truex"},
        {"x\n", "'x\\n'"},  {"b\\", "'b\\\\'"},   {"\"q\"", "'\"q\"'"},
        // a text that reads as an id when bare
        {"$10", "'$10'"},   {"$0", "'$0'"},       {"$007", "'$007'"}, {"$1x", "$1x"},
        {"$", "$"},         {"$ion", "$ion"},
    };
    for (const SymbolCase &c : cases) {
        ION_STRING s = S(c.text);
        // as a value, a field name (not empty) and an annotation (not empty)
        std::string out = compact([&](ION_WRITER *w) {
            ASSERT_EQ(ion_writer_write_symbol(w, &s), 0);
            // The empty text is tried as a value only. Leaving here keeps it from being used as a
            // field name or an annotation.
            if (s.length == 0) return;
            ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
            ASSERT_EQ(ion_writer_write_field_name(w, &s), 0);
            ASSERT_EQ(ion_writer_add_annotation(w, &s), 0);
            ASSERT_EQ(ion_writer_write_int(w, 0), 0);
            ASSERT_EQ(ion_writer_finish_container(w), 0);
        });
        std::string e = c.expected;
        // For abc the whole output is abc, a newline, and {abc:abc::0}. One spelling must
        // therefore hold in all three places.
        EXPECT_EQ(out, s.length ? e + "\n{" + e + ":" + e + "::0}" : e) << c.text;
    }
}

struct EscapeCase {
    // A std::string built with a length where needed, so that the input can contain a zero byte.
    std::string bytes;
    bool escape_all;
    // Null for input that must be refused; then only the error is compared.
    const char *string_text;    // as a string value
    iERR error;
};

TEST(TextWriter, StringEscapes)
{
    const EscapeCase cases[] = {
        {"\x22\x0A\xE2\x82\xAC", false, "\"\\\"\\n\xE2\x82\xAC\"", 0},
        {"\x22\x0A\xE2\x82\xAC", true, "\"\\\"\\n\\u20AC\"", 0},
        {std::string("\0\a\b\t\v\f\r\x01\x1F\\'", 11), false, "\"\\0\\a\\b\\t\\v\\f\\r\\x01\\x1F\\\\'\"", 0},
        {"\xC3\xA9 \xF0\x9F\x98\x80 \x7F", true, "\"\\xE9 \\U0001F600 \x7F\"", 0},
        {"\xC3\xA9 \xF0\x9F\x98\x80 \x7F", false, "\"\xC3\xA9 \xF0\x9F\x98\x80 \x7F\"", 0},
        {"\xFF\xFE", false, "\"\xFF\xFE\"", 0},  // copied as they are without escape-all
        {"\xC3", true, nullptr, IERR_INVALID_UTF8},
        {"\xC3\x41", true, nullptr, IERR_INVALID_UTF8},
        {"\xED\xA0\x80", true, nullptr, IERR_INVALID_UTF8},     // a surrogate
        {"\xF4\x90\x80\x80", true, nullptr, IERR_INVALID_UTF8}, // above U+10FFFF
        {"\xC0\x80", true, nullptr, IERR_INVALID_UTF8},         // overlong NUL
        {"\xE0\x80\xAF", true, nullptr, IERR_INVALID_UTF8},     // overlong "/"
        {"\xFF", true, nullptr, IERR_INVALID_UTF8},
        {"\x80", true, nullptr, IERR_INVALID_UTF8},
    };
    for (const EscapeCase &c : cases) {
        ION_STRING s = S(c.bytes);
        // Starts as something other than success, so a callback that does not run cannot look like
        // a good write.
        iERR err = -1;
        std::string out = write_text(text_options(false, c.escape_all),
                                     [&](ION_WRITER *w) { err = ion_writer_write_string(w, &s); });
        EXPECT_EQ(err, c.error) << c.bytes;
        if (!c.error) {
            EXPECT_EQ(out, c.string_text) << c.bytes;
        }
    }
}

TEST(TextWriter, QuotedSymbolsEscapeTheSingleQuoteAndHonourEscapeAll)
{
    // Symbols use the opposite quote from strings: here the double quote is left bare and the
    // single one is escaped. The middle character shows that escape-all reaches symbols as well.
    ION_STRING s = S("\"\xC3\xA9'");
    EXPECT_EQ(write_text(text_options(), [&](ION_WRITER *w) { ASSERT_EQ(ion_writer_write_symbol(w, &s), 0); }),
              "'\"\xC3\xA9\\''");
    EXPECT_EQ(write_text(text_options(false, true), [&](ION_WRITER *w) { ASSERT_EQ(ion_writer_write_symbol(w, &s), 0); }),
              "'\"\\xE9\\''");
}

// ---------------------------------------------------------------- scalar spellings

struct SpellingCase {
    const char *name;
    Fill fill;
    const char *expected;
};

class TextSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(TextSpelling, IsWrittenExactly)
{
    // Compact layout is used throughout, so several scalars in one case come out one per line.
    EXPECT_EQ(compact(GetParam().fill), GetParam().expected);
}

Fill decimals(std::vector<const char *> texts)
{
    // The vector is captured by value because the callback runs long after this function has
    // returned. The texts themselves are pointers and must outlive the table.
    return [texts](ION_WRITER *w) {
        for (const char *t : texts) {
            decQuad d = dec(t);
            ASSERT_EQ(ion_writer_write_decimal(w, &d), 0);
        }
    };
}

Fill doubles(std::vector<double> values)
{
    return [values](ION_WRITER *w) {
        for (double v : values) ASSERT_EQ(ion_writer_write_double(w, v), 0);
    };
}

Fill big_ints(std::vector<const char *> texts)
{
    // Numbers are parsed from text, so the values can be larger than any built-in integer.
    return [texts](ION_WRITER *w) {
        for (const char *t : texts) {
            ION_INT *i = nullptr;
            ASSERT_EQ(ion_int_alloc(nullptr, &i), 0);
            ION_STRING s = S(t);
            ASSERT_EQ(ion_int_from_string(i, &s), 0);
            // An EXPECT here, so that the number is freed even if the write fails.
            EXPECT_EQ(ion_writer_write_ion_int(w, i), 0);
            ion_int_free(i);
        }
    };
}

// Gives 2007-02-23T12:14:33.079 cut to the wanted precision. The default offset is far outside a
// day's minutes and means that none is set.
ION_TIMESTAMP stamp(int precision, int offset = 99999)
{
    ION_TIMESTAMP t;
    decQuad frac = dec("0.079");
    switch (precision) {
    case ION_TS_YEAR: ion_timestamp_init_year(&t, 2007); break;
    case ION_TS_MONTH: ion_timestamp_init_month(&t, 2007, 2); break;
    case ION_TS_DAY: ion_timestamp_init_day(&t, 2007, 2, 23); break;
    case ION_TS_MIN: ion_timestamp_init_minute(&t, 2007, 2, 23, 12, 14); break;
    case ION_TS_SEC: ion_timestamp_init_second(&t, 2007, 2, 23, 12, 14, 33); break;
    default: ion_timestamp_init_fraction(&t, 2007, 2, 23, 12, 14, 33, &frac); break;
    }
    // Without this call the offset stays unknown, which is written as -00:00. An offset of 0 is
    // written as Z, so the two must not be mixed up.
    if (offset != 99999) ion_timestamp_set_local_offset(&t, offset);
    return t;
}

Fill timestamps(std::vector<ION_TIMESTAMP> values)
{
    return [values](ION_WRITER *w) {
        // Each timestamp is copied from the captured vector, because the vector is const inside
        // the callback and the writer takes a pointer to one it could change.
        for (ION_TIMESTAMP t : values) ASSERT_EQ(ion_writer_write_timestamp(w, &t), 0);
    };
}

// Three hundred digits and a sign. It lives at namespace scope, ahead of the table, because the
// table keeps pointers into it both as input and as expected text.
const std::string kLongDigits = "-" + std::string(300, '9');

// A decimal without a point gets d+0, so 123 does not read back as an integer. A float without an
// exponent gets e+0, so 1.5 does not read back as a decimal. Trailing zeros of decimals are kept,
// and so is the sign of zero. The literal 9007199254740993.0 has no double of its own and is
// stored as 9007199254740992 before the writer sees it.
const SpellingCase kSpellings[] = {
    {"decimals", decimals({"123", "1.23", "1.23E+5", "0", "-0", "0.00", "-1.5E-20", "1E+3"}),
     "123d+0\n1.23\n1.23d+5\n0d+0\n-0d+0\n0.00\n-1.5d-20\n1d+3"},
    {"decimal_specials", decimals({"Inf", "-Inf", "NaN"}), "+inf\n-inf\nnan"},
    {"float_specials",
     doubles({0.0, -0.0, INFINITY, -INFINITY, NAN}), "0e0\n-0e0\n+inf\n-inf\nnan"},
    {"floats_with_six_digits_or_fewer",
     doubles({1.5, -2.5, 123456, 1e6, 0.0001, 1e-5, 100000, 1e100, 0.1, 5e-324}),
     "1.5e+0\n-2.5e+0\n123456e+0\n1e+06\n0.0001e+0\n1e-05\n100000e+0\n1e+100\n0.1e+0\n5e-324"},
    {"floats_with_more_digits",
     doubles({3.14159265, 1234567, 0.1 + 0.2, 1.7976931348623157e308, 2.2250738585072014e-308,
              9007199254740993.0, -1.0 / 3}),
     "3.14159265e+0\n1234567e+0\n0.30000000000000004e+0\n1.7976931348623157e+308\n"
     "2.2250738585072014e-308\n9007199254740992e+0\n-0.3333333333333333e+0"},
    {"ints",
     [](ION_WRITER *w) {
         ASSERT_EQ(ion_writer_write_int64(w, 0), 0);
         ASSERT_EQ(ion_writer_write_int64(w, -1), 0);
         // The smallest value has no positive counterpart in 64 bits, so its digits cannot be had
         // by simply negating it.
         ASSERT_EQ(ion_writer_write_int64(w, INT64_MIN), 0);
         ASSERT_EQ(ion_writer_write_int64(w, INT64_MAX), 0);
     },
     "0\n-1\n-9223372036854775808\n9223372036854775807"},
    {"big_ints", big_ints({"0", "18446744073709551616", "-18446744073709551616"}),
     "0\n18446744073709551616\n-18446744073709551616"},
    {"big_int_beyond_the_stack_buffer", big_ints({kLongDigits.c_str()}), kLongDigits.c_str()},
    {"bools",
     [](ION_WRITER *w) {
         ASSERT_EQ(ion_writer_write_bool(w, TRUE), 0);
         ASSERT_EQ(ion_writer_write_bool(w, FALSE), 0);
     },
     "true\nfalse"},
    {"typed_nulls",
     [](ION_WRITER *w) {
         const ION_TYPE types[] = {tid_NULL, tid_BOOL, tid_INT, tid_FLOAT, tid_DECIMAL, tid_TIMESTAMP, tid_SYMBOL,
                                   tid_STRING, tid_CLOB, tid_BLOB, tid_STRUCT, tid_LIST, tid_SEXP};
         ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
         // Thirteen types in one list give the spelling of each. The rest of the case reaches
         // nulls by other ways: an integer without a value, strings without text and null
         // pointers.
         for (ION_TYPE t : types) ASSERT_EQ(ion_writer_write_typed_null(w, t), 0);
         ASSERT_EQ(ion_writer_finish_container(w), 0);
         ION_INT *i = nullptr;
         ASSERT_EQ(ion_int_alloc(nullptr, &i), 0);  // never given a value
         ASSERT_EQ(ion_writer_write_ion_int(w, i), 0);
         ion_int_free(i);
         // A string with neither length nor bytes is a null of the type being written, which is
         // not the same as the empty text.
         ION_STRING none = ION_STRING_INIT;
         ASSERT_EQ(ion_writer_write_symbol(w, &none), 0);
         ASSERT_EQ(ion_writer_write_string(w, &none), 0);
         ASSERT_EQ(ion_writer_write_string(w, nullptr), 0);
         ASSERT_EQ(ion_writer_write_timestamp(w, nullptr), 0);
         ASSERT_EQ(ion_writer_write_clob(w, nullptr, 0), 0);
     },
     "[null,null.bool,null.int,null.float,null.decimal,null.timestamp,null.symbol,null.string,null.clob,"
     "null.blob,null.struct,null.list,null.sexp] null.int null.symbol null.string null.string "
     "null.timestamp null.clob"},
    {"timestamps",
     timestamps({stamp(ION_TS_FRAC, -480), stamp(ION_TS_MIN, 0), stamp(ION_TS_DAY), stamp(ION_TS_MONTH),
                 stamp(ION_TS_YEAR), stamp(ION_TS_SEC, 90), stamp(ION_TS_MIN)}),
     "2007-02-23T12:14:33.079-08:00\n2007-02-23T12:14Z\n2007-02-23\n2007-02T\n2007T\n2007-02-23T12:14:33+01:30\n"
     "2007-02-23T12:14-00:00"},
    {"offsets_only_with_a_time_of_day",
     timestamps({stamp(ION_TS_DAY, 0), stamp(ION_TS_MONTH, 60), stamp(ION_TS_YEAR, -60)}),
     "2007-02-23\n2007-02T\n2007T"},
    {"blobs",
     [](ION_WRITER *w) {
         BYTE b[] = {1, 2, 3, 4, 5};
         // The same bytes cut at 4, 3, 2 and 1 give each kind of ending: two padding signs, none,
         // one and two.
         ASSERT_EQ(ion_writer_write_blob(w, b, 4), 0);
         ASSERT_EQ(ion_writer_write_blob(w, b, 3), 0);
         ASSERT_EQ(ion_writer_write_blob(w, b, 2), 0);
         ASSERT_EQ(ion_writer_write_blob(w, b, 1), 0);
         // The pointer decides, not the length: with no bytes to point at, the result is null.blob
         // even for length 1.
         ASSERT_EQ(ion_writer_write_blob(w, nullptr, 1), 0);
     },
     "{{AQIDBA==}}\n{{AQID}}\n{{AQI=}}\n{{AQ==}}\nnull.blob"},
    {"blob_in_pieces",
     [](ION_WRITER *w) {
         BYTE a[] = {1, 2}, b[] = {3, 4};
         // Base64 works in groups of three bytes, so the first piece of two must wait for the next
         // one. An append of length 0 in between must not end the group with padding; the result
         // equals that of the four bytes written at once.
         ASSERT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
         ASSERT_EQ(ion_writer_append_lob(w, a, 2), 0);
         ASSERT_EQ(ion_writer_append_lob(w, b, 0), 0);
         ASSERT_EQ(ion_writer_append_lob(w, b, 2), 0);
         ASSERT_EQ(ion_writer_finish_lob(w), 0);
         ASSERT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
         ASSERT_EQ(ion_writer_finish_lob(w), 0);
     },
     "{{AQIDBA==}}\n{{}}"},
    {"clobs",
     [](ION_WRITER *w) {
         // Clob text is kept to printable ASCII: other bytes become a short escape or \x and two
         // digits. 0x7F is escaped here, unlike in strings. C3 and A9 are escaped one by one,
         // since a clob holds bytes and not characters.
         BYTE c[] = {0x00, 0x0A, 0x22, 0x5C, 0x27, 0x41, 0x7E, 0x7F, 0x80, 0xC3, 0xA9, 0xFF, 0x1B};
         ASSERT_EQ(ion_writer_write_clob(w, c, sizeof c), 0);
         // Length 0 with a real pointer is an empty clob, while the null pointer in the
         // typed_nulls case gives null.clob.
         ASSERT_EQ(ion_writer_write_clob(w, c, 0), 0);
         ASSERT_EQ(ion_writer_start_lob(w, tid_CLOB), 0);
         // Bytes 5 and 6 are A and ~, and byte 8 is 80. Together the two appends make one quoted
         // text.
         ASSERT_EQ(ion_writer_append_lob(w, c + 5, 2), 0);
         ASSERT_EQ(ion_writer_append_lob(w, c + 8, 1), 0);
         ASSERT_EQ(ion_writer_finish_lob(w), 0);
     },
     "{{\"\\0\\n\\\"\\\\'A~\\x7F\\x80\\xC3\\xA9\\xFF\\x1B\"}}\n{{\"\"}}\n{{\"A~\\x80\"}}"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextSpelling, ::testing::ValuesIn(kSpellings),
                         [](const ::testing::TestParamInfo<SpellingCase> &i) { return std::string(i.param.name); });

TEST(TextWriter, TimestampFractionsAreWrittenInPlainDigits)
{
    // The number of places follows the exponent: 1E-9 takes nine digits and 0E-9 nine zeros. No
    // exponent may appear, as timestamps have no such form. 1E-40 needs 40 places, more than the
    // 34 digits a decQuad coefficient holds.
    const struct {
        const char *fraction;
        const char *expected;
    } cases[] = {
        {"0.0000001", "2007-02-23T12:14:33.0000001Z"},
        {"1E-9", "2007-02-23T12:14:33.000000001Z"},
        {"0.000000", "2007-02-23T12:14:33.000000Z"},
        {"0E-9", "2007-02-23T12:14:33.000000000Z"},
        {"0.1000000000", "2007-02-23T12:14:33.1000000000Z"},
        {"0.999999999999999999999999999999999", "2007-02-23T12:14:33.999999999999999999999999999999999Z"},
        {"1E-40", "2007-02-23T12:14:33.0000000000000000000000000000000000000001Z"},
    };
    for (const auto &c : cases) {
        ION_TIMESTAMP t = stamp(ION_TS_SEC, 0);
        // The fraction and its precision bit are set directly in the timestamp, so the test looks
        // at what the writer does with them and not at ion_timestamp_init_fraction.
        t.precision |= ION_TT_BIT_FRAC;
        t.fraction = dec(c.fraction);
        EXPECT_EQ(compact([&](ION_WRITER *w) { ASSERT_EQ(ion_writer_write_timestamp(w, &t), 0); }), c.expected)
            << c.fraction;
    }
    // A fraction must be finite, at least 0 and less than 1. With 1 or 1.5 the seconds field would
    // no longer be right, so the writer refuses.
    for (const char *bad : {"1", "1.5", "-0.5", "Inf", "NaN"}) {
        ION_TIMESTAMP t = stamp(ION_TS_SEC, 0);
        t.precision |= ION_TT_BIT_FRAC;
        t.fraction = dec(bad);
        std::string out = compact([&](ION_WRITER *w) {
            EXPECT_EQ(ion_writer_write_timestamp(w, &t), IERR_INVALID_TIMESTAMP) << bad;
        });
        // The refusal comes before any output, so no half-written timestamp is left behind.
        EXPECT_EQ(out, "");
    }
}

TEST(TextWriter, BlobsWrittenInAnyPiecesMatchTheWholeBlob)
{
    std::vector<BYTE> bytes(301);
    // 37 is odd, so the low byte takes all 256 values before it repeats, and the first 256 bytes
    // cover every byte value.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (BYTE)(i * 37 + 11);
    for (SIZE length : {1, 2, 3, 4, 100, 299, 300, 301}) {
        std::string whole = compact([&](ION_WRITER *w) { ASSERT_EQ(ion_writer_write_blob(w, bytes.data(), length), 0); });
        // Sizes 3, 5 and 7 leave 0, 2 and 1 bytes over after whole groups of three, so groups are
        // split in each possible way.
        for (SIZE piece : {1, 2, 3, 5, 7, 64}) {
            std::string pieces = compact([&](ION_WRITER *w) {
                ASSERT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
                // The last piece is cut to what remains: a length of 100 in pieces of 64 is
                // written as 64 and 36.
                for (SIZE at = 0; at < length; at += piece)
                    ASSERT_EQ(ion_writer_append_lob(w, bytes.data() + at, std::min(piece, length - at)), 0);
                ASSERT_EQ(ion_writer_finish_lob(w), 0);
            });
            EXPECT_EQ(pieces, whole) << length << " in pieces of " << piece;
        }
    }
}

// The shortest text of every double reads back to the same double.
TEST(TextWriter, DoublesReadBackExactly)
{
    // A fixed starting state makes a failure repeat in the same place.
    uint64_t s = 0x243F6A8885A308D3ull;
    int checked = 0;
    for (int i = 0; i < 20000; i++) {
        xorshift(s);
        double v = 0;
        // Odd rounds take the bits as they are and so reach huge, tiny and subnormal values. Even
        // rounds keep 52 bits as the mantissa and set the exponent of 1, which gives values from 1
        // up to 2 with many digits.
        uint64_t bits = i % 2 ? s : (s >> 12) | 0x3FF0000000000000ull;  // any pattern, or one near 1
        std::memcpy(&v, &bits, sizeof v);
        // Infinities, NaN and zeros have spellings of their own, checked in the float_specials
        // case.
        if (!std::isfinite(v) || v == 0) continue;
        std::string text = compact([&](ION_WRITER *w) { ASSERT_EQ(ion_writer_write_double(w, v), 0); });
        // Without an exponent the text would be a decimal or an integer in Ion, even if the digits
        // were right.
        ASSERT_NE(text.find('e'), std::string::npos) << text;
        double back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        // from_chars ignores the locale and reports where it stopped, so the next check can show
        // that no characters are left over.
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        // Compares bits, which is stricter than == and leaves no room for a rounding difference.
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        checked++;
    }
    // The 10000 even rounds all count, and few of the random patterns are skipped, so a lower
    // number means that the loop did not do its work.
    EXPECT_GT(checked, 15000);
}

TEST(TextWriter, NumberTextIgnoresTheLocale)
{
    // Written twice, before and after the locale changes, and compared with the same text both
    // times.
    auto write_numbers = [](ION_WRITER *w) {
        ASSERT_EQ(ion_writer_write_double(w, 1234.5), 0);
        ASSERT_EQ(ion_writer_write_double(w, 3.14159265), 0);
        decQuad d = dec("1234.5");
        ASSERT_EQ(ion_writer_write_decimal(w, &d), 0);
        ASSERT_EQ(ion_writer_write_int64(w, 1234567), 0);
        ION_TIMESTAMP t = stamp(ION_TS_FRAC, 0);
        ASSERT_EQ(ion_writer_write_timestamp(w, &t), 0);
    };
    const char *expected = "1234.5e+0\n3.14159265e+0\n1234.5\n1234567\n2007-02-23T12:14:33.079Z";
    EXPECT_EQ(compact(write_numbers), expected);
    // German number format uses a comma for the decimal point, so a formatting call that follows
    // the locale would give 1234,5. The test fails where this locale cannot be set.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    EXPECT_EQ(compact(write_numbers), expected);
    // The locale belongs to the whole process. It is put back for the tests that follow, and the
    // check above is an EXPECT so that this line is reached.
    std::setlocale(LC_ALL, "C");
}

// ---------------------------------------------------------------- failures

class TextWriterErrors : public ::testing::Test {
protected:
    // The writer holds the sink's address for its whole life. TearDown closes the writer while the
    // sink still exists.
    Sink sink;
    ION_WRITER *w = nullptr;

    // Must be the first call in a test; the options are passed in so that a test can choose
    // others.
    void open(ION_WRITER_OPTIONS o = text_options())
    {
        ASSERT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &o), 0);
    }
    void TearDown() override
    {
        // The result is ignored, because a test may end with the writer in a failed or unfinished
        // state.
        if (w) ion_writer_close(w);
    }
    std::string output()
    {
        // Flushes the stream beneath the writer instead of finishing the writer, so the text can
        // be looked at while a container is still open.
        EXPECT_EQ(ion_stream_flush(w->output), 0);
        return as_text(sink.data);
    }
};

TEST_F(TextWriterErrors, ValueInsideAStructNeedsAFieldNameAndWritesNothingWithout)
{
    open();
    ASSERT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    // Both refusals must come before a separator or bracket is written. The output check further
    // down finds just the opening brace.
    ASSERT_EQ(ion_writer_write_int(w, 1), IERR_INVALID_STATE);
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), IERR_INVALID_STATE);
    field(w, "a");
    // A cleared name is not the same as one that was not given: the value then fails with a
    // different error.
    ASSERT_EQ(ion_writer_clear_field_name(w), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), IERR_INVALID_ARG);  // a cleared name is empty
    EXPECT_EQ(output(), "{");
    field(w, "a");
    // The struct is still usable after the errors, and the field is the first one, so no comma
    // comes before it.
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_EQ(output(), "{a:1}");
}

TEST_F(TextWriterErrors, LobsAndContainersMustBeClosedInOrder)
{
    open();
    BYTE b[] = {1};
    // With nothing open, these calls are errors of state. Further down, closing a lob while a list
    // is open, or a list while a lob is open, is an error of argument instead.
    EXPECT_EQ(ion_writer_append_lob(w, b, 1), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_lob(w), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_container(w), IERR_INVALID_STATE);
    ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    EXPECT_EQ(ion_writer_append_lob(w, b, 1), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_lob(w), IERR_INVALID_ARG);
    ASSERT_EQ(ion_writer_start_lob(w, tid_CLOB), 0);
    // While a lob is open, the writer accepts only its bytes or its end; a value, a container or a
    // second lob is refused.
    EXPECT_EQ(ion_writer_write_int(w, 1), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_start_container(w, tid_LIST), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_start_lob(w, tid_BLOB), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_finish_container(w), IERR_INVALID_ARG);
    ASSERT_EQ(ion_writer_append_lob(w, b, 1), 0);
    ASSERT_EQ(ion_writer_finish_lob(w), 0);
    ASSERT_EQ(ion_writer_write_int(w, 2), 0);
    ASSERT_EQ(ion_writer_finish_container(w), 0);
    // The list holds exactly the accepted calls, so the refused ones left neither text nor a stray
    // separator.
    EXPECT_EQ(output(), "[{{\"\\x01\"}},2]");
}

TEST_F(TextWriterErrors, ArgumentsTheBackEndRefuses)
{
    open();
    // A length without bytes is an error, unlike a string with neither, which is written as null.
    ION_STRING no_text = {3, nullptr};
    EXPECT_EQ(ion_writer_write_symbol(w, &no_text), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_string(w, &no_text), IERR_INVALID_ARG);
    // Neither of the two types has a null form; they are refused with different errors, and the
    // output stays empty.
    EXPECT_EQ(ion_writer_write_typed_null(w, tid_EOF), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_write_typed_null(w, tid_DATAGRAM), IERR_INVALID_ARG);
    EXPECT_EQ(output(), "");
}

TEST(TextWriter, AFullBufferGivesAWriteError)
{
    BYTE buffer[8];
    ION_WRITER_OPTIONS o = text_options();
    ION_WRITER *w = nullptr;
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &o), 0);
    EXPECT_EQ(ion_writer_write_int(w, 123456), 0);
    symbol(w, "a");  // exactly fills the buffer
    // Six digits, the newline and the a make 8 bytes. The separator of the next value already has
    // no room, so the write fails rather than run past the end.
    EXPECT_EQ(ion_writer_write_int(w, 1), IERR_WRITE_ERROR);
    ION_STRING long_symbol = S("abcdefghij");
    EXPECT_EQ(ion_writer_write_symbol(w, &long_symbol), IERR_WRITE_ERROR);
    // The length is passed because a full buffer has no terminating zero. The earlier text must be
    // unchanged after both failures.
    EXPECT_EQ(std::string((const char *)buffer, sizeof buffer), "123456\na");
    ion_writer_close(w);
}

// The container stack lives outside the temporary buffer: deep nesting in the default
// buffer writes, leaves the buffer to annotations and reads back level by level.
TEST(TextWriter, DeepNestingInTheDefaultTemporaryBufferReadsBack)
{
    const int depth = 300;
    for (ION_TYPE type : {tid_LIST, tid_STRUCT, tid_SEXP}) {
        for (bool pretty : {false, true}) {
            SCOPED_TRACE(std::string(type == tid_LIST ? "list" : type == tid_STRUCT ? "struct" : "sexp") +
                         (pretty ? " pretty" : " compact"));
            std::string text = write_text(text_options(pretty), [&](ION_WRITER *w) {
                ION_STRING f = S("f"), note = S("note");
                for (int i = 0; i < depth; i++) {
                    // The outermost struct stands at top level and needs no field name, while each
                    // struct inside another one does.
                    if (type == tid_STRUCT && i > 0) {
                        ASSERT_EQ(ion_writer_write_field_name(w, &f), 0);
                    }
                    ASSERT_EQ(ion_writer_start_container(w, type), 0) << i;
                }
                if (type == tid_STRUCT) {
                    ASSERT_EQ(ion_writer_write_field_name(w, &f), 0);
                }
                // The annotation is added at the deepest point, when 300 containers are open, so
                // it shows that the nesting has not used up the space annotations need.
                ASSERT_EQ(ion_writer_add_annotation(w, &note), 0);
                ASSERT_EQ(ion_writer_write_int(w, 7), 0);
                for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_finish_container(w), 0) << i;
                // A value after the last close must come out at top level, which shows that the
                // opens and closes were balanced.
                ASSERT_EQ(ion_writer_write_int(w, 8), 0);
            });
            ION_READER *r = nullptr;
            // The reader is opened over the string's bytes, so text has to stay alive until the
            // reader is closed.
            ASSERT_EQ(ion_reader_open_bytes(&r, (BYTE *)text.data(), (SIZE)text.size(), nullptr), 0);
            ION_TYPE t = tid_none;
            // Going down takes a next and a step in per level, with the type checked each time.
            for (int i = 0; i < depth; i++) {
                ASSERT_EQ(ion_reader_next(r, &t), 0) << i;
                ASSERT_EQ(t, type) << i;
                ASSERT_EQ(ion_reader_step_in(r), 0) << i;
            }
            ASSERT_EQ(ion_reader_next(r, &t), 0);
            EXPECT_EQ(t, tid_INT);
            int value = 0;
            EXPECT_EQ(ion_reader_read_int(r, &value), 0);
            EXPECT_EQ(value, 7);
            // The end of the innermost container is reported as tid_EOF. That does not end the
            // document: after 300 steps out, the reader goes on to the 8.
            ASSERT_EQ(ion_reader_next(r, &t), 0);
            EXPECT_EQ(t, tid_EOF);
            for (int i = 0; i < depth; i++) ASSERT_EQ(ion_reader_step_out(r), 0) << i;
            ASSERT_EQ(ion_reader_next(r, &t), 0);
            ASSERT_EQ(t, tid_INT);
            EXPECT_EQ(ion_reader_read_int(r, &value), 0);
            EXPECT_EQ(value, 8);
            ASSERT_EQ(ion_reader_next(r, &t), 0);
            EXPECT_EQ(t, tid_EOF);
            EXPECT_EQ(ion_reader_close(r), 0);
        }
    }
}

TEST(TextWriter, ALargerTemporaryBufferAllowsDeeperNesting)
{
    const int depth = 5000;
    std::string out = compact([](ION_WRITER *w) {
        // The size is set before the first value is written, so the larger buffer is in place for
        // the whole run of 5000 lists.
        ASSERT_EQ(ion_writer_set_temp_size(w, 64 * 1024), 0);
        for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
        ASSERT_EQ(ion_writer_write_int(w, 1), 0);
        for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_finish_container(w), 0);
    });
    EXPECT_EQ(out, std::string(depth, '[') + "1" + std::string(depth, ']'));
}

// ---------------------------------------------------------------- generated documents

// Copying binary data into a text writer gives the text that writer produces for the
// same values written directly.
TEST(TextWriter, BinaryCopiedToTextMatchesTextWrittenDirectly)
{
    for (int pretty = 0; pretty < 2; pretty++) {
        for (uint64_t seed = 1; seed <= 120; seed++) {
            // Both writers start RandomDoc from this same number, so the two documents hold the
            // same values. The comparison rests on that.
            uint64_t s = seed * 0x9E3779B97F4A7C15ull;
            Bytes binary = write_binary([&](ION_WRITER *w) { RandomDoc(s).document(w); });
            // Seeds divisible by 3 use escape-all, in the compact round and in the pretty one.
            ION_WRITER_OPTIONS o = text_options(pretty != 0, seed % 3 == 0);
            std::string direct = write_text(o, [&](ION_WRITER *w) { RandomDoc(s).document(w); });
            std::string copied = copy_to_text(binary, o);
            ASSERT_GT(direct.size(), 0u);
            // If copying lost a detail such as the precision of a decimal or the order of
            // annotations, the text would differ from that written directly.
            ASSERT_EQ(copied, direct) << "seed " << seed << (pretty ? " pretty" : " compact");
        }
    }
}

// ---------------------------------------------------------------- round trips through the text reader

std::string text_to_text(const std::string &text, ION_WRITER_OPTIONS o)
{
    Bytes data(text.begin(), text.end());
    return copy_to_text(data, o);
}

Bytes text_to_binary(const std::string &text)
{
    Bytes data(text.begin(), text.end());
    ION_READER *r = nullptr;
    EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    // The reader passes its values to the binary writer. EXPECT is used because a function that
    // returns a value cannot use ASSERT.
    Bytes out = write_binary([&](ION_WRITER *w) { EXPECT_EQ(ion_writer_write_all_values(w, r), 0); });
    EXPECT_EQ(ion_reader_close(r), 0);
    return out;
}

Bytes binary_to_binary_through_text(const Bytes &binary, bool pretty)
{
    // Takes the bytes to text in the chosen layout and back, so the result can be compared with
    // the input directly.
    return text_to_binary(copy_to_text(binary, text_options(pretty)));
}

TEST(TextWriter, CompactTextReadBackIsWrittenAgainExactly)
{
    // These texts are already in the writer's own spelling and layout, so one trip must return
    // them unchanged. The last one begins with a container, hence its spaces, and its two integers
    // lie just outside 64 bits.
    const char *texts[] = {
        "{a:1,b:[1,2],c:'c d'::x}",
        "1\n2\n3",
        "[1,null.decimal]",
        "[1.5e+0,3.14159265e+0,0e0,-0e0,+inf,-inf,nan,123d+0,1.23,1.23d+5,0d+0,-0d+0]",
        "[2007-02-23T12:14:33.079-08:00,2007-02-23T12:14Z,2007-02-23,2007-02T,2007T,2007-02-23T12:14:33.000000001Z]",
        "[{{AQIDBA==}},{{\"\\0\\n\\\"\\\\A\\x7F\\x80\\xFF\"}},\"\\\"\\n\xE2\x82\xAC\",'true','it\\'s',$ion]",
        "(a '+' b) op::(f [] {} null.sexp) 18446744073709551616 -9223372036854775809",
    };
    for (const char *t : texts) EXPECT_EQ(text_to_text(t, text_options()), t);
}

// Includes escape-all text and fractions of any exponent.
TEST(TextWriter, GeneratedDocumentsRoundTripThroughText)
{
    for (uint64_t seed = 1; seed <= 60; seed++) {
        uint64_t s = seed * 0x9E3779B97F4A7C15ull;
        // binary to text to binary is byte-identical
        Bytes binary = write_binary([&](ION_WRITER *w) { RandomDoc(s).document(w); });
        // Even seeds go through pretty text and odd ones through compact text, so the added white
        // space must not change the values.
        ASSERT_EQ(binary_to_binary_through_text(binary, seed % 2 == 0), binary) << "seed " << seed;
        // text to binary to text is stable after one pass
        ION_WRITER_OPTIONS o = text_options(seed % 2 == 0, seed % 3 == 0);
        std::string text = write_text(o, [&](ION_WRITER *w) { RandomDoc(s).document(w); });
        std::string once = copy_to_text(text_to_binary(text), o);
        std::string twice = copy_to_text(text_to_binary(once), o);
        // The second trip starts from text that has been read and written once, so any spelling
        // that settles late would show here.
        ASSERT_EQ(twice, once) << "seed " << seed;
        // Goes further than stability: even the first trip must give back the text that was
        // written directly.
        EXPECT_EQ(once, text) << "seed " << seed;
    }
}

}  // namespace
