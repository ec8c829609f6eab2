// Text reader: walking, separators, annotations, system values, scalar reads,
// strings and lobs in pieces, positions, symbol tables and hostile input.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_catalog.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_reader_text.h"
#include "ion_symbol_table.h"
#include "ion_test_support.h"
#include "ion_timestamp.h"
#include "ion_writer.h"

namespace {

using namespace iontest;

// A text reader over a copy of the text.
struct Reader {
    // The open call gets a pointer into this string, so the string has to stay unchanged while r
    // is open. Members are destroyed after the destructor's body has closed r, which keeps the
    // bytes alive long enough.
    std::string text;
    ChunkSource chunks;
    ION_READER *r = nullptr;
    explicit Reader(std::string t, ION_READER_OPTIONS *options = nullptr, size_t chunk = 0) : text(std::move(t))
    {
        // A chunk of 0 opens the reader straight over the bytes. With another size the text is
        // copied into chunks and reaches the reader through the handler, piece by piece, so the
        // same test can check tokens that are cut between two reads.
        if (chunk) {
            chunks.data.assign(text.begin(), text.end());
            chunks.chunk = chunk;
            EXPECT_EQ(ion_reader_open_stream(&r, &chunks, ChunkSource::handler, options), 0);
        } else {
            EXPECT_EQ(ion_reader_open_bytes(&r, (BYTE *)text.data(), (SIZE)text.size(), options), 0);
        }
        // The open calls don't ask for a type, so this check shows that the text was recognised as
        // text. The test on r keeps a failed open from being followed by a null dereference.
        if (r) {
            EXPECT_EQ(r->type, ion_type_text_reader);
        }
    }
    ~Reader()
    {
        if (r) {
            EXPECT_EQ(ion_reader_close(r), 0);
        }
    }
    ION_TYPE next()
    {
        // For steps that must succeed: an error is recorded, but the caller still gets a type and
        // goes on. Tests that expect an error call ion_reader_next themselves. ASSERT can't be
        // used here, as it returns without a value.
        ION_TYPE t = tid_none;
        EXPECT_EQ(ion_reader_next(r, &t), 0);
        return t;
    }
    ION_TEXT_READER *state() { return (ION_TEXT_READER *)r->typed_reader.text; }
};

// Turns the type that ion_reader_read_null reports back into Ion's spelling of the null, so a dump
// tells null.int from null.string. A type outside the list gives ?, which matches no expected
// dump.
const char *null_name(ION_TYPE t)
{
    switch (t) {
    case tid_NULL: return "null";
    case tid_BOOL: return "null.bool";
    case tid_INT: return "null.int";
    case tid_FLOAT: return "null.float";
    case tid_DECIMAL: return "null.decimal";
    case tid_TIMESTAMP: return "null.timestamp";
    case tid_SYMBOL: return "null.symbol";
    case tid_STRING: return "null.string";
    case tid_CLOB: return "null.clob";
    case tid_BLOB: return "null.blob";
    case tid_LIST: return "null.list";
    case tid_SEXP: return "null.sexp";
    case tid_STRUCT: return "null.struct";
    default: return "?";
    }
}

// Appends one non-null scalar to out, with t being the type ion_reader_next has just given.
// Prefixes such as f: and d: keep kinds apart that could print alike: 1.5e3 gives f:1500 and 1d3
// gives d:1E+3. Containers end in IERR_INVALID_STATE, and on an error out stays as it was.
iERR dump_scalar(ION_READER *r, ION_TYPE t, std::string *out)
{
    switch (t) {
    case tid_BOOL: {
        BOOL b = FALSE;
        iERR err = ion_reader_read_bool(r, &b);
        if (err) return err;
        *out += b ? "true" : "false";
        return 0;
    }
    case tid_INT: {
        int64_t v = 0;
        iERR err = ion_reader_read_int64(r, &v);
        // An overflow leaves the value in place, so it can be read again as an ION_INT.
        // 9223372036854775808, one more than an int64_t holds, comes out as
        // big:9223372036854775808, and the prefix shows which way was taken.
        if (err == IERR_NUMERIC_OVERFLOW) {
            ION_INT *big = nullptr;
            if ((err = ion_int_alloc(nullptr, &big)) != 0) return err;
            err = ion_reader_read_ion_int(r, big);
            char text[200] = {0};
            SIZE written = 0;
            if (!err) err = ion_int_to_char(big, text, sizeof text, &written);
            // big is freed before err is looked at, so a failed read or conversion doesn't leak
            // it.
            ion_int_free(big);
            if (err) return err;
            *out += "big:" + std::string(text, (size_t)written);
            return 0;
        }
        if (err) return err;
        *out += std::to_string(v);
        return 0;
    }
    case tid_FLOAT: {
        double d = 0;
        iERR err = ion_reader_read_double(r, &d);
        if (err) return err;
        char buf[64];
        // std::to_chars gives the shortest digits that read back to the same double and ignores
        // the locale. The locale test depends on that, as its dump is made while a German locale
        // is set.
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        *out += "f:" + std::string(buf, res.ptr);
        return 0;
    }
    case tid_DECIMAL: {
        decQuad d;
        iERR err = ion_reader_read_decimal(r, &d);
        if (err) return err;
        // The decimal's own exponent survives this conversion, so 1.50 keeps its last zero and
        // -0d+0 its sign, and the dump can tell them from 1.5 and 0.
        char buf[DECQUAD_String];
        *out += std::string("d:") + decQuadToString(&d, buf);
        return 0;
    }
    case tid_TIMESTAMP: {
        ION_TIMESTAMP ts;
        iERR err = ion_reader_read_timestamp(r, &ts);
        if (err) return err;
        char buf[ION_TIMESTAMP_STRING_LENGTH];
        SIZE len = 0;
        decContext ctx;
        decContextDefault(&ctx, DEC_INIT_DECQUAD);
        if ((err = ion_timestamp_to_string(&ts, buf, sizeof buf, &len, &ctx)) != 0) return err;
        *out += "ts:" + std::string(buf, (size_t)len);
        return 0;
    }
    case tid_SYMBOL:
    case tid_STRING: {
        ION_STRING s = ION_STRING_INIT;
        iERR err = ion_reader_read_string(r, &s);
        if (err) return err;
        *out += t == tid_SYMBOL ? "'" + str(s) + "'" : "\"" + str(s) + "\"";
        return 0;
    }
    case tid_CLOB:
    case tid_BLOB: {
        SIZE size = 0;
        iERR err = ion_reader_get_lob_size(r, &size);
        if (err) return err;
        // One byte more than needed: for an empty lob the vector would otherwise have no storage
        // and data() could be null. The size passed to the read is still the real one.
        std::vector<BYTE> bytes((size_t)size + 1);
        SIZE got = 0;
        if ((err = ion_reader_read_lob_bytes(r, bytes.data(), size, &got)) != 0) return err;
        *out += (t == tid_CLOB ? "clob<" : "blob<") + dump(Bytes(bytes.data(), bytes.data() + got)) + ">";
        return 0;
    }
    default:
        return IERR_INVALID_STATE;
    }
}

// Every value of the data as text: fields "name:", annotations "a::", containers
// in their own brackets, items separated by blanks.
iERR walk(ION_READER *r, std::string *out)
{
    // The open containers are kept here as the brackets that close them, not in nested calls, so
    // nesting costs heap and not call stack. The size of this list is also the current depth.
    std::vector<char> closers;
    out->clear();
    for (;;) {
        ION_TYPE t = tid_none;
        iERR err = ion_reader_next(r, &t);
        if (err) return err;
        if (t == tid_EOF) {
            // tid_EOF means the end of the current container. At the top that ends the walk;
            // deeper down the bracket is written and the reader steps out, after which the loop
            // goes on with the parent's next value.
            if (closers.empty()) return 0;
            *out += closers.back();
            closers.pop_back();
            if ((err = ion_reader_step_out(r)) != 0) return err;
            continue;
        }
        // A blank goes between items but not after an opening bracket, so [1,2] is dumped as [1 2]
        // and []() as [] ().
        if (!out->empty() && out->back() != '[' && out->back() != '(' && out->back() != '{') *out += ' ';
        ION_STRING name = ION_STRING_INIT;
        if ((err = ion_reader_get_field_name(r, &name)) != 0) return err;
        // The pointer decides, not the length: it is null outside a struct, while an empty field
        // name has a pointer and length 0, so {'':1} gives {:1}.
        if (name.value) *out += str(name) + ":";
        SIZE count = 0;
        if ((err = ion_reader_get_annotation_count(r, &count)) != 0) return err;
        for (SIZE i = 0; i < count; i++) {
            ION_STRING a = ION_STRING_INIT;
            if ((err = ion_reader_get_annotation(r, i, &a)) != 0) return err;
            *out += str(a) + "::";
        }
        BOOL is_null = FALSE;
        // Nulls are handled before containers, as null.struct has a container type too but nothing
        // to step into.
        if ((err = ion_reader_is_null(r, &is_null)) != 0) return err;
        if (is_null) {
            ION_TYPE nt = tid_none;
            if ((err = ion_reader_read_null(r, &nt)) != 0) return err;
            *out += null_name(nt);
            continue;
        }
        if (t == tid_LIST || t == tid_SEXP || t == tid_STRUCT) {
            *out += t == tid_LIST ? '[' : t == tid_SEXP ? '(' : '{';
            closers.push_back(t == tid_LIST ? ']' : t == tid_SEXP ? ')' : '}');
            if ((err = ion_reader_step_in(r)) != 0) return err;
            continue;
        }
        if ((err = dump_scalar(r, t, out)) != 0) return err;
    }
}

// One text with the result of walking it. dump is compared only when err is 0, so the failing rows
// leave it null.
struct WalkCase {
    const char *text;
    iERR err;
    const char *dump;
};

const WalkCase kWalkCases[] = {
    // structure
    {"1 2 3", 0, "1 2 3"},
    {"", 0, ""},
    {"[1,2]", 0, "[1 2]"},
    {"[1 2]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"(1 2)", 0, "(1 2)"},
    {"[1,2,]", 0, "[1 2]"},
    {"{a:1,}", 0, "{a:1}"},
    {"[1,,2]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"[,]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"[]()", 0, "[] ()"},
    {"{}", 0, "{}"},
    {"{a:1 b:2}", IERR_UNEXPECTED_TOKEN, nullptr},
    {"{a 1}", IERR_FIELD_NAME_EXPECTED, nullptr},
    {"{1:1}", IERR_FIELD_NAME_EXPECTED, nullptr},
    {"{a:}", IERR_UNEXPECTED_TOKEN, nullptr},
    {"[1)", IERR_UNEXPECTED_TOKEN, nullptr},
    {"(]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"1,2", IERR_UNEXPECTED_TOKEN, nullptr},
    {"[1", IERR_UNEXPECTED_EOF, nullptr},
    {"{a:1", IERR_UNEXPECTED_EOF, nullptr},
    {"{a", IERR_UNEXPECTED_EOF, nullptr},
    {"(a+b)", 0, "('a' '+' 'b')"},
    {"(a + b)", 0, "('a' '+' 'b')"},
    {"[a + b]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"[a, +]", 0, "['a' '+']"},
    {"(1 {{AQ==}})", 0, "(1 blob<01>)"},
    {"[1, {{AQ==}}]", 0, "[1 blob<01>]"},
    {"{'a b':[1,{c:(d)}],\"e\":'''f'''}", 0, "{a b:[1 {c:('d')}] e:\"f\"}"},
    {"{'':1}", 0, "{:1}"},
    {"''", IERR_INVALID_SYMBOL, nullptr},
    {"[a:1]", IERR_UNEXPECTED_TOKEN, nullptr},
    // annotations and system values
    {"a::b::5", 0, "a::b::5"},
    {"a :: 'b c' :: [x::1]", 0, "a::b c::[x::1]"},
    {"''::1", 0, "::1"},
    {"a::", IERR_UNEXPECTED_EOF, nullptr},
    {"[a::]", IERR_UNEXPECTED_TOKEN, nullptr},
    {"$ion_1_0 1", 0, "1"},
    {"x::$ion_1_0", 0, "x::'$ion_1_0'"},
    {"'$ion_1_0'", 0, "'$ion_1_0'"},
    {"[$ion_1_0]", 0, "['$ion_1_0']"},
    {"$ion_symbol_table::{symbols:[\"x\"]} $10", 0, "'x'"},
    {"[$ion_symbol_table::{symbols:[\"x\"]}]", 0, "[$ion_symbol_table::{symbols:[\"x\"]}]"},
    // values
    {"-0x10 0x1F -0x1F 0", 0, "-16 31 -31 0"},
    {"9223372036854775807 -9223372036854775808", 0, "9223372036854775807 -9223372036854775808"},
    {"9223372036854775808", 0, "big:9223372036854775808"},
    {"0x10000000000000000", 0, "big:18446744073709551616"},
    {"-inf +inf 1.5e3 -0e0 1e400 -1e400 1e-400", 0, "f:-inf f:inf f:1500 f:-0 f:inf f:-inf f:0"},
    {"0.5 1d3 -0d+0 1.50 1.", 0, "d:0.5 d:1E+3 d:-0 d:1.50 d:1"},
    {"1d99999", IERR_NUMERIC_OVERFLOW, nullptr},
    {"2007T 2007-02T 2007-01-01 2007-02-23T12:14:33.079-08:00", 0,
     "ts:2007T ts:2007-02T ts:2007-01-01 ts:2007-02-23T12:14:33.079-08:00"},
    {"2007-02-30", IERR_INVALID_TIMESTAMP, nullptr},
    {"2007-01-01T10:00z", IERR_INVALID_TIMESTAMP, nullptr},
    {"true false null null.bool null.int null.struct", 0,
     "true false null null.bool null.int null.struct"},
    {"nullx null.foo", IERR_INVALID_VALUE_START, nullptr},
    {"\"a\\u00e9\" 'q'", 0, "\"a\xC3\xA9\" 'q'"},
    {"{{\"\\xff\"}} {{AQID}}", 0, "clob<FF> blob<01 02 03>"},
    {"/* open", IERR_UNEXPECTED_EOF, nullptr},
    {"\"\\uDC00\"", IERR_INVALID_UTF8_TEXT, nullptr},
    {"\"\xC3\x28\"", IERR_INVALID_UTF8_TEXT, nullptr},
};

void run_walk_cases(size_t chunk)
{
    for (const WalkCase &c : kWalkCases) {
        SCOPED_TRACE(c.text);
        Reader rd(c.text, nullptr, chunk);
        std::string out;
        EXPECT_EQ(walk(rd.r, &out), c.err);
        if (!c.err) {
            EXPECT_EQ(out, c.dump);
        }
    }
}

TEST(TextReaderWalk, TableOverABuffer) { run_walk_cases(0); }

TEST(TextReaderWalk, TableOverAStreamOneAndThreeBytesAtATime)
{
    // One byte at a time puts a read boundary inside each multi-byte token, such as ::, ''' or an
    // escape; three at a time shifts the boundaries.
    run_walk_cases(1);
    run_walk_cases(3);
}

// ---------------------------------------------------------------- structure

TEST(TextReaderStructure, ThreeIntsThenEofAgainAndAgain)
{
    Reader rd("1 2 3");
    for (int want = 1; want <= 3; want++) {
        ASSERT_EQ(rd.next(), tid_INT);
        int v = 0;
        ASSERT_EQ(ion_reader_read_int(rd.r, &v), 0);
        EXPECT_EQ(v, want);
    }
    EXPECT_EQ(rd.next(), tid_EOF);
    EXPECT_EQ(rd.next(), tid_EOF);
    ION_TYPE t = tid_none;
    EXPECT_EQ(ion_reader_get_type(rd.r, &t), 0);
    EXPECT_EQ(t, tid_EOF);
}

TEST(TextReaderStructure, EarlyStepOutSkipsTheRest)
{
    // The ] inside the string tells whether skipping understands strings: a search for brackets
    // alone would end the inner list there and bring the reader back at the wrong place.
    Reader rd("[1,2] [3, [4, \"]\"], 5] {a:1,b:2} 6");
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(ion_reader_step_out(rd.r), 0);
    SIZE depth = -1;
    EXPECT_EQ(ion_reader_get_depth(rd.r, &depth), 0);
    EXPECT_EQ(depth, 0);

    // out of a container whose current value is an unentered list, then a string
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_out(rd.r), 0);

    // an unentered struct is skipped whole
    ASSERT_EQ(rd.next(), tid_STRUCT);
    ASSERT_EQ(rd.next(), tid_INT);
    int v = 0;
    ASSERT_EQ(ion_reader_read_int(rd.r, &v), 0);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(rd.next(), tid_EOF);
}

TEST(TextReaderStructure, SteppingOutOfSeveralLevelsAtOnce)
{
    // After 1 and an unread "x", the three step-outs leave behind first the end of the innermost
    // list, then the 2 and its bracket, then the 3 and its bracket, so the next value is 4.
    Reader rd("[[[1, \"x\"], 2], 3] 4");
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(rd.next(), tid_LIST);
        ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    }
    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(rd.next(), tid_STRING);   // left in the stream
    for (int i = 0; i < 3; i++) ASSERT_EQ(ion_reader_step_out(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_INT);
    int v = 0;
    ASSERT_EQ(ion_reader_read_int(rd.r, &v), 0);
    EXPECT_EQ(v, 4);
}

TEST(TextReaderStructure, StateErrors)
{
    Reader rd("5 [1]");
    ION_TYPE t = tid_none;
    EXPECT_EQ(ion_reader_get_type(rd.r, &t), IERR_INVALID_STATE);   // before the first value
    EXPECT_EQ(ion_reader_step_out(rd.r), IERR_STEP_OUT_AT_TOP);
    ASSERT_EQ(rd.next(), tid_INT);
    EXPECT_EQ(ion_reader_step_in(rd.r), IERR_INVALID_STATE);
    double d = 0;
    EXPECT_EQ(ion_reader_read_double(rd.r, &d), IERR_INVALID_STATE);
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_INVALID_STATE);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), 0);   // the failed reads left it readable
    EXPECT_EQ(v, 5);
    ASSERT_EQ(rd.next(), tid_LIST);
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), IERR_INVALID_STATE);
}

