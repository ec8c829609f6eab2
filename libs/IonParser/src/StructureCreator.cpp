/*
 * Builds storylines and structures from Ion streams. Both creators step a StreamParser to the
 * first value, let parseContainer drive a handler over it, and assign the result only when that
 * succeeds. StructureHandler stores properties on its target at once but queues paragraph
 * elements, because which of them belong to the paragraph is settled only in handleEnd. Content
 * lists alternate between two handlers: StructureHandler starts a ContentListHandler, which starts
 * a new StructureHandler for an inline child or asks the book content for a child named by symbol.
 * A thread-local counter bounds that recursion, and the storyline passed down it collects plugins.
 */
#include "StructureCreator.h"

#include <boost/make_shared.hpp>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "LoadingGuard.h"
#include "Plugin.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "StoryLine.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "Structure.h"
#include "VersionInfo.h"
#include "ion_reader.h"
#include "ion_string.h"

namespace quorsdk {

namespace {

// Content lists being read on this thread (parsers belong to one thread). Their structures,
// inline or stored, hold content lists in turn, each read one level further down the stack.
thread_local int t_contentLists = 0;

// One more content list while it lives; not entered, and nothing counted, at the limit that
// the generic reading of nested values also keeps.
class ContentListLevel {
public:
    // The test reads the counter before it is raised, so exactly kMaxGenericNesting levels can be
    // open at once and the next one is refused.
    ContentListLevel() : m_entered(t_contentLists < StreamReaderUtils::kMaxGenericNesting)
    {
        if (m_entered) ++t_contentLists;
    }
    ~ContentListLevel()
    {
        // Only a level that was counted is taken back; without the flag a refused level would
        // lower the count for the lists still open above it.
        if (m_entered) --t_contentLists;
    }
    // A copy would run the destructor twice for one increment, so copying is ruled out.
    ContentListLevel(const ContentListLevel &) = delete;
    ContentListLevel &operator=(const ContentListLevel &) = delete;
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

// The current string as a new UTF-8 range.
int readText(StreamParser *parser, SharedUnicodeBuf &out)
{
    if (!parser) return IERR_INVALID_ARG;
    ION_STRING text;
    iERR err = parser->readString(text);
    if (err) return err;
    // An ION_STRING is a counted string with no promised terminator, so the length has to go along
    // with the pointer.
    out.assign(text.value, text.length, SharedUnicodeBuf::kUtf8);
    return 0;
}

// The cast gives null both for an empty pointer and for a structure that is not a UlxObject; in
// either case nothing is set.
void setObjectId(const SharedPtr<IStructure> &structure, SymbolID id, IDigitalBook *book)
{
    if (UlxObject *object = dynamic_cast<UlxObject *>(structure.get()))
        object->setId(SharedPtr<IUlxId>(new UlxIdBase(id, book)));
}

// The symbol stored as the structure's ulx_id, 0 when it has none.
SymbolID storedId(const SharedPtr<IStructure> &structure)
{
    const SharedPtr<__PropertyList> &list = structure->getPropertyList();
    if (!list) return 0;
    PropertyValue value = list->getProperty(kSym_ulx_id);
    // Callers read 0 as "no id", so a ulx_id of another type counts the same as a missing one.
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : 0;
}

}  // namespace

// ---- creators

StoryLineCreator::~StoryLineCreator() {}

// Whatever goes wrong, the caller gets 4 and out keeps its old value; the parser's own code
// appears only in the log.
int StoryLineCreator::create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IStoryLine> &out)
{
    StreamParser parser(m_book, input);
    SharedPtr<StoryLine> storyLine(new StoryLine(m_book, 0));
    StoryLineHandler handler(m_book, storyLine);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the StoryLine (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    // Done after the parse, since the fields that can supply a name are read there. If getName
    // leaves the variable alone, the id is built from 0.
    SymbolID name = 0;
    storyLine->getName(name);
    storyLine->setId(SharedPtr<IUlxId>(new UlxIdBase(name, m_book)));
    out = storyLine;
    return 0;
}

StructureCreator::~StructureCreator() {}

int StructureCreator::create(const SharedPtr<__ISimpleIStream> &input, SharedPtr<IStructure> &out)
{
    StreamParser parser(m_book, input);
    SharedPtr<IStructure> structure(boost::make_shared<Structure>(m_book, 0));
    // The empty storyline switches plugin collection off for this structure and for the inline
    // children below it, since the same pointer is passed down.
    StructureHandler handler(m_book, structure, SharedPtr<IStoryLine>());
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the Structure (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    // The id is taken once more from the finished property list, so that object and property
    // agree. With no symbol stored there, the id is set from 0.
    setObjectId(structure, storedId(structure), m_book);
    out = structure;
    return 0;
}

// ---- StructureHandler

StructureHandler::StructureHandler(IDigitalBook *book, const SharedPtr<IStructure> &target,
                                   const SharedPtr<IStoryLine> &plugins)
    : AbstractParserHandler(book), m_target(target), m_plugins(plugins), m_styleEvents(new EventsVector()), m_nested(0)
{
}

StructureHandler::~StructureHandler() {}

// Only the content field turns a string into paragraph text; strings in other fields take the base
// class's route. The element is queued here and reaches the target in handleEnd.
int StructureHandler::handleStringValue(StreamParser *parser, IStringTable *strings, SymbolID field)
{
    if (field != kSym_content) return AbstractParserHandler::handleStringValue(parser, strings, field);
    SharedUnicodeBuf text;
    int rc = readText(parser, text);
    if (rc != 0) return rc;
    m_elements.push_back(SharedPtr<ParagraphElement>(new TextElement(text)));
    return 0;
}

int StructureHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_ulx_id) {
        // An id that is not a symbol is malformed: the field is left out.
        if (!value.isSymbol()) return 0;
        setObjectId(m_target, static_cast<SymbolID>(value.getPayload()), m_book);
    }
    // A ulx_id symbol goes on to this call as well, so that storedId can find it among the
    // properties afterwards.
    return StreamReaderUtils::setStyleProperty(parser, field, value, m_target->getProperties());
}

int StructureHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    switch (field) {
    // The same handler reads the inner struct, so its fields land on the target as if written
    // directly in the structure. That brings an extra handleEnd: m_nested goes from 0 to 1, the
    // inner end returns early, and back at 0 the outer end does the finishing work once. The
    // result is kept in rc so that the count is lowered on failure too.
    case kSym_set_parameters: {
        ++m_nested;
        int rc = parser->parseContainer(this);
        --m_nested;
        return rc;
    }
    // Content given as a struct refers to a text block by name and index instead of holding the
    // text. If it cannot be read, the structure goes on without this element.
    case kSym_content: {
        ContentStructHandler reference(m_book);
        int rc = parser->parseContainer(&reference);
        if (rc != 0) {
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse content struct in StructureHandler, ErrorCode : %d\r",
                   kLogError, rc);
            return 0;
        }
        m_elements.push_back(
            SharedPtr<ParagraphElement>(new TextBlockElement(m_book, reference.getName(), reference.getIndex())));
        return 0;
    }
    case kSym_version_info:
        // The type is asked for at this moment, so the order of the fields can matter to the
        // version check.
        m_target->setVersionInfoResult(parseVersionInfo(m_book, m_target->getType(), parser));
        return 0;
    default:
        return AbstractParserHandler::handleStruct(parser, field);
    }
}

int StructureHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_content_list) {
        // The level has to live until the list is parsed, because lists nested inside it compare
        // against the same counter. When it is refused, the parser is not started on the list and
        // the too-deep code is returned.
        ContentListLevel level;
        ContentListHandler list(m_book, m_target, m_plugins);
        int rc = level.entered() ? parser->parseContainer(&list) : kResultNestedTooDeep;
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the content list in StructureHandler, ErrorCode : %d\r",
                   kLogError, rc);
        // Queued behind what the content field gave, which keeps reading order. Elements gathered
        // before an error are taken over too, yet rc still reports the failure.
        m_elements.insert(m_elements.end(), list.getElements().begin(), list.getElements().end());
        return rc;
    }
    if (field == kSym_style_events) {
        // The handler writes straight into m_styleEvents, so events read before a failure stay.
        // Unlike a bad content list, a bad event list does not fail the structure.
        StyleEventListHandler events(m_book, m_styleEvents);
        if (parser->parseContainer(&events) != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the event list for %d\r", kLogError,
                   static_cast<int>(m_target->getId()));
        return 0;
    }
    return AbstractParserHandler::handleList(parser, field);
}

// Finishes the target once its fields are in: registers a plugin, attaches the queued elements and
// style events, and applies style references last, when the properties they work on have been
// stored.
int StructureHandler::handleEnd(StreamParser *)
{
    if (m_nested > 0) return 0;
    const SymbolID type = m_target->getType();
    if (m_plugins && type == kSym_plugin) {
        const SharedPtr<__PropertyList> &properties = m_target->getPropertyList();
        PropertyValue resource = properties ? properties->getProperty(kSym_resource_name) : PropertyValue();
        // A resource_name that is missing or not a symbol gives name 0, and the plugin is still
        // added.
        SymbolID name = resource.isSymbol() ? static_cast<SymbolID>(resource.getPayload()) : 0;
        m_plugins->addPlugin(SharedPtr<IPlugin>(new Plugin(m_book, name, properties)));
    }
    for (const SharedPtr<ParagraphElement> &element : m_elements) {
        switch (element->getKind()) {
        case ParagraphElement::kText:
        case ParagraphElement::kTextBlock:
            m_target->addParagraphElement(element);
            break;
        // An embedded structure joins the paragraph only if the type is text or an element is
        // already attached. With another type, the queue embedded, text, embedded loses its first
        // entry and keeps the other two; the dropped one remains a child, since addChild appended
        // it earlier.
        case ParagraphElement::kEmbedded:
            if (!m_target->getParagraphElements().empty() || type == kSym_text)
                m_target->addParagraphElement(element);
            break;
        default:
            break;
        }
    }
    if (!m_styleEvents->empty()) m_target->setStyleEvents(m_styleEvents);
    return StreamReaderUtils::applyStyleReferences(m_target->getPropertyList(), false);
}

