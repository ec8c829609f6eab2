#include "render/container/TextContent.h"

#include <algorithm>

#include "render/property/RenderPropertyList.h"

namespace quor {

TextContent::TextContent(const StructurePtr &structure, const RenderPropertyListPtr &properties)
    : Container(properties)
{
    if (structure) setStructure(structure);
}

TextContent::~TextContent() {}

TextContent *TextContent::create(const StructurePtr &structure, const RenderPropertyListPtr &properties)
{
    return new TextContent(structure, properties);
}

float TextContent::getMinHeight(const LengthReference *reference)
{
    const float own = Container::getMinHeight(reference);
    __RenderPropertyList *list = m_renderProperties.get();
    return list ? std::max(own, static_cast<float>(list->computeLineHeight())) : own;
}

float TextContent::getMinWidth(const LengthReference *reference)
{
    const float own = Container::getMinWidth(reference);
    __RenderPropertyList *list = m_renderProperties.get();
    return list ? std::max(own, static_cast<float>(list->computeFontSize())) : own;
}

}  // namespace quor
