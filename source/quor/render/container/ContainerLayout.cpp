// The box step of layout: edges resolved against the parent's content box, relative
// positioning, the containing and content sizes with their fit flags; then the placement
// helpers the layout policies call (content size under a rotation, shrink, final offsets
// and knockout regions).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Container.h"
#include "PropertyChecks.h"
#include "PropertyList.h"
#include "SymbolTable.h"
#include "PanZoomHandler.h"
#include "graphics/Geometry.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

const float kFitTolerance = 0.0001f;

// The edges the sizing kind counts inside the given size along one axis.
double sizingEdges(SymbolID kind, const EdgeLengths &margin, const EdgeLengths &border, const EdgeLengths &padding,
                   int nearEdge, int farEdge)
{
    // Only the sums the kind counts are made.
    auto sum = [&](const EdgeLengths &group) {
        // The first term is widened, so the sum is made in double and not rounded to float.
        return static_cast<double>(group.valueOr0(nearEdge)) + group.valueOr0(farEdge);
    };
    // With borders of 2 and 2, paddings of 5 and 5 and margins of 10 and 10, border bounds count
    // 14, padding bounds 10 and margin bounds 34. Other kinds, kNoSymbol included, count nothing.
    if (kind == quorsdk::kSym_border_bounds) return sum(border) + sum(padding);
    if (kind == quorsdk::kSym_padding_bounds) return sum(padding);
    if (kind == quorsdk::kSym_margin_bounds) return sum(margin) + sum(border) + sum(padding);
    return 0;
}

// True for a group resolveEdgeGroup leaves as it is (unset and plain entries with finite
// values): layout then does not call it.
inline bool isResolved(const EdgeLengths &group)
{
    uint32_t units;
    std::memcpy(&units, group.units, sizeof units);
    // Unset entries stay whatever their values.
    if (units == 0) return true;
    // A unit byte other than 0 or 0x80 still has something to resolve. In a mixed group the values
    // of unset entries are tested too; a non-finite one only costs a call to resolveEdgeGroup.
    return (units & ~0x80808080u) == 0 && std::isfinite(group.values[0]) && std::isfinite(group.values[1]) &&
           std::isfinite(group.values[2]) && std::isfinite(group.values[3]);
}

}  // namespace

bool holdsSizeLimits(const quorsdk::__PropertyList *own)
{
    // The range test below takes whatever lies between the first and the last id as a size limit,
    // so the four must stay adjacent and in this order.
    static_assert(quorsdk::kSym_min_width == quorsdk::kSym_min_height + 1 &&
                      quorsdk::kSym_max_height == quorsdk::kSym_min_height + 2 &&
                      quorsdk::kSym_max_width == quorsdk::kSym_min_height + 3,
                  "the min and max size ids follow one another");
    if (!own) return false;
    // The entries are sorted by id: the walk stops at the first id past the four.
    for (const auto &entry : own->properties) {
        if (entry.first < quorsdk::kSym_min_height) continue;
        // The first id at or past kSym_min_height decides: if it lies beyond kSym_max_width, the
        // sorting rules out the four after it.
        return entry.first <= quorsdk::kSym_max_width;
    }
    return false;
}

bool Container::answersDefaultFor(SymbolID id) const
{
    // The list is asked first: it settles most reads before the virtual question.
    if (m_renderProperties && !m_renderProperties->answersDefaultFor(id)) return false;
    return answersFromOwnList();
}

bool sizeLimitsInherit()
{
    // Asked once, on the first call, and then kept; one inheritable id among the four is enough.
    static const bool inherited = quorsdk::SymbolTable::isInheritable(quorsdk::kSym_min_height) ||
                                  quorsdk::SymbolTable::isInheritable(quorsdk::kSym_min_width) ||
                                  quorsdk::SymbolTable::isInheritable(quorsdk::kSym_max_height) ||
                                  quorsdk::SymbolTable::isInheritable(quorsdk::kSym_max_width);
    return inherited;
}

bool Container::sizeLimitsAreDefaults() const
{
    if (!answersFromOwnList()) return false;
    // The list holds none of them itself, and no parent list can supply one.
    const quorsdk::__PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
    // Without a list there is nothing to hold a limit. A parent list counts without being
    // searched, but only when one of the four ids inherits; a false answer merely costs the
    // ordinary reads.
    return !own || !(holdsSizeLimits(own) || (own->parent && sizeLimitsInherit()));
}

