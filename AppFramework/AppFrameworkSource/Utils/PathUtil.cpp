/*
 * Wraps file system calls so that callers get application result codes in place of raw system
 * errors. Errors from Boost pass through mapError to mapSystemError, and an error_code without an
 * error maps to kAppSuccess, which is why several functions simply end with that call. Larger
 * operations are built from the small ones: getUserDataSubFolder rests on getUserDataFolder, which
 * in turn uses joinPath and createDirectory. copyFolder and listFilesRecursive walk a tree by
 * calling themselves and share the tests for exclusions and links. A tree operation stops at the
 * first error and does not undo what it has done so far.
 */
#include "PathUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "AppResult.h"
#include "FileSystemUtils.h"

namespace fs = boost::filesystem;
using boost::system::error_code;
using namespace tomeutils;

namespace pathutil {

namespace {

const std::map<int, int> &errorTable()
{
    static const std::map<int, int> table = {
        {0, kAppSuccess}, {ENOENT, kAppNotFound}, {EACCES, kAppAccessDenied}, {EROFS, kAppReadOnlyVolume}};
    return table;
}

// The category of the error is ignored and its value is read as an errno number. Zero is in the
// table, so the result can be returned directly after a call that may have succeeded.
int mapError(const error_code &ec) { return mapSystemError(ec.value()); }

// Compares by file identity and not by text, so an exclusion matches under another spelling or
// through a link. An exclusion that cannot be resolved, such as a missing path, excludes nothing.
bool isExcluded(const fs::path &entry, const std::vector<std::string> &exclusions)
{
    for (const std::string &ex : exclusions) {
        error_code ec;
        if (fs::equivalent(entry, fs::path(ex), ec) && !ec) return true;
    }
    return false;
}

// A folder that is not reached through a link.
bool isRealFolder(const fs::directory_entry &entry, error_code &ec)
{
    // symlink_status looks at the entry itself; status would follow a link and report the folder
    // behind it.
    const fs::file_status s = entry.symlink_status(ec);
    return !ec && fs::is_directory(s);
}

bool isLink(const fs::directory_entry &entry)
{
    error_code ec;
    return fs::is_symlink(entry.symlink_status(ec)) && !ec;
}

}  // namespace

// A number outside the table becomes kAppFailure: EEXIST and ENOSPC, for example, cannot be told
// apart by the caller.
int mapSystemError(int systemError)
{
    const auto it = errorTable().find(systemError);
    return it == errorTable().end() ? kAppFailure : it->second;
}

int joinPath(const std::string &folder, const std::string &name, std::string &out)
{
    if (folder.empty()) return kAppInvalidArgument;
    out = (fs::path(folder) / name).string();
    return out.empty() ? kAppEmptyResult : kAppSuccess;
}

// A bare name such as "a.txt" has no parent, so it gives kAppEmptyResult and an empty out. Callers
// that mean the current folder have to put "." in themselves, as hasFreeSpaceFor does.
int getParentPath(std::string &out, const std::string &path)
{
    if (path.empty()) return kAppInvalidArgument;
    out = fs::path(path).parent_path().string();
    return out.empty() ? kAppEmptyResult : kAppSuccess;
}

int getFileName(std::string &out, const std::string &path)
{
    if (path.empty()) return kAppInvalidArgument;
    out = fs::path(path).filename().string();
    return out.empty() ? kAppFailure : kAppSuccess;
}

int getExtension(std::string &out, const std::string &path)
{
    if (path.empty()) return kAppInvalidArgument;
    // Just the last suffix counts: "a.tar.gz" gives ".gz".
    out = fs::path(path).extension().string();
    return kAppSuccess;
}

int toNativeString(const std::string &path, std::string &out)
{
    if (path.empty()) return kAppInvalidArgument;
    out = fs::path(path).string();
    return kAppSuccess;
}

bool exists(const std::string &path)
{
    if (path.empty()) return false;
    error_code ec;
    // status follows links, so a link whose target is gone counts as absent. A path whose status
    // cannot be read is reported as absent too.
    const fs::file_status s = fs::status(path, ec);
    return fs::status_known(s) && s.type() != fs::file_not_found && s.type() != fs::status_error;
}

bool isDirectory(const std::string &path)
{
    if (path.empty()) return false;
    error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

bool isRegularFile(const std::string &path)
{
    if (path.empty()) return false;
    error_code ec;
    return fs::is_regular_file(path, ec) && !ec;
}

int equivalent(const std::string &a, const std::string &b, bool &out)
{
    if (a.empty() || b.empty()) return kAppInvalidArgument;
    error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    if (ec) return mapError(ec);
    // Written on success alone, so the caller's value survives an error.
    out = same;
    return kAppSuccess;
}

// Comparing a path with itself forces the system to resolve it. The answer in same is dropped,
// since the error code is what matters here.
int verifyPath(const std::string &path)
{
    bool same = false;
    return equivalent(path, path, same);
}

int getFileSize(const std::string &path, uint64_t &out)
{
    if (path.empty()) return kAppInvalidArgument;
    // This test comes first, so a missing path also gives kAppNotRegularFile here and not
    // kAppNotFound.
    if (!isRegularFile(path)) return kAppNotRegularFile;
    error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return kAppFailure;
    out = size;
    return kAppSuccess;
}

bool containsInvalidFileNameChars(const std::string &name)
{
    return name.find_first_of("<>:\"/\\|") != std::string::npos;
}

int canReadFile(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return kAppNotReadable;
    std::fclose(f);
    return kAppSuccess;
}

int checkWritable(const std::string &path)
{
    if (isDirectory(path)) {
        std::string name;
        if (generateUniqueName(name) != kAppSuccess || name.empty()) return kAppFailure;
        const std::string probe = (fs::path(path) / name).string();
        // O_EXCL makes the open fail if the name exists, so the unlink below can only remove the
        // file created here. The probe is needed because permission bits alone do not reveal, for
        // instance, a read-only volume.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return kAppNotWritable;
        ::close(fd);
        ::unlink(probe.c_str());
        return kAppSuccess;
    }
    // Append, so that an existing file keeps what it holds.
    FILE *f = std::fopen(path.c_str(), "ab");
    if (!f) return kAppNotWritable;
    std::fclose(f);
    return kAppSuccess;
}

bool freeSpaceSuffices(uint64_t fileSize, uint64_t freeBytes)
{
    // Guards the multiplication below: a size of 2^62 times 4 would wrap to 0, and any amount of
    // free space would then seem enough. In the normal case a file of 100 bytes needs 400 free,
    // and 399 is refused.
    if (fileSize > std::numeric_limits<uint64_t>::max() / 4) return false;
    return freeBytes >= fileSize * 4;
}

bool hasFreeSpaceFor(const std::string &path)
{
    uint64_t size = 0;
    if (getFileSize(path, size) != kAppSuccess) return false;
    fs::path folder = fs::path(path).parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty()) folder = ".";
    error_code ec;
    const fs::space_info info = fs::space(folder, ec);
    if (ec) return false;
    return freeSpaceSuffices(size, info.free);
}

// Creates one level only, so the parent must exist. With replace set, whatever has the name is
// removed with all its contents first.
int createDirectory(const std::string &parent, const std::string &name, bool replace)
{
    if (parent.empty() || name.empty()) return kAppInvalidArgument;
    if (!isDirectory(parent)) return kAppParentNotFolder;
    const fs::path target = fs::path(parent) / name;
    error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        // Success here says that the name is taken, not that it is a folder: a plain file gives
        // the same result. Callers that need a folder check with isDirectory afterwards, as
        // getUserDataFolder does.
        if (!replace) return kAppSuccess;
        fs::remove_all(target, ec);
        if (ec) return mapError(ec);
    }
    fs::create_directory(target, ec);
    return mapError(ec);
}

