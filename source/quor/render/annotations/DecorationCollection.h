// The decorations a provider reports over one position range, held until the holder goes:
// the array is handed back to the provider that made it, once.
#ifndef QUOR_RENDER_ANNOTATIONS_DECORATIONCOLLECTION_H
#define QUOR_RENDER_ANNOTATIONS_DECORATIONCOLLECTION_H

#include <cstdint>

#include "Position.h"
#include "interface/Decorations.h"

namespace quor {

class IDocument;

class DecorationCollection {
public:
    // Asks the provider for the decorations from first to last; without a provider, or when
    // it answers no array or a count below 1, the collection is empty.
    DecorationCollection(IContentDecorationDataProvider *provider, const quorsdk::Position &first,
                         const quorsdk::Position &last);
    // The same with the document's installed provider, asked while it cannot be taken out.
    DecorationCollection(IDocument &document, const quorsdk::Position &first, const quorsdk::Position &last);
    DecorationCollection(const DecorationCollection &) = delete;
    DecorationCollection &operator=(const DecorationCollection &) = delete;
    ~DecorationCollection() { release(); }

    int32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const ContentDecorationEntry &operator[](int32_t index) const { return m_entries[index]; }
    const ContentDecorationEntry *begin() const { return m_entries; }
    const ContentDecorationEntry *end() const { return m_entries + m_count; }
    // Hands the array back now; the collection is empty afterwards.
    void release();

private:
    void query(IContentDecorationDataProvider *provider, const quorsdk::Position &first,
               const quorsdk::Position &last);

    IContentDecorationDataProvider *m_provider = nullptr;
    ContentDecorationEntry *m_entries = nullptr;
    // What the provider answered, handed back with the array.
    int32_t m_reported = 0;
    int32_t m_count = 0;
};

}  // namespace quor

#endif
