// An opened book: the operations the SDK base asks of it.
#ifndef QUORSDK_IDIGITALBOOK_H
#define QUORSDK_IDIGITALBOOK_H

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

class IBookContent;
class IBookStorage;
class ISymbolTable;
class IStringTable;

class QUORSDK_API IDigitalBook {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Inline, as the other members: the property lists use this interface without linking
    // its library.
    virtual ~IDigitalBook() {}
    // 0 with the book's storage; 1 with out untouched when the book has none.
    virtual int getBookStorage(SharedPtr<IBookStorage> &out) = 0;
    // 0 with the shared content (loaded on first use); 18 when it cannot be loaded. Out is
    // empty when there is none.
    virtual int getBookContent(SharedPtr<IBookContent> &out) = 0;
    // The book's symbol table, owned by the book.
    virtual ISymbolTable *getSymbolTable() = 0;
    // The book's string table, owned by the book.
    virtual IStringTable *getStringTable() = 0;
};

}  // namespace quorsdk

#endif