TEST(TextReaderStructure, AfterAnErrorTheReaderStops)
{
    Reader rd("[1 2] 3");
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_INT);
    ION_TYPE t = tid_none;
    // The list lacks a comma, so the step after 1 fails on the 2. From then on the reader answers
    // IERR_INVALID_STATE and doesn't try to go on with the 3 behind the list.
    EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_UNEXPECTED_TOKEN);
    EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_INVALID_STATE);
    EXPECT_EQ(ion_reader_get_type(rd.r, &t), IERR_INVALID_STATE);
}

TEST(TextReaderStructure, DeepNestingGrowsOnTheHeap)
{
    // Deep enough that a reader using one call per level would likely run out of stack. The three
    // blocks cover stepping into unclosed lists, going down and back up through closed ones, and
    // skipping an unclosed list from outside.
    const int depth = 200000;
    ION_READER_OPTIONS options{};
    options.max_container_depth = 2;   // kept, never enforced
    {
        Reader rd(std::string(depth, '['), &options);
        for (int i = 0; i < depth; i++) {
            ASSERT_EQ(rd.next(), tid_LIST);
            ASSERT_EQ(ion_reader_step_in(rd.r), 0);
        }
        SIZE got = 0;
        EXPECT_EQ(ion_reader_get_depth(rd.r, &got), 0);
        EXPECT_EQ(got, depth);
        ION_TYPE t = tid_none;
        EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_UNEXPECTED_EOF);
    }
    {
        Reader rd(std::string(depth, '[') + std::string(depth, ']') + " 9");
        for (int i = 0; i < depth; i++) {
            ASSERT_EQ(rd.next(), tid_LIST);
            ASSERT_EQ(ion_reader_step_in(rd.r), 0);
        }
        EXPECT_EQ(rd.next(), tid_EOF);
        for (int i = 0; i < depth; i++) ASSERT_EQ(ion_reader_step_out(rd.r), 0);
        EXPECT_EQ(rd.next(), tid_INT);
    }
    {
        Reader rd(std::string(depth, '['));
        ION_TYPE t = tid_none;
        ASSERT_EQ(ion_reader_next(rd.r, &t), 0);
        EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_UNEXPECTED_EOF);   // skipping finds no end
    }
}

