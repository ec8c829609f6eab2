/*
 * Reads an auxiliary data entity into an AuxiliaryData object that the creator and both handlers
 * share. The outer handler takes the entity's id and opens a new AuxiliaryDatumHandler for each
 * nested struct, whether it stands directly in the entity or in a list. That inner handler
 * collects one key and one value and stores the pair when its struct ends.
 */
#include "AuxiliaryDataCreator.h"

#include "AuxiliaryData.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "UlxId.h"

namespace quorsdk {

int AbstractCreator::parseAuxiliaryData(SymbolID ownerId, SharedPtr<IAuxiliaryData> &out,
                                        const SharedPtr<__ISimpleIStream> &stream)
{
    StreamParser parser(m_book, stream);
    SharedPtr<AuxiliaryData> data(new AuxiliaryData(m_book, ownerId));
    handler_AuxiliaryDataStruct handler(m_book, data);
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    if (rc != 0) {
        parser.nextStream();
        return 4;
    }
    // Assigned only after the whole entity was read, so a failure leaves the caller's pointer as
    // it was.
    out = data;
    return 0;
}

AuxiliaryDataCreator::~AuxiliaryDataCreator() {}

handler_AuxiliaryDataStruct::~handler_AuxiliaryDataStruct() {}

int handler_AuxiliaryDataStruct::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_ulx_id) {
        // Only a symbol names the entity.
        if (value.isSymbol())
            m_data->setId(SharedPtr<IUlxId>(new UlxIdBase(static_cast<SymbolID>(value.getPayload()), m_book)));
        // An id that is not a symbol is passed over without an error, and the entity keeps the id
        // state it had.
        return 0;
    }
    sdkLog(0, __FILE__, __LINE__, "%s:Unknown Type: <%d> encountered\r", kLogWarn, static_cast<int>(field));
    return 0;
}

int handler_AuxiliaryDataStruct::handleStruct(StreamParser *parser, SymbolID)
{
    AuxiliaryDatumHandler entry(m_book, m_data);
    return parser->parseContainer(&entry);
}

int handler_AuxiliaryDataStruct::handleList(StreamParser *parser, SymbolID)
{
    // The same handler reads the list, so structs inside it come back to handleStruct and become
    // entries too.
    return parser->parseContainer(this);
}

AuxiliaryDatumHandler::~AuxiliaryDatumHandler() {}

int AuxiliaryDatumHandler::handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field)
{
    ION_STRING text;
    iERR err = parser->readString(text);
    if (err)
        return err;
    // Text under this field is kept as raw bytes with its length, not put into the string table.
    if (field == kSym_value)
        return handleValue(parser, field, PropertyValue::makeBlob(text.value, text.length));
    return handleValue(parser, field,
                       PropertyValue::makeString(strings, reinterpret_cast<const char *>(text.value), text.length));
}

int AuxiliaryDatumHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    switch (field) {
    case kSym_key: m_key = value.getPayload(); break;
    case kSym_value: m_value = value; break;
    default:
        sdkLog(0, __FILE__, __LINE__, "%s:Unknown field %d in metadata struct handler!\r", kLogWarn,
               static_cast<int>(field));
        break;
    }
    return 0;
}

// The pair is stored here because key and value may come in either order. An entry lacking one of
// them is dropped without an error, and of a repeated field the last one counts.
int AuxiliaryDatumHandler::handleEnd(StreamParser *)
{
    if (m_key != 0 && !m_value.isUnset())
        m_data->setValueById(m_key, m_value);
    return 0;
}

}  // namespace quorsdk
