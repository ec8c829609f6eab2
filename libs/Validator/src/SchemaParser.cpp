/*
 * Fills the entity table from a stream of Ion values by passing control down a chain of handlers,
 * one for each kind of container. The top handler walks nested structs and lists until it meets an
 * elements list; each struct in that list is gathered in a local handler and entered in the table
 * once it has been read to its end. An inline type writes into the same property map as the
 * element's bounds. Errors travel back up as result codes, and a failed allocation is turned into
 * such a code as well.
 */
#include "SchemaParser.h"

#include <new>

#include "SDKLog.h"
#include "ion_errors.h"
#include "ion_reader.h"
#include "ion_string.h"

namespace quorsdk {

namespace {

// The length is passed explicitly, so the blob does not depend on a terminator.
PropertyValue textBlob(const std::string &text)
{
    return PropertyValue::makeBlob(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

// ---- SDLParserHandler

int SDLParserHandler::descend(ionutil::IonParser *parser)
{
    // Each level is a nested call: the depth is bounded so that input cannot exhaust the stack.
    if (m_depth >= kMaxDepth) return IERR_INVALID_STATE;
    // The same handler serves every level, so the depth is a member. It is lowered again on an
    // error result too, and the 65th nested container is refused.
    ++m_depth;
    int result = parser->parseContainer(this);
    --m_depth;
    return result;
}

int SDLParserHandler::handleStruct(ionutil::IonParser *parser, int, std::string)
{
    return descend(parser);
}

int SDLParserHandler::handleList(ionutil::IonParser *parser, int, std::string fieldName)
{
    // Inside this list the element handler takes over, so its contents do not count towards the
    // depth.
    if (fieldName == "elements") {
        ElementListHandler elements(m_entities);
        return parser->parseContainer(&elements);
    }
    return descend(parser);
}

int SDLParserHandler::finished(ionutil::IonParser *)
{
    return 0;
}

// ---- ElementListHandler

int ElementListHandler::handleStruct(ionutil::IonParser *parser, int, std::string)
{
    ElementHandler element;
    int result = parser->parseContainer(&element);
    // Leaving here keeps a half-read element out of the table.
    if (result != 0) return result;
    if (!m_entities) return IERR_INVALID_ARG;

    try {
        // The annotation may follow other fields in the struct, so the key is known only after the
        // whole struct has been read.
        auto found = m_entities->find(element.getAnnotation());
        if (found == m_entities->end()) {
            m_entities->emplace(element.getAnnotation(), element.getProperties());
            return 0;
        }
        sdkLog(0, __FILE__, __LINE__, "%s:Replacing properties for entity %s\r", kLogWarn,
               element.getAnnotation().c_str());
        // The whole map is replaced: a bound given only by the earlier element does not survive.
        found->second = element.getProperties();
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return 0;
}

// ---- ElementHandler

int ElementHandler::handle(ionutil::IonParser *, int, long long value, std::string fieldName)
{
    if (fieldName != "min_occurs" && fieldName != "max_occurs") return 0;
    // The low 32 bits of the value.
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
    try {
        // emplace keeps the first value of a repeated field. For example, 4294967297 is stored as
        // 1 and 4294967295 as -1.
        m_properties.emplace(fieldName, PropertyValue::setInteger(low, kUnitNone));
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return 0;
}

int ElementHandler::handleSymbol(ionutil::IonParser *, int, int, std::string symbolText,
                                 std::string fieldName)
{
    try {
        // Here the last annotation wins, unlike the bounds. Any symbol given for max_occurs means
        // unbounded, whatever its text.
        if (fieldName == "type_annotation")
            m_annotation = symbolText;
        else if (fieldName == "max_occurs")
            m_properties.emplace(fieldName, PropertyValue::setInteger(kSchemaUnbounded, kUnitNone));
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return 0;
}

int ElementHandler::handleStruct(ionutil::IonParser *parser, int, std::string fieldName)
{
    // A type given by name arrives as a symbol, not a struct, and adds no property.
    if (fieldName != "type") return 0;
    ElementTypeHandler type(&m_properties);
    return parser->parseContainer(&type);
}

// ---- ElementTypeHandler

int ElementTypeHandler::handleSymbol(ionutil::IonParser *, int, int, std::string symbolText,
                                     std::string fieldName)
{
    if (!m_properties) return IERR_INVALID_ARG;
    try {
        m_properties->emplace(fieldName, textBlob(symbolText));
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return 0;
}

int ElementTypeHandler::handleList(ionutil::IonParser *parser, int, std::string fieldName)
{
    if (fieldName != "values") return 0;
    if (!m_properties) return IERR_INVALID_ARG;
    try {
        PropertyVector values;
        ValueListHandler list(&values);
        int result = parser->parseContainer(&list);
        // The vector is stored only when the list was read to its end, and a second values list
        // does not replace the first.
        if (result == 0) m_properties->emplace(fieldName, PropertyValue::makeVector(values));
        return result;
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
}

// ---- ValueListHandler

int ValueListHandler::handleSymbol(ionutil::IonParser *, int, int, std::string symbolText, std::string)
{
    if (!m_values) return IERR_INVALID_ARG;
    try {
        m_values->push_back(textBlob(symbolText));
    } catch (const std::bad_alloc &) {
        return IERR_NO_MEMORY;
    }
    return 0;
}

}  // namespace quorsdk
