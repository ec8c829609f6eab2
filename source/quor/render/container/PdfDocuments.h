// The process-wide cache of open PDF documents that serves the page images of resources
// whose format is pdf. Documents are kept weakly under the resource's location, with the
// book that gave it: two resources of one file share the document while either's image
// lives. The map is read and changed under the cache's lock; pages render outside it.
#ifndef QUOR_RENDER_CONTAINER_PDFDOCUMENTS_H
#define QUOR_RENDER_CONTAINER_PDFDOCUMENTS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "render/container/QuorTransform.h"

namespace quorsdk {
class IDigitalBook;
class IResource;
}

namespace quor {

class __AbstractImage;
class PdfDocument;

class PDFMan {
public:
    // The cache between create and destroy; null otherwise. A caller's copy keeps it usable
    // while another thread destroys it.
    static std::shared_ptr<PDFMan> instance();
    static void create();
    static void destroy();

    // The resource's page (`page_index`, 0 by default) rendered at the size and scale (the
    // clip as PdfPage::render takes it); null when the resource has no location, its
    // document cannot be opened or the page cannot be rendered.
    std::shared_ptr<__AbstractImage> getImage(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                              int32_t width, int32_t height, float scale, const Rectangle &clip);
    // The key of the resource's document: its location as the book's storage resolves it,
    // else as written; empty without one.
    static std::string locationOf(quorsdk::IResource &resource);
    // The resource's page: its `page_index`, 0 when that is not a number, 1 when the resource
    // has no properties.
    static int32_t pageIndexOf(quorsdk::IResource &resource);
    // The live document of the location and book, else null.
    std::shared_ptr<PdfDocument> findDocument(quorsdk::IDigitalBook *book, const std::string &location);
    // The live documents of the book.
    std::vector<std::shared_ptr<PdfDocument>> documentsOf(const quorsdk::IDigitalBook *book);
    // Entries kept, live or not.
    size_t size();

private:
    // Documents by the book that gave the location and the location.
    typedef std::pair<const quorsdk::IDigitalBook *, std::string> Key;
    std::shared_ptr<PdfDocument> openDocument(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                              const std::string &location);

    std::mutex m_lock;
    std::map<Key, std::weak_ptr<PdfDocument>> m_documents;
    // The map is swept of documents that are gone when it reaches this size.
    size_t m_sweepAt = 16;
};

}  // namespace quor

#endif
