/*
 * Reads a named block of strings from an Ion stream. The creator owns the block and gives the
 * handler a pointer to its shared pointer; the handler fills it in place, and the caller receives
 * it only if the whole parse succeeds.
 */
#include "TextBlockCreator.h"

#include "SDKLog.h"
#include "StreamParser.h"
#include "ion_reader.h"
#include "ion_string.h"

namespace quorsdk {

TextBlockCreator::~TextBlockCreator() {}

int TextBlockCreator::create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<__TextBlock> &out)
{
    SharedPtr<__TextBlock> block(new __TextBlock());
    StreamParser parser(m_book, input);
    TextBlockHandler handler(m_book, &block);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the text pool (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    out = block;
    return 0;
}

TextBlockHandler::~TextBlockHandler() {}

// The field is not looked at, so strings are stored in reading order wherever they occur.
int TextBlockHandler::handleStringValue(StreamParser *parser, IStringTable *, SymbolID)
{
    if (!parser) return IERR_INVALID_ARG;
    ION_STRING text;
    iERR err = parser->readString(text);
    if (err) return err;
    SharedUnicodeBuf range;
    range.assign(text.value, text.length, SharedUnicodeBuf::kUtf8);
    (*m_block)->strings.push_back(range);
    return 0;
}

int TextBlockHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_name && value.isSymbol()) (*m_block)->name = static_cast<SymbolID>(value.getPayload());
    return 0;
}

// Using the same handler flattens nested lists: [a, [b, c]] written with strings gives three
// entries in a row.
int TextBlockHandler::handleList(StreamParser *parser, SymbolID)
{
    return parser->parseContainer(this);
}

}  // namespace quorsdk
