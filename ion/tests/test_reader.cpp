// Reader interface: opening, options, arguments, positions, seeking, resets,
// text lifetimes and symbol tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ion_alloc.h"
#include "ion_catalog.h"
#include "ion_reader.h"
#include "ion_reader_impl.h"
#include "ion_stream.h"
#include "ion_symbol_table.h"
#include "ion_test_support.h"

namespace {

using namespace iontest;

// The reader is binary only if all four marker bytes match. One wrong first byte, or a marker cut
// off after three bytes, makes it a text reader, and opening still succeeds.
TEST(ReaderOpen, KindFollowsTheFirstFourBytes)
{
    struct Case {
        Bytes bytes;
        int32_t kind;
    } cases[] = {
        {kIvm, ion_type_binary_reader},
        {cat({kIvm, {0x21, 0x05}}), ion_type_binary_reader},
        {{0xE1, 0x01, 0x00, 0xEA}, ion_type_text_reader},
        {{0xE0, 0x01, 0x00}, ion_type_text_reader},
        {{'1', '2', '3', ' '}, ion_type_text_reader},
    };
    for (Case &c : cases) {
        ION_READER *r = nullptr;
        // Null options select the defaults.
        ASSERT_EQ(ion_reader_open_bytes(&r, c.bytes.data(), (SIZE)c.bytes.size(), nullptr), 0);
        EXPECT_EQ(r->type, c.kind);
        EXPECT_EQ(ion_reader_close(r), 0);
    }
}

TEST(ReaderOpen, DataWithoutTheMarkerIsReadAsText)
{
    // Three bytes, fewer than the marker has, so the choice of kind must also work on short data.
    Bytes text = {'a', 'b', 'c'};
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, text.data(), (SIZE)text.size(), nullptr), 0);
    EXPECT_EQ(r->type, ion_type_text_reader);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(t, tid_SYMBOL);
    ION_STRING s = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(r, &s), 0);
    EXPECT_EQ(str(s), "abc");
    EXPECT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(t, tid_EOF);
    // Reaching the end does not change the depth: the reader is still at the top, where there is
    // nothing to step out of.
    EXPECT_EQ(ion_reader_step_out(r), IERR_STEP_OUT_AT_TOP);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderOpen, HandlerStreamStartsAtPositionZero)
{
    // The reader gets only a pointer to this source, so it must outlive the reading.
    ChunkSource src;
    src.data = cat({kIvm, {0x21, 0x05}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_stream(&r, &src, ChunkSource::handler, nullptr), 0);
    EXPECT_EQ(r->type, ion_type_binary_reader);
    // Starts at a value the call would not return, so the 0 below must have been stored by it.
    int64_t bytes = -5;
    int32_t line = 0, column = 0;
    EXPECT_EQ(ion_reader_get_position(r, &bytes, &line, &column), 0);
    // Telling the kind requires looking at the first bytes, yet the reported position is still the
    // start of the data.
    EXPECT_EQ(bytes, 0);
    // Binary data has no lines or columns; both are reported as -1.
    EXPECT_EQ(line, -1);
    EXPECT_EQ(column, -1);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    // 0x21 is a positive integer of one byte, and that byte is 5.
    EXPECT_EQ(t, tid_INT);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(r, &v), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(t, tid_EOF);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderOpen, OptionChecks)
{
    struct Case {
        const char *what;
        // Each row changes the options through a lambda without captures, which converts to this
        // plain function pointer.
        void (*set)(ION_READER_OPTIONS *);
        iERR err;
    } cases[] = {
        {"all defaults", [](ION_READER_OPTIONS *) {}, 0},
        {"container depth 1", [](ION_READER_OPTIONS *o) { o->max_container_depth = 1; }, IERR_INVALID_ARG},
        {"container depth 2", [](ION_READER_OPTIONS *o) { o->max_container_depth = 2; }, 0},
        {"negative annotation count", [](ION_READER_OPTIONS *o) { o->max_annotation_count = -1; }, IERR_INVALID_ARG},
        {"value buffer 31", [](ION_READER_OPTIONS *o) { o->symbol_threshold = 31; }, IERR_INVALID_ARG},
        {"ninth field 16", [](ION_READER_OPTIONS *o) { o->chunk_threshold = 16; }, IERR_INVALID_ARG},
        {"tenth below ninth",
         [](ION_READER_OPTIONS *o) {
             o->chunk_threshold = 4096;
             // Refused because 1024 is below the 4096 set in the field before it.
             o->allocation_page_size = 1024;
         },
         IERR_INVALID_ARG},
        {"the SDK's record",
         [](ION_READER_OPTIONS *o) {
             o->new_line_char = 10;
             o->max_container_depth = 15;
             o->max_annotation_count = 5;
             o->max_annotation_buffered = 256;
             o->symbol_threshold = 16384;
             o->user_value_threshold = 32768;
         },
         0},
    };
    Bytes data = kIvm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Zero in a field asks for its default, so a setter touches just the fields its row is
        // about. Container depth 0 is therefore fine, although 1 is refused.
        ION_READER_OPTIONS options = {};
        c.set(&options);
        // A deliberately invalid pointer: a failed open has to overwrite it with null, or the
        // check below fails.
        ION_READER *r = (ION_READER *)0x1;
        EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), &options), c.err);
        if (!c.err) {
            EXPECT_EQ(ion_reader_close(r), 0);
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
}

