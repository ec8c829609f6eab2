// Round trips between Ion text and Ion binary over generated documents: binary to
// text to binary gives the same bytes, text to binary to text is stable after one pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_test_support.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace {

using namespace iontest;

struct Random {
    uint64_t s;
    // The multiplication spreads small neighbouring seeds over the whole state. The added 1 gives
    // seed 0 the state 1, which matters because an xorshift generator that starts at 0 stays at 0.
    explicit Random(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() { return xorshift(s); }
    // Gives 0 to n - 1. n must be positive, since n = 0 would divide by zero.
    int pick(int n) { return (int)(next() % (uint64_t)n); }
};

// Texts of symbols, field names and annotations, several of which need quotes in text.
// None has the form of a symbol id ("$" and digits), which text reads as that id.
const char *kWords[] = {"a",     "abc",  "_x1",   "$ion_x", "a b",  "null",  "true",  "nan",
                        "9x",    "it's", "caf\xC3\xA9",      "+",    "<=>",   "with\"quote", "x\\y",
                        "line\nend", "name", "symbols", "\xE2\x82\xAC"};
// Derived from the table, so a new word is picked without a second edit. Adding one still changes
// the documents of existing seeds, because the same draw then selects another word.
const int kWordCount = (int)(sizeof kWords / sizeof kWords[0]);

// Builds a string of 0 to 11 pieces chosen to strain quoting: both quotes, backslash, control
// bytes, a triple quote and lob braces, as well as characters of two, three and four bytes.
std::string random_text(Random &rnd)
{
    static const char *pieces[] = {"a", "Z", " ", "\"", "'", "\\", "\n", "\t", "\x01", "\x7F", "/",
                                   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "'''", "{{", "}}"};
    std::string out;
    int n = rnd.pick(12);
    // Multi-byte characters are whole entries in the table, so the result is valid UTF-8 however
    // the pieces fall.
    for (int i = 0; i < n; i++) out += pieces[rnd.pick((int)(sizeof pieces / sizeof pieces[0]))];
    return out;
}

// Annotations belong to the value written next, so put_value calls this before it writes anything
// else. A failed ASSERT returns from this helper alone; the caller carries on.
void put_annotations(ION_WRITER *w, Random &rnd)
{
    // One draw in six gives one or two annotations, the other five give none. The same word may be
    // drawn twice for one value.
    int n = rnd.pick(6) == 0 ? 1 + rnd.pick(2) : 0;
    for (int i = 0; i < n; i++) {
        ION_STRING a = S(kWords[rnd.pick(kWordCount)]);
        ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
    }
}

void put_timestamp(ION_WRITER *w, Random &rnd)
{
    ION_TIMESTAMP ts;
    // Days stop at 28, so that any month and year drawn with them form a real date, February
    // included.
    int year = 1 + rnd.pick(9999), month = 1 + rnd.pick(12), day = 1 + rnd.pick(28);
    int hours = rnd.pick(24), minutes = rnd.pick(60), seconds = rnd.pick(60);
    switch (rnd.pick(6)) {
    case 0: ASSERT_EQ(ion_timestamp_init_year(&ts, year), 0); break;
    case 1: ASSERT_EQ(ion_timestamp_init_month(&ts, year, month), 0); break;
    case 2: ASSERT_EQ(ion_timestamp_init_day(&ts, year, month, day), 0); break;
    case 3: ASSERT_EQ(ion_timestamp_init_minute(&ts, year, month, day, hours, minutes), 0); break;
    case 4: ASSERT_EQ(ion_timestamp_init_second(&ts, year, month, day, hours, minutes, seconds), 0); break;
    // A fraction of 1 to 9 digits, such as 0.250 or 0.000. Trailing zeros are part of the
    // precision and have to survive the trip through text.
    default: {
        std::string frac = "0.";
        int digits = 1 + rnd.pick(9);
        for (int i = 0; i < digits; i++) frac += (char)('0' + rnd.pick(10));
        decQuad f = dec(frac.c_str());
        ASSERT_EQ(ion_timestamp_init_fraction(&ts, year, month, day, hours, minutes, seconds, &f), 0);
        break;
    }
    }
    // The offset belongs to a time of day, so the precision is read back from the timestamp to
    // decide whether one may be set. Two in three of those timestamps then get an offset, and the
    // rest keep an unknown one.
    int precision = 0;
    ASSERT_EQ(ion_timestamp_get_precision(&ts, &precision), 0);
    if (precision >= ION_TS_MIN && rnd.pick(3)) {
        // The range is -1439 to 1439 minutes, which is 23:59 either way: a draw of 0 gives -1439
        // and a draw of 2878 gives 1439.
        ASSERT_EQ(ion_timestamp_set_local_offset(&ts, rnd.pick(2879) - 1439), 0);
    }
    ASSERT_EQ(ion_writer_write_timestamp(w, &ts), 0);
}

void put_decimal(ION_WRITER *w, Random &rnd)
{
    std::string text = rnd.pick(2) ? "-" : "";
    // A decQuad holds 34 significant digits, so none of these coefficients is rounded on parsing.
    // Leading zeros and a negative zero such as -00E5 can come up too.
    int digits = 1 + rnd.pick(34);
    for (int i = 0; i < digits; i++) text += (char)('0' + rnd.pick(10));
    // Exponents run from -100 to 99, far inside the range of decQuad, so the parsed exponent is
    // the one drawn.
    text += "E" + std::to_string(rnd.pick(200) - 100);
    decQuad d = dec(text.c_str());
    ASSERT_EQ(ion_writer_write_decimal(w, &d), 0);
}

void put_double(ION_WRITER *w, Random &rnd)
{
    double d = 0;
    switch (rnd.pick(6)) {
    case 0: d = std::numeric_limits<double>::infinity() * (rnd.pick(2) ? 1 : -1); break;
    case 1: d = rnd.pick(2) ? 0.0 : -0.0; break;
    // Eighths are exact in binary, which gives short decimal texts such as 12.375.
    case 2: d = (double)rnd.pick(1000000) / 8.0; break;
    default: {
        uint64_t bits = rnd.next();
        std::memcpy(&d, &bits, sizeof d);
        // Text spells each NaN as nan and carries no payload bits, so a random NaN pattern could
        // not come back byte for byte. It is replaced by an ordinary number.
        if (std::isnan(d)) d = 3.14159265;
        break;
    }
    }
    ASSERT_EQ(ion_writer_write_double(w, d), 0);
}

void put_int(ION_WRITER *w, Random &rnd)
{
    switch (rnd.pick(4)) {
    case 0: ASSERT_EQ(ion_writer_write_int64(w, rnd.pick(2) ? INT64_MAX : INT64_MIN), 0); break;
    case 1: {
        std::string text = rnd.pick(2) ? "-" : "";
        text += (char)('1' + rnd.pick(9));
        // With the leading digit this makes 19 to 48 digits, so the numbers lie on both sides of
        // the 64-bit limit. The leading digit is 1 to 9, which keeps the length real.
        int digits = 18 + rnd.pick(30);
        for (int i = 0; i < digits; i++) text += (char)('0' + rnd.pick(10));
        ION_INT *big = nullptr;
        ASSERT_EQ(ion_int_alloc(nullptr, &big), 0);
        ASSERT_EQ(ion_int_from_chars(big, text.data(), (SIZE)text.size()), 0);
        ASSERT_EQ(ion_writer_write_ion_int(w, big), 0);
        ion_int_free(big);
        break;
    }
    // Shifting by 0 to 63 bits varies the magnitude, and with it the length in binary: a shift of
    // 60 leaves just 0 to 15.
    default: ASSERT_EQ(ion_writer_write_int64(w, (int64_t)(rnd.next() >> rnd.pick(64)) * (rnd.pick(2) ? 1 : -1)), 0);
    }
}

void put_lob(ION_WRITER *w, Random &rnd, ION_TYPE type)
{
    std::vector<BYTE> bytes((size_t)rnd.pick(40));
    for (BYTE &b : bytes) b = (BYTE)rnd.next();
    // An empty vector may have a null data pointer, and a null pointer makes the writer put a null
    // lob. Starting and finishing a lob with nothing appended keeps it empty but not null.
    if (bytes.empty()) {
        ASSERT_EQ(ion_writer_start_lob(w, type), 0);
        ASSERT_EQ(ion_writer_finish_lob(w), 0);
    } else if (type == tid_CLOB) {
        ASSERT_EQ(ion_writer_write_clob(w, bytes.data(), (SIZE)bytes.size()), 0);
    } else {
        ASSERT_EQ(ion_writer_write_blob(w, bytes.data(), (SIZE)bytes.size()), 0);
    }
}

// Writes one value of a random kind and calls itself for the children of containers. Inside a
// struct the caller must already have written the field name.
void put_value(ION_WRITER *w, Random &rnd, int depth)
{
    put_annotations(w, rnd);
    static const ION_TYPE kNullTypes[] = {tid_NULL, tid_BOOL, tid_INT, tid_FLOAT, tid_DECIMAL, tid_TIMESTAMP,
                                          tid_SYMBOL, tid_STRING, tid_CLOB, tid_BLOB, tid_LIST, tid_SEXP, tid_STRUCT};
    // Kinds 11 to 13 are the containers. They can be drawn at depths 0 to 3, so at most four
    // containers are nested and the recursion ends.
    int kind = rnd.pick(depth < 4 ? 14 : 11);
    switch (kind) {
    case 0: ASSERT_EQ(ion_writer_write_typed_null(w, kNullTypes[rnd.pick(13)]), 0); break;
    case 1: ASSERT_EQ(ion_writer_write_bool(w, rnd.pick(2)), 0); break;
    case 2: put_int(w, rnd); break;
    case 3: put_double(w, rnd); break;
    case 4: put_decimal(w, rnd); break;
    case 5: put_timestamp(w, rnd); break;
    case 6: {
        ION_STRING s = S(kWords[rnd.pick(kWordCount)]);
        ASSERT_EQ(ion_writer_write_symbol(w, &s), 0);
        break;
    }
    case 7:
    case 8: {
        std::string text = random_text(rnd);
        ION_STRING s = S(text);
        ASSERT_EQ(ion_writer_write_string(w, &s), 0);
        break;
    }
    case 9: put_lob(w, rnd, tid_CLOB); break;
    case 10: put_lob(w, rnd, tid_BLOB); break;
    default: {
        // Kind 11 is a list, 12 an s-expression and 13 a struct. With n = 0 the container stays
        // empty, and a struct may repeat a field name.
        const ION_TYPE type = kind == 11 ? tid_LIST : kind == 12 ? tid_SEXP : tid_STRUCT;
        ASSERT_EQ(ion_writer_start_container(w, type), 0);
        int n = rnd.pick(6);
        for (int i = 0; i < n; i++) {
            if (type == tid_STRUCT) {
                ION_STRING name = S(kWords[rnd.pick(kWordCount)]);
                ASSERT_EQ(ion_writer_write_field_name(w, &name), 0);
            }
            put_value(w, rnd, depth + 1);
        }
        ASSERT_EQ(ion_writer_finish_container(w), 0);
        break;
    }
    }
}

// The document depends on the seed and the number of values alone, so a failing seed named in a
// trace can be generated again.
Bytes generate(uint64_t seed, int values)
{
    Random rnd(seed);
    return written(binary_options(), [&](ION_WRITER *w) {
        for (int i = 0; i < values; i++) put_value(w, rnd, 0);
    });
}

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The first difference of two byte strings, for failure messages.
std::string first_difference(const Bytes &a, const Bytes &b)
{
    // When one string is a prefix of the other, i stops at the shorter length.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    // Guards the unsigned subtraction: for i = 10 the window starts at 0 instead of wrapping
    // round. For i = 30 it covers bytes 6 to 53.
    size_t from = i > 24 ? i - 24 : 0;
    auto window = [&](const Bytes &x) {
        return text_of(Bytes(x.begin() + (long)std::min(from, x.size()), x.begin() + (long)std::min(i + 24, x.size())));
    };
    return "at " + std::to_string(i) + ": [" + window(a) + "] vs [" + window(b) + "]";
}

TEST(TextRoundTrip, BinaryToTextToBinaryIsByteIdentical)
{
    size_t text_bytes = 0;
    for (uint64_t seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(seed);
        Bytes original = generate(seed, 60);
        // The Ion binary version marker takes 4 bytes, so a larger size proves that values follow
        // it.
        ASSERT_GT(original.size(), 4u);
        Bytes text = copied(original, text_options());
        ASSERT_FALSE(text.empty());
        text_bytes += text.size();
        Bytes again = copied(text, binary_options());
        EXPECT_TRUE(again == original) << first_difference(original, again);
    }
    EXPECT_GT(text_bytes, 60000u);   // the documents are not trivially small
}

TEST(TextRoundTrip, PrettyTextAndTextReadInChunksGiveTheSameBinary)
{
    for (uint64_t seed = 100; seed <= 110; seed++) {
        SCOPED_TRACE(seed);
        Bytes original = generate(seed, 40);
        Bytes pretty = copied(original, text_options(true));
        EXPECT_TRUE(copied(pretty, binary_options()) == original);
        Bytes compact = copied(original, text_options());
        // Chunks of 7 bytes, and then of 1, make tokens, escapes and multi-byte characters run
        // across chunk ends.
        EXPECT_TRUE(copied(compact, binary_options(), 7) == original);
        EXPECT_TRUE(copied(compact, binary_options(), 1) == original);
    }
}

TEST(TextRoundTrip, TextToBinaryToTextIsStableAfterOnePass)
{
    for (uint64_t seed = 200; seed <= 230; seed++) {
        SCOPED_TRACE(seed);
        Bytes first = copied(generate(seed, 60), text_options());
        Bytes second = copied(copied(first, binary_options()), text_options());
        Bytes third = copied(copied(second, binary_options()), text_options());
        EXPECT_TRUE(second == third) << first_difference(second, third);
        // Stronger than the line above: text from this writer is already settled, so even the
        // first pass changes nothing.
        EXPECT_TRUE(first == second) << first_difference(first, second);
    }
}

TEST(TextRoundTrip, HandWrittenTextSettlesAfterOnePass)
{
    // Uses spellings that the writer itself does not produce: comments, hex integers, a trailing
    // comma, joined long strings and spaces in lobs. The system symbols take ids 1 to 9, so $10 is
    // sym and $11 is other.
    const std::string good =
        "/* a comment */ $ion_1_0\n"
        "$ion_symbol_table::{symbols:[\"sym\", \"other\"]}\n"
        "$10 $11 'a b'::sym // line comment\n"
        "{ a : 1, 'b c' : [ 0x1F, -0x10, 1.50, 1.5d0, 15e-1, +inf, null.blob,\n"
        "  '''long''' '''string''', {{ \"clob\\xff\" }}, {{ AQID }} ], } (a + -b) "
        "2007-02-23T12:14:33.079-08:00 2007T 2007-02T 2007-02-23 \"\\u00e9\\U0001F600\"";
    Bytes once = copied(bytes_of(good), text_options());
    // The marker and symbol table are used up and leave no text. 0x1F becomes 31, 1.5d0 becomes
    // 1.5 and 15e-1 becomes 1.5e+0. Newlines separate top-level values up to the first container,
    // and spaces after it.
    EXPECT_EQ(text_of(once),
              "sym\nother\n'a b'::sym\n{a:1,'b c':[31,-16,1.50,1.5,1.5e+0,+inf,null.blob,\"longstring\","
              "{{\"clob\\xFF\"}},{{AQID}}]} (a '+' '-' b) 2007-02-23T12:14:33.079-08:00 2007T 2007-02T "
              "2007-02-23 \"\xC3\xA9\xF0\x9F\x98\x80\"");
    Bytes twice = copied(copied(once, binary_options()), text_options());
    EXPECT_EQ(text_of(twice), text_of(once));
}

}  // namespace
