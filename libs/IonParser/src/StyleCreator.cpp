/*
 * Reads styles from an Ion stream and registers them with the book content. Both entry points
 * share run, which differs only in the handler it is given: one reads a single style, the other
 * walks a group and starts a fresh style handler for each struct in it. A style gathers its
 * properties in a list and registers itself in handleEnd, so the creator returns no style object.
 */
#include "StyleCreator.h"

#include <new>

#include "Condition.h"
#include "ConditionHandler.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"

namespace quorsdk {

namespace {
enum { kResultParseFailed = 4, kResultNoStyleName = 42 };
}

handler_StyleStruct::handler_StyleStruct(IDigitalBook *book)
    : AbstractParserHandler(book), m_style(__PropertyList::create(book))
{
}

int handler_StyleStruct::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    return StreamReaderUtils::setStyleProperty(parser, field, value, m_style.get());
}

// The raw condition has one owner at a time: paths that do not hand it to the property list delete
// it. A failure here drops the condition and keeps the style.
int handler_StyleStruct::handleSExp(StreamParser *parser, SymbolID field)
{
    if (field != kSym_conditional_styling) return AbstractParserHandler::handleSExp(parser, field);
    Condition *condition = nullptr;
    try {
        condition = new Condition();
    } catch (const std::bad_alloc &) {
    }
    // A failed allocation leaves the pointer null and takes the same error path, where deleting
    // null does nothing.
    int rc = condition ? 0 : 17;
    if (rc == 0) {
        ConditionHandler handler(m_book, condition);
        rc = parser->parseContainer(&handler);
    }
    if (rc != 0) {
        delete condition;
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse the conditional styling for style");
        return 0;
    }
    if (m_style) m_style->setProperty(kSym_conditional_styling, PropertyValue::makeCondition(condition), true);
    else delete condition;
    return 0;
}

// A style without a symbol as its name cannot be registered and fails with 42. Without book
// content it is dropped and still returns 0.
int handler_StyleStruct::handleEnd(StreamParser *)
{
    if (!m_style) return kResultNoStyleName;
    PropertyValue name = m_style->getProperty(kSym_style_name);
    if (!name.isSymbol()) return kResultNoStyleName;
    // Comes before addStyle, so the style is registered with its references already applied.
    StreamReaderUtils::applyStyleReferences(m_style, true);
    SharedPtr<IBookContent> content;
    if (m_book) m_book->getBookContent(content);
    if (content) content->addStyle(static_cast<SymbolID>(name.getPayload()), m_style);
    return 0;
}

int handler_StyleGroupStruct::handleStruct(StreamParser *parser, SymbolID)
{
    handler_StyleStruct style(m_book);
    return parser->parseContainer(&style);
}

int handler_StyleGroupStruct::handleList(StreamParser *parser, SymbolID)
{
    // The handler reads the list itself, so structs at any list depth reach handleStruct.
    return parser->parseContainer(this);
}

int StyleCreator::run(const SharedPtr<__ISimpleIStream> &stream, AbstractParserHandler &handler)
{
    StreamParser parser(m_book, stream);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        parser.nextStream();
        return kResultParseFailed;
    }
    return 0;
}

int StyleCreator::create(const SharedPtr<__ISimpleIStream> &stream)
{
    handler_StyleStruct handler(m_book);
    return run(stream, handler);
}

int StyleCreator::createStyleGroup(const SharedPtr<__ISimpleIStream> &stream)
{
    handler_StyleGroupStruct handler(m_book);
    return run(stream, handler);
}

}  // namespace quorsdk
