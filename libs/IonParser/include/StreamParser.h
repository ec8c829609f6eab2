// The stream parser: one Ion reader over one entity stream, walking the values of the
// container it stands in and handing each to a parse handler by its Ion type. Symbol ids
// come out in the id space of the given symbol table, strings are interned in the given
// string table.
#ifndef QUORSDK_STREAMPARSER_H
#define QUORSDK_STREAMPARSER_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"
#include "ion_reader.h"
#include "ion_stream.h"

namespace quorsdk {

class AbstractParserHandler;
class IDigitalBook;
class IonReaderPool;
class ISymbolTable;
class IStringTable;

// A source of bytes for the parser's reader, through a fixed window.
class QUORSDK_API StreamParserInputStreamState {
public:
    QUORSDK_DECLARE_ALLOCATION
    static const int kWindowSize = 4096;

    StreamParserInputStreamState() {}
    virtual ~StreamParserInputStreamState();
    StreamParserInputStreamState(const StreamParserInputStreamState &) = delete;
    StreamParserInputStreamState &operator=(const StreamParserInputStreamState &) = delete;

    // Bytes put in the window; 0 or less when there are no more.
    virtual int32_t fillBuffer() = 0;
    // Moves to a further input; false when there is none.
    virtual bool nextInput() = 0;

    unsigned char *window() { return m_window; }

protected:
    unsigned char m_window[kWindowSize];
};

// One input stream, shared with the caller.
class QUORSDK_API SimpleStreamInputState : public StreamParserInputStreamState {
public:
    explicit SimpleStreamInputState(const SharedPtr<__ISimpleIStream> &stream) : m_stream(stream) {}
    int32_t fillBuffer() override;
    bool nextInput() override { return false; }

private:
    SharedPtr<__ISimpleIStream> m_stream;
};

typedef Vector<SharedPtr<__ISimpleIStream>> InputStreamVector;

// Several input streams, owned by the caller, read one after the other as one byte
// sequence; nextInput moves to the next stream.
class QUORSDK_API MultipleStreamsInputState : public StreamParserInputStreamState {
public:
    explicit MultipleStreamsInputState(const InputStreamVector *streams) : m_streams(streams), m_index(0) {}
    int32_t fillBuffer() override;
    bool nextInput() override;
    uint16_t index() const { return m_index; }

private:
    const InputStreamVector *m_streams;
    uint16_t m_index;
};

class QUORSDK_API StreamParser {
public:
    QUORSDK_DECLARE_ALLOCATION

    // For a book: its string and symbol tables and its storage's reader pool.
    StreamParser(IDigitalBook *book, const SharedPtr<__ISimpleIStream> &stream);
    // With explicit tables; the pool may be null (a new reader is opened then).
    StreamParser(const SharedPtr<__ISimpleIStream> &stream, IStringTable *strings, ISymbolTable *symbols,
                 IonReaderPool *pool);
    // Over several streams (the vector must outlive the parser), read as one sequence.
    StreamParser(const InputStreamVector *streams, IStringTable *strings, ISymbolTable *symbols, IonReaderPool *pool);
    // Gives the reader back to the pool, or closes it without one.
    virtual ~StreamParser();
    StreamParser(const StreamParser &) = delete;
    StreamParser &operator=(const StreamParser &) = delete;

    // To the next value of the current level: 0 on a value, 4 at the end, else the
    // reader's error (2 when no reader could be opened).
    int next();
    // Steps into the current struct, list or S-expression, walks it with the handler and
    // steps out: the first non-zero result of the walk, else the step-out's. The reader
    // stands after the container unless stepping in failed.
    int parseContainer(AbstractParserHandler *handler);
    // The walk over the current level (null handler: skips every value).
    int parseValues(AbstractParserHandler *handler);
    // Closes the reader (it does not go back to the pool) and opens one over the next input
    // when there is one. Always 0.
    int nextStream();

    // The Ion type of the current value (tid_none without a reader).
    ION_TYPE getType();
    // A stored symbol id in the parser's id space.
    SymbolID toBookSymbolId(SID sid);

    // The current string value; IERR_INVALID_ARG without a reader. The text lives until the
    // reader moves on.
    iERR readString(ION_STRING &text);

    ION_READER *getReader() const { return m_reader; }
    IDigitalBook *getBook() const { return m_book; }
    ISymbolTable *getSymbolTable() const { return m_symbolTable; }
    IStringTable *getStringTable() const { return m_stringTable; }
    IonReaderPool *getReaderPool() const { return m_pool; }

    // The reader's stream handler: fills the reader's window from the input state.
    static iERR fillReaderWindow(ION_USER_STREAM *user);

private:
    void initialize(IStringTable *strings, ISymbolTable *symbols, const SharedPtr<__ISimpleIStream> &stream);
    void initializeMultiple(IStringTable *strings, ISymbolTable *symbols, const InputStreamVector *streams);
    void openReader();
    // Gives the reader the book's shared table for its kind of data.
    iERR applyTable(ION_READER *reader);
    void closeReader(bool toPool);
    int dispatch(AbstractParserHandler *handler, ION_TYPE type, SymbolID field);

    ION_READER *m_reader;
    IDigitalBook *m_book;
    ISymbolTable *m_symbolTable;
    IStringTable *m_stringTable;
    IonReaderPool *m_pool;
    ION_READER_OPTIONS m_options;
    StreamParserInputStreamState *m_input;
    // The shared table the reader borrows, held while the reader may use it.
    ReadSymbolTable m_readTable;
};

}  // namespace quorsdk

#endif
