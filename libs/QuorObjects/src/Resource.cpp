/*
 * Represents one resource of a book through its property list. Location text comes from the book's
 * string table and is the key for requests to book storage. Content can be had in two ways:
 * getData and getDataSize load the whole resource once and keep it in a buffer this object owns,
 * while getContentStream asks storage for a stream on each call. The resolved location is cached
 * too, until a property it depends on changes.
 */
#include "Resource.h"

#include <cctype>
#include <string>

#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "PropertyList.h"
#include "SDKLog.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {
// A rooted path, with either separator, or one with a drive letter.
bool isAbsolutePath(const std::string &path)
{
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return true;
    // The separator is required, so "C:\a.jpg" is absolute but "C:a.jpg" is not. The cast matters
    // because isalpha is undefined for negative char values.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}
}  // namespace

Resource::Resource(const SharedPtr<__PropertyList> &properties, IDigitalBook *book)
    : UlxObject(book), m_properties(properties), m_versionInfoResult(0), m_data(nullptr), m_dataSize(0)
{
}

Resource::Resource(SymbolID id, const SharedPtr<__PropertyList> &properties, IDigitalBook *book)
    : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(id, book))), m_properties(properties), m_versionInfoResult(0),
      m_data(nullptr), m_dataSize(0)
{
    // Mirrors the id into the properties, since getResourceName and serialize read the name from
    // there.
    if (m_properties)
        m_properties->setProperty(kSym_resource_name, PropertyValue::initSymbol(id), false);
}

Resource::~Resource()
{
    if (m_data)
        sdkFree(m_data);
}

const char *Resource::getLocation()
{
    if (!m_properties)
        return nullptr;
    PropertyValue value = m_properties->getProperty(kSym_location);
    // The manifest is consulted only when location is unset. A location that is set but is not a
    // string gives nullptr with no fallback.
    if (value.isUnset())
        value = m_properties->getProperty(kSym_manifest);
    if (!value.isString() || !m_book || !m_book->getStringTable())
        return nullptr;
    return m_book->getStringTable()->getText(value.getPayload(), nullptr);
}

void Resource::getResourceName(SymbolID &out)
{
    PropertyValue value = m_properties ? m_properties->getProperty(kSym_resource_name) : PropertyValue();
    out = value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : 0;
}

ImmutableString Resource::locationString()
{
    ImmutableString out;
    const char *location = getLocation();
    // A resource without a location interns empty text; without a string table the result stays
    // default-constructed.
    if (m_book && m_book->getStringTable())
        m_book->getStringTable()->internString(out, location ? location : "", location ? -1 : 0);
    return out;
}

void Resource::loadData()
{
    // A loaded buffer is reused. A failed load leaves m_data null, so the next getData or
    // getDataSize call tries again and may log again.
    if (m_data || !m_book)
        return;
    SharedPtr<IBookStorage> storage;
    if (m_book->getBookStorage(storage) != 0 || !storage)
        return;
    ImmutableString location = locationString();
    unsigned char *buffer = nullptr;
    int size = 0;
    int rc = storage->readResource(buffer, size, location);
    if (rc == 0 && buffer) {
        m_data = buffer;
        m_dataSize = static_cast<uint32_t>(size < 0 ? 0 : size);
        return;
    }
    // Storage can report an error or still hand back a buffer; m_data has not taken it over, so it
    // is freed here.
    if (buffer)
        sdkFree(buffer);
    SymbolID name = 0;
    getResourceName(name);
    const char *text = location.c_str();
    sdkLog(0, __FILE__, __LINE__, "%s:Error retrieving content stream for the resource(%d)! readResource Errorcode(%d) for %s\r",
           kLogError, static_cast<int>(name), rc, text ? text : "");
}

const unsigned char *Resource::getData()
{
    loadData();
    return m_data;
}

int32_t Resource::getDataSize()
{
    // Asking for the size loads the content if needed, and a failed load reports 0.
    loadData();
    return m_data ? static_cast<int32_t>(m_dataSize) : 0;
}

