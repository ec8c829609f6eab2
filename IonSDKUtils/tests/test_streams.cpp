/*
 * Drives the fileutil streams over memory and temporary files and checks sizes, positions, short
 * reads and failures. A read answers the number of bytes it delivered, 0 at the end or when there
 * is nothing to read from. Several streams can share one MultiAccessFile, since each keeps its own
 * position and the file is read by offset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestTempDir.h"
#include "UtilStreams.h"

using namespace fileutil;

namespace {

// A path that cannot be opened leaves the MultiAccessFile with a null FILE, the case
// UtilSharedFile checks with "empty".
memoryutil::SharedPtr<MultiAccessFile> sharedFile(const std::string &path)
{
    return memoryutil::SharedPtr<MultiAccessFile>(new MultiAccessFile(std::fopen(path.c_str(), "rb")));
}

const int64_t kFourGiB = int64_t(1) << 32;

}  // namespace

TEST(UtilBufferStream, SeekBoundsAndShortReads)
{
    const char data[] = "0123456789";
    for (bool copy : {false, true}) {
        __SimpleIStream_Buffer s(data, 10, copy);
        EXPECT_TRUE(s.isValid());
        EXPECT_EQ(s.getSize(), 10);
        char out[16] = {};
        EXPECT_EQ(s.read(out, 4), 4);
        // Six of the ten bytes are left after the first read, so asking for 16 gives 6.
        EXPECT_EQ(s.read(out, 16), 6);
        EXPECT_EQ(std::string(out, 6), "456789");
        EXPECT_EQ(s.read(out, 16), 0);
        // The end itself is a valid position; 11 is refused and leaves the stream at 10.
        EXPECT_TRUE(s.seek(10));
        EXPECT_EQ(s.read(out, 1), 0);
        EXPECT_FALSE(s.seek(11));
        EXPECT_EQ(s.tell(), 10);
    }
    __SimpleIStream_Buffer none(nullptr, 5, true);
    EXPECT_FALSE(none.isValid());
}

TEST(UtilFileStream, MissingPathIsValidButEmpty)
{
    folimor_test::TempDir dir("ionsdkutils");
    __SimpleIStream_File s(dir.file("absent").c_str());
    char b[4];
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(s.read(b, 4), 0);
    EXPECT_EQ(s.getSize(), 0);
}

TEST(UtilLazyStream, MissingFilePrintsToStandardOutputThenReadsOnceCreated)
{
    folimor_test::TempDir dir("ionsdkutils");
    std::string path = dir.file("later");
    __SimpleIStream_LazyFileLoad s(path.c_str());
    EXPECT_TRUE(s.isValid());
    // The seek is accepted before any file is open and kept: the message below names position 3.
    EXPECT_TRUE(s.seek(3));
    char b[8] = {};
    // Capturing has to begin before the read, which is what prints.
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.read(b, 8), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file:" + path + " currentPosition:3");
    EXPECT_EQ(s.getSize(), 0);
    ASSERT_TRUE(folimor_test::TempDir::write(path, "abcdefgh"));
    // The failed open is not final: the next read tries again and goes on from 3, giving 8 - 3 = 5
    // bytes.
    EXPECT_EQ(s.read(b, 8), 5);
    EXPECT_EQ(std::string(b, 5), "defgh");
    EXPECT_EQ(s.getSize(), 8);
}

TEST(UtilSharedFile, ChunkIsBoundedAndReadAtReportsEmptyReads)
{
    folimor_test::TempDir dir("ionsdkutils");
    std::string bytes(120, 'x');
    // Each byte holds its own offset, so b[0] tells where a read began.
    for (int i = 0; i < 120; ++i) bytes[i] = static_cast<char>(i);
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("f"), bytes));
    auto file = sharedFile(dir.file("f"));

    // The chunk claims bytes 100 to 149 but the file ends at 120. getSize reports the claimed 50,
    // while reading stops after 20.
    __SimpleIStream_Chunk chunk(file, 100, 50);
    EXPECT_TRUE(chunk.isValid());
    EXPECT_EQ(chunk.getSize(), 50);
    char b[64];
    EXPECT_EQ(chunk.read(b, 64), 20);
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(chunk.read(b, 64), 0);
    EXPECT_EQ(chunk.tell(), 20);

    // Starts at -1 so that the 0 below is known to come from readAt.
    int count = -1;
    EXPECT_EQ(file->readAt(120, b, 4, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file->getSize(), 120);

    MultiAccessFile empty(nullptr);
    EXPECT_EQ(empty.readAt(0, b, 4, &count), 1);
    EXPECT_EQ(empty.getSize(), 0);
    __SimpleIStream_Chunk noFile(memoryutil::SharedPtr<MultiAccessFile>(), 0, 10);
    EXPECT_FALSE(noFile.isValid());
    EXPECT_EQ(noFile.read(b, 4), 0);
}

TEST(UtilSharedFile, StreamsOnTwoThreadsReadTheirOwnPositions)
{
    folimor_test::TempDir dir("ionsdkutils");
    std::string bytes(64 * 1024, 0);
    // The values repeat every 256 bytes and 1000 is no multiple of that, so a thread reading from
    // the other's position would get wrong bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(folimor_test::TempDir::write(dir.file("f"), bytes));
    auto file = sharedFile(dir.file("f"));
    // Sized before the threads start; each appends to its own string, so no lock is needed.
    std::vector<std::string> got(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            __SimpleIStream_SharedFile s(file);
            s.seek(t * 1000);
            // 37 does not divide 65536: the first thread's last read is short, 9 bytes.
            char b[37];
            for (int n; (n = s.read(b, sizeof b)) > 0;) got[t].append(b, n);
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(got[0], bytes);
    EXPECT_EQ(got[1], bytes.substr(1000));
}

// Positions beyond 4 GiB reach the right bytes (sparse file).
TEST(UtilFileStreams, PositionsBeyondFourGiB)
{
    folimor_test::TempDir dir("ionsdkutils");
    std::string path = dir.file("big");
    // Cut to 32 bits this position would be 100, where the file holds zeros and not "MARK".
    const int64_t at = kFourGiB + 100;
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Seeking past the end and writing there leaves a hole, so the file takes little disk
        // space.
        ASSERT_EQ(fseeko(f, at, SEEK_SET), 0);
        std::fputs("MARK", f);
        std::fclose(f);
    }
    const int64_t size = at + 4;
    char b[4];

    auto file = sharedFile(path);
    EXPECT_EQ(file->getSize(), size);
    int count = 0;
    ASSERT_EQ(file->readAt(at, b, 4, &count), 0);
    EXPECT_EQ(std::string(b, 4), "MARK");

    // Starts two bytes before the mark, hence c + 2 below.
    __SimpleIStream_Chunk chunk(file, at - 2, 6);
    char c[6];
    EXPECT_EQ(chunk.read(c, 6), 6);
    EXPECT_EQ(std::string(c + 2, 4), "MARK");

    __SimpleIStream_SharedFile shared(file);
    shared.seek(at);
    EXPECT_EQ(shared.read(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "MARK");
    EXPECT_EQ(shared.getSize(), size);

    __SimpleIStream_File plain(path.c_str());
    EXPECT_EQ(plain.getSize(), size);
    EXPECT_TRUE(plain.seek(at));
    EXPECT_EQ(plain.tell(), at);
    EXPECT_EQ(plain.read(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "MARK");

    __SimpleIStream_LazyFileLoad lazy(path.c_str());
    EXPECT_EQ(lazy.getSize(), size);
    lazy.seek(at);
    EXPECT_EQ(lazy.read(b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "MARK");
    EXPECT_EQ(lazy.tell(), size);

    // "r+b" keeps the content; "wb" would empty the file.
    __SimpleOStream_File out(std::fopen(path.c_str(), "r+b"), true);
    EXPECT_TRUE(out.seek(at + 1));
    EXPECT_EQ(out.tell(), at + 1);
    EXPECT_EQ(out.write("Z", 1), 1);
    // Closing writes out what is buffered, so the new handle below sees the Z. It lands one byte
    // into the mark and replaces the A.
    EXPECT_TRUE(out.close());
    ASSERT_EQ(sharedFile(path)->readAt(at, b, 4, &count), 0);
    EXPECT_EQ(std::string(b, 4), "MZRK");
}

TEST(UtilBufferOutput, BlocksSeeksAndReadBack)
{
    __SimpleOStream_Buffer *out = new __SimpleOStream_Buffer();
    EXPECT_EQ(out->tell(), 0);
    // Nothing is written yet, and even position 0 is refused.
    EXPECT_FALSE(out->seek(0));
    std::string bytes(3000, 0);
    for (int i = 0; i < 3000; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(out->write(bytes.data(), 3000), 3000);
    EXPECT_EQ(out->tell(), 3000);
    EXPECT_TRUE(out->seek(2047));
    EXPECT_EQ(out->tell(), 2047);
    // Beyond the 3000 bytes written: the seek fails, yet it moves the position from 2047 to the
    // end, so the next write appends.
    EXPECT_FALSE(out->seek(4094));
    EXPECT_EQ(out->tell(), 3000);
    // A length of -1 means up to the closing zero, here 3 bytes.
    EXPECT_EQ(out->write("xyz", -1), 3);
    EXPECT_EQ(out->writtenSize(), 3003);

    __SimpleIStream_Passthrough back(out, true);
    EXPECT_TRUE(back.isValid());
    // A passthrough has no size to tell and answers -1.
    EXPECT_EQ(back.getSize(), -1);
    std::string read;
    char b[1000];
    for (int n; (n = back.read(b, sizeof b)) > 0;) read.append(b, n);
    EXPECT_EQ(read, bytes + "xyz");

    __SimpleIStream_Passthrough none(nullptr, false);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.read(b, 10), 0);
}

TEST(UtilFileOutput, WritesAFileAndReportsAnUncreatableOne)
{
    folimor_test::TempDir dir("ionsdkutils");
    {
        // The inner scope destroys the stream, so that its data is in the file before it is read
        // back.
        __SimpleOStream_File out(dir.file("o").c_str());
        EXPECT_TRUE(out.isValid());
        EXPECT_EQ(out.write("hello", 5), 5);
        EXPECT_EQ(out.tell(), 5);
    }
    __SimpleIStream_File in(dir.file("o").c_str());
    EXPECT_EQ(in.getSize(), 5);
    // The directory "missing" does not exist, so the file cannot be created.
    __SimpleOStream_File bad(dir.file("missing/o").c_str());
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.write("x", 1), 0);
}
