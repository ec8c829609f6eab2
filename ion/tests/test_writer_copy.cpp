#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "decContext.h"
#include "decQuad.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_timestamp.h"
#include "ion_writer.h"
#include "ion_test_support.h"

// The fuzz round trip's checks fail the test instead of stopping the process.
#define FUZZ_CHECK(condition)                                             \
    do {                                                                  \
        if (!(condition)) throw std::runtime_error("check failed: " #condition); \
    } while (0)
#include "FuzzRoundTrip.h"

namespace {

using namespace iontest;

// Everything written by fill.
template <typename Fill>
Bytes write_with(Fill fill)
{
    return written(binary_options(), fill);
}

// Reads every value of data and writes it again.
Bytes copy_all(Bytes data, iERR expected = IERR_OK) { return copied(std::move(data), binary_options(), 0, expected); }

void write_ion_int(ION_WRITER *w, const char *digits)
{
    ION_INT *i = nullptr;
    ASSERT_EQ(ion_int_alloc(nullptr, &i), 0);
    ION_STRING s = S(digits);
    ASSERT_EQ(ion_int_from_string(i, &s), 0);
    EXPECT_EQ(ion_writer_write_ion_int(w, i), 0);
    ion_int_free(i);
}

void write_decimal(ION_WRITER *w, const char *text)
{
    decQuad d = dec(text);
    EXPECT_EQ(ion_writer_write_decimal(w, &d), 0);
}

// A document with every kind of value, names, annotations and nesting.
void write_document(ION_WRITER *w)
{
    ION_STRING name = S("name"), title = S("title"), tag = S("tag"), other = S("other");
    ION_STRING text = S("some text that is longer than thirteen bytes");
    EXPECT_EQ(ion_writer_add_annotation(w, &tag), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &name), 0);
    EXPECT_EQ(ion_writer_write_string(w, &text), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &title), 0);
    EXPECT_EQ(ion_writer_write_symbol(w, &other), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &other), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_LIST), 0);
    EXPECT_EQ(ion_writer_write_int64(w, INT64_MIN), 0);
    EXPECT_EQ(ion_writer_write_int64(w, INT64_MAX), 0);
    write_ion_int(w, "18446744073709551616");
    write_ion_int(w, "-18446744073709551616");
    EXPECT_EQ(ion_writer_write_double(w, -0.0), 0);
    EXPECT_EQ(ion_writer_write_double(w, 1.5), 0);
    write_decimal(w, "-0");
    write_decimal(w, "0.0");
    write_decimal(w, "18446744073709551616.5");
    write_decimal(w, "-9999999999999999999999999999999999E-20");
    EXPECT_EQ(ion_writer_add_annotation(w, &title), 0);
    EXPECT_EQ(ion_writer_add_annotation(w, &name), 0);
    EXPECT_EQ(ion_writer_start_container(w, tid_SEXP), 0);
    EXPECT_EQ(ion_writer_write_bool(w, TRUE), 0);
    EXPECT_EQ(ion_writer_write_typed_null(w, tid_TIMESTAMP), 0);
    EXPECT_EQ(ion_writer_write_null(w), 0);
    EXPECT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_EQ(ion_writer_finish_container(w), 0);
    ION_TIMESTAMP t;
    decQuad frac = dec("0.125");
    ASSERT_EQ(ion_timestamp_init_fraction(&t, 2021, 3, 4, 5, 6, 7, &frac), 0);
    ASSERT_EQ(ion_timestamp_set_local_offset(&t, -90), 0);
    EXPECT_EQ(ion_writer_write_field_name(w, &tag), 0);
    EXPECT_EQ(ion_writer_write_timestamp(w, &t), 0);
    BYTE clob[5] = {'c', 'l', 'o', 'b', 0};
    EXPECT_EQ(ion_writer_write_field_name(w, &name), 0);
    EXPECT_EQ(ion_writer_write_clob(w, clob, 5), 0);
    EXPECT_EQ(ion_writer_finish_container(w), 0);
    EXPECT_EQ(ion_writer_write_int(w, 7), 0);
}

TEST(WriterCopyTest, BinaryToBinaryIsByteIdentical)
{
    Bytes original = write_with(write_document);
    ASSERT_GT(original.size(), 100u);
    EXPECT_EQ(copy_all(original), original);
}

