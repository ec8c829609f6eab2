/*
 * Brings children and lines into a text content. layoutComponent offers a component the space
 * under a line and hands a finished container on to registerChild, while addLine and removeLine
 * change the line count together with the flow state that stores the lines.
 */
#include "render/container/TextContent.h"

#include "render/container/TextLine.h"
#include "render/structure/ReflowableComponent.h"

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

int32_t TextContent::layoutComponent(__ReflowableComponent &component, TextLine &line, LayoutResult &result)
{
    Rectangle space = getLayoutContext();
    // Below the line, in what is left of the content.
    const float below = line.resolveOffsetY() + line.getContentHeight();
    space.y = below;
    // A line may reach past the content: with a height of 100 and below at 120, the component gets
    // 0, not -20.
    space.height = std::max(0.0f, m_contentHeight - below);
    const int32_t code = component.layout(space, result);
    if (code == __ReflowableComponent::kLaidOut || code == 4) registerChild(component.takeContainer().release());
    return code;
}

void TextContent::addLine(TextLine *line, bool atBottom)
{
    if (!line) return;
    ++m_lineCount;
    m_flowState.placeLine(line, atBottom, m_lineCount);
}

TextLine *TextContent::removeLine(TextLine &line)
{
    TextLine *last = m_flowState.popLastLine(line.column);
    if (last != &line) {
        // Another line came off the column, so it goes back and the count stays as it was.
        if (last) m_flowState.placeLine(last, false, m_lineCount);
        return nullptr;
    }
    --m_lineCount;
    return last;
}

}  // namespace quor