// Resolves the edges in place, takes them off the offered size, then settles each axis and its
// limits. The parent's content size must be set beforehand, since percentages refer to it; without
// a parent the offered size stands in. The fit flags start true and later steps only clear them,
// so a failure on an axis is kept.
bool Container::layout(float width, float height, bool *widthFits, bool *heightFits)
{
    __RenderPropertyList *list = m_renderProperties.get();
    const LengthReference horizontal(list, m_parent ? m_parent->getContentWidth() : width);
    const LengthReference vertical(list, m_parent ? m_parent->getContentHeight() : height);
    // Under kPercentOfWidth, top and bottom margins and paddings refer to the width too: in a
    // parent 600 wide and 800 high, 10% gives 60 instead of 80. Offsets and borders keep the
    // vertical reference.
    const LengthReference &edgeVertical = (m_flags & kPercentOfWidth) ? horizontal : vertical;

    // Margins and paddings come first because the clamp below depends on their resolved values.
    if (!isResolved(m_margin)) resolveEdgeGroup(m_margin, edgeVertical, horizontal);
    if (!isResolved(m_padding)) resolveEdgeGroup(m_padding, edgeVertical, horizontal);
    // clampEdgesToView changes nothing when neither axis's margins and paddings sum above 0.
    auto axisSum = [this](int first, int second) {
        return static_cast<double>(m_margin.valueOr0(first)) + m_margin.valueOr0(second) +
               m_padding.valueOr0(second) + m_padding.valueOr0(first);
    };
    if (axisSum(EdgeLengths::kTop, EdgeLengths::kBottom) > 0 || axisSum(EdgeLengths::kLeft, EdgeLengths::kRight) > 0)
        clampEdgesToView();
    if (!answersDefaultFor(quorsdk::kSym_position) &&
        getSymbolProperty(quorsdk::kSym_position, quorsdk::kSym_default) == quorsdk::kSym_relative) {
        const PropertyValue zero = PropertyValue::setInteger(0, quorsdk::kUnitNone);
        m_positionX += resolveLengthValue(getProperty(quorsdk::kSym_left, zero), horizontal);
        m_positionY += resolveLengthValue(getProperty(quorsdk::kSym_top, zero), vertical);
        // The shift now lives in the position; left in the offsets, it would also be taken off the
        // containing size below.
        m_offsets.setPlain(EdgeLengths::kLeft, 0);
        m_offsets.setPlain(EdgeLengths::kTop, 0);
    }
    if (!isResolved(m_offsets)) resolveEdgeGroup(m_offsets, vertical, horizontal);
    if (!isResolved(m_border)) resolveEdgeGroup(m_border, vertical, horizontal);

    typedef EdgeLengths E;
    bool wFits = true, hFits = true;
    // An offered width of 600 with margins of 20 and 20 and a left offset of 10 leaves 550. Border
    // and padding stay inside this size and are taken off later.
    double cw = static_cast<double>(width) - (static_cast<double>(m_margin.valueOr0(E::kRight)) +
                                              m_margin.valueOr0(E::kLeft) + m_offsets.valueOr0(E::kLeft) +
                                              m_offsets.valueOr0(E::kRight));
    double ch = static_cast<double>(height) - (static_cast<double>(m_margin.valueOr0(E::kBottom)) +
                                               m_margin.valueOr0(E::kTop) + m_offsets.valueOr0(E::kTop) +
                                               m_offsets.valueOr0(E::kBottom));
    // When the edges use up the offer, the axis goes on with a size of 1 and is reported as not
    // fitting.
    if (cw <= 0) cw = 1, wFits = false;
    if (ch <= 0) ch = 1, hFits = false;
    m_containingWidth = m_offeredInnerWidth = static_cast<float>(cw);
    m_containingHeight = m_offeredInnerHeight = static_cast<float>(ch);

    // The sizing kind and the parent's clip matter only for a set size: read on first use.
    // The kind changes nothing when the axis has no margin, border or padding.
    SymbolID kind = quorsdk::kNoSymbol;
    // -1 until read, then 0 or 1; a container without a parent gets 0.
    int parentClips = -1;
    auto noEdges = [&](int nearEdge, int farEdge) {
        return m_margin.valueOr0(nearEdge) == 0 && m_margin.valueOr0(farEdge) == 0 &&
               m_border.valueOr0(nearEdge) == 0 && m_border.valueOr0(farEdge) == 0 &&
               m_padding.valueOr0(nearEdge) == 0 && m_padding.valueOr0(farEdge) == 0;
    };
    // One axis: the size from the property, else from both offsets, else the containing size.
    // Inlined: each axis then reads its own members directly.
    auto axis = [&](const PropertyValue &size, const LengthReference &reference, int nearEdge, int farEdge,
                    float &containing, bool &fits) __attribute__((always_inline)) {
        double content;
        SymbolID k = quorsdk::kSym_border_bounds;
        if (size.isUnset()) {
            k = quorsdk::kSym_border_bounds;
            // With a reference of 500 and offsets of 50 and 100 the size is 350, whatever was
            // offered. One offset alone only reduces the containing size, as done above.
            if (m_offsets.isSet(nearEdge) && m_offsets.isSet(farEdge))
                content = static_cast<double>(reference.reference) -
                          (static_cast<double>(m_offsets.values[nearEdge]) + m_offsets.values[farEdge]);
            else
                content = containing;
        } else {
            // Once read, the kind serves both axes. Without edges it may stay kNoSymbol, for which
            // sizingEdges returns 0, the right answer here.
            if (kind == quorsdk::kNoSymbol && !noEdges(nearEdge, farEdge))
                kind = answersDefaultFor(quorsdk::kSym_sizing_bounds)
                           ? quorsdk::kSym_border_bounds
                           : getSymbolProperty(quorsdk::kSym_sizing_bounds, quorsdk::kSym_border_bounds);
            k = kind;
            content = resolveLengthValue(size, reference);
            if (content >= static_cast<double>(containing) + kFitTolerance && parentClips < 0)
                parentClips = m_parent && m_parent->getProperty(quorsdk::kSym_clip, PropertyValue::makeFalse()).isTrue();
            // A parent that clips accepts the overflow, so the size stands and the axis still
            // fits.
            if (content >= static_cast<double>(containing) + kFitTolerance && !parentClips) {
                // A percentage gives up room for the margins before it counts as too large: with
                // 500 offered, 100% of 500 and margins of 20 and 20 meet a containing size of 460,
                // so the size is reduced to 460 and fits. A fixed 500 keeps its size and does not
                // fit.
                double reduced = content - (static_cast<double>(m_margin.valueOr0(nearEdge)) + m_margin.valueOr0(farEdge));
                if (isPercentValue(size) && reduced < static_cast<double>(containing) + kFitTolerance)
                    content = reduced;
                else
                    fits = false;
            }
            containing = static_cast<float>(content);
        }
        return content - sizingEdges(k, m_margin, m_border, m_padding, nearEdge, farEdge);
    };
    double contentWidth = axis(m_width, horizontal, E::kLeft, E::kRight, m_containingWidth, wFits);
    double contentHeight = axis(m_height, vertical, E::kTop, E::kBottom, m_containingHeight, hFits);
    // The four size limits below answer their defaults at once when the list holds none
    // (until the end of this block, also when a read throws).
    struct NoLimitsScope {
        bool &flag;
        ~NoLimitsScope() { flag = false; }
    } noLimits{m_noSizeLimits};
    m_noSizeLimits = sizeLimitsAreDefaults();
    // Maximums are applied before minimums, so the minimum wins a conflict: a maximum of 100 and a
    // minimum of 150 give 150.
    m_contentHeight = static_cast<float>(std::min(contentHeight, static_cast<double>(getMaxHeight())));
    m_contentWidth = static_cast<float>(std::min(contentWidth, static_cast<double>(getMaxWidth())));
    applyTransformOrigin();

    float minHeight = getMinHeight();
    if (minHeight > m_contentHeight) {
        m_contentHeight = minHeight;
        // Growing to the minimum counts as a misfit only when no size is set; a set size was
        // already judged in axis.
        if (m_height.isUnset()) hFits = false;
    }
    float minWidth = getMinWidth();
    if (minWidth > m_contentWidth) {
        m_contentWidth = minWidth;
        if (m_width.isUnset()) wFits = false;
    }
    if (widthFits) *widthFits = wFits;
    if (heightFits) *heightFits = hFits;
    return wFits && hFits;
}

