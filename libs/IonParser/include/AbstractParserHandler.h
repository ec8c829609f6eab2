// The base of every parse handler: the stream parser calls one operation per value of the
// container it walks, by the value's Ion type, and the end operation after the last one.
#ifndef QUORSDK_ABSTRACTPARSERHANDLER_H
#define QUORSDK_ABSTRACTPARSERHANDLER_H

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "UlxSymbols.h"
#include "ion_types.h"

namespace quorsdk {

class IDigitalBook;
class IStringTable;
class StreamParser;

// Every operation but the destructor answers 0 to go on; any other value ends the walk and
// is passed up unchanged. The field id is the field's symbol id in the parser's id space,
// 0 for values that are not struct fields.
class QUORSDK_API AbstractParserHandler {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The book may be null.
    explicit AbstractParserHandler(IDigitalBook *book = nullptr) : m_book(book) {}
    virtual ~AbstractParserHandler();

    // A string annotated ulx_id names the book's symbol of that text (added when unknown)
    // and goes to handleValue as that symbol; any other string goes to handleStringValue.
    virtual int handleString(StreamParser *parser, IStringTable *strings, SymbolID field);
    // The text interned in the string table, as a string value to handleValue.
    virtual int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field);
    // Scalars: bool, int, float, decimal, symbol, blob, clob. The default ignores the value.
    virtual int handleValue(StreamParser *parser, SymbolID field, PropertyValue value);
    // An integer as the reader gives it; the default passes its low 32 bits on as an integer
    // value.
    virtual int handleInteger(StreamParser *parser, SymbolID field, int64_t value);
    // The reader's record, valid during the call; the default passes a timestamp value on.
    virtual int handleTimestamp(StreamParser *parser, SymbolID field, const ION_TIMESTAMP &timestamp);
    // Containers: a handler descends with parser->parseContainer and a child handler. The
    // defaults read the whole container into one generic value for handleValue: a struct
    // as a number with unit or a property list, a list as a vector, an S-expression as a
    // condition (under `condition`) or a parameter reference.
    virtual int handleStruct(StreamParser *parser, SymbolID field);
    virtual int handleList(StreamParser *parser, SymbolID field);
    virtual int handleSExp(StreamParser *parser, SymbolID field);
    // The end of the container.
    virtual int handleEnd(StreamParser *parser);

    IDigitalBook *getBook() const { return m_book; }

protected:
    IDigitalBook *m_book;
};

}  // namespace quorsdk

#endif
