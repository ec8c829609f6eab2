// The publishing package: a zip archive (".ovb") of every regular file of the project
// folder except the cache, the manifest and the package itself, each deflated under its
// path relative to the project with backslash separators, then the manifest, stored
// last as "book.tomeb". Before the manifest is added its content_hash is set to the MD5
// digests of the other entries and the project's manifest file is rewritten with it.
// Links to folders are not followed; links to files outside the project, anything that
// is not a regular file, and files whose entry name could leave the folder it is unpacked
// in (see listPackageEntries) are left out. The archive is written under a temporary name
// beside the package and takes the package's name only when complete and within the size
// limit. Runs on one thread; touches only the file system and the manifest handler.
#ifndef TOMECORE_PACKAGEEXPORT_H
#define TOMECORE_PACKAGEEXPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace tomecore {

class ManifestHandler;

// Packages of this size or more are refused.
const uint64_t kMaxPackageSize = 681574400ULL;  // 650 MiB

// 0; 2 for an empty path or a folder that is not usable; 1 when the parent is not a
// folder; else the code of resolving the parent folder.
int checkTargetFolder(const std::string &aPackagePath);
// 0, or 28 when the file's size cannot be read or is kMaxPackageSize or more.
int checkPackageSize(const std::string &aPackagePath);
// The entries, in order: (file path, entry name). Fails with the listing's code. A file
// whose entry name, split at backslashes, starts with one or has an empty, ".", ".." or
// drive-letter ("C:") part is left out with a log line: on Linux a backslash is part of a
// file name, but it separates folders for whoever unpacks the package.
int listPackageEntries(std::vector<std::pair<std::string, std::string>> &aEntries, const std::string &aProjectFolder,
                       const std::string &aCacheFolder, const std::string &aManifestPath,
                       const std::string &aPackagePath);
// 0; 2 unusable target folder, empty project folder, manifest not loaded, or an existing
// file at the package path that is not a zip archive (it is kept); 1 a folder
// that cannot be listed; 27 the archive cannot be written; 5 a digest fails; 28 the
// package would be aMaxSize bytes or more; the manifest's codes when it cannot be updated
// or saved. On any failure the temporary archive is removed, and a previous package at
// the path stays; the project's manifest is rewritten only once the package is complete
// and within the limit. What an interrupted export left in the package's folder and the
// project folder goes first (removeLeftovers).
int exportPackage(const std::string &aProjectFolder, const std::string &aCacheFolder,
                  const boost::shared_ptr<ManifestHandler> &aManifest, const std::string &aPackagePath,
                  uint64_t aMaxSize = kMaxPackageSize);

}  // namespace tomecore

#endif