void Container::applyTransformOrigin()
{
    // The identity is one shared object: an origin written into it would show in other containers.
    if (m_ownTransform == OwnTransform::sharedIdentity() || !m_renderProperties) return;
    const quorsdk::SharedPtr<quorsdk::__PropertyList> &own = m_renderProperties->getPropertyList();
    // Only an origin set on this list itself counts, not an inherited one.
    if (!own || !quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_transform_origin, own.get())) return;
    const PropertyValue origin = own->getProperty(quorsdk::kSym_transform_origin);
    const quorsdk::SharedPtr<quorsdk::__PropertyList> members = origin.isPropertyList() ? origin.getPropertyList() : nullptr;
    if (!members) return;
    __RenderPropertyList *list = m_renderProperties.get();
    // An absent member is 0.
    m_ownTransform->originX = resolveLengthValue(members->getProperty(quorsdk::kSym_left),
                                                 LengthReference(list, getBorderBoxWidth()));
    m_ownTransform->originY = resolveLengthValue(members->getProperty(quorsdk::kSym_top),
                                                 LengthReference(list, getBorderBoxHeight()));
}

// Stores the size, then adapts it to a transform that is a quarter turn or a plain scale; other
// matrices leave it as given. The pan and zoom handler gets the size before that change.
void Container::setContentSize(float width, float height)
{
    m_contentWidth = width;
    m_contentHeight = height;
    if (getPanZoomHandler()) getPanZoomHandler()->setViewSize(width, height, false);
    if (m_ownTransform == OwnTransform::sharedIdentity() || hasPositionOffsets()) return;
    const float *m = m_ownTransform->matrix;
    const double a = m[0], b = m[1], c = m[2], d = m[3];
    if (a == 1 && b == 0 && c == 0 && d == 1) return;
    const bool quarterTurn = a == 0 && d == 0 && b != 0 && c != 0;
    const bool scaled = b == 0 && c == 0 && a != 0 && d != 0;
    if (!quarterTurn && !scaled) return;
    // A matrix of 0, 1, -1, 0 turns 200 by 100 into a w of 100 and an h of -200; the flip below
    // then adds 200 to the y position and stores 100 by 200.
    double w = a * width + b * height;
    double h = c * width + d * height;
    // A flipped axis keeps the box in place: the position moves by the lost extent.
    if (w < 0) {
        m_positionX = static_cast<float>(m_positionX - w);
        w = -w;
    }
    if (h < 0) {
        m_positionY = static_cast<float>(m_positionY - h);
        h = -h;
    }
    m_contentWidth = static_cast<float>(w);
    m_contentHeight = static_cast<float>(h);
}

