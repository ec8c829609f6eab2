/*
 * Keeps named property values in a map keyed by the string-table id of each name, and writes them
 * as one annotated struct holding a list of key and value pairs. Reads and writes by name both go
 * through keyId, so they meet at the same key. A read that misses may fall back to the section
 * metadata stored under the owner's id, reached through the book's content.
 */
#include "AuxiliaryData.h"

#include "BookContent.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "SectionMetadata.h"
#include "StringTable.h"

namespace quorsdk {

namespace {
const int kNotFound = 13;
}  // namespace

AuxiliaryData::AuxiliaryData(IDigitalBook *book, SymbolID ownerId) : UlxObject(book), m_ownerId(ownerId) {}

AuxiliaryData::~AuxiliaryData() {}

int32_t AuxiliaryData::keyId(const std::string &key)
{
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    int32_t id = 0;
    if (strings)
        strings->getId(id, key.data(), static_cast<int32_t>(key.size()), true);
    return id;
}

int AuxiliaryData::getValueWithFallback(const std::string &key, PropertyValue &out, bool fallBack)
{
    auto found = m_values.find(keyId(key));
    if (found != m_values.end()) {
        out = found->second;
        return 0;
    }
    // Without an owner id there is no section to ask, so the fallback ends here as not found.
    if (!fallBack || m_ownerId == 0 || !m_book)
        return kNotFound;
    SharedPtr<IBookContent> content;
    int rc = m_book->getBookContent(content);
    if (rc != 0)
        return rc;
    BookContent *bookContent = dynamic_cast<BookContent *>(content.get());
    if (!bookContent)
        return kNotFound;
    SharedPtr<ISectionMetadata> metadata;
    rc = bookContent->getSectionMetadata(m_ownerId, metadata);
    if (rc != 0)
        return rc;
    if (!metadata)
        return 0;
    return metadata->getValueByName(key.c_str(), out);
}

int AuxiliaryData::getValue(const std::string &key, PropertyValue &out) { return getValueWithFallback(key, out, false); }

int AuxiliaryData::setValue(const std::string &key, PropertyValue value) { return setValueById(keyId(key), value); }

int AuxiliaryData::setValueById(int32_t keyId, const PropertyValue &value)
{
    // Storing an unset value removes the key; removing a key that is absent also answers 0.
    if (value.isUnset())
        m_values.erase(keyId);
    else
        m_values[keyId] = value;
    return 0;
}

int AuxiliaryData::serialize(const SharedPtr<IIonWriter> &writer, bool)
{
    // Tested before the writer and the id, so empty data succeeds without either and writes
    // nothing.
    if (m_values.empty())
        return 0;
    if (!writer)
        return 20;
    // Data without an id has no entity to be written as.
    SymbolID id = 0;
    if (idValue(id) != 0 || id == 0)
        return 1;
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    int rc = 0;
    // One entry "a" with value 5 gives a struct with ulx_id and a metadata list holding {key: "a",
    // value: 5}. The first failing call ends the writing and its code is returned.
    if ((rc = writer->addAnnotationSymbol(kSym_auxiliary_data)) != 0 || (rc = writer->startContainer(0, tid_STRUCT)) != 0 ||
        (rc = writer->writeSymbol(kSym_ulx_id, id)) != 0 || (rc = writer->startContainer(kSym_metadata, tid_LIST)) != 0)
        return rc;
    for (const auto &entry : m_values) {
        int32_t length = 0;
        const char *text = strings ? strings->getText(entry.first, &length) : nullptr;
        if ((rc = writer->startContainer(0, tid_STRUCT)) != 0 ||
            (rc = writer->writeString(kSym_key, text ? text : "", text ? length : 0)) != 0 ||
            (rc = writer->writePropertyValue(kSym_value, entry.second)) != 0 || (rc = writer->finishContainer()) != 0)
            return rc;
    }
    // Closes the list, then the struct around it.
    if ((rc = writer->finishContainer()) != 0)
        return rc;
    return writer->finishContainer();
}

}  // namespace quorsdk
