/*
 * Forwards the workspace's calls on its book to the authoring model, and answers kError_Book where
 * the book or a usable storage is absent instead of calling through a null pointer.
 * SilqBookFactory makes a storage and later opens a book on it, wrapping each result for the
 * workspace. The createWorkspace overloads hand such a factory to the general ones, and
 * getDigitalBook goes the other way, from a workspace back to the wrapped book.
 */
#include "SilqWorkspaceBook.h"

#include "IDigitalBook.h"

namespace tomecore {

bool SilqWorkspaceBook::isOpen() { return fBook && fBook->getBook(); }

bool SilqWorkspaceBook::isSaved()
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = fBook ? fBook->getBook() : quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    return book && book->isClean();
}

int SilqWorkspaceBook::save(int aFlags) { return fBook ? fBook->save(aFlags) : silq::kError_Book; }

int SilqWorkspaceBook::moveToStorage(const boost::shared_ptr<IBookStorage> &aStorage)
{
    // The cast gives null both for an empty aStorage and for a storage of another class, so one
    // test covers the two.
    const SilqBookStorage *storage = dynamic_cast<const SilqBookStorage *>(aStorage.get());
    if (!fBook || !storage || !storage->getStorage()) return silq::kError_Book;
    return fBook->moveToStorage(storage->getStorage());
}

int SilqBookFactory::createStorage(const std::string &aFolder, const std::string &aName, int aType,
                                   boost::shared_ptr<IBookStorage> &aStorage)
{
    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    const silq::Error rc = silq::ISilqObjectFactory::createStorage(
        aFolder.c_str(), aName.c_str(), static_cast<silq::ISilqObjectFactory::StorageType>(aType), storage);
    // On failure aStorage keeps what the caller had in it, whereas openDigitalBook empties aBook.
    if (rc != silq::kError_Success) return rc;
    aStorage.reset(new SilqBookStorage(storage));
    return silq::kError_Success;
}

int SilqBookFactory::openDigitalBook(const boost::shared_ptr<IBookStorage> &aStorage,
                                     boost::shared_ptr<IWorkspaceBook> &aBook)
{
    const SilqBookStorage *storage = dynamic_cast<const SilqBookStorage *>(aStorage.get());
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    // An unsuitable storage is passed on as an empty pointer, so the authoring model chooses the
    // error code that is answered.
    const silq::Error rc =
        silq::openDigitalBook(storage ? storage->getStorage() : quorsdk::SharedPtr<quorsdk::IDBStorage>(), book);
    if (rc != silq::kError_Success) {
        aBook.reset();
        return rc;
    }
    aBook.reset(new SilqWorkspaceBook(book));
    return silq::kError_Success;
}

quorsdk::SharedPtr<silq::ISilqDigitalBook> getDigitalBook(const boost::shared_ptr<IWorkspace> &aWorkspace)
{
    if (!aWorkspace) return quorsdk::SharedPtr<silq::ISilqDigitalBook>();
    const SilqWorkspaceBook *book = dynamic_cast<const SilqWorkspaceBook *>(aWorkspace->getBook().get());
    return book ? book->getDigitalBook() : quorsdk::SharedPtr<silq::ISilqDigitalBook>();
}

int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace)
{
    return createWorkspace(aWorkspace, boost::shared_ptr<IBookFactory>(new SilqBookFactory()));
}

int createWorkspace(boost::shared_ptr<IWorkspace> &aWorkspace, const std::string &aManifestPath)
{
    return createWorkspace(aWorkspace, aManifestPath, boost::shared_ptr<IBookFactory>(new SilqBookFactory()));
}

}  // namespace tomecore
