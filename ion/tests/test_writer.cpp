/*
 * Checks the Ion writer through its C functions, comparing return codes, writer fields and the
 * exact bytes produced. A fixture holds a fixed output buffer, one writer and its options. The
 * usual path is to adjust the options, open the writer, write values and then compare the bytes
 * that finishing returns. The options are read at opening time, so they have to be set before that
 * call. Tests that use a caller's symbol table or catalog close the writer first and the borrowed
 * object afterwards. Three tests near the end write to a stream instead of the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_stream.h"
#include "ion_symbol_table.h"
#include "ion_symbol_table_impl.h"
#include "ion_writer.h"
#include "ion_writer_impl.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// Shared state for the tests. The writer pointer is null whenever no writer is open, so a test
// that closes the writer itself must reset the pointer, or TearDown would close it a second time.
class WriterTest : public ::testing::Test {
protected:
    BYTE buffer[4096];
    ION_WRITER *w = nullptr;
    // Value-initialised to zero. A zero in a numeric field makes the writer choose its default, as
    // OptionsAreCopiedWithDefaults shows.
    ION_WRITER_OPTIONS options{};

    void SetUp() override { options.output_as_binary = 1; }
    void TearDown() override
    {
        if (w) ion_writer_close(w);
    }
    // A failed ASSERT here leaves this helper but not the calling test, because gtest's fatal
    // assertions return from the function they stand in.
    void open() { ASSERT_EQ(ion_writer_open_buffer(&w, buffer, sizeof buffer, &options), 0); }
    // The position reported by the writer counts from the start of the buffer, so it serves
    // directly as the end of the copied range. EXPECT is used because gtest's ASSERT macros cannot
    // appear in a function that returns a value.
    Bytes finish()
    {
        POSITION n = 0;
        EXPECT_EQ(ion_writer_finish(w, &n), 0);
        return Bytes(buffer, buffer + n);
    }
    // A shared table "S" version 1: the system symbols, then a and b (ids 10, 11).
    ION_SYMBOL_TABLE *shared_table()
    {
        ION_SYMBOL_TABLE *t = nullptr;
        EXPECT_EQ(ion_symbol_table_open_local(&t, nullptr), 0);
        ION_STRING name = S("S"), a = S("a"), b = S("b");
        EXPECT_EQ(ion_symbol_table_add_symbol(t, &a, nullptr), 0);
        EXPECT_EQ(ion_symbol_table_add_symbol(t, &b, nullptr), 0);
        EXPECT_EQ(ion_symbol_table_set_name(t, &name), 0);
        EXPECT_EQ(ion_symbol_table_set_version(t, 1), 0);
        return t;
    }
};

// Expected start of the output when S is imported and no new symbol is defined. Tests append the
// bytes of their values to it.
const char *kImportOfS = "E0 01 00 EA EE 8F 81 83 DC 86 BA D9 84 81 53 85 21 01 88 21 0B";

TEST_F(WriterTest, OpenArguments)
{
    ION_WRITER *out = (ION_WRITER *)1;
    EXPECT_EQ(ion_writer_open_buffer(nullptr, buffer, 10, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_open_buffer(&out, nullptr, 10, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_open_buffer(&out, buffer, -1, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_open_stream(nullptr, nullptr, nullptr, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_open(nullptr, nullptr, nullptr), IERR_INVALID_ARG);
}

TEST_F(WriterTest, OptionsAreCopiedWithDefaults)
{
    // The options record passed in has just the binary flag set, so the sizes and limits checked
    // below are defaults filled in by the writer.
    open();
    EXPECT_EQ(w->kind, ION_WRITER_KIND_BINARY);
    EXPECT_EQ(w->options.indent_size, 2);
    EXPECT_EQ(w->options.max_container_depth, 10);
    EXPECT_EQ(w->options.max_annotation_count, 10);
    EXPECT_EQ(w->options.temp_buffer_size, 1024);
    EXPECT_EQ(w->options.allocation_page_size, 32768);
    EXPECT_EQ(options.indent_size, 0);  // the caller's record is untouched
    EXPECT_EQ(w->symbols_changed, FALSE);
}

TEST_F(WriterTest, MissingWriterGives1)
{
    // The remaining arguments are usable ones, so the null writer is what each call reports.
    ION_STRING a = S("a");
    SID sid = 0;
    BYTE b[1] = {0};
    EXPECT_EQ(ion_writer_close(nullptr), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_finish(nullptr, nullptr), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_int(nullptr, 1), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_string(nullptr, &a), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_write_blob(nullptr, b, 1), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_add_symbol(nullptr, &a, &sid), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_add_annotation(nullptr, &a), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_start_container(nullptr, tid_LIST), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_detach_symbol_table(nullptr), IERR_NO_HANDLE);
}

TEST_F(WriterTest, ArgumentChecks)
{
    open();
    // Both strings have no characters, but the first has a non-null pointer and counts as a real,
    // empty text. The second is the initial value and stands for no text at all.
    ION_STRING empty = {0, (BYTE *)""}, none = ION_STRING_INIT;
    BYTE b[1] = {0};
    SID sid = 0;
    EXPECT_EQ(ion_writer_write_field_name(w, &empty), 0);   // '' is a field name
    EXPECT_EQ(ion_writer_write_field_name(w, &none), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_field_name(w, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_field_sid(w, 0), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_add_annotation(w, &none), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_add_annotation_sid(w, -3), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_add_symbol(w, &none, &sid), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_symbol_sid(w, 0), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_symbol(w, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_clob(w, b, -1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_write_blob(w, b, 0), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_start_lob(w, tid_STRING), IERR_NO_HANDLE);
    EXPECT_EQ(ion_writer_append_lob(w, nullptr, 1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_start_container(w, tid_INT), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_get_catalog(w, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_get_symbol_table(w, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_set_symbol_table(w, nullptr), IERR_INVALID_ARG);
    // The output is four bytes long, so neither the refused calls nor the accepted field name,
    // which no value followed, left anything in it.
    EXPECT_EQ(dump(hex("E0 01 00 EA")), dump(finish()));
}

TEST_F(WriterTest, AnnotationLimits)
{
    open();
    // Ten is the default limit, so these calls fill it exactly and the eleventh annotation is
    // refused.
    for (SID i = 1; i <= 10; i++) ASSERT_EQ(ion_writer_add_annotation_sid(w, i), 0);
    EXPECT_EQ(ion_writer_add_annotation_sid(w, 11), IERR_TOO_MANY_ANNOTATIONS);
    EXPECT_EQ(ion_writer_set_max_annotation_count(w, 20), IERR_INVALID_STATE);  // already reserved

    // The limit can no longer change once annotations have reserved their slots, so the second
    // half needs a new writer.
    ion_writer_close(w);
    w = nullptr;
    open();
    EXPECT_EQ(ion_writer_set_max_annotation_count(w, -1), IERR_INVALID_ARG);
    EXPECT_EQ(ion_writer_set_max_annotation_count(w, 1 << 28), IERR_INVALID_ARG);
    // The slots are taken from the temp buffer, and a hundred of them do not fit. The failed
    // attempt does not fix the limit, since setting it to 20 still works afterwards.
    EXPECT_EQ(ion_writer_set_max_annotation_count(w, 100), IERR_NO_MEMORY);  // 1024-byte buffer
    ASSERT_EQ(ion_writer_set_max_annotation_count(w, 20), 0);
    ION_STRING texts[20];
    ION_STRING *ptrs[20];
    std::string names[20];
    for (int i = 0; i < 20; i++) {
        names[i] = "n" + std::to_string(i);
        texts[i] = S(names[i]);
        ptrs[i] = &texts[i];
    }
    ASSERT_EQ(ion_writer_add_annotations(w, ptrs, 15), 0);
    // A batch is accepted or refused as a whole: 15 + 6 = 21 exceeds the limit of 20, while the
    // later batch gives 15 + 5 = 20 and fits.
    EXPECT_EQ(ion_writer_add_annotations(w, ptrs, 6), IERR_TOO_MANY_ANNOTATIONS);
    SIZE count = 0;
    ASSERT_EQ(ion_writer_get_annotation_count(w, &count), 0);
    EXPECT_EQ(count, 15);  // nothing was added by the refused call
    ASSERT_EQ(ion_writer_add_annotations(w, ptrs + 15, 5), 0);
    EXPECT_EQ(ion_writer_add_annotation(w, &texts[0]), IERR_TOO_MANY_ANNOTATIONS);
    // Writing a value uses up the pending annotations, which brings the count back to zero.
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    ASSERT_EQ(ion_writer_get_annotation_count(w, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(WriterTest, BiggerTempBufferTakesMoreSlots)
{
    open();
    ASSERT_EQ(ion_writer_set_temp_size(w, 100), 0);  // ignored
    // The larger buffer has room for the hundred slots that AnnotationLimits sees refused at the
    // default size. It is enlarged before the limit is raised, because the slots come out of it.
    ASSERT_EQ(ion_writer_set_temp_size(w, 4096), 0);
    EXPECT_EQ(ion_writer_set_max_annotation_count(w, 100), 0);
}

TEST_F(WriterTest, AnnotationKindsDoNotMix)
{
    open();
    ION_STRING a = S("a");
    ION_STRING *ptrs[1] = {&a};
    SID ids[1] = {4};
    // Pending annotations are either all ids or all texts, and the first one decides which.
    // Clearing the list lets the other kind start.
    ASSERT_EQ(ion_writer_add_annotation_sid(w, 4), 0);
    EXPECT_EQ(ion_writer_add_annotation(w, &a), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_add_annotations(w, ptrs, 1), IERR_INVALID_STATE);
    ASSERT_EQ(ion_writer_clear_annotations(w), 0);
    ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
    EXPECT_EQ(ion_writer_add_annotation_sid(w, 4), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_add_annotation_sids(w, ids, 1), IERR_INVALID_STATE);
    // An empty batch adds nothing, so it succeeds even while texts are pending.
    EXPECT_EQ(ion_writer_add_annotation_sids(w, ids, 0), 0);
}

TEST_F(WriterTest, ReadingBackPendingAnnotations)
{
    open();
    ION_STRING out = ION_STRING_INIT;
    SID sid = 0;
    // With nothing pending the error concerns the state. Once annotations exist, an index past the
    // end is an argument error instead, as index 2 of two shows below.
    EXPECT_EQ(ion_writer_get_annotation(w, 0, &out), IERR_INVALID_STATE);
    // Id 4 has a text in the system table. Id 30 has none, so it is read back as a dollar sign
    // followed by the number.
    SID ids[2] = {4, 30};
    ASSERT_EQ(ion_writer_add_annotation_sids(w, ids, 2), 0);
    ASSERT_EQ(ion_writer_get_annotation(w, 0, &out), 0);
    EXPECT_EQ(str(out), "name");
    ASSERT_EQ(ion_writer_get_annotation(w, 1, &out), 0);
    EXPECT_EQ(str(out), "$30");
    EXPECT_EQ(ion_writer_get_annotation(w, 2, &out), IERR_INVALID_ARG);
    ASSERT_EQ(ion_writer_get_annotation_sid(w, 1, &sid), 0);
    EXPECT_EQ(sid, 30);
    ASSERT_EQ(ion_writer_clear_annotations(w), 0);

    ION_STRING x = S("x");
    ASSERT_EQ(ion_writer_add_annotation(w, &x), 0);
    ASSERT_EQ(ion_writer_get_annotation(w, 0, &out), 0);
    EXPECT_EQ(str(out), "x");
    EXPECT_NE(out.value, x.value);  // a copy
    // The system symbols take ids 1 to 9, so a new text such as x receives 10.
    ASSERT_EQ(ion_writer_get_annotation_sid(w, 0, &sid), 0);
    EXPECT_EQ(sid, 10);
}

TEST_F(WriterTest, FieldNameQueries)
{
    open();
    ION_STRING out = ION_STRING_INIT;
    SID sid = 0;
    EXPECT_EQ(ion_writer_get_field_name(w, &out), IERR_INVALID_STATE);
    EXPECT_EQ(ion_writer_get_field_sid(w, &sid), IERR_INVALID_STATE);
    ION_STRING f = S("field");
    ASSERT_EQ(ion_writer_write_field_name(w, &f), 0);
    ASSERT_EQ(ion_writer_get_field_name(w, &out), 0);
    // Because the writer keeps the caller's pointer, the text must stay alive and unchanged while
    // the field name is pending.
    EXPECT_EQ(out.value, f.value);  // a reference, not a copy
    ASSERT_EQ(ion_writer_get_field_sid(w, &sid), 0);
    EXPECT_EQ(sid, 10);
    ASSERT_EQ(ion_writer_write_field_sid(w, 7), 0);
    ASSERT_EQ(ion_writer_get_field_name(w, &out), 0);
    EXPECT_EQ(str(out), "symbols");
    ASSERT_EQ(ion_writer_clear_field_name(w), 0);
    // A cleared name gives a different error from a writer that never had one, which reported an
    // invalid state above.
    EXPECT_EQ(ion_writer_get_field_name(w, &out), IERR_INVALID_SYMBOL);
}

TEST_F(WriterTest, NewWriterAnswersTheSystemTable)
{
    open();
    ION_SYMBOL_TABLE *table = nullptr, *system = nullptr;
    ASSERT_EQ(ion_writer_get_symbol_table(w, &table), 0);
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    EXPECT_EQ(table, system);
    // Asking for the table does not create one: the caller is given the system table while the
    // writer's own field stays null.
    EXPECT_EQ(w->symbol_table, nullptr);
}

TEST_F(WriterTest, CatalogIsKeptForTheCaller)
{
    open();
    ION_CATALOG *catalog = nullptr, *out = nullptr;
    ASSERT_EQ(ion_catalog_open(&catalog, nullptr), 0);
    ASSERT_EQ(ion_writer_set_catalog(w, catalog), 0);
    ASSERT_EQ(ion_writer_get_catalog(w, &out), 0);
    EXPECT_EQ(out, catalog);
    // The writer closes first and leaves the catalog open, so the caller still has to close it.
    ion_writer_close(w);
    w = nullptr;
    ion_catalog_close(catalog);
}

TEST_F(WriterTest, EncodingTableOptionImportsTheSharedTable)
{
    ION_SYMBOL_TABLE *shared = shared_table();
    options.encoding_psymbol_table = shared;
    open();
    ION_STRING b = S("b");
    ASSERT_EQ(ion_writer_write_symbol(w, &b), 0);
    // The symbol b already has id 11 in the import, so it is written as that id and the table
    // section defines no symbols of its own.
    EXPECT_EQ(dump(hex((std::string(kImportOfS) + " 71 0B").c_str())), dump(finish()));
    ion_writer_close(w);
    w = nullptr;
    ion_symbol_table_close(shared);
}

TEST_F(WriterTest, EncodingTableOptionMustBeShared)
{
    ION_SYMBOL_TABLE *local = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&local, nullptr), 0);
    options.encoding_psymbol_table = local;
    // The non-null start value makes the later check meaningful: a failed open must overwrite the
    // pointer with null.
    ION_WRITER *out = (ION_WRITER *)1;
    EXPECT_EQ(ion_writer_open_buffer(&out, buffer, sizeof buffer, &options), IERR_INVALID_SYMBOL_TABLE);
    EXPECT_EQ(out, nullptr);
    ion_symbol_table_close(local);
}

TEST_F(WriterTest, SettingTheCurrentTableAgainChangesNothing)
{
    open();
    ION_STRING a = S("a");
    SID sid = 0;
    // Adding a symbol makes the writer create a table of its own, which is then handed back to it.
    // Both flags must stay TRUE, or the writer would treat its own table as one belonging to the
    // caller.
    ASSERT_EQ(ion_writer_add_symbol(w, &a, &sid), 0);
    ION_SYMBOL_TABLE *own = nullptr;
    ASSERT_EQ(ion_writer_get_symbol_table(w, &own), 0);
    ASSERT_EQ(ion_writer_set_symbol_table(w, own), 0);
    EXPECT_EQ(w->owns_symbol_table, TRUE);
    EXPECT_EQ(w->table_in_temp_owner, TRUE);
}

TEST_F(WriterTest, SetSharedTableIsWrappedAndResolvedThroughTheCatalog)
{
    ION_SYMBOL_TABLE *shared = shared_table();
    ION_CATALOG *catalog = nullptr;
    ASSERT_EQ(ion_catalog_open(&catalog, nullptr), 0);
    ASSERT_EQ(ion_catalog_add_symbol_table(catalog, shared), 0);
    struct Case {
        const char *name;
        ION_CATALOG *catalog;
    } cases[] = {{"with catalog", catalog}, {"without catalog", nullptr}};
    // The writer takes its catalog from the options when it opens, so each case needs a new
    // writer. The expected bytes are the same with and without a catalog.
    for (const Case &c : cases) {
        options.pcatalog = c.catalog;
        open();
        ASSERT_EQ(ion_writer_set_symbol_table(w, shared), 0) << c.name;
        ION_SYMBOL_TABLE *current = nullptr;
        ASSERT_EQ(ion_writer_get_symbol_table(w, &current), 0);
        ION_SYMBOL_TABLE_TYPE type = ist_EMPTY;
        ASSERT_EQ(ion_symbol_table_get_type(current, &type), 0);
        // The current table is a local one that imports the shared table, which leaves room for
        // new symbols. Here a keeps id 10 from the import and c gets 12, the first id after b.
        EXPECT_EQ(type, ist_LOCAL);
        ION_STRING a = S("a"), c2 = S("c");
        ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
        ASSERT_EQ(ion_writer_write_symbol(w, &c2), 0);
        // the import, then the new symbol c as 12
        EXPECT_EQ(dump(hex("E0 01 00 EA EE 94 81 83 DE 90 86 BA D9 84 81 53 85 21 01 88 21 0B 87 B2 81 63"
                           " 71 0A 71 0C")),
                  dump(finish()))
            << c.name;
        ion_writer_close(w);
        w = nullptr;
    }
    ion_catalog_close(catalog);
    ion_symbol_table_close(shared);
}

TEST_F(WriterTest, SetTableOfSystemKindGives28)
{
    ION_SYMBOL_TABLE *t = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&t, nullptr), 0);
    // This name together with version 1 makes the table a system table, which the writer refuses.
    // The caller keeps the table and closes it while the writer is still open.
    ION_STRING name = S("$ion_1_0");
    ASSERT_EQ(ion_symbol_table_set_name(t, &name), 0);
    ASSERT_EQ(ion_symbol_table_set_version(t, 1), 0);
    open();
    EXPECT_EQ(ion_writer_set_symbol_table(w, t), IERR_INVALID_SYMBOL_TABLE);
    ion_symbol_table_close(t);
}

TEST_F(WriterTest, CallerLocalTableIsUsedAsItIs)
{
    ION_SYMBOL_TABLE *t = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&t, nullptr), 0);
    open();
    ASSERT_EQ(ion_writer_set_symbol_table(w, t), 0);
    ION_STRING q = S("q");
    SID sid = 0;
    ASSERT_EQ(ion_writer_add_symbol(w, &q, &sid), 0);
    EXPECT_EQ(sid, 10);
    ASSERT_EQ(ion_symbol_table_find_by_name(t, &q, &sid), 0);
    EXPECT_EQ(sid, 10);  // interned into the caller's table
    // Id 10 was given to q just above, so the symbol can be written by number. The output defines
    // q ahead of the value that uses it.
    ASSERT_EQ(ion_writer_write_symbol_sid(w, 10), 0);
    EXPECT_EQ(dump(hex("E0 01 00 EA E7 81 83 D4 87 B2 81 71 71 0A")), dump(finish()));
    EXPECT_EQ(w->symbol_table, nullptr);  // a section leaves the writer without a table
    ion_writer_close(w);
    w = nullptr;
    ion_symbol_table_close(t);
}

TEST_F(WriterTest, DetachedTableIsNotEmitted)
{
    open();
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_write_symbol(w, &a), 0);
    // The value keeps the id 10 it received when written, but detaching drops the table and its
    // changed mark, so finishing emits no definition for that id.
    ASSERT_EQ(ion_writer_detach_symbol_table(w), 0);
    EXPECT_EQ(w->symbol_table, nullptr);
    EXPECT_EQ(w->owns_symbol_table, FALSE);
    EXPECT_EQ(w->symbols_changed, FALSE);
    EXPECT_EQ(dump(hex("E0 01 00 EA 71 0A")), dump(finish()));
}

TEST_F(WriterTest, AnnotationsAreNotCarriedAcrossAFinish)
{
    open();
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
    // The position argument may be null when the caller does not need it. The annotation was
    // followed by no value, and finishing discards it.
    ASSERT_EQ(ion_writer_finish(w, nullptr), 0);
    SIZE count = -1;
    ASSERT_EQ(ion_writer_get_annotation_count(w, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(WriterTest, HandlerStreamReceivesTheOutput)
{
    struct State {
        BYTE chunk[3];
        std::string out;
        // The first call arrives with a null cursor, so there is nothing to collect and the
        // handler just supplies the chunk. Later calls save the bytes between the chunk's start
        // and the cursor, then offer the same chunk again. The ten output bytes thus arrive as 3,
        // 3, 3 and 1.
        static iERR handler(ION_USER_STREAM *u)
        {
            auto *s = (State *)u->handler_state;
            if (u->curr) s->out.append((const char *)s->chunk, (size_t)(u->curr - s->chunk));
            u->curr = s->chunk;
            u->limit = s->chunk + sizeof s->chunk;
            return IERR_OK;
        }
    } state;
    ASSERT_EQ(ion_writer_open_stream(&w, State::handler, &state, &options), 0);
    ION_STRING s = S("hello");
    ASSERT_EQ(ion_writer_write_string(w, &s), 0);
    ASSERT_EQ(ion_writer_close(w), 0);
    w = nullptr;
    // The explicit length is needed because the third byte is zero and would otherwise end the
    // string.
    EXPECT_EQ(state.out, std::string("\xE0\x01\x00\xEA\x85hello", 10));
}

TEST_F(WriterTest, FailingHandlerErrorPassesThrough)
{
    auto handler = [](ION_USER_STREAM *u) -> iERR {
        // The first call supplies two bytes of room and the next one fails. The output is longer
        // than two bytes, so that second call is certain to come. It comes on closing, since
        // writing the integer still succeeds.
        if (u->curr) return 40;
        static BYTE chunk[2];
        u->curr = chunk;
        u->limit = chunk + 2;
        return IERR_OK;
    };
    // Counted before opening, so that the comparison at the end covers the writer and the stream
    // it created. A failed close still releases both, which is why the pointer is reset
    // afterwards.
    int64_t live = ion_allocation_live_blocks();
    ASSERT_EQ(ion_writer_open_stream(&w, handler, nullptr, &options), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    EXPECT_EQ(ion_writer_close(w), 40);
    w = nullptr;
    EXPECT_EQ(ion_allocation_live_blocks(), live);  // the stream went with the writer
}

TEST_F(WriterTest, CallerStreamStaysOpen)
{
    ION_STREAM *stream = nullptr;
    ASSERT_EQ(ion_stream_open_memory(&stream), 0);
    ASSERT_EQ(ion_writer_open(&w, stream, &options), 0);
    ASSERT_EQ(ion_writer_write_bool(w, TRUE), 0);
    ASSERT_EQ(ion_writer_close(w), 0);
    w = nullptr;
    // Four bytes start the stream and one holds the boolean. Closing the writer flushes them but
    // leaves the caller's stream usable for the seek and read that follow.
    EXPECT_EQ(ion_stream_get_position(stream), 5);
    ASSERT_EQ(ion_stream_seek(stream, 0), 0);
    BYTE back[5];
    SIZE got = 0;
    ASSERT_EQ(ion_stream_read(stream, back, 5, &got), 0);
    EXPECT_EQ(dump(Bytes(back, back + got)), "E0 01 00 EA 11");
    EXPECT_EQ(ion_stream_close(stream), 0);
}

TEST_F(WriterTest, TextWriterFinishReportsThePositionAndWritesNothing)
{
    options.output_as_binary = 0;
    open();
    EXPECT_EQ(w->kind, ION_WRITER_KIND_TEXT);
    ION_STRING a = S("a");
    ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
    ASSERT_EQ(ion_writer_write_int(w, 1), 0);
    POSITION n = -1;
    ASSERT_EQ(ion_writer_finish(w, &n), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string((const char *)buffer, 4), "a::1");
    // Nothing was written since the first finish, yet the result is 4 again: the position is the
    // total in the buffer, not the number of bytes added by this call.
    ASSERT_EQ(ion_writer_finish(w, &n), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ion_writer_close(w), 0);
    w = nullptr;
}

}  // namespace
