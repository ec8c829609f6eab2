/*
 * Turns two metadata entities of a book into objects by walking their streams with nested
 * handlers, where a handler that meets a container of interest parses it with a child handler or
 * with itself. The plain metadata entity yields a property list for BookMetadata, while its
 * reading orders go straight into the book as they finish. The book_metadata entity fills a map
 * from category name id to category. Both creators must step the parser to its first value before
 * parsing, and both fold a failure into one result code.
 */
#include "MetadataCreator.h"

#include "IDigitalBook.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StringTable.h"

namespace quorsdk {

namespace {

enum { kResultParseFailed = 4, kResultNoTables = 5 };

// Checks the whole chain down to the book's string table, so that callers can return
// kResultNoTables instead of dereferencing a null link.
bool hasStrings(StreamParser *parser)
{
    return parser && parser->getBook() && parser->getBook()->getStringTable();
}

}  // namespace

// ---- the metadata entity

int MetadataParserHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    if (m_properties) m_properties->setProperty(field, value, true);
    return 0;
}

// An error in the reading orders is logged and answered with 0, so it does not fail the metadata
// around them. Other lists go to the base class.
int MetadataParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_reading_orders) return AbstractParserHandler::handleList(parser, field);
    ReadingOrderListParserHandler orders(m_book);
    int rc = parser->parseContainer(&orders);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the reading order A (Error Code:%d)\r", kLogError, rc);
    return 0;
}

int MetadataParserHandler::handleEnd(StreamParser *)
{
    if (m_target) m_target->setProperties(m_properties);
    return 0;
}

int ReadingOrderListParserHandler::handleStruct(StreamParser *parser, SymbolID)
{
    ReadingOrderParserHandler order(m_book);
    int rc = parser->parseContainer(&order);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the reading order B (Error Code:%d)\r", kLogError, rc);
    return 0;
}

// Name and title may come in either order, since both are held until handleEnd. A title that is
// not a string, or that is met without a string table, leaves m_title as it was.
int ReadingOrderParserHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (field == kSym_reading_order_name) {
        m_name = static_cast<SymbolID>(value.getPayload());
    } else if (field == kSym_title && value.isString()) {
        IStringTable *strings = parser ? parser->getStringTable() : nullptr;
        if (strings) m_title = value.getString(strings);
    }
    return 0;
}

int ReadingOrderParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_sections) return 0;
    ReadingOrderSectionListParserHandler list(m_book);
    int rc = parser->parseContainer(&list);
    if (rc != 0)
        sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the reading order C (Error Code:%d)\r", kLogError, rc);
    // Runs after an error too: the sections collected up to that point are kept, giving a shorter
    // reading order rather than an empty one.
    m_sections.insert(m_sections.end(), list.sections().begin(), list.sections().end());
    return 0;
}

int ReadingOrderParserHandler::handleEnd(StreamParser *)
{
    if (m_book) m_book->addReadingOrder(m_name, m_title, m_sections);
    m_sections.clear();
    return 0;
}

int ReadingOrderSectionListParserHandler::handleValue(StreamParser *, SymbolID, PropertyValue value)
{
    if (value.isSymbol()) m_sections.push_back(value.getPayload());
    return 0;
}

int MetadataCreator::create(SharedPtr<IMetadata> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    StreamParser parser(m_book, stream);
    SharedPtr<BookMetadata> metadata(new BookMetadata(m_book));
    MetadataParserHandler handler(m_book, __PropertyList::create(m_book), metadata);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the Metadata (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return kResultParseFailed;
    }
    // Set last, so a failed parse leaves the caller's pointer as it was. Reading orders already
    // added to the book by then are not taken back.
    out = metadata;
    return 0;
}

// ---- the book_metadata entity

int CategorisedMetadataWrapperHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (!hasStrings(parser)) return kResultNoTables;
    if (field != kSym_categorised_metadata) return 0;
    CategorisedMetadataHandler categories(m_book, m_categories);
    return parser->parseContainer(&categories);
}

