/*
 * Turns the renderer's current page into a list of framework page elements. getPageElements takes
 * the render adapter's lock and walks the page's containers; words go through addWordElements and
 * images through addImageElement, both appending to the same list. On the way, SDK positions
 * become framework positions in positionOf, and word text becomes UTF-8 in utf8Of.
 */
#include "PageElementProviderQuor.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/PageElement.h>

#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "render/container/ContainerIterator.h"
#include "render/container/ContentNode.h"
#include "render/list/ListStyles.h"
#include "interface/TextIterator.h"

namespace Vesk {
namespace Plugin {
namespace {

// Without a book the position cannot be converted, so the element gets a default position and is
// still listed.
Types::Position positionOf(quorsdk::Position const& position, quorsdk::IDigitalBook const* book)
{
    if (!book) return Types::Position();
    return PositionQuor(position, *book);
}

// Element id = the paragraph's position id, a one-word value = the character offset.
quorsdk::Position characterAt(int32_t positionId, uint32_t offset)
{
    quorsdk::Position position;
    position.elementId = static_cast<uint32_t>(positionId);
    position.value.kind = quorsdk::PositionValue::kOffset;
    position.value.tagged.setWord(offset);
    return position;
}

Core::PageElement::RectList rectsOf(float x, float y, float width, float height)
{
    return Core::PageElement::RectList(1, Types::Rect2D<float>(x, y, width, height));
}

}  // namespace

PageElementProviderQuor::PageElementProviderQuor(QuorDocumentRenderAdapter* renderAdapter)
    : m_renderAdapter(renderAdapter)
{
}

PageElementProviderQuor::~PageElementProviderQuor() {}

Core::PageElementProvider::ElementList PageElementProviderQuor::getPageElements()
{
    ElementList out;
    if (!m_renderAdapter) return out;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = m_renderAdapter->getBook();
    boost::lock_guard<boost::recursive_mutex> hold(m_renderAdapter->lock());
    std::shared_ptr<quor::ContainerIterator> containers = m_renderAdapter->getPageContainerIterator();
    if (!containers) return out;
    // The walk ends at an empty pointer or at a null node, whichever comes first. A container that
    // offers both words and an image contributes its words first.
    for (quor::ContentNodePtr node = containers->next(); node && !node->isNull(); node = containers->next()) {
        if (std::shared_ptr<quor::TextIterator> words = node->createTextIterator())
            addWordElements(*words, book.get(), out);
        if (std::shared_ptr<quor::ImageData const> image = node->getImageData())
            addImageElement(*image, book.get(), out);
    }
    return out;
}

void PageElementProviderQuor::addWordElements(quor::TextIterator& words, quorsdk::IDigitalBook const* book,
                                              ElementList& out)
{
    quor::TextWord word;
    uint32_t text[kMaxWordCodePoints + 1];
    while (words.nextWord(&word)) {
        // Both ends are inclusive: a word at offset 10 with length 4 runs from character 10 to
        // character 13.
        uint32_t const first = static_cast<uint32_t>(word.offset);
        // The last character; a word without characters ends where it starts.
        uint32_t const last = word.length == 0 ? first : first + word.length - 1u;
        // The buffer is reused for each word, so it is cleared before the call and again on
        // failure; otherwise a word without text could show the previous word's. The extra last
        // slot keeps it zero-terminated at full length.
        text[0] = 0;
        if (!words.getWordText(&word, text, kMaxWordCodePoints)) text[0] = 0;
        text[kMaxWordCodePoints] = 0;
        out.push_back(boost::make_shared<Core::WordPageElement>(
            positionOf(characterAt(word.positionId, first), book), positionOf(characterAt(word.positionId, last), book),
            rectsOf(word.x, word.y, word.width, word.height), utf8Of(text, kMaxWordCodePoints),
            (word.flags & quor::TextWord::kFirstOnLine) != 0));
    }
}

void PageElementProviderQuor::addImageElement(quor::ImageData const& image, quorsdk::IDigitalBook const* book,
                                              ElementList& out)
{
    // An image occupies a single position, used as both start and end, and carries no text; its
    // resource name travels as a string.
    Types::Position const position = positionOf(image.position, book);
    out.push_back(boost::make_shared<Core::ImagePageElement>(
        position, position, rectsOf(image.bounds.x, image.bounds.y, image.bounds.width, image.bounds.height),
        std::string(), boost::lexical_cast<std::string>(image.resourceName)));
}

std::string PageElementProviderQuor::utf8Of(uint32_t const* codePoints, size_t count)
{
    std::string out;
    char bytes[8];
    for (size_t i = 0; i < count && codePoints[i] != 0; ++i) {
        uint32_t c = codePoints[i];
        // Replacing the value before encoding keeps the output valid UTF-8: 0x48, 0xD800, 0x69, 0
        // gives "H", U+FFFD, "i".
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        out.append(bytes, size_t(quor::encodeUtf8(c, bytes)));
    }
    return out;
}

}  // namespace Plugin
}  // namespace Vesk
