/*
 * Supplies the default reading of stream elements, which turns strings, integers, timestamps and
 * structs into a PropertyValue and passes it to handleValue. A subclass that only wants finished
 * values can therefore override that one method, while one that needs the raw element overrides
 * the earlier step. Lists and s-expressions go to StreamReaderUtils with this handler as the
 * receiver. A nonzero result means failure and is returned to the caller.
 */
#include "AbstractParserHandler.h"

#include "IDigitalBook.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "StringTable.h"
#include "SymbolTable.h"
#include "ion_reader.h"
#include "ion_string.h"

namespace quorsdk {

namespace {
const int kMaxAnnotations = 5;
}

AbstractParserHandler::~AbstractParserHandler() {}

int AbstractParserHandler::handleString(StreamParser *parser, IStringTable *strings, SymbolID field)
{
    ION_READER *reader = parser ? parser->getReader() : nullptr;
    // With no reader there are no annotations to look at; a null parser also takes this way and
    // ends as IERR_INVALID_ARG in handleStringValue.
    if (!reader) return handleStringValue(parser, strings, field);

    SID sids[kMaxAnnotations];
    SIZE count = 0;
    iERR err = ion_reader_get_annotation_sids(reader, sids, kMaxAnnotations, &count);
    if (err) return err;
    bool bookSymbol = false;
    for (SIZE i = 0; i < count; ++i) {
        // Annotation ids belong to the stream, so they are mapped to the book's ids before the
        // comparison.
        if (parser->toBookSymbolId(sids[i]) == kSym_ulx_id) bookSymbol = true;
    }
    ISymbolTable *bookSymbols = m_book ? m_book->getSymbolTable() : nullptr;
    if (!bookSymbol || !bookSymbols) return handleStringValue(parser, strings, field);

    ION_STRING text;
    ion_string_init(&text);
    if ((err = ion_reader_read_string(reader, &text)) != IERR_OK) return err;
    SymbolID id = bookSymbols->addSymbol(reinterpret_cast<const char *>(text.value), text.length);
    // An empty text names no symbol: it is read as the plain string it is.
    if (id == 0) return handleValue(parser, field, PropertyValue::makeString(strings, "", 0));
    // The annotated string arrives as a symbol and bypasses handleStringValue, so an override of
    // that method does not see it.
    return handleValue(parser, field, PropertyValue::initSymbol(id));
}

int AbstractParserHandler::handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field)
{
    if (!parser) return IERR_INVALID_ARG;
    ION_STRING text;
    iERR err = parser->readString(text);
    if (err) return err;
    return handleValue(parser, field,
                       PropertyValue::makeString(strings, reinterpret_cast<const char *>(text.value), text.length));
}

int AbstractParserHandler::handleValue(StreamParser *, SymbolID, PropertyValue)
{
    return 0;
}

int AbstractParserHandler::handleInteger(StreamParser *parser, SymbolID field, int64_t value)
{
    // Only the low 32 bits are kept.
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
    // For example, 4294967297 (2^32 + 1) arrives as 1, and 4294967295 as -1.
    return handleValue(parser, field, PropertyValue::setInteger(low, kUnitNone));
}

int AbstractParserHandler::handleTimestamp(StreamParser *parser, SymbolID field, const ION_TIMESTAMP &timestamp)
{
    return handleValue(parser, field, PropertyValue::makeTimestamp(PropertyTimestamp::fromIon(timestamp)));
}

int AbstractParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    PropertyValue value;
    int rc = StreamReaderUtils::readStruct(m_book, parser, field, value);
    // A struct that cannot be read never reaches handleValue.
    if (rc != 0) return rc;
    return handleValue(parser, field, value);
}

int AbstractParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    return StreamReaderUtils::readList(this, parser, field, true);
}

int AbstractParserHandler::handleSExp(StreamParser *parser, SymbolID field)
{
    return StreamReaderUtils::handleGenericSExp(this, parser, field);
}

int AbstractParserHandler::handleEnd(StreamParser *)
{
    return 0;
}

}  // namespace quorsdk
