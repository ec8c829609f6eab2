/*
 * Holds the document-wide settings of a book in a property list and fills gaps from the book's
 * metadata on demand. A getter looks in the list first, then asks the metadata and stores the
 * answer, so later reads and serialization see it. Parsing runs the other way: the creator drives
 * a stream parser whose handler puts plain values into the list, while version info and reading
 * orders take separate paths. Reading orders are not kept here; serialization fetches them from
 * the book content.
 */
#include "DocumentData.h"

#include "BookContent.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "IMetadata.h"
#include "MetadataCreator.h"
#include "PropertyList.h"
#include "ReadingOrderWrapper.h"
#include "SDKLog.h"
#include "StreamParser.h"
#include "StreamReaderUtils.h"
#include "VersionInfo.h"

namespace quorsdk {

DocumentData::DocumentData(IDigitalBook *book, bool)
    : UlxObject(book), m_properties(__PropertyList::create(book)), m_defaultsFilled(false), m_versionInfoResult(0)
{
}

DocumentData::~DocumentData() {}

int DocumentData::setProperty(SymbolID property, const PropertyValue &value)
{
    m_properties->setProperty(property, value, false);
    return 0;
}

int DocumentData::getProperty(SymbolID property, PropertyValue &out)
{
    out = m_properties->getProperty(property);
    return 0;
}

int DocumentData::metadata(SharedPtr<IMetadata> &out)
{
    if (m_book)
        m_book->getMetadata(out);
    // The pointer decides, not the code returned by getMetadata, so a missing book and a book
    // without metadata both give 1.
    return out ? 0 : 1;
}

// Takes the stored symbol if there is one, otherwise calls fromMetadata and stores what it finds.
// A failure stores nothing and leaves out alone, so the next call asks the metadata again. The
// callback is a plain function pointer, so the lambdas passed in cannot capture anything.
int DocumentData::symbolSetting(SymbolID id, SymbolID &out, int (*fromMetadata)(IMetadata *, SymbolID &))
{
    PropertyValue value = m_properties->getProperty(id);
    if (value.isSymbol()) {
        out = value.getPayload();
        return 0;
    }
    SharedPtr<IMetadata> meta;
    if (metadata(meta) != 0)
        return 1;
    SymbolID found = 0;
    int rc = fromMetadata(meta.get(), found);
    if (rc != 0)
        return rc;
    setProperty(id, PropertyValue::initSymbol(found));
    out = found;
    return 0;
}

// Follows the same steps as symbolSetting for numbers; the stored value carries kUnitNone, and any
// numeric property already present is accepted through getInt.
int DocumentData::integerSetting(SymbolID id, int32_t &out, int (*fromMetadata)(IMetadata *, int32_t &))
{
    PropertyValue value = m_properties->getProperty(id);
    if (value.isNumeric()) {
        out = value.getInt();
        return 0;
    }
    SharedPtr<IMetadata> meta;
    if (metadata(meta) != 0)
        return 1;
    int32_t found = 0;
    int rc = fromMetadata(meta.get(), found);
    if (rc != 0)
        return rc;
    setProperty(id, PropertyValue::setInteger(found, kUnitNone));
    out = found;
    return 0;
}

int DocumentData::getHyphens(SymbolID &out)
{
    return symbolSetting(kSym_hyphens, out, [](IMetadata *m, SymbolID &v) { return m->getHyphens(v); });
}

int DocumentData::getOrientation(SymbolID &out)
{
    return symbolSetting(kSym_orientation, out, [](IMetadata *m, SymbolID &v) { return m->getOrientation(v); });
}

int DocumentData::getTargetWideDimension(int32_t &out)
{
    return integerSetting(kSym_target_WideDimension, out,
                          [](IMetadata *m, int32_t &v) { return m->getTargetWideDimension(v); });
}

int DocumentData::getTargetNarrowDimension(int32_t &out)
{
    return integerSetting(kSym_target_NarrowDimension, out,
                          [](IMetadata *m, int32_t &v) { return m->getTargetNarrowDimension(v); });
}

int DocumentData::getLanguage(ImmutableString &out)
{
    PropertyValue value = m_properties->getProperty(kSym_language);
    if (value.isString()) {
        // String values are read and made with the book's string table, or with a null table when
        // there is no book.
        out = value.getString(m_book ? m_book->getStringTable() : nullptr);
        return 0;
    }
    SharedPtr<IMetadata> meta;
    if (metadata(meta) != 0)
        return 1;
    ImmutableString found;
    int rc = meta->getLanguage(found);
    if (rc != 0)
        return rc;
    setProperty(kSym_language, PropertyValue::makeString(m_book ? m_book->getStringTable() : nullptr, found));
    out = found;
    return 0;
}

int DocumentData::getHyphenDictionaries(PropertyVector &out)
{
    PropertyValue value = m_properties->getProperty(kSym_hyphen_dictionary);
    // There is no metadata fallback for this setting: without a stored vector the result is 1 and
    // out is untouched.
    if (!value.isPropertyVector())
        return 1;
    value.copyPropertyVector(out);
    return 0;
}

int DocumentData::getPageProgressionDirection(SymbolID &out)
{
    PropertyValue value = m_properties->getProperty(kSym_page_progression_direction);
    if (value.isSymbol()) {
        out = value.getPayload();
        return 0;
    }
    SharedPtr<IMetadata> meta;
    if (metadata(meta) != 0)
        return 1;
    PropertyValue found;
    int rc = meta->getValue("page_progression_direction", found, true);
    // Anything but a found rtl symbol becomes ltr, so out is usable even when the lookup fails.
    // Only a successful lookup is stored: a value of another type is saved as ltr with code 0,
    // whereas an error gives ltr with that error code and leaves the property unset.
    out = (rc == 0 && found.isSymbol() && found.getPayload() == kSym_rtl) ? kSym_rtl : kSym_ltr;
    if (rc == 0)
        setProperty(kSym_page_progression_direction, PropertyValue::initSymbol(out));
    return rc;
}

int DocumentData::getProperties(SharedPtr<__PropertyList> &out)
{
    // The getters are called for their side effect of storing the metadata value; the locals and
    // return codes are dropped. The filling is done once even if some getters fail, so a setting
    // still missing is afterwards added only by its own getter or by setProperty.
    if (!m_defaultsFilled) {
        SymbolID symbol = 0;
        int32_t number = 0;
        ImmutableString text;
        if (!m_properties->hasProperty(kSym_language, true)) getLanguage(text);
        if (!m_properties->hasProperty(kSym_hyphens, true)) getHyphens(symbol);
        if (!m_properties->hasProperty(kSym_orientation, true)) getOrientation(symbol);
        if (!m_properties->hasProperty(kSym_page_progression_direction, true)) getPageProgressionDirection(symbol);
        if (!m_properties->hasProperty(kSym_target_WideDimension, true)) getTargetWideDimension(number);
        if (!m_properties->hasProperty(kSym_target_NarrowDimension, true)) getTargetNarrowDimension(number);
        m_defaultsFilled = true;
    }
    // The caller receives the live list, not a copy, so changes made through it show up in this
    // object and in what it serializes.
    out = m_properties;
    return 0;
}

int DocumentData::serialize(const SharedPtr<IIonWriter> &writer, bool)
{
    if (!writer)
        return 20;
    int rc = 0;
    // The list is written as it stands: metadata defaults appear only if a getter or getProperties
    // stored them earlier. An error from here on can leave the struct open, so output after a
    // non-zero code is incomplete.
    if ((rc = writer->addAnnotationSymbol(kSym_document_data)) != 0 || (rc = writer->startContainer(0, tid_STRUCT)) != 0 ||
        (rc = writer->writePropertyList(0, m_properties, false)) != 0)
        return rc;
    SharedPtr<IBookContent> content;
    if (!m_book)
        return 1;
    if ((rc = m_book->getBookContent(content)) != 0)
        return rc;
    if (!content)
        return 1;
    SharedPtr<IReadingOrder> order;
    if ((rc = content->getDefaultReadingOrder(order)) != 0)
        return rc;
    if ((rc = writer->startContainer(kSym_reading_orders, tid_LIST)) != 0)
        return rc;
    // The cast also covers a null order: it gives null, and the list then starts without a default
    // entry.
    if (ReadingOrderWrapper *wrapper = dynamic_cast<ReadingOrderWrapper *>(order.get())) {
        if ((rc = wrapper->writeIon(writer)) != 0)
            return rc;
    }
    // The book's other reading orders follow the default one: written back, a book keeps them.
    if (BookContent *book = dynamic_cast<BookContent *>(content.get())) {
        for (const auto &entry : book->getReadingOrders()) {
            ReadingOrderWrapper *other = dynamic_cast<ReadingOrderWrapper *>(entry.second.get());
            // The default order was written above, so it is skipped here to avoid appearing twice.
            if (!other || entry.second == order)
                continue;
            if ((rc = other->writeIon(writer)) != 0)
                return rc;
        }
    }
    if ((rc = writer->finishContainer()) != 0)
        return rc;
    return writer->finishContainer();
}

DocumentDataCreator::~DocumentDataCreator() {}

int DocumentDataCreator::create(SharedPtr<IDocumentData> &out, const SharedPtr<__ISimpleIStream> &stream)
{
    StreamParser parser(m_book, stream);
    SharedPtr<DocumentData> data(new DocumentData(m_book, true));
    // The handler gets a bare pointer; the shared pointer in data keeps the object alive while
    // parsing runs.
    DocDataParserHandler handler(m_book, data.get());
    int rc = parser.next();
    if (rc == 0)
        rc = parser.parseContainer(&handler);
    // The caller gets 4 for any parse failure and out is not assigned; the underlying code
    // survives only in the log.
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error parsing the document_data (Error Code: %d)\r", kLogError, rc);
        parser.nextStream();
        return 4;
    }
    out = data;
    return 0;
}

DocDataParserHandler::~DocDataParserHandler() {}

int DocDataParserHandler::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    m_data->setProperty(field, value);
    return 0;
}

int DocDataParserHandler::handleStruct(StreamParser *parser, SymbolID field)
{
    if (field == kSym_version_info) {
        // The outcome of the version info is recorded on the data instead of being returned, so a
        // bad one does not stop the parsing of the document data.
        m_data->setVersionInfoResult(parseVersionInfo(m_book, kSym_document_data, parser));
        return 0;
    }
    return AbstractParserHandler::handleStruct(parser, field);
}

int DocDataParserHandler::handleList(StreamParser *parser, SymbolID field)
{
    if (field == kSym_reading_orders) {
        // The list handler is given only the book, not m_data. A failure is logged and then
        // answered with 0, so the remaining fields are still read.
        ReadingOrderListParserHandler orders(m_book);
        int rc = parser->parseContainer(&orders);
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:Failed to parse the reading order A (Error Code:%d)\r", kLogError, rc);
        return 0;
    }
    return AbstractParserHandler::handleList(parser, field);
}

}  // namespace quorsdk
