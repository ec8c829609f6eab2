/*
 * Exercises the ion_stream functions over each kind of source and target used here: memory, caller
 * buffers, handlers, FILEs and descriptors. Most cases build bytes with pattern, push or pull them
 * through a stream, move with seek, unread, skip or a mark, and compare what read_all, a Sink or
 * the file itself gives back. Some also look into the stream's page index, which shows which
 * 8192-byte pages are held at that moment. Output may stay buffered, so targets are compared after
 * the stream is closed, and the FILE or descriptor beneath is closed by the test afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ion_errors.h"
#include "ion_stream_impl.h"
#include "ion_test_support.h"

namespace {

using iontest::ChunkSource;
using iontest::Sink;

// The i / 251 term breaks the 256-byte period that i * 7 alone would have. Bytes one 8192-byte
// page apart then differ by 32 or 33: v[0] is 0 and v[8192] is 32. A page that is swapped,
// repeated or shifted therefore fails the comparison.
std::vector<BYTE> pattern(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (BYTE)((i * 7 + i / 251) & 0xFF);
    return v;
}

// Returns just the bytes delivered, even when the read fails, so a caller can check both the error
// and the partial data. Asking for more than the stream holds shows up surplus bytes as well as
// missing ones. A caller that leaves p_err out learns of a failure only through the result's size
// or content.
std::vector<BYTE> read_all(ION_STREAM *s, SIZE max, iERR *p_err = nullptr)
{
    std::vector<BYTE> out((size_t)max);
    SIZE got = 0;
    iERR err = ion_stream_read(s, out.data(), max, &got);
    if (p_err) *p_err = err;
    out.resize((size_t)got);
    return out;
}

// mkstemp creates the file as well as the name, so the path exists and is empty when this returns.
// The caller reopens it in the mode it needs and removes it at the end.
std::string temp_path()
{
    char path[] = "/tmp/ion_stream_testXXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

}  // namespace

// ---------------------------------------------------------------- memory and buffer streams

TEST(MemoryStream, WriteReadBackTruncate)
{
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_memory(&s), 0);
    EXPECT_EQ(s->_flags, 0x08700);
    auto data = pattern(9000);
    SIZE written = 0;
    ASSERT_EQ(ion_stream_write(s, data.data(), 9000, &written), 0);
    EXPECT_EQ(written, 9000);
    EXPECT_EQ(ion_stream_get_position(s), 9000);
    EXPECT_TRUE(ion_stream_is_dirty(s));

    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    // 9000 bytes fill page 0 with 8192 and leave 9000 - 8192 = 808 for page 1. The index key is
    // the page number itself, cast to a pointer.
    EXPECT_EQ(s->_index._key_count, 2);
    auto *second = (ION_STREAM_PAGE *)ion_index_find(&s->_index, (void *)(intptr_t)1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->_page_count, 808);

    // Starts at -1 so that the 0 expected below must have come from the read. A read that ends
    // exactly at the last byte succeeds; the next one, with nothing left to give, returns
    // IERR_EOF.
    iERR err = -1;
    EXPECT_EQ(read_all(s, 9000, &err), data);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ion_stream_get_position(s), 9000);
    EXPECT_EQ(read_all(s, 10, &err).size(), 0u);
    EXPECT_EQ(err, IERR_EOF);

    // Truncation cuts at the current position, so the seek chooses the new length. Bytes 0 to 99
    // remain, page 1 leaves the index, and 5000 can no longer be sought although it lies within
    // page 0's span.
    ASSERT_EQ(ion_stream_seek(s, 100), 0);
    ASSERT_EQ(ion_stream_truncate(s), 0);
    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    auto left = read_all(s, 9000, &err);
    EXPECT_EQ(err, IERR_EOF);
    EXPECT_EQ(left, std::vector<BYTE>(data.begin(), data.begin() + 100));
    EXPECT_EQ(s->_index._key_count, 1);
    EXPECT_EQ(ion_stream_seek(s, 5000), IERR_SEEK_ERROR);
    EXPECT_EQ(ion_stream_close(s), 0);
}

TEST(MemoryStream, SingleByteWritesAndOverwrite)
{
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_memory(&s), 0);
    for (int i = 0; i < 10000; i++) ASSERT_EQ(ion_stream_write_byte_unchecked(s, i & 0xFF), 0);
    // Values outside 0 to 255 are refused by the checked call. The final read of exactly 10000
    // bytes also proves that neither attempt added a byte.
    EXPECT_EQ(ion_stream_write_byte(s, 256), 2);
    EXPECT_EQ(ion_stream_write_byte(s, -1), 2);
    // The four bytes straddle the page end: 1 and 2 land at 8190 and 8191, 3 and 4 at 8192 and
    // 8193. Reading from 8188 then takes in two untouched neighbours on each side, 252 and 253
    // before, 2 and 3 after.
    ASSERT_EQ(ion_stream_seek(s, 8190), 0);
    BYTE patch[4] = {1, 2, 3, 4};
    SIZE written = 0;
    ASSERT_EQ(ion_stream_write(s, patch, 4, &written), 0);
    ASSERT_EQ(ion_stream_seek(s, 8188), 0);
    iERR err;
    auto got = read_all(s, 8, &err);
    EXPECT_EQ(got, (std::vector<BYTE>{(8188 & 0xFF), (8189 & 0xFF), 1, 2, 3, 4, (8194 & 0xFF),
                                      (8195 & 0xFF)}));
    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    // An overwrite in the middle must not move the end of the data, so the length is still 10000.
    EXPECT_EQ(read_all(s, 20000, &err).size(), 10000u);

    // unread across a page boundary finds the kept page
    ASSERT_EQ(ion_stream_seek(s, 8192), 0);
    // Unread takes back the byte before the position and compares it with the one given. Position
    // 8191 holds 2 from the patch, so 9 is refused and the position stays; the 2 accepted below is
    // that byte value, not the error code.
    EXPECT_EQ(ion_stream_unread_byte(s, 9), 2);
    EXPECT_EQ(ion_stream_get_position(s), 8192);
    ASSERT_EQ(ion_stream_unread_byte(s, 2), 0);
    EXPECT_EQ(ion_stream_get_position(s), 8191);
    int c;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, 2);
    ion_stream_close(s);
}

// Writes of 1 to 41 bytes, over page ends, after seeks back into written bytes and after
// overwrites, read back as one write of the same bytes would be; the dirty range covers them.
TEST(MemoryStream, SmallWritesAcrossPagesAndAfterSeeksReadBack)
{
    for (int seekEvery : {0, 7, 50}) {
        SCOPED_TRACE(seekEvery);
        ION_STREAM *s = nullptr;
        ASSERT_EQ(ion_stream_open_memory(&s), 0);
        auto data = pattern(20000);
        std::vector<BYTE> expected;
        size_t at = 0;
        for (int i = 0; at < data.size(); i++) {
            // Lengths cycle through 1 to 41, 861 bytes a cycle, and the last one is cut to what
            // remains. Nine cycles plus lengths 1 to 29 reach 7749 + 435 = 8184, so the following
            // 30-byte write crosses the first page end at 8192.
            SIZE n = (SIZE)std::min<size_t>(1 + i % 41, data.size() - at);
            SIZE written = 0;
            ASSERT_EQ(ion_stream_write(s, data.data() + at, n, &written), 0);
            EXPECT_EQ(written, n);
            // expected is a plain model of the stream's content; each change to the stream is
            // repeated in it.
            expected.insert(expected.end(), data.begin() + (long)at, data.begin() + (long)at + n);
            at += (size_t)n;
            EXPECT_TRUE(ion_stream_is_dirty(s));
            // Testing seekEvery first avoids i % 0. The size check keeps the position below from
            // going negative: at 41 bytes it is 4.
            if (seekEvery && i % seekEvery == 0 && expected.size() > 40) {
                // Back into the written bytes: two bytes changed, then on at the end again.
                POSITION back = (POSITION)expected.size() - 37;
                ASSERT_EQ(ion_stream_seek(s, back), 0);
                BYTE two[2] = {(BYTE)i, (BYTE)(i + 1)};
                ASSERT_EQ(ion_stream_write(s, two, 2, &written), 0);
                expected[(size_t)back] = two[0];
                expected[(size_t)back + 1] = two[1];
                // Without this return to the end, the next write would overwrite old bytes while
                // the model appends them.
                ASSERT_EQ(ion_stream_seek(s, (POSITION)expected.size()), 0);
            }
        }
        EXPECT_EQ(ion_stream_get_position(s), (POSITION)expected.size());
        ASSERT_EQ(ion_stream_seek(s, 0), 0);
        iERR err;
        EXPECT_EQ(read_all(s, 30000, &err), expected);
        ion_stream_close(s);
    }
}

TEST(HandlerOutStream, SmallWritesReachTheHandlerInOrder)
{
    Sink sink;
    sink.piece = 100;
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_handler_out(Sink::handler, &sink, &s), 0);
    auto data = pattern(30000);
    for (size_t at = 0, i = 0; at < data.size(); i++) {
        SIZE n = (SIZE)std::min<size_t>(1 + i % 40, data.size() - at);
        // A null count pointer is accepted when the caller does not need the number written.
        ASSERT_EQ(ion_stream_write(s, data.data() + at, n, nullptr), 0);
        at += (size_t)n;
    }
    // Closing hands over what is still buffered, so the sink can be compared only after it.
    ASSERT_EQ(ion_stream_close(s), 0);
    EXPECT_EQ(sink.data, data);
}

TEST(BufferStream, EmptyBuffer)
{
    BYTE none[1] = {0};
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_buffer(none, 0, 0, TRUE, &s), 0);
    EXPECT_EQ(s->_flags, 0x18500);
    int c = 0;
    // End of data is not an error for a single-byte read: it returns 0 and stores -1. The
    // multi-byte read reports the same state as IERR_EOF.
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(ion_stream_seek(s, 0), 0);
    EXPECT_EQ(ion_stream_seek(s, 1), 48);
    // Unreading -1, the end mark, succeeds without moving, so a caller may push back whatever it
    // last read. A real byte at position 0 has nothing before it and is refused.
    EXPECT_EQ(ion_stream_unread_byte(s, -1), 0);
    EXPECT_EQ(ion_stream_unread_byte(s, 'a'), 20);
    EXPECT_EQ(ion_stream_get_position(s), 0);
    EXPECT_EQ(ion_stream_close(s), 0);
}

TEST(BufferStream, ReadPastEndAndUnread)
{
    BYTE text[] = {'a', 'b', 'c'};
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_buffer(text, 3, 3, TRUE, &s), 0);
    int c = 0;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(ion_stream_unread_byte(s, 'b'), 2);
    EXPECT_EQ(ion_stream_get_position(s), 1);
    EXPECT_EQ(ion_stream_unread_byte(s, -1), 0);
    EXPECT_EQ(ion_stream_get_position(s), 1);
    EXPECT_EQ(ion_stream_unread_byte(s, 'a'), 0);
    EXPECT_EQ(ion_stream_get_position(s), 0);
    iERR err = 0;
    auto got = read_all(s, 10, &err);
    EXPECT_EQ(err, IERR_EOF);
    EXPECT_EQ(got, (std::vector<BYTE>{'a', 'b', 'c'}));
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(ion_stream_seek(s, 1), 0);
    SIZE skipped = 0;
    // Skip stops at the end without an error, so the count is what tells a short skip: from
    // position 1 of 3, two bytes.
    EXPECT_EQ(ion_stream_skip(s, 10, &skipped), 0);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(ion_stream_write_byte(s, 'x'), 2);  // read-only
    ion_stream_close(s);
}

TEST(BufferStream, WritingPastCapacityFailsInsideTheBuffer)
{
    BYTE area[32];
    std::memset(area, 0xEE, sizeof(area));
    ION_STREAM *s = nullptr;
    // The stream gets the middle 16 of the 32 bytes, and the 0xEE on both sides acts as a guard.
    // The four bytes that do not fit would be 0x70, 0x77, 0x7E and 0x85, so an overrun would
    // change the guard visibly.
    ASSERT_EQ(ion_stream_open_buffer(area + 8, 16, 0, FALSE, &s), 0);
    EXPECT_EQ(s->_flags, 0x18700);
    auto data = pattern(20);
    SIZE written = -1;
    // A write that does not fit is not undone: the first 16 bytes stay, are counted in written and
    // can be read back below.
    EXPECT_EQ(ion_stream_write(s, data.data(), 20, &written), IERR_WRITE_ERROR);
    EXPECT_EQ(written, 16);
    EXPECT_EQ(ion_stream_write_byte(s, 1), IERR_WRITE_ERROR);
    EXPECT_EQ(ion_stream_write_byte_unchecked(s, 1), IERR_WRITE_ERROR);
    for (int i = 0; i < 8; i++) EXPECT_EQ(area[i], 0xEE) << i;
    for (int i = 24; i < 32; i++) EXPECT_EQ(area[i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(area + 8, data.data(), 16), 0);
    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    iERR err;
    EXPECT_EQ(read_all(s, 100, &err).size(), 16u);
    EXPECT_EQ(ion_stream_close(s), 0);
}

TEST(StreamOpen, BadArguments)
{
    BYTE b[4] = {};
    ION_STREAM *s = nullptr;
    EXPECT_EQ(ion_stream_open_buffer(b, 4, 4, TRUE, nullptr), 2);
    EXPECT_EQ(ion_stream_open_buffer(nullptr, 4, 4, TRUE, &s), 2);
    EXPECT_EQ(ion_stream_open_buffer(b, 4, -1, TRUE, &s), 2);
    // The filled length may not exceed the capacity, here 4 against 3.
    EXPECT_EQ(ion_stream_open_buffer(b, 3, 4, TRUE, &s), 2);
    EXPECT_EQ(ion_stream_open_memory(nullptr), 2);
    EXPECT_EQ(ion_stream_open_file_in(nullptr, &s), 2);
    EXPECT_EQ(ion_stream_open_fd_in(-1, &s), 2);
    EXPECT_EQ(ion_stream_open_fd(-1, &s), 2);
    EXPECT_EQ(ion_stream_open_handler_in(nullptr, nullptr, &s), 2);
    EXPECT_EQ(ion_stream_open_handler_out(nullptr, nullptr, &s), 2);
    int c;
    SIZE n;
    EXPECT_EQ(ion_stream_close(nullptr), 2);
    EXPECT_EQ(ion_stream_flush(nullptr), 2);
    EXPECT_EQ(ion_stream_read_byte(nullptr, &c), 2);
    EXPECT_EQ(ion_stream_read(nullptr, b, 1, &n), 2);
    EXPECT_EQ(ion_stream_write(nullptr, b, 1, &n), 2);
    EXPECT_EQ(ion_stream_write_byte_unchecked(nullptr, 1), 2);
    EXPECT_EQ(ion_stream_seek(nullptr, 0), 2);
    // Query calls have no error code to return, so a null stream gives -1, nullptr or false.
    EXPECT_EQ(ion_stream_get_position(nullptr), -1);
    EXPECT_EQ(ion_stream_get_handle(nullptr), nullptr);
    EXPECT_EQ(ion_stream_get_mark_start(nullptr), -1);
    EXPECT_FALSE(ion_stream_can_read(nullptr));
    EXPECT_FALSE(ion_stream_is_mark_open(nullptr));
}

TEST(MemoryStream, MarksAndCopy)
{
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_memory(&s), 0);
    EXPECT_EQ(ion_stream_seek_to_mark(s), IERR_MARK_NOT_SET);
    EXPECT_EQ(ion_stream_move_mark(s, 0), 2);
    EXPECT_EQ(ion_stream_get_mark_start(s), -1);
    EXPECT_EQ(ion_stream_get_marked_length(s), -1);
    EXPECT_EQ(ion_stream_clear_mark(s), 0);
    auto data = pattern(20000);
    SIZE n = 0;
    ASSERT_EQ(ion_stream_write(s, data.data(), 20000, &n), 0);
    ASSERT_EQ(ion_stream_seek(s, 300), 0);
    ASSERT_EQ(ion_stream_open_mark(s), 0);
    EXPECT_TRUE(ion_stream_is_mark_open(s));
    // The mark stays at 300 while the position moves to 10300, so the marked length is the
    // distance between them. move_mark then takes a stream position, not an offset from the old
    // mark.
    ASSERT_EQ(ion_stream_skip(s, 10000, &n), 0);
    EXPECT_EQ(n, 10000);
    EXPECT_EQ(ion_stream_get_marked_length(s), 10000);
    ASSERT_EQ(ion_stream_move_mark(s, 9000), 0);
    EXPECT_EQ(ion_stream_get_mark_start(s), 9000);
    ASSERT_EQ(ion_stream_seek_to_mark(s), 0);
    EXPECT_EQ(ion_stream_get_position(s), 9000);
    ASSERT_EQ(ion_stream_clear_mark(s), 0);
    EXPECT_EQ(s->_index._key_count, 3);  // fully buffered: every page stays

    ION_STREAM *copy = nullptr;
    ASSERT_EQ(ion_stream_open_memory(&copy), 0);
    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    ASSERT_EQ(ion_stream_copy(copy, s, 20000, &n), 0);
    EXPECT_EQ(n, 20000);
    ASSERT_EQ(ion_stream_seek(copy, 0), 0);
    EXPECT_EQ(read_all(copy, 20000), data);
    ASSERT_EQ(ion_stream_seek(s, 19990), 0);
    // Unlike skip, copy treats a short source as an error, yet still reports the 10 bytes it
    // moved, 19990 to 19999.
    EXPECT_EQ(ion_stream_copy(copy, s, 100, &n), IERR_READ_ERROR);
    EXPECT_EQ(n, 10);
    ion_stream_close(copy);
    ion_stream_close(s);
}

// ---------------------------------------------------------------- handler streams

class HandlerStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        src.data = pattern(20000);
        src.chunk = 100;
    }
    // The stream holds a pointer to src, so it is closed here, before the fixture's members are
    // destroyed. This also covers a test that stops at a failed ASSERT. A failed open leaves s
    // null and there is nothing to close.
    void TearDown() override
    {
        if (s) ion_stream_close(s);
    }
    ChunkSource src;
    ION_STREAM *s = nullptr;
};

TEST_F(HandlerStream, ReadsToACleanEndKeepingOnePage)
{
    ASSERT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), 0);
    EXPECT_EQ(s->_flags, 0x03100);
    std::vector<BYTE> got;
    for (;;) {
        int c;
        ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
        if (c < 0) break;
        got.push_back((BYTE)c);
    }
    EXPECT_EQ(got, src.data);
    EXPECT_EQ(ion_stream_get_position(s), 20000);
    // The 20000 bytes span three pages, but without a mark the earlier ones are released as
    // reading moves on.
    EXPECT_EQ(s->_index._key_count, 1);
    int c;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, -1);
}

TEST_F(HandlerStream, HandlerErrorIsAReadError)
{
    src.fail_after = 50;
    ASSERT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), 0);
    iERR err = 0;
    auto got = read_all(s, 20000, &err);
    // Fifty chunks of 100 arrive before the handler fails. Those 5000 bytes are delivered together
    // with the error, not dropped.
    EXPECT_EQ(err, IERR_READ_ERROR);
    EXPECT_EQ(got.size(), 5000u);
    EXPECT_EQ(got, std::vector<BYTE>(src.data.begin(), src.data.begin() + 5000));
}

TEST_F(HandlerStream, HandlerErrorOnFirstCallFailsOpen)
{
    src.fail_after = 0;
    // Opening already asks the handler for data, so its failure appears here and no stream is
    // handed out.
    EXPECT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), IERR_READ_ERROR);
    EXPECT_EQ(s, nullptr);
}

TEST_F(HandlerStream, SeekBackToMarkWithoutNewHandlerCalls)
{
    ASSERT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), 0);
    EXPECT_EQ(read_all(s, 5000).size(), 5000u);
    // The mark makes the stream keep its pages from 5000 on. The unchanged call count below proves
    // that the second read is served from them.
    ASSERT_EQ(ion_stream_open_mark(s), 0);
    auto first = read_all(s, 10000);
    ASSERT_EQ(first.size(), 10000u);
    EXPECT_EQ(ion_stream_get_position(s), 15000);
    int calls = src.calls;
    ASSERT_EQ(ion_stream_seek_to_mark(s), 0);
    EXPECT_EQ(ion_stream_get_position(s), 5000);
    EXPECT_EQ(read_all(s, 10000), first);
    EXPECT_EQ(src.calls, calls);
    EXPECT_EQ(first, std::vector<BYTE>(src.data.begin() + 5000, src.data.begin() + 15000));

    ASSERT_EQ(ion_stream_clear_mark(s), 0);
    EXPECT_EQ(read_all(s, 5000), std::vector<BYTE>(src.data.begin() + 15000, src.data.end()));
    EXPECT_EQ(s->_index._key_count, 1);
    EXPECT_EQ(ion_stream_seek(s, 100), IERR_SEEK_ERROR);  // released, cannot be read again
}

TEST_F(HandlerStream, UnreadAcrossReleasedPageMakesOneBytePage)
{
    ASSERT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), 0);
    // 8193 bytes are all of page 0 and the first byte of page 1. The first unread stays within
    // page 1; the second needs position 8191, whose page is gone, so a new page 0 is made that
    // begins at 8191 and holds one byte.
    auto head = read_all(s, 8193);
    ASSERT_EQ(head.size(), 8193u);
    EXPECT_EQ(ion_stream_unread_byte(s, src.data[8192]), 0);
    EXPECT_EQ(s->_index._key_count, 1);  // page 0 was released
    EXPECT_EQ(ion_stream_unread_byte(s, src.data[8191]), 0);
    EXPECT_EQ(ion_stream_get_position(s), 8191);
    auto *page = (ION_STREAM_PAGE *)ion_index_find(&s->_index, (void *)(intptr_t)0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->_page_start, 8191);
    EXPECT_EQ(page->_page_count, 1);
    // The rebuilt page also grows downward, to 8190. The read that follows must join these two
    // bytes to the rest of the data without a gap or a repeat.
    EXPECT_EQ(ion_stream_unread_byte(s, src.data[8190]), 0);
    int calls = src.calls;
    auto again = read_all(s, 20000 - 8190);
    EXPECT_EQ(again, std::vector<BYTE>(src.data.begin() + 8190, src.data.end()));
    EXPECT_GT(src.calls, calls);
}

TEST_F(HandlerStream, SkipForwardWithoutMark)
{
    ASSERT_EQ(ion_stream_open_handler_in(ChunkSource::handler, &src, &s), 0);
    SIZE skipped = 0;
    ASSERT_EQ(ion_stream_skip(s, 12345, &skipped), 0);
    EXPECT_EQ(skipped, 12345);
    int c;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, src.data[12345]);
    // Seeking forward works here even though released bytes cannot be sought again. Reading byte
    // 19000 leaves the position at 19001, hence the 999 bytes skipped at the end.
    ASSERT_EQ(ion_stream_seek(s, 19000), 0);
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, src.data[19000]);
    ASSERT_EQ(ion_stream_skip(s, 5000, &skipped), 0);
    EXPECT_EQ(skipped, 999);
}

TEST(HandlerOutStream, WritesEverythingThroughTheHandler)
{
    Sink sink;
    sink.piece = 100;
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_handler_out(Sink::handler, &sink, &s), 0);
    EXPECT_EQ(s->_flags, 0x03200);
    auto data = pattern(20000);
    for (size_t i = 0; i < data.size(); i += 100) {
        SIZE n = 0;
        ASSERT_EQ(ion_stream_write(s, data.data() + i, 100, &n), 0);
    }
    int c;
    EXPECT_EQ(ion_stream_read_byte(s, &c), 2);
    ASSERT_EQ(ion_stream_close(s), 0);
    EXPECT_EQ(sink.data, data);
}

TEST(HandlerOutStream, HandlerErrorIsReturned)
{
    Sink sink;
    sink.piece = 100;
    sink.fail_after = 3;
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_handler_out(Sink::handler, &sink, &s), 0);
    auto data = pattern(1000);
    SIZE n = 0;
    // 1000 bytes fit in the buffer, so the write succeeds and the handler's failure surfaces at
    // the flush. The stream stays dirty, which lets the close below send the data once the sink
    // accepts it.
    ASSERT_EQ(ion_stream_write(s, data.data(), 1000, &n), 0);
    EXPECT_EQ(ion_stream_flush(s), 7);
    EXPECT_TRUE(ion_stream_is_dirty(s));
    sink.fail_after = -1;
    EXPECT_EQ(ion_stream_close(s), 0);
}

// ---------------------------------------------------------------- FILE and descriptor streams

TEST(FileStream, WriteThenReadBack)
{
    std::string path = temp_path();
    auto data = pattern(20000);
    FILE *fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_file_out(fp, &s), 0);
    EXPECT_EQ(s->_flags, 0x02600);
    EXPECT_EQ(ion_stream_get_handle(s), (void *)fp);
    SIZE n = 0;
    ASSERT_EQ(ion_stream_write(s, data.data(), 20000, &n), 0);
    // The stream must be closed while fp is still open, because closing writes out the buffered
    // bytes. It leaves fp itself open for the test to close.
    ASSERT_EQ(ion_stream_close(s), 0);
    std::fclose(fp);

    fp = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(ion_stream_open_file_in(fp, &s), 0);
    EXPECT_EQ(s->_flags, 0x02500);
    ASSERT_EQ(ion_stream_seek(s, 15000), 0);
    int c;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, data[15000]);
    ASSERT_EQ(ion_stream_seek(s, 10), 0);  // seekable: an old page is read again
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, data[10]);
    ASSERT_EQ(ion_stream_seek(s, 0), 0);
    iERR err;
    EXPECT_EQ(read_all(s, 30000, &err), data);
    EXPECT_EQ(err, IERR_EOF);
    ion_stream_close(s);
    std::fclose(fp);
    std::remove(path.c_str());
}

TEST(FileStream, EmptyFileIsNoError)
{
    FILE *fp = std::tmpfile();
    ION_STREAM *s = nullptr;
    // An empty FILE opens normally and gives -1 on the first read, whereas an empty descriptor
    // opened for input gives IERR_EOF at once.
    ASSERT_EQ(ion_stream_open_file_in(fp, &s), 0);
    int c = 0;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, -1);
    ion_stream_close(s);
    std::fclose(fp);
}

TEST(FileStream, ReadWriteFileOverwritesInPlace)
{
    FILE *fp = std::tmpfile();
    auto data = pattern(10000);
    std::fwrite(data.data(), 1, data.size(), fp);
    // Pushes the bytes out of the C library's buffer so that the file holds them before the stream
    // works on it.
    std::fflush(fp);
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_file(fp, &s), 0);
    EXPECT_EQ(s->_flags, 0x02700);
    ASSERT_EQ(ion_stream_seek(s, 9000), 0);
    BYTE patch[3] = {0xAA, 0xBB, 0xCC};
    SIZE n;
    ASSERT_EQ(ion_stream_write(s, patch, 3, &n), 0);
    ASSERT_EQ(ion_stream_close(s), 0);
    std::vector<BYTE> back(10000);
    std::fseek(fp, 0, SEEK_SET);
    ASSERT_EQ(std::fread(back.data(), 1, back.size(), fp), 10000u);
    // Applies the same patch to the expected bytes; comparing the whole file proves that the rest
    // of the rewritten page survived.
    std::memcpy(data.data() + 9000, patch, 3);
    EXPECT_EQ(back, data);
    std::fclose(fp);
}

TEST(FileStream, FailedFlushOnCloseKeepsStreamOpen)
{
    // /dev/full can be opened, but writes to it fail as on a full disk. The 100 bytes are only
    // buffered at first, so the error appears at close.
    FILE *fp = std::fopen("/dev/full", "wb");
    if (!fp) GTEST_SKIP() << "/dev/full not available";
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_file_out(fp, &s), 0);
    auto data = pattern(100);
    SIZE n;
    ASSERT_EQ(ion_stream_write(s, data.data(), 100, &n), 0);
    EXPECT_EQ(ion_stream_close(s), IERR_WRITE_ERROR);
    EXPECT_EQ(ion_stream_get_position(s), 100);  // still usable
    // point the FILE at a device that accepts the bytes, then close for real
    int null_fd = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_fd, 0);
    // Swaps the device under the same FILE, so the stream's handle stays valid and its unwritten
    // bytes can go out on the second close. The error flag left by the failed write is cleared as
    // well.
    ASSERT_GE(dup2(null_fd, fileno(fp)), 0);
    close(null_fd);
    std::clearerr(fp);
    EXPECT_EQ(ion_stream_close(s), 0);
    std::fclose(fp);
}

TEST(FileStream, PositionsBeyondFourGigabytes)
{
    FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    // Cut to 32 bits, this position would be 705032704, which lies in the file's hole and reads as
    // 0 instead of 0x42.
    const off_t far = (off_t)5000000000LL;
    const BYTE marker[2] = {0x42, 0x43};
    if (pwrite(fileno(fp), marker, 2, far) != 2) {
        std::fclose(fp);
        GTEST_SKIP() << "no sparse file support";
    }
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_file_in(fp, &s), 0);
    ASSERT_EQ(ion_stream_seek(s, far), 0);
    EXPECT_EQ(ion_stream_get_position(s), (POSITION)far);
    int c;
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, 0x42);
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, 0x43);
    ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
    EXPECT_EQ(c, -1);
    ion_stream_close(s);
    std::fclose(fp);
}

TEST(FdStream, RegularFileAndEndOfData)
{
    std::string path = temp_path();
    auto data = pattern(9000);
    int fd = open(path.c_str(), O_RDWR | O_TRUNC);
    ASSERT_GE(fd, 0);
    ION_STREAM *s = nullptr;
    EXPECT_EQ(ion_stream_open_fd_in(fd, &s), IERR_EOF);  // at its end

    ASSERT_EQ(ion_stream_open_fd(fd, &s), 0);  // read/write: an empty file can be written
    EXPECT_EQ(s->_flags, 0x04700);
    EXPECT_EQ(ion_stream_get_handle(s), (void *)(intptr_t)fd);
    SIZE n;
    ASSERT_EQ(ion_stream_write(s, data.data(), 9000, &n), 0);
    ASSERT_EQ(ion_stream_close(s), 0);

    // The test does not rewind fd after writing, yet the new stream reads from the first byte of
    // the file.
    ASSERT_EQ(ion_stream_open_fd_in(fd, &s), 0);
    EXPECT_EQ(s->_flags, 0x04500);
    iERR err;
    EXPECT_EQ(read_all(s, 10000, &err), data);
    EXPECT_EQ(err, IERR_EOF);
    ion_stream_close(s);
    close(fd);
    std::remove(path.c_str());
}

// Seeking to the exact end of the data succeeds on a descriptor as on a FILE,
// wherever the end falls against the page size, and reading there gives end of data.
TEST(FdStream, SeekToEndOfDataLikeAFile)
{
    // 8192 and 16384 end exactly on a page boundary, where the end position belongs to a page with
    // no bytes; 9000 and 100 end inside a page.
    for (size_t size : {8192u, 16384u, 9000u, 100u}) {
        SCOPED_TRACE(size);
        std::string path = temp_path();
        auto data = pattern(size);
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(data.data(), 1, size, out), size);
        std::fclose(out);

        for (bool use_fd : {false, true}) {
            SCOPED_TRACE(use_fd ? "descriptor" : "FILE");
            int fd = open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            // After fdopen the FILE owns fd, so the cleanup closes one or the other, not both.
            FILE *fp = use_fd ? nullptr : fdopen(fd, "rb");
            ION_STREAM *s = nullptr;
            ASSERT_EQ(use_fd ? ion_stream_open_fd_in(fd, &s) : ion_stream_open_file_in(fp, &s), 0);
            EXPECT_EQ(ion_stream_seek(s, (POSITION)size), 0);
            EXPECT_EQ(ion_stream_get_position(s), (POSITION)size);
            int c = 0;
            EXPECT_EQ(ion_stream_read_byte(s, &c), 0);
            EXPECT_EQ(c, -1);
            EXPECT_EQ(ion_stream_seek(s, (POSITION)size + 1), IERR_SEEK_ERROR);
            ASSERT_EQ(ion_stream_seek(s, (POSITION)size - 1), 0);  // and back into the data
            ASSERT_EQ(ion_stream_read_byte(s, &c), 0);
            EXPECT_EQ(c, data[size - 1]);
            ASSERT_EQ(ion_stream_unread_byte(s, c), 0);
            ion_stream_close(s);
            if (fp) std::fclose(fp);
            else close(fd);
        }
        std::remove(path.c_str());
    }
}

TEST(FdStream, PipeIsReadForwardOnly)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto data = pattern(3000);
    // The write happens before anything reads, so the data must fit in the pipe's buffer or the
    // test would block here.
    ASSERT_EQ(write(fds[1], data.data(), data.size()), (ssize_t)data.size());
    // The reader sees the end of data only when the write end is closed; otherwise the read below
    // would wait for more.
    close(fds[1]);
    ION_STREAM *s = nullptr;
    ASSERT_EQ(ion_stream_open_fd_in(fds[0], &s), 0);
    EXPECT_FALSE(ion_stream_can_seek(s));
    iERR err;
    EXPECT_EQ(read_all(s, 5000, &err), data);
    EXPECT_EQ(err, IERR_EOF);
    ion_stream_close(s);
    close(fds[0]);
}
