// The project's book as the authoring model's book: the factory the workspace opens its
// book database with, and the open book it keeps. The conversion reaches the authoring
// book of a project through getDigitalBook.
//
// The authoring model's section operations hold a plain pointer to their book: whoever
// releases or reopens the book (closing a project, moving its storage) must clear the
// application's action processor first, so that no undo or redo reaches a freed book.
#ifndef TOMECORE_SILQWORKSPACEBOOK_H
#define TOMECORE_SILQWORKSPACEBOOK_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "IWorkspace.h"
#include "SilqInterfaces.h"

namespace tomecore {

class SilqBookStorage : public IBookStorage {
public:
    explicit SilqBookStorage(const quorsdk::SharedPtr<quorsdk::IDBStorage> &aStorage) : fStorage(aStorage) {}
    const quorsdk::SharedPtr<quorsdk::IDBStorage> &getStorage() const { return fStorage; }

private:
    quorsdk::SharedPtr<quorsdk::IDBStorage> fStorage;
};

class SilqWorkspaceBook : public IWorkspaceBook {
public:
    explicit SilqWorkspaceBook(const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook) : fBook(aBook) {}
    bool isOpen() override;
    int save(int aFlags) override;
    // A storage not made by SilqBookFactory is refused (kError_Book).
    int moveToStorage(const boost::shared_ptr<IBookStorage> &aStorage) override;
    // No object of the document book waits to be written.
    bool isSaved() override;
    const quorsdk::SharedPtr<silq::ISilqDigitalBook> &getDigitalBook() const { return fBook; }

private:
    quorsdk::SharedPtr<silq::ISilqDigitalBook> fBook;
};

class SilqBookFactory : public IBookFactory {
public:
    int createStorage(const std::string &aFolder, const std::string &aName, int aType,
                      boost::shared_ptr<IBookStorage> &aStorage) override;
    int openDigitalBook(const boost::shared_ptr<IBookStorage> &aStorage,
                        boost::shared_ptr<IWorkspaceBook> &aBook) override;
};

// The authoring book of the project; empty without a project, an open book, or when the
// project's book is not one of the authoring model.
quorsdk::SharedPtr<silq::ISilqDigitalBook> getDigitalBook(const boost::shared_ptr<IWorkspace> &aWorkspace);

// createWorkspace with the authoring model's books: a new project, or the project of a
// manifest file. aWorkspace holds the workspace even when the answer is not 0.
int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace);
int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aManifestPath);

}  // namespace tomecore

#endif
