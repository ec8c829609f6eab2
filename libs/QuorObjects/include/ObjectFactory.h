// The factory of a book's objects. It makes no kind of object yet.
#ifndef QUORSDK_OBJECTFACTORY_H
#define QUORSDK_OBJECTFACTORY_H

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API IObjectFactory {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IObjectFactory() {}
};

class QUORSDK_API ObjectFactory : public IObjectFactory {
public:
    // The book is not owned.
    explicit ObjectFactory(IDigitalBook *book) : m_book(book) {}
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
};

}  // namespace quorsdk

#endif
