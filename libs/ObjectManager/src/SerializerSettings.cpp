/*
 * Copies the options and text but stores the table pointers as given, so the tables must outlive
 * their use here.
 */
#include "SerializerSettings.h"

namespace quorsdk {

SerializerSettings::SerializerSettings(const ION_WRITER_OPTIONS &options, ISymbolTable *symbolTable,
                                       IStringTable *stringTable, const std::string &text)
    : m_options(options), m_symbolTable(symbolTable), m_stringTable(stringTable), m_text(text)
{
}

SerializerSettings::~SerializerSettings() {}

}  // namespace quorsdk
