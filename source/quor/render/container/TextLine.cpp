#include "render/container/TextLine.h"

#include <algorithm>

#include "render/container/LineSlot.h"

namespace quor {

TextLine::TextLine(const RenderPropertyListPtr &properties) : Container(properties) {}

TextLine::~TextLine() {}

void TextLine::setUpFromSlot(const __LineSlot &slot)
{
    m_contentWidth = slot.width;
    m_contentHeight = slot.height;
    column = static_cast<uint8_t>(slot.column < 0 ? 0 : slot.column);
    footnoteStart = slot.footnoteStart;
    narrowed = slot.intruded;
    providerFlag = slot.lineFlag;
    const float top = slot.y;
    const float bottom = static_cast<float>(static_cast<double>(slot.y) + slot.height);
    m_offsets.setPlain(EdgeLengths::kTop, std::min(top, bottom));
    m_offsets.setPlain(EdgeLengths::kBottom, std::max(top, bottom));
}

float TextLine::getTopOffset() const { return m_offsets.valueOr0(EdgeLengths::kTop); }

float TextLine::getLeftOffset() const { return m_offsets.valueOr0(EdgeLengths::kLeft); }

float TextLine::getBottomOffset() const { return m_offsets.valueOr0(EdgeLengths::kBottom); }

float TextLine::getBaselinePosition() const
{
    const double halfLeading = (static_cast<double>(height) - (static_cast<double>(ascent) - descent)) / 2;
    return static_cast<float>(getBottomOffset() - std::max(halfLeading, -static_cast<double>(descent)));
}

}  // namespace quor