// ---------------------------------------------------------------- annotations and fields

TEST(TextReaderAnnotations, QueriesOnAnAnnotatedValue)
{
    Reader rd("a::'b c'::5");
    ASSERT_EQ(rd.next(), tid_INT);
    BOOL has = FALSE;
    EXPECT_EQ(ion_reader_has_any_annotations(rd.r, &has), 0);
    EXPECT_TRUE(has);
    ION_STRING b = S("b c"), z = S("z");
    EXPECT_EQ(ion_reader_has_annotation(rd.r, &b, &has), 0);
    EXPECT_TRUE(has);
    EXPECT_EQ(ion_reader_has_annotation(rd.r, &z, &has), 0);
    EXPECT_FALSE(has);
    ION_STRING all[2];
    SIZE count = 0;
    // Two annotations and room for one: the texts give IERR_BUFFER_TOO_SMALL, while the id call
    // further down gives IERR_INVALID_ARG for the same shortage, so a caller can't test for one
    // code alone.
    EXPECT_EQ(ion_reader_get_annotations(rd.r, all, 1, &count), IERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(ion_reader_get_annotations(rd.r, all, 2, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(str(all[0]), "a");
    EXPECT_EQ(str(all[1]), "b c");
    ION_STRING one = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_get_annotation(rd.r, 2, &one), IERR_INVALID_ARG);
    SID sids[2] = {-1, -1};
    EXPECT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 1, &count), IERR_INVALID_ARG);
    ASSERT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 2, &count), 0);
    EXPECT_EQ(sids[0], 0);   // unknown to the system table
    EXPECT_EQ(sids[1], 0);
}