TEST(WriterCopyTest, LargeBlobSurvives)
{
    std::vector<BYTE> blob(300000);
    for (size_t i = 0; i < blob.size(); i++) blob[i] = (BYTE)(i * 31 + 7);
    Bytes original = write_with([&](ION_WRITER *w) {
        EXPECT_EQ(ion_writer_write_blob(w, blob.data(), (SIZE)blob.size()), 0);
    });
    Bytes copy = copy_all(original);
    EXPECT_EQ(copy, original);
    ASSERT_EQ(copy.size(), 8 + blob.size());
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), copy.begin() + 8));
}

TEST(WriterCopyTest, IntegersBeyondSixtyFourBitsSurvive)
{
    Bytes original = write_with([](ION_WRITER *w) {
        write_ion_int(w, "18446744073709551616");
        write_ion_int(w, "-18446744073709551616");
    });
    Bytes copy = copy_all(original);
    EXPECT_EQ(copy, original);
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, copy.data(), (SIZE)copy.size(), nullptr), 0);
    const char *expected[] = {"18446744073709551616", "-18446744073709551616"};
    for (const char *e : expected) {
        ION_TYPE type = tid_none;
        ASSERT_EQ(ion_reader_next(r, &type), 0);
        ASSERT_EQ(type, tid_INT);
        ION_INT *i = nullptr;
        ASSERT_EQ(ion_int_alloc(nullptr, &i), 0);
        ASSERT_EQ(ion_reader_read_ion_int(r, i), 0);
        char buf[64];
        SIZE n = 0;
        ASSERT_EQ(ion_int_to_char(i, buf, sizeof buf, &n), 0);
        EXPECT_EQ(std::string(buf, (size_t)n), e);
        ion_int_free(i);
    }
    ion_reader_close(r);
}

TEST(WriterCopyTest, OneValueAtATime)
{
    Bytes original = write_with(write_document);
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, original.data(), (SIZE)original.size(), nullptr), 0);
    Bytes copy = write_with([&](ION_WRITER *w) {
        EXPECT_EQ(ion_writer_write_one_value(w, r), IERR_INVALID_STATE);  // before the first next
        ION_TYPE type = tid_none;
        int values = 0;
        for (;;) {
            ASSERT_EQ(ion_reader_next(r, &type), 0);
            if (type == tid_EOF) break;
            ASSERT_EQ(ion_writer_write_one_value(w, r), 0);
            values++;
        }
        EXPECT_EQ(values, 2);
        EXPECT_EQ(ion_writer_write_one_value(w, r), 0);  // at the end: nothing
    });
    EXPECT_EQ(copy, original);
    ion_reader_close(r);
}

TEST(WriterCopyTest, DeepNestingIsCopiedWithoutRecursion)
{
    const int depth = 200000;
    Bytes original = write_with([&](ION_WRITER *w) {
        for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_start_container(w, tid_LIST), 0);
        ASSERT_EQ(ion_writer_write_int(w, 1), 0);
        for (int i = 0; i < depth; i++) ASSERT_EQ(ion_writer_finish_container(w), 0);
    });
    EXPECT_EQ(copy_all(original), original);
}

// What the writer produces for random documents copies to the same bytes.
TEST(WriterCopyTest, RandomDocumentsReadBackAndCopyIdentically)
{
    for (uint64_t seed = 1; seed <= 150; seed++) {
        Bytes original = write_with([&](ION_WRITER *w) { RandomDoc(seed * 0x9E3779B97F4A7C15ull).document(w); });
        Bytes copy = copy_all(original);
        ASSERT_EQ(copy, original) << "seed " << seed;
    }
}

// Read whole from memory, values are decided in the bytes at hand; read a few bytes at a
// time, through the stream byte by byte. Both give the same values.
TEST(WriterCopyTest, ReadingInSmallPiecesGivesTheSameValues)
{
    for (uint64_t seed = 1; seed <= 60; seed++) {
        Bytes original = write_with([&](ION_WRITER *w) { RandomDoc(seed * 0x2545F4914F6CDD1Dull).document(w); });
        Bytes whole = copied(original, text_options());
        for (size_t chunk : {1u, 5u, 17u}) {
            ASSERT_EQ(copied(original, text_options(), chunk), whole) << "seed " << seed << " chunk " << chunk;
            ASSERT_EQ(copied(original, binary_options(), chunk), original) << "seed " << seed << " chunk " << chunk;
        }
    }
}

