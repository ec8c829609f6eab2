/*
 * Reads a component: plain fields become style properties, and the structs inside `set_parameters`
 * become content, each with its own structure and story line. One handler reads both levels, and
 * m_inParameters tells it which one it is on. The creator hands out the component only when the
 * parse succeeds. Style references are applied at the end, after the fields have been stored.
 */
#include "ComponentCreator.h"

#include "Component.h"
#include "SDKLog.h"
#include "SectionCreator.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "StructureCreator.h"
#include "VersionInfo.h"

namespace quorsdk {

ComponentCreator::~ComponentCreator() {}

int ComponentCreator::create(SharedPtr<IComponent> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    SharedPtr<ComponentImpl> component(new ComponentImpl(m_book));
    StreamParser parser(m_book, stream);
    ComponentParserHandler handler(m_book, &component);
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the Component (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    out = component;
    return 0;
}

// The handler keeps a pointer to the caller's SharedPtr, which must not be null and must outlive
// the handler. An empty one is filled with a new component.
ComponentParserHandler::ComponentParserHandler(IDigitalBook *book, SharedPtr<ComponentImpl> *component)
    : AbstractParserHandler(book), m_component(component), m_inParameters(false)
{
    if (!*m_component)
        m_component->reset(new ComponentImpl(book));
}

ComponentParserHandler::~ComponentParserHandler() {}

int ComponentParserHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    StreamReaderUtils::setStyleProperty(parser, field, value, (*m_component)->getPropertyList().get());
    return 0;
}

int ComponentParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    // Tested before the other cases, so this field opens a parameter level even inside another
    // one.
    if (field == kSym_set_parameters) {
        // A nested set_parameters leaves the fields after it as they were.
        bool outer = m_inParameters;
        m_inParameters = true;
        int rc = parser->parseContainer(this);
        // Restored before the result is looked at, so a failed parse cannot leave the flag set.
        m_inParameters = outer;
        return rc;
    }
    // Inside the parameters the field is a parameter's name. This test comes before the
    // `version_info` one, so a parameter of that name is read as content.
    if (m_inParameters) {
        SharedPtr<IStructure> root;
        // addContent supplies both the story line and the root that the structure handler needs,
        // so it must run first.
        SharedPtr<IStoryLine> storyLine = (*m_component)->addContent(field, root);
        StructureHandler handler(m_book, root, storyLine);
        int rc = parser->parseContainer(&handler);
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:ComponentParserHandler::handleStruct %d structure parse failed err= %d\r",
                   kLogError, static_cast<int>(field), rc);
        // A parameter that fails is only logged, and the component goes on being read.
        return 0;
    }
    if (field == kSym_version_info) {
        (*m_component)->setVersionInfoResult(parseVersionInfo(m_book, kSym_component, parser));
        return 0;
    }
    int rc = AbstractParserHandler::handleStruct(parser, field);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:ComponentParserHandler::handleStruct %d parse failed err= %d\r", kLogError,
               static_cast<int>(field), rc);
    return rc;
}

int ComponentParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    int rc = 0;
    if (field == kSym_parameter_list) {
        // The symbols go straight into the component's own list, so there is no copying step
        // afterwards.
        handler_SymbolList handler(m_book, &(*m_component)->getParameterList());
        rc = parser->parseContainer(&handler);
    } else {
        rc = AbstractParserHandler::handleList(parser, field);
    }
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:ComponentParserHandler::handleList %d parse failed err= %d\r", kLogError,
               static_cast<int>(field), rc);
    return rc;
}

int ComponentParserHandler::handleEnd(StreamParser *)
{
    return StreamReaderUtils::applyStyleReferences((*m_component)->getPropertyList(), false);
}

}  // namespace quorsdk
