// What the workspace needs of the authoring model: a factory that makes the book database
// storage of a book folder and opens a book over it, and of the open book only whether it
// is open, saving it, and moving it into another storage. Codes are the authoring model's
// (0 success; see toAppErrorCode).
#ifndef TOMECORE_WORKSPACEBOOK_H
#define TOMECORE_WORKSPACEBOOK_H

#include <string>

#include <boost/shared_ptr.hpp>

namespace tomecore {

// A book database storage; only the factory and the book look inside.
class IBookStorage {
public:
    virtual ~IBookStorage() {}
};

class IWorkspaceBook {
public:
    virtual ~IWorkspaceBook() {}
    // True while the book holds its document and its storages.
    virtual bool isOpen() = 0;
    // Commits the book to its storage.
    virtual int save(int aFlags) = 0;
    // Carries the open book's content into the storage and goes on working on it.
    virtual int moveToStorage(const boost::shared_ptr<IBookStorage> &aStorage) = 0;
    // True when nothing changed since the book was opened or last saved. A book that
    // cannot tell counts as changed.
    virtual bool isSaved() { return false; }
};

class IBookFactory {
public:
    virtual ~IBookFactory() {}
    // Type 1: the database storage of the book folder aFolder/aName (created when
    // missing, its database file "book.ovlb"). Type 2: the same storage without making its
    // database, only for moveToStorage, which copies the book's database there.
    virtual int createStorage(const std::string &aFolder, const std::string &aName, int aType,
                              boost::shared_ptr<IBookStorage> &aStorage) = 0;
    virtual int openDigitalBook(const boost::shared_ptr<IBookStorage> &aStorage,
                                boost::shared_ptr<IWorkspaceBook> &aBook) = 0;
};

}  // namespace tomecore

#endif
