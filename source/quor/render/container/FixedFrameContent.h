// The base of the contents that show one object of a natural size (images, vector images,
// plug-in frames, icons): the box comes from that size and a scale that fits it into the
// room layout offers, uniformly unless both a width and a height are declared. Children
// are laid out in the unscaled natural box and drawn through the scale. Anchors of the
// structure that carry coordinates become clickable regions that take part in hit tests and
// in the order of ordinals.
#ifndef QUOR_RENDER_CONTAINER_FIXEDFRAMECONTENT_H
#define QUOR_RENDER_CONTAINER_FIXEDFRAMECONTENT_H

#include <memory>
#include <vector>

#include "Position.h"
#include "PropertyList.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "render/container/Container.h"

namespace quor {

// An anchor of a structure: its property list (ordinal, link_to, actions) and its start
// and end. A coordinate anchor has two-word pair values: (x, y) and (width, height), each
// word unsigned 16.16 fixed point.
struct FrameAnchor {
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
    quorsdk::PositionValue start;
    quorsdk::PositionValue end;
};
typedef std::vector<FrameAnchor> FrameAnchorList;

// A clickable area in the content's coordinates at its cumulative scale; a negative width
// or height extends left or up from (x, y).
struct AnchorRegion {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties;
};

class FixedFrameContent : public Container {
public:
    explicit FixedFrameContent(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~FixedFrameContent() override;

    // Before the first attachment, the properties of the resource named by resource_name
    // are laid over the content's own (they win), then the container attaches.
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    // The container's limits; with a known natural size and neither width nor height
    // declared, the minimum is at least natural x min_auto_shrink (0.2 without it) and the
    // maximum at most natural x getMaxAutoGrow (unless that is 0).
    float getMinHeight(const LengthReference *reference = nullptr) override;
    float getMinWidth(const LengthReference *reference = nullptr) override;
    float getMaxHeight(const LengthReference *reference = nullptr) override;
    float getMaxWidth(const LengthReference *reference = nullptr) override;
    // The container's box, then the object's scale for the room; true when both fit.
    bool layout(float width, float height, bool *widthFits, bool *heightFits) override;
    // Children laid out fixed in the natural box; the content size is the scaled box and
    // the content's id is recorded in the result.
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The children through the cumulative scale.
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // The smaller of the two scales times the parent's scale.
    float getScale() const override;
    // The container's answer; when nothing answered, the anchor regions (last first) at
    // the request's point.
    bool hitTestContent(HitRequest &request) override;
    // Also true when the content has anchor regions.
    bool matchesHitRequest(const HitRequest &request) override;

    // Obtains the object (or at least its size) so that getIntrinsicSize can answer.
    virtual bool loadResource() = 0;
    // The object is a page of a PDF document.
    virtual bool isPdf() { return false; }
    // The natural size, each axis from the stored value, else fixed_width / fixed_height,
    // else resource_width / resource_height; true when both are known.
    virtual bool getIntrinsicSize(quorsdk::PropertyValue &width, quorsdk::PropertyValue &height);
    // max_auto_grow, 1 without it.
    virtual float getMaxAutoGrow();

    // The resource_name symbol; false when the list has none.
    bool getResourceName(quorsdk::SymbolID &out) const;
    // Fixes the natural size once: asked, else loaded and asked again, else the content
    // size of the base layout.
    void ensureIntrinsicSize();
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // The stored natural size; 0 while unknown.
    float getIntrinsicWidth() const { return knownSize(m_intrinsicWidth); }
    float getIntrinsicHeight() const { return knownSize(m_intrinsicHeight); }
    // The stored natural size values as they are (unset while unknown).
    const quorsdk::PropertyValue &getIntrinsicHeightValue() const { return m_intrinsicHeight; }
    const quorsdk::PropertyValue &getIntrinsicWidthValue() const { return m_intrinsicWidth; }
    // The structure's anchors (shared with the structure); set with the structure.
    void setAnchorList(const std::shared_ptr<const FrameAnchorList> &anchors) { m_anchors = anchors; }
    // Built once, at the scale of the first call, from the coordinate anchors.
    const std::vector<AnchorRegion> &getAnchorRegions();

protected:
    // The regions' ordinals after the content's own.
    void addOwnOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out) override;
    // A set, non-zero number, else 0.
    static float knownSize(const quorsdk::PropertyValue &value);
    // width and height replaced by the own 2x2 transform's image (absolute values) when it
    // is not the identity.
    void swapForTransform(double &width, double &height) const;

    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    quorsdk::PropertyValue m_intrinsicHeight;
    quorsdk::PropertyValue m_intrinsicWidth;

private:
    // Both sizes undeclared and the natural size known.
    bool limitsFollowNaturalSize();
    // A limit from the container's own and the natural size: at least min_auto_shrink
    // (0.2 without it) of it, at most max_auto_grow times it.
    float naturalMinimum(float own, const quorsdk::PropertyValue &natural);
    float naturalMaximum(float own, const quorsdk::PropertyValue &natural);
    // Fit box, scales and shrinking to the page for the offer; the fit flags updated.
    void computeFitScale(float offeredWidth, float offeredHeight, bool fixed, bool clip, bool &fitsWidth,
                         bool &fitsHeight);

    std::vector<AnchorRegion> m_anchorRegions;
    std::shared_ptr<const FrameAnchorList> m_anchors;
    bool m_regionsBuilt = false;
};

}  // namespace quor

#endif