bool Container::shrinkBy(float dx, float dy)
{
    // Both axes are checked before anything changes, so a refusal leaves the box as it was. The
    // negated form also refuses NaN.
    if (!(dx < m_contentWidth && dy < m_contentHeight)) return false;
    m_offsets.setPlain(EdgeLengths::kTop, m_offsets.valueOr0(EdgeLengths::kTop) + dy);
    m_offsets.setPlain(EdgeLengths::kLeft, m_offsets.valueOr0(EdgeLengths::kLeft) + dx);
    m_contentWidth -= dx;
    m_contentHeight -= dy;
    return true;
}

// Turns the offsets into a final left and top inside the parent's content box, so both content
// sizes must be settled first. The margin is folded into the stored result: a second call without
// new offsets would add it again.
void Container::finalizeOffsets()
{
    typedef EdgeLengths E;
    const float parentWidth = m_parent ? m_parent->getContentWidth() : 0;
    const float parentHeight = m_parent ? m_parent->getContentHeight() : 0;
    double left, top;
    // A right offset anchors the box only when left is unset. In a parent 500 wide, a content
    // width of 200, a right offset of 20, a right margin of 10 and borders of 1 and 1 give a left
    // of 268.
    if (m_offsets.isSet(E::kRight) && !m_offsets.isSet(E::kLeft))
        left = static_cast<double>(parentWidth) - m_contentWidth - m_offsets.values[E::kRight] -
               m_margin.valueOr0(E::kRight) - m_border.valueOr0(E::kLeft) - m_border.valueOr0(E::kRight);
    else
        left = static_cast<double>(m_offsets.valueOr0(E::kLeft)) + m_margin.valueOr0(E::kLeft);
    if (m_offsets.isSet(E::kBottom) && !m_offsets.isSet(E::kTop))
        top = static_cast<double>(parentHeight) - m_contentHeight - m_offsets.values[E::kBottom] -
              m_margin.valueOr0(E::kBottom) - m_border.valueOr0(E::kTop) - m_border.valueOr0(E::kBottom);
    else
        top = static_cast<double>(m_offsets.valueOr0(E::kTop)) + m_margin.valueOr0(E::kTop);
    m_offsets.setPlain(E::kLeft, static_cast<float>(left));
    m_offsets.setPlain(E::kTop, static_cast<float>(top));
}

