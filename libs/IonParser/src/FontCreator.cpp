/*
 * Reads an embedded font entity into a record with its family, style properties, location and
 * version result. When the location arrives, the handler also asks the book's storage for the
 * font's stream and resolves the path. The record is handed out only if the parse succeeds, but a
 * font whose data cannot be found still counts as parsed.
 */
#include "FontCreator.h"

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "PathUtils.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "VersionInfo.h"

namespace quorsdk {

FontCreator::~FontCreator() {}

int FontCreator::create(SharedPtr<EmbeddedFontRecord> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<EmbeddedFontRecord> record(new EmbeddedFontRecord());
    StreamParser parser(m_book, stream);
    handler_EmbeddedFontStruct handler(m_book, record);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        parser.nextStream();
        return 4;
    }
    out = record;
    return 0;
}

handler_EmbeddedFontStruct::~handler_EmbeddedFontStruct() {}

int handler_EmbeddedFontStruct::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    switch (field) {
    case kSym_font_family: m_target->family = value.getString(strings); break;
    // Style, weight and stretch keep the value's bare payload, without its type.
    case kSym_font_style: m_target->style = value.getPayload(); break;
    case kSym_font_weight: m_target->weight = value.getPayload(); break;
    case kSym_font_stretch: m_target->stretch = value.getPayload(); break;
    case kSym_location: setLocation(parser, value); break;
    default: break;
    }
    return 0;
}

// Fills three fields that belong together: the location, the data stream and the resolved path.
// The method has no result, so a missing resource is logged and leaves the record without data.
void handler_EmbeddedFontStruct::setLocation(StreamParser *, const PropertyValue &value)
{
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    m_target->location = value.getString(strings);
    // Cleared first, so that a second location that fails does not keep the stream of the one
    // before.
    m_target->data.reset();
    SharedPtr<IBookStorage> storage;
    int rc = m_book ? m_book->getBookStorage(storage) : 1;
    SharedPtr<__ISimpleIStream> data;
    if (rc == 0 && storage) rc = storage->getResourceStream(data, m_target->location);
    // A storage that reports success but gives no stream is treated as a failure; otherwise
    // nothing would be logged.
    if (rc == 0 && !data) rc = 13;
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Error geting stream for embedded font(Error Code: %d)\r", kLogError, rc);
    else
        m_target->data = data;

    char buffer[kPathBufferSize];
    const char *location = m_target->location.c_str();
    const char *resolved = m_book && location ? m_book->resolvePath(buffer, location) : nullptr;
    m_target->resolvedLocation = ImmutableString();
    // The path is interned before the method returns, because the local buffer it may lie in ends
    // here.
    if (resolved && strings) strings->internString(m_target->resolvedLocation, resolved, -1);
}

int handler_EmbeddedFontStruct::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        // Only the result is stored, 1 for unsupported; the font is read on either way.
        m_target->versionInfo = parseVersionInfo(m_book, kSym_font, parser);
        return 0;
    }
    // Other structs are read by this same handler, so font fields inside them go into the same
    // record.
    return parser->parseContainer(this);
}

}  // namespace quorsdk
