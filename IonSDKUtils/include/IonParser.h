// The Ion parser driver: walks the values of one level of an Ion reader and hands each,
// converted to a plain type, to a handler. Handlers descend into containers by calling
// parseContainer with a handler for the inner level, so a parse is a tree of handlers.
#ifndef IONSDKUTILS_IONPARSER_H
#define IONSDKUTILS_IONPARSER_H

#include <cstdint>
#include <string>

#include "SDKExport.h"
#include "UtilSharedPtr.h"
#include "UtilStreams.h"
#include "ion_stream.h"
#include "ion_types.h"

namespace ionutil {

class IonParser;

// A slot for an Ion memory owner, made on first request and freed with the slot.
class QUORSDK_API IonMemoryOwner {
public:
    IonMemoryOwner();
    ~IonMemoryOwner();
    IonMemoryOwner(const IonMemoryOwner &) = delete;
    IonMemoryOwner &operator=(const IonMemoryOwner &) = delete;

    // Null when it cannot be made.
    hOWNER getOwner();

private:
    hOWNER m_owner;
};

// Receives the values of one level. Every operation answers an Ion error code; a non-zero
// answer ends the walk and comes back from parse. The defaults accept and ignore the value.
class QUORSDK_API ParserHandler {
public:
    virtual ~ParserHandler();
    // float and decimal values
    virtual int handle(IonParser *parser, int fieldId, double value, std::string fieldName);
    virtual int handle(IonParser *parser, int fieldId, bool value, std::string fieldName);
    virtual int handle(IonParser *parser, int fieldId, long long value, std::string fieldName);
    virtual int handle(IonParser *parser, int fieldId, std::string value, std::string fieldName);
    virtual int handleSymbol(IonParser *parser, int fieldId, int symbolId, std::string symbolText,
                             std::string fieldName);
    // The timestamp is valid during the call only.
    virtual int handleTimestamp(IonParser *parser, int fieldId, ION_TIMESTAMP *value, std::string fieldName);
    virtual int handleStruct(IonParser *parser, int fieldId, std::string fieldName);
    virtual int handleList(IonParser *parser, int fieldId, std::string fieldName);
    virtual int handleSexp(IonParser *parser, int fieldId, std::string fieldName);
    // Blob and clob bytes from malloc, owned by the handler (the default frees them).
    virtual int handleLob(IonParser *parser, int fieldId, unsigned char *bytes, int count, std::string fieldName);
    // The end of the level.
    virtual int finished(IonParser *parser);
};

class QUORSDK_API IonParser {
public:
    // 2 for an empty stream (out untouched); else a new parser in out and 0, or 2 when the
    // reader could not be opened (the parser stays in out). A locked symbol table is
    // borrowed (kept alive by the caller while the parser lives), another one copied.
    static int create(memoryutil::SharedPtr<IonParser> &out,
                      const memoryutil::SharedPtr<fileutil::__ISimpleIStream> &stream, IonMemoryOwner *owner,
                      ION_SYMBOL_TABLE *symbolTable, bool readTexts);
    ~IonParser();
    IonParser(const IonParser &) = delete;
    IonParser &operator=(const IonParser &) = delete;

    // Walks the current level with the handler (null: skips to the level's end).
    int parse(ParserHandler *handler);
    // Steps into the current container, parses it with the handler and steps out.
    int parseContainer(ParserHandler *handler);
    // The current value's first annotation; both outputs stay as they were when it has none.
    int getAnnotation(int &symbolId, std::string &text);
    // Byte offset of the reader.
    int getPosition(int64_t &position);
    // Moves past the current value.
    int next();

    ION_READER *getReader() const { return m_reader; }
    IonMemoryOwner *getMemoryOwner() const { return m_owner; }
    bool readsTexts() const { return m_readTexts; }

private:
    struct StreamHolder;

    explicit IonParser(bool readTexts);
    int open(const memoryutil::SharedPtr<fileutil::__ISimpleIStream> &stream, IonMemoryOwner *owner,
             ION_SYMBOL_TABLE *symbolTable);
    int dispatch(ParserHandler *handler, ION_TYPE type, int fieldId, const std::string &fieldName);
    static iERR readStreamChunk(ION_USER_STREAM *user);

    ION_READER *m_reader;
    StreamHolder *m_holder;
    IonMemoryOwner *m_owner;
    bool m_readTexts;
};

}  // namespace ionutil

#endif