TEST(TextReaderAnnotations, CountLimitAndTextBuffer)
{
    ION_READER_OPTIONS options{};
    options.max_annotation_count = 1;
    {
        Reader rd("a::b::5", &options);
        ION_TYPE t = tid_none;
        EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_TOO_MANY_ANNOTATIONS);
    }
    {
        Reader rd("a::5", &options);
        EXPECT_EQ(rd.next(), tid_INT);
    }
    ION_READER_OPTIONS small{};
    small.max_annotation_buffered = 4;
    small.max_annotation_count = 2;   // room for 6 bytes with their terminators
    // ab and cd take 3 bytes each with the terminator and fill the 6 exactly, while abcdefg alone
    // needs 8 and is refused although one annotation is within the count.
    Reader rd("ab::cd::5 abcdefg::1", &small);
    EXPECT_EQ(rd.next(), tid_INT);
    ION_TYPE t = tid_none;
    EXPECT_EQ(ion_reader_next(rd.r, &t), IERR_BUFFER_TOO_SMALL);
}

TEST(TextReaderFields, NamesAndIds)
{
    // Names come in four spellings here: bare, quoted symbol, string and long string. The two long
    // pieces '''sym''' and '''bols''' stand side by side and join to symbols, which the system
    // table knows as id 7. Texts it doesn't hold give id 0.
    Reader rd("{name:1, 'x y':2, \"version\":3, '''sym''''''bols''':4, '':5} 6");
    ASSERT_EQ(rd.next(), tid_STRUCT);
    ION_STRING name = ION_STRING_INIT;
    SID sid = -1;
    EXPECT_EQ(ion_reader_get_field_name(rd.r, &name), 0);
    EXPECT_EQ(name.value, nullptr);   // not in a struct
    EXPECT_EQ(ion_reader_get_field_sid(rd.r, &sid), 0);
    EXPECT_EQ(sid, 0);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    struct Want {
        const char *name;
        SID sid;
    } want[] = {{"name", 4}, {"x y", 0}, {"version", 5}, {"symbols", 7}, {"", 0}};
    for (const Want &w : want) {
        ASSERT_EQ(rd.next(), tid_INT);
        ASSERT_EQ(ion_reader_get_field_name(rd.r, &name), 0);
        ASSERT_NE(name.value, nullptr);
        EXPECT_EQ(str(name), w.name);
        ASSERT_EQ(ion_reader_get_field_sid(rd.r, &sid), 0);
        EXPECT_EQ(sid, w.sid);
    }
    EXPECT_EQ(rd.next(), tid_EOF);
    ASSERT_EQ(ion_reader_step_out(rd.r), 0);
    EXPECT_EQ(rd.next(), tid_INT);
}

