/*
 * Fetches one array of decorations from a provider and hands it back exactly once. Both
 * constructors go through query, which remembers the provider and the raw answer for release to
 * use.
 */
#include "render/annotations/DecorationCollection.h"

#include "interface/Document.h"

namespace quor {

DecorationCollection::DecorationCollection(IContentDecorationDataProvider *provider, const quorsdk::Position &first,
                                           const quorsdk::Position &last)
{
    query(provider, first, last);
}

DecorationCollection::DecorationCollection(IDocument &document, const quorsdk::Position &first,
                                           const quorsdk::Position &last)
{
    // The provider pointer is kept beyond the callback, so the provider must live until release
    // has returned its array.
    document.withDecorationProvider(
        [&](IContentDecorationDataProvider *provider) { query(provider, first, last); });
}

void DecorationCollection::query(IContentDecorationDataProvider *provider, const quorsdk::Position &first,
                                 const quorsdk::Position &last)
{
    m_provider = provider;
    if (!m_provider) return;
    ContentDecorationEntry *entries = nullptr;
    const int32_t count = m_provider->getDecorations(first, last, &entries);
    m_entries = entries;
    m_reported = count;
    // An answer of -1 gives a size of 0, while m_reported keeps the -1.
    m_count = entries && count > 0 ? count : 0;
}

void DecorationCollection::release()
{
    ContentDecorationEntry *entries = m_entries;
    // Cleared before the hand-back, so a second release, such as the destructor's, frees nothing.
    m_entries = nullptr;
    m_count = 0;
    // An array comes back even with a count the collection ignored.
    if (entries && m_provider) m_provider->freeDecorations(entries, m_reported > 0 ? m_reported : 0);
}

}  // namespace quor
