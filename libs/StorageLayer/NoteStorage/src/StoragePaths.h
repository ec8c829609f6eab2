// Checks of path texts that come from stored data or from callers, before they reach the
// file system, and the replacement of a file by one written beside it.
#ifndef QUORSDK_STORAGEPATHS_H
#define QUORSDK_STORAGEPATHS_H

#include <string>

#include <boost/filesystem/path.hpp>

namespace quorsdk {
namespace storagepaths {

// A relative path made of normal parts only: no root, no drive letter, no empty part, no "."
// or "..". Backslashes separate parts like slashes.
bool isSafeRelativePath(const std::string &text);
// The file a stored path names inside the folder: false for a path that is not safe and
// relative, or whose existing part leads out of the folder through a symbolic link.
bool fileInside(const boost::filesystem::path &folder, const std::string &text, boost::filesystem::path &out);
// One normal path part: not empty, no slash or backslash, not "." or "..".
bool isResourceName(const std::string &text);
// The text in the system's form (backslashes become slashes).
boost::filesystem::path systemPath(const std::string &text);

// A fresh name in the target's folder for a file that is to take the target's place.
boost::filesystem::path temporaryBeside(const boost::filesystem::path &target);
// When written, renames the temporary over the target; otherwise, or when that fails, removes
// the temporary. True when the target was replaced.
bool replaceWith(const boost::filesystem::path &temporary, const boost::filesystem::path &target, bool written);

// Flushes a file's or a folder's entries to the disk; false when it cannot be opened or
// synced.
bool syncToDisk(const boost::filesystem::path &path, bool folder);
// Syncs made by syncToDisk in this process, of files and of folders (for tests).
long fileSyncs();
long folderSyncs();

}  // namespace storagepaths
}  // namespace quorsdk

#endif
