/*
 * Defines the stream traits ahead of the included stream bodies, then a chunk that shows a range
 * of another stream or file as a stream of its own. The chunk's position counts from the start of
 * the range. Each read turns it into a source offset, seeks the source there and moves on by what
 * arrived.
 */
#include "SimpleIStream.h"

#include <algorithm>
#include <cstring>

#include "FileSystemUtils.h"
#include "SDKLog.h"
#include "SDKResult.h"

namespace quorsdk {

namespace {

// What sets the SDK's input streams apart from the utility library's copy.
struct StreamTraits {
    static constexpr const char *kReadMode = "rb";
    static void *alloc(std::size_t n) { return sdkAlloc(n, __FILE__, __LINE__); }
    static void release(void *p) { sdkFree(p); }
    static constexpr bool kAlwaysFreeCopy = false;
    static void openFailed(const char *path, int64_t position)
    {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to open file:%s currentPosition:%lld\r", kLogError, path,
               static_cast<long long>(position));
    }
    struct FileLock {
        explicit FileLock(Mutex &mutex) : lock(&mutex) {}
        ScopedMutexLock lock;
    };
    static constexpr int kFileNotOpened = kResultFileNotOpened;
    static constexpr int kReadNothing = kResultReadNothing;
    typedef SharedPtr<MultiAccessFile> SharedFile;
};

}  // namespace

#include "IStreamBodies.inc"

// ---- Chunk over another stream

__SimpleIStream_Chunk::__SimpleIStream_Chunk(const SharedPtr<__ISimpleIStream> &source, int64_t offset,
                                             int64_t length)
    : m_position(0), m_source(source), m_offset(offset), m_length(length)
{
}

int __SimpleIStream_Chunk::read(void *buffer, int length)
{
    if (!m_source) return readChunkOfFile(m_file, m_offset, m_length, m_position, buffer, length);
    // Nothing outside the chunk is ever read.
    if (!buffer || length <= 0 || m_position < 0 || m_position >= m_length) return 0;
    // Asks for no more than the rest of the chunk: with m_length 10 and position 4, a request for
    // 32 bytes becomes 6.
    int64_t wanted = std::min<int64_t>(length, m_length - m_position);
    // The source has a single position that its other users may move, so it is set again before
    // each read. A refused seek leaves m_position as it was.
    if (!m_source->seek(m_offset + m_position)) return 0;
    int count = m_source->read(buffer, static_cast<int>(wanted));
    m_position += count;
    return count;
}

bool __SimpleIStream_Chunk::isValid()
{
    return m_source || m_file;
}

}  // namespace quorsdk
