#include "Workspace.h"

#include <algorithm>
#include <future>
#include <system_error>

#include <boost/filesystem.hpp>

#include "AppErrorCode.h"
#include "AppResult.h"
#include "IProperties.h"
#include "ManifestHandler.h"
#include "PackageExport.h"
#include "PathUtil.h"
#include "ProjectNames.h"
#include "WriteLeftovers.h"

namespace fs = boost::filesystem;
using namespace tomeutils;

namespace tomecore {

namespace {

const int kResolveFailed = 8;
const int kBookNotOpened = 9;
const int kManifestUnusable = 14;
const int kProjectNotFolder = 18;
const int kPathTooLong = 26;

const int kStorageDatabase = 1;
const int kStorageDatabaseCopyTarget = 2;
// The platform's path limit of 260 less 12, and the longest name the project holds.
const size_t kMaxProjectPath = 248;
const size_t kLongestInnerName = 60;

// Characters as the platform counts them: UTF-16 units of UTF-8 text.
size_t pathLength(const std::string &aText)
{
    size_t n = 0;
    for (unsigned char c : aText) {
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Whether aPath is aFolder or lies below it.
bool isAtOrBelow(const fs::path &aPath, const fs::path &aFolder)
{
    auto p = aPath.begin();
    for (auto f = aFolder.begin(); f != aFolder.end(); ++f, ++p) {
        if (p == aPath.end() || *p != *f) return false;
    }
    return true;
}

// Removes the folder on a thread of its own, waited for by the future (an invalid one when
// no thread could be started: the folder is removed already).
std::future<void> removeMeanwhile(const std::string &aFolder)
{
    try {
        return std::async(std::launch::async, [aFolder] { pathutil::removeAll(aFolder); });
    } catch (const std::system_error &) {
        pathutil::removeAll(aFolder);
        return std::future<void>();
    }
}

// A folder holding the manifest of a project this tool made, named after the folder.
bool isToolProject(const std::string &aFolder)
{
    std::string name, manifest;
    if (pathutil::getFileName(name, aFolder) != kAppSuccess) return false;
    if (pathutil::joinPath(aFolder, name + kManifestSuffix, manifest) != kAppSuccess) return false;
    if (!pathutil::isRegularFile(manifest)) return false;
    boost::shared_ptr<IProperties> document, metadata;
    createProperties(document);
    if (document->loadFromFile(manifest) != kAppSuccess) return false;
    if (document->getProperties("metadata", metadata) != kAppSuccess) return false;
    std::string tool;
    return metadata->getString("tool_name", tool) == kAppSuccess && tool == kToolName;
}

}  // namespace

int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const boost::shared_ptr<IBookFactory> &aBooks)
{
    Workspace *workspace = new Workspace(aBooks);
    aWorkspace.reset(workspace);
    return workspace->initialize();
}

int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aManifestPath,
                    const boost::shared_ptr<IBookFactory> &aBooks)
{
    Workspace *workspace = new Workspace(aManifestPath, aBooks);
    aWorkspace.reset(workspace);
    return workspace->initialize();
}

Workspace::Workspace(const boost::shared_ptr<IBookFactory> &aBooks) : fNew(true), fValid(false), fBooks(aBooks) {}

Workspace::Workspace(const std::string &aManifestPath, const boost::shared_ptr<IBookFactory> &aBooks)
    : fManifest(new ManifestHandler(aManifestPath, false)), fNew(false), fValid(false), fBooks(aBooks)
{
}

Workspace::~Workspace() {}

std::string Workspace::getPath() const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    return fPath;
}

std::string Workspace::getName() const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    return fName;
}

std::string Workspace::getManifestPath() const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    return fManifest ? fManifest->getPath() : std::string();
}

bool Workspace::isNew() const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    return fNew;
}

bool Workspace::isValid() const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    return fValid;
}

void Workspace::setFolder(const std::string &aPath, const std::string &aName)
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    fPath = aPath;
    fName = aName;
}

