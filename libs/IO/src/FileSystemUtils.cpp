#include "FileSystemUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "SDKLog.h"
#include "SimpleIStream.h"
#include "SimpleOStream.h"

namespace quorsdk {
namespace FileSystemUtils {

std::string nativePath(const char *path)
{
    if (!path) return std::string();
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

FILE *openFile(const char *path, const char *mode)
{
    if (!path || !mode) return nullptr;
    return std::fopen(nativePath(path).c_str(), mode);
}

bool copyStream(const SharedPtr<__ISimpleIStream> &input, const SharedPtr<__ISimpleOStream> &output)
{
    if (!output || !input) return false;
    if (!output->isValid()) return false;
    // An empty input copies to nothing; a size the stream cannot tell is refused.
    int64_t size = input->getSize();
    if (size < 0) return false;
    if (size == 0) return true;

    int64_t remembered = input->tell();
    input->seek(0);
    int64_t expected = input->getSize();
    unsigned char buffer[4096];
    int64_t total = 0;
    for (;;) {
        int count = input->read(buffer, static_cast<int>(sizeof buffer));
        if (count < 1) break;
        int written = output->write(buffer, count);
        if (written > 0) total += written;
        if (written != count) break;
    }
    input->seek(remembered);

    if (total == expected) return true;
    sdkLog(0, __FILE__, __LINE__,
           "%s:Couldn't copy input stream to the output destination correctly. Input Stream was abruptly "
           "closed. Actual length copied = %d, expected length copied = %d\r",
           kLogError, static_cast<int>(total), static_cast<int>(expected));
    return false;
}

bool writeStreamToFile(const SharedPtr<__ISimpleIStream> &input, const char *path)
{
    __SimpleOStream_File *file = new __SimpleOStream_File(path);
    if (!file) return false;
    SharedPtr<__ISimpleOStream> output(file);
    if (!copyStream(input, output)) return false;
    return file->close();
}

namespace {
std::atomic<long> g_fileSyncs{0};
std::atomic<long> g_folderSyncs{0};
}  // namespace

int syncToDisk(const char *path, bool folder)
{
    if (!path || !*path) return EINVAL;
    const std::string native = nativePath(path);
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int error = rc != 0 ? errno : 0;
    ::close(fd);
    if (error != 0) return error;
    (folder ? g_folderSyncs : g_fileSyncs).fetch_add(1, std::memory_order_relaxed);
    return 0;
}

long fileSyncs() { return g_fileSyncs.load(std::memory_order_relaxed); }
long folderSyncs() { return g_folderSyncs.load(std::memory_order_relaxed); }

}  // namespace FileSystemUtils
}  // namespace quorsdk
