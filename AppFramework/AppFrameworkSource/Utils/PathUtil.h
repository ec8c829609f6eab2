// Path, folder and file helpers over boost::filesystem. Nothing here throws: every
// system error comes back as an application result code (AppResult.h) through
// mapSystemError, and real outputs go through output arguments, which may be partly
// written when a call fails. No state besides a read-only table: safe from any thread.
#ifndef PATHUTIL_PATHUTIL_H
#define PATHUTIL_PATHUTIL_H

#include <cstdint>
#include <string>
#include <vector>

namespace pathutil {

// The application code of a system error number: 0 -> 0, ENOENT -> 20, EACCES -> 19,
// EROFS -> 23, anything else -> 1.
int mapSystemError(int systemError);

int joinPath(const std::string &folder, const std::string &name, std::string &out);
int getParentPath(std::string &out, const std::string &path);
int getFileName(std::string &out, const std::string &path);
// The extension with its dot; empty (and 0) when the name has none.
int getExtension(std::string &out, const std::string &path);
int toNativeString(const std::string &path, std::string &out);

bool exists(const std::string &path);
bool isDirectory(const std::string &path);
bool isRegularFile(const std::string &path);
int equivalent(const std::string &a, const std::string &b, bool &out);
// 0 when the path exists and resolves; a missing path gives 20.
int verifyPath(const std::string &path);
int getFileSize(const std::string &path, uint64_t &out);
// True for any of < > : " / \ |
bool containsInvalidFileNameChars(const std::string &name);
int canReadFile(const std::string &path);
// A folder: a uniquely named file is created in it and removed again. Anything else:
// the path itself is opened for appending (created empty when missing, an existing
// file keeps its contents). 0, 10 when it cannot be opened, 1 when no name can be made.
int checkWritable(const std::string &path);
// Whether the volume of the file's folder has at least four times the file's size free.
bool hasFreeSpaceFor(const std::string &path);
// The rule of hasFreeSpaceFor on bare numbers; sizes whose fourfold does not fit in
// 64 bits never fit.
bool freeSpaceSuffices(uint64_t fileSize, uint64_t freeBytes);

int createDirectory(const std::string &parent, const std::string &name, bool replace);
int createDirectories(const std::string &path);
int removeAll(const std::string &path);
// Puts the folder's entries (names made, renamed or removed in it) on the disk; the mapped
// system error when it cannot be opened or synced.
int syncFolder(const std::string &path);
// Puts the file's bytes on the disk; the mapped system error when it cannot be opened or synced.
int syncFile(const std::string &path);
int clearFolder(const std::string &path);
int renamePath(const std::string &from, const std::string &to);
// Copies a regular file onto a path that must not exist. A source that exists but is not
// a regular file copies nothing and gives 0; a missing source gives 20.
int copyFile(const std::string &from, const std::string &to);
// The same copy, its bytes left to the system's write-back (no sync): for a file that a
// synced write replaces before anything relies on it.
int copyFileUnsynced(const std::string &from, const std::string &to);
// Folder walks skip links to folders: they neither descend into them nor list them.
int copyFolder(const std::string &source, const std::string &target,
               const std::vector<std::string> &exclusions);
int copyFolderTo(const std::string &source, const std::string &target, bool replace,
                 const std::vector<std::string> &exclusions);
int listFilesRecursive(std::vector<std::string> &out, const std::string &folder,
                       const std::vector<std::string> &exclusions);
// Creates an empty file named name in folder; when that name is taken by a file the
// name becomes a new unique name with the same extension.
int createUniqueFile(std::string &name, std::string &outPath, const std::string &folder);
// A random version-4 UUID in its 36-character lowercase form.
int generateUniqueName(std::string &out);
// The program file, from /proc/self/exe.
int getModulePath(std::string &out);
// USERPROFILE when set and not empty, else HOME. 1 when neither is set, 21 when empty.
int getUserProfileDir(std::string &out);
// The user's folder joined with folder and subfolder, each level created when missing.
int getUserDataFolder(std::string &out, const std::string &folder, const std::string &subfolder);
int getUserDataSubFolder(std::string &out, const std::string &name, const std::string &folder,
                         const std::string &subfolder);
int getTempFolder(std::string &out);

}  // namespace pathutil

#endif