void Workspace::setCacheFolder(const std::string &aFolder)
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    fCacheFolder = aFolder;
}

void Workspace::setFlags(bool aNew, bool aValid)
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    fNew = aNew;
    fValid = aValid;
}

int Workspace::initialize()
{
    const int rc = fNew ? createNew() : loadExisting();
    if (rc == kAppSuccess) setFlags(fNew, true);
    return rc;
}

int Workspace::prepareFolder(bool aTemporary)
{
    int rc;
    std::string path = fPath, name;
    if (aTemporary) {
        std::string temp, uuid;
        if ((rc = pathutil::getTempFolder(temp)) != kAppSuccess) return rc;
        if ((rc = pathutil::generateUniqueName(uuid)) != kAppSuccess) return rc;
        if ((rc = pathutil::joinPath(temp, uuid, path)) != kAppSuccess) return rc;
        name = uuid;
    } else if ((rc = pathutil::getFileName(name, path)) != kAppSuccess) {
        return rc;
    }
    setFolder(path, name);
    if (fPath.empty()) return kAppFailure;
    return pathutil::createDirectories(fPath);
}

int Workspace::createNew()
{
    int rc = prepareFolder(true);
    if (rc != kAppSuccess) return rc;
    const fs::path cache = fs::path(fPath) / kBookFolderName / kCacheFolderName;
    setCacheFolder(cache.string());
    if (fCacheFolder.empty()) return kAppFailure;
    if (pathutil::isDirectory(fCacheFolder) && (rc = pathutil::removeAll(fCacheFolder)) != kAppSuccess) return rc;
    if ((rc = pathutil::createDirectories(fCacheFolder)) != kAppSuccess) return rc;

    std::string manifestPath;
    if ((rc = pathutil::joinPath(fPath, std::string(kDefaultManifestName) + kManifestSuffix, manifestPath)) !=
        kAppSuccess)
        return rc;
    const std::string cachePath = std::string(kBookFolderName) + kStoredSeparator + kCacheFolderName;
    // Written at the first save.
    fManifest.reset(new ManifestHandler(manifestPath, true));
    if (fManifest->initialize(kBookFolderName, cachePath) != kAppSuccess) return kManifestUnusable;
    return openBook();
}

int Workspace::loadExisting()
{
    if (!fManifest || fManifest->initialize("", "") != kAppSuccess) return kManifestUnusable;
    std::string path, name;
    int rc = pathutil::getParentPath(path, fManifest->getPath());
    if (rc != kAppSuccess) return rc;
    if ((rc = pathutil::getFileName(name, path)) != kAppSuccess) return rc;
    setFolder(path, name);
    if ((rc = resolvePaths()) != kAppSuccess) return rc;
    if (fCacheFolder.empty()) return kAppFailure;
    if (!pathutil::isDirectory(fCacheFolder) && (rc = pathutil::createDirectories(fCacheFolder)) != kAppSuccess)
        return rc;
    return openBook();
}

int Workspace::resolvePaths()
{
    int rc = pathutil::verifyPath(fPath);
    if (rc != kAppSuccess) return rc;
    if (!pathutil::isDirectory(fPath)) return kProjectNotFolder;
    std::string bookFolder, cacheFolder, bookFile;
    if ((rc = fManifest->resolveFolders(fPath, bookFolder, cacheFolder)) != kAppSuccess) return rc;
    if ((rc = pathutil::joinPath(bookFolder, kBookFileName, bookFile)) != kAppSuccess) return rc;
    if (!pathutil::isRegularFile(bookFile)) return kAppNotRegularFile;
    setCacheFolder(cacheFolder);
    return kAppSuccess;
}

