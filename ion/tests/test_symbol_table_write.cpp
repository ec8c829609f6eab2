/*
 * Writes symbol tables with a binary writer and compares the bytes with spelled-out Ion binary.
 * The fixture opens the writer on a fixed buffer, builds tables through a helper that also records
 * them for closing at the end, and finishes the writer before it looks at the output. The last
 * tests check missing arguments and an error raised by the writer itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"
#include "ion_writer.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

class SymbolTableWriteTest : public ::testing::Test {
protected:
    BYTE buffer[1024];
    ION_WRITER *w = nullptr;
    std::vector<ION_SYMBOL_TABLE *> tables;

    void SetUp() override
    {
        ION_WRITER_OPTIONS options = binary_options();
        ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &options), 0);
    }
    void TearDown() override
    {
        if (w) ion_writer_close(w);
        for (ION_SYMBOL_TABLE *t : tables) ion_symbol_table_close(t);
    }
    // A null name or a version of 0 means that it is left unset. The fixture keeps the table and
    // closes it in TearDown, so tests must not close it.
    ION_SYMBOL_TABLE *table(bool with_system, const char *name, int32_t version,
                            std::vector<const char *> texts)
    {
        ION_SYMBOL_TABLE *system = nullptr, *t = nullptr;
        EXPECT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
        EXPECT_EQ(ion_symbol_table_open(&t, nullptr, with_system ? system : nullptr), 0);
        for (const char *text : texts) {
            ION_STRING s = S(text);
            EXPECT_EQ(ion_symbol_table_add_symbol(t, &s, nullptr), 0);
        }
        if (name) {
            ION_STRING n = S(name);
            EXPECT_EQ(ion_symbol_table_set_name(t, &n), 0);
        }
        if (version) {
            EXPECT_EQ(ion_symbol_table_set_version(t, version), 0);
        }
        tables.push_back(t);
        return t;
    }
    // Writes the table and returns the bytes after the version marker.
    Bytes written(ION_SYMBOL_TABLE *t)
    {
        EXPECT_EQ(ion_symbol_table_write(t, w), 0);
        POSITION n = 0;
        EXPECT_EQ(ion_writer_finish(w, &n), 0);
        EXPECT_GE(n, 4);
        return Bytes(buffer + 4, buffer + n);
    }
};

TEST_F(SymbolTableWriteTest, LocalTableWithSymbols)
{
    ION_SYMBOL_TABLE *t = table(true, nullptr, 0, {"x", "y"});
    // $ion_symbol_table::{max_id:11, symbols:["x","y"]}
    EXPECT_EQ(dump(hex("EC 81 83 D9 88 21 0B 87 B4 81 78 81 79")), dump(written(t)));
}

TEST_F(SymbolTableWriteTest, LocalTableWithoutOwnSymbolsOmitsSymbols)
{
    ION_SYMBOL_TABLE *t = table(true, nullptr, 0, {});
    EXPECT_EQ(dump(hex("E6 81 83 D3 88 21 09")), dump(written(t)));
}

TEST_F(SymbolTableWriteTest, SharedTableOmitsMaxId)
{
    ION_SYMBOL_TABLE *t = table(false, "S", 2, {"a", "b"});
    // $ion_shared_symbol_table::{name:"S", version:2, symbols:["a","b"]}
    EXPECT_EQ(dump(hex("EE 8F 81 89 DC 84 81 53 85 21 02 87 B4 81 61 81 62")), dump(written(t)));
}

TEST_F(SymbolTableWriteTest, ImportsAreListedBeforeOwnSymbols)
{
    ION_SYMBOL_TABLE *shared = table(false, "S", 2, {"a", "b"});
    ION_SYMBOL_TABLE *local = table(true, nullptr, 0, {});
    // The import comes first and takes ids 10 and 11, so c gets 12, the max_id expected below.
    ASSERT_EQ(ion_symbol_table_add_import(local, shared), 0);
    ION_STRING c = S("c");
    ASSERT_EQ(ion_symbol_table_add_symbol(local, &c, nullptr), 0);
    // {max_id:12, imports:[{name:"S", version:2, max_id:2}], symbols:["c"]}
    EXPECT_EQ(dump(hex("EE 97 81 83 DE 93 88 21 0C 86 BA D9 84 81 53 85 21 02 88 21 02 87 B2 81 63")),
              dump(written(local)));
}

TEST_F(SymbolTableWriteTest, MissingArguments)
{
    ION_SYMBOL_TABLE *t = table(true, nullptr, 0, {});
    EXPECT_EQ(ion_symbol_table_write(t, nullptr), IERR_NO_HANDLE);
    EXPECT_EQ(ion_symbol_table_write(nullptr, w), IERR_INVALID_ARG);
}

TEST_F(SymbolTableWriteTest, WriterErrorsPassThrough)
{
    ION_SYMBOL_TABLE *t = table(true, nullptr, 0, {"x"});
    // The blob is left open, so the writer is in the middle of a value and refuses to start the
    // table.
    ASSERT_EQ(ion_writer_start_lob(w, tid_BLOB), 0);
    EXPECT_EQ(ion_symbol_table_write(t, w), IERR_INVALID_STATE);
}

}  // namespace
