#include "FileSystemUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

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

namespace {

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Copies everything from in to out: through the kernel when it can, else by reading and
// writing. 0 or the error number.
int copyContent(int in, int out)
{
    bool kernel = true;
    for (;;) {
        if (kernel) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
            kernel = false;
        }
        char buffer[65536];
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
    }
}

// Copies from over to without waiting for the disk: the open target, or -1 with the error
// number in error.
int copyOver(const char *from, const char *to, int &error)
{
    error = 0;
    if (!from || !*from || !to || !*to) {
        error = EINVAL;
        return -1;
    }
    const int in = openRetrying(nativePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return -1;
    }
    struct stat source;
    if (::fstat(in, &source) != 0) {
        error = errno;
        ::close(in);
        return -1;
    }
    // Not truncated on opening: a target that is the source itself keeps its bytes.
    const int out = openRetrying(nativePath(to).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, source.st_mode & 07777);
    if (out < 0) {
        error = errno;
        ::close(in);
        return -1;
    }
    struct stat target;
    error = ::fstat(out, &target) != 0 ? errno : 0;
    if (error == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino) error = EINVAL;
    if (error == 0 && ::ftruncate(out, 0) != 0) error = errno;
    if (error == 0) error = copyContent(in, out);
    ::close(in);
    if (error == 0) return out;
    ::close(out);
    return -1;
}

// Waits until the file's bytes are on the disk and closes it: 0 or the error number. Only
// its content and size matter, so its other metadata is not waited for.
int syncAndClose(int fd)
{
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    int error = rc != 0 ? errno : 0;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0) g_fileSyncs.fetch_add(1, std::memory_order_relaxed);
    return error;
}

// Copies kept open until finish: enough for the disk to write many at once.
const std::size_t kMostPendingCopies = 64;

}  // namespace

DiskCopies::DiskCopies() {}

DiskCopies::~DiskCopies()
{
    for (int fd : m_pending) ::close(fd);
}

int DiskCopies::add(const char *from, const char *to)
{
    if (m_pending.size() >= kMostPendingCopies) {
        const int error = finish();
        if (error != 0) return error;
    }
    int error = 0;
    const int fd = copyOver(from, to, error);
    if (fd < 0) return error;
    // Only a start: the sync in finish waits for it, and reports what went wrong.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    try {
        m_pending.push_back(fd);
    } catch (const std::bad_alloc &) {
        return syncAndClose(fd);
    }
    return 0;
}

int DiskCopies::finish()
{
    int first = 0;
    for (int fd : m_pending) {
        const int error = syncAndClose(fd);
        if (first == 0) first = error;
    }
    m_pending.clear();
    return first;
}

int copyToDisk(const char *from, const char *to)
{
    DiskCopies copy;
    const int error = copy.add(from, to);
    return error != 0 ? error : copy.finish();
}

long fileSyncs() { return g_fileSyncs.load(std::memory_order_relaxed); }
long folderSyncs() { return g_folderSyncs.load(std::memory_order_relaxed); }

}  // namespace FileSystemUtils
}  // namespace quorsdk