int Workspace::openBook(bool aFollow)
{
    std::string bookPath, bookFolder, cacheFolder;
    int rc = fManifest->getBookPath(bookPath);
    if (rc != kAppSuccess) return rc;
    if ((rc = fManifest->resolveFolders(fPath, bookFolder, cacheFolder)) != kAppSuccess) return rc;
    boost::shared_ptr<IBookStorage> storage;
    // An open book is copied into the new folder: its storage there gets no database of its
    // own first. One that follows its own database, renamed with its folder, takes the
    // storage of that file.
    const bool moving = fBook && fBook->isOpen();
    const int type = moving && !aFollow ? kStorageDatabaseCopyTarget : kStorageDatabase;
    if (!fBooks || fBooks->createStorage(fPath, storedToFileSystemPath(bookPath), type, storage) != kAppSuccess ||
        !storage)
        return kBookNotOpened;
    if (moving) {
        if (fBook->moveToStorage(storage) != kAppSuccess) return kAppFailure;
    } else {
        fBook.reset();
        rc = toAppErrorCode(fBooks->openDigitalBook(storage, fBook));
        if (rc != kAppSuccess) return rc;
    }
    return fBook ? kAppSuccess : kAppFailure;
}

int Workspace::save()
{
    if (!fValid || !fBook) return kAppFailure;
    int rc = toAppErrorCode(fBook->save(0));
    if (rc != kAppSuccess) return rc;
    if ((rc = fManifest->updateLastModifiedTime()) != kAppSuccess) return rc;
    return fManifest->save();
}

int Workspace::checkSaveAsTarget(const std::string &aFolder, bool aReplaceConfirmed) const
{
    // Links resolved: neither the project nor a folder that holds it may be replaced.
    boost::system::error_code ec;
    const fs::path project = fs::canonical(fPath, ec);
    if (ec) return kResolveFailed;
    const fs::path target = fs::weakly_canonical(fs::absolute(aFolder), ec);
    if (ec) return kResolveFailed;
    if (isAtOrBelow(target, project) || isAtOrBelow(project, target)) return kAppInvalidArgument;
    if (!pathutil::exists(aFolder) && !fs::is_symlink(aFolder, ec)) return kAppSuccess;
    if (!pathutil::isDirectory(aFolder)) return kAppInvalidArgument;
    fs::directory_iterator it(aFolder, ec);
    if (ec) return kAppInvalidArgument;
    if (it == fs::directory_iterator()) return kAppSuccess;
    if (!isToolProject(aFolder)) return kAppInvalidArgument;
    return aReplaceConfirmed ? kAppSuccess : kAppTargetExists;
}

int Workspace::saveAs(const std::string &aTarget, bool aReplaceConfirmed)
{
    const std::string oldFolder = fPath;
    if (!fValid) return kAppFailure;
    // "D/Biology/" names the folder Biology.
    std::string folder = aTarget;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string parent;
    int rc = pathutil::getParentPath(parent, folder);
    if (rc != kAppSuccess) return rc;
    if (pathutil::verifyPath(fPath) != kAppSuccess || pathutil::verifyPath(parent) != kAppSuccess)
        return kResolveFailed;
    bool same = false;
    if (pathutil::exists(folder) && pathutil::equivalent(folder, fPath, same) == kAppSuccess && same) return save();
    if ((rc = checkSaveAsTarget(folder, aReplaceConfirmed)) != kAppSuccess) return rc;
    std::string name, unique, staging;
    if ((rc = pathutil::getFileName(name, folder)) != kAppSuccess) return rc;
    if ((rc = pathutil::generateUniqueName(unique)) != kAppSuccess) return rc;
    if ((rc = pathutil::joinPath(parent, stagedName(name, unique), staging)) != kAppSuccess) return rc;
    // What a Save As cut short left beside the target; never the project itself.
    removeLeftovers(parent, fPath);

    // The old project's cache goes while the copy is written, which takes nothing from it;
    // on any return from here the future's end waits for it.
    std::future<void> oldCache = removeMeanwhile(fCacheFolder);
    // The project is written into a folder beside the target, which takes the target's name
    // only once book and manifest are on the disk: an interrupted Save As leaves no target
    // or a complete one.
    setFolder(staging, name);
    if ((rc = pathutil::createDirectories(staging)) != kAppSuccess) {
        abandonStaging(staging, folder);
        return rc;
    }
    // The copy holds everything a saved project's book has committed: it is written only
    // with unsaved changes (a new project's book always has them).
    if ((rc = moveTo(oldFolder)) == kAppSuccess && (fNew || !fBook->isSaved()))
        rc = toAppErrorCode(fBook->save(0));
    if (rc != kAppSuccess) {
        fManifest->discardSave();
        abandonStaging(staging, folder);
        return rc;
    }
    // The manifest moveTo wrote takes its name only after the book: that syncs the staged
    // folder (its own entries and the book folder's, made before it); the staged folder's
    // new name reaches the disk before the project counts as saved there.
    if ((rc = fManifest->commitSave()) != kAppSuccess || (rc = placeStaged(staging, folder)) != kAppSuccess) {
        abandonStaging(staging, folder);
        return rc;
    }
    if ((rc = pathutil::syncFolder(parent)) != kAppSuccess) return rc;
    // The paths and the open book follow the folder to its name.
    if ((rc = pointAt(folder)) != kAppSuccess || (rc = openBook(true)) != kAppSuccess) return rc;
    if (oldCache.valid()) oldCache.wait();
    if (fNew) pathutil::removeAll(oldFolder);
    setFlags(false, true);
    return kAppSuccess;
}

