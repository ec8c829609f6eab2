// A standard icon of the renderer placed in the layout tree as a frame of the icon's size.
// The icon is drawn at the content's cumulative scale from its origin; children are drawn
// over it unscaled.
#ifndef QUOR_RENDER_CONTAINER_ICONCONTENT_H
#define QUOR_RENDER_CONTAINER_ICONCONTENT_H

#include <cstdint>

#include "render/container/FixedFrameContent.h"

namespace quor {

class IconContent : public FixedFrameContent {
public:
    // The index into the standard icon table (0 to 18; others have no icon).
    IconContent(uint32_t iconIndex, const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~IconContent() override;

    uint32_t getKind() const override { return 3; }
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // Nothing to load: the size comes from the icon table.
    bool loadResource() override { return true; }
    // The stored size when both axes are known, else the icon's; false without an icon.
    bool getIntrinsicSize(quorsdk::PropertyValue &width, quorsdk::PropertyValue &height) override;

    uint32_t getIconIndex() const { return m_iconIndex; }

private:
    uint32_t m_iconIndex;
};

}  // namespace quor

#endif
