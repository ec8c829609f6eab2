// The linear layout pass: children taken from a content flow one after another along the
// policy's main axis, with the page breaks, continued boxes, floats and reversed order the
// axis operations of the policy make the same for both axes.
#include <algorithm>

#include "Container.h"
#include "ContainerPolicy.h"
#include "ContentFlow.h"
#include "FixedLayout.h"
#include "LayoutPolicy.h"
#include "LayoutResult.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

// Container kinds offered the whole cross extent even beside a float.
const uint32_t kListItemKind = 7;
const uint32_t kTextKind = 9;

bool flowsWithSiblings(const Container &c)
{
    SymbolID position = c.getSymbolProperty(quorsdk::kSym_position, quorsdk::kSym_default);
    return position == quorsdk::kSym_default || position == quorsdk::kSym_relative;
}

// An edge length when it has been resolved, else 0.
float resolvedEdge(const EdgeLengths &group, int edge)
{
    return group.units[edge] == kLengthSet ? group.values[edge] : 0.0f;
}

void recordContent(LayoutResult &result, const Container &container)
{
    result.setProperty(static_cast<SymbolID>(container.getId()), 1);
}

// Nothing of the container stays on the page: the parent moves it whole.
void rejectWhole(LayoutResult &result)
{
    result.clear();
    result.setFlag(LayoutResult::kNothingPlaced, true);
}

}  // namespace

