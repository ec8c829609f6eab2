#include "StoragePaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>

#include <boost/filesystem/operations.hpp>

#include "FileSystemUtils.h"

namespace quorsdk {
namespace storagepaths {

bool isSafeRelativePath(const std::string &text)
{
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    std::string path = FileSystemUtils::nativePath(text.c_str());
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool fileInside(const boost::filesystem::path &folder, const std::string &text, boost::filesystem::path &out)
{
    namespace fs = boost::filesystem;
    if (!isSafeRelativePath(text)) return false;
    fs::path file = folder / systemPath(text);
    // Symbolic links are resolved as far as the path exists; what is left must stay below
    // the folder.
    boost::system::error_code ec;
    fs::path root = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return false;
    fs::path real = fs::weakly_canonical(folder.empty() ? fs::path(".") / file : file, ec);
    if (ec) return false;
    fs::path::iterator part = real.begin();
    for (const fs::path &rootPart : root) {
        if (part == real.end() || *part != rootPart) return false;
        ++part;
    }
    out = file;
    return true;
}

bool isResourceName(const std::string &text)
{
    return text.find_first_of("/\\") == std::string::npos && isSafeRelativePath(text);
}

boost::filesystem::path systemPath(const std::string &text)
{
    return boost::filesystem::path(FileSystemUtils::nativePath(text.c_str()));
}

boost::filesystem::path temporaryBeside(const boost::filesystem::path &target)
{
    return target.parent_path() / boost::filesystem::unique_path(".~%%%%-%%%%-%%%%.part");
}

bool replaceWith(const boost::filesystem::path &temporary, const boost::filesystem::path &target, bool written)
{
    boost::system::error_code ec;
    if (written) {
        boost::filesystem::rename(temporary, target, ec);
        if (!ec) return true;
    }
    boost::filesystem::remove(temporary, ec);
    return false;
}

namespace {
std::atomic<long> g_fileSyncs{0};
std::atomic<long> g_folderSyncs{0};
}  // namespace

bool syncToDisk(const boost::filesystem::path &path, bool folder)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    if (rc != 0) return false;
    (folder ? g_folderSyncs : g_fileSyncs).fetch_add(1, std::memory_order_relaxed);
    return true;
}

long fileSyncs() { return g_fileSyncs.load(std::memory_order_relaxed); }
long folderSyncs() { return g_folderSyncs.load(std::memory_order_relaxed); }

}  // namespace storagepaths
}  // namespace quorsdk
