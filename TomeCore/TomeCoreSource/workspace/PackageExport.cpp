#include "PackageExport.h"

#include <cstdio>

#include <boost/filesystem.hpp>

#include "AppResult.h"
#include "IProperties.h"
#include "Logger.h"
#include "ManifestHandler.h"
#include "PathUtil.h"
#include "ProjectNames.h"
#include "WriteLeftovers.h"
#include "ZipArchive.h"

namespace fs = boost::filesystem;
using namespace tomeutils;

namespace tomecore {

namespace {

const int kPackageTooLarge = 28;

// An existing file at the package's path is replaced only when it is a zip archive: a
// mistyped name must not delete a book or a picture.
bool mayReplace(const std::string &aPackagePath)
{
    if (!pathutil::exists(aPackagePath)) return true;
    if (!pathutil::isRegularFile(aPackagePath)) return false;
    FILE *f = std::fopen(aPackagePath.c_str(), "rb");
    if (!f) return false;
    unsigned char head[4] = {0, 0, 0, 0};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == 4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

// Whether an entry name stays inside the folder it is unpacked in when split at
// backslashes: no leading backslash, and no empty, ".", ".." or drive-letter part.
bool staysInside(const std::string &aName)
{
    if (aName.empty() || aName[0] == kStoredSeparator) return false;
    for (size_t start = 0;;) {
        size_t end = aName.find(kStoredSeparator, start);
        if (end == std::string::npos) end = aName.size();
        const std::string part = aName.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        const char first = part[0];
        if (part.size() >= 2 && part[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
            return false;
        if (end == aName.size()) return true;
        start = end + 1;
    }
}

// 0, or 28 when the file's size cannot be read or is aLimit or more.
int checkSize(const std::string &aPath, uint64_t aLimit)
{
    uint64_t size = 0;
    if (pathutil::getFileSize(aPath, size) != kAppSuccess) return kPackageTooLarge;
    return size >= aLimit ? kPackageTooLarge : kAppSuccess;
}

// A file made under a temporary name, removed with the owner unless it was renamed away.
struct TemporaryFile {
    explicit TemporaryFile(std::string aPath) : path(std::move(aPath)) {}
    ~TemporaryFile()
    {
        boost::system::error_code ec;
        fs::remove(path, ec);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const std::string path;
};

bool isBelow(const fs::path &aPath, const fs::path &aFolder)
{
    auto p = aPath.begin();
    for (auto f = aFolder.begin(); f != aFolder.end(); ++f, ++p) {
        if (p == aPath.end() || *p != *f) return false;
    }
    return p != aPath.end();
}

}  // namespace

int checkTargetFolder(const std::string &aPackagePath)
{
    if (aPackagePath.empty()) return kAppInvalidArgument;
    std::string parent;
    const int rc = pathutil::getParentPath(parent, aPackagePath);
    if (rc != kAppSuccess) return rc;
    if (!pathutil::isDirectory(parent)) return kAppFailure;
    return pathutil::verifyPath(parent);
}

int checkPackageSize(const std::string &aPackagePath) { return checkSize(aPackagePath, kMaxPackageSize); }

int listPackageEntries(std::vector<std::pair<std::string, std::string>> &aEntries, const std::string &aProjectFolder,
                       const std::string &aCacheFolder, const std::string &aManifestPath,
                       const std::string &aPackagePath)
{
    if (aProjectFolder.empty()) return kAppInvalidArgument;
    // The cache folder is left out whole, with whatever appears in it meanwhile.
    std::vector<std::string> exclusions;
    if (!aCacheFolder.empty()) exclusions.push_back(aCacheFolder);
    exclusions.push_back(aManifestPath);
    exclusions.push_back(aPackagePath);
    std::vector<std::string> files;
    int rc = pathutil::listFilesRecursive(files, aProjectFolder, exclusions);
    if (rc != kAppSuccess) return rc;

    boost::system::error_code ec;
    const fs::path root = fs::canonical(aProjectFolder, ec);
    if (ec) return pathutil::mapSystemError(ec.value());
    fs::path cache;
    if (!aCacheFolder.empty()) cache = fs::weakly_canonical(aCacheFolder, ec);
    if (ec) return pathutil::mapSystemError(ec.value());
    const fs::path project(aProjectFolder);
    for (const std::string &file : files) {
        // Reached through a link: only regular files that stay inside the project and
        // outside its cache.
        const fs::path real = fs::canonical(file, ec);
        if (ec || !fs::is_regular_file(real, ec) || ec) continue;
        if (!isBelow(real, root) || (!cache.empty() && isBelow(real, cache))) continue;
        const fs::path relative = fs::path(file).lexically_relative(project);
        if (relative.empty() || *relative.begin() == "..") continue;
        std::string name = fileSystemToStoredPath(relative.string());
        if (!staysInside(name)) {
            logWarn("A file left out of the package, its name could leave the package's folder: %s", name.c_str());
            continue;
        }
        aEntries.emplace_back(file, std::move(name));
    }
    return kAppSuccess;
}

int exportPackage(const std::string &aProjectFolder, const std::string &aCacheFolder,
                  const boost::shared_ptr<ManifestHandler> &aManifest, const std::string &aPackagePath,
                  uint64_t aMaxSize)
{
    if (checkTargetFolder(aPackagePath) != kAppSuccess || aProjectFolder.empty()) return kAppInvalidArgument;
    if (!aManifest || !aManifest->isLoaded() || aManifest->getPath().empty()) return kAppInvalidArgument;
    const std::string &manifestPath = aManifest->getPath();
    if (!mayReplace(aPackagePath)) return kAppInvalidArgument;

    // What an interrupted export left beside the package, or beside the project's manifest.
    const fs::path packageFolder = fs::path(aPackagePath).parent_path();
    removeLeftovers(packageFolder.empty() ? "." : packageFolder.string(), aProjectFolder);
    removeLeftovers(aProjectFolder);

    std::vector<std::pair<std::string, std::string>> entries;
    int rc = listPackageEntries(entries, aProjectFolder, aCacheFolder, manifestPath, aPackagePath);
    if (rc != kAppSuccess) return rc;

    // Everything is written beside the package under temporary names; the project's
    // manifest and the package change only once the whole package is within the limit.
    std::string unique;
    if ((rc = pathutil::generateUniqueName(unique)) != kAppSuccess) return rc;
    const TemporaryFile archive(aPackagePath + "." + unique + ".part");
    const TemporaryFile manifest(aPackagePath + "." + unique + kManifestSuffix);
    boost::shared_ptr<IProperties> digests;
    if ((rc = createProperties(digests)) != kAppSuccess) return rc;
    if ((rc = createZipArchive(aProjectFolder, archive.path, digests, 1, 1, entries)) != kAppSuccess) return rc;
    if ((rc = checkSize(archive.path, aMaxSize)) != kAppSuccess) return rc;
    if ((rc = aManifest->saveCopyWithContentHash(digests, manifest.path)) != kAppSuccess) return rc;
    const std::vector<std::pair<std::string, std::string>> last = {
        {manifest.path, std::string(kDefaultManifestName) + kManifestSuffix}};
    if ((rc = createZipArchive(aProjectFolder, archive.path, boost::shared_ptr<IProperties>(), 0, 2, last)) !=
        kAppSuccess)
        return rc;
    if ((rc = checkSize(archive.path, aMaxSize)) != kAppSuccess) return rc;
    // The package's bytes are on the disk before it takes its name: a crash after the export
    // cannot leave the name on an empty or partial archive.
    if ((rc = pathutil::syncFile(archive.path)) != kAppSuccess) return rc;
    if ((rc = aManifest->setContentHash(digests)) != kAppSuccess) return rc;
    if ((rc = aManifest->save()) != kAppSuccess) return rc;
    if ((rc = pathutil::renamePath(archive.path, aPackagePath)) != kAppSuccess) return rc;
    // The package's name is on the disk with its folder's entries.
    const std::string folder = boost::filesystem::path(aPackagePath).parent_path().string();
    return pathutil::syncFolder(folder.empty() ? "." : folder);
}

}  // namespace tomecore
