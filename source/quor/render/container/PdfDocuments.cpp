/*
 * Opens PDF documents on demand and shares them between the page images made from them. A request
 * goes from a resource's location, through a map lookup or a fresh open, to one rendered page. The
 * map holds weak references, so a document stays open only while something outside the map holds
 * it; each finished image is given such a hold. Two locks are in play: a process-wide one for the
 * current cache pointer, and one per cache for its map.
 */
#include "render/container/PdfDocuments.h"

#include <algorithm>
#include <iterator>

#include "IDigitalBook.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Log.h"
#include "services/PdfDocument.h"
#include "services/Services.h"

namespace quor {
namespace {

std::mutex &pdfManLock()
{
    static std::mutex lock;
    return lock;
}

// Use it only with pdfManLock held. The reference is to the pointer itself, so create and destroy
// can replace the cache in place.
std::shared_ptr<PDFMan> &currentPdfMan()
{
    static std::shared_ptr<PDFMan> cache;
    return cache;
}

// What a page image of the cache keeps alive: its own source and the document.
struct KeptSource {
    KeptSource(std::shared_ptr<void> source, std::shared_ptr<PdfDocument> document)
        : source(std::move(source)), document(std::move(document))
    {
    }
    std::shared_ptr<void> source;
    std::shared_ptr<PdfDocument> document;
};

}  // namespace

std::string PDFMan::locationOf(quorsdk::IResource &resource)
{
    quorsdk::ImmutableString resolved;
    // Success alone is not enough: a null or blank resolved string also falls back to the location
    // as written.
    if (resource.getResolvedLocation(resolved) == 0 && resolved.c_str() && *resolved.c_str()) return resolved.c_str();
    const char *location = resource.getLocation();
    return location ? location : "";
}

int32_t PDFMan::pageIndexOf(quorsdk::IResource &resource)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = resource.getPropertyList();
    if (!properties) return 1;
    const quorsdk::PropertyValue value = properties->getProperty(quorsdk::kSym_page_index);
    return value.isNumeric() ? value.getInt() : 0;
}

std::shared_ptr<PDFMan> PDFMan::instance()
{
    std::lock_guard<std::mutex> lock(pdfManLock());
    return currentPdfMan();
}

void PDFMan::create()
{
    std::lock_guard<std::mutex> lock(pdfManLock());
    if (!currentPdfMan()) currentPdfMan() = std::make_shared<PDFMan>();
}

void PDFMan::destroy()
{
    // Declared outside the locked block, so if this was the last reference the cache is destructed
    // after the lock is released.
    std::shared_ptr<PDFMan> released;
    {
        std::lock_guard<std::mutex> lock(pdfManLock());
        released.swap(currentPdfMan());
    }
}

std::shared_ptr<PdfDocument> PDFMan::findDocument(quorsdk::IDigitalBook *book, const std::string &location)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_documents.find(Key(book, location));
    return found == m_documents.end() ? nullptr : found->second.lock();
}

std::vector<std::shared_ptr<PdfDocument>> PDFMan::documentsOf(const quorsdk::IDigitalBook *book)
{
    std::vector<std::shared_ptr<PdfDocument>> live;
    std::lock_guard<std::mutex> lock(m_lock);
    // Keys order by book pointer before location, so one book's entries are adjacent and the walk
    // can stop at the first key of another book.
    for (auto it = m_documents.lower_bound(Key(book, std::string())); it != m_documents.end() && it->first.first == book;
         ++it)
        if (std::shared_ptr<PdfDocument> document = it->second.lock()) live.push_back(std::move(document));
    return live;
}

size_t PDFMan::size()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_documents.size();
}

// The map is checked before and after the unlocked open. Two threads may therefore both read the
// file, but the later one to finish drops its copy if the first is still live. A failed open
// returns null and stores nothing, so the next request tries again.
std::shared_ptr<PdfDocument> PDFMan::openDocument(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                                  const std::string &location)
{
    const Key key(book, location);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_documents.find(key);
        if (found != m_documents.end()) {
            if (std::shared_ptr<PdfDocument> live = found->second.lock()) return live;
            m_documents.erase(found);
        }
    }
    // Opened outside the lock: reading a large file must not hold up the other pages.
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (resource.getContentStream(stream) != 0 || !stream) return nullptr;
    std::shared_ptr<PdfDocument> opened = services().graphics->openPdfDocument(stream);
    if (!opened) return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    std::weak_ptr<PdfDocument> &entry = m_documents[key];
    // Another thread may have opened the same document meanwhile: one copy is kept.
    if (std::shared_ptr<PdfDocument> live = entry.lock()) return live;
    // The local reference keeps this entry alive through the sweep below, so the sweep cannot
    // erase it.
    entry = opened;
    if (m_documents.size() >= m_sweepAt) {
        for (auto it = m_documents.begin(); it != m_documents.end();)
            it = it->second.expired() ? m_documents.erase(it) : std::next(it);
        // The threshold follows the survivors: with 10 left it becomes 20, with 5 left it is the
        // floor of 16. Doubling keeps full sweeps rare as the map grows.
        m_sweepAt = std::max<size_t>(16, 2 * m_documents.size());
    }
    if (isLogLevelEnabled(kLogLevelDebug)) {
        quorsdk::SymbolID name = 0;
        resource.getResourceName(name);
        quorsdk::ISymbolTable *symbols = book ? book->getSymbolTable() : nullptr;
        const char *text = symbols && name ? symbols->getSymbolName(name, nullptr) : nullptr;
        logDebug("PDFMan::getImage - Creating new doc: %s\n", text ? text : location.c_str());
    }
    return opened;
}

std::shared_ptr<__AbstractImage> PDFMan::getImage(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                                  int32_t width, int32_t height, float scale, const Rectangle &clip)
{
    const std::string location = locationOf(resource);
    if (location.empty()) return nullptr;
    std::shared_ptr<PdfDocument> document = openDocument(book, resource, location);
    if (!document || !document->isValid()) return nullptr;
    const int32_t index = pageIndexOf(resource);
    // Reached when the page_index property is a negative number; the caller gets null, as for a
    // document that does not open.
    if (index < 0) return nullptr;
    std::shared_ptr<PdfPage> page = document->getPage(index);
    std::shared_ptr<__AbstractImage> image = page ? page->render(width, height, scale, clip) : nullptr;
    // The image keeps what it was made from, which holds the back-end's document but not this
    // face of it: it keeps the face too, so that the other pages find the document open.
    if (image) image->setSource(image->getSourceKind(), std::make_shared<KeptSource>(image->getSource(), document));
    return image;
}

}  // namespace quor