TEST(ReaderOpen, DefaultsFillZeroFields)
{
    Bytes data = kIvm;
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    // Refers to the reader's own record, after defaults were filled in, so it may be used only
    // until the close.
    const ION_READER_OPTIONS &o = r->options;
    EXPECT_EQ(o.new_line_char, 10);
    EXPECT_EQ(o.max_container_depth, 10);
    EXPECT_EQ(o.max_annotation_count, 10);
    EXPECT_EQ(o.max_annotation_buffered, 16384);
    EXPECT_EQ(o.symbol_threshold, 16384);
    EXPECT_EQ(o.user_value_threshold, 16384);
    EXPECT_EQ(o.chunk_threshold, 16384);
    EXPECT_EQ(o.allocation_page_size, 32768);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderArguments, MissingArgumentsGive2)
{
    Bytes data = cat({kIvm, {0x21, 0x05}});
    ION_READER *r = nullptr;
    EXPECT_EQ(ion_reader_open_bytes(nullptr, data.data(), 6, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_open_bytes(&r, nullptr, 6, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_open_stream(&r, nullptr, nullptr, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_open(&r, nullptr, nullptr), IERR_INVALID_ARG);
    // Opened properly now, so the errors that follow come from the bad arguments and not from a
    // missing reader. The 6 bytes are the marker and a two-byte integer.
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), 6, nullptr), 0);
    ION_TYPE t = tid_none;
    EXPECT_EQ(ion_reader_next(nullptr, &t), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_next(r, nullptr), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_close(nullptr), IERR_INVALID_ARG);
    // Moves onto a value, so the annotation calls below fail because of their arguments and not
    // for lack of a current value.
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ION_STRING s = ION_STRING_INIT;
    EXPECT_EQ(ion_reader_get_annotation(r, -1, &s), IERR_INVALID_ARG);
    SIZE count = 0;
    EXPECT_EQ(ion_reader_get_annotations(r, nullptr, -1, &count), IERR_INVALID_ARG);
    EXPECT_EQ(ion_reader_get_annotations(r, nullptr, 0, &count), 0);   // none to copy
    EXPECT_EQ(count, 0);
    // A negative offset is an error, whereas a negative length has a meaning of its own.
    EXPECT_EQ(ion_reader_seek(r, -1, 4), IERR_INVALID_ARG);
    ION_STRING empty = ION_STRING_INIT;
    BOOL found = FALSE;
    // An unset string is refused instead of simply being reported as not found.
    EXPECT_EQ(ion_reader_has_annotation(r, &empty, &found), IERR_INVALID_ARG);
    int64_t bytes = 0;
    int32_t line = 0, column = 0;
    // The exception among these calls: a null reader is no error here, and all three results
    // become -1.
    EXPECT_EQ(ion_reader_get_position(nullptr, &bytes, &line, &column), 0);
    EXPECT_EQ(bytes, -1);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderValues, Read32Of2Pow31Gives36While64BitReadReturnsIt)
{
    // 0x24 is a positive integer of four bytes, here 0x80000000 = 2147483648, one more than an int
    // can hold.
    Bytes data = cat({kIvm, {0x24, 0x80, 0x00, 0x00, 0x00}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    int v32 = 0;
    EXPECT_EQ(ion_reader_read_int(r, &v32), IERR_NUMERIC_OVERFLOW);
    int64_t v64 = 0;
    // The overflow above must not use up the value: it can still be read with the wider call,
    // without another next.
    EXPECT_EQ(ion_reader_checked_call(r, &v64), 0);
    EXPECT_EQ(v64, 2147483648LL);
    // one function under two names
    EXPECT_EQ((void *)&ion_reader_checked_call, (void *)&ion_reader_read_int64);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderValues, TextsLiveUntilTheNextTopLevelValue)
{
    // ["abc", "def"] "ghi"
    Bytes data = cat({kIvm, {0xB8, 0x83, 'a', 'b', 'c', 0x83, 'd', 'e', 'f', 0x83, 'g', 'h', 'i'}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_step_in(r), 0);
    // Both texts are read before either is compared, so reading the second must leave the first
    // intact.
    ION_STRING first = ION_STRING_INIT, second = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_read_string(r, &first), 0);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_read_string(r, &second), 0);
    EXPECT_EQ(str(first), "abc");
    EXPECT_EQ(str(second), "def");
    // Index 6 is the letter a: four marker bytes, the list byte 0xB8 and the string byte 0x83 come
    // before it.
    EXPECT_NE(first.value, data.data() + 6);   // copied, not pointing into the data
    ASSERT_EQ(ion_reader_step_out(r), 0);
    // This moves to the next top-level value, which ends the life of first and second; they must
    // not be looked at after it.
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ION_STRING third = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(r, &third), 0);
    EXPECT_EQ(str(third), "ghi");
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderValues, ReadStringNeverWritesTheCallersBuffer)
{
    Bytes data = cat({kIvm, {0x83, 'a', 'b', 'c'}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    char mine[16];
    std::memset(mine, 'Z', sizeof mine);
    // Offers a buffer with its size, which the call must ignore: it stores its own pointer and
    // length in s and leaves the Z characters alone.
    ION_STRING s = {(int32_t)sizeof mine, (BYTE *)mine};
    ASSERT_EQ(ion_reader_read_string(r, &s), 0);
    EXPECT_EQ(str(s), "abc");
    EXPECT_NE((void *)s.value, (void *)mine);
    EXPECT_EQ(std::string(mine, sizeof mine), std::string(16, 'Z'));
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderPositions, OffsetLengthAndSeek)
{
    // marker, $10::$11::1, then 7
    Bytes data = cat({kIvm, {0xE5, 0x82, 0x8A, 0x8B, 0x21, 0x01}, {0x21, 0x07}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    POSITION offset = 0;
    SIZE length = 0;
    EXPECT_EQ(ion_reader_get_value_offset(r, &offset), 0);
    EXPECT_EQ(ion_reader_get_value_length(r, &length), 0);
    // The value starts at its annotation wrapper, right after the marker. The length covers the
    // whole wrapper: E5, the annotation length 82, the ids 8A and 8B, and the integer 21 01, six
    // bytes in all.
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(length, 6);
    int64_t bytes = 0;
    int32_t line = 0, column = 0;
    EXPECT_EQ(ion_reader_get_position(r, &bytes, &line, &column), 0);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(column, -1);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(t, tid_EOF);
    EXPECT_EQ(ion_reader_get_value_offset(r, &offset), 0);
    // Past the last value there is nothing to describe, so offset and length are -1 while the
    // calls still succeed.
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(ion_reader_get_value_length(r, &length), 0);
    EXPECT_EQ(length, -1);

    // back to the annotated int, with the data ending after it
    ASSERT_EQ(ion_reader_seek(r, 4, 6), 0);
    // The reader had reached the end before the seek, and must deliver values again after it.
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(t, tid_INT);
    SID sids[2];
    SIZE count = 0;
    EXPECT_EQ(ion_reader_get_annotation_sids(r, sids, 2, &count), 0);
    EXPECT_EQ(count, 2);
    // The high bit marks the last byte of an id, so 0x8A is 10 and 0x8B is 11.
    EXPECT_EQ(sids[1], 11);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(r, &v), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    // The window was bytes 4 to 9, so the 7 that starts at byte 10 counts as beyond the end.
    EXPECT_EQ(t, tid_EOF);

    // a negative length reads to the end of the data
    ASSERT_EQ(ion_reader_seek(r, 4, -1), 0);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    // The first next returns to the annotated integer; this one goes on to the 7, which the
    // shorter window had hidden.
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(ion_reader_read_int(r, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderPositions, SeekKeepsTheLocalSymbolTable)
{
    // $ion_symbol_table::{symbols:["a"]} then symbol 10 twice
    Bytes data = cat({kIvm, {0xE7, 0x81, 0x83, 0xD4, 0x87, 0xB2, 0x81, 'a'}, {0x71, 0x0A, 0x71, 0x0A}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    POSITION offset = 0;
    ASSERT_EQ(ion_reader_get_value_offset(r, &offset), 0);
    // The symbol table fills bytes 4 to 11. The reader takes it in without showing it as a value,
    // so the first value is the symbol at byte 12.
    EXPECT_EQ(offset, 12);
    // Jumps straight to the second symbol, bytes 14 and 15. The table is not passed again, so id
    // 10 resolves to a only if the seek kept it.
    ASSERT_EQ(ion_reader_seek(r, 14, 2), 0);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ION_STRING s = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(r, &s), 0);
    EXPECT_EQ(str(s), "a");
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderReset, ResettingLeavesACallersStreamOpen)
{
    Bytes first = cat({kIvm, {0x21, 0x01}});
    ION_STREAM *mine = nullptr;
    ASSERT_EQ(ion_stream_open_buffer(first.data(), (SIZE)first.size(), (SIZE)first.size(), TRUE, &mine), 0);
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open(&r, mine, nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);

    ChunkSource src;
    src.chunk = 3;
    src.data = cat({kIvm, {0x21, 0x02}});
    // Gives the open reader a new source. The reader did not open the stream it had before, so it
    // must let go of that one without closing it.
    ASSERT_EQ(ion_reader_reset_stream_handler(r, &src, ChunkSource::handler), 0);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(r, &v), 0);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ion_reader_close(r), 0);

    // the caller's stream is still usable and is closed once, by the caller
    ASSERT_EQ(ion_stream_seek(mine, 0), 0);
    int c = 0;
    EXPECT_EQ(ion_stream_read_byte(mine, &c), 0);
    // 0xE0 is the first byte of the marker. The seek to 0 comes first because the reader has moved
    // the stream on.
    EXPECT_EQ(c, 0xE0);
    EXPECT_EQ(ion_stream_close(mine), 0);
}

TEST(ReaderReset, ResetToOtherKindGives5AndPlainResetTakesADataEnd)
{
    Bytes data = cat({kIvm, {0x21, 0x01}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    // The kind is fixed when the reader is opened: a binary reader refuses text data. The refusal
    // does not spoil the reader, which accepts binary data next.
    ChunkSource text;
    text.data = {'1', '2', ' ', ' ', ' '};
    EXPECT_EQ(ion_reader_reset_stream_handler(r, &text, ChunkSource::handler), IERR_INVALID_STATE);

    ChunkSource more;
    more.chunk = 2;
    more.data = cat({kIvm, {0x21, 0x03}, {0x21, 0x04}});
    // The data end counts from the start of the source and includes the marker: 4 bytes plus the 2
    // of the first integer.
    ASSERT_EQ(ion_reader_reset_stream(r, &more, ChunkSource::handler, 6), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    int v = 0;
    EXPECT_EQ(ion_reader_read_int(r, &v), 0);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    EXPECT_EQ(t, tid_EOF);   // the data end stops the reader before the 4
    EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderSymbols, SetSymbolTableClonesForeignTables)
{
    ION_SYMBOL_TABLE *table = nullptr;
    ASSERT_EQ(ion_symbol_table_open_local(&table, nullptr), 0);
    ION_STRING a = {1, (BYTE *)"a"};
    SID sid = 0;
    ASSERT_EQ(ion_symbol_table_add_symbol(table, &a, &sid), 0);
    // Ids 1 to 9 belong to the system symbols, so the first local symbol gets 10, which is the
    // 0x0A in the data below.
    ASSERT_EQ(sid, 10);

    Bytes data = cat({kIvm, {0x71, 0x0A}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_SYMBOL_TABLE *current = nullptr, *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    ASSERT_EQ(ion_reader_get_symbol_table(r, &current), 0);
    EXPECT_EQ(current, system);
    // binary data starts with a version marker, which selects the system table:
    // a table set after it names the symbols that follow
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_set_symbol_table(r, table), 0);
    ion_symbol_table_close(table);   // the reader holds its own copy
    ASSERT_EQ(ion_reader_get_symbol_table(r, &current), 0);
    // The copy was made while the table was still open, so the two addresses must differ. The
    // closed table's pointer is only compared, never followed.
    EXPECT_NE(current, table);
    ION_STRING s = ION_STRING_INIT;
    // The reader was already on this symbol when the table was set, so the id is looked up at the
    // time of reading, not by next.
    ASSERT_EQ(ion_reader_read_string(r, &s), 0);
    EXPECT_EQ(str(s), "a");
    ASSERT_EQ(ion_reader_set_symbol_table(r, system), 0);
    ASSERT_EQ(ion_reader_get_symbol_table(r, &current), 0);
    // The system table is taken as it is, without a copy.
    EXPECT_EQ(current, system);
    EXPECT_EQ(ion_reader_close(r), 0);
}

// A local table with the texts "s0".."s<n-1>" at ids 10 on; locked when asked.
ION_SYMBOL_TABLE *tableOf(int aSymbols, bool aLocked)
{
    // The caller owns the returned table and has to close it.
    ION_SYMBOL_TABLE *table = nullptr;
    EXPECT_EQ(ion_symbol_table_open_local(&table, nullptr), 0);
    for (int i = 0; i < aSymbols; ++i) {
        // This string is gone after each round, so the table must keep its own copy of the text.
        std::string text = "s" + std::to_string(i);
        ION_STRING s = {(int32_t)text.size(), (BYTE *)text.data()};
        EXPECT_EQ(ion_symbol_table_add_symbol(table, &s, nullptr), 0);
    }
    if (aLocked) {
        // Done last, after all symbols are in. Borrowing by a reader requires a locked table.
        EXPECT_EQ(ion_symbol_table_lock(table), 0);
    }
    return table;
}

TEST(ReaderSymbols, CopiesOfSetTablesAreFreedWhenReplaced)
{
    ION_SYMBOL_TABLE *table = tableOf(2000, false);
    Bytes data = cat({kIvm, {0x71, 0x0A}});
    ION_READER *r = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ION_TYPE t = tid_none;
    ASSERT_EQ(ion_reader_next(r, &t), 0);
    ASSERT_EQ(ion_reader_set_symbol_table(r, table), 0);
    // Counted after the first set, so the figure already includes one copy. Each later set makes a
    // new copy and must free the one before; a single block left behind per call would raise the
    // count by 50.
    const int64_t once = ion_allocation_live_blocks();
    // A pooled reader is given the book's table at every use.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ion_reader_set_symbol_table(r, table), 0);
    EXPECT_EQ(ion_allocation_live_blocks(), once);
    ION_STRING s = ION_STRING_INIT;
    ASSERT_EQ(ion_reader_read_string(r, &s), 0);
    EXPECT_EQ(str(s), "s0");
    EXPECT_EQ(ion_reader_close(r), 0);
    ion_symbol_table_close(table);
}

TEST(ReaderSymbols, BorrowedTablesAreSharedWithoutCopies)
{
    ION_SYMBOL_TABLE *unlocked = tableOf(3, false);
    ION_SYMBOL_TABLE *table = tableOf(2000, true);
    // Three symbols: id 11, id 10, and a two-byte id 0x2710 = 10000, which lies outside the table.
    Bytes data = cat({kIvm, {0x71, 0x0B, 0x71, 0x0A, 0x72, 0x27, 0x10}});
    ION_READER *readers[2] = {nullptr, nullptr};
    for (ION_READER *&r : readers) {
        ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
        ION_TYPE t = tid_none;
        // Passes the version marker first, because the marker selects the system table and would
        // replace a table set earlier.
        ASSERT_EQ(ion_reader_next(r, &t), 0);
        // An unlocked table could still change under the readers, so it is refused. The reader
        // stays usable and borrows the locked one below.
        EXPECT_EQ(ion_reader_borrow_symbol_table(r, unlocked), IERR_INVALID_STATE);
    }
    // Taken after both readers are open and positioned, so any difference would come from the
    // borrowing alone.
    const int64_t before = ion_allocation_live_blocks();
    for (ION_READER *r : readers) ASSERT_EQ(ion_reader_borrow_symbol_table(r, table), 0);
    EXPECT_EQ(ion_allocation_live_blocks(), before);
    for (ION_READER *r : readers) {
        ION_SYMBOL_TABLE *current = nullptr;
        ASSERT_EQ(ion_reader_get_symbol_table(r, &current), 0);
        // Both readers must return this very pointer, not equal copies.
        EXPECT_EQ(current, table);
        ION_STRING s = ION_STRING_INIT;
        ASSERT_EQ(ion_reader_read_string(r, &s), 0);
        EXPECT_EQ(str(s), "s1");
        ION_TYPE t = tid_none;
        ASSERT_EQ(ion_reader_next(r, &t), 0);
        ASSERT_EQ(ion_reader_read_string(r, &s), 0);
        EXPECT_EQ(str(s), "s0");
        // An id the table does not hold reads as "$<id>"; the shared table gains nothing.
        ASSERT_EQ(ion_reader_next(r, &t), 0);
        ASSERT_EQ(ion_reader_read_string(r, &s), 0);
        EXPECT_EQ(str(s), "$10000");
    }
    SID max = 0;
    ASSERT_EQ(ion_symbol_table_get_max_sid(table, &max), 0);
    // 2000 symbols from id 10 on end at 2009. Looking up 10000 must not have extended the table.
    EXPECT_EQ(max, 2009);
    // The table is the caller's: it may go once the readers are reset or given another.
    ION_SYMBOL_TABLE *system = nullptr;
    ASSERT_EQ(ion_symbol_table_get_system_table(&system, 1), 0);
    // Two ways to let go of a borrowed table: this reader takes another one, the second is reset
    // to new data. Both must happen before the table is closed, since the readers hold no copy of
    // it.
    ASSERT_EQ(ion_reader_borrow_symbol_table(readers[0], system), 0);
    ChunkSource more;
    more.data = cat({kIvm, {0x21, 0x07}});
    ASSERT_EQ(ion_reader_reset_stream(readers[1], &more, ChunkSource::handler, -1), 0);
    ion_symbol_table_close(table);
    ion_symbol_table_close(unlocked);
    // The readers are closed after the table, so closing must not touch the table they once
    // borrowed.
    for (ION_READER *r : readers) EXPECT_EQ(ion_reader_close(r), 0);
}

TEST(ReaderSymbols, CatalogComesFromTheOptionsOrIsMade)
{
    Bytes data = kIvm;
    ION_CATALOG *mine = nullptr;
    ASSERT_EQ(ion_catalog_open(&mine, nullptr), 0);
    ION_READER_OPTIONS options = {};
    options.pcatalog = mine;
    ION_READER *r = nullptr;
    ION_CATALOG *catalog = nullptr;
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), &options), 0);
    ASSERT_EQ(ion_reader_get_catalog(r, &catalog), 0);
    EXPECT_EQ(catalog, mine);
    // Closing the reader leaves the supplied catalog open; the caller closes it at the end.
    EXPECT_EQ(ion_reader_close(r), 0);
    ASSERT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    ASSERT_EQ(ion_reader_get_catalog(r, &catalog), 0);
    EXPECT_NE(catalog, nullptr);
    // The caller's catalog is still open here, so its address cannot have been reused and a
    // different pointer proves a separate catalog.
    EXPECT_NE(catalog, mine);
    EXPECT_EQ(ion_reader_close(r), 0);
    ion_catalog_close(mine);
}

}  // namespace
