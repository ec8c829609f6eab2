/*
 * Builds a list item's marker and measures its width. The constructor makes a text structure for
 * the marker. layoutMarker then refills it and hands the text to the layout inherited from
 * TextContent, or takes the width from an image marker. setMarkerState has to come before a text
 * layout, since the paragraph is made with the state held then.
 */
#include "render/container/ListDecorator.h"

#include <unicode/utf8.h>

#include "PropertyList.h"
#include "Structure.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"

using quorsdk::PropertyValue;

namespace quor {

namespace {

quorsdk::IDigitalBook *bookOf(const TextContent::StructurePtr &structure)
{
    // A null structure, or one that is not a UlxObject, casts to null and gives a null book.
    quorsdk::UlxObject *object = dynamic_cast<quorsdk::UlxObject *>(structure.get());
    return object ? object->getBook() : nullptr;
}

std::u32string decodeMarker(const char *text, int32_t length)
{
    std::u32string out;
    for (int32_t i = 0; text && i < length;) {
        UChar32 c;
        // U8_NEXT moves i past one whole sequence, so bytes E2 80 A2 become the single character
        // U+2022. Ill-formed bytes give a negative value and are replaced, never dropped.
        U8_NEXT(reinterpret_cast<const uint8_t *>(text), i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace

ListDecorator::ListDecorator(const RenderPropertyListPtr &properties, const StructurePtr &itemStructure,
                             uint32_t positionId)
    : TextContent(StructurePtr(), properties), m_itemStructure(itemStructure)
{
    quorsdk::Structure *marker = new quorsdk::Structure(bookOf(itemStructure), static_cast<quorsdk::SymbolID>(positionId));
    m_markerStructure = StructurePtr(marker);
    m_markerStructure->setType(quorsdk::kSym_text);
    setId(positionId);
}

ListDecorator::~ListDecorator()
{
    m_markerParagraph.reset();
    m_markerStructure.reset();
    m_itemStructure.reset();
}

bool ListDecorator::layoutMarker(const std::shared_ptr<__ContentFlowIterator> &, const char *text, int32_t length,
                                 Container *imageMarker)
{
    if (imageMarker) {
        m_markerWidth = imageMarker->getMarginBoxWidth();
        return true;
    }
    // The structure outlives the call, so the old text goes first; otherwise a second layout would
    // add to it.
    m_markerStructure->removeTextElements();
    if (text && length > 0) m_markerStructure->addText(length, text);
    m_markerParagraph = std::make_shared<__RenderParagraph>(m_markerStructure, m_markerState);
    ParagraphSource source;
    source.text = decodeMarker(text, length);
    source.container = this;
    m_markerParagraph->setSource(source);
    if (m_renderProperties) {
        // Set before layoutText, so the item's own indent and alignment do not shift the marker's
        // line.
        m_renderProperties->setProperty(quorsdk::kSym_text_indent, PropertyValue::setNumber(0, quorsdk::kUnitNone));
        m_renderProperties->setProperty(quorsdk::kSym_text_alignment, PropertyValue());
    }

    // The paragraph laid out once in the fixed flow of the content's width, outside the
    // section's flow: a finished marker never continues on a later page.
    const bool stop = layoutText(std::shared_ptr<__ContentFlowIterator>(), *m_markerParagraph);

    m_markerWidth = getLastLineWidth(*this);
    return !stop;
}

}  // namespace quor
