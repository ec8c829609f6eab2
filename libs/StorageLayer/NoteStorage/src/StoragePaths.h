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
// The same with the folder's canonical form (canonicalFolder) already known: a caller that
// checks many paths of one folder resolves it once.
bool fileInside(const boost::filesystem::path &folder, const boost::filesystem::path &root, const std::string &text,
                boost::filesystem::path &out);
// The folder with its symbolic links resolved ("." for an empty one); false when it does not
// exist or cannot be resolved.
bool canonicalFolder(const boost::filesystem::path &folder, boost::filesystem::path &out);
// Folders resolved by canonicalFolder in this process (for tests).
long folderResolutions();
// One normal path part: not empty, no slash or backslash, not "." or "..".
bool isResourceName(const std::string &text);
// The text in the system's form (backslashes become slashes).
boost::filesystem::path systemPath(const std::string &text);

// Syncs the folder holding the file ("." for a bare name); false when that fails.
bool syncFolderOf(const boost::filesystem::path &file);
// A fresh name in the target's folder for a file that is to take the target's place.
boost::filesystem::path temporaryBeside(const boost::filesystem::path &target);
// When written (its bytes already on the disk), renames the temporary over the target and
// syncs the target's folder; otherwise, or when the rename fails, removes the temporary.
// True when the target was replaced and its new name is on the disk.
bool replaceWith(const boost::filesystem::path &temporary, const boost::filesystem::path &target, bool written);

}  // namespace storagepaths
}  // namespace quorsdk

#endif