int createDirectories(const std::string &path)
{
    if (path.empty()) return kAppInvalidArgument;
    error_code ec;
    fs::create_directories(path, ec);
    return mapError(ec);
}

int removeAll(const std::string &path)
{
    if (path.empty()) return kAppInvalidArgument;
    error_code ec;
    // A path that does not exist is no error: nothing is removed and the result is kAppSuccess.
    fs::remove_all(path, ec);
    return mapError(ec);
}

namespace {

// Shared by syncFolder and syncFile. A non-zero result of syncToDisk is taken as a system error
// number and mapped like any other.
int syncPath(const std::string &path, bool folder)
{
    if (path.empty()) return kAppInvalidArgument;
    const int error = quorsdk::FileSystemUtils::syncToDisk(path.c_str(), folder);
    return error == 0 ? kAppSuccess : mapSystemError(error);
}

}  // namespace

int syncFolder(const std::string &path) { return syncPath(path, true); }

int syncFile(const std::string &path) { return syncPath(path, false); }

// Empties the folder but keeps the folder itself. The first entry that cannot be removed ends the
// work, and the entries after it stay.
int clearFolder(const std::string &path)
{
    if (path.empty() || !isDirectory(path)) return kAppFailure;
    error_code ec;
    fs::directory_iterator it(path, ec), end;
    if (ec) return mapError(ec);
    // The names are collected before anything is deleted, because removing entries while the
    // folder is being read makes it unspecified which ones the iterator still returns.
    std::vector<fs::path> entries;
    for (; it != end; it.increment(ec)) {
        if (ec) return mapError(ec);
        entries.push_back(it->path());
    }
    // A failed increment can leave the iterator at its end, which finishes the loop without
    // reaching the check inside. Without this line a partial listing would pass as a complete one.
    if (ec) return mapError(ec);
    for (const fs::path &p : entries) {
        fs::remove_all(p, ec);  // removes a link itself, never what it points to
        if (ec) return mapError(ec);
    }
    return kAppSuccess;
}

