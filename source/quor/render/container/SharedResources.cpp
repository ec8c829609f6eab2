/*
 * Keeps the resource bundles the host opens in one process-wide list and answers lookups by name
 * from it. Opening a bundle checks it whole before it joins the list; a lookup walks the list from
 * the newest bundle to the oldest and takes the first one that yields a data stream. The list is
 * reached under one recursive lock, and the PDF document cache is created and destroyed along with
 * it, outside that lock. The hyphenation loaders are lookups under a fixed path prefix. The size,
 * thumbnail and format queries do not touch the list: they read the property list of a resource in
 * the book they are given.
 */
#include "render/container/SharedResources.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "BookFactory.h"
#include "IBookContent.h"
#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IObjectStream.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SDKResult.h"
#include "SimpleIStream.h"
#include "render/container/HyphenDictionary.h"
#include "render/container/PdfDocuments.h"
#include "services/Services.h"

namespace quor {
namespace {

// The content answers the lookups; the book is held beside it because string properties, such as
// the mime text, are read through its string table.
struct SharedBundle {
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
};

std::recursive_mutex &resourceLock()
{
    // A function-local static is made on the first call, even when threads race for it, so the
    // lock exists before its first use. A thread that holds it may take it again.
    static std::recursive_mutex lock;
    return lock;
}

// Under the resource lock; in load order.
std::unique_ptr<std::vector<SharedBundle>> &bundleList()
{
    // Null before the first use and again after releaseSharedResources, so callers test the
    // pointer before they use the list.
    static std::unique_ptr<std::vector<SharedBundle>> list;
    return list;
}

quorsdk::SymbolID bundleSymbol(const quorsdk::PropertyValue &value, quorsdk::SymbolID fallback)
{
    // A value that is no symbol, or a symbol with payload 0, gives the fallback, so callers need
    // no check of their own for a missing property.
    return value.isSymbol() && value.getPayload() != 0 ? static_cast<quorsdk::SymbolID>(value.getPayload()) : fallback;
}

// The properties of the book's resource; false when the book or the resource is missing.
bool bookResourceProperties(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource,
                        quorsdk::SharedPtr<quorsdk::__PropertyList> &out)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || resource == 0 || book->getBookContent(content) != 0 || !content) return false;
    return content->getResourceProperties(out, resource) == 0 && out;
}

// A bundle is taken whole: in a file cut short the resources past the cut would go missing
// one by one, so every resource and data record has to lie inside the file.
bool bundleRecordsInFile(quorsdk::IDigitalBook *book)
{
    quorsdk::SharedPtr<quorsdk::IBookStorage> storage;
    if (book->getBookStorage(storage) != 0 || !storage) return false;
    for (quorsdk::SymbolID type : {quorsdk::kSym_external_resource, quorsdk::kSym_bcRawMedia}) {
        quorsdk::ObjectStreamVector records;
        // A bundle without records of one type is fine, so "not found" passes; any other error
        // rejects the bundle.
        const int rc = storage->getObjectsByType(records, type);
        if (rc != 0 && rc != quorsdk::kResultNotFound) return false;
    }
    return true;
}

}  // namespace

int32_t mimeCode(const char *mime)
{
    static const struct {
        const char *text;
        int32_t code;
    } table[] = {{"image/png", kMimePng},     {"image/jpeg", kMimeJpeg},      {"image/jpg", kMimeJpeg},
                 {"image/gif", kMimeGif},     {"image/svg+xml", kMimeSvg},    {"application/pdf", kMimePdf},
                 {"application/octet-stream", kMimeOctetStream}};
    // The table is compared exactly and only the two "res/" kinds ignore case: "RES/IMG" gives
    // kMimeResourceImage, but "IMAGE/PNG" gives kMimeUnknown.
    if (!mime) return kMimeUnknown;
    for (const auto &entry : table)
        if (std::strcmp(entry.text, mime) == 0) return entry.code;
    if (strcasecmp(mime, "res/img") == 0) return kMimeResourceImage;
    if (strcasecmp(mime, "res/qsh") == 0) return kMimeResourceQsh;
    return kMimeUnknown;
}

void initSharedResources()
{
    {
        std::lock_guard<std::recursive_mutex> lock(resourceLock());
        // A second call keeps the list and the bundles already in it.
        if (!bundleList()) bundleList().reset(new std::vector<SharedBundle>());
    }
    PDFMan::create();
}

