// The marker of a list item: a text content whose text is made by the item's list style and
// laid out with the item's font, or that only holds the width of the item's image marker.
#ifndef QUOR_RENDER_CONTAINER_LISTDECORATOR_H
#define QUOR_RENDER_CONTAINER_LISTDECORATOR_H

#include <cstdint>
#include <memory>

#include "render/container/TextContent.h"

namespace quor {

class ListDecorator : public TextContent {
public:
    // Over the render properties, for the item's structure; the marker text gets a text
    // structure of its own with the item's position id, which the decorator takes too.
    ListDecorator(const RenderPropertyListPtr &properties, const StructurePtr &itemStructure, uint32_t positionId);
    ~ListDecorator() override;

    // With an image marker: takes its margin-box width, lays nothing out. Otherwise lays the
    // marker text out as one paragraph and takes its last line's width. False when the
    // paragraph engine asked to stop.
    bool layoutMarker(const std::shared_ptr<__ContentFlowIterator> &flow, const char *text, int32_t length,
                      Container *imageMarker);
    double getMarkerWidth() const { return m_markerWidth; }
    // The layout state the marker paragraph is made under.
    void setMarkerState(const std::shared_ptr<__LayoutState> &state) { m_markerState = state; }
    const StructurePtr &getMarkerStructure() const { return m_markerStructure; }
    const std::shared_ptr<__RenderParagraph> &getMarkerParagraph() const { return m_markerParagraph; }

protected:
    bool isPlainTextContent() const override { return false; }

private:
    double m_markerWidth = 0;
    StructurePtr m_itemStructure;
    StructurePtr m_markerStructure;
    std::shared_ptr<__RenderParagraph> m_markerParagraph;
    std::shared_ptr<__LayoutState> m_markerState;
};

}  // namespace quor

#endif
