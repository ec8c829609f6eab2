/*
 * Builds document sections and component layouts from Ion streams. Each create call makes an empty
 * object, moves the parser to the first value and walks it with a handler that fills the object in
 * place. Lists of layouts go through ConditionalLayoutsHandler, which reads each struct with a
 * LayoutHandler and adds the result to a template vector or to a component layout. Styles are
 * merged in handleEnd, after the fields of the struct have been read. A broken outer struct gives
 * 4, while a broken layout entry is logged and left out.
 */
#include "SectionCreator.h"

#include "Condition.h"
#include "ConditionHandler.h"
#include "DocSection.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "UlxId.h"
#include "VersionInfo.h"

namespace quorsdk {

SectionCreator::~SectionCreator() {}

int SectionCreator::create(SharedPtr<IDocSection> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<DocSection> section(new DocSection(m_book, 0));
    StreamParser parser(m_book, stream);
    SectionParserHandler handler(m_book, &section);
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the Section (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    // The id symbol is read back from the section once its struct has been walked, so this must
    // stay below the parse.
    section->setId(SharedPtr<IUlxId>(new UlxIdBase(section->getIdSymbol(), m_book)));
    out = section;
    return 0;
}

SectionParserHandler::~SectionParserHandler() {}

int SectionParserHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    StreamReaderUtils::setStyleProperty(parser, field, value, (*m_section)->getOrCreatePropertyList().get());
    return 0;
}

int SectionParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    // The parameters count as fields of the section itself: the same handler walks them, and
    // handleEnd also runs when this inner struct ends.
    if (field == kSym_set_parameters)
        return parser->parseContainer(this);
    if (field == kSym_version_info) {
        (*m_section)->setVersionInfoResult(parseVersionInfo(m_book, kSym_section, parser));
        return 0;
    }
    return AbstractParserHandler::handleStruct(parser, field);
}

int SectionParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_page_templates) {
        // The templates are gathered in a local vector, so the section gets them only when the
        // walk of the list succeeds. A failure is logged and 0 returned, because parseContainer
        // has stepped out and the other fields can still be read.
        ConditionalLayoutVector templates;
        ConditionalLayoutsHandler handler(m_book, &templates);
        int rc = parser->parseContainer(&handler);
        if (rc == 0)
            (*m_section)->setPageTemplates(templates);
        else
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the page template list for section (Error Code:%d)\r",
                   kLogError, rc);
        return 0;
    }
    // The base handler's code is dropped, so a list it cannot read does not stop the section.
    AbstractParserHandler::handleList(parser, field);
    return 0;
}

int SectionParserHandler::handleEnd(StreamParser *)
{
    // Passing false picks the style property rather than the parent style. The code returned here
    // becomes the result of the walk, so a missing property list fails it.
    return StreamReaderUtils::applyStyleReferences((*m_section)->getPropertyList(), false);
}

LayoutsCreator::~LayoutsCreator() {}

int LayoutsCreator::create(SharedPtr<IComponentLayout> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<ComponentLayoutImpl> layout(new ComponentLayoutImpl(m_book));
    StreamParser parser(m_book, stream);
    // The handler gets the address of the pointer, so a layout it creates itself reaches the owner
    // too.
    ConditionalLayoutsParserHandler handler(m_book, &layout);
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the Layouts (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    out = layout;
    return 0;
}

ConditionalLayoutsParserHandler::~ConditionalLayoutsParserHandler() {}

int ConditionalLayoutsParserHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    // The pointer may be empty; the first value or list then creates the layout.
    if (!*m_layout)
        m_layout->reset(new ComponentLayoutImpl(m_book));
    StreamReaderUtils::setStyleProperty(parser, field, value, (*m_layout)->getPropertyList().get());
    return 0;
}

int ConditionalLayoutsParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        int32_t result = parseVersionInfo(m_book, kSym_component_layout, parser);
        if (*m_layout)
            (*m_layout)->setVersionInfoResult(result);
        return 0;
    }
    return AbstractParserHandler::handleStruct(parser, field);
}

int ConditionalLayoutsParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (!*m_layout)
        m_layout->reset(new ComponentLayoutImpl(m_book));
    if (field == kSym_page_templates || field == kSym_layouts) {
        // Here the handler appends to the layout directly, so entries read before a failure stay,
        // unlike the section's templates.
        ConditionalLayoutsHandler handler(m_book, m_layout->get());
        int rc = parser->parseContainer(&handler);
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the layout list (Error Code:%d)\r", kLogError, rc);
        return 0;
    }
    if (field == kSym_parameter_list) {
        // Fills the layout's own list. An element that is not a symbol ends this walk, and the
        // symbols before it are kept.
        handler_SymbolList handler(m_book, &(*m_layout)->getParameterList());
        parser->parseContainer(&handler);
        return 0;
    }
    AbstractParserHandler::handleList(parser, field);
    return 0;
}

int ConditionalLayoutsParserHandler::handleEnd(StreamParser *)
{
    return *m_layout ? StreamReaderUtils::applyStyleReferences((*m_layout)->getPropertyList(), false) : 0;
}

ConditionalLayoutsHandler::~ConditionalLayoutsHandler() {}

int ConditionalLayoutsHandler::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<LayoutImpl> layout(new LayoutImpl(m_book));
    LayoutHandler handler(m_book, layout);
    int rc = parser->parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the page template (Error Code:%d)\r", kLogError, rc);
        // Returning 0 lets the list go on with its next struct; only this entry is lost.
        return 0;
    }
    if (m_templates)
        m_templates->push_back(layout);
    else if (m_layout)
        m_layout->getLayouts().push_back(layout);
    return 0;
}

LayoutHandler::LayoutHandler(IDigitalBook *book, const SharedPtr<LayoutImpl> &layout)
    : StructureHandler(book, layout->getStructure(), SharedPtr<IStoryLine>()), m_layout(layout)
{
}

LayoutHandler::~LayoutHandler() {}

int LayoutHandler::handleSExp(StreamParser *parser, SymbolID field)
{
    if (field != kSym_condition)
        return StreamReaderUtils::handleGenericSExp(this, parser, field);
    // The condition is deleted here on failure. On success the property value takes the pointer,
    // so it must not be deleted after that.
    Condition *condition = new Condition();
    ConditionHandler handler(m_book, condition);
    int rc = parser->parseContainer(&handler);
    if (rc != 0) {
        delete condition;
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the condition for page template (Error Code:%d)\r", kLogError,
               rc);
        // The error goes up through the layout's walk, so a template whose condition cannot be
        // read is dropped rather than kept without one.
        return rc;
    }
    m_layout->setCondition(PropertyValue::makeCondition(condition));
    return 0;
}

handler_SymbolList::~handler_SymbolList() {}

int handler_SymbolList::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (!value.isSymbol())
        return kResultNotASymbol;
    m_ids->push_back(value.getPayload());
    return 0;
}

}  // namespace quorsdk
