/*
 * Keeps a project's manifest as a property document with the members metadata, tool_data and
 * content_hash. initialize has to succeed before anything can be saved: it loads the file, or
 * builds the defaults and enters the two folder paths. Changes then stay in memory until save, or
 * until prepareSave followed by commitSave; discardSave gives up a prepared file. resolveFolders
 * turns the stored paths into folders of the project and refuses those that lead elsewhere.
 */
#include "ManifestHandler.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <boost/filesystem.hpp>

#include "AppResult.h"
#include "Logger.h"
#include "PathUtil.h"
#include "ProjectNames.h"

namespace fs = boost::filesystem;
using namespace tomeutils;

namespace tomecore {

namespace {

// Tells stored paths that cannot be used apart from an empty project folder, which gives
// kAppInvalidArgument.
const int kManifestUnusable = 14;

const char *const kMetadata = "metadata";
const char *const kToolData = "tool_data";
const char *const kContentHash = "content_hash";
const char *const kBookPathKey = "book_path";
const char *const kCachePathKey = "cache_path";
const char *const kLastModifiedKey = "last_modified_time";

// The stored path as components below the project, "." dropped; false when it is empty,
// absolute or climbs with "..".
bool relativeInside(const std::string &aStored, fs::path &aRelative)
{
    // Converted before the checks, so that a ".." between stored separators is seen as a component
    // of its own.
    const std::string path = storedToFileSystemPath(aStored);
    // A NUL would end the path early at the system: "x\0" would name the project itself.
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    const fs::path p(path);
    // Also catches a root name, such as a drive, on systems that have them.
    if (p.has_root_path()) return false;
    aRelative.clear();
    for (const fs::path &part : p) {
        // Refused wherever it stands, even in "a/../b", which would stay inside: with links in the
        // path, dropping the pair could name another folder.
        if (part == "..") return false;
        // A trailing separator can show up as an empty or a "." part, depending on the Boost
        // version.
        if (part.empty() || part == ".") continue;
        aRelative /= part;
    }
    // A path of nothing but "." ends up empty and is refused, as it would name the project itself.
    return !aRelative.empty();
}

// Whether aPath lies below aFolder (strictly when aStrict), component by component.
bool isBelow(const fs::path &aPath, const fs::path &aFolder, bool aStrict)
{
    // Comparing whole components keeps "/p/book2" from counting as below "/p/book", which a
    // comparison of string prefixes would accept.
    auto p = aPath.begin();
    for (auto f = aFolder.begin(); f != aFolder.end(); ++f, ++p) {
        if (p == aPath.end() || *p != *f) return false;
    }
    // When p has reached its end too, the paths are equal, which passes only if aStrict is false.
    return !aStrict || p != aPath.end();
}

}  // namespace

int getCurrentTimeString(std::string &aOut)
{
    // Fixed English names keep the text independent of the locale; tm_mon counts from 0, so 2
    // gives "Mar".
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local;
    // The month is checked because it indexes kMonths. On failure aOut keeps its value.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local) || local.tm_mon < 0 || local.tm_mon > 11) {
        logError("Error occured while retrieving current time");
        return kAppFailure;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d:%02d", local.tm_year + 1900, kMonths[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    aOut = text;
    return kAppSuccess;
}

std::string storedToFileSystemPath(const std::string &aStored)
{
    std::string out = aStored;
    std::replace(out.begin(), out.end(), kStoredSeparator, '/');
    return out;
}

std::string fileSystemToStoredPath(const std::string &aPath)
{
    std::string out = aPath;
    std::replace(out.begin(), out.end(), '/', kStoredSeparator);
    return out;
}

ManifestHandler::ManifestHandler(const std::string &aPath, bool aNew) : fLoaded(false), fNew(aNew)
{
    setPath(aPath);
}

void ManifestHandler::setPath(const std::string &aPath)
{
    // The constructor cannot return an error, so a path that fails to convert is left empty and
    // initialize reports it.
    if (pathutil::toNativeString(aPath, fPath) != kAppSuccess) fPath.clear();
}

int ManifestHandler::initialize(const std::string &aBookPath, const std::string &aCachePath)
{
    if (fPath.empty()) return kAppFailure;
    boost::shared_ptr<IProperties> document;
    int rc = createProperties(document);
    if (rc != kAppSuccess) return rc;
    if (!fNew) {
        rc = document->loadFromFile(fPath);
        if (rc != kAppSuccess) return rc;
        // Replaced only after a successful load, so a failed one leaves the earlier document in
        // place.
        fDocument = document;
        fLoaded = true;
        return kAppSuccess;
    }
    // Only a new manifest needs the two paths; when a file is loaded they are ignored.
    if (aBookPath.empty() || aCachePath.empty()) return kAppFailure;
    // Set before it is filled, because createDefaults and the setters work on fDocument; if one of
    // them fails it is dropped again.
    fDocument = document;
    // The defaults come first: the setters need the metadata and tool_data members to exist.
    // setCachePath then replaces the default cache path.
    if ((rc = createDefaults()) != kAppSuccess || (rc = setBookPath(aBookPath)) != kAppSuccess ||
        (rc = setCachePath(aCachePath)) != kAppSuccess) {
        fDocument.reset();
        return rc;
    }
    // From now on initialize loads from the file, so a new manifest has to be saved before it is
    // initialized again.
    fNew = false;
    fLoaded = true;
    return kAppSuccess;
}

int ManifestHandler::createDefaults()
{
    if (!fDocument) return kAppFailure;
    boost::shared_ptr<IProperties> metadata, toolData, contentHash;
    createProperties(metadata);
    createProperties(toolData);
    createProperties(contentHash);
    int rc;
    // Each member is filled before it goes into the document: values are copied when set, so later
    // changes to metadata would not arrive there.
    if ((rc = metadata->setString("format", kBookFormatName)) != kAppSuccess ||
        (rc = metadata->setString("platform", "win")) != kAppSuccess ||
        (rc = metadata->setString("tool_name", kToolName)) != kAppSuccess ||
        (rc = metadata->setString("tool_version", kToolVersion)) != kAppSuccess ||
        (rc = fDocument->setProperties(kMetadata, metadata)) != kAppSuccess)
        return rc;
    // One reading of the clock serves both times, so a new manifest has equal creation and
    // modification times.
    std::string now;
    if ((rc = getCurrentTimeString(now)) != kAppSuccess) return rc;
    const std::string cachePath = std::string(kBookFolderName) + kStoredSeparator + kCacheFolderName;
    if ((rc = toolData->setString("created_on", now)) != kAppSuccess ||
        (rc = toolData->setString(kLastModifiedKey, now)) != kAppSuccess ||
        (rc = toolData->setString(kCachePathKey, cachePath)) != kAppSuccess ||
        (rc = fDocument->setProperties(kToolData, toolData)) != kAppSuccess)
        return rc;
    // An empty store is written as null.
    return fDocument->setProperties(kContentHash, contentHash);
}

int ManifestHandler::getValue(const char *aMember, const char *aKey, std::string &aOut)
{
    if (!fDocument) return kAppFailure;
    boost::shared_ptr<IProperties> member;
    // A manifest without this member gives the store's error code, and aOut is not touched here.
    const int rc = fDocument->getProperties(aMember, member);
    if (rc != kAppSuccess) return rc;
    return member->getString(aKey, aOut);
}

int ManifestHandler::setValue(const char *aMember, const char *aKey, const std::string &aValue)
{
    if (!fDocument) return kAppFailure;
    boost::shared_ptr<IProperties> member;
    const int rc = fDocument->getProperties(aMember, member);
    if (rc != kAppSuccess) return rc;
    // Written straight into the member obtained from the document, with no setProperties
    // afterwards. A missing member is an error and is not created.
    return member->setString(aKey, aValue);
}

int ManifestHandler::getBookPath(std::string &aOut) { return getValue(kMetadata, kBookPathKey, aOut); }
int ManifestHandler::getCachePath(std::string &aOut) { return getValue(kToolData, kCachePathKey, aOut); }
int ManifestHandler::setBookPath(const std::string &aPath) { return setValue(kMetadata, kBookPathKey, aPath); }
int ManifestHandler::setCachePath(const std::string &aPath) { return setValue(kToolData, kCachePathKey, aPath); }

int ManifestHandler::updateLastModifiedTime()
{
    std::string now;
    if (getCurrentTimeString(now) != kAppSuccess) return kAppFailure;
    // Changes the document in memory only; the file keeps its old time until the next save.
    return setValue(kToolData, kLastModifiedKey, now);
}

int ManifestHandler::setContentHash(const boost::shared_ptr<IProperties> &aDigests)
{
    if (!fDocument) return kAppFailure;
    // Replaces the whole member, so digests from an earlier call are not merged in.
    return fDocument->setProperties(kContentHash, aDigests);
}

int ManifestHandler::save()
{
    // fLoaded is set only at the end of a successful initialize, so a half-built manifest never
    // reaches the file.
    if (!fLoaded || !fDocument) return kAppFailure;
    return fDocument->saveToFile(fPath);
}

int ManifestHandler::prepareSave()
{
    if (!fLoaded || !fDocument) return kAppFailure;
    return fDocument->prepareFile(fPath);
}

int ManifestHandler::commitSave()
{
    if (!fLoaded || !fDocument) return kAppFailure;
    // Takes no path: it completes what prepareSave began for fPath, so that call has to come
    // first.
    return fDocument->commitFile();
}

void ManifestHandler::discardSave()
{
    // Without a document it does nothing, so clean-up code may call it even after a failed
    // initialize.
    if (fDocument) fDocument->discardFile();
}

int ManifestHandler::saveCopyWithContentHash(const boost::shared_ptr<IProperties> &aDigests,
                                             const std::string &aPath) const
{
    if (!fLoaded || !fDocument) return kAppFailure;
    // A store's value is copied when it is set: the copy is changed, not the document.
    boost::shared_ptr<IProperties> holder, copy;
    int rc = createProperties(holder);
    if (rc != kAppSuccess) return rc;
    if ((rc = holder->setProperties("document", fDocument)) != kAppSuccess) return rc;
    if ((rc = holder->getProperties("document", copy)) != kAppSuccess) return rc;
    if ((rc = copy->setProperties(kContentHash, aDigests)) != kAppSuccess) return rc;
    // aPath is used as given, without the conversion that setPath applies to the manifest's own
    // path.
    return copy->saveToFile(aPath);
}

int ManifestHandler::resolveFolders(const std::string &aProjectFolder, std::string &aBookFolder,
                                    std::string &aCacheFolder)
{
    std::string bookPath, cachePath;
    int rc = getBookPath(bookPath);
    if (rc != kAppSuccess) return rc;
    if ((rc = getCachePath(cachePath)) != kAppSuccess) return rc;
    if (aProjectFolder.empty()) return kAppInvalidArgument;

    fs::path bookRelative, cacheRelative;
    // This check looks at the text alone; links can only be judged on the disk, which the steps
    // below do.
    if (!relativeInside(bookPath, bookRelative) || !relativeInside(cachePath, cacheRelative)) return kManifestUnusable;
    // Links are resolved before the folders are compared, so none can lead outside.
    boost::system::error_code ec;
    const fs::path project(aProjectFolder);
    // canonical fails for a path that does not exist, so the project folder must be there already.
    const fs::path root = fs::canonical(project, ec);
    if (ec) return kManifestUnusable;
    // The weak form accepts missing trailing parts, so the book and cache folders need not exist
    // yet.
    const fs::path book = fs::weakly_canonical(root / bookRelative, ec);
    if (ec) return kManifestUnusable;
    const fs::path cache = fs::weakly_canonical(root / cacheRelative, ec);
    if (ec) return kManifestUnusable;
    // The cache may lie in the book folder, but not the other way round: book "b" with cache "b/c"
    // passes, while book "b/c" with cache "b", or the same folder for both, is refused.
    if (!isBelow(book, root, true) || !isBelow(cache, root, true) || isBelow(book, cache, false))
        return kManifestUnusable;
    // Built on the project folder as the caller spelled it, not on the resolved root; the outputs
    // are set only once all checks have passed.
    aBookFolder = (project / bookRelative).string();
    aCacheFolder = (project / cacheRelative).string();
    return kAppSuccess;
}

}  // namespace tomecore