int Workspace::placeStaged(const std::string &aStaging, const std::string &aFolder)
{
    // A project there (its replacement confirmed) or an empty folder is moved aside under a
    // temporary name, which a later write removes should this one be cut short, and removed
    // once the new one has the name: the name never holds a project half removed.
    boost::system::error_code ec;
    std::string aside;
    if (pathutil::exists(aFolder) || fs::is_symlink(aFolder, ec)) {
        std::string parent, name, unique;
        int rc = pathutil::getParentPath(parent, aFolder);
        if (rc == kAppSuccess) rc = pathutil::getFileName(name, aFolder);
        if (rc == kAppSuccess) rc = pathutil::generateUniqueName(unique);
        if (rc == kAppSuccess) rc = pathutil::joinPath(parent, stagedName(name, unique), aside);
        if (rc == kAppSuccess) rc = pathutil::renamePath(aFolder, aside);
        if (rc != kAppSuccess) return rc;
    }
    const int rc = pathutil::renamePath(aStaging, aFolder);
    if (rc != kAppSuccess) {
        if (!aside.empty()) pathutil::renamePath(aside, aFolder);
        return rc;
    }
    if (!aside.empty()) pathutil::removeAll(aside);
    return kAppSuccess;
}

void Workspace::abandonStaging(const std::string &aStaging, const std::string &aFolder)
{
    // A book database there may be the open book's own, moved in before the failure: the
    // workspace stays there with it. Else the folder goes and the workspace names the
    // target, which was not made.
    std::string bookFolder, cacheFolder, bookFile;
    const bool holdsBook = fManifest && fManifest->resolveFolders(aStaging, bookFolder, cacheFolder) == kAppSuccess &&
                           pathutil::joinPath(bookFolder, kBookFileName, bookFile) == kAppSuccess &&
                           pathutil::isRegularFile(bookFile);
    if (holdsBook) return;
    pathutil::removeAll(aStaging);
    pointAt(aFolder);
}

int Workspace::pointAt(const std::string &aFolder)
{
    std::string manifestPath, bookFolder, cache;
    int rc = pathutil::joinPath(aFolder, fName + kManifestSuffix, manifestPath);
    if (rc != kAppSuccess) return rc;
    {
        std::lock_guard<std::mutex> lock(fFieldsMutex);
        fPath = aFolder;
        if (fManifest) fManifest->setPath(manifestPath);
    }
    if (!fManifest) return kAppFailure;
    if ((rc = fManifest->resolveFolders(aFolder, bookFolder, cache)) != kAppSuccess) return rc;
    setCacheFolder(cache);
    return kAppSuccess;
}