bool openResourceBundle(const char *path)
{
    if (!path || !*path) return false;
    {
        // The lock covers opening, checking and adding, and ends with this block, before the icon
        // cache is cleared.
        std::lock_guard<std::recursive_mutex> lock(resourceLock());
        SharedBundle bundle;
        if (quorsdk::BookFactory::openTextBook(path, bundle.book) != 0 || !bundle.book) return false;
        if (!bundleRecordsInFile(bundle.book.get())) return false;
        if (bundle.book->getBookContent(bundle.content) != 0 || !bundle.content) return false;
        // The list is made on demand, so a bundle can also be opened before initSharedResources or
        // after a release. Adding comes last: a bundle that fails a check leaves the list as it
        // was.
        if (!bundleList()) bundleList().reset(new std::vector<SharedBundle>());
        bundleList()->push_back(bundle);
    }
    // Icons are looked up again: the new bundle may have them, or newer ones.
    services().graphics->clearIconCache();
    return true;
}

quorsdk::SharedPtr<quorsdk::__ISimpleIStream> openSharedResource(quorsdk::SymbolID *format,
                                                                 quorsdk::SharedPtr<quorsdk::__PropertyList> *properties,
                                                                 const char *name, int32_t *mime)
{
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (!name || !*name) return stream;
    std::lock_guard<std::recursive_mutex> lock(resourceLock());
    if (!bundleList()) return stream;
    // With bundles A and then B loaded, a name both have comes from B. A bundle that fails at any
    // step is passed over, so A still answers when B has the name but no stream.
    for (auto it = bundleList()->rbegin(); it != bundleList()->rend(); ++it) {
        int32_t id = 0;
        quorsdk::SharedPtr<quorsdk::IResource> resource;
        if (it->content->findSymbolId(id, name) != 0 || id <= 0) continue;
        if (it->content->getResource(resource, static_cast<quorsdk::SymbolID>(id)) != 0 || !resource) continue;
        if (resource->getContentStream(stream) != 0 || !stream) {
            // Cleared so that a stream from a failed call is not returned if no older bundle has
            // the resource.
            stream.reset();
            continue;
        }
        // The outs are written only from here on, once a stream is there; when no bundle has the
        // name they keep the caller's values.
        quorsdk::SharedPtr<quorsdk::__PropertyList> list = resource->getPropertyList();
        if (format) *format = list ? bundleSymbol(list->getProperty(quorsdk::kSym_format), quorsdk::kSym_null) : quorsdk::kSym_null;
        if (properties) *properties = list;
        if (mime) {
            const quorsdk::PropertyValue value = list ? list->getProperty(quorsdk::kSym_mime) : quorsdk::PropertyValue();
            *mime = value.isString() ? mimeCode(value.getCString(it->book->getStringTable())) : kMimeUnknown;
        }
        return stream;
    }
    return stream;
}

quorsdk::SharedPtr<quorsdk::__ISimpleIStream> openHyphenationDictionary(const char *name)
{
    // Checked before the prefix goes on, because "res/bin/" alone would pass the empty-name check
    // of openSharedResource.
    if (!name || !*name) return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>();
    const std::string path = std::string("res/bin/") + name;
    return openSharedResource(nullptr, nullptr, path.c_str());
}

HyphenDict *loadHyphenationDictionary(const char *name)
{
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream = openHyphenationDictionary(name);
    return stream ? readHyphenDictionary(stream.get()) : nullptr;
}

int32_t getSharedResourceBundleCount()
{
    std::lock_guard<std::recursive_mutex> lock(resourceLock());
    return bundleList() ? static_cast<int32_t>(bundleList()->size()) : 0;
}

void releaseSharedResources()
{
    std::unique_ptr<std::vector<SharedBundle>> released;
    {
        std::lock_guard<std::recursive_mutex> lock(resourceLock());
        // The move leaves the list null, so lookups find nothing and the count is 0 from here on.
        // The bundles themselves are freed after the lock is let go.
        released = std::move(bundleList());
    }
    released.reset();
    PDFMan::destroy();
}

bool getResourceSize(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource, float &width, float &height)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    if (!bookResourceProperties(book, resource, properties)) return false;
    const quorsdk::PropertyValue w = properties->getProperty(quorsdk::kSym_resource_width);
    const quorsdk::PropertyValue h = properties->getProperty(quorsdk::kSym_resource_height);
    // A missing or non-numeric size becomes 0 and the call still returns true; only a resource
    // that is not found returns false.
    width = w.isNumeric() ? w.getFloat() : 0.0f;
    height = h.isNumeric() ? h.getFloat() : 0.0f;
    return true;
}

quorsdk::SymbolID getThumbnailId(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    if (!bookResourceProperties(book, resource, properties)) return 0;
    return bundleSymbol(properties->getProperty(quorsdk::kSym_thumbnails), 0);
}

quorsdk::SymbolID getResourceFormat(quorsdk::IDigitalBook *book, quorsdk::SymbolID resource)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    if (!bookResourceProperties(book, resource, properties)) return quorsdk::kSym_null;
    return bundleSymbol(properties->getProperty(quorsdk::kSym_format), quorsdk::kSym_null);
}

}  // namespace quor
