// The block containers the layout tree is made of: the flex base, the standard container
// that picks a linear or fixed layout from its `layout` kind, and the scroll and
// scale-to-fit containers laid out by which of their extents are unbounded.
#ifndef QUOR_RENDER_CONTAINER_FLEXCONTAINER_H
#define QUOR_RENDER_CONTAINER_FLEXCONTAINER_H

#include "render/container/Container.h"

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

class ScrollContainer : public FlexContainer {
public:
    explicit ScrollContainer(const RenderPropertyListPtr &properties);
    uint32_t getKind() const override { return 1; }
    bool isScrollOrScaleContainer() const override { return true; }
    bool isInsideScrollContainer() const override { return true; }
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
};

class Scale2FitContainer : public FlexContainer {
public:
    explicit Scale2FitContainer(const RenderPropertyListPtr &properties);
    bool isScrollOrScaleContainer() const override { return true; }
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;
    // The scale the content is drawn at; 1.0 until the content is measured.
    virtual float getContentScale() const { return 1.0f; }
};

// The container for a `layout` value (caller owns): the linear and fixed kinds, null and
// the page pairs a standard one; overflow a scroll one; scale_fit a scale-to-fit one; any
// other value a standard one of kind null.
Container *createLayoutContainer(quorsdk::SymbolID kind, const RenderPropertyListPtr &properties);

// Vertical with only the height unbounded, horizontal with only the width, else fixed.
void layoutByExtents(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                     const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height, bool fitContent);

}  // namespace quor

#endif
