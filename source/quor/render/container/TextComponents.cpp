#include "render/container/TextContent.h"

namespace quor {

void TextContent::registerChild(Container *child)
{
    if (!child) return;
    child->setParent(this);
    addChild(child);
    recordContainerIds(*child, m_result, true);
    m_occupiedBoxes.emplace_back(child->getMarginBoxLeft(), child->getMarginBoxTop(), child->getMarginBoxWidth(),
                                 child->getMarginBoxHeight());
}

Rectangle TextContent::getLayoutContext() const { return Rectangle(0, 0, m_contentWidth, m_contentHeight); }

}  // namespace quor