int renamePath(const std::string &from, const std::string &to)
{
    if (from.empty() || to.empty()) return kAppInvalidArgument;
    error_code ec;
    // An existing target file is replaced. A move to another volume fails with EXDEV, which is not
    // in the table and so comes back as kAppFailure.
    fs::rename(from, to, ec);
    return mapError(ec);
}

namespace {

// Boost's copy syncs the target; the standard library's does not.
int copyRegularFile(const std::string &from, const std::string &to, bool synced)
{
    error_code ec;
    const fs::file_status s = fs::status(from, ec);
    // Tested before ec, so that a missing source gives kAppNotFound whatever error number came
    // with it.
    if (s.type() == fs::file_not_found) return kAppNotFound;
    if (ec) return mapError(ec);
    if (!fs::is_regular_file(s)) return kAppSuccess;
    if (synced) {
        // Both ways of copying refuse an existing target. The EEXIST behind that refusal is not in
        // the table, so the caller sees kAppFailure.
        fs::copy_file(from, to, fs::copy_option::fail_if_exists, ec);
        return mapError(ec);
    }
    std::error_code sec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, sec);
    return sec ? mapSystemError(sec.value()) : kAppSuccess;
}

}  // namespace

int copyFile(const std::string &from, const std::string &to) { return copyRegularFile(from, to, true); }

int copyFileUnsynced(const std::string &from, const std::string &to) { return copyRegularFile(from, to, false); }

// Copies the contents of source into target, which may already exist; a file already there under
// the same name stops the copy with an error. Subfolders are handled by recursion, and the call
// for each one creates its own target folder.
int copyFolder(const std::string &source, const std::string &target,
               const std::vector<std::string> &exclusions)
{
    if (source.empty() || target.empty()) return kAppInvalidArgument;
    int rc = createDirectories(target);
    if (rc != kAppSuccess) return rc;
    if (!isDirectory(source)) return kAppInvalidArgument;
    if (!isDirectory(target)) return kAppFailure;
    if ((rc = verifyPath(source)) != kAppSuccess) return rc;
    if ((rc = verifyPath(target)) != kAppSuccess) return rc;

    error_code ec;
    fs::directory_iterator it(source, ec), end;
    if (ec) return mapError(ec);
    for (; it != end; it.increment(ec)) {
        if (ec) return mapError(ec);
        const fs::path entry = it->path();
        // Excluding a folder drops its whole subtree, because the walk never enters it. The list
        // is passed down, so exclusions can lie at any depth.
        if (isExcluded(entry, exclusions)) continue;
        const fs::path to = fs::path(target) / entry.filename();
        error_code sec;
        if (isRealFolder(*it, sec)) {
            rc = copyFolder(entry.string(), to.string(), exclusions);
            if (rc != kAppSuccess) return rc;
        } else if (!isLink(*it) || !fs::is_directory(entry, sec)) {
            // The test follows links, so a link to a file is copied as a plain file with the
            // target's contents. Dangling links, sockets and pipes fail the test and are left out
            // without an error.
            if (fs::is_regular_file(entry, sec)) {
                fs::copy_file(entry, to, fs::copy_option::fail_if_exists, sec);
                if (sec) return mapError(sec);
            }
        }
    }
    return ec ? mapError(ec) : kAppSuccess;
}

// Unlike copyFolder, this does not merge into an existing target: it either refuses with
// kAppTargetExists or removes the old tree before the copy starts.
int copyFolderTo(const std::string &source, const std::string &target, bool replace,
                 const std::vector<std::string> &exclusions)
{
    if (source.empty() || target.empty()) return kAppInvalidArgument;
    if (exists(target)) {
        if (!replace) return kAppTargetExists;
        const int rc = removeAll(target);
        if (rc != kAppSuccess) return rc;
    }
    return copyFolder(source, target, exclusions);
}

// Appends to out without clearing it, so results of several calls can be gathered in one list. The
// order is the one in which the system returns the entries. Each path begins with folder as it was
// passed in, so a relative folder gives relative paths.
int listFilesRecursive(std::vector<std::string> &out, const std::string &folder,
                       const std::vector<std::string> &exclusions)
{
    if (folder.empty()) return kAppInvalidArgument;
    error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return mapError(ec);
    for (; it != end; it.increment(ec)) {
        if (ec) return mapError(ec);
        const fs::path entry = it->path();
        if (!exclusions.empty() && isExcluded(entry, exclusions)) continue;
        error_code sec;
        if (isRealFolder(*it, sec)) {
            // The precise code from a subfolder is dropped here; files found before the failure
            // stay in out.
            if (listFilesRecursive(out, entry.string(), exclusions) != kAppSuccess) return kAppFailure;
        } else if (isLink(*it) && fs::is_directory(entry, sec)) {
            continue;  // a link to a folder: not followed
        } else {
            // Everything else lands here, including links to files and dangling links, so a listed
            // path need not be a regular file.
            out.push_back((fs::path(folder) / entry.filename()).string());
        }
    }
    return ec ? mapError(ec) : kAppSuccess;
}

