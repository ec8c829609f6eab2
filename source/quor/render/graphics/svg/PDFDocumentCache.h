// The process-wide cache of open PDF documents by an integer key of their resource. It
// holds documents weakly: a document lives while a page, an image or another holder keeps
// it, and the next request after that opens it again. Every lookup and insertion runs
// under the cache's one lock; pages render outside it.
#ifndef QUOR_RENDER_GRAPHICS_SVG_PDFDOCUMENTCACHE_H
#define QUOR_RENDER_GRAPHICS_SVG_PDFDOCUMENTCACHE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace quor {

class PDFDoc;

class PDFDocumentCache {
public:
    static PDFDocumentCache &instance();

    // The live document under the key; otherwise the one `open` makes, kept under the key
    // (opened under the lock, so one key never opens twice at once). Empty when `open`
    // gives none, which is not kept. `open` must not use the cache.
    std::shared_ptr<PDFDoc> getOrOpen(int64_t key, const std::function<std::shared_ptr<PDFDoc>()> &open);
    // The live document under the key, else empty.
    std::shared_ptr<PDFDoc> find(int64_t key);
    // Entries kept, live or not yet swept.
    size_t size();
    void clear();

private:
    void sweepLocked();

    std::mutex m_mutex;
    std::unordered_map<int64_t, std::weak_ptr<PDFDoc>> m_documents;
    size_t m_sweepAt = 16;
};

}  // namespace quor

#endif
