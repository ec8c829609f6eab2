/*
 * Tests the output streams over memory blocks, a shared vector and a file, and the helpers that
 * copy streams and files to disk. Data written to a block buffer is read back through a
 * passthrough stream; file output is read back from a temporary folder. A recording stream stands
 * in as the target of stream copies to show the size of each write and to fake short writes. The
 * disk copy tests compare the count of synced files and of open descriptors before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "BytePattern.h"
#include "FileSystemUtils.h"
#include "LogCapture.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"
#include "TestTempDir.h"

using namespace quorsdk;
using quorsdk_test::LogCapture;
using folimor_test::TempDir;

namespace {

// Records each write; takes at most `limit` bytes per write (negative: all).
class RecordingStream : public __ISimpleOStream {
public:
    explicit RecordingStream(int limit = -1, bool valid = true) : m_limit(limit), m_valid(valid) {}
    int write(const void *data, int length) override
    {
        // With a limit of 1000, a write of 4096 bytes takes 1000 and returns 1000, while writes
        // still records the 4096 that were asked for.
        int n = (m_limit >= 0 && length > m_limit) ? m_limit : length;
        writes.push_back(length);
        bytes.insert(bytes.end(), static_cast<const unsigned char *>(data),
                     static_cast<const unsigned char *>(data) + n);
        return n;
    }
    bool isValid() override { return m_valid; }
    // Seeking is refused, so a copy into this stream has to work by writing in order.
    bool seek(int64_t) override { return false; }
    int64_t tell() override { return static_cast<int64_t>(bytes.size()); }

    std::vector<int> writes;
    std::vector<unsigned char> bytes;

private:
    int m_limit;
    bool m_valid;
};

SharedPtr<__ISimpleIStream> bufferInput(const std::vector<unsigned char> &bytes)
{
    // The stream gets its own copy of the bytes, so callers may pass a temporary vector.
    return SharedPtr<__ISimpleIStream>(
        new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

TEST(SdkOStream, BufferBlocksAndSeeks)
{
    __SimpleOStream_Buffer s;
    EXPECT_EQ(s.tell(), 0);
    EXPECT_FALSE(s.seek(0));  // no block yet
    std::vector<char> data(3000, 'x');
    // A block holds 2047 bytes: 3000 fill the first and put 953 into the second. Together the two
    // blocks cover positions 0 to 4093.
    EXPECT_EQ(s.write(data.data(), 3000), 3000);
    EXPECT_EQ(s.tell(), 3000);
    EXPECT_TRUE(s.seek(2047));
    EXPECT_EQ(s.tell(), 2047);
    EXPECT_TRUE(s.seek(4000));  // inside the second block, beyond the data
    EXPECT_EQ(s.tell(), 4000);
    // 4094 is the first position outside both blocks. A refused seek still has an effect: it gives
    // up position 4000 and puts the cursor right behind the data.
    EXPECT_FALSE(s.seek(4094));
    EXPECT_EQ(s.tell(), 3000);  // after the 953 bytes in the last block
    EXPECT_FALSE(s.seek(-1));
    EXPECT_EQ(s.tell(), 3000);
}

TEST(SdkOStream, BufferTextWriteAndOverwrite)
{
    __SimpleOStream_Buffer s;
    // A length of -1 writes zero-terminated text and leaves out the terminator, hence 3.
    EXPECT_EQ(s.write("abc", -1), 3);
    EXPECT_EQ(s.tell(), 3);
    EXPECT_EQ(s.write("d", 1), 1);
    EXPECT_TRUE(s.seek(1));
    // Overwrites in place, so "abcd" becomes "aZZd" and keeps its length.
    EXPECT_EQ(s.write("ZZ", 2), 2);
    // With false the passthrough does not take over the stream, which lives on the stack here. The
    // tests that pass true create theirs with new and never delete it.
    __SimpleIStream_Passthrough back(&s, false);
    char out[16] = {};
    // Reading goes as far as data was written, which is 4 bytes, although the write cursor stands
    // at 3.
    EXPECT_EQ(back.read(out, 16), 4);
    EXPECT_STREQ(out, "aZZd");
}

TEST(SdkOStream, BinaryDataSurvivesAFailedSeek)
{
    // zero bytes in the data must not move the cursor back into it
    auto *s = new __SimpleOStream_Buffer;
    std::vector<unsigned char> data(3000, 0);
    // The last byte is the only one that isn't zero, so its place shows whether the data before
    // the new byte stayed intact.
    data[2999] = 7;
    EXPECT_EQ(s->write(data.data(), 3000), 3000);
    // Position 1048576 is far outside the blocks, so the seek fails and the cursor has to find the
    // end of the data again.
    EXPECT_FALSE(s->seek(1u << 20));
    EXPECT_EQ(s->tell(), 3000);
    // Has to land at index 3000, directly after the 7, giving 3001 bytes in all.
    EXPECT_EQ(s->write("\x09", 1), 1);
    __SimpleIStream_Passthrough back(s, true);
    std::vector<unsigned char> out(5000);
    EXPECT_EQ(back.read(out.data(), 5000), 3001);
    EXPECT_EQ(out[2999], 7);
    EXPECT_EQ(out[3000], 9);
}

TEST(SdkOStream, PassthroughStopsAtTheWrittenEnd)
{
    auto *s = new __SimpleOStream_Buffer;
    s->write("12345", 5);
    __SimpleIStream_Passthrough back(s, true);
    EXPECT_TRUE(back.isValid());
    // The passthrough does not know its size and says -1. Its end shows only as a read that
    // returns 0.
    EXPECT_EQ(back.getSize(), -1);
    EXPECT_EQ(back.tell(), 0);
    std::vector<char> out(4096);
    EXPECT_EQ(back.read(out.data(), 4096), 5);
    EXPECT_EQ(std::string(out.data(), 5), "12345");
    EXPECT_EQ(back.read(out.data(), 4096), 0);
    // Seeking back makes the data readable again: from position 2, 3 of the 5 bytes are left.
    EXPECT_TRUE(back.seek(2));
    EXPECT_EQ(back.read(out.data(), 4096), 3);
    EXPECT_TRUE(back.seek(100));  // inside the block, past the data
    EXPECT_EQ(back.read(out.data(), 4096), 0);

    // Without a stream behind it the passthrough is invalid, and its calls answer 0 or false.
    __SimpleIStream_Passthrough none(nullptr, true);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.read(out.data(), 10), 0);
    EXPECT_FALSE(none.seek(0));
    EXPECT_EQ(none.tell(), 0);
}

TEST(SdkOStream, PassthroughRoundTripAcrossBlocks)
{
    auto bytes = quorsdk_test::pattern(10000);
    auto *s = new __SimpleOStream_Buffer;
    std::size_t at = 0;
    // The steps add up to 5749 and mix single bytes with writes over a block border: the 2046
    // bytes start at 702 and pass 2047, the 3000 start at 2748 and pass 4094.
    for (int step : {1, 700, 1, 2046, 3000, 1}) {
        ASSERT_EQ(s->write(bytes.data() + at, step), step);
        at += step;
    }
    // The remaining 4251 bytes pass two more borders in one write, at 6141 and 8188.
    ASSERT_EQ(s->write(bytes.data() + at, static_cast<int>(bytes.size() - at)), static_cast<int>(bytes.size() - at));
    EXPECT_EQ(s->writtenSize(), 10000);
    __SimpleIStream_Passthrough back(s, true);
    std::vector<unsigned char> got;
    // 333 does not divide the block size of 2047, so reads cross block borders too.
    unsigned char buf[333];
    int n;
    while ((n = back.read(buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    EXPECT_EQ(got, bytes);
}

TEST(SdkOStream, SharedBufferInsertsAndCuts)
{
    SharedPtr<ByteVector> v(new ByteVector);
    __SimpleOStream_SharedBuffer s(v);
    const unsigned char three[] = {1, 2, 3};
    EXPECT_EQ(s.write(three, 3), 3);
    // The position may be at most the vector's size, 3 here. A refused seek changes neither the
    // position nor the vector.
    EXPECT_FALSE(s.seek(4));
    EXPECT_EQ(s.tell(), 3);
    // Seeking back cuts the vector, so the bytes 2 and 3 are lost and the next write continues
    // after the 1.
    EXPECT_TRUE(s.seek(1));
    EXPECT_EQ(*v, (ByteVector{1}));
    EXPECT_EQ(s.tell(), 1);
    const unsigned char nine = 9;
    EXPECT_EQ(s.write(&nine, 1), 1);
    EXPECT_EQ(*v, (ByteVector{1, 9}));
    EXPECT_EQ(s.write("ab", -1), 2);
    EXPECT_EQ(v->size(), 4u);
    EXPECT_TRUE(s.seek(0));
    EXPECT_TRUE(v->empty());

    // The extra parentheses keep this from being parsed as a function declaration.
    __SimpleOStream_SharedBuffer none((SharedPtr<ByteVector>()));
    EXPECT_EQ(none.write(three, 3), 0);
    EXPECT_FALSE(none.seek(0));
}

TEST(SdkOStream, FileStream)
{
    TempDir dir("sdk-io");
    {
        // The inner block ends the stream before the file is read back, so that bytes still
        // buffered have reached the file.
        __SimpleOStream_File f(dir.file("out.bin").c_str());
        ASSERT_TRUE(f.isValid());
        EXPECT_EQ(f.write("hello", 5), 5);
        EXPECT_EQ(f.tell(), 5);
        // In a file, seeking back cuts nothing: only the "e" is replaced and "llo" stays.
        EXPECT_TRUE(f.seek(1));
        EXPECT_EQ(f.write("E", 1), 1);
        // Unlike the memory streams, the file stream does not take a negative length as text; it
        // writes nothing.
        EXPECT_EQ(f.write("x", -1), 0);
    }
    EXPECT_EQ(TempDir::read(dir.file("out.bin")), "hEllo");

    __SimpleOStream_File bad(dir.file("missing/out.bin").c_str());
    // An output file that can't be opened makes the stream invalid, whereas the input file stream
    // stays valid.
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.write("abc", 3), 0);
}

TEST(SdkOStream, CopyStreamWritesInPiecesAndKeepsThePosition)
{
    auto bytes = quorsdk_test::pattern(10000);
    SharedPtr<__ISimpleIStream> in = bufferInput(bytes);
    // The copy must ignore this position and take all 10000 bytes from the start, then put the
    // input back at 123.
    ASSERT_TRUE(in->seek(123));
    auto *rec = new RecordingStream;
    // The shared pointer owns the recorder. The plain pointer is kept to look at the records and
    // is good only while the shared one lives.
    SharedPtr<__ISimpleOStream> out(rec);
    EXPECT_TRUE(FileSystemUtils::copyStream(in, out));
    // Full pieces of 4096 bytes and then the rest: 4096 + 4096 + 1808 = 10000.
    EXPECT_EQ(rec->writes, (std::vector<int>{4096, 4096, 1808}));
    EXPECT_EQ(rec->bytes, bytes);
    EXPECT_EQ(in->tell(), 123);
}

TEST(SdkOStream, CopyStreamRefusals)
{
    std::vector<unsigned char> empty;
    std::vector<unsigned char> some = quorsdk_test::pattern(100);
    auto *rec = new RecordingStream;
    SharedPtr<__ISimpleOStream> out(rec);
    SharedPtr<__ISimpleOStream> invalid(new RecordingStream(-1, false));
    SharedPtr<__ISimpleIStream> in = bufferInput(some);
    // A position other than 0 shows whether a refused copy has touched the input.
    in->seek(10);
    struct Case { const char *name; SharedPtr<__ISimpleIStream> in; SharedPtr<__ISimpleOStream> out; };
    const Case cases[] = {
        {"no input", SharedPtr<__ISimpleIStream>(), out},
        {"no output", in, SharedPtr<__ISimpleOStream>()},
        {"invalid output", in, invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FileSystemUtils::copyStream(c.in, c.out));
    }
    // A refusal has to come before the first write and before the input is moved.
    EXPECT_TRUE(rec->writes.empty());
    EXPECT_EQ(in->tell(), 10);
}

TEST(SdkOStream, CopyStreamOfAnEmptyInputSucceedsWithoutWriting)
{
    auto *rec = new RecordingStream;
    SharedPtr<__ISimpleOStream> out(rec);
    // A size of 0 is a success with nothing to do, unlike the negative size below.
    EXPECT_TRUE(FileSystemUtils::copyStream(bufferInput(std::vector<unsigned char>()), out));
    EXPECT_TRUE(rec->writes.empty());
    // Still refused: a stream that cannot tell its size.
    struct Unsized : __SimpleIStream_Buffer {
        Unsized() : __SimpleIStream_Buffer("abc", 3, true) {}
        // The three bytes could be read, so only the reported size can be the reason for the
        // refusal.
        int64_t getSize() override { return -1; }
    };
    EXPECT_FALSE(FileSystemUtils::copyStream(SharedPtr<__ISimpleIStream>(new Unsized), out));
    EXPECT_TRUE(rec->writes.empty());
}

TEST(SdkOStream, CopyStreamFailsOnShortWrites)
{
    LogCapture log;
    auto bytes = quorsdk_test::pattern(10000);
    // Takes 1000 of the first 4096 bytes. The copy must stop there instead of sending the rest
    // again, which is why the message gives 1000 as the copied length.
    SharedPtr<__ISimpleOStream> out(new RecordingStream(1000));
    EXPECT_FALSE(FileSystemUtils::copyStream(bufferInput(bytes), out));
    auto messages = log.taken();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "ERROR::Couldn't copy input stream to the output destination correctly. Input Stream was "
              "abruptly closed. Actual length copied = 1000, expected length copied = 10000\r");
}

TEST(SdkOStream, WriteStreamToFile)
{
    TempDir dir("sdk-io");
    boost::filesystem::create_directory(dir.file("res"));
    auto bytes = quorsdk_test::pattern(10000);
    // The target is spelled with backslashes, yet the file must turn up under the res folder.
    std::string spelled = dir.path() + "\\res\\a.bin";
    EXPECT_TRUE(FileSystemUtils::writeStreamToFile(bufferInput(bytes), spelled.c_str()));
    EXPECT_EQ(TempDir::read(dir.file("res/a.bin")), std::string(bytes.begin(), bytes.end()));

    struct Case { const char *name; std::string path; };
    // The second path treats the file written above as a folder. /dev/full can be opened but has
    // no room for data, so that case fails only once bytes are written out.
    const Case failing[] = {
        {"missing folder", dir.file("nowhere/a.bin")},
        {"path under a file", dir.file("res/a.bin/b.bin")},
        {"device without room", "/dev/full"},
    };
    for (const Case &c : failing) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FileSystemUtils::writeStreamToFile(bufferInput(bytes), c.path.c_str()));
    }
    // An empty input gives an empty file.
    TempDir::write(dir.file("res/empty.bin"), "old");
    // The file already holds "old", so a copy that did nothing for an empty input would leave that
    // text behind.
    EXPECT_TRUE(FileSystemUtils::writeStreamToFile(bufferInput(std::vector<unsigned char>()),
                                                   dir.file("res/empty.bin").c_str()));
    EXPECT_TRUE(boost::filesystem::exists(dir.file("res/empty.bin")));
    EXPECT_EQ(TempDir::read(dir.file("res/empty.bin")), "");
}

}  // namespace

// A copy replaces a longer file completely and counts as one synced file; a target that is
// the source itself, or a missing source, is refused and nothing is changed.
TEST(SdkOStream, CopyToDiskReplacesTheTargetWithOneSync)
{
    TempDir dir("sdk-io");
    auto pattern = quorsdk_test::pattern(200000);
    const std::string bytes(pattern.begin(), pattern.end());
    ASSERT_TRUE(TempDir::write(dir.file("source.bin"), bytes));
    // 100000 bytes longer than the source, so a target that was not cut would show a tail of x.
    ASSERT_TRUE(TempDir::write(dir.file("target.bin"), std::string(300000, 'x')));
    // The counter runs on through the whole process, so the tests compare differences and not
    // absolute values.
    const long syncs = FileSystemUtils::fileSyncs();
    EXPECT_EQ(FileSystemUtils::copyToDisk(dir.file("source.bin").c_str(), dir.file("target.bin").c_str()), 0);
    EXPECT_EQ(TempDir::read(dir.file("target.bin")), bytes);
    EXPECT_EQ(FileSystemUtils::copyToDisk(dir.file("source.bin").c_str(), dir.file("new.bin").c_str()), 0);
    EXPECT_EQ(TempDir::read(dir.file("new.bin")), bytes);
    EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 2);

    // The source must be recognised as the target before it is opened for writing, or its content
    // would be lost. Errors come back as errno values.
    EXPECT_EQ(FileSystemUtils::copyToDisk(dir.file("source.bin").c_str(), dir.file("source.bin").c_str()), EINVAL);
    EXPECT_EQ(TempDir::read(dir.file("source.bin")), bytes);
    EXPECT_EQ(FileSystemUtils::copyToDisk(dir.file("missing.bin").c_str(), dir.file("target.bin").c_str()), ENOENT);
    // A missing source must be noticed before the existing target is emptied.
    EXPECT_EQ(TempDir::read(dir.file("target.bin")), bytes);
    EXPECT_EQ(FileSystemUtils::copyToDisk(dir.file("source.bin").c_str(), dir.file("no/such/folder.bin").c_str()),
              ENOENT);
    EXPECT_EQ(FileSystemUtils::copyToDisk(nullptr, dir.file("target.bin").c_str()), EINVAL);
    // Still 2: none of the four refused copies counts as a sync.
    EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 2);
}

namespace {

// Descriptors open in this process.
int openDescriptors()
{
    int count = 0;
    // Listing the folder needs a descriptor of its own, which is counted as well. It is the same
    // in each call, so compare two results rather than using one alone.
    for (boost::filesystem::directory_iterator it("/proc/self/fd"), end; it != end; ++it) ++count;
    return count;
}

}  // namespace

// Copies added together are synced only by finish, once each, and are then complete; a
// failed copy is reported without stopping the others. Many copies keep a bounded number of
// files open, and copies never finished leave none open.
TEST(SdkOStream, DiskCopiesAreSyncedTogetherByFinish)
{
    TempDir dir("sdk-io");
    const int count = 150;
    // Each file has a length of its own, from 100 to 249 bytes, so copies that got mixed up would
    // not compare equal.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(TempDir::write(dir.file("in" + std::to_string(i)), std::string(100 + i, char('a' + i % 26))));
    const int descriptors = openDescriptors();
    const long syncs = FileSystemUtils::fileSyncs();
    {
        FileSystemUtils::DiskCopies copies;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(copies.add(dir.file("in" + std::to_string(i)).c_str(), dir.file("out" + std::to_string(i)).c_str()), 0);
        // The error is given by add itself. The failed copy leaves nothing behind for finish,
        // which still returns 0 and syncs just the three good ones.
        EXPECT_EQ(copies.add(dir.file("missing").c_str(), dir.file("out-missing").c_str()), ENOENT);
        EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 0);
        EXPECT_EQ(copies.finish(), 0);
        EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(TempDir::read(dir.file("out" + std::to_string(i))), TempDir::read(dir.file("in" + std::to_string(i))));
        // The first finish has emptied the list, so a second one does nothing and the object can
        // take new copies.
        EXPECT_EQ(copies.finish(), 0);
        EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 3);

        int most = 0;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(copies.add(dir.file("in" + std::to_string(i)).c_str(), dir.file("many" + std::to_string(i)).c_str()), 0);
            // Measured after each add, since the peak lies somewhere in the loop and not at its
            // end.
            most = std::max(most, openDescriptors() - descriptors);
        }
        // With 150 copies and a bound of 64, add cannot hold the files of all copies open until
        // finish.
        EXPECT_LE(most, 64);
        EXPECT_EQ(copies.finish(), 0);
        // The 3 from the first round and one for each of the 150 copies, 153 in all.
        EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 3 + count);
        EXPECT_EQ(openDescriptors(), descriptors);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(TempDir::read(dir.file("many" + std::to_string(i))), TempDir::read(dir.file("in" + std::to_string(i))));

        // Left without finish on purpose: the end of the block must close its files, and the count
        // of syncs must stay the same.
        EXPECT_EQ(copies.add(dir.file("in0").c_str(), dir.file("unfinished").c_str()), 0);
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(FileSystemUtils::fileSyncs() - syncs, 3 + count);
}
