/*
 * Turns one Ion struct into a book resource. The create method walks the struct with a
 * StreamParser, whose callbacks go to a ResourceParserHandler that writes into the same Resource.
 * The id is built from the resource name, so it can be set only after the walk has ended. The
 * caller's pointer is assigned last and stays as it was on failure.
 */
#include "ResourceCreator.h"

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "Resource.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "SymbolTable.h"
#include "UlxId.h"
#include "VersionInfo.h"

namespace quorsdk {

ResourceCreator::~ResourceCreator() {}

int ResourceCreator::create(SharedPtr<IResource> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<Resource> resource(new Resource(__PropertyList::create(m_book), m_book));
    StreamParser parser(m_book, stream);
    ResourceParserHandler handler(m_book, resource);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        // Drops the reader, which may stand anywhere in the broken struct, instead of handing it
        // back to the pool.
        parser.nextStream();
        return 4;
    }
    SymbolID name = 0;
    resource->getResourceName(name);
    resource->setId(SharedPtr<IUlxId>(new UlxIdBase(name, m_book)));
    out = resource;
    return 0;
}

ResourceParserHandler::~ResourceParserHandler() {}

int ResourceParserHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_referred_resources) {
        // Only a list names resources; an empty one says nothing.
        PropertyVector elements;
        if (!value.isPropertyVector() || !value.copyPropertyVector(elements) || elements.empty()) return 0;
        // Names given as strings become the book's symbols of those texts, so that every
        // element names its resource by symbol.
        ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
        // The parser hands out strings together with its own table, so their payloads are looked
        // up there first.
        IStringTable *strings = parser ? parser->getStringTable() : nullptr;
        if (!strings && m_book) strings = m_book->getStringTable();
        bool changed = false;
        PropertyVector named;
        for (const PropertyValue &element : elements) {
            // Elements that are not strings keep their place; without both tables a string stays a
            // string too.
            if (!element.isString() || !symbols || !strings) {
                named.push_back(element);
                continue;
            }
            changed = true;
            int32_t length = 0;
            const char *text = strings->getText(element.getPayload(), &length);
            SymbolID id = text && length > 0 ? symbols->addSymbol(text, length) : 0;
            // An empty text names nothing.
            if (id != 0) named.push_back(PropertyValue::initSymbol(id));
        }
        // A list without strings keeps the value it came with. A list of empty texts alone is
        // stored as an empty vector.
        if (changed) value = PropertyValue::makeVector(named);
    }
    if (m_target) m_target->setProperty(field, value);
    return 0;
}

int ResourceParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        int32_t result = parseVersionInfo(m_book, kSym_external_resource, parser);
        if (m_target) m_target->setVersionInfoResult(result);
        return 0;
    }
    return AbstractParserHandler::handleStruct(parser, field);
}

// Only the referred resources are read, and readList hands the finished vector back to
// handleValue. Other lists are not entered, and the parser's next step passes over them.
int ResourceParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    // A list that cannot be read leaves the property unset; the struct's walk goes on.
    if (field == kSym_referred_resources) StreamReaderUtils::readList(this, parser, field, true);
    return 0;
}

}  // namespace quorsdk