int Workspace::moveTo(const std::string &aOldFolder)
{
    int rc = relocateManifest(aOldFolder);
    if (rc != kAppSuccess) return rc;
    std::string bookFolder, cache;
    if ((rc = fManifest->resolveFolders(fPath, bookFolder, cache)) != kAppSuccess) return rc;
    setCacheFolder(cache);
    if (fCacheFolder.empty()) return kAppFailure;
    if (!pathutil::isDirectory(fCacheFolder) && (rc = pathutil::createDirectories(fCacheFolder)) != kAppSuccess)
        return rc;
    // The manifest's new text goes to the disk while the book is copied, beside the manifest.
    if ((rc = fManifest->updateLastModifiedTime()) != kAppSuccess) return rc;
    if ((rc = fManifest->prepareSave()) != kAppSuccess) return rc;
    return openBook();
}

int Workspace::relocateManifest(const std::string &aOldFolder)
{
    std::string newPath;
    int rc = pathutil::joinPath(fPath, fName + kManifestSuffix, newPath);
    if (rc != kAppSuccess) return rc;
    if (!fNew) {
        // A new project's manifest has never been written.
        std::string oldName, oldPath;
        if ((rc = pathutil::getFileName(oldName, fManifest->getPath())) != kAppSuccess) return rc;
        if ((rc = pathutil::joinPath(aOldFolder, oldName, oldPath)) != kAppSuccess) return rc;
        // Replaced by the synced manifest write that ends the save.
        if ((rc = pathutil::copyFileUnsynced(oldPath, newPath)) != kAppSuccess) return rc;
        if (!pathutil::isRegularFile(newPath)) return kAppFailure;
    }
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    fManifest->setPath(newPath);
    return kAppSuccess;
}

int Workspace::exportPackage(const std::string &aPackagePath)
{
    if (!fValid || aPackagePath.empty()) return kAppInvalidArgument;
    std::string parent;
    int rc = pathutil::getParentPath(parent, aPackagePath);
    if (rc != kAppSuccess) return rc;
    if ((rc = pathutil::verifyPath(fPath)) != kAppSuccess) return rc;
    // A package folder that is missing or unusable: no usable target.
    if (pathutil::verifyPath(parent) != kAppSuccess) return kAppInvalidArgument;
    // The size limit is checked before the package takes its name.
    return tomecore::exportPackage(fPath, fCacheFolder, fManifest, aPackagePath);
}

bool Workspace::getCacheFolder(std::string &aFolder) const
{
    std::lock_guard<std::mutex> lock(fFieldsMutex);
    if (!fValid) return false;
    aFolder = fCacheFolder;
    return true;
}

bool Workspace::createCacheFile(std::string &aPath, std::string &aName)
{
    // A plain name: nothing is made outside the cache folder.
    if (aName.find('/') != std::string::npos || aName.find('\0') != std::string::npos || aName == "." ||
        aName == "..")
        return false;
    std::string folder;
    return getCacheFolder(folder) && pathutil::createUniqueFile(aName, aPath, folder) == kAppSuccess;
}

bool Workspace::clearCache()
{
    std::string folder;
    return getCacheFolder(folder) && pathutil::removeAll(folder) == kAppSuccess &&
           pathutil::createDirectories(folder) == kAppSuccess;
}

int Workspace::checkPathLength(const std::string &aFolder) const
{
    std::string name;
    if (pathutil::getFileName(name, aFolder) != kAppSuccess) return kAppFailure;
    const size_t manifestName = pathLength(name) + pathLength(kManifestSuffix);
    const size_t longest = pathLength(aFolder) + 1 + std::max(manifestName, kLongestInnerName);
    return longest > kMaxProjectPath ? kPathTooLong : kAppSuccess;
}

}  // namespace tomecore