// Only an unquoted $<digits> is a symbol id; quoted, or as a string field name, it is a text
// like any other, also when the local table holds a text of that form.
TEST(TextReaderFields, OnlyAnUnquotedDollarDigitsIsAnId)
{
    // The table gives the text $1 the id 10, which makes the forms differ. Unquoted $1 is id 1 and
    // reads $ion; '$1' is the text and has id 10; $10 is that id and reads $1; '$10' is a text the
    // table doesn't hold, so its id is 0. The struct and the annotations repeat this with $4,
    // whose text is name.
    Reader rd("$ion_symbol_table::{symbols:[\"$1\"]} $1 '$1' $10 '$10' {'$4':1, $4:2, \"$4\":3} '$4'::$4::x");
    const struct {
        const char *text;
        SID sid;
    } values[] = {{"$ion", 1}, {"$1", 10}, {"$1", 10}, {"$10", 0}};
    for (const auto &v : values) {
        SCOPED_TRACE(v.text);
        ASSERT_EQ(rd.next(), tid_SYMBOL);
        ION_STRING text = ION_STRING_INIT;
        SID sid = -1;
        ASSERT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
        EXPECT_EQ(sid, v.sid);
        ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
        EXPECT_EQ(str(text), v.text);
    }
    ASSERT_EQ(rd.next(), tid_STRUCT);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    const struct {
        const char *name;
        SID sid;
    } fields[] = {{"$4", 0}, {"name", 4}, {"$4", 0}};
    for (const auto &f : fields) {
        ASSERT_EQ(rd.next(), tid_INT);
        ION_STRING name = ION_STRING_INIT;
        SID sid = -1;
        ASSERT_EQ(ion_reader_get_field_name(rd.r, &name), 0);
        EXPECT_EQ(str(name), f.name);
        ASSERT_EQ(ion_reader_get_field_sid(rd.r, &sid), 0);
        EXPECT_EQ(sid, f.sid);
    }
    ASSERT_EQ(ion_reader_step_out(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_STRING a[2];
    SIZE count = 0;
    ASSERT_EQ(ion_reader_get_annotations(rd.r, a, 2, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(str(a[0]), "$4");
    EXPECT_EQ(str(a[1]), "name");
    SID sids[2] = {-1, -1};
    ASSERT_EQ(ion_reader_get_annotation_sids(rd.r, sids, 2, &count), 0);
    EXPECT_EQ(sids[0], 0);
    EXPECT_EQ(sids[1], 4);
    BOOL found = FALSE;
    ION_STRING name = S("name");
    ASSERT_EQ(ion_reader_has_annotation(rd.r, &name, &found), 0);
    EXPECT_TRUE(found);
}

// $3 is $ion_symbol_table: a top-level struct annotated with it is a local table too.
TEST(TextReaderSymbols, TableAnnotatedById)
{
    Reader rd("$3::{symbols:[\"x\"]} $10");
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_STRING text = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
    EXPECT_EQ(str(text), "x");
}

// ---------------------------------------------------------------- symbol tables

TEST(TextReaderSymbols, LocalTableIsAppliedNotReturned)
{
    // x and y get 10 and 11, so $11 reads y. The last x comes after the version marker and has no
    // id any more, although the same word gave 10 at the start.
    Reader rd("$ion_symbol_table::{symbols:[\"x\", \"y\"]} x $11 $ion_1_0 x");
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_SYMBOL_TABLE *table = nullptr;
    ASSERT_EQ(ion_reader_get_symbol_table(rd.r, &table), 0);
    ION_STRING x = S("x");
    SID sid = 0;
    ASSERT_EQ(ion_symbol_table_find_by_name(table, &x, &sid), 0);
    EXPECT_EQ(sid, 10);
    ASSERT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
    EXPECT_EQ(sid, 10);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_STRING text = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
    EXPECT_EQ(str(text), "y");

    // the version marker brings back the system table
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ASSERT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
    EXPECT_EQ(sid, 0);
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ASSERT_EQ(ion_reader_get_symbol_table(rd.r, &table), 0);
    // Compared by address: after the marker the reader hands out the very system table that the
    // library call returns, not an equal one.
    EXPECT_EQ(table, system);
}

TEST(TextReaderSymbols, ReturnSystemValuesGivesTheTableAsAValue)
{
    ION_READER_OPTIONS options{};
    // With this option the table isn't hidden: its struct comes back as a value with the
    // annotation still on it. Without it the first value seen would be the int.
    options.return_system_values = 1;
    Reader rd("$ion_symbol_table::{symbols:[\"x\"]} 1", &options);
    ASSERT_EQ(rd.next(), tid_STRUCT);
    BOOL has = FALSE;
    ION_STRING annotation = S("$ion_symbol_table");
    EXPECT_EQ(ion_reader_has_annotation(rd.r, &annotation, &has), 0);
    EXPECT_TRUE(has);
    EXPECT_EQ(rd.next(), tid_INT);
}

TEST(TextReaderSymbols, SharedTableGoesToTheCatalog)
{
    // One call to next goes through both tables. No catalog is passed in, so the shared table
    // lands in the one the reader has, where the import finds it by name and version. Its symbols
    // take 10 and 11, so own is 12.
    Reader rd("$ion_shared_symbol_table::{name:\"shared\", version:2, symbols:[\"s1\", \"s2\"]} "
              "$ion_symbol_table::{imports:[{name:\"shared\", version:2, max_id:2}], symbols:[\"own\"]} "
              "own");
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_CATALOG *catalog = nullptr;
    ASSERT_EQ(ion_reader_get_catalog(rd.r, &catalog), 0);
    int32_t count = 0;
    ASSERT_EQ(ion_catalog_get_symbol_table_count(catalog, &count), 0);
    EXPECT_EQ(count, 1);
    SID sid = 0;
    ASSERT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
    EXPECT_EQ(sid, 12);
}

TEST(TextReaderSymbols, BrokenTablesGiveTheLoaderErrors)
{
    struct Case {
        const char *text;
        iERR err;
    } cases[] = {
        {"$ion_symbol_table::{imports:[{name:\"nowhere\", version:1}]} 1", IERR_IMPORT_NOT_FOUND},
        {"$ion_symbol_table::{symbols:[\"a\", \"a\"]} 1", IERR_KEY_ALREADY_EXISTS},
        {"$ion_shared_symbol_table::{symbols:[\"a\"]} 1", IERR_INVALID_SYMBOL_TABLE},
        {"$ion_symbol_table::{symbols:[1 2]} 1", IERR_UNEXPECTED_TOKEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Reader rd(c.text);
        ION_TYPE t = tid_none;
        // Loading happens inside next, so the loader's code comes out of the call that would
        // otherwise have given the 1. In the last row the syntax of the list is broken, and the
        // reader's own code comes through.
        EXPECT_EQ(ion_reader_next(rd.r, &t), c.err);
    }
}

// Texts the tables in force do not hold are not added to them: a later $10 is no
// reference to one of them.
TEST(TextReaderSymbols, ReadingAnUnknownSymbolLeavesTheTableAlone)
{
    // name has an id in the system table, fresh has none. The table is asked for after both, and
    // must be the system table by address each time.
    Reader rd("name fresh fresh $10 {$11:$4::x}");
    ION_SYMBOL_TABLE *system = nullptr, *table = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ION_STRING text = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
    EXPECT_EQ(str(text), "name");
    ASSERT_EQ(ion_reader_get_symbol_table(rd.r, &table), 0);
    EXPECT_EQ(table, system);

    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
    EXPECT_EQ(str(text), "fresh");
    ASSERT_EQ(ion_reader_get_symbol_table(rd.r, &table), 0);
    EXPECT_EQ(table, system);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    SID sid = -1;
    ASSERT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), 0);
    EXPECT_EQ(sid, 0);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ASSERT_EQ(ion_reader_read_string(rd.r, &text), 0);
    EXPECT_EQ(str(text), "$10");   // an id without text

    ASSERT_EQ(rd.next(), tid_STRUCT);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    ASSERT_EQ(ion_reader_get_field_name(rd.r, &text), 0);
    EXPECT_EQ(str(text), "$11");
    ASSERT_EQ(ion_reader_get_annotation(rd.r, 0, &text), 0);
    EXPECT_EQ(str(text), "name");   // $4 has the system table's text
}

// ---------------------------------------------------------------- scalars

TEST(TextReaderValues, IntegersAtTheEdges)
{
    Reader rd("-0x10 2147483648 9223372036854775808 -0x8000000000000000 1000000000000000000");
    ASSERT_EQ(rd.next(), tid_INT);
    int v = 0;
    ASSERT_EQ(ion_reader_read_int(rd.r, &v), 0);
    EXPECT_EQ(v, -16);

    ASSERT_EQ(rd.next(), tid_INT);
    // 2147483648 is one above the largest 32-bit int. The refused read leaves the value there for
    // the 64-bit call that follows.
    EXPECT_EQ(ion_reader_read_int(rd.r, &v), IERR_NUMERIC_OVERFLOW);
    int64_t v64 = 0;
    ASSERT_EQ(ion_reader_checked_call(rd.r, &v64), 0);
    EXPECT_EQ(v64, 2147483648LL);

    ASSERT_EQ(rd.next(), tid_INT);
    EXPECT_EQ(ion_reader_read_int64(rd.r, &v64), IERR_NUMERIC_OVERFLOW);
    // The value is loaded first, then ion_reader_get_loaded_int tells which form it is held in.
    // is_int64 starts as TRUE, so the FALSE expected below must have been stored by the call.
    ASSERT_EQ(ion_reader_load_int_value(rd.r), 0);
    BOOL is_int64 = TRUE;
    ION_INT *big = nullptr;
    ASSERT_EQ(ion_reader_get_loaded_int(rd.r, &is_int64, &v64, &big), 0);
    EXPECT_FALSE(is_int64);
    ASSERT_NE(big, nullptr);
    char text[40] = {0};
    SIZE written = 0;
    ASSERT_EQ(ion_int_to_char(big, text, sizeof text, &written), 0);
    EXPECT_EQ(std::string(text, (size_t)written), "9223372036854775808");

    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(ion_reader_read_int64(rd.r, &v64), 0);
    EXPECT_EQ(v64, INT64_MIN);
    // The held form follows the number of digits, not the value: INT64_MIN was just read as an
    // int64_t, and still the loaded form is an ION_INT. The same goes for the 1 with 18 zeros
    // below, which is well under the limit.
    ASSERT_EQ(ion_reader_load_int_value(rd.r), 0);
    ASSERT_EQ(ion_reader_get_loaded_int(rd.r, &is_int64, &v64, &big), 0);
    EXPECT_FALSE(is_int64);   // 16 hex digits: kept as an ION_INT

    ASSERT_EQ(rd.next(), tid_INT);
    ASSERT_EQ(ion_reader_load_int_value(rd.r), 0);
    ASSERT_EQ(ion_reader_get_loaded_int(rd.r, &is_int64, &v64, &big), 0);
    EXPECT_FALSE(is_int64);   // 19 decimal digits
    ASSERT_EQ(rd.next(), tid_EOF);
}

TEST(TextReaderValues, FloatsAndTheirSpecialValues)
{
    Reader rd("-inf +inf nan 3.14159265e0 1d0 null.float");
    double d = 0;
    ASSERT_EQ(rd.next(), tid_FLOAT);
    ASSERT_EQ(ion_reader_read_double(rd.r, &d), 0);
    EXPECT_TRUE(std::isinf(d) && d < 0);
    ASSERT_EQ(rd.next(), tid_FLOAT);
    ASSERT_EQ(ion_reader_read_double(rd.r, &d), 0);
    EXPECT_TRUE(std::isinf(d) && d > 0);
    ASSERT_EQ(rd.next(), tid_FLOAT);
    ASSERT_EQ(ion_reader_read_double(rd.r, &d), 0);
    uint64_t bits = 0;
    // A nan isn't equal to itself, so the bits are compared. The test also fixes them: the reader
    // has to give this one nan pattern.
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x7FFEFEFEFEFEFEFEull);
    ASSERT_EQ(rd.next(), tid_FLOAT);
    ASSERT_EQ(ion_reader_read_double(rd.r, &d), 0);
    EXPECT_EQ(d, 3.14159265);
    ASSERT_EQ(rd.next(), tid_DECIMAL);
    EXPECT_EQ(ion_reader_read_double(rd.r, &d), IERR_INVALID_STATE);   // no conversion
    ASSERT_EQ(rd.next(), tid_FLOAT);
    EXPECT_EQ(ion_reader_read_double(rd.r, &d), IERR_NULL_VALUE);
    ION_TYPE nt = tid_none;
    EXPECT_EQ(ion_reader_read_null(rd.r, &nt), 0);
    EXPECT_EQ(nt, tid_FLOAT);
}

TEST(TextReaderValues, NumbersIgnoreTheProcessLocale)
{
    const char *old = std::setlocale(LC_ALL, nullptr);
    // Copied, because later setlocale calls may overwrite the string that old points to.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale";
    // Streams follow the C++ locale and functions such as strtod the C one, so both are set.
    // German uses a comma as the decimal point; a parser that followed the locale would stop 2.25
    // after the 2.
    std::locale::global(std::locale(std::setlocale(LC_ALL, nullptr)));
    Reader rd("1.5e3 2.25 0.125d0");
    std::string out;
    iERR err = walk(rd.r, &out);
    std::setlocale(LC_ALL, saved.c_str());
    std::locale::global(std::locale::classic());
    EXPECT_EQ(err, 0);
    EXPECT_EQ(out, "f:1500 d:2.25 d:0.125");
}

TEST(TextReaderValues, NullsOfEveryKindAndTypedReads)
{
    // Each null still has its type from next, and the matching typed read answers IERR_NULL_VALUE
    // instead of giving an empty result. Code that may meet nulls has to check for them or handle
    // that code.
    Reader rd("null.string null.symbol null.blob null.int");
    ION_STRING s = ION_STRING_INIT;
    SIZE n = 0;
    BYTE buf[4];
    ASSERT_EQ(rd.next(), tid_STRING);
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_NULL_VALUE);
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    SID sid = 0;
    EXPECT_EQ(ion_reader_read_symbol_sid(rd.r, &sid), IERR_NULL_VALUE);
    ASSERT_EQ(rd.next(), tid_BLOB);
    EXPECT_EQ(ion_reader_read_lob_bytes(rd.r, buf, 4, &n), IERR_NULL_VALUE);
    ASSERT_EQ(rd.next(), tid_INT);
    BOOL is_null = FALSE;
    EXPECT_EQ(ion_reader_is_null(rd.r, &is_null), 0);
    EXPECT_TRUE(is_null);
    ION_TYPE nt = tid_none;
    EXPECT_EQ(ion_reader_read_null(rd.r, &nt), 0);
    EXPECT_EQ(nt, tid_INT);
    ASSERT_EQ(rd.next(), tid_EOF);
    Reader one("1");
    ASSERT_EQ(one.next(), tid_INT);
    EXPECT_EQ(ion_reader_read_null(one.r, &nt), IERR_INVALID_VALUE_START);
}

// ---------------------------------------------------------------- strings and lobs

TEST(TextReaderStrings, LongStringsJoinAndEscapesDecode)
{
    Reader rd("'''ab''' '''cd''' \"\\ud83d\\ude00\" \"a\\\nb\" \"a\nb\"");
    ION_STRING s = ION_STRING_INIT;
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(str(s), "abcd");
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(dump(Bytes(s.value, s.value + s.length)), "F0 9F 98 80");
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(str(s), "ab");
    ASSERT_EQ(rd.next(), tid_STRING);
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_NEWLINE_IN_STRING);
}

