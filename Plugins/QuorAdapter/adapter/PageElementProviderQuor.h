// The words and images the renderer shows on its current page, as framework page elements,
// built anew at every call. The whole walk holds the render adapter's QUORR lock: a new
// layout of the page on the render thread would free the nodes the walk reads.
#ifndef QUORADAPTER_PAGEELEMENTPROVIDERQUOR_H
#define QUORADAPTER_PAGEELEMENTPROVIDERQUOR_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <Vesk/Core/BookHandlers.h>

#include "IDigitalBook.h"

namespace quor {
class TextIterator;
struct ImageData;
}  // namespace quor

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

class PageElementProviderQuor : public Core::PageElementProvider {
public:
    // The most code points of a word's text.
    static uint32_t const kMaxWordCodePoints = 128;

    // The render adapter is not owned and must outlive the provider; null gives no elements.
    explicit PageElementProviderQuor(QuorDocumentRenderAdapter* renderAdapter);
    ~PageElementProviderQuor() override;

    // Word elements of text and list-item containers, one image element per image, in the
    // renderer's walk order; empty when no page is shown.
    ElementList getPageElements() override;

    // UTF-8 of the code points up to the first zero; code points above U+10FFFF and
    // surrogates become U+FFFD.
    static std::string utf8Of(uint32_t const* codePoints, size_t count);

private:
    void addWordElements(quor::TextIterator& words, quorsdk::IDigitalBook const* book, ElementList& out);
    void addImageElement(quor::ImageData const& image, quorsdk::IDigitalBook const* book, ElementList& out);

    QuorDocumentRenderAdapter* m_renderAdapter;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
