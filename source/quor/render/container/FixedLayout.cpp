/*
 * Places the items of a flow by their own offsets instead of one after another. layoutFixed walks
 * the flow and hands each item to layoutPositionedChild, which lays it out, moves the flow on and
 * gives the child back through placed; layoutFixed then adds it to the container and tracks how
 * far it reaches. The children's results are merged into one LayoutResult, and an abort among them
 * ends the walk. The container's content size is set last, when the extent of its children is
 * known.
 */
#include "FixedLayout.h"

#include <algorithm>

#include "ContentFlow.h"
#include "Container.h"
#include "LayoutState.h"
#include "PropertyList.h"

using quorsdk::PropertyValue;

namespace quor {

namespace {

// A container without a render list owns nothing, so callers may ask before checking the list.
bool ownProperty(const Container &c, quorsdk::SymbolID id)
{
    const RenderPropertyListPtr &list = c.getRenderProperties();
    return list && quorsdk::__PropertyList::hasLocalProperty(id, list->getPropertyList().get());
}

// Right and bottom offsets become left and top offsets within width x height.
void resolveRightBottomOffsets(Container &child, float width, float height)
{
    // This runs after the child's doLayout because it needs the final margin box. A set left or
    // top wins over its opposite. In a width of 400, a child with a margin box 100 wide and right
    // 20 gets left 400 - 100 - 20 = 280.
    EdgeLengths &o = child.offsets();
    if (o.isSet(EdgeLengths::kRight) && !o.isSet(EdgeLengths::kLeft))
        o.setPlain(EdgeLengths::kLeft, static_cast<float>(static_cast<double>(width) - child.getMarginBoxWidth() -
                                                          o.values[EdgeLengths::kRight]));
    if (o.isSet(EdgeLengths::kBottom) && !o.isSet(EdgeLengths::kTop))
        o.setPlain(EdgeLengths::kTop, static_cast<float>(static_cast<double>(height) - child.getMarginBoxHeight() -
                                                         o.values[EdgeLengths::kBottom]));
}

}  // namespace

LayoutResult layoutPositionedChild(LayoutResult &out, Container *container,
                                   const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                                   const std::shared_ptr<__LayoutState> &state, std::unique_ptr<Container> &placed)
{
    out = LayoutResult();
    placed.reset();
    if (!flow) return out;
    Container *child = flow->getCurrentContainer(container);
    if (!child) return out;
    const RenderPropertyListPtr &own = child->getRenderProperties();
    if (own && own->getPropertyList() && ownProperty(*child, quorsdk::kSym_ignore) &&
        own->getPropertyList()->getProperty(quorsdk::kSym_ignore).isTrue()) {
        out.setFlag(LayoutResult::kIgnoredItem, true);
        flow->next();  // frees the skipped child
        return out;
    }
    // The child flow is made while the item is still current. Without one the item is dropped and
    // placed stays empty.
    std::shared_ptr<__ContentFlowIterator> childFlow = flow->createChildFlow();
    if (!childFlow) {
        flow->next();
        return out;
    }
    child->layout(width, height, nullptr, nullptr);
    // The width follows the content unless width is declared, or left and right together fix it.
    // With no width, left 10 alone gives true, while left 10 and right 10 give false.
    const bool fitWidth = child->getProperty(quorsdk::kSym_width, PropertyValue()).isUnset() &&
                          !(!child->getProperty(quorsdk::kSym_left, PropertyValue()).isUnset() &&
                            !child->getProperty(quorsdk::kSym_right, PropertyValue()).isUnset());
    if (own) own->setProperty(quorsdk::kSym_fit_width, fitWidth ? PropertyValue::makeTrue() : PropertyValue::makeFalse());
    // Ownership moves to placed before next(), which would otherwise free the child; the raw
    // pointer stays usable below because placed holds the object.
    placed = flow->takeCurrentContainer();
    flow->next();
    if (container) container->acceptsChild(child);
    LayoutResult childResult;
    child->doLayout(childResult, state, childFlow);
    out.merge(childResult);
    resolveRightBottomOffsets(*child, width, height);
    if (container) container->alignChild(child, width, height, container->getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null), false);
    return out;
}

LayoutResult layoutFixed(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                         const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                         bool fitContent)
{
    out = LayoutResult();
    if (!container) return out;
    // With no items left the minimum is not compared with the offer, and the container is still
    // recorded in the result.
    if (!flow || flow->isAtEnd()) {
        if (fitContent)
            container->setContentSize(container->getMinWidth(), container->getMinHeight());
        else
            container->setContentSize(width, height);
        out.setProperty(static_cast<quorsdk::SymbolID>(container->getId()), 1);
        return out;
    }
    if (!flow->getCurrentContainer(container)) return out;
    // A minimum above the offer in either direction places nothing, and the empty result tells the
    // caller so.
    if (container->getMinHeight() > height || container->getMinWidth() > width) {
        flow->reset();  // the item's container is freed
        return out;
    }
    double extentWidth = 0, extentHeight = 0;
    for (Container *item = flow->getCurrentContainer(container); item; item = flow->getCurrentContainer(container)) {
        // An item's own position is kept; the others become fixed before they are laid out.
        if (!ownProperty(*item, quorsdk::kSym_position) && item->getRenderProperties()) {
            item->getRenderProperties()->setProperty(quorsdk::kSym_position,
                                                     PropertyValue::initSymbol(quorsdk::kSym_fixed));
            item->getRenderProperties()->resetMetrics();
        }
        LayoutResult childResult;
        std::unique_ptr<Container> placed;
        layoutPositionedChild(childResult, container, flow, width, height, state, placed);
        out.merge(childResult);
        // Children added before an abort stay in the container, and its content size is not set.
        if (out.hasFlag(LayoutResult::kAborted)) return out;  // placed frees the child
        // The flow has already moved past a skipped item, so the loop still makes progress.
        if (!placed) continue;
        Container *child = placed.release();
        container->addChild(child);
        // The extent runs from 0 to the farthest margin box edge: a child 100 wide at offset 50
        // and one 80 wide at 120 give max(150, 200) = 200.
        extentWidth = std::max(extentWidth, static_cast<double>(child->getMarginBoxWidth()) + child->resolveOffsetX());
        extentHeight =
            std::max(extentHeight, static_cast<double>(child->getMarginBoxHeight()) + child->resolveOffsetY());
    }
    if (fitContent)
        container->setContentSize(static_cast<float>(extentWidth), static_cast<float>(extentHeight));
    else
        container->setContentSize(width, height);
    if (!out.isEmpty()) out.setProperty(static_cast<quorsdk::SymbolID>(container->getId()), 1);
    return out;
}

}  // namespace quor
