// The factory of a book's objects: ids for new objects, and auxiliary data.
#ifndef QUORSDK_OBJECTFACTORY_H
#define QUORSDK_OBJECTFACTORY_H

#include <boost/thread/shared_mutex.hpp>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IUlxId;
class AuxiliaryData;
class IResource;

class QUORSDK_API IObjectFactory {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IObjectFactory() {}
    // 0 with a new id, named by a fresh 22-character symbol of the book.
    virtual int generateId(SharedPtr<IUlxId> &out) = 0;
};

class QUORSDK_API ObjectFactory : public IObjectFactory {
public:
    // The book is not owned.
    explicit ObjectFactory(IDigitalBook *book) : m_book(book) {}
    int generateId(SharedPtr<IUlxId> &out) override;
    // A new resource with a fresh id as its resource_name and an empty property list; 0.
    int createResource(SharedPtr<IResource> &out);
    // New auxiliary data of the owner with the given id: 0, or 1 (out untouched) for id 0.
    int createAuxiliaryDataWithId(SymbolID auxiliaryId, SymbolID ownerId, SharedPtr<AuxiliaryData> &out);
    // The same with a fresh id, or with the owner's name followed by "-ad".
    int createAuxiliaryDataFor(SymbolID ownerId, SharedPtr<AuxiliaryData> &out, bool newId);
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
    boost::shared_mutex m_lock;
};

}  // namespace quorsdk

#endif
