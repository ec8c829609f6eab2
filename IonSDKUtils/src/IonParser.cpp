/*
 * Walks Ion data from a byte stream and hands non-null values to handler callbacks chosen by type.
 * create builds a parser and opens its reader, which pulls bytes through readStreamChunk from the
 * stream kept in the holder; parse then loops over the values of the current level. A callback
 * enters a container by calling parseContainer, which runs parse again one level down. Result 0
 * means go on; another result, from the reader or a callback, ends the loop and is returned, so it
 * climbs through the nested levels as long as the callbacks pass it on.
 */
#include "IonParser.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "IonReaderDefaults.h"
#include "decContext.h"
#include "decQuad.h"
#include "ion_alloc.h"
#include "ion_decimal.h"
#include "ion_reader.h"
#include "ion_symbol_table.h"
#include "ion_timestamp.h"

namespace ionutil {

namespace {

const int kChunkSize = 4096;

std::string textOf(const ION_STRING &s)
{
    // A null string and an empty one both come out as an empty text. The bytes are copied, so the
    // result does not depend on the reader's memory.
    if (!s.value || s.length <= 0) return std::string();
    return std::string(reinterpret_cast<const char *>(s.value), static_cast<std::size_t>(s.length));
}

// Texts of the current value; the string is left alone on failure or when none is given.
iERR readFieldName(ION_READER *reader, std::string *out)
{
    ION_STRING s;
    ion_string_init(&s);
    iERR err = ion_reader_get_field_name(reader, &s);
    if (err == IERR_OK && out) *out = textOf(s);
    return err;
}

iERR readString(ION_READER *reader, std::string *out)
{
    ION_STRING s;
    ion_string_init(&s);
    iERR err = ion_reader_read_string(reader, &s);
    if (err == IERR_OK && out) *out = textOf(s);
    return err;
}

// The id of a symbol text in the reader's current table; 0 when it has none.
iERR symbolId(ION_READER *reader, const std::string &text, SID *out)
{
    ION_SYMBOL_TABLE *table = nullptr;
    iERR err = ion_reader_get_symbol_table(reader, &table);
    if (err) return err;
    ION_STRING s;
    // The ION_STRING only points at the bytes of text, which must stay unchanged until the lookup
    // is done.
    ion_string_assign_cstr(&s, (char *)text.data(), (SIZE)text.size());
    *out = 0;
    // A failed lookup is not an error here: the symbol is reported with id 0 and its text still
    // tells what it is.
    if (table && !text.empty() && ion_symbol_table_find_by_name(table, &s, out) != IERR_OK) *out = 0;
    return IERR_OK;
}

}  // namespace

// ---- IonMemoryOwner

IonMemoryOwner::IonMemoryOwner() : m_owner(nullptr) {}

IonMemoryOwner::~IonMemoryOwner()
{
    // Frees in one go what was allocated under this owner, so pointers into that memory end with
    // this object.
    if (m_owner) ion_free_owner(m_owner);
}

hOWNER IonMemoryOwner::getOwner()
{
    // Created on first use; later calls return the same owner unless the allocation failed, in
    // which case the next call tries again.
    if (!m_owner) m_owner = ion_allocation_alloc_owner(0);
    return m_owner;
}

// ---- ParserHandler defaults

ParserHandler::~ParserHandler() {}
// The defaults accept a value and return 0, so a handler overrides just the kinds it needs and
// parsing goes on past the others.
int ParserHandler::handle(IonParser *, int, double, std::string) { return 0; }
int ParserHandler::handle(IonParser *, int, bool, std::string) { return 0; }
int ParserHandler::handle(IonParser *, int, long long, std::string) { return 0; }
int ParserHandler::handle(IonParser *, int, std::string, std::string) { return 0; }
int ParserHandler::handleSymbol(IonParser *, int, int, std::string, std::string) { return 0; }
int ParserHandler::handleTimestamp(IonParser *, int, ION_TIMESTAMP *, std::string) { return 0; }
// Returning 0 without parseContainer skips the container: the next ion_reader_next moves past its
// contents.
int ParserHandler::handleStruct(IonParser *, int, std::string) { return 0; }
int ParserHandler::handleList(IonParser *, int, std::string) { return 0; }
int ParserHandler::handleSexp(IonParser *, int, std::string) { return 0; }

int ParserHandler::handleLob(IonParser *, int, unsigned char *bytes, int, std::string)
{
    // dispatch allocates the bytes with malloc and gives them away with the call, so an override
    // must free them too, or keep them and free them later.
    std::free(bytes);
    return 0;
}

int ParserHandler::finished(IonParser *) { return 0; }

// ---- IonParser

struct IonParser::StreamHolder {
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream;
    // The reader consumes bytes straight from this array, so it must stay in place while the
    // reader is open; each chunk overwrites the one before.
    BYTE buffer[kChunkSize];
};

IonParser::IonParser(bool readTexts) : m_reader(nullptr), m_holder(nullptr), m_owner(nullptr), m_readTexts(readTexts)
{
}

IonParser::~IonParser()
{
    // The reader goes first: it must not pull from a holder that is gone.
    if (m_reader) ion_reader_close(m_reader);
    delete m_holder;
}

int IonParser::create(memoryutil::SharedPtr<IonParser> &out,
                      const memoryutil::SharedPtr<fileutil::__ISimpleIStream> &stream, IonMemoryOwner *owner,
                      ION_SYMBOL_TABLE *symbolTable, bool readTexts)
{
    if (!stream) return IERR_INVALID_ARG;
    IonParser *parser = new (std::nothrow) IonParser(readTexts);
    if (!parser) return IERR_NO_MEMORY;
    try {
        // out is set before the reader is opened, so after a failed open it still holds a parser.
        // Callers must go by the return code, not by whether out is set.
        out = memoryutil::SharedPtr<IonParser>(parser);
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return parser->open(stream, owner, symbolTable);
}

int IonParser::open(const memoryutil::SharedPtr<fileutil::__ISimpleIStream> &stream, IonMemoryOwner *owner,
                    ION_SYMBOL_TABLE *symbolTable)
{
    ion_allocation_set_page_size(8192, 0);
    m_owner = owner;
    m_holder = new (std::nothrow) StreamHolder();
    if (!m_holder) return IERR_INVALID_ARG;
    // The stream must be in place before the reader is opened, because the reader may already ask
    // for bytes during that call.
    m_holder->stream = stream;

    ION_READER_OPTIONS options = ionreaderdefaults::options();
    iERR err = ion_reader_open_stream(&m_reader, m_holder, &IonParser::readStreamChunk, &options);
    if (err == IERR_OK && symbolTable) {
        // A locked table is shared as it is (the caller keeps it for the parser's life).
        BOOL locked = FALSE;
        err = ion_symbol_table_is_locked(symbolTable, &locked);
        if (err == IERR_OK)
            err = locked ? ion_reader_borrow_symbol_table(m_reader, symbolTable)
                         : ion_reader_set_symbol_table(m_reader, symbolTable);
    }
    // Reader and symbol table failures are folded into one code; the caller does not see the
    // original error.
    return err == IERR_OK ? IERR_OK : IERR_INVALID_ARG;
}

iERR IonParser::readStreamChunk(ION_USER_STREAM *user)
{
    // The holder given to ion_reader_open_stream comes back here as the handler state.
    auto *holder = static_cast<StreamHolder *>(user->handler_state);
    if (!holder || !holder->stream) {
        user->curr = user->limit = nullptr;
        return IERR_EOF;
    }
    user->curr = holder->buffer;
    // The stream returns 0 both at its end and on a failed read, so a read failure reaches the
    // reader as the end of the input.
    int count = holder->stream->read(holder->buffer, kChunkSize);
    if (count > 0) {
        if (count > kChunkSize) count = kChunkSize;
        // The reader may use the bytes from curr up to, not including, limit: a read of 100 bytes
        // sets limit to curr + 100, even if more could follow in the next chunk.
        user->limit = user->curr + count;
        return IERR_OK;
    }
    user->limit = nullptr;
    return IERR_EOF;
}

int IonParser::parse(ParserHandler *handler)
{
    if (!m_reader) return IERR_INVALID_STATE;
    for (;;) {
        ION_TYPE type = tid_none;
        iERR err = ion_reader_next(m_reader, &type);
        if (err) return err;
        // The reader reports tid_EOF at the end of a container as well as at the end of the input,
        // so finished is called once for each level that is read to its end.
        if (type == tid_EOF) return handler ? handler->finished(this) : IERR_OK;
        // Without a handler the loop still walks the level to its end but reads no values.
        if (!handler) continue;

        SID fieldId = 0;
        BOOL isNull = FALSE;
        if ((err = ion_reader_get_field_sid(m_reader, &fieldId)) != IERR_OK) return err;
        if ((err = ion_reader_is_null(m_reader, &isNull)) != IERR_OK) return err;
        // Typed nulls, including null containers, are dropped here, so a callback cannot tell a
        // null field from an absent one.
        if (isNull) continue;

        std::string fieldName;
        // Without texts the name stays empty and handlers must go by the field id.
        if (m_readTexts && (err = readFieldName(m_reader, &fieldName)) != IERR_OK) return err;

        int result = dispatch(handler, type, fieldId, fieldName);
        if (result != 0) return result;
    }
}

// Reads the current value and returns what its callback returns. A reader error is returned before
// any callback runs, and types without a case are passed over with IERR_OK.
int IonParser::dispatch(ParserHandler *handler, ION_TYPE type, int fieldId, const std::string &fieldName)
{
    iERR err = IERR_OK;
    switch (type) {
    case tid_SYMBOL: {
        // A value is read once: with texts, read the text (text input may hold symbols the
        // table does not know) and take the id from the reader's symbol table.
        SID sid = 0;
        std::string text;
        if (!m_readTexts) {
            if ((err = ion_reader_read_symbol_sid(m_reader, &sid)) != IERR_OK) return err;
        } else {
            if ((err = readString(m_reader, &text)) != IERR_OK) return err;
            if ((err = symbolId(m_reader, text, &sid)) != IERR_OK) return err;
        }
        return handler->handleSymbol(this, fieldId, sid, text, fieldName);
    }
    case tid_INT: {
        int64_t value = 0;
        if ((err = ion_reader_checked_call(m_reader, &value)) != IERR_OK) return err;
        return handler->handle(this, fieldId, static_cast<long long>(value), fieldName);
    }
    case tid_STRING: {
        std::string text;
        if ((err = readString(m_reader, &text)) != IERR_OK) return err;
        return handler->handle(this, fieldId, text, fieldName);
    }
    case tid_BOOL: {
        BOOL value = FALSE;
        if ((err = ion_reader_read_bool(m_reader, &value)) != IERR_OK) return err;
        return handler->handle(this, fieldId, value != 0, fieldName);
    }
    case tid_FLOAT: {
        double value = 0.0;
        if ((err = ion_reader_read_double(m_reader, &value)) != IERR_OK) return err;
        return handler->handle(this, fieldId, value, fieldName);
    }
    // Decimals go to the same callback as floats, so a handler cannot tell them apart, and digits
    // beyond the precision of a double are lost.
    case tid_DECIMAL: {
        decQuad value;
        decQuadZero(&value);
        if ((err = ion_reader_read_decimal(m_reader, &value)) != IERR_OK) return err;
        decContext context;
        decContextDefault(&context, DEC_INIT_DECQUAD);
        return handler->handle(this, fieldId, ion_decimal_to_double(&value, &context), fieldName);
    }
    case tid_STRUCT:
        return handler->handleStruct(this, fieldId, fieldName);
    case tid_LIST:
        return handler->handleList(this, fieldId, fieldName);
    case tid_SEXP:
        return handler->handleSexp(this, fieldId, fieldName);
    case tid_TIMESTAMP: {
        ION_TIMESTAMP value;
        std::memset(&value, 0, sizeof value);
        if ((err = ion_reader_read_timestamp(m_reader, &value)) != IERR_OK) return err;
        // The timestamp is a local of this case: a handler that needs it after the call must copy
        // it.
        return handler->handleTimestamp(this, fieldId, &value, fieldName);
    }
    case tid_BLOB:
    case tid_CLOB: {
        SIZE size = 0;
        if ((err = ion_reader_get_lob_size(m_reader, &size)) != IERR_OK) return err;
        if (size < 0) return IERR_OK;
        // malloc(0) may return null, which would look like a lack of memory, so an empty lob gets
        // one byte and the handler still receives a pointer it can free.
        auto *bytes = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
        if (!bytes) return IERR_NO_MEMORY;
        SIZE got = 0;
        if ((err = ion_reader_read_lob_bytes(m_reader, bytes, size, &got)) != IERR_OK) {
            std::free(bytes);
            return err;
        }
        // A lob that delivers a different number of bytes than announced is dropped without a
        // callback, and parsing goes on.
        if (got != size) {
            std::free(bytes);
            return IERR_OK;
        }
        return handler->handleLob(this, fieldId, bytes, size, fieldName);
    }
    default:
        return IERR_OK;
    }
}

// Call it from a container callback, while the reader stands on that container. For {a:1, b:[2,3]}
// the outer parse calls handleStruct; parseContainer there delivers a and then calls handleList
// for b; a second parseContainer delivers 2 and 3, calls finished and steps out; the struct's own
// finished and step out follow.
int IonParser::parseContainer(ParserHandler *handler)
{
    if (!m_reader) return IERR_INVALID_STATE;
    iERR err = ion_reader_step_in(m_reader);
    if (err) return err;
    int result = parse(handler);
    // After an early stop the reader is left inside the container, so the outer level cannot
    // simply be continued.
    if (result != 0) return result;
    return ion_reader_step_out(m_reader);
}

// Gives the first annotation of the current value. Without annotations it returns IERR_OK and
// leaves both arguments as they were, so the caller must preset them to notice that case.
int IonParser::getAnnotation(int &symbolId, std::string &text)
{
    if (!m_reader) return IERR_INVALID_STATE;
    // The readers refuse to hand over fewer annotations than the value has: take them all.
    SIZE count = 0;
    iERR err = ion_reader_get_annotation_count(m_reader, &count);
    if (err) return err;
    if (count < 1) return IERR_OK;
    std::vector<SID> sids(static_cast<size_t>(count));
    SIZE got = 0;
    err = ion_reader_get_annotation_sids(m_reader, sids.data(), count, &got);
    if (err) return err;
    if (got < 1) return IERR_OK;
    // With three annotations, three ids are fetched and just the one at index 0 is used.
    symbolId = sids[0];
    if (m_readTexts) {
        ION_STRING s;
        ion_string_init(&s);
        err = ion_reader_get_annotation(m_reader, 0, &s);
        if (err) return err;
        text = textOf(s);
    }
    return IERR_OK;
}

// Gives the byte offset; line and column are fetched because the call delivers them together. On
// an error position keeps its old value.
int IonParser::getPosition(int64_t &position)
{
    int64_t bytes = 0;
    int32_t line = 0;
    int32_t column = 0;
    iERR err = ion_reader_get_position(m_reader, &bytes, &line, &column);
    if (err == IERR_OK) position = bytes;
    return err;
}

int IonParser::next()
{
    if (!m_reader) return IERR_INVALID_STATE;
    ION_TYPE type = tid_none;
    // The type is dropped, so IERR_OK is returned at the end of a level as well as for a value.
    return ion_reader_next(m_reader, &type);
}

}  // namespace ionutil
