// File-system helpers of the SDK. Paths may be spelled with backslashes; they are turned
// into the system's form here and nowhere else, where a file is opened, checked, copied
// or removed.
#ifndef QUORSDK_FILESYSTEMUTILS_H
#define QUORSDK_FILESYSTEMUTILS_H

#include <cstdio>
#include <string>
#include <vector>

#include "SDKExport.h"
#include "SharedPtr.h"

namespace quorsdk {

class __ISimpleIStream;
class __ISimpleOStream;

namespace FileSystemUtils {

// The path with every backslash turned into '/'; empty for null.
QUORSDK_API std::string nativePath(const char *path);
// fopen of the path in its system form; null for a null path.
QUORSDK_API FILE *openFile(const char *path, const char *mode);

// Copies the whole input (from its start) into the output; the input's position is kept.
// False when either is missing, the output cannot take data, the input is empty, or
// fewer bytes reach the output than the input holds.
QUORSDK_API bool copyStream(const SharedPtr<__ISimpleIStream> &input,
                            const SharedPtr<__ISimpleOStream> &output);
// Writes the input into a new file at path; false when the file cannot be created or
// written completely.
QUORSDK_API bool writeStreamToFile(const SharedPtr<__ISimpleIStream> &input, const char *path);

// Puts a file's content, or a folder's entries (names made, renamed or removed in it), on
// the disk: 0, or the system's error number when it cannot be opened or synced.
QUORSDK_API int syncToDisk(const char *path, bool folder);
// Copies the file at from over the file at to (made with the source's permission bits when
// missing) and puts the copy on the disk with one sync: 0, or the system's error number
// (EINVAL when both name the same file, which is left as it is).
QUORSDK_API int copyToDisk(const char *from, const char *to);

// Copies that go to the disk together: each starts on its way there once it is written, and
// finish waits for all of them, so the disk writes them at once instead of one by one.
class QUORSDK_API DiskCopies {
public:
    DiskCopies();
    // Copies not finished are closed without waiting for the disk.
    ~DiskCopies();
    DiskCopies(const DiskCopies &) = delete;
    DiskCopies &operator=(const DiskCopies &) = delete;

    // Copies as copyToDisk does, without waiting for the disk: 0, or the system's error
    // number. Many pending copies are finished before the next one.
    int add(const char *from, const char *to);
    // Waits until every copy added is on the disk, one sync each: 0, or the first copy's
    // error number.
    int finish();

private:
    std::vector<int> m_pending;
};

// Files and folders synced by syncToDisk, copyToDisk and DiskCopies in this process (for
// tests).
QUORSDK_API long fileSyncs();
QUORSDK_API long folderSyncs();

}  // namespace FileSystemUtils
}  // namespace quorsdk

#endif
