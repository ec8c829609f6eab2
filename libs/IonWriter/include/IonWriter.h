// The plain Ion writer of the SDK, over the Ion library's writer and an SDK output stream.
#ifndef QUORSDK_IONWRITER_H
#define QUORSDK_IONWRITER_H

#include <cstdint>
#include <vector>

#include "IIonWriter.h"
#include "SimpleOStream.h"
#include "ion_writer.h"

namespace quorsdk {

class ICondition;
class IStringTable;

class QUORSDK_API IonWriter : public IIonWriter {
public:
    static const int kOutputBufferSize = 4096;

    // Symbols are given text by the symbol table (which the Ion writer also uses), strings by
    // the string table; neither is owned.
    IonWriter(ION_SYMBOL_TABLE *symbolTable, IStringTable *stringTable, const ION_WRITER_OPTIONS &options);
    ~IonWriter() override;
    IonWriter(const IonWriter &) = delete;
    IonWriter &operator=(const IonWriter &) = delete;

    int addAnnotation(ION_STRING *annotation) override;
    int addAnnotationSymbol(SymbolID id) override;
    int startContainer(SymbolID field, ION_TYPE type) override;
    int finishContainer() override;
    int writeFieldName(ION_STRING *name) override;
    int writeFieldSid(SymbolID field) override;
    int writeFloat(SymbolID field, float value) override;
    int writeInt(SymbolID field, int32_t value) override;
    int writeBool(SymbolID field, bool value) override;
    int writeString(SymbolID field, const char *text, int32_t length) override;
    int writeSymbol(SymbolID field, SymbolID symbol) override;
    int writeBlob(SymbolID field, const void *bytes, int32_t length) override;
    int writeMeasure(SymbolID field, const PropertyValue &value) override;
    int writePropertyValue(SymbolID field, const PropertyValue &value) override;
    int writePropertyList(SymbolID field, const SharedPtr<__PropertyList> &list, bool asStruct) override;
    int writePropertyVector(SymbolID field, const PropertyVector &values) override;
    int close() override;
    // Binary output for a reader that is given the symbol table itself (a stored fragment):
    // the values go out after the version marker alone, without the local symbol table that
    // close() puts first. Text output: close(). The binary Ion writer is kept for the next
    // open, which points it at the new stream: the bytes are those of a new writer.
    int closeWithoutSymbolTable();

    // A literal, or an s-expression of the operands; 1 for a null condition.
    virtual int writeCondition(SymbolID field, ICondition *condition);
    virtual int open(const SharedPtr<__ISimpleOStream> &stream);
    // Nothing (0) for a null text; a length of 0 or less writes an empty text.
    virtual int writeText(SymbolID field, const char *text, int32_t length, bool asSymbol);
    virtual int writeIonString(ION_STRING *text, bool asSymbol);
    // The text of an id; false for 0 and ids without text.
    virtual bool symbolText(SymbolID id, ION_STRING *out);
    // A side set (bits: 0x10 top, 0x20 bottom, 0x01 left, 0x02 right, 0x44 center).
    virtual int writeSides(SymbolID field, const PropertyValue &value);
    // A first/last pair (low nibble first, next nibble last).
    virtual int writeFirstLast(SymbolID field, const PropertyValue &value);

    bool isOpen() const { return m_writer != nullptr; }

protected:
    struct OutputState {
        __ISimpleOStream *stream;
        BYTE buffer[kOutputBufferSize];
    };
    static iERR outputHandler(ION_USER_STREAM *user);
    // Binary output: whether the id can be given to the Ion writer as it is, because its
    // text interns to the id itself in the table (the bytes are then those the text gives,
    // without looking the text up). Known once per id: the table only grows and never
    // holds a text twice.
    bool writesIdDirectly(SymbolID id);

    ION_WRITER *m_writer;
    // The Ion writer of a closed binary output, its section finished and handed out, kept
    // for the next open (nothing can be written through it meanwhile).
    ION_WRITER *m_kept = nullptr;
    SharedPtr<__ISimpleOStream> m_stream;
    OutputState m_output;
    ION_WRITER_OPTIONS m_options;
    ION_SYMBOL_TABLE *m_symbolTable;
    IStringTable *m_stringTable;
    // Per id: 0 not known yet, 1 written as the id, 2 written by its text.
    std::vector<uint8_t> m_directIds;
};

// A writer opened on the stream: 0 with out set; 20 with out untouched.
QUORSDK_API int createIonWriter(SharedPtr<IIonWriter> &out, ION_SYMBOL_TABLE *symbolTable,
                                IStringTable *stringTable, const SharedPtr<__ISimpleOStream> &stream,
                                ION_WRITER_OPTIONS options);

}  // namespace quorsdk

#endif
