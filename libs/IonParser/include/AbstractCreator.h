// The base of the creators, which read one entity stream with a stream parser and a tree
// of handlers into an object.
#ifndef QUORSDK_ABSTRACTCREATOR_H
#define QUORSDK_ABSTRACTCREATOR_H

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class IDigitalBook;
class ISymbolTable;
class IStringTable;

class QUORSDK_API AbstractCreator {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Keeps the book and takes its symbol and string tables; all three null without a book.
    explicit AbstractCreator(IDigitalBook *book = nullptr);
    virtual ~AbstractCreator();

    IDigitalBook *getBook() const { return m_book; }
    ISymbolTable *getSymbolTable() const { return m_symbolTable; }
    IStringTable *getStringTable() const { return m_stringTable; }

protected:
    IDigitalBook *m_book;
    ISymbolTable *m_symbolTable;
    IStringTable *m_stringTable;
};

}  // namespace quorsdk

#endif
