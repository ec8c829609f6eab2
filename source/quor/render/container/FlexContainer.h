// The block containers the layout tree is made of: the flex base, the standard container
// that picks a linear or fixed layout from its `layout` kind, and the scroll and
// scale-to-fit containers laid out by which of their extents are unbounded.
#ifndef QUOR_RENDER_CONTAINER_FLEXCONTAINER_H
#define QUOR_RENDER_CONTAINER_FLEXCONTAINER_H

#include <mutex>
#include <vector>

#include "render/container/Container.h"
#include "render/container/HitResult.h"
#include "render/container/PanZoomHandler.h"

namespace quor {

// An offered extent at or above this has no limit.
const float kUnboundedExtent = 1000000.0f;

class FlexContainer : public Container {
public:
    explicit FlexContainer(const RenderPropertyListPtr &properties);

    float getOuterWidth() override { return m_outerWidth; }
    float getOuterHeight() override { return m_outerHeight; }
    // `blank` set, else not with a background image, else every child is blank.
    bool isBlank() const override;
    virtual float getOfferedWidth() const { return m_offeredWidth; }
    virtual float getOfferedHeight() const { return m_offeredHeight; }

protected:
    float m_offeredWidth = 0;
    float m_offeredHeight = 0;
    float m_outerWidth = 0;
    float m_outerHeight = 0;
    float m_viewportWidth = 0;
    float m_viewportHeight = 0;
};

class StandardContainer : public FlexContainer {
public:
    // Kind null follows the writing mode (vertical for horizontal_tb, else horizontal); the
    // page pairs default `float` to 68 and `fit_width` to true.
    StandardContainer(quorsdk::SymbolID layoutKind, const RenderPropertyListPtr &properties);

    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    void setContentSize(float width, float height) override;
    quorsdk::SymbolID getLayoutKind() const { return m_layoutKind; }
    bool laysOutFromAttach() const override { return true; }

private:
    quorsdk::SymbolID m_layoutKind;
};

// A viewport over content laid out in a larger (or unbounded) area, scrolled by its pan and
// zoom handler. After a magazine page is laid out it records where the page's images start
// along the scroll axis: drags and swipes snap to them, and the document view's scroll
// listener hears when the reader scrolls past them.
class ScrollContainer : public FlexContainer {
public:
    // A point along the scroll axis the listener is told about.
    struct Marker {
        float offset;
        bool reached;
    };
    // Gesture modes: a drag being classified, snapping, scrolling freely.
    enum GestureMode : int32_t { kClassifying = 0, kSnapping = 1, kFreeScrolling = 2 };

    explicit ScrollContainer(const RenderPropertyListPtr &properties);
    uint32_t getKind() const override { return 1; }
    // A child smaller than the viewport is aligned inside it; a larger one is not moved.
    bool alignChild(Container *target, float availableWidth, float availableHeight, quorsdk::SymbolID axis,
                    bool keepFloat) override;
    bool isScrollOrScaleContainer() const override { return true; }
    // With `pan_zoom` enabled and no scroll or scale-to-fit container above, the handler
    // takes the scroll gestures.
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    // The content extents come from fixed_width / resource_width and fixed_height /
    // resource_height once (unbounded without either); the layout follows which are open.
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The content's size; the box keeps to the viewport.
    void setContentSize(float width, float height) override;
    bool hitTestPanZoom(HitRequest &request) override;
    bool isScrollable() const override { return true; }
    bool isInsideScrollContainer() const override { return true; }
    // Builds the snap points and markers at the page's fit scale.
    void afterLayout(double scale) override;
    // The view scrolled to (x, y) at the zoom (the fourth argument is not used); force
    // reports even when the markers' section was the one reported last.
    void onScroll(float x, float y, float zoom, float unused, int32_t force) override;
    // The snap point nearest the scroll offset and its distance; 0 with fewer than two.
    size_t nearestSnapPoint(float &distance) const;

    bool isLaidOut() const { return m_laidOut; }
    bool isVertical() const { return m_vertical; }
    int32_t getGestureMode() const { return m_gestureMode; }
    uint32_t getSectionKey() const { return m_sectionKey; }
    const std::vector<PanZoomSnap> &getSnapPoints() const { return m_snapPoints; }
    const std::vector<Marker> &getMarkers() const { return m_markers; }

private:
    float axisOffset(const PanZoomState &state) const;
    HitResult snapTo(size_t index, bool animated);

    bool m_laidOut = false;
    int32_t m_gestureMode = kSnapping;
    float m_dragX = 0;
    float m_dragY = 0;
    std::vector<PanZoomSnap> m_snapPoints;
    bool m_vertical = false;
    std::vector<Marker> m_markers;
    uint32_t m_sectionKey = 0;
    bool m_gestureConsumed = false;
};

// Lays its content out in a box of its own choosing and scales it uniformly to fit its
// own box; a content that fills too little of a free dimension is laid out again wider
// (or longer), at most four times.
class Scale2FitContainer : public FlexContainer {
public:
    explicit Scale2FitContainer(const RenderPropertyListPtr &properties);
    ~Scale2FitContainer() override;
    bool isScrollOrScaleContainer() const override { return true; }
    // Pan and zoom only with `pan_zoom` enabled, no scroll or scale-to-fit container above
    // and a document with graphical highlights; otherwise `clip` defaults to true.
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    void applyPanZoom(__AbstractCanvas *canvas) override;
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The content's size: the scale fits it into the viewport, the box takes the scaled size.
    void setContentSize(float width, float height) override;
    // The base transform after the uniform scale.
    void getTransform(QuorTransform &out, int32_t flag) const override;
    // Entry n - 1 is the container of the subtree with ordinal n, cached until the children
    // are deleted; appended to out.
    void collectOrdinals(std::vector<Container *> &out) override;
    using Container::collectOrdinals;
    // Content never breaks across pages.
    std::shared_ptr<LayoutPolicy> getLayoutPolicy() override;
    // The content id with the point's offset as percentages of the scaled box.
    bool findPositionAt(const PointF &point, quorsdk::Position &out) const override;
    bool acceptsHitRequest(const HitRequest &request) const override;
    void deleteChildren() override;
    // The scale the content is drawn at; 1.0 until the content is measured.
    virtual float getContentScale() const { return static_cast<float>(m_scale); }

    bool isPanZoomActive() const { return m_panZoomActive; }

private:
    std::vector<Container *> m_ordinals;
    std::mutex m_ordinalsLock;
    double m_scale = 1.0;
    bool m_panZoomActive = false;
};

// A content extent from the first of the two length properties the container has as a
// number, against the reference; kUnboundedExtent, with given false, when it has neither.
float readContentExtent(const Container &container, quorsdk::SymbolID first, quorsdk::SymbolID second,
                        float reference, bool &given);

// The container for a `layout` value (caller owns): the linear and fixed kinds, null and
// the page pairs a standard one; overflow a scroll one; scale_fit a scale-to-fit one; any
// other value a standard one of kind null.
Container *createLayoutContainer(quorsdk::SymbolID kind, const RenderPropertyListPtr &properties);

// Vertical with only the height unbounded, horizontal with only the width, else fixed.
void layoutByExtents(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                     const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height, bool fitContent);

}  // namespace quor

#endif
