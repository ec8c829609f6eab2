// Object ids: a symbol of the owning book's symbol table, whose name is the id's text.
#ifndef QUORSDK_ULXID_H
#define QUORSDK_ULXID_H

#include <string>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API IUlxId {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The symbol's name; empty for id 0 or an unknown symbol.
    virtual std::string toString() const = 0;
    // 0 with the symbol id.
    virtual int getValue(SymbolID &out) const = 0;
    virtual ~IUlxId() {}
};

class QUORSDK_API UlxIdBase : public IUlxId {
public:
    // The book is not owned and must outlive the id.
    UlxIdBase(SymbolID value, IDigitalBook *book) : m_value(value), m_book(book) {}
    std::string toString() const override;
    int getValue(SymbolID &out) const override
    {
        out = m_value;
        return 0;
    }

private:
    SymbolID m_value;
    IDigitalBook *m_book;
};

// The id of the auxiliary data of the object with this id: the symbol of the object's
// name followed by "-ad", added when new; 0 when the id has no name.
QUORSDK_API SymbolID getAuxiliaryDataId(SymbolID id, IDigitalBook *book);

// A new id name: 22 characters over A-Z a-z 0-9 _ -, from a random version-4 UUID.
QUORSDK_API std::string generateIdName();
enum { kIdNameLength = 22 };
// The same into out (no terminating zero).
QUORSDK_API void generateIdName(char out[kIdNameLength]);
// The name of the 16 bytes: their Base64 form without its padding, '_' for '+' and '-' for '/'.
QUORSDK_API void idNameOf(const unsigned char bytes[16], char out[kIdNameLength]);

}  // namespace quorsdk

#endif