TEST(WriterCopyTest, HandlesAndKinds)
{
    Bytes data = write_with([](ION_WRITER *w) { EXPECT_EQ(ion_writer_write_int(w, 1), 0); });
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_WRITER_OPTIONS o = binary_options();
    BYTE buffer[64];
    ION_WRITER *w = nullptr;
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &o), 0);
    EXPECT_EQ(ion_writer_write_all_values(nullptr, r), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_all_values(w, nullptr), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_one_value(nullptr, r), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_one_value(w, nullptr), IERR_NO_HANDLE);
    ion_writer_close(w);

    ION_WRITER_OPTIONS text{};
    ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &text), 0);
    EXPECT_EQ(ion_writer_write_all_values(w, r), 0);
    POSITION n = 0;
    EXPECT_EQ(ion_writer_finish(w, &n), 0);
    EXPECT_EQ(std::string((const char *)buffer, (size_t)n), "1");
    ion_writer_close(w);
    ion_reader_close(r);
}

}  // namespace

// ---------------------------------------------------------------- symbols and field names

namespace {

// Every value of data written again with the options; the first failure is answered.
iERR try_copy(const Bytes &data, ION_WRITER_OPTIONS o, Bytes *out)
{
    ION_READER *r = nullptr;
    iERR err = ion_reader_open_bytes(&r, (BYTE *)data.data(), (SIZE)data.size(), nullptr);
    if (err) return err;
    Sink sink;
    ION_WRITER *w = nullptr;
    err = ion_writer_open_stream(&w, Sink::handler, &sink, &o);
    if (!err) err = ion_writer_write_all_values(w, r);
    if (w) {
        iERR close_err = ion_writer_close(w);
        if (!err) err = close_err;
    }
    ion_reader_close(r);
    *out = sink.data;
    return err;
}

Bytes text_bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
std::string as_text(const Bytes &b) { return std::string(b.begin(), b.end()); }

struct SymbolCase {
    const char *input;
    const char *text;      // the input written again as text
    bool binary_refused;   // the binary copy gives an id without text that it already gave a text
};

// Symbol ids with and without text, texts that look like ids or the version marker, local
// symbol tables, $ion_1_0 resets and empty field names. Only an unquoted $<digits> is an id;
// an id without text in the tables in force goes over as that id. A binary copy that has
// already given the id to a text it interned refuses it (24) rather than change it.
const SymbolCase kSymbolCases[] = {
    {"a $10", "a\n$10", true},
    {"a $ion_1_0 $10", "a\n$10", true},
    {"$10 a", "$10\na", false},
    {"$0", "$0", false},
    {"$00 $010 {$00:$010::$00}", "$0\n$10\n{$0:$10::$0}", false},
    {"$4 $9", "name\n$ion_shared_symbol_table", false},
    {"$ion_symbol_table::{symbols:[\"x\",\"y\"]} $10 $11 $12 x", "x\ny\n$12\nx", false},
    {"$ion_symbol_table::{symbols:[\"x\"]} $10 $ion_1_0 $10 x", "x\n$10\nx", true},
    {"$ion_symbol_table::{symbols:[\"x\"]} $10 a $ion_symbol_table::{symbols:[\"y\"]} $10 a",
     "x\na\ny\na", false},
    {"{a:b, $10:$11, c:$12::d}", "{a:b,$10:$11,c:$12::d}", true},
    {"{$10:$11, c:$12::d, a:b}", "{$10:$11,c:$12::d,a:b}", false},
    {"$ion_symbol_table::{symbols:[\"k\"]} {$10:$10, k:[$10, $11]}", "{k:k,k:[k,$11]}", false},
    {"{'':1}", "{'':1}", false},
    {"{'':{'':[a]}, b:'x y'::2}", "{'':{'':[a]},b:'x y'::2}", false},
    {"$ion_symbol_table::{symbols:[\"\"]} {$10:1, '':$11}", "{'':1,'':$11}", false},
    {"''::1 $0::$0 {a:''::$12::b}", "''::1\n$0::$0\n{a:''::$12::b}", false},
    // local texts of the form $<digits>: values, field names and annotations
    {"$ion_symbol_table::{symbols:[\"$1\"]} $10", "'$1'", false},
    {"$ion_symbol_table::{symbols:[\"$76\"]} $10", "'$76'", false},
    {"$ion_symbol_table::{symbols:[\"$1\",\"$0\"]} {$10:$11::$10} $10::$11",
     "{'$1':'$0'::'$1'} '$1'::'$0'", false},
    {"$ion_symbol_table::{symbols:[\"$1\"]} $1 '$1'", "$ion\n'$1'", false},
    // quoted, $<digits> is a text
    {"'$1' '$0' '$10'", "'$1'\n'$0'\n'$10'", false},
    {"{'$4':'$10'::'$9', \"$7\":x}", "{'$4':'$10'::'$9','$7':x}", false},
    {"'$10' $10", "'$10'\n$10", true},
    {"$10 '$10'", "$10\n'$10'", false},
    // the symbol value $ion_1_0: only the unquoted, unannotated one at top level is a marker
    {"'$ion_1_0' 7", "'$ion_1_0'\n7", false},
    {"$2 [$ion_1_0] x::$ion_1_0", "'$ion_1_0'\n['$ion_1_0'] x::'$ion_1_0'", false},
    {"$ion_1_0::1 {$ion_1_0:$ion_1_0}", "$ion_1_0::1\n{$ion_1_0:'$ion_1_0'}", false},
};

}  // namespace

