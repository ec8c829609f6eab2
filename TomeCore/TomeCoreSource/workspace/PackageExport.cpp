#include "PackageExport.h"

#include <cstdio>

#include <boost/filesystem.hpp>

#include "AppResult.h"
#include "IProperties.h"
#include "ManifestHandler.h"
#include "PathUtil.h"
#include "ProjectNames.h"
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

int checkPackageSize(const std::string &aPackagePath)
{
    uint64_t size = 0;
    if (pathutil::getFileSize(aPackagePath, size) != kAppSuccess) return kPackageTooLarge;
    return size >= kMaxPackageSize ? kPackageTooLarge : kAppSuccess;
}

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
        aEntries.emplace_back(file, fileSystemToStoredPath(relative.string()));
    }
    return kAppSuccess;
}

int exportPackage(const std::string &aProjectFolder, const std::string &aCacheFolder,
                  const boost::shared_ptr<ManifestHandler> &aManifest, const std::string &aPackagePath)
{
    if (checkTargetFolder(aPackagePath) != kAppSuccess || aProjectFolder.empty()) return kAppInvalidArgument;
    if (!aManifest || !aManifest->isLoaded() || aManifest->getPath().empty()) return kAppInvalidArgument;
    const std::string &manifestPath = aManifest->getPath();
    if (!mayReplace(aPackagePath)) return kAppInvalidArgument;

    std::vector<std::pair<std::string, std::string>> entries;
    int rc = listPackageEntries(entries, aProjectFolder, aCacheFolder, manifestPath, aPackagePath);
    if (rc != kAppSuccess) return rc;

    boost::shared_ptr<IProperties> digests;
    if ((rc = createProperties(digests)) != kAppSuccess) return rc;
    if ((rc = createZipArchive(aProjectFolder, aPackagePath, digests, 1, 0, entries)) != kAppSuccess) return rc;
    if ((rc = aManifest->setContentHash(digests)) != kAppSuccess) return rc;
    if ((rc = aManifest->save()) != kAppSuccess) return rc;
    const std::vector<std::pair<std::string, std::string>> last = {
        {manifestPath, std::string(kDefaultManifestName) + kManifestSuffix}};
    return createZipArchive(aProjectFolder, aPackagePath, digests, 0, 2, last);
}

}  // namespace tomecore