TEST(TextReaderStrings, TextsStayValidInsideTheTopLevelValue)
{
    Reader rd("[\"first\", \"second\"] \"third\"");
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ION_STRING a = ION_STRING_INIT, b = ION_STRING_INIT;
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_read_string(rd.r, &a), 0);
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_read_string(rd.r, &b), 0);
    EXPECT_EQ(str(a), "first");
    EXPECT_EQ(str(b), "second");
}

TEST(TextReaderStrings, OneReusedBufferForWholeStrings)
{
    std::string text;
    // Lengths run from 100 in steps of 7 to 100 + 199 * 7 = 1493, so a buffer sized to the string
    // at hand would have to grow on the way.
    for (int i = 0; i < 200; i++) text += "\"" + std::string((size_t)(100 + i * 7), (char)('a' + i % 26)) + "\" ";
    Reader rd(text);
    BYTE *first = nullptr;
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(rd.next(), tid_STRING);
        ION_STRING s = ION_STRING_INIT;
        ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
        ASSERT_EQ(s.length, 100 + i * 7);
        if (!first) first = rd.state()->text_buffer;
    }
    EXPECT_EQ(rd.state()->text_buffer, first);   // no reallocation: never more than 2 KiB needed
    EXPECT_LE(rd.state()->text_buffer_size, 4096);
}