// Parses a nested list with this same handler, so the structs inside it arrive at handleStruct and
// land in the same map.
int CategorisedMetadataHandler::handleList(StreamParser *parser, SymbolID)
{
    return parser->parseContainer(this);
}

int CategorisedMetadataHandler::handleStruct(StreamParser *parser, SymbolID)
{
    if (!hasStrings(parser)) return kResultNoTables;
    SharedPtr<CategorisedMetadata> category(new CategorisedMetadata(parser->getBook()));
    GenericMetadataHandler handler(m_book, category.get());
    int rc = parser->parseContainer(&handler);
    ImmutableString name;
    // A category is stored when its struct parsed without error and it can report a name. The key
    // is the id the string table gives for that name, not the text itself.
    if (rc == 0 && m_categories && category->getCategory(name) == 0) {
        int32_t id = 0;
        parser->getBook()->getStringTable()->getId(id, name.c_str(), name.length(), true);
        m_categories->emplace(id, category);  // the first category of a name stays
    }
    return rc;
}

// The metadatum handler is allocated once here, reused for the records of this category and
// deleted in the destructor, so this object is its owner.
GenericMetadataHandler::GenericMetadataHandler(IDigitalBook *book, CategorisedMetadata *category)
    : AbstractParserHandler(book), m_category(category), m_metadatumHandler(new MetadatumHandler(book))
{
}

GenericMetadataHandler::~GenericMetadataHandler()
{
    delete m_metadatumHandler;
}

int GenericMetadataHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (!hasStrings(parser)) return kResultNoTables;
    if (field == kSym_category && value.isString() && m_category)
        m_category->setCategory(value.getString(parser->getBook()->getStringTable()));
    return 0;
}

// The list is parsed with this handler itself, which brings its structs to handleStruct below.
int GenericMetadataHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field != kSym_metadata) return 0;
    return parser->parseContainer(this);
}

int GenericMetadataHandler::handleStruct(StreamParser *parser, SymbolID)
{
    SharedPtr<__Metadatum> record(new __Metadatum());
    m_metadatumHandler->setRecord(record);
    int rc = parser->parseContainer(m_metadatumHandler);
    // Detaches the finished record, so the reused handler cannot write into it any more;
    // handleValue ignores values while no record is set.
    m_metadatumHandler->setRecord(SharedPtr<__Metadatum>());
    if (rc == 0 && m_category)
        m_category->addMetadatum(record->key, SharedPtr<CategorisedMetadatum>(new CategorisedMetadatum(record)));
    return rc;
}

// Fills the current record field by field. An unknown field is logged but still returns 0, so
// extra fields do not lose the record.
int MetadatumHandler::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    if (!m_record) return 0;
    switch (field) {
    case kSym_key: {
        IStringTable *strings = parser ? parser->getStringTable() : nullptr;
        const char *text = strings ? value.getCString(strings) : nullptr;
        if (text) strings->internString(m_record->key, text, -1);
        break;
    }
    case kSym_value:
        m_record->value = value;
        break;
    case kSym_priority:
        m_record->priority = value.getInt();
        break;
    case kSym_refines:
        m_record->refines = value.getInt();
        break;
    case kSym_id:
        m_record->id = value.getInt();
        break;
    default:
        sdkLog(0, __FILE__, __LINE__, "%s:%s: %d\r", kLogError, "Unknown Element Type", static_cast<int>(field));
        break;
    }
    return 0;
}

// Categories go into the caller's map as they are completed, so those read before an error remain
// there even when kResultParseFailed is returned.
int CategorisedMetadataCreator::create(CategoryMap &categories, const SharedPtr<__ISimpleIStream> &stream)
{
    StreamParser parser(m_book, stream);
    CategorisedMetadataWrapperHandler handler(m_book, &categories);
    int rc = parser.next();
    if (rc == 0) rc = parser.parseContainer(&handler);
    if (rc != 0) {
        parser.nextStream();
        return kResultParseFailed;
    }
    return 0;
}

}  // namespace quorsdk
