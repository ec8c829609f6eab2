// The index of a book stored as one Ion text file: the first value is the symbol
// ZunaroDigitalBook, and every later top-level value whose first annotation is a vocabulary
// symbol is one entity of that type. The scan lists each entity's type, id and byte range
// without building any values; the object stream hands one entity's bytes out on demand.
#ifndef QUORSDK_TEXTENTITYINDEX_H
#define QUORSDK_TEXTENTITYINDEX_H

#include <cstdint>
#include <vector>

#include "IObjectStream.h"
#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "ion_reader.h"

namespace quorsdk {

class IBookStorage;

struct TextEntityRecord {
    uint32_t type;    // the entity's first annotation
    uint32_t id;      // 0 when the entity has no id
    uint64_t offset;  // of the value's first character (its opening bracket)
    uint64_t length;  // up to the start of the next top-level value, or the end of the data
};

typedef std::vector<TextEntityRecord> TextEntityRecordVector;

// The field that holds the id of an entity of the type ("name" for types without one).
QUORSDK_API SymbolID textEntityIdField(SymbolID type);

// Scans a text-form book once. Symbols met on the way (annotations, field names, symbol
// values and matching id strings) are looked up by their text in the storage's symbol table
// and added to it when new, so every id is in the storage's id space.
class QUORSDK_API SimpleIonParser {
public:
    QUORSDK_DECLARE_ALLOCATION
    // The storage is not owned; its symbol table receives the book's symbols.
    explicit SimpleIonParser(IBookStorage *storage);
    ~SimpleIonParser();
    SimpleIonParser(const SimpleIonParser &) = delete;
    SimpleIonParser &operator=(const SimpleIonParser &) = delete;

    // Appends the entities of the stream (read from its start) to out. True for a complete
    // scan; false when the stream is missing, is not a text-form book, or a reader error
    // ended the scan (the records found before it are kept). A value with more annotations
    // (or longer annotation texts) than the reader keeps is scanned again with room for as
    // many as the data can hold.
    bool buildIndex(const SharedPtr<__ISimpleIStream> &stream, TextEntityRecordVector &out);
    // Whether the last scan found the text form's first value.
    bool sawBook() const { return m_sawBook; }

private:
    bool scan(TextEntityRecordVector &out, const ION_READER_OPTIONS &options);
    // Records the reader's error: false.
    bool failed(iERR error)
    {
        m_error = error;
        return false;
    }
    // Depth-first search of the current container for the sought field; 0 or the reader's
    // error.
    iERR findIdField(ION_TYPE containerType);
    // The storage's id of a text (0 for none), added when new.
    SymbolID symbolFor(const ION_STRING &text);
    SymbolID firstAnnotation(iERR *error);
    SymbolID currentSymbolValue(iERR *error);

    static iERR fillBuffer(ION_USER_STREAM *user);

    SymbolID m_soughtField;
    PropertyValue m_found;
    std::vector<ION_TYPE> m_open;  // the containers findIdField stands in
    SharedPtr<__ISimpleIStream> m_stream;
    IBookStorage *m_storage;
    ION_READER *m_reader;
    BYTE *m_buffer;
    iERR m_error;    // the reader's error that ended the last scan
    bool m_sawBook;
};

// One listed entity of a text-form book, read from the shared book file.
class QUORSDK_API QuorTextObjectStream : public IObjectStream {
public:
    QuorTextObjectStream(const TextEntityRecord &record, const SharedPtr<MultiAccessFile> &file);
    ~QuorTextObjectStream() override;

    // The entity's bytes: a share of the one stream over its range.
    int getStream(SharedPtr<__ISimpleIStream> &out) override;
    SymbolID getType() override { return static_cast<SymbolID>(m_record.type); }
    SymbolID getId() override { return static_cast<SymbolID>(m_record.id); }

private:
    TextEntityRecord m_record;
    SharedPtr<MultiAccessFile> m_file;
    SharedPtr<__SimpleIStream_Chunk> m_chunk;
};

}  // namespace quorsdk

#endif
