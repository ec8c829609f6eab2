/*
 * Takes a standard icon's size from the graphics service by index and draws the icon beneath the
 * container's children. Layout keeps the unscaled size once it is known, while drawing asks the
 * service again and applies the current scale, so zooming leaves the intrinsic size alone.
 */
#include "render/container/IconContent.h"

#include "render/structure/DrawContext.h"
#include "services/Services.h"

namespace quor {

IconContent::IconContent(uint32_t iconIndex, const RenderPropertyListPtr &properties)
    : FixedFrameContent(properties), m_iconIndex(iconIndex)
{
}

IconContent::~IconContent() {}

bool IconContent::getIntrinsicSize(quorsdk::PropertyValue &width, quorsdk::PropertyValue &height)
{
    // One unknown axis replaces both, so a stored 40 by 0 becomes the icon's own size.
    if (knownSize(m_intrinsicWidth) <= 0 || knownSize(m_intrinsicHeight) <= 0) {
        float iconWidth = 0, iconHeight = 0;
        // The icon's own size at scale 1: what a shared icon was last drawn at does not
        // change the layout.
        if (!services().graphics->getStandardIconSize(static_cast<int32_t>(m_iconIndex), iconWidth, iconHeight))
            return false;
        m_intrinsicWidth = quorsdk::PropertyValue::fromDouble(iconWidth, quorsdk::kUnitNone);
        m_intrinsicHeight = quorsdk::PropertyValue::fromDouble(iconHeight, quorsdk::kUnitNone);
    }
    width = m_intrinsicWidth;
    height = m_intrinsicHeight;
    return true;
}

int32_t IconContent::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    float width = 0, height = 0;
    // Without a canvas or an icon only the icon is skipped; the base call below still runs.
    if (canvas && services().graphics->getStandardIconSize(static_cast<int32_t>(m_iconIndex), width, height)) {
        const float scale = getScale();
        // A 16 by 16 icon at scale 1.5 is drawn 24 by 24.
        services().graphics->drawStandardIcon(*canvas, static_cast<int32_t>(m_iconIndex), width * scale, height * scale);
    }
    return Container::drawChildren(context, pass, clip);
}

}  // namespace quor
