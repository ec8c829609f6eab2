// The policies a standard container lays its children out with, one after another along a
// main axis. The pass is written once against an abstract main and cross axis; every
// axis-dependent step is a virtual answered by the horizontal and vertical classes. A
// policy lives for one content layout of one container.
#ifndef QUOR_RENDER_CONTAINER_CONTAINERPOLICY_H
#define QUOR_RENDER_CONTAINER_CONTAINERPOLICY_H

#include <cstdint>
#include <memory>

#include "UlxSymbols.h"

namespace quor {

class Container;
class __ContentFlowIterator;
class __LayoutState;
struct LayoutResult;

class ContainerPolicy {
public:
    virtual ~ContainerPolicy() {}
    // Lays the container's content out from the flow in width x height. The state is handed
    // on unchanged to every child's doLayout. fitContent sizes the container along the main
    // axis to its content instead of the whole offer.
    virtual void layout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                        const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                        bool fitContent) = 0;
};

class LinearLayoutPolicy : public ContainerPolicy {
public:
    // Takes children from the flow one after another along the main axis until the flow
    // ends or the space is used up; breaks as break_before, break_after and break_inside
    // ask, and tells the flow's owner where a cut content continues. Result bits: 1 more on
    // a later page, 2 forced break, 4 nothing placed, 0x10 an ignored item, 0x20 aborted.
    void layout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                bool fitContent) override;
    // What layout does first: initDirection, the child order flag, the available size.
    void beginPass(Container *container, float availableWidth, float availableHeight);
    // horizontal/vertical layouts follow `direction`, the others `writing_mode` vertical_rl.
    virtual void initDirection(Container *container);
    virtual bool isReversed() const { return m_reversed != 0; }
    virtual void offerSize(Container *child) = 0;
    virtual float getMainMinSize(Container *child) = 0;
    virtual float getCrossMinSize(Container *child) = 0;
    virtual void markLeadingEdge(Container *child) = 0;
    virtual void markTrailingEdge(Container *child) = 0;
    virtual int32_t mainStartFloatBit() const = 0;
    virtual int32_t mainEndFloatBit() const = 0;
    virtual int32_t crossEndFloatBit() const = 0;
    virtual int32_t crossCenterFloatBit() const = 0;
    virtual void visitChild(Container *) {}
    virtual bool fits(Container *child, float crossAvailable, float mainAvailable) = 0;
    virtual bool layoutChild(Container *child, float mainSize, float crossSize, bool *a, bool *b) = 0;
    virtual bool alignChild(Container *child, float crossAvailable, float mainAvailable, bool keepFloat) = 0;
    virtual bool alignChildIn(Container *child, Container *target, float crossAvailable, float mainAvailable) = 0;
    virtual void addCrossOffset(Container *child, float delta) = 0;
    virtual void setMainPosition(Container *child, float position) = 0;
    virtual void setChildSize(Container *child, float main, float cross) = 0;
    virtual float getMainAvailable() const = 0;
    virtual float getCrossAvailable() const = 0;
    virtual float getMainEdgeTotal(Container *container) = 0;
    virtual float getCrossEdgeTotal(Container *container) = 0;
    virtual void getCrossStartOffset(Container *container, float &out) = 0;
    virtual quorsdk::SymbolID getCrossSizePropertyId() const = 0;
    virtual float getMainTrailingExtent(Container *container) = 0;
    virtual float getLeadingMargin(Container *child) = 0;
    virtual float getGutter() { return 0; }
    virtual void adjustFloat(int32_t &) {}
    // Child geometry the pass stacks by: the margin-box extent along and across the axis,
    // the margin-box end along it, and the far cross edge of a float that starts the line.
    virtual float childMainExtent(Container *child) = 0;
    virtual float childCrossExtent(Container *child) = 0;
    virtual float childMainEnd(Container *child) = 0;
    virtual void floatCrossEnd(Container *child, float &out) = 0;

    // The names the layout pass uses.
    void configure(Container *container) { initDirection(container); }
    float gap() { return getGutter(); }
    void adjustFloatFlags(int32_t &bits) { adjustFloat(bits); }

    void setAvailableSize(float width, float height)
    {
        m_availableWidth = width;
        m_availableHeight = height;
    }
    float getAvailableWidth() const { return m_availableWidth; }
    float getAvailableHeight() const { return m_availableHeight; }

protected:
    uint8_t m_reversed = 255;
    float m_availableWidth = 0;
    float m_availableHeight = 0;
};