// The return value reports the kKnockout flag alone, not whether a band was added.
bool Container::addKnockoutRegion(std::vector<KnockoutBand> &regions)
{
    if (lacksProperty(quorsdk::kSym_knockout_region)) {
        KnockoutBand band;
        double height = getMarginBoxHeight();
        double width = getMarginBoxWidth();
        double top = getMarginBoxTop();
        double left = getMarginBoxLeft();
        // A negative extent is turned round: a top of 100 with a height of -30 becomes 70 and 30.
        // A height of 0 becomes 1, so the band still covers something.
        if (height < 0) top += height, height = -height;
        if (height == 0) height = 1;
        if (width < 0) left += width, width = -width;
        band.top = static_cast<float>(top);
        band.height = static_cast<float>(height);
        band.leftTop = band.leftBottom = static_cast<float>(left);
        band.rightTop = band.rightBottom = static_cast<float>(left + width);
        insertKnockoutBand(regions, band);
    }
    return (m_flags & kKnockout) != 0;
}

float Container::getIntrinsicWidth(float width, float &minWidth)
{
    // A single child answers for the container, minWidth included; this container's own width and
    // minimum are then not looked at.
    if (m_children.size() == 1) return m_children.front()->getIntrinsicWidth(width, minWidth);
    const LengthReference reference(m_renderProperties.get(), m_contentHeight);
    minWidth = getMinWidth(&reference);
    if (!m_width.isUnset()) minWidth = std::max(minWidth, resolveLengthValue(m_width, reference));
    return std::max(width, getMarginBoxWidth());
}

void Container::applyTextAlignment(std::vector<KnockoutBand> &regions, SymbolID alignment)
{
    if (!m_parent || (m_renderProperties && !m_renderProperties->getProperty(quorsdk::kSym_box_align).isUnset()))
        return;
    // kSym_null asks for the container's own property; its default, justify, moves nothing.
    if (alignment == quorsdk::kSym_null) alignment = getSymbolProperty(quorsdk::kSym_text_alignment, quorsdk::kSym_justify);
    if (alignment != quorsdk::kSym_right && alignment != quorsdk::kSym_center) return;
    const float left = m_offsets.valueOr0(EdgeLengths::kLeft);
    const float extent = std::min(m_containingWidth, m_parent->getContentWidth() - left);
    Rectangle slot(left, m_offsets.valueOr0(EdgeLengths::kTop), extent, getBorderBoxHeight());
    // Bands already placed cut into the slot, so the box is aligned in the width they leave free.
    for (const KnockoutBand &band : regions) band.narrowSlot(slot);
    // A box wider than its slot has no free space and stays where it is. With a slot of 300 and a
    // box of 200, right moves it by 100 and center by 50.
    const double free = std::max(static_cast<double>(slot.width) - getMarginBoxWidth(), 0.0);
    addOffset(0, static_cast<float>(alignment == quorsdk::kSym_right ? free : free * 0.5));
}

void Container::appendContentRects(int32_t, int32_t, int32_t, std::vector<Rectangle> &out)
{
    // The rectangle starts at the content box's own corner and is added to whatever out holds.
    out.push_back(Rectangle{0, 0, m_contentWidth, m_contentHeight});
}

}  // namespace quor
