// The open book project: its folder with the manifest, the book database and the cache,
// and the open book. One per open book. Operations return application codes (0 success)
// unless said otherwise. One thread at a time changes the project (the UI thread, or a
// worker while the UI waits); its folder, name, manifest path, cache folder and flags may
// be read from any thread meanwhile, as copies.
#ifndef TOMECORE_IWORKSPACE_H
#define TOMECORE_IWORKSPACE_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "WorkspaceBook.h"

namespace tomecore {

class IWorkspace {
public:
    virtual ~IWorkspace() {}
    virtual std::string getPath() const = 0;
    // Empty before a manifest handler exists.
    virtual std::string getManifestPath() const = 0;
    virtual std::string getName() const = 0;
    virtual void setBook(const boost::shared_ptr<IWorkspaceBook> &aBook) = 0;
    virtual boost::shared_ptr<IWorkspaceBook> getBook() const = 0;
    virtual bool isNew() const = 0;
    virtual bool isValid() const = 0;
    virtual int save() = 0;
    // Moves the project to aFolder (the project folder itself). An existing folder that
    // is not empty is replaced only when it holds a project of this tool and
    // aReplaceConfirmed is true: without it the answer is 16 (kAppTargetExists) and
    // nothing changes, so the caller can ask the author and call again. A folder that is
    // not empty and not such a project, a file, or a folder that holds the project or
    // lies inside it is refused with 2. The project is written beside aFolder and takes its
    // name only when complete: a failed or interrupted Save As leaves no project at aFolder
    // or a complete one.
    virtual int saveAs(const std::string &aFolder, bool aReplaceConfirmed) = 0;
    int saveAs(const std::string &aFolder) { return saveAs(aFolder, false); }
    virtual int exportPackage(const std::string &aPackagePath) = 0;
    virtual bool getCacheFolder(std::string &aFolder) const = 0;
    // An empty file in the cache folder named aName, or a unique name with its extension
    // when that is taken; aName then holds the name used. A name with a separator, "." or
    // ".." is refused.
    virtual bool createCacheFile(std::string &aPath, std::string &aName) = 0;
    virtual bool clearCache() = 0;
    // 0 when every path of a project in aFolder stays within the platform's limit; 26
    // when not; 1 when the folder has no name.
    virtual int checkPathLength(const std::string &aFolder) const = 0;
};

// A new project in a fresh folder below the system's temporary folder, or the project
// of a manifest file. aWorkspace holds the workspace even when the answer is not 0.
int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const boost::shared_ptr<IBookFactory> &aBooks);
int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aManifestPath,
                    const boost::shared_ptr<IBookFactory> &aBooks);

}  // namespace tomecore

#endif
