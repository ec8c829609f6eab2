/*
 * Walks Ion data and passes its values to an AbstractParserHandler. The constructor sets up an
 * input state and opens a reader, pooled if possible, that pulls its bytes through
 * fillReaderWindow. Callers move to a value with next and then call parseContainer, which steps
 * in, lets parseValues dispatch the contents by type and steps out again. Handlers may call
 * parseContainer for inner containers, so nested walks share one reader and must leave it at the
 * level where they found it. Symbol ids are mapped through the symbol table before a handler sees
 * them.
 */
#include "StreamParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "AbstractParserHandler.h"
#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IonReaderPool.h"
#include "PropertyValue.h"
#include "StringTable.h"
#include "SymbolTable.h"
#include "decContext.h"
#include "decQuad.h"
#include "ion_decimal.h"
#include "ion_errors.h"
#include "ion_reader_impl.h"
#include "ion_timestamp.h"

namespace quorsdk {

StreamParserInputStreamState::~StreamParserInputStreamState() {}

int32_t SimpleStreamInputState::fillBuffer()
{
    if (!m_stream) return 0;
    int count = m_stream->read(m_window, kWindowSize);
    // The count is capped at the window size, so the reader's limit cannot pass the end of the
    // buffer. A negative count goes through and ends the input in fillReaderWindow.
    return count > kWindowSize ? kWindowSize : count;
}

int32_t MultipleStreamsInputState::fillBuffer()
{
    if (!m_streams) return 0;
    // Missing and exhausted streams are passed over, so the reader sees the streams as one run of
    // bytes.
    while (m_index < m_streams->size()) {
        const SharedPtr<__ISimpleIStream> &stream = (*m_streams)[m_index];
        int count = stream ? stream->read(m_window, kWindowSize) : 0;
        if (count != 0) return count > kWindowSize ? kWindowSize : count;
        // Stops at the 16-bit limit instead of counting past it.
        if (m_index == UINT16_MAX) break;
        ++m_index;
    }
    return 0;
}

// Moves on only if another stream follows: with three streams, index 1 becomes 2, and at index 2
// the check 3 >= 3 returns false.
bool MultipleStreamsInputState::nextInput()
{
    if (!m_streams || m_index == UINT16_MAX || static_cast<std::size_t>(m_index) + 1 >= m_streams->size()) return false;
    ++m_index;
    return true;
}

StreamParser::StreamParser(IDigitalBook *book, const SharedPtr<__ISimpleIStream> &stream)
    : m_reader(nullptr), m_book(book), m_symbolTable(nullptr), m_stringTable(nullptr), m_pool(nullptr),
      m_input(nullptr)
{
    IStringTable *strings = nullptr;
    ISymbolTable *symbols = nullptr;
    // Without a book there are no tables and no pool: symbol ids stay as read and the reader is
    // opened anew.
    if (book) {
        SharedPtr<IBookStorage> storage;
        if (book->getBookStorage(storage) == 0 && storage) m_pool = storage->getIonReaderPool();
        strings = book->getStringTable();
        symbols = book->getSymbolTable();
    }
    initialize(strings, symbols, stream);
}

StreamParser::StreamParser(const SharedPtr<__ISimpleIStream> &stream, IStringTable *strings, ISymbolTable *symbols,
                           IonReaderPool *pool)
    : m_reader(nullptr), m_book(nullptr), m_symbolTable(nullptr), m_stringTable(nullptr), m_pool(pool),
      m_input(nullptr)
{
    initialize(strings, symbols, stream);
}

StreamParser::StreamParser(const InputStreamVector *streams, IStringTable *strings, ISymbolTable *symbols,
                           IonReaderPool *pool)
    : m_reader(nullptr), m_book(nullptr), m_symbolTable(nullptr), m_stringTable(nullptr), m_pool(pool),
      m_input(nullptr)
{
    initializeMultiple(strings, symbols, streams);
}

StreamParser::~StreamParser()
{
    // The reader goes first: it must not pull from an input state that is gone.
    closeReader(true);
    delete m_input;
}

void StreamParser::initialize(IStringTable *strings, ISymbolTable *symbols, const SharedPtr<__ISimpleIStream> &stream)
{
    m_stringTable = strings;
    m_symbolTable = symbols;
    m_options = defaultIonReaderOptions();
    m_input = new SimpleStreamInputState(stream);
    // The input state must exist by now, since the reader is opened with it as the source of its
    // bytes.
    openReader();
}

void StreamParser::initializeMultiple(IStringTable *strings, ISymbolTable *symbols, const InputStreamVector *streams)
{
    m_stringTable = strings;
    m_symbolTable = symbols;
    m_options = defaultIonReaderOptions();
    m_input = new MultipleStreamsInputState(streams);
    openReader();
}

namespace {

// The book's shared table is borrowed; a table that cannot be shared is copied.
iERR giveTable(ION_READER *reader, ION_SYMBOL_TABLE *shared, ION_SYMBOL_TABLE *own)
{
    if (shared) return ion_reader_borrow_symbol_table(reader, shared);
    return own ? ion_reader_set_symbol_table(reader, own) : IERR_OK;
}

}  // namespace

iERR StreamParser::applyTable(ION_READER *reader)
{
    if (!m_symbolTable) return IERR_OK;
    // Ion text looks its symbols up by their text: it needs every symbol known now.
    ReadSymbolTable table = m_symbolTable->getReadTable(reader->type == ion_type_text_reader);
    // The parser's own table is asked for only when there is no shared one to borrow.
    ION_SYMBOL_TABLE *own = table ? nullptr : m_symbolTable->getIonSymbolTable();
    const iERR err = giveTable(reader, table.get(), own);
    // The table the reader held until now goes only once it holds the new one.
    m_readTable = table;
    return err;
}

void StreamParser::openReader()
{
    if (!m_input) return;
    m_readTable = m_symbolTable ? m_symbolTable->getReadTable(false) : ReadSymbolTable();
    if (m_pool &&
        m_pool->acquire(&m_reader, m_input, &StreamParser::fillReaderWindow, m_readTable.get()) == 0 && m_reader) {
        // Re-targeting a pooled reader starts it over from the system symbols: it gets the
        // parser's table again, as a new reader does.
        if (applyTable(m_reader) == IERR_OK) return;
        // A pooled reader that did not take the table is closed, not put back, and a new one is
        // opened below.
        ion_reader_close(m_reader);
    }
    m_reader = nullptr;
    ION_READER *reader = nullptr;
    ION_READER_OPTIONS options = m_options;
    iERR err = ion_reader_open_stream(&reader, m_input, &StreamParser::fillReaderWindow, &options);
    if (err == IERR_OK) err = applyTable(reader);
    // There is no code to return from here. The reader stays null, and next, parseContainer and
    // readString then answer with IERR_INVALID_ARG.
    if (err != IERR_OK) {
        if (reader) ion_reader_close(reader);
        return;
    }
    m_reader = reader;
}

// Passing true offers the reader for reuse, as the destructor does; nextStream passes false, so a
// reader that met an error is closed for good. Clearing the pointer makes a second call do
// nothing.
void StreamParser::closeReader(bool toPool)
{
    if (!m_reader) return;
    if (toPool && m_pool)
        m_pool->release(m_reader);
    else
        ion_reader_close(m_reader);
    m_reader = nullptr;
}

// The reader calls this when it has used up its window. It may read from curr up to limit, so 100
// bytes read put limit at curr + 100; at the end of the input both are equal and IERR_EOF is
// returned.
iERR StreamParser::fillReaderWindow(ION_USER_STREAM *user)
{
    auto *input = static_cast<StreamParserInputStreamState *>(user->handler_state);
    if (!input) {
        user->curr = user->limit = nullptr;
        return IERR_EOF;
    }
    user->curr = input->window();
    int32_t count = input->fillBuffer();
    if (count <= 0) {
        user->limit = user->curr;
        return IERR_EOF;
    }
    user->limit = user->curr + count;
    return IERR_OK;
}

iERR StreamParser::readString(ION_STRING &text)
{
    // Set up before the check, so the caller gets an empty string even when there is no reader.
    ion_string_init(&text);
    if (!m_reader) return IERR_INVALID_ARG;
    return ion_reader_read_string(m_reader, &text);
}

// Gives up the current reader and opens a new one if the input has a further stream. It returns 0
// either way; whether there is something to read shows in the following call to next.
int StreamParser::nextStream()
{
    closeReader(false);
    if (m_input && m_input->nextInput()) openReader();
    return 0;
}

int StreamParser::next()
{
    if (!m_reader) return IERR_INVALID_ARG;
    ION_TYPE type = tid_none;
    iERR err = ion_reader_next(m_reader, &type);
    if (err) return err;
    // The end of the data is reported as an error code, so 0 means that the reader stands on a
    // value.
    return type == tid_EOF ? IERR_EOF : 0;
}

ION_TYPE StreamParser::getType()
{
    ION_TYPE type = tid_none;
    if (!m_reader || ion_reader_get_type(m_reader, &type) != IERR_OK) return tid_none;
    return type;
}

SymbolID StreamParser::toBookSymbolId(SID sid)
{
    // List elements have no field name; they and unknown symbols come out as 0.
    if (sid <= 0) return 0;
    return m_symbolTable ? m_symbolTable->mapSymbolID(sid) : sid;
}

int StreamParser::parseContainer(AbstractParserHandler *handler)
{
    if (!m_reader) return IERR_INVALID_ARG;
    iERR err = ion_reader_step_in(m_reader);
    if (err) return err;
    int result = parseValues(handler);
    if (result != 0) {
        // Stepping out after a failure too puts the reader behind the container, so a caller may
        // ignore the error and go on with its own walk. The first error is the one returned.
        ion_reader_step_out(m_reader);
        return result;
    }
    return ion_reader_step_out(m_reader);
}

int StreamParser::parseValues(AbstractParserHandler *handler)
{
    if (!m_reader) return IERR_INVALID_ARG;
    for (;;) {
        ION_TYPE type = tid_none;
        iERR err = ion_reader_next(m_reader, &type);
        if (err) return err;
        // handleEnd runs only when the walk reaches the end, and its code becomes the result. A
        // walk stopped by an error skips it.
        if (type == tid_EOF) return handler ? handler->handleEnd(this) : 0;

        BOOL isNull = FALSE;
        if ((err = ion_reader_is_null(m_reader, &isNull)) != IERR_OK) return err;
        // A null is passed over before the handler sees it, so a null field looks the same as an
        // absent one.
        if (isNull) continue;
        SID fieldSid = 0;
        if ((err = ion_reader_get_field_sid(m_reader, &fieldSid)) != IERR_OK) return err;
        if (!handler) continue;

        int result = dispatch(handler, type, toBookSymbolId(fieldSid));
        if (result != 0) return result;
    }
}

// Scalars are read here and handed over as values. Containers are left to the handler, which may
// return 0 without stepping in, because the reader's next step then skips them.
int StreamParser::dispatch(AbstractParserHandler *handler, ION_TYPE type, SymbolID field)
{
    iERR err = IERR_OK;
    switch (type) {
    case tid_BOOL: {
        BOOL value = FALSE;
        if ((err = ion_reader_read_bool(m_reader, &value)) != IERR_OK) return err;
        return handler->handleValue(this, field, value ? PropertyValue::makeTrue() : PropertyValue::makeFalse());
    }
    case tid_INT: {
        int64_t value = 0;
        if ((err = ion_reader_read_int64(m_reader, &value)) != IERR_OK) return err;
        return handler->handleInteger(this, field, value);
    }
    case tid_FLOAT: {
        double value = 0.0;
        if ((err = ion_reader_read_double(m_reader, &value)) != IERR_OK) return err;
        return handler->handleValue(this, field, PropertyValue::fromDouble(value, kUnitNone));
    }
    // Decimals reach the handler as doubles, like floats, so digits beyond a double's precision
    // are lost.
    case tid_DECIMAL: {
        decQuad value;
        decQuadZero(&value);
        if ((err = ion_reader_read_decimal(m_reader, &value)) != IERR_OK) return err;
        decContext context;
        decContextDefault(&context, DEC_INIT_DECQUAD);
        return handler->handleValue(this, field, PropertyValue::fromDouble(ion_decimal_to_double(&value, &context), kUnitNone));
    }
    case tid_TIMESTAMP: {
        ION_TIMESTAMP value;
        std::memset(&value, 0, sizeof value);
        if ((err = ion_reader_read_timestamp(m_reader, &value)) != IERR_OK) return err;
        return handler->handleTimestamp(this, field, value);
    }
    case tid_SYMBOL: {
        SID sid = 0;
        if ((err = ion_reader_read_symbol_sid(m_reader, &sid)) != IERR_OK) return err;
        return handler->handleValue(this, field, PropertyValue::initSymbol(toBookSymbolId(sid)));
    }
    case tid_STRING:
        // The string is still unread at this point; the handler chooses how to read it.
        return handler->handleString(this, m_stringTable, field);
    case tid_CLOB:
    case tid_BLOB: {
        SIZE size = 0;
        if ((err = ion_reader_get_lob_size(m_reader, &size)) != IERR_OK) return err;
        if (size < 0) return 0;
        // An empty lob still gets one byte, so a null pointer can only mean that memory ran out.
        auto *bytes = static_cast<unsigned char *>(sdkAlloc(size > 0 ? static_cast<std::size_t>(size) : 1, __FILE__, __LINE__));
        if (!bytes) return IERR_NO_MEMORY;
        SIZE got = 0;
        if ((err = ion_reader_read_lob_bytes(m_reader, bytes, size, &got)) != IERR_OK) {
            sdkFree(bytes);
            return err;
        }
        // A lob that comes up short is dropped, and the walk goes on without it.
        if (got != size) {
            sdkFree(bytes);
            return 0;
        }
        // From here on the blob value holds the bytes; the exits above had to free them.
        SharedPtr<IComplexData> blob(new BlobPropertyValue(bytes, size, false));
        if (!blob) {
            sdkFree(bytes);
            return IERR_NO_MEMORY;
        }
        return handler->handleValue(this, field, PropertyValue::fromComplexData(blob));
    }
    case tid_STRUCT:
        return handler->handleStruct(this, field);
    case tid_LIST:
        return handler->handleList(this, field);
    case tid_SEXP:
        return handler->handleSExp(this, field);
    default:
        return 0;
    }
}

}  // namespace quorsdk
