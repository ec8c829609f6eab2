// Reads an auxiliary_data entity: its ulx_id and a list of key/value entry structs.
#ifndef QUORSDK_AUXILIARYDATACREATOR_H
#define QUORSDK_AUXILIARYDATACREATOR_H

#include <cstdint>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "PropertyValue.h"
#include "SharedPtr.h"

namespace quorsdk {

class AuxiliaryData;

class QUORSDK_API AuxiliaryDataCreator : public AbstractCreator {
public:
    explicit AuxiliaryDataCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~AuxiliaryDataCreator() override;
};

// The entity's struct: ulx_id, and entries as struct values, also inside lists.
class QUORSDK_API handler_AuxiliaryDataStruct : public AbstractParserHandler {
public:
    handler_AuxiliaryDataStruct(IDigitalBook *book, const SharedPtr<AuxiliaryData> &data)
        : AbstractParserHandler(book), m_data(data)
    {
    }
    ~handler_AuxiliaryDataStruct() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;

private:
    SharedPtr<AuxiliaryData> m_data;
};

// One entry: key (a string) and value; stored at the end when it has both.
class QUORSDK_API AuxiliaryDatumHandler : public AbstractParserHandler {
public:
    AuxiliaryDatumHandler(IDigitalBook *book, const SharedPtr<AuxiliaryData> &data)
        : AbstractParserHandler(book), m_data(data), m_key(0)
    {
    }
    ~AuxiliaryDatumHandler() override;
    int handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field) override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleEnd(StreamParser *parser) override;

private:
    SharedPtr<AuxiliaryData> m_data;
    int32_t m_key;
    PropertyValue m_value;
};

}  // namespace quorsdk

#endif