TEST(TextReaderStrings, LongTextsUpToTheLimit)
{
    const std::string big(100000, 'z');
    Reader rd("\"" + big + "\" \"" + std::string(ION_TEXT_MAX_STRING + 1, 'y') + "\" \"" +
              std::string(ION_TEXT_MAX_STRING, 'x') + "\" 1");
    ION_STRING s = ION_STRING_INIT;
    SIZE len = 0;
    ASSERT_EQ(rd.next(), tid_STRING);
    ASSERT_EQ(ion_reader_get_string_length(rd.r, &len), 0);
    EXPECT_EQ(len, 100000);
    ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(str(s), big);
    ASSERT_EQ(rd.next(), tid_STRING);
    // One byte over the limit is refused, but this error isn't final like a syntax error from
    // next: the reader passes over the string, and the following one, exactly at the limit, is
    // read in full.
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_TOKEN_TOO_LONG);
    ASSERT_EQ(rd.next(), tid_STRING);   // the rest of the long one is skipped
    ASSERT_EQ(ion_reader_read_string(rd.r, &s), 0);
    EXPECT_EQ(s.length, ION_TEXT_MAX_STRING);
    EXPECT_EQ(rd.next(), tid_INT);
}

TEST(TextReaderStrings, PiecesThenZeroAtTheEnd)
{
    // The first string is 6 bytes, h C3 A9 l l o, so a two-byte piece can end inside the accented
    // letter. Pieces are raw bytes and need not be valid text until they are joined.
    Reader rd("\"h\\u00e9llo\" sym 'q'");
    std::string got;
    BYTE buf[2];
    SIZE n = 0;
    ASSERT_EQ(rd.next(), tid_STRING);
    do {
        ASSERT_EQ(ion_reader_read_partial_string(rd.r, buf, 2, &n), 0);
        got.append((const char *)buf, (size_t)n);
    } while (n > 0);
    EXPECT_EQ(got, "h\xC3\xA9llo");
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_read_string(rd.r, &s), IERR_INVALID_STATE);   // already taken in pieces
    ASSERT_EQ(rd.next(), tid_SYMBOL);
    got.clear();
    do {
        ASSERT_EQ(ion_reader_read_partial_string(rd.r, buf, 2, &n), 0);
        got.append((const char *)buf, (size_t)n);
    } while (n > 0);
    EXPECT_EQ(got, "sym");
    ASSERT_EQ(rd.next(), tid_SYMBOL);
}

TEST(TextReaderLobs, WholeInPiecesAndSized)
{
    for (SIZE piece : {1, 2, 64}) {
        SCOPED_TRACE(piece);
        // Base64, an escaped clob whose bytes FF and 80 aren't UTF-8, long strings that join to
        // xy, and an empty lob, for which the first call already gives 0.
        Reader rd("{{AQID}} {{\"a\\xff\\x80\"}} {{'''x''' '''y'''}} {{}}");
        const char *want[] = {"01 02 03", "61 FF 80", "78 79", ""};
        for (const char *w : want) {
            ION_TYPE t = rd.next();
            ASSERT_TRUE(t == tid_BLOB || t == tid_CLOB);
            std::vector<BYTE> all;
            std::vector<BYTE> buf((size_t)piece);
            SIZE n = 0;
            do {
                ASSERT_EQ(ion_reader_read_partial_lob_bytes(rd.r, buf.data(), piece, &n), 0);
                all.insert(all.end(), buf.begin(), buf.begin() + n);
            } while (n > 0);
            EXPECT_EQ(dump(all), w);
        }
        EXPECT_EQ(rd.next(), tid_EOF);
    }
    Reader rd("{{AQIDBA==}} {{AQIDBA==}} 1");
    BYTE buf[8];
    SIZE n = 0;
    ASSERT_EQ(rd.next(), tid_BLOB);
    EXPECT_EQ(ion_reader_read_lob_bytes(rd.r, buf, 3, &n), IERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(rd.next(), tid_BLOB);
    ASSERT_EQ(ion_reader_get_lob_size(rd.r, &n), 0);
    EXPECT_EQ(n, 4);
    // Once the size has been asked for, a short buffer is refused without losing the bytes, and
    // the second try with room for 4 succeeds. The first lob shows the refusal alone, and next
    // moves on from it.
    EXPECT_EQ(ion_reader_read_lob_bytes(rd.r, buf, 3, &n), IERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(ion_reader_read_lob_bytes(rd.r, buf, 4, &n), 0);
    EXPECT_EQ(dump(Bytes(buf, buf + n)), "01 02 03 04");
    EXPECT_EQ(rd.next(), tid_INT);
}

TEST(TextReaderLobs, LobLargerThanTheValueBufferIsSized)
{
    std::string b64;
    // 20000 groups of four base64 characters hold three bytes each, which makes the 60000 expected
    // below.
    for (int i = 0; i < 20000; i++) b64 += "AQID";
    Reader rd("{{" + b64 + "}}");
    ASSERT_EQ(rd.next(), tid_BLOB);
    SIZE n = 0;
    ASSERT_EQ(ion_reader_get_lob_size(rd.r, &n), 0);
    EXPECT_EQ(n, 60000);
}

// ---------------------------------------------------------------- positions, seek and streams

TEST(TextReaderPosition, OffsetsLinesAndColumns)
{
    // Offsets in this text: the 1 at 0, the annotation at 4, the 2 at 7, the line break that ends
    // the comment at 13 and the string at 14.
    Reader rd("1\n  a::2 // c\n\"x\"");
    ASSERT_EQ(rd.next(), tid_INT);
    POSITION offset = -5;
    EXPECT_EQ(ion_reader_get_value_offset(rd.r, &offset), 0);
    EXPECT_EQ(offset, 0);
    ASSERT_EQ(rd.next(), tid_INT);
    EXPECT_EQ(ion_reader_get_value_offset(rd.r, &offset), 0);
    EXPECT_EQ(offset, 4);   // at the annotation
    SIZE len = 0;
    EXPECT_EQ(ion_reader_get_value_length(rd.r, &len), 0);
    EXPECT_EQ(len, -1);
    int64_t bytes = 0;
    int32_t line = 0, column = 0;
    EXPECT_EQ(ion_reader_get_position(rd.r, &bytes, &line, &column), 0);
    EXPECT_EQ(line, 2);
    ASSERT_EQ(rd.next(), tid_STRING);
    EXPECT_EQ(ion_reader_get_value_offset(rd.r, &offset), 0);
    EXPECT_EQ(offset, 14);
    EXPECT_EQ(ion_reader_get_position(rd.r, &bytes, &line, &column), 0);
    EXPECT_EQ(bytes, 15);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 1);
}

TEST(TextReaderPosition, SeekRestartsAtAValueOffset)
{
    Reader rd("[1, 2] {a:\"x\"} 3");
    ASSERT_EQ(rd.next(), tid_LIST);
    ASSERT_EQ(rd.next(), tid_STRUCT);
    POSITION offset = 0;
    ASSERT_EQ(ion_reader_get_value_offset(rd.r, &offset), 0);
    ASSERT_EQ(ion_reader_step_in(rd.r), 0);
    ASSERT_EQ(rd.next(), tid_STRING);
    // The seek is made from inside the struct, and the walk after it runs at the top level again,
    // so seeking drops the open containers. A length of -1 sets no end, and the 3 is reached too.
    ASSERT_EQ(ion_reader_seek(rd.r, offset, -1), 0);
    std::string out;
    EXPECT_EQ(walk(rd.r, &out), 0);
    EXPECT_EQ(out, "{a:\"x\"} 3");
    // [1, 2] takes bytes 0 to 5, so a length of 6 ends the input right behind the bracket and the
    // struct isn't seen.
    ASSERT_EQ(ion_reader_seek(rd.r, 0, 6), 0);   // just the list
    EXPECT_EQ(walk(rd.r, &out), 0);
    EXPECT_EQ(out, "[1 2]");
}

TEST(TextReaderPosition, ResetOntoANewHandlerStream)
{
    Reader rd("1 2");
    ASSERT_EQ(rd.next(), tid_INT);
    ChunkSource more;
    more.data = {'[', 'x', ']', ' ', '4'};
    more.chunk = 2;
    // The 2 of the old text is still unread and is dropped. The new input comes through the
    // handler although the reader was opened on a buffer.
    ASSERT_EQ(ion_reader_reset_stream_handler(rd.r, &more, ChunkSource::handler), 0);
    std::string out;
    EXPECT_EQ(walk(rd.r, &out), 0);
    EXPECT_EQ(out, "['x'] 4");
}

}  // namespace