int Resource::getContentStream(SharedPtr<__ISimpleIStream> &out)
{
    SymbolID name = 0;
    getResourceName(name);
    SharedPtr<IBookStorage> storage;
    int rc = m_book ? m_book->getBookStorage(storage) : 1;
    // Success without a storage object counts as a failure, so the pointer is known to be set when
    // it is used below.
    if (rc == 0 && !storage)
        rc = 1;
    if (rc != 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:Error retrieving content stream for the resource(%d)! getBookStorage Errorcode(%d)\r",
               kLogError, static_cast<int>(name), rc);
        return rc;
    }
    ImmutableString location = locationString();
    rc = storage->getResourceStream(out, location);
    if (rc != 0) {
        const char *text = location.c_str();
        sdkLog(0, __FILE__, __LINE__,
               "%s:Error retrieving content stream for the resource(%d)! getResourceStream Errorcode(%d) for %s\r", kLogError,
               static_cast<int>(name), rc, text ? text : "");
    }
    return rc;
}

void Resource::setData(unsigned char *data, int32_t size)
{
    // Takes ownership of data, which the destructor later passes to sdkFree. The comparison keeps
    // the buffer alive when the same pointer is set again, for example with a different size.
    if (m_data && m_data != data)
        sdkFree(m_data);
    m_data = data;
    m_dataSize = static_cast<uint32_t>(size < 0 ? 0 : size);
}

int Resource::setPropertyValue(SymbolID property, PropertyValue value) { return setProperty(property, value); }

int Resource::setProperty(SymbolID property, const PropertyValue &value)
{
    // The list is created on the first write. Creation may give null, hence the second test, and
    // the method returns 0 in either case.
    if (!m_properties)
        m_properties = __PropertyList::create(m_book);
    if (m_properties)
        m_properties->setProperty(property, value, false);
    // The cached resolved location derives from these two properties, so it is dropped and
    // getResolvedLocation asks storage again.
    if (property == kSym_location || property == kSym_manifest)
        m_resolvedLocation = ImmutableString();
    return 0;
}

int Resource::getProperty(SymbolID property, PropertyValue &out)
{
    // Without a property list, out keeps the value the caller gave it and the result is still 0.
    if (m_properties)
        out = m_properties->getProperty(property);
    return 0;
}

int Resource::getResolvedLocation(ImmutableString &out)
{
    const char *resolved = m_resolvedLocation.c_str();
    // An empty cached string means not resolved yet. The cache is filled only on success, so a
    // failure is retried on the next call.
    if (!resolved || !*resolved) {
        SharedPtr<IBookStorage> storage;
        if (!m_book || m_book->getBookStorage(storage) != 0 || !storage)
            return 1;
        ImmutableString made;
        int rc = storage->resolveResourceLocation(made, locationString());
        if (rc != 0)
            return rc;
        m_resolvedLocation = made;
    }
    out = m_resolvedLocation;
    return 0;
}

int Resource::serialize(const SharedPtr<IIonWriter> &writer, bool)
{
    if (!writer)
        return 20;
    // An annotation applies to the next value written, so it has to come before the struct is
    // opened.
    writer->addAnnotationSymbol(kSym_external_resource);
    int rc = writer->startContainer(0, tid_STRUCT);
    if (rc == 0 && m_properties)
        rc = writer->writePropertyList(0, m_properties, false);
    if (rc != 0)
        return rc;
    return writer->finishContainer();
}

int Resource::getReferences(UlxObjectInfoList &out)
{
    if (m_properties) {
        PropertyValue referred = m_properties->getProperty(kSym_referred_resources);
        PropertyVector *elements = nullptr;
        // Each element of the vector becomes one reference to another external resource.
        if (referred.isPropertyVector() && referred.getPropertyVector(&elements) && elements) {
            for (const PropertyValue &element : *elements)
                out.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(element.getPayload(), kSym_external_resource)));
        }
        // Unlike getLocation, this does not fall back to the manifest.
        PropertyValue location = m_properties->getProperty(kSym_location);
        if (!location.isUnset()) {
            std::string text;
            IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
            if (location.isString() && strings) {
                int32_t length = 0;
                const char *chars = strings->getText(location.getPayload(), &length);
                if (chars)
                    text.assign(chars, static_cast<std::size_t>(length));
            }
            ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
            // Relative text such as "images/a.jpg" becomes a raw media reference, while "/a.jpg",
            // "C:\a.jpg" and empty text add none. The text goes through addSymbol, so collecting
            // references can extend the book's symbol table.
            if (!text.empty() && !isAbsolutePath(text) && symbols) {
                SymbolID media = symbols->addSymbol(text.c_str(), static_cast<int32_t>(text.size()));
                out.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(static_cast<int32_t>(media), kSym_bcRawMedia)));
            }
        }
    }
    // Runs even without properties, and its result is the return value of the whole method.
    return addAuxiliaryDataReference(out);
}

}  // namespace quorsdk
