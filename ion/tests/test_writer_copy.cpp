#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decContext.h"
#include "decQuad.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_timestamp.h"
#include "ion_writer.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

ION_WRITER_OPTIONS binary_options()
{
    ION_WRITER_OPTIONS o{};
    o.output_as_binary = 1;
    return o;
}

// Writes with fill, finishes and returns the bytes.
template <typename Fill>
Bytes write_with(Fill fill)
{
    Sink sink;
    ION_WRITER_OPTIONS o = binary_options();
    ION_WRITER *w = nullptr;
    EXPECT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &o), 0);
    fill(w);
    EXPECT_EQ(ion_writer_finish(w, nullptr), 0);
    EXPECT_EQ(ion_writer_close(w), 0);
    return sink.data;
}

// Reads every value of data and writes it again.
Bytes copy_all(Bytes data, iERR expected = IERR_OK)
{
    ION_READER *r = nullptr;
    EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    Bytes out = write_with([&](ION_WRITER *w) { EXPECT_EQ(ion_writer_write_all_values(w, r), expected); });
    EXPECT_EQ(ion_reader_close(r), 0);
    return out;
}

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
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    decQuad d;
    decQuadFromString(&d, text, &ctx);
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
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    decQuad frac;
    decQuadFromString(&frac, "0.125", &ctx);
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

// Random documents: every length class, nesting, annotations and lobs in pieces. What the
// writer produces must read back and copy to the same bytes.
struct RandomDoc {
    uint64_t state;
    std::vector<std::string> texts;
    std::vector<BYTE> bytes;

    explicit RandomDoc(uint64_t seed) : state(seed)
    {
        for (int i = 0; i < 40; i++) texts.push_back("t" + std::string((size_t)(i % 17), (char)('a' + i % 26)) + std::to_string(i));
        bytes.resize(400);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (BYTE)('A' + i % 26);
    }
    uint64_t next() { return xorshift(state); }
    int pick(int n) { return (int)(next() % (uint64_t)n); }
    ION_STRING text() { const std::string &t = texts[(size_t)pick((int)texts.size())]; return {(int32_t)t.size(), (BYTE *)t.data()}; }

    void value(ION_WRITER *w, int depth, bool in_struct)
    {
        if (in_struct) {
            ION_STRING f = text();
            ASSERT_EQ(ion_writer_write_field_name(w, &f), 0);
        }
        for (int n = pick(4) == 0 ? pick(3) + 1 : 0; n > 0; n--) {
            ION_STRING a = text();
            ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
        }
        int kind = pick(depth < 5 ? 14 : 11);
        switch (kind) {
        case 0: ASSERT_EQ(ion_writer_write_int64(w, (int64_t)next() >> pick(64)), 0); break;
        case 1: ASSERT_EQ(ion_writer_write_double(w, (double)(int64_t)next() / 1e9), 0); break;
        case 2: {
            decContext ctx;
            decContextDefault(&ctx, DEC_INIT_DECQUAD);
            std::string d = std::to_string(next() % 1000000007) + "E" + std::to_string(pick(20) - 10);
            if (pick(2)) d = "-" + d;
            decQuad q;
            decQuadFromString(&q, d.c_str(), &ctx);
            ASSERT_EQ(ion_writer_write_decimal(w, &q), 0);
            break;
        }
        case 3: {
            ION_STRING s = {(int32_t)pick(300), bytes.data()};
            ASSERT_EQ(ion_writer_write_string(w, &s), 0);
            break;
        }
        case 4: {
            ION_STRING t = text();
            ASSERT_EQ(ion_writer_write_symbol(w, &t), 0);
            break;
        }
        case 5: ASSERT_EQ(ion_writer_write_blob(w, bytes.data(), 1 + pick(200)), 0); break;
        case 6: ASSERT_EQ(ion_writer_write_clob(w, bytes.data(), pick(200)), 0); break;
        case 7: {
            ASSERT_EQ(ion_writer_start_lob(w, pick(2) ? tid_BLOB : tid_CLOB), 0);
            for (int n = pick(4); n > 0; n--) ASSERT_EQ(ion_writer_append_lob(w, bytes.data(), 1 + pick(100)), 0);
            ASSERT_EQ(ion_writer_finish_lob(w), 0);
            break;
        }
        case 8: {
            ION_TIMESTAMP t;
            ASSERT_EQ(ion_timestamp_init_minute(&t, 1900 + pick(200), 1 + pick(12), 1 + pick(28), pick(24), pick(60)), 0);
            ASSERT_EQ(ion_writer_write_timestamp(w, &t), 0);
            break;
        }
        case 9: {
            const ION_TYPE types[] = {tid_NULL, tid_BOOL, tid_INT, tid_STRING, tid_LIST, tid_STRUCT};
            ASSERT_EQ(ion_writer_write_typed_null(w, types[pick(6)]), 0);
            break;
        }
        case 10: ASSERT_EQ(ion_writer_write_bool(w, pick(2)), 0); break;
        default: {
            ION_TYPE t = kind == 11 ? tid_LIST : kind == 12 ? tid_SEXP : tid_STRUCT;
            ASSERT_EQ(ion_writer_start_container(w, t), 0);
            for (int n = pick(12); n > 0; n--) value(w, depth + 1, t == tid_STRUCT);
            ASSERT_EQ(ion_writer_finish_container(w), 0);
        }
        }
    }
};

TEST(WriterCopyTest, RandomDocumentsReadBackAndCopyIdentically)
{
    for (uint64_t seed = 1; seed <= 150; seed++) {
        RandomDoc doc(seed * 0x9E3779B97F4A7C15ull);
        Bytes original = write_with([&](ION_WRITER *w) {
            for (int n = 1 + doc.pick(6); n > 0; n--) doc.value(w, 0, false);
        });
        Bytes copy = copy_all(original);
        ASSERT_EQ(copy, original) << "seed " << seed;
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