// The storyline's fields are read into its root structure, while the storyline itself travels
// along as the collector of plugins.
StoryLineHandler::StoryLineHandler(IDigitalBook *book, const SharedPtr<IStoryLine> &storyLine)
    : StructureHandler(book, storyLine->getStructure(), storyLine)
{
}

StoryLineHandler::~StoryLineHandler() {}

// ---- ContentListHandler

ContentListHandler::~ContentListHandler() {}

int ContentListHandler::handleStringValue(StreamParser *parser, IStringTable *, SymbolID)
{
    SharedUnicodeBuf text;
    int rc = readText(parser, text);
    if (rc != 0) return rc;
    m_elements.push_back(SharedPtr<ParagraphElement>(new TextElement(text)));
    return 0;
}

// A symbol in the list names a structure kept by the book. Other plain values are skipped, but a
// name that cannot be resolved returns 5, which is stricter than the treatment of a broken inline
// child.
int ContentListHandler::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (!value.isSymbol()) return 0;
    const SymbolID id = static_cast<SymbolID>(value.getPayload());
    // A structure that contains itself, directly or through others, ends here.
    LoadingGuard guard(LoadingGuard::kStructure, id);
    if (!guard.entered()) return 5;
    SharedPtr<IBookContent> content;
    if (!m_book || m_book->getBookContent(content) != 0 || !content) return 5;
    SharedPtr<IStructure> child;
    if (content->getStructure(child, id) != 0 || !child) return 5;
    addChild(child);
    return 0;
}

int ContentListHandler::handleStruct(StreamParser *parser, SymbolID)
{
    return parseChildStructure(parser, SharedPtr<IStructure>(boost::make_shared<Structure>(m_book, 0)));
}

// A child that fails to parse is logged and not appended, and 0 is returned so that its siblings
// are still read.
int ContentListHandler::parseChildStructure(StreamParser *parser, const SharedPtr<IStructure> &child)
{
    StructureHandler handler(m_book, child, m_plugins);
    if (parser->parseContainer(&handler) != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse a structure while parsing the content list for %d\r",
               kLogError, static_cast<int>(m_parent->getId()));
    else
        addChild(child);
    // Here 0 leaves the child's id untouched, unlike in StructureCreator::create.
    if (SymbolID id = storedId(child)) setObjectId(child, id, m_book);
    return 0;
}

// The child is appended to the parent in any case; being part of the paragraph is a separate
// question. For the list A, "text", B, where neither structure has a render value, A is only a
// child, while B follows an element and is embedded too. In first place a structure needs the
// lowest bit of render: 3 & 1 is 1 and embeds it, 2 & 1 is 0 and does not.
void ContentListHandler::addChild(const SharedPtr<IStructure> &child)
{
    if (!child) return;
    m_parent->appendChild(child);
    if (m_elements.empty()) {
        const SharedPtr<__PropertyList> &list = child->getPropertyList();
        PropertyValue render = list ? list->getProperty(kSym_render) : PropertyValue();
        if (!render.isNumeric() || (render.getInt() & 1) == 0) return;
    }
    m_elements.push_back(SharedPtr<ParagraphElement>(new EmbeddedElement(child)));
}

// ---- ContentStructHandler

ContentStructHandler::~ContentStructHandler() {}

// Fields of the wrong type are passed over, so the name or index keeps the value it started with.
int ContentStructHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (field == kSym_name && value.isSymbol())
        m_name = static_cast<SymbolID>(value.getPayload());
    else if (field == kSym_index && value.isNumeric())
        m_index = value.getInt();
    return 0;
}

// ---- style events

StyleEventListHandler::~StyleEventListHandler() {}

int StyleEventListHandler::handleStruct(StreamParser *parser, SymbolID)
{
    // Filled as a local and pushed only after a successful parse, so no half-read event enters the
    // list.
    EventsData event(m_book);
    StyleEventHandler handler(m_book, &event);
    if (parser->parseContainer(&handler) != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:%s\r", kLogError, "Failed to parse a style event");
        return 0;
    }
    m_events->push_back(event);
    return 0;
}

StyleEventHandler::~StyleEventHandler() {}

int StyleEventHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_offset) return StreamReaderUtils::readPositionValue(value, m_event->offset, false);
    if (field == kSym_length) return StreamReaderUtils::readPositionValue(value, m_event->length, true);
    // What is neither offset nor length is a style property belonging to the event alone, not to
    // the structure around it.
    return StreamReaderUtils::setStyleProperty(parser, field, value, m_event->getStyle(m_book).get());
}

int StyleEventHandler::handleEnd(StreamParser *)
{
    return StreamReaderUtils::applyStyleReferences(m_event->getStyle(m_book), false);
}

}  // namespace quorsdk