TEST(WriterCopySymbols, IdsWithoutTextAndEmptyFieldNamesAsText)
{
    for (const SymbolCase &c : kSymbolCases) {
        SCOPED_TRACE(c.input);
        Bytes out;
        ASSERT_EQ(try_copy(text_bytes(c.input), text_options(), &out), 0);
        EXPECT_EQ(as_text(out), c.text);
    }
}

// text(input) = text(binary(input)) = text(text(input)) = text(binary(binary(input))), each
// step succeeding, unless the binary copy refuses an id it has given a text.
TEST(WriterCopySymbols, StrictRoundTrip)
{
    for (const SymbolCase &c : kSymbolCases) {
        SCOPED_TRACE(c.input);
        Bytes text, binary, via_binary, via_text;
        ASSERT_EQ(try_copy(text_bytes(c.input), text_options(), &text), 0);
        ASSERT_EQ(try_copy(text, text_options(), &via_text), 0);
        EXPECT_EQ(as_text(via_text), as_text(text));
        iERR binary_err = try_copy(text_bytes(c.input), binary_options(), &binary);
        if (c.binary_refused) {
            EXPECT_EQ(binary_err, IERR_INVALID_SYMBOL);
            EXPECT_EQ(try_copy(text, binary_options(), &binary), IERR_INVALID_SYMBOL);
            continue;
        }
        ASSERT_EQ(binary_err, 0);
        ASSERT_EQ(try_copy(binary, text_options(), &via_binary), 0) << dump(binary);
        EXPECT_EQ(as_text(via_binary), as_text(text)) << dump(binary);
        Bytes binary_again;   // binary(binary(input)) reads back the same too
        ASSERT_EQ(try_copy(binary, binary_options(), &binary_again), 0);
        ASSERT_EQ(try_copy(binary_again, text_options(), &via_binary), 0);
        EXPECT_EQ(as_text(via_binary), as_text(text));
    }
}

