/*
 * Tests the input streams over memory, over a shared file, over a range of either, and over a path
 * opened at once or on first use. Most cases write a known byte pattern to a temporary folder,
 * read it back through a stream and compare counts, bytes and positions. They also pin down what
 * happens at the edges: reads at the end, refused seeks, null arguments and files that don't
 * exist.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BytePattern.h"
#include "LogCapture.h"
#include "SDKResult.h"
#include "SimpleIStream.h"
#include "TestTempDir.h"

using namespace quorsdk;
using quorsdk_test::LogCapture;
using folimor_test::TempDir;

namespace {

SharedPtr<MultiAccessFile> openShared(const std::string &path)
{
    // A failed fopen is not caught here. It puts a null FILE into the object, whose readAt then
    // answers kResultFileNotOpened.
    return SharedPtr<MultiAccessFile>(new MultiAccessFile(std::fopen(path.c_str(), "rb")));
}

TEST(SdkIStream, BufferSeeksUpToItsEnd)
{
    const unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    __SimpleIStream_Buffer s(data, 10, false);
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s.getSize(), 10);
    unsigned char out[16];
    // The end itself is a valid position from which nothing can be read. Position 11 and negative
    // ones are refused, and a refused seek keeps the position at 4.
    EXPECT_TRUE(s.seek(10));
    EXPECT_EQ(s.read(out, 4), 0);
    EXPECT_TRUE(s.seek(4));
    EXPECT_FALSE(s.seek(11));
    EXPECT_FALSE(s.seek(-1));
    EXPECT_EQ(s.tell(), 4);
    EXPECT_EQ(s.read(out, 16), 6);  // only what is left
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[5], 9);
    EXPECT_EQ(s.read(out, 16), 0);
}

TEST(SdkIStream, BufferCopyOrBorrow)
{
    unsigned char data[4] = {1, 2, 3, 4};
    __SimpleIStream_Buffer copied(data, 4, true);
    __SimpleIStream_Buffer borrowed(data, 4, false);
    // Changed after both streams exist, to tell them apart: the copy still gives 1, while the
    // borrowed array shows 9.
    data[0] = 9;
    unsigned char out[4];
    EXPECT_EQ(copied.read(out, 4), 4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(borrowed.read(out, 4), 4);
    EXPECT_EQ(out[0], 9);

    EXPECT_TRUE(copied.seek(1));
    // A zero or negative length or a null buffer reads nothing and must not move the position.
    EXPECT_EQ(copied.read(out, 0), 0);
    EXPECT_EQ(copied.read(out, -3), 0);
    EXPECT_EQ(copied.read(nullptr, 3), 0);
    EXPECT_EQ(copied.tell(), 1);

    __SimpleIStream_Buffer none(nullptr, 4, false);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.read(out, 4), 0);
    EXPECT_FALSE(none.seek(0));
}

TEST(SdkIStream, ChunkOverASharedFileStopsAtTheFileEnd)
{
    TempDir dir("sdk-io");
    auto bytes = quorsdk_test::pattern(120);
    ASSERT_TRUE(TempDir::write(dir.file("f.bin"), bytes));
    SharedPtr<MultiAccessFile> file = openShared(dir.file("f.bin"));
    // The chunk claims bytes 100 to 149 of a file that has 120. Reading gives the 20 that exist,
    // but getSize keeps reporting the claimed 50.
    __SimpleIStream_Chunk chunk(file, 100, 50);
    ASSERT_TRUE(chunk.isValid());
    EXPECT_EQ(chunk.getSize(), 50);
    unsigned char out[64];
    EXPECT_EQ(chunk.read(out, 64), 20);
    EXPECT_EQ(out[0], bytes[100]);
    EXPECT_EQ(out[19], bytes[119]);
    EXPECT_EQ(chunk.read(out, 64), 0);
    EXPECT_EQ(chunk.tell(), 20);
    EXPECT_EQ(chunk.getSize(), 50);
}

TEST(SdkIStream, ChunkReadsOnlyItsRange)
{
    auto bytes = quorsdk_test::pattern(40);
    SharedPtr<__ISimpleIStream> source(new __SimpleIStream_Buffer(bytes.data(), 40, true));
    // Covers source bytes 5 to 14, so 6 bytes remain after the first read of 4.
    __SimpleIStream_Chunk chunk(source, 5, 10);
    unsigned char out[32];
    EXPECT_EQ(chunk.read(out, 4), 4);
    EXPECT_EQ(out[0], bytes[5]);
    EXPECT_EQ(chunk.read(out, 32), 6);  // clamped to the chunk
    EXPECT_EQ(out[5], bytes[14]);
    EXPECT_EQ(chunk.read(out, 32), 0);
    // The chunk's seek accepts a position before its start; it is read that refuses to deliver
    // from there.
    EXPECT_TRUE(chunk.seek(-3));
    EXPECT_EQ(chunk.read(out, 32), 0);  // never before the chunk

    // a chunk whose range lies beyond its source reads nothing
    __SimpleIStream_Chunk outside(source, 60, 10);
    // Source offset 60 is past the 40 bytes of the buffer, so the seek on the source fails and the
    // chunk's position stays 0.
    EXPECT_EQ(outside.read(out, 32), 0);
    EXPECT_EQ(outside.tell(), 0);
}

TEST(SdkIStream, ReadAtTheEndGivesReadNothing)
{
    TempDir dir("sdk-io");
    ASSERT_TRUE(TempDir::write(dir.file("f.bin"), quorsdk_test::pattern(30)));
    SharedPtr<MultiAccessFile> file = openShared(dir.file("f.bin"));
    EXPECT_EQ(file->getSize(), 30);
    unsigned char out[8];
    struct Case { int64_t offset; int length; int result; int count; };
    // A short read still counts as success: at offset 26 only 4 of the 30 bytes are left. Only a
    // read that yields no byte, because of its offset or its zero length, gives
    // kResultReadNothing.
    const Case cases[] = {
        {0, 8, QUORSDK_OK, 8},
        {26, 8, QUORSDK_OK, 4},
        {30, 8, kResultReadNothing, 0},
        {1000, 8, kResultReadNothing, 0},
        {-1, 8, kResultReadNothing, 0},
        {0, 0, kResultReadNothing, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // Starts at -1 so that a count of 0 proves readAt has set it.
        int count = -1;
        EXPECT_EQ(file->readAt(c.offset, out, c.length, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
    // The count is optional and may be null.
    EXPECT_EQ(file->readAt(0, out, 8, nullptr), QUORSDK_OK);

    MultiAccessFile none(nullptr);
    int count = -1;
    EXPECT_EQ(none.readAt(0, out, 8, &count), kResultFileNotOpened);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(none.getSize(), 0);
}

TEST(SdkIStream, SharedFileStreamsKeepTheirOwnPositions)
{
    TempDir dir("sdk-io");
    const std::size_t size = 256 * 1024;
    auto bytes = quorsdk_test::pattern(size, 3);
    ASSERT_TRUE(TempDir::write(dir.file("big.bin"), bytes));
    SharedPtr<MultiAccessFile> file = openShared(dir.file("big.bin"));
    // Both streams use the same file object, so any position kept in the file instead of in the
    // stream would mix up their data.
    SharedPtr<__ISimpleIStream> first(new __SimpleIStream_SharedFile(file));
    SharedPtr<__ISimpleIStream> second(new __SimpleIStream_SharedFile(file));
    EXPECT_EQ(first->getSize(), static_cast<int64_t>(size));
    ASSERT_TRUE(second->seek(size / 2));

    auto reader = [&](SharedPtr<__ISimpleIStream> s, std::size_t from, int step, bool *ok) {
        std::vector<unsigned char> got;
        unsigned char buf[1024];
        // The last read may go past the half: steps of 97 end at 131144 bytes, 72 more than the
        // 131072 wanted. The comparison below therefore covers just the first size / 2 bytes.
        while (got.size() < size / 2) {
            int n = s->read(buf, step);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        *ok = got.size() >= size / 2 && std::equal(got.begin(), got.begin() + size / 2, bytes.begin() + from);
    };
    bool ok1 = false, ok2 = false;
    // The differing step sizes keep the two threads from reading in step. Each has its own stream
    // and result flag, and the flags are looked at only after both joins.
    std::thread a(reader, first, 0, 97, &ok1);
    std::thread b(reader, second, size / 2, 131, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    unsigned char buf[16];
    EXPECT_EQ(second->read(buf, 16), 0);  // at the end of the file
}

TEST(SdkIStream, LazyStreamOverAMissingFile)
{
    LogCapture log;
    TempDir dir("sdk-io");
    std::string path = dir.file("later.bin");
    __SimpleIStream_LazyFileLoad lazy(path.c_str());
    // Having a path is enough to be valid, since the file is opened only when it is needed.
    EXPECT_TRUE(lazy.isValid());
    unsigned char out[16];
    EXPECT_EQ(lazy.read(out, 16), 0);
    EXPECT_EQ(lazy.getSize(), 0);
    // The position is stored without a file. Of the calls made so far and the read below, only the
    // two reads log an error, each with the position at that time: 0, then 3.
    EXPECT_TRUE(lazy.seek(3));
    EXPECT_EQ(lazy.read(out, 16), 0);
    auto messages = log.taken();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "ERROR::Unable to open file:" + path + " currentPosition:0\r");
    EXPECT_EQ(messages[1], "ERROR::Unable to open file:" + path + " currentPosition:3\r");

    auto bytes = quorsdk_test::pattern(20);
    // The file appears only now. The same stream picks it up on its next use, without being built
    // again, and continues at position 3.
    ASSERT_TRUE(TempDir::write(path, bytes));
    EXPECT_EQ(lazy.getSize(), 20);
    EXPECT_EQ(lazy.read(out, 5), 5);  // from the stored position
    EXPECT_EQ(out[0], bytes[3]);
    EXPECT_EQ(lazy.tell(), 8);
    // From position 8 of 20, 12 bytes are left. Neither this read nor the one at the end of the
    // open file adds a log message.
    EXPECT_EQ(lazy.read(out, 16), 12);
    EXPECT_EQ(lazy.read(out, 16), 0);
    EXPECT_EQ(log.taken().size(), 2u);

    __SimpleIStream_LazyFileLoad none(nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.read(out, 4), 0);
}

TEST(SdkIStream, PathsWithBackslashesOpen)
{
    TempDir dir("sdk-io");
    boost::filesystem::create_directory(dir.file("sub"));
    auto bytes = quorsdk_test::pattern(9);
    ASSERT_TRUE(TempDir::write(dir.file("sub/x.bin"), bytes));
    // Names the same file with backslashes, which both the lazy and the direct stream must accept.
    std::string spelled = dir.path() + "\\sub\\x.bin";
    __SimpleIStream_LazyFileLoad lazy(spelled.c_str());
    EXPECT_EQ(lazy.getSize(), 9);
    __SimpleIStream_File file(spelled.c_str());
    EXPECT_EQ(file.getSize(), 9);
}

TEST(SdkIStream, FileStream)
{
    TempDir dir("sdk-io");
    auto bytes = quorsdk_test::pattern(50);
    ASSERT_TRUE(TempDir::write(dir.file("f.bin"), bytes));

    __SimpleIStream_File missing(dir.file("none.bin").c_str());
    unsigned char out[64];
    // A file that could not be opened still leaves the stream valid. Reads and the size give 0,
    // and of these calls only seek reports a failure.
    EXPECT_TRUE(missing.isValid());
    EXPECT_EQ(missing.read(out, 10), 0);
    EXPECT_EQ(missing.getSize(), 0);
    EXPECT_FALSE(missing.seek(0));

    __SimpleIStream_File owned(dir.file("f.bin").c_str());
    EXPECT_TRUE(owned.seek(45));
    EXPECT_EQ(owned.getSize(), 50);
    EXPECT_EQ(owned.tell(), 45);  // the size query keeps the position
    EXPECT_EQ(owned.read(out, 64), 5);
    EXPECT_EQ(out[0], bytes[45]);

    FILE *f = std::fopen(dir.file("f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        // With false the FILE stays with the caller, so the end of this block must not close it.
        // Stream and caller share one file position, which is why the next fgetc gives byte 10.
        __SimpleIStream_File borrowed(f, false);
        EXPECT_EQ(borrowed.read(out, 10), 10);
    }
    EXPECT_EQ(std::fgetc(f), bytes[10]);  // still open
    std::fclose(f);
}

}  // namespace