void LinearLayoutPolicy::layout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                                const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height,
                                bool fitContent)
{
    out.reset();
    if (!container) return;
    LayoutResult &R = out;
    beginPass(container, width, height);
    const float crossAvail = getCrossAvailable();
    float mainAvail = getMainAvailable();

    if (!flow || !flow->getCurrentContainer(container)) {
        if (fitContent)
            offerSize(container);
        else
            container->setContentSize(width, height);
        recordContent(R, *container);
        return;
    }

    // A vertical box continued from an earlier page loses its leading margin and padding;
    // its bottom margin is given back at the end, no larger than the space left.
    const bool vertical = container->getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null) == quorsdk::kSym_vertical;
    const float bottomMargin = resolvedEdge(container->margin(), EdgeLengths::kBottom);
    if (vertical) {
        if (!flow->isAtStart()) {
            markLeadingEdge(container);
            const float topMargin = resolvedEdge(container->margin(), EdgeLengths::kTop);
            container->addOffset(-topMargin, 0);
            mainAvail += topMargin;
            container->margin().setPlain(EdgeLengths::kTop, 0);
            if (!container->getProperty(quorsdk::kSym_draw_spanning_borders, PropertyValue::makeFalse()).isTrue()) {
                mainAvail += resolvedEdge(container->padding(), EdgeLengths::kTop);
                container->padding().setPlain(EdgeLengths::kTop, 0);
            }
        }
        mainAvail += bottomMargin;
        container->margin().setPlain(EdgeLengths::kBottom, 0);
    }

    // The early ends give the bottom margin back as it was.
    auto restoreBottomMargin = [&]() {
        if (vertical) container->margin().setPlain(EdgeLengths::kBottom, bottomMargin);
    };
    if (container->getMinHeight() > height || container->getMinWidth() > width) {
        R.setFlag(LayoutResult::kNothingPlaced, true);
        restoreBottomMargin();
        return;
    }

    // Without any value at all (no list) the content is kept together.
    const bool breakInsideAvoid =
        container->getSymbolProperty(quorsdk::kSym_break_inside, quorsdk::kSym_avoid) == quorsdk::kSym_avoid;
    std::shared_ptr<LayoutPolicy> sectionPolicy = container->getLayoutPolicy();
    if (!sectionPolicy) sectionPolicy = std::make_shared<OverflowLayoutPolicy>();

    float crossLeft = crossAvail, mainLeft = mainAvail, floatOffset = 0, maxCross = 0, maxMainEnd = 0;
    bool more = fits(container, crossAvail, mainAvail);
    LayoutResult childResult;
    while (more) {
        Container *child = flow->getCurrentContainer(container);
        if (!child) break;
        if (flow->isLayoutAborted()) {
            R.setFlag(LayoutResult::kAborted, true);
            restoreBottomMargin();
            return;
        }
        visitChild(child);
        const SymbolID position = child->getSymbolProperty(quorsdk::kSym_position, quorsdk::kSym_default);
        if (position == quorsdk::kSym_fixed || position == quorsdk::kSym_viewport) {
            LayoutResult placedResult;
            std::unique_ptr<Container> placed;
            layoutPositionedChild(placedResult, container, flow, width, height, state, placed);
            R.merge(placedResult);
            if (placed) container->addChild(placed.release());
            continue;
        }
        const SymbolID breakAfter = child->getSymbolProperty(quorsdk::kSym_break_after, quorsdk::kSym_auto);
        const SymbolID breakBefore = child->getSymbolProperty(quorsdk::kSym_break_before, quorsdk::kSym_auto);
        if (!R.isEmpty() && breakBefore == quorsdk::kSym_always) {
            R.setFlag(LayoutResult::kIncomplete, true);
            markTrailingEdge(container);
            flow->reset();  // the child is made again on the next page
            R.setFlag(LayoutResult::kForcedBreak, true);
            flow->saveToOwner(false);
            break;
        }
        const bool ignored = child->getProperty(quorsdk::kSym_ignore, PropertyValue::makeFalse()).isTrue();
        std::shared_ptr<__ContentFlowIterator> childFlow;
        if (ignored)
            R.setFlag(LayoutResult::kIgnoredItem, true);
        else
            childFlow = flow->createChildFlow();
        int32_t floatBits = child->getFloatBits();

        const uint32_t kind = child->getKind();
        const float offeredCross = (kind == kListItemKind || kind == kTextKind) ? crossAvail : crossLeft;
        bool mainFits = false, crossFits = false;
        layoutChild(child, mainLeft, offeredCross, &mainFits, &crossFits);
        if ((!mainFits && !sectionPolicy->acceptsMainOverflow()) ||
            (!crossFits && !sectionPolicy->acceptsCrossOverflow())) {
            // The item is made again on the next page.
            flow->reset();
            if (!R.isEmpty() && !breakInsideAvoid) {
                R.setFlag(LayoutResult::kIncomplete, true);
                flow->saveToOwner(false);
                markTrailingEdge(container);
            } else {
                rejectWhole(R);
            }
            break;
        }

        child->setOffsets(child->resolveMarginLeft(), child->resolveMarginTop());
        setMainPosition(child, (mainAvail - mainLeft) + getLeadingMargin(child));
        adjustFloatFlags(floatBits);
        if (floatBits != 0) addCrossOffset(child, floatOffset);

        bool added = false;
        if (ignored) {
            childResult.clear();
            flow->reset();
        } else {
            // A child the container does not accept goes on with the last result.
            if (container->acceptsChild(child)) {
                childResult.reset();
                child->doLayout(childResult, state, childFlow);
            }
            if (childResult.isEmpty()) {
                flow->reset();
                more = false;
                // The whole container moves on: the flow must not pass or save what it gave up.
                if (breakInsideAvoid) {
                    rejectWhole(R);
                    break;
                }
            } else {
                float crossExt;
                if (floatBits == 0) {
                    alignChild(child, crossLeft, mainLeft, true);
                    crossExt = childCrossExtent(child);
                    mainLeft -= childMainExtent(child) + gap();
                    crossLeft = crossAvail;
                    floatOffset = 0;
                } else {
                    alignChildIn(container, child, crossLeft, mainLeft);
                    child->setFlag(Container::kKnockout, true);
                    if (floatBits & crossCenterFloatBit()) crossLeft *= 0.5f;
                    crossExt = childCrossExtent(child);
                    crossLeft -= crossExt;
                    floatCrossEnd(child, floatOffset);
                }
                if (floatBits & (crossCenterFloatBit() | crossEndFloatBit()))
                    maxCross = crossAvail;
                else
                    maxCross = std::max(maxCross, crossExt);
                maxMainEnd = std::max(maxMainEnd, childMainEnd(child));
                // The container owns the child from here on.
                container->addChild(flow->takeCurrentContainer().release());
                added = true;
                R.merge(childResult);
                bool next = fits(child, crossLeft, mainLeft);
                if (sectionPolicy->acceptsMainOverflow() && !sectionPolicy->isPaginating()) next = true;
                more = breakInsideAvoid || next;
            }
        }

        // What the child's result asks of the flow.
        if (childResult.hasFlag(LayoutResult::kNothingPlaced)) {
            if (R.isEmpty()) {
                R.setFlag(LayoutResult::kNothingPlaced, true);
            } else {
                R.setFlag(LayoutResult::kIncomplete, true);
                flow->saveToOwner(false);
            }
            if (!added) flow->reset();
            break;
        }
        if (childResult.hasFlag(LayoutResult::kIncomplete)) {
            R.setFlag(LayoutResult::kIncomplete, true);
            markTrailingEdge(container);
            flow->saveToOwner(false);
            if (!added) flow->reset();
            break;
        }
        if (childFlow && !childFlow->isAtEnd()) {
            if (!added) flow->reset();
            break;
        }
        flow->next();
        if (flow->isAtEnd()) continue;
        if (!more || breakAfter == quorsdk::kSym_always) {
            flow->saveToOwner(false);
            R.setFlag(LayoutResult::kIncomplete, true);
            R.setFlag(LayoutResult::kForcedBreak, true);
            markTrailingEdge(container);
            break;
        }
    }

    mainLeft += gap();  // no gap after the last child
    const std::vector<Container *> &children = container->getChildren();
    if (!children.empty()) container->addEdgeBits((isReversed() ? children.back() : children.front())->getEdgeBits());

    if (isReversed()) {
        float cursor = fitContent ? 0 : mainLeft;
        for (Container *child : children) {
            if (!flowsWithSiblings(*child)) continue;
            const float leading = getLeadingMargin(child);
            cursor += leading;
            setMainPosition(child, cursor);
            cursor += (childMainExtent(child) - leading) + gap();
        }
    }

    float mainSize = fitContent ? maxMainEnd : mainAvail;
    const float oldWidth = container->getContentWidth();
    float crossSize = crossAvail;
    if (container->lacksProperty(getCrossSizePropertyId()) &&
        container->getProperty(quorsdk::kSym_fit_width, PropertyValue::makeFalse()).isTrue())
        crossSize = maxCross;
    if (flowsWithSiblings(*container)) {
        mainSize = std::max(mainSize, getMainMinSize(container));
        crossSize = std::max(crossSize, getCrossMinSize(container));
    }
    setChildSize(container, mainSize, crossSize);

    // A container that came out narrower pulls in the children that now stick out of it.
    const float narrowed = oldWidth - container->getContentWidth();
    if (narrowed > 0) {
        const double containerX = container->resolveOffsetX();
        const double containerRight = containerX + container->getBorderBoxWidth();
        for (Container *child : children) {
            if (!flowsWithSiblings(*child)) continue;
            const double childRight = static_cast<double>(child->resolveOffsetX()) + child->getBorderBoxWidth();
            if (childRight > containerRight + 0.5)
                child->addOffset(0, -static_cast<float>(narrowed - ((containerX + oldWidth) - childRight)));
        }
    }

    // Never more than the space left, and never below 0 when children overflowed.
    if (vertical) container->margin().setPlain(EdgeLengths::kBottom, std::max(0.0f, std::min(bottomMargin, mainLeft)));
    if (!R.isEmpty()) recordContent(R, *container);
}

}  // namespace quor