// Binary data written as text: an id without text stays that id, a local text of the form
// $<digits> is quoted, and the symbol value id 2 ($ion_1_0) stays a value. Each text reads
// back as the same values, and so does its binary copy.
TEST(WriterCopySymbols, BinaryToTextKeepsIdsTextsAndTheMarkerSymbolApart)
{
    const Bytes local_dollar_texts = iannot({3}, istruct({ifield(7, ilist({istr("$1"), istr("$76")}))}));
    const struct {
        Bytes input;
        const char *text;
    } cases[] = {
        {cat({kIvm, isym(10)}), "$10"},
        {cat({kIvm, isym(0)}), "$0"},
        {cat({kIvm, isym(2), iint(7)}), "'$ion_1_0'\n7"},
        {cat({kIvm, ilist({isym(2)}), iannot({2}, isym(2))}), "['$ion_1_0'] $ion_1_0::'$ion_1_0'"},
        {cat({kIvm, local_dollar_texts, isym(10), isym(11), isym(12)}), "'$1'\n'$76'\n$12"},
        {cat({kIvm, local_dollar_texts, istruct({ifield(10, iannot({11, 12}, isym(12)))})}),
         "{'$1':'$76'::$12::$12}"},
        {cat({kIvm, istruct({ifield(15, iannot({16}, iint(1)))})}), "{$15:$16::1}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(dump(c.input));
        Bytes text, text_again, binary, via_binary;
        ASSERT_EQ(try_copy(c.input, text_options(), &text), 0);
        EXPECT_EQ(as_text(text), c.text);
        ASSERT_EQ(try_copy(text, text_options(), &text_again), 0);
        EXPECT_EQ(as_text(text_again), c.text);
        ASSERT_EQ(try_copy(c.input, binary_options(), &binary), 0);
        ASSERT_EQ(try_copy(binary, text_options(), &via_binary), 0) << dump(binary);
        EXPECT_EQ(as_text(via_binary), c.text) << dump(binary);
    }
}

// The readers' tokens keep a text of the form $<digits> apart from an id without text.
TEST(WriterCopySymbols, ReaderTokensTellTextsFromIds)
{
    const struct {
        Bytes input;
        std::vector<std::string> tokens;   // field::annotations::value, "#n" for an id without text
    } cases[] = {
        {text_bytes("$ion_symbol_table::{symbols:[\"$1\"]} {$10:$11::$10} {'$10':$1::'$1'}"),
         {"$1:#11::$1", "$10:$ion::$1"}},
        {text_bytes("{\"$0\":$0::'$0'}"), {"$0:#0::$0"}},
        {cat({kIvm, iannot({3}, istruct({ifield(7, ilist({istr("$1")}))})),
              istruct({ifield(10, iannot({11}, isym(10)))}), istruct({ifield(0, iannot({1}, isym(0)))})}),
         {"$1:#11::$1", "#0:$ion::#0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(dump(c.input));
        ION_READER *r = nullptr;
        ASSERT_EQ(ion_reader_open_bytes(&r, (BYTE *)c.input.data(), (SIZE)c.input.size(), nullptr), 0);
        auto token = [](const ION_STRING &text, SID sid) {
            return text.value ? str(text) : "#" + std::to_string(sid);
        };
        std::vector<std::string> got;
        ION_TYPE t = tid_none;
        while (ion_reader_next(r, &t) == 0 && t == tid_STRUCT) {
            ASSERT_EQ(ion_reader_step_in(r), 0);
            ASSERT_EQ(ion_reader_next(r, &t), 0);
            ASSERT_EQ(t, tid_SYMBOL);
            ION_STRING text = ION_STRING_INIT;
            SID sid = -2;
            ASSERT_EQ(ion_reader_get_field_token(r, &text, &sid), 0);
            std::string one = token(text, sid) + ":";
            ASSERT_EQ(ion_reader_get_annotation_token(r, 0, &text, &sid), 0);
            one += token(text, sid) + "::";
            ASSERT_EQ(ion_reader_read_symbol_token(r, &text, &sid), 0);
            one += token(text, sid);
            got.push_back(one);
            ASSERT_EQ(ion_reader_step_out(r), 0);
        }
        EXPECT_EQ(got, c.tokens);
        ion_reader_close(r);
    }
}

// An empty field name is read as a present, empty text in both encodings.
TEST(WriterCopySymbols, EmptyFieldNameReadsBackInBothEncodings)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Bytes out;
        ASSERT_EQ(try_copy(text_bytes("{'':1}"), binary ? binary_options() : text_options(), &out), 0);
        ION_READER *r = nullptr;
        ASSERT_EQ(ion_reader_open_bytes(&r, out.data(), (SIZE)out.size(), nullptr), 0);
        ION_TYPE t = tid_none;
        ASSERT_EQ(ion_reader_next(r, &t), 0);
        ASSERT_EQ(t, tid_STRUCT);
        ASSERT_EQ(ion_reader_step_in(r), 0);
        ASSERT_EQ(ion_reader_next(r, &t), 0);
        EXPECT_EQ(t, tid_INT);
        ION_STRING name = S("not read");
        ASSERT_EQ(ion_reader_get_field_name(r, &name), 0);
        EXPECT_NE(name.value, nullptr);
        EXPECT_EQ(name.length, 0);
        ion_reader_close(r);
    }
}

// The text reader gives a symbol id only the text the symbol tables in force give it.
TEST(WriterCopySymbols, TextReaderKeepsIdsWithoutText)
{
    const Bytes input = text_bytes("a $10 b $11");
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, (BYTE *)input.data(), (SIZE)input.size(), nullptr), 0);
    std::vector<std::string> texts;
    std::vector<SID> sids;
    ION_TYPE t = tid_none;
    while (ion_reader_next(r, &t) == 0 && t != tid_EOF) {
        ION_STRING s = ION_STRING_INIT;
        ASSERT_EQ(ion_reader_read_string(r, &s), 0);
        texts.push_back(str(s));
        SID sid = -1;
        ASSERT_EQ(ion_reader_read_symbol_sid(r, &sid), 0);
        sids.push_back(sid);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "$10", "b", "$11"}));
    EXPECT_EQ(sids, (std::vector<SID>{0, 10, 0, 11}));
    ion_reader_close(r);
}

// The fuzz target's round trip, strict, over its corpus: every copy it makes in either
// encoding reads back as the input's values.
TEST(WriterCopyRoundTrip, StrictOverTheFuzzCorpus)
{
    const std::filesystem::path corpus = std::filesystem::path(FOLIMOR_FUZZ_DIR) / "corpus" / "ion_roundtrip";
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(fuzz::roundTrip(data.data(), data.size(), true));
        count++;
    }
    EXPECT_GE(count, 10u);
}
