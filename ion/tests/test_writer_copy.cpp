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
