/*
 * Builds the temporary names of project writes, recognises them again and deletes stale entries
 * that carry them. Recognition looks at the text alone, measured back from the end of the name,
 * because the part before the UUID has no fixed length. removeLeftovers takes such a name only as
 * a first sign: kind, identity and age must also fit before an entry goes.
 */
#include "WriteLeftovers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include <boost/filesystem.hpp>

#include "ProjectNames.h"

namespace fs = boost::filesystem;

namespace tomecore {

namespace {

const size_t kUuidLength = 36;

bool isUuid(const std::string &aText, size_t aAt)
{
    if (aText.size() < aAt + kUuidLength) return false;
    for (size_t i = 0; i < kUuidLength; ++i) {
        const char c = aText[aAt + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool endsWith(const std::string &aText, const std::string &aEnd)
{
    return aText.size() >= aEnd.size() && aText.compare(aText.size() - aEnd.size(), aEnd.size(), aEnd) == 0;
}

// "<base>.<uuid><aEnd>" with a base of at least one character.
bool uuidBefore(const std::string &aName, const std::string &aEnd)
{
    // The 2 stands for one base character and the dot: with ".part" the shortest match has 2 + 36
    // + 5 = 43 characters. This also keeps the subtraction below from wrapping.
    if (!endsWith(aName, aEnd) || aName.size() < 2 + kUuidLength + aEnd.size()) return false;
    const size_t at = aName.size() - aEnd.size() - kUuidLength;
    return aName[at - 1] == '.' && isUuid(aName, at);
}

// The latest modification time of the entry and, for a folder, of everything below it
// (links not followed); false when something cannot be read.
bool latestChange(const std::string &aPath, std::time_t &aLatest)
{
    struct stat info;
    if (::lstat(aPath.c_str(), &info) != 0) return false;
    // Only ever raised, so one value passed down the recursion ends as the maximum of the whole
    // tree.
    if (info.st_mtime > aLatest) aLatest = info.st_mtime;
    if (!S_ISDIR(info.st_mode)) return true;
    DIR *folder = ::opendir(aPath.c_str());
    if (!folder) return false;
    bool ok = true;
    while (dirent *entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // A failure is noted but the loop goes on, so the folder is still closed.
        if (!latestChange(aPath + "/" + entry->d_name, aLatest)) ok = false;
    }
    ::closedir(folder);
    return ok;
}

}  // namespace

std::string stagedName(const std::string &aName, const std::string &aUuid) { return aName + ".tmp-" + aUuid; }

bool isLeftoverName(const std::string &aName)
{
    if (uuidBefore(aName, ".part") || uuidBefore(aName, kManifestSuffix)) return true;
    const std::string tmp = ".tmp-";
    if (aName.size() < 1 + tmp.size() + kUuidLength) return false;
    const size_t at = aName.size() - kUuidLength;
    return aName.compare(at - tmp.size(), tmp.size(), tmp) == 0 && isUuid(aName, at);
}

int removeLeftovers(const std::string &aFolder, const std::string &aKeep, std::time_t aNow)
{
    boost::system::error_code ec;
    std::vector<fs::path> found;
    // Paths are gathered first, so nothing is deleted while the folder is being listed.
    for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec))
        if (isLeftoverName(it->path().filename().string())) found.push_back(it->path());
    int removed = 0;
    for (const fs::path &path : found) {
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec || (!fs::is_regular_file(status) && !fs::is_directory(status))) continue;
        // Compared as file system entries, not as text, so another spelling of the kept path still
        // matches.
        if (!aKeep.empty() && fs::exists(aKeep, ec) && fs::equivalent(path, aKeep, ec)) continue;
        std::time_t latest = 0;
        // A tree that cannot be read in full stays. A last change 59 seconds ago keeps the entry,
        // 60 lets it go; a time in the future gives a negative age and keeps it.
        if (!latestChange(path.string(), latest) || aNow - latest < kLeftoverAge) continue;
        fs::remove_all(path, ec);
        if (!ec) ++removed;
    }
    return removed;
}

}  // namespace tomecore
