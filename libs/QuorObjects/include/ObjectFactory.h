// The factory of a book's objects. It makes ids for new objects; it makes no kind of
// object yet.
#ifndef QUORSDK_OBJECTFACTORY_H
#define QUORSDK_OBJECTFACTORY_H

#include <boost/thread/shared_mutex.hpp>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

class IDigitalBook;
class IUlxId;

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
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
    boost::shared_mutex m_lock;
};

}  // namespace quorsdk

#endif
