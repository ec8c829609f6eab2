/*
 * Hands out one shared open document per key. A request looks the key up under the lock and tries
 * to take a share of the weakly held document; only when that fails does it run the opener and
 * record the result. Entries left behind by released documents go when their own key is asked for
 * again, or in a sweep of the whole map that an insertion sets off once the map is large enough.
 */
#include "render/graphics/svg/PDFDocumentCache.h"

#include <algorithm>

namespace quor {

PDFDocumentCache &PDFDocumentCache::instance()
{
    static PDFDocumentCache cache;
    return cache;
}

std::shared_ptr<PDFDoc> PDFDocumentCache::getOrOpen(int64_t key, const std::function<std::shared_ptr<PDFDoc>()> &open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_documents.find(key);
    if (found != m_documents.end()) {
        // lock() checks and takes a share in one step, so the document cannot go away between the
        // test and the return.
        if (std::shared_ptr<PDFDoc> live = found->second.lock()) return live;
        m_documents.erase(found);
    }
    std::shared_ptr<PDFDoc> opened = open ? open() : nullptr;
    if (!opened) return nullptr;
    m_documents[key] = opened;
    // The new entry survives this sweep, because `opened` still holds its document.
    if (m_documents.size() >= m_sweepAt) sweepLocked();
    return opened;
}

std::shared_ptr<PDFDoc> PDFDocumentCache::find(int64_t key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_documents.find(key);
    if (found == m_documents.end()) return nullptr;
    std::shared_ptr<PDFDoc> live = found->second.lock();
    if (!live) m_documents.erase(found);
    return live;
}

size_t PDFDocumentCache::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_documents.size();
}

void PDFDocumentCache::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_documents.clear();
    m_sweepAt = 16;
}

// Drops the entries of documents that are gone, so keys never asked for again do not pile
// up; the next sweep waits until the map has doubled.
void PDFDocumentCache::sweepLocked()
{
    for (auto it = m_documents.begin(); it != m_documents.end();) {
        if (it->second.expired())
            it = m_documents.erase(it);
        else
            ++it;
    }
    // With 10 live entries left the next sweep comes at 20 entries; with 3 it stays at 16.
    m_sweepAt = std::max<size_t>(16, m_documents.size() * 2);
}

}  // namespace quor
