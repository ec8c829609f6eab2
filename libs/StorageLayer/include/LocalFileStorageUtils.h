// File operations of the storage layer. Paths may be spelled with backslashes.
#ifndef QUORSDK_LOCALFILESTORAGEUTILS_H
#define QUORSDK_LOCALFILESTORAGEUTILS_H

#include <cstdio>
#include <set>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

#include "SDKExport.h"

namespace quorsdk {
namespace LocalFileStorageUtils {

enum {
    kCopySourceMissing = 39,       // the source is missing or not a regular file
    kCopyDestinationFailed = 47,   // the destination folder or the copy failed
};

// Copies the file into the folder (made when missing) under its own name, replacing a file
// there: 0, 39 or 47. A file already in that folder is left alone (0).
QUORSDK_API int copyFileIntoFolder(const std::string &source, const std::string &folder);
// Inserts every string of the Ion list that the file begins with: 0 or the first Ion error.
QUORSDK_API int readStringList(FILE *file, std::set<std::string> &out);
QUORSDK_API bool fileExists(const std::string &path);
QUORSDK_API bool isRegularFile(const std::string &path, boost::system::error_code &error);
// Removes the path and everything below it when it exists; failures are ignored.
QUORSDK_API void removeIfExists(const std::string &path);
QUORSDK_API void copyFile(const std::string &source, const std::string &target,
                          boost::filesystem::copy_options option, boost::system::error_code &error);
// Failures are ignored.
QUORSDK_API void removeFile(const std::string &path);
QUORSDK_API bool pathsEqual(const std::string &a, const std::string &b);

}  // namespace LocalFileStorageUtils
}  // namespace quorsdk

#endif
