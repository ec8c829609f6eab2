// The registry of a book's changed objects, for a book kept in a fragment database. It
// holds no object yet: every object counts as clean.
#ifndef QUORSDK_OBJECTMANAGER_H
#define QUORSDK_OBJECTMANAGER_H

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API ObjectManager {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The book is not owned.
    explicit ObjectManager(IDigitalBook *book) : m_book(book) {}
    virtual ~ObjectManager() {}

    // Drops the registered objects that the mode selects; 0.
    virtual int purge(int mode) { (void)mode; return 0; }
    // Reads every registered object's id.
    virtual void dumpObjects() {}
    // Every registered object is clean.
    virtual bool checkAllObjects() { return true; }
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
};

}  // namespace quorsdk

#endif