// name is both input and output. If "report.txt" is already a file in the folder, name becomes a
// new UUID followed by ".txt", and outPath is built again to match.
int createUniqueFile(std::string &name, std::string &outPath, const std::string &folder)
{
    if (folder.empty() || name.empty()) return kAppInvalidArgument;
    int rc = joinPath(folder, name, outPath);
    if (rc != kAppSuccess) return rc;
    // Only a regular file leads to a new name. A folder of that name makes the exclusive open
    // below fail.
    if (isRegularFile(outPath)) {
        std::string ext, unique;
        if ((rc = getExtension(ext, name)) != kAppSuccess) return rc;
        if ((rc = generateUniqueName(unique)) != kAppSuccess) return rc;
        name = unique + ext;
        if ((rc = joinPath(folder, name, outPath)) != kAppSuccess) return rc;
    }
    errno = 0;
    // Exclusive: a file that appeared meanwhile is never emptied.
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno != 0 ? mapSystemError(errno) : kAppSuccess;
    ::close(fd);
    return kAppSuccess;
}

int generateUniqueName(std::string &out)
{
    // The generator reports a failing random source by throwing, which is turned into a result
    // code here.
    try {
        boost::uuids::random_generator gen;
        out = boost::uuids::to_string(gen());
    } catch (const std::exception &) {
        return kAppFailure;
    }
    return out.empty() ? kAppFailure : kAppSuccess;
}

int getModulePath(std::string &out)
{
    char buffer[2048];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts long paths silently. A result that fills all 2048
    // bytes may have been cut, so it is refused.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) return kAppEmptyResult;
    out.assign(buffer, static_cast<size_t>(n));
    return kAppSuccess;
}

int getUserProfileDir(std::string &out)
{
    const char *value = std::getenv("USERPROFILE");
    if (!value || !*value) {
        const char *home = std::getenv("HOME");
        // HOME takes over only if it is set. With USERPROFILE empty and HOME unset, value stays
        // the empty string and the result is kAppEmptyResult, not kAppFailure.
        if (home) value = home;
    }
    if (!value) return kAppFailure;
    if (!*value) return kAppEmptyResult;
    out = value;
    return kAppSuccess;
}

// The profile folder itself must already exist, as createDirectory does not create parents. When
// the second level fails, out may still hold the first one.
int getUserDataFolder(std::string &out, const std::string &folder, const std::string &subfolder)
{
    std::string profile;
    int rc = getUserProfileDir(profile);
    if (rc != kAppSuccess) return rc;
    std::string first;
    if ((rc = joinPath(profile, folder, first)) != kAppSuccess) return rc;
    if (!isDirectory(first) && (rc = createDirectory(profile, folder, false)) != kAppSuccess) return rc;
    if (!isDirectory(first)) return kAppFailure;  // a file of that name is in the way
    out = first;
    std::string second;
    if ((rc = joinPath(first, subfolder, second)) != kAppSuccess) return rc;
    if (!isDirectory(second) && (rc = createDirectory(first, subfolder, false)) != kAppSuccess) return rc;
    // createDirectory reports success for any existing entry, so the folder is checked once more,
    // as on the level above.
    if (!isDirectory(second)) return kAppFailure;
    out = second;
    return out.empty() ? kAppFailure : kAppSuccess;
}

// Adds a third level below getUserDataFolder in the same way. out receives the joined path before
// the folder is created, so it can be filled although the call fails.
int getUserDataSubFolder(std::string &out, const std::string &name, const std::string &folder,
                         const std::string &subfolder)
{
    std::string data;
    int rc = getUserDataFolder(data, folder, subfolder);
    if (rc != kAppSuccess) return rc;
    if ((rc = joinPath(data, name, out)) != kAppSuccess) return rc;
    if (!isDirectory(out) && (rc = createDirectory(data, name, false)) != kAppSuccess) return rc;
    return isDirectory(out) ? kAppSuccess : kAppFailure;
}

int getTempFolder(std::string &out)
{
    error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return mapError(ec);
    out = temp.string();
    if (out.empty()) return kAppEmptyResult;
    // Writability is tested by really creating and removing a file, and every failure of that test
    // is reported as kAppNotWritable. out already holds the path by then.
    return checkWritable(out) == kAppSuccess ? kAppSuccess : kAppNotWritable;
}

}  // namespace pathutil
