// The project manifest: a JSON file in the project folder that names the book folder and
// the cache folder (relative, stored with backslashes), the tool that made the project,
// its creation and last save times, and after packaging the MD5 digest of every packaged
// file. The handler keeps the whole document in memory and writes it only on save; the
// file is replaced whole (written beside it, then renamed over it). Members it does not
// know are kept. One thread at a time; the workspace owns the handler.
//
// Results are application codes: 0; 1 empty path, not loaded, or a time that cannot be
// had; 2 nothing to save; 4 a missing member or key; 13 a member or key of another kind;
// 14 a stored folder that is not strictly inside the project; the file codes of the
// property store (17 not a file, 10 or 11 unreadable, 12 not JSON).
#ifndef TOMECORE_MANIFESTHANDLER_H
#define TOMECORE_MANIFESTHANDLER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "IProperties.h"

namespace tomecore {

// Local time to the second, as in "2014-Oct-05 09:07:03". 1 (and an ERROR line) when the
// clock cannot be converted.
int getCurrentTimeString(std::string &aOut);

// A stored relative path with the system's separator, and the other way round.
std::string storedToFileSystemPath(const std::string &aStored);
std::string fileSystemToStoredPath(const std::string &aPath);

class ManifestHandler {
public:
    // No file access; aNew marks a project whose manifest does not exist yet.
    ManifestHandler(const std::string &aPath, bool aNew);

    // An existing project: reads the file (both arguments unused). A new one: builds the
    // default document with the two relative paths, which must not be empty; nothing is
    // written.
    int initialize(const std::string &aBookPath, const std::string &aCachePath);
    int createDefaults();

    int getBookPath(std::string &aOut);
    int getCachePath(std::string &aOut);
    int setBookPath(const std::string &aPath);
    int setCachePath(const std::string &aPath);
    int updateLastModifiedTime();
    // Replaces content_hash with a copy of the digests (entry name -> hex digest).
    int setContentHash(const boost::shared_ptr<tomeutils::IProperties> &aDigests);
    int save();
    // save in two halves: prepareSave writes the document as it is now beside the manifest
    // and gets it on the disk meanwhile; commitSave gives it the manifest's name (the document
    // changed since is written again whole); discardSave removes it instead.
    int prepareSave();
    int commitSave();
    void discardSave();
    // Writes the document as save would after setContentHash, but to another file; the
    // handler and its own file stay as they are.
    int saveCopyWithContentHash(const boost::shared_ptr<tomeutils::IProperties> &aDigests,
                                const std::string &aPath) const;

    // The book and cache folders below aProjectFolder. Each stored path must be relative,
    // without "..", name something strictly inside the project once links are resolved,
    // and the cache folder must neither be the book folder nor hold it; otherwise 14.
    int resolveFolders(const std::string &aProjectFolder, std::string &aBookFolder, std::string &aCacheFolder);

    const std::string &getPath() const { return fPath; }
    void setPath(const std::string &aPath);
    bool isLoaded() const { return fLoaded; }
    // The document itself (null until initialised).
    const boost::shared_ptr<tomeutils::IProperties> &getDocument() const { return fDocument; }

private:
    int getValue(const char *aMember, const char *aKey, std::string &aOut);
    int setValue(const char *aMember, const char *aKey, const std::string &aValue);

    boost::shared_ptr<tomeutils::IProperties> fDocument;
    std::string fPath;
    bool fLoaded;
    bool fNew;
};

}  // namespace tomecore

#endif