class HorizontalLayoutPolicy : public LinearLayoutPolicy {
public:
    void offerSize(Container *child) override;
    float getMainMinSize(Container *child) override;
    float getCrossMinSize(Container *child) override;
    void markLeadingEdge(Container *child) override;
    void markTrailingEdge(Container *child) override;
    int32_t mainStartFloatBit() const override { return 1; }
    int32_t mainEndFloatBit() const override { return 2; }
    int32_t crossEndFloatBit() const override { return 32; }
    int32_t crossCenterFloatBit() const override { return 64; }
    bool fits(Container *child, float crossAvailable, float mainAvailable) override;
    bool layoutChild(Container *child, float mainSize, float crossSize, bool *a, bool *b) override;
    bool alignChild(Container *child, float crossAvailable, float mainAvailable, bool keepFloat) override;
    bool alignChildIn(Container *child, Container *target, float crossAvailable, float mainAvailable) override;
    void addCrossOffset(Container *child, float delta) override;
    void setMainPosition(Container *child, float position) override;
    void setChildSize(Container *child, float main, float cross) override;
    float getMainAvailable() const override { return m_availableWidth; }
    float getCrossAvailable() const override { return m_availableHeight; }
    float getMainEdgeTotal(Container *container) override;
    float getCrossEdgeTotal(Container *container) override;
    void getCrossStartOffset(Container *container, float &out) override;
    quorsdk::SymbolID getCrossSizePropertyId() const override { return quorsdk::kSym_height; }
    float getMainTrailingExtent(Container *container) override;
    float getLeadingMargin(Container *child) override;
    float childMainExtent(Container *child) override;
    float childCrossExtent(Container *child) override;
    float childMainEnd(Container *child) override;
    void floatCrossEnd(Container *child, float &out) override;
};

class VerticalLayoutPolicy : public LinearLayoutPolicy {
public:
    void offerSize(Container *child) override;
    float getMainMinSize(Container *child) override;
    float getCrossMinSize(Container *child) override;
    void markLeadingEdge(Container *child) override;
    void markTrailingEdge(Container *child) override;
    int32_t mainStartFloatBit() const override { return 16; }
    int32_t mainEndFloatBit() const override { return 32; }
    int32_t crossEndFloatBit() const override { return 2; }
    int32_t crossCenterFloatBit() const override { return 4; }
    bool fits(Container *child, float crossAvailable, float mainAvailable) override;
    bool layoutChild(Container *child, float mainSize, float crossSize, bool *a, bool *b) override;
    bool alignChild(Container *child, float crossAvailable, float mainAvailable, bool keepFloat) override;
    bool alignChildIn(Container *child, Container *target, float crossAvailable, float mainAvailable) override;
    void addCrossOffset(Container *child, float delta) override;
    void setMainPosition(Container *child, float position) override;
    void setChildSize(Container *child, float main, float cross) override;
    float getMainAvailable() const override { return m_availableHeight; }
    float getCrossAvailable() const override { return m_availableWidth; }
    float getMainEdgeTotal(Container *container) override;
    float getCrossEdgeTotal(Container *container) override;
    void getCrossStartOffset(Container *container, float &out) override;
    quorsdk::SymbolID getCrossSizePropertyId() const override { return quorsdk::kSym_width; }
    float getMainTrailingExtent(Container *container) override;
    float getLeadingMargin(Container *child) override;
    float childMainExtent(Container *child) override;
    float childCrossExtent(Container *child) override;
    float childMainEnd(Container *child) override;
    void floatCrossEnd(Container *child, float &out) override;
};

// Two pages side by side: reading direction from the page progression; pages never float.
class PagePairLayoutPolicy : public HorizontalLayoutPolicy {
public:
    void initDirection(Container *container) override;
    // Landscape: the first page gets half the width less the gutter. Portrait: only the
    // first page gets a size.
    bool layoutChild(Container *child, float mainSize, float crossSize, bool *a, bool *b) override;
    void adjustFloat(int32_t &bits) override { bits = 0; }

protected:
    uint8_t m_firstPage = 1;
};

class FacingPageLayoutPolicy : public PagePairLayoutPolicy {
public:
    // 3% of the available width, computed once.
    float getGutter() override;

private:
    float m_gutter = -1.0f;
};

class PageSpreadLayoutPolicy : public PagePairLayoutPolicy {};

// The linear policy for a `layout` symbol (null for fixed) and whether the cross size
// counts as unset for the container.
std::unique_ptr<LinearLayoutPolicy> choosePolicy(const Container &container, bool &crossUnset);

}  // namespace quor

#endif
