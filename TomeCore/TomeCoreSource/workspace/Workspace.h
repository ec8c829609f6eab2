// The workspace of one project folder (IWorkspace.h). A new project lives in a folder
// named by a random UUID below the system's temporary folder until its first save-as;
// that folder is removed after the project moved out, and left alone when the workspace
// goes without being saved. A save-as writes the project into "<name>.tmp-<uuid>" beside
// its target and renames that into place once complete. The workspace owns its manifest
// handler and shares the book.
#ifndef TOMECORE_WORKSPACE_H
#define TOMECORE_WORKSPACE_H

#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

#include "IWorkspace.h"

namespace tomecore {

class ManifestHandler;

class Workspace : public IWorkspace {
public:
    // A new project.
    explicit Workspace(const boost::shared_ptr<IBookFactory> &aBooks);
    // The project of an existing manifest file.
    Workspace(const std::string &aManifestPath, const boost::shared_ptr<IBookFactory> &aBooks);
    ~Workspace() override;

    // createNew or loadExisting; the workspace is valid after 0.
    int initialize();

    std::string getPath() const override;
    std::string getManifestPath() const override;
    std::string getName() const override;
    void setBook(const boost::shared_ptr<IWorkspaceBook> &aBook) override { fBook = aBook; }
    boost::shared_ptr<IWorkspaceBook> getBook() const override { return fBook; }
    bool isNew() const override;
    bool isValid() const override;
    int save() override;
    using IWorkspace::saveAs;
    int saveAs(const std::string &aTarget, bool aReplaceConfirmed) override;
    int exportPackage(const std::string &aPackagePath) override;
    bool getCacheFolder(std::string &aFolder) const override;
    bool createCacheFile(std::string &aPath, std::string &aName) override;
    bool clearCache() override;
    int checkPathLength(const std::string &aFolder) const override;

protected:
    int prepareFolder(bool aTemporary);
    int createNew();
    int loadExisting();
    int resolvePaths();
    // aFollow: the open book's database was renamed with the project folder; the book goes
    // on with the file under its new name.
    int openBook(bool aFollow = false);
    int moveTo(const std::string &aOldFolder);
    // The staged project takes the target's name; what was there is moved aside first and
    // removed after.
    int placeStaged(const std::string &aStaging, const std::string &aFolder);
    // After a failed Save As: the staged folder is removed unless the open book may be in it.
    void abandonStaging(const std::string &aStaging, const std::string &aFolder);
    // The project folder, the manifest's path and the cache folder name aFolder.
    int pointAt(const std::string &aFolder);
    int relocateManifest(const std::string &aOldFolder);
    // 0 when aFolder may become the project folder; 16 or 2 as saveAs answers.
    int checkSaveAsTarget(const std::string &aFolder, bool aReplaceConfirmed) const;
    // The writers of the fields below that other threads read.
    void setFolder(const std::string &aPath, const std::string &aName);
    void setCacheFolder(const std::string &aFolder);
    void setFlags(bool aNew, bool aValid);

    boost::shared_ptr<IWorkspaceBook> fBook;
    boost::shared_ptr<ManifestHandler> fManifest;
    std::string fPath;
    std::string fName;
    std::string fCacheFolder;
    bool fNew;
    bool fValid;
    boost::shared_ptr<IBookFactory> fBooks;
    // Guards the folder, name, cache folder, flags and the manifest's path.
    mutable std::mutex fFieldsMutex;
};

}  // namespace tomecore

#endif
