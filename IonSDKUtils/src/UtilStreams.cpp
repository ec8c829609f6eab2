#include "UtilStreams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "FileSystemUtils.h"

namespace fileutil {

namespace {

// What sets the utility library's streams apart from the SDK's: text-mode paths, the
// general heap, a plain report on standard output, and 1 for every failed shared read.
struct StreamTraits {
    static constexpr const char *kReadMode = "r";
    static constexpr const char *kWriteMode = "w";
    static void *alloc(std::size_t n) { return std::malloc(n); }
    static void *allocZeroed(std::size_t n) { return std::calloc(1, n); }
    static void release(void *p) { std::free(p); }
    static constexpr bool kAlwaysFreeCopy = true;
    static void openFailed(const char *path, int64_t position)
    {
        std::printf("Unable to open file:%s currentPosition:%lld", path, static_cast<long long>(position));
    }
    typedef std::lock_guard<boost::shared_mutex> FileLock;
    static constexpr int kFileNotOpened = 1;
    static constexpr int kReadNothing = 1;
    typedef memoryutil::SharedPtr<MultiAccessFile> SharedFile;
};

}  // namespace

#include "IStreamBodies.inc"

int __SimpleIStream_Chunk::read(void *buffer, int length)
{
    return readChunkOfFile(m_file, m_offset, m_length, m_position, buffer, length);
}

bool __SimpleIStream_Chunk::isValid()
{
    return static_cast<bool>(m_file);
}

#include "OStreamBodies.inc"

}  // namespace fileutil
