/*
 * Decides whether a path text may name a file inside a folder and replaces files through a
 * temporary one. The text is checked first, without touching the disk; then fileInside resolves
 * symbolic links and compares the result with the folder's canonical form. For a replacement,
 * temporaryBeside gives the name to write to and replaceWith puts that file in the target's place.
 */
#include "StoragePaths.h"

#include <atomic>
#include <cctype>

#include <boost/filesystem/operations.hpp>

#include "FileSystemUtils.h"

namespace quorsdk {
namespace storagepaths {

bool isSafeRelativePath(const std::string &text)
{
    // nativePath gets a C string, so whatever follows a zero byte would go unchecked.
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    std::string path = FileSystemUtils::nativePath(text.c_str());
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "res\img.png" gives the parts "res" and "img.png" and passes. "/etc", "a//b" and "a/"
        // each have an empty part and fail.
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

namespace {
std::atomic<long> g_folderResolutions{0};
}  // namespace

bool canonicalFolder(const boost::filesystem::path &folder, boost::filesystem::path &out)
{
    boost::system::error_code ec;
    boost::filesystem::path root = boost::filesystem::canonical(folder.empty() ? boost::filesystem::path(".") : folder, ec);
    // Failed attempts count as well.
    g_folderResolutions.fetch_add(1, std::memory_order_relaxed);
    if (ec) return false;
    out = root;
    return true;
}

long folderResolutions() { return g_folderResolutions.load(std::memory_order_relaxed); }

bool fileInside(const boost::filesystem::path &folder, const boost::filesystem::path &root, const std::string &text,
                boost::filesystem::path &out)
{
    namespace fs = boost::filesystem;
    // An empty root has no parts to compare, so the loop below would accept every path.
    if (!isSafeRelativePath(text) || root.empty()) return false;
    fs::path file = folder / systemPath(text);
    // Symbolic links are resolved as far as the path exists; what is left must stay below
    // the folder.
    boost::system::error_code ec;
    // The "." gives the path a start that exists, so the result is absolute like the root even
    // when no part of the file exists yet.
    fs::path real = fs::weakly_canonical(folder.empty() ? fs::path(".") / file : file, ec);
    if (ec) return false;
    fs::path::iterator part = real.begin();
    // Compared part by part: as plain text "/data/book2" would begin with "/data/book", but the
    // part "book2" differs from "book".
    for (const fs::path &rootPart : root) {
        if (part == real.end() || *part != rootPart) return false;
        ++part;
    }
    // The caller gets the path as built, with its links unresolved.
    out = file;
    return true;
}

bool fileInside(const boost::filesystem::path &folder, const std::string &text, boost::filesystem::path &out)
{
    boost::filesystem::path root;
    // The text is tested first so that a bad one costs no folder resolution.
    return isSafeRelativePath(text) && canonicalFolder(folder, root) && fileInside(folder, root, text, out);
}

bool isResourceName(const std::string &text)
{
    return text.find_first_of("/\\") == std::string::npos && isSafeRelativePath(text);
}

boost::filesystem::path systemPath(const std::string &text)
{
    return boost::filesystem::path(FileSystemUtils::nativePath(text.c_str()));
}

bool syncFolderOf(const boost::filesystem::path &file)
{
    const boost::filesystem::path folder = file.has_parent_path() ? file.parent_path() : boost::filesystem::path(".");
    return FileSystemUtils::syncToDisk(folder.c_str(), true) == 0;
}

boost::filesystem::path temporaryBeside(const boost::filesystem::path &target)
{
    // In the same folder the later rename stays within one file system. The name is merely
    // generated here; no file is created.
    return target.parent_path() / boost::filesystem::unique_path(".~%%%%-%%%%-%%%%.part");
}

bool replaceWith(const boost::filesystem::path &temporary, const boost::filesystem::path &target, bool written)
{
    boost::system::error_code ec;
    if (written) {
        boost::filesystem::rename(temporary, target, ec);
        // The new name is on the disk with the folder's entries.
        if (!ec) return syncFolderOf(target);
    }
    boost::filesystem::remove(temporary, ec);
    return false;
}

}  // namespace storagepaths
}  // namespace quorsdk
