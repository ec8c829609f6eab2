// The settings with which a book's object serializer writes Ion: writer options, the book's
// symbol and string tables (not owned) and a text (the storage's folder).
#ifndef QUORSDK_SERIALIZERSETTINGS_H
#define QUORSDK_SERIALIZERSETTINGS_H

#include <string>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "ion_writer.h"

namespace quorsdk {

class ISymbolTable;
class IStringTable;

class QUORSDK_API SerializerSettings {
public:
    QUORSDK_DECLARE_ALLOCATION
    SerializerSettings(const ION_WRITER_OPTIONS &options, ISymbolTable *symbolTable, IStringTable *stringTable,
                       const std::string &text);
    ~SerializerSettings();

    const ION_WRITER_OPTIONS &getWriterOptions() const { return m_options; }
    ISymbolTable *getSymbolTable() const { return m_symbolTable; }
    IStringTable *getStringTable() const { return m_stringTable; }
    const std::string &getText() const { return m_text; }

private:
    ION_WRITER_OPTIONS m_options;
    ISymbolTable *m_symbolTable;
    IStringTable *m_stringTable;
    std::string m_text;
};

}  // namespace quorsdk

#endif
