/*
 * Finds the entities in an Ion text book and records each one's type, id, byte offset and length,
 * so that its text can later be read straight from the file. The parser feeds an Ion reader
 * through a callback from the book's stream, checks for the book's opening symbol and then walks
 * the top-level values. It enters each entity to look for the id field its type calls for, adding
 * the symbols it meets to the storage's symbol table. When annotations outgrow the reader's
 * limits, the whole scan is repeated with larger ones. A small object stream serves one record's
 * bytes.
 */
#include "TextEntityIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "IBookStorage.h"
#include "IonReaderPool.h"
#include "SymbolTable.h"
#include "UlxSymbols.h"
#include "UlxVocabulary.h"
#include "ion_reader_impl.h"

namespace quorsdk {

namespace {

constexpr int kFillSize = 8192;
const char kBookSymbol[] = "ZunaroDigitalBook";

// The id the search starts from: nothing found yet.
PropertyValue notFound()
{
    // An integer and not a symbol, so it cannot be confused with a real id: scan leaves the
    // record's id at 0 unless m_found has become a symbol.
    return PropertyValue::fromPayload(0, kInt);
}

// System values the reader hands back (it is told to, so that their bytes end the record
// before them); they are never entities.
bool isSystemTableAnnotation(SymbolID id)
{
    return id == 3 || id == 9;  // $ion_symbol_table, $ion_shared_symbol_table
}

bool isEntityType(SymbolID id)
{
    return id >= 1 && id <= kUlxLastVocabularyId && !isSystemTableAnnotation(id);
}

bool isContainer(ION_TYPE type)
{
    return type == tid_STRUCT || type == tid_LIST || type == tid_SEXP;
}

int64_t readerPosition(ION_READER *reader)
{
    int64_t bytes = -1;
    int32_t line = 0, column = 0;
    if (ion_reader_get_position(reader, &bytes, &line, &column) != IERR_OK) return -1;
    return bytes;
}

// Every annotation takes at least three bytes of the data ("a::") and its text is part of
// the data: limits taken from the data's size hold any value it can contain. They grow in
// steps, so that ordinary books keep small reader buffers. False when they are already there.
bool widenAnnotationLimits(ION_READER_OPTIONS &options, int64_t dataSize)
{
    // The reader sizes its buffers in 32-bit counts of bytes.
    const int64_t countCeiling = (std::numeric_limits<int32_t>::max() / 2) / static_cast<int64_t>(sizeof(ION_STRING));
    const int64_t bufferCeiling = std::numeric_limits<int32_t>::max() / 2;
    // With the size unknown, the data is taken to be as large as the ceiling allows.
    if (dataSize <= 0) dataSize = bufferCeiling;
    int64_t countLimit = std::min(dataSize / 3 + 1, countCeiling);
    int64_t bufferLimit = std::min(dataSize + 1, bufferCeiling);
    int64_t count = options.max_annotation_count > 0 ? options.max_annotation_count : 10;
    int64_t buffer = options.max_annotation_buffered > 0 ? options.max_annotation_buffered : 16384;
    // Both limits must be reached before giving up. For 3000 bytes they are 1001 annotations and
    // 3001 buffered bytes; a count of 10 grows to 160 and then to 1001, and the next call returns
    // false.
    if (count >= countLimit && buffer >= bufferLimit) return false;
    options.max_annotation_count = static_cast<int32_t>(std::max(count, std::min(count * 16, countLimit)));
    // The outer maximum keeps a setting that already exceeds its limit: 16384 stays 16384 when the
    // data needs no more than 3001.
    options.max_annotation_buffered = static_cast<int32_t>(std::max(buffer, std::min(buffer * 16, bufferLimit)));
    return true;
}

}  // namespace

// The field whose value serves as the id of an entity of this type. Types not listed use the
// general name field.
SymbolID textEntityIdField(SymbolID type)
{
    switch (type) {
    case kSym_anchor: return kSym_anchor_name;
    case kSym_section: return kSym_section_name;
    case kSym_component_layout: return kSym_layout_name;
    case kSym_component: return kSym_component_name;
    case kSym_storyline: return kSym_story_name;
    case kSym_style: return kSym_style_name;
    case kSym_gradient: return kSym_gradient_name;
    case kSym_external_resource: return kSym_resource_name;
    case kSym_section_metadata: return kSym_section_name;
    case kSym_preview_images: return kSym_section_name;
    case kSym_nav_container: return kSym_nav_container_name;
    case kSym_nav_unit: return kSym_nav_unit_name;
    case kSym_conditional_nav_group_unit: return kSym_nav_unit_name;
    case kSym_auxiliary_data: return kSym_ulx_id;
    case kSym_structure: return kSym_ulx_id;
    case kSym_section_position_id_map: return kSym_section_name;
    default: return kSym_name;
    }
}

// ---- SimpleIonParser

SimpleIonParser::SimpleIonParser(IBookStorage *storage)
    : m_soughtField(0), m_found(notFound()), m_storage(storage), m_reader(nullptr), m_buffer(nullptr),
      m_error(IERR_OK), m_sawBook(false)
{
}

SimpleIonParser::~SimpleIonParser()
{
    // The reader goes before the buffer, since its stream points into it. After a scan m_reader is
    // already null.
    if (m_reader) ion_reader_close(m_reader);
    sdkFree(m_buffer);
}

// Appends to out and returns true only when the data was read to its end. After a failure the
// records found before it stay in out.
bool SimpleIonParser::buildIndex(const SharedPtr<__ISimpleIStream> &stream, TextEntityRecordVector &out)
{
    m_stream = stream;
    int64_t size = stream && stream->isValid() ? stream->getSize() : -1;
    ION_READER_OPTIONS options = defaultIonReaderOptions();
    std::size_t kept = out.size();
    bool complete = false;
    for (;;) {
        complete = scan(out, options);
        bool annotationsOverflowed = m_error == IERR_TOO_MANY_ANNOTATIONS || m_error == IERR_BUFFER_TOO_SMALL;
        // Retries only for a recognised book that hit an annotation limit. The loop ends because
        // each retry raises at least one limit, and both are capped.
        if (complete || !m_sawBook || !annotationsOverflowed || !widenAnnotationLimits(options, size)) break;
        // Drops the records of the broken scan, which would otherwise appear twice, but keeps
        // those the caller passed in.
        out.resize(kept);
    }
    m_stream = SharedPtr<__ISimpleIStream>();
    return complete;
}

// The reader calls this when it has used up its bytes. Each call overwrites the same buffer from
// its start, and the parser itself is the handler state.
iERR SimpleIonParser::fillBuffer(ION_USER_STREAM *user)
{
    auto *parser = static_cast<SimpleIonParser *>(user->handler_state);
    if (!parser || !parser->m_stream || !parser->m_buffer) {
        user->curr = user->limit = nullptr;
        return IERR_EOF;
    }
    int count = parser->m_stream->read(parser->m_buffer, kFillSize);
    user->curr = parser->m_buffer;
    if (count <= 0) {
        // An empty range goes with the end signal, so that no bytes of the previous fill are read
        // again. A failed read is treated as the end too.
        user->limit = user->curr;
        return IERR_EOF;
    }
    user->limit = user->curr + std::min(count, kFillSize);
    return IERR_OK;
}

// Adds the text to the book's symbol table if it is new, so calling this has a lasting effect.
// Returns 0 for empty text or when there is no table.
SymbolID SimpleIonParser::symbolFor(const ION_STRING &text)
{
    if (!text.value || text.length <= 0) return 0;
    VersionedSymbolTable *symbols = m_storage->getSymbolTable();
    if (!symbols) return 0;
    return symbols->addSymbol(reinterpret_cast<const char *>(text.value), text.length);
}

// Only the first annotation decides a value's type. Zero means there is none or that reading
// failed, and *error tells which.
SymbolID SimpleIonParser::firstAnnotation(iERR *error)
{
    SIZE count = 0;
    if ((*error = ion_reader_get_annotation_count(m_reader, &count)) != IERR_OK || count <= 0) return 0;
    ION_STRING text;
    ion_string_init(&text);
    if ((*error = ion_reader_get_annotation(m_reader, 0, &text)) != IERR_OK) return 0;
    return symbolFor(text);
}

SymbolID SimpleIonParser::currentSymbolValue(iERR *error)
{
    BOOL isNull = FALSE;
    if ((*error = ion_reader_is_null(m_reader, &isNull)) != IERR_OK || isNull) return 0;
    ION_STRING text;
    ion_string_init(&text);
    if ((*error = ion_reader_read_string(m_reader, &text)) != IERR_OK) return 0;
    return symbolFor(text);
}

// Expects the reader to have just stepped into the container, and leaves it at that container's
// end for the caller to step out. It goes through all nested content even after the id is found,
// because the symbols there must still reach the table. The id field may sit at any depth; the
// first usable match counts.
iERR SimpleIonParser::findIdField(ION_TYPE containerType)
{
    // Iterative, so that deeply nested input cannot exhaust the call stack; the stack of
    // open containers is kept from entity to entity.
    std::vector<ION_TYPE> &open = m_open;
    open.assign(1, containerType);
    while (!open.empty()) {
        ION_TYPE type = tid_none;
        iERR err = ion_reader_next(m_reader, &type);
        if (err != IERR_OK) return err;
        if (type == tid_EOF) {
            open.pop_back();
            // The outermost container is not left here: once the stack is empty, the step out
            // belongs to scan.
            if (!open.empty() && (err = ion_reader_step_out(m_reader)) != IERR_OK) return err;
            continue;
        }
        SymbolID field = 0;
        // Only struct members have field names. In lists and s-expressions the field stays 0,
        // which cannot match.
        if (open.back() == tid_STRUCT) {
            ION_STRING name;
            ion_string_init(&name);
            if ((err = ion_reader_get_field_name(m_reader, &name)) != IERR_OK) return err;
            field = symbolFor(name);
        }
        if (type == tid_SYMBOL || type == tid_STRING) {
            bool sought = m_found == notFound() && field != 0 && field == m_soughtField;
            // Symbols are always read (so their texts reach the table); strings only as ids.
            if (type == tid_SYMBOL || sought) {
                SymbolID id = currentSymbolValue(&err);
                if (err != IERR_OK) return err;
                // Empty text gives 0 and leaves the search open for a later field of the same
                // name.
                if (sought && id != 0) m_found = PropertyValue::initSymbol(id);
            }
        } else if (isContainer(type)) {
            BOOL isNull = FALSE;
            if ((err = ion_reader_is_null(m_reader, &isNull)) != IERR_OK) return err;
            // A typed null such as null.struct reports a container type but has nothing to step
            // into.
            if (isNull) continue;
            if ((err = ion_reader_step_in(m_reader)) != IERR_OK) return err;
            open.push_back(type);
        }
    }
    return IERR_OK;
}

// False covers both "not a book" and a read error; m_sawBook and m_error, reset here for every
// attempt, let buildIndex tell them apart.
bool SimpleIonParser::scan(TextEntityRecordVector &out, const ION_READER_OPTIONS &readerOptions)
{
    m_error = IERR_OK;
    m_sawBook = false;
    if (!m_stream || !m_stream->isValid() || !m_storage || !m_storage->getSymbolTable()) return false;
    // A repeated scan finds the stream where the last one stopped, so it must go back to the
    // start.
    if (m_stream->tell() != 0 && !m_stream->seek(0)) return false;
    if (!m_buffer) m_buffer = static_cast<BYTE *>(sdkAlloc(kFillSize, __FILE__, __LINE__));
    if (!m_buffer) return false;

    // Local and shared symbol tables come back as values: a record must end where one
    // starts, and the reader cannot tell where a table it consumed began.
    ION_READER_OPTIONS options = readerOptions;
    options.return_system_values = 1;
    // The book's shared table, borrowed by the reader; goes after the reader.
    ReadSymbolTable table = m_storage->getSymbolTable()->getReadTable(true);
    options.return_shared_symbol_tables = 1;
    iERR err = ion_reader_open_stream(&m_reader, this, &SimpleIonParser::fillBuffer, &options);
    if (err != IERR_OK) {
        m_reader = nullptr;
        return failed(err);
    }
    // Closes the reader on each way out of the function. Being declared after the borrowed table,
    // it runs before that table is released, and it clears m_reader so that the destructor does
    // not close it again.
    struct ReaderClose {
        ION_READER *&reader;
        ~ReaderClose()
        {
            if (reader) ion_reader_close(reader);
            reader = nullptr;
        }
    } closeAtEnd{m_reader};

    if (m_reader->type != ion_type_text_reader) return false;
    if (table && (err = ion_reader_borrow_symbol_table(m_reader, table.get())) != IERR_OK) return failed(err);

    // The first value, passing over symbol tables before it, is the book's symbol.
    ION_TYPE type = tid_none;
    for (;;) {
        if ((err = ion_reader_next(m_reader, &type)) != IERR_OK) return failed(err);
        if (type == tid_EOF) return false;
        // An error also ends the loop and is picked up just below.
        if (!isSystemTableAnnotation(firstAnnotation(&err)) || err != IERR_OK) break;
    }
    if (err != IERR_OK) return failed(err);
    if (type != tid_SYMBOL) return false;
    BOOL isNull = FALSE;
    ION_STRING text;
    ion_string_init(&text);
    if ((err = ion_reader_is_null(m_reader, &isNull)) != IERR_OK) return failed(err);
    if (isNull) return false;
    if ((err = ion_reader_read_string(m_reader, &text)) != IERR_OK) return failed(err);
    // The length is compared first, so a longer symbol that merely begins with the same text is
    // refused.
    if (text.length != static_cast<SIZE>(sizeof kBookSymbol - 1) ||
        std::memcmp(text.value, kBookSymbol, sizeof kBookSymbol - 1) != 0)
        return false;
    // From here on an annotation overflow is worth a second scan.
    m_sawBook = true;

    if ((err = ion_reader_next(m_reader, &type)) != IERR_OK) return failed(err);
    SymbolID annotation = type == tid_EOF ? 0 : firstAnnotation(&err);
    if (err != IERR_OK) return failed(err);

    while (type != tid_EOF) {
        // Values with no annotation, an unknown one or a symbol table's are passed over; asking
        // for the next value skips their content without entering them.
        if (!isEntityType(annotation)) {
            if ((err = ion_reader_next(m_reader, &type)) != IERR_OK) return failed(err);
            annotation = type == tid_EOF ? 0 : firstAnnotation(&err);
            if (err != IERR_OK) return failed(err);
            continue;
        }

        // The reader stands one byte past the value's opening bracket.
        int64_t position = readerPosition(m_reader);
        if (position < 1) return false;
        // The record starts at the bracket, not at the annotation. For "a::{" at byte 100 the
        // bracket is byte 103, the position is 104 and the offset becomes 103. The type is kept in
        // the record instead.
        TextEntityRecord record = {static_cast<uint32_t>(annotation), 0, static_cast<uint64_t>(position - 1), 0};
        ION_TYPE entityType = type;
        if ((err = ion_reader_step_in(m_reader)) != IERR_OK) return failed(err);
        m_soughtField = textEntityIdField(annotation);
        m_found = notFound();
        if ((err = findIdField(entityType)) != IERR_OK) return failed(err);
        if (m_found.isSymbol()) record.id = static_cast<uint32_t>(m_found.getPayload());
        if ((err = ion_reader_step_out(m_reader)) != IERR_OK) return failed(err);
        int64_t entityEnd = std::max<int64_t>(readerPosition(m_reader), position);

        // The record runs up to where the next top-level value starts (its first
        // annotation, or the value itself), or to the end of the data.
        err = ion_reader_next(m_reader, &type);
        // Used when the next value cannot be read: the record then ends right behind its closing
        // bracket.
        int64_t end = entityEnd;
        if (err == IERR_OK) {
            int64_t here = readerPosition(m_reader);
            POSITION next = -1;
            if (type == tid_EOF)
                next = here;
            else if (ion_reader_get_value_offset(m_reader, &next) != IERR_OK)
                next = entityEnd;
            // Keeps the end between the closing bracket and the reader's present place. With the
            // bracket passed at 150, the next value starting at 153 and the reader at 160, the
            // record ends at 153; from offset 103 that is 50 bytes.
            end = std::max(entityEnd, std::min<int64_t>(next, here));
        }
        record.length = static_cast<uint64_t>(end) - record.offset;
        // Stored before the error check, because this entity was read completely even if the value
        // after it is broken.
        out.push_back(record);
        if (err != IERR_OK) return failed(err);
        annotation = type == tid_EOF ? 0 : firstAnnotation(&err);
        if (err != IERR_OK) return failed(err);
    }
    return true;
}

// ---- QuorTextObjectStream

QuorTextObjectStream::QuorTextObjectStream(const TextEntityRecord &record, const SharedPtr<MultiAccessFile> &file)
    : m_record(record), m_file(file),
      m_chunk(new __SimpleIStream_Chunk(file, static_cast<int64_t>(record.offset), static_cast<int64_t>(record.length)))
{
}

QuorTextObjectStream::~QuorTextObjectStream() {}

// Hands out the same chunk on each call, so callers share its read position.
int QuorTextObjectStream::getStream(SharedPtr<__ISimpleIStream> &out)
{
    if (!m_chunk) return 1;
    out = m_chunk;
    return 0;
}

}  // namespace quorsdk