// ---------------------------------------------------------------- damaged input

namespace {

// Read from a buffer and handed out in pieces of the given size, the text gives the same
// result code and the same values before it.
void expect_same_walk(const std::string &text, size_t piece)
{
    // The walk over the buffer is the measure: what it returns for a damaged text isn't judged,
    // just that the pieces agree with it.
    Reader whole(text), pieces(text, nullptr, piece);
    std::string a, b;
    iERR err = walk(whole.r, &a);
    EXPECT_EQ(walk(pieces.r, &b), err) << text;
    EXPECT_EQ(b, a) << text;
}

// Every prefix and a set of single-byte changes of each text.
TEST(TextReaderDamage, PrefixesAndChangedBytes)
{
    std::vector<std::string> texts;
    for (const WalkCase &c : kWalkCases) texts.push_back(c.text);
    texts.push_back("$ion_symbol_table::{imports:[{name:\"s\",version:1,max_id:2}],symbols:[\"a\",\"b\"]} a::b::{c:[1,2.5,3e0,4d1]}");
    texts.push_back("{a:'''x''' '''y''', b:{{AQIDBA==}}, c:{{\"z\\x41\"}}, d:(+ - * 1), e:2001-01-01T00:00:00.5Z}");
    texts.push_back("/* c */ [null.int, true, \"\\u00e9\\U0001F600\", 'q\\'s', -0x1f, nan, +inf] // end");
    // Most of these open, close or separate something, so a single one changes how the rest of the
    // text is split into tokens. 0xFF occurs nowhere in UTF-8.
    const int flips[] = {0x00, 0x0A, '"', '\'', '[', '{', '}', '\\', ':', '/', 0xFF, 0xEF};
    for (const std::string &text : texts) {
        for (size_t cut = 0; cut <= text.size(); cut++) expect_same_walk(text.substr(0, cut), 1);
        for (size_t at = 0; at < text.size(); at++) {
            for (int f : flips) {
                std::string changed = text;
                changed[at] = (char)f;
                expect_same_walk(changed, 1);
            }
        }
    }
}

TEST(TextReaderDamage, RandomEditsReadInSmallPieces)
{
    std::vector<std::string> texts;
    for (const WalkCase &c : kWalkCases) texts.push_back(c.text);
    // The list contains a zero byte, so its length is taken with sizeof, minus 1 for the
    // terminator; strlen would stop early and leave the bytes after it unused.
    static const char kBytes[] = "\"'[](){}:,\\/*+-.0123456789eEdDxXTZ_$abnultr\n\r\t \x00\xC3\xEF\xBB\xBF\xFF";
    // A fixed start makes the run repeatable: on the same build a failing text comes up again in
    // the same round.
    uint64_t s = 12345;
    auto next = [&s]() { return xorshift(s); };
    for (int i = 0; i < 20000; i++) {
        std::string text = texts[next() % texts.size()] + " " + texts[next() % texts.size()];
        int edits = 1 + (int)(next() % 4);
        // Deleting can empty the text, and then % text.size() would divide by zero, so the edits
        // stop there.
        for (int e = 0; e < edits && !text.empty(); e++) {
            size_t at = next() % text.size();
            char c = kBytes[next() % (sizeof kBytes - 1)];
            switch (next() % 3) {
            case 0: text[at] = c; break;
            case 1: text.insert(text.begin() + (long)at, c); break;
            default: text.erase(at, 1); break;
            }
        }
        if (i % 4 == 0) {
            Reader rd(text, nullptr, 1 + next() % 5);
            // copied into a binary writer instead of walked
            static BYTE out[1 << 16];
            ION_WRITER_OPTIONS options{};
            options.output_as_binary = 1;
            ION_WRITER *w = nullptr;
            ASSERT_EQ(ion_writer_open_buffer(&w, out, (SIZE)sizeof out, &options), 0);
            // The result isn't checked, as a damaged text may well fail here. The round still
            // counts through the reader's own checks: its close has to succeed whatever the copy
            // ran into.
            ion_writer_write_all_values(w, rd.r);
            ion_writer_close(w);
            continue;
        }
        expect_same_walk(text, 1 + next() % 5);
    }
}

}  // namespace
