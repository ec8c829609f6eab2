/*
 * Lays out content that has a natural size: children are placed in that unscaled box and the whole
 * is drawn through a scale. The natural size comes from the properties or, failing those, from the
 * box the base layout gave. The layout pass turns it into the two scales and the fit answers;
 * doLayout then applies these scales to the final content size, so it has to come second. Drawing
 * and the anchor regions share one factor taken from the same scales, which keeps taps aligned
 * with what is drawn.
 */
#include "render/container/FixedFrameContent.h"

#include <algorithm>
#include <cmath>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Resource.h"
#include "render/container/ContainerActions.h"
#include "render/container/FixedLayout.h"
#include "render/container/HitResult.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DrawContext.h"
#include "services/Canvas.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Fit tests tolerate this much overflow.
const double kFrameFitTolerance = 0.015;
// Used when min_auto_shrink is not a number: content 600 wide then has a minimum width of at least
// 120.
const float kDefaultFrameShrink = 0.2f;

PropertyValue plainFrameNumber(double value) { return PropertyValue::fromDouble(value, quorsdk::kUnitNone); }

// A 16.16 fixed-point word: an unsigned one for a corner, a signed one for an extent (an
// extent may point left or up).
double fixedPoint(uint32_t word) { return (word >> 16) + (word & 0xFFFFu) / 65536.0; }
// Only the upper half carries the sign; the fraction is always added. 0xFFFF8000 is therefore -1 +
// 0.5 = -0.5.
double signedFixedPoint(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word >> 16)) + (word & 0xFFFFu) / 65536.0;
}

// A coordinate value: a pair of two words.
bool isCoordinateValue(const quorsdk::PositionValue &value)
{
    return value.kind == quorsdk::PositionValue::kPair && value.tagged.tag == quorsdk::TaggedValue::kTwoWords;
}

// Compares the four linear coefficients exactly, so even a slight turn counts as a transform. The
// pointer must not be null unless it is the shared identity.
bool isIdentityOwnMatrix(const OwnTransform *own)
{
    if (own == OwnTransform::sharedIdentity()) return true;
    const float *m = own->matrix;
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1;
}

}  // namespace

// The integer 0 reads as unknown in knownSize, so the first getIntrinsicSize looks the sizes up.
FixedFrameContent::FixedFrameContent(const RenderPropertyListPtr &properties)
    : Container(properties),
      m_intrinsicHeight(PropertyValue::setInteger(0, quorsdk::kUnitNone)),
      m_intrinsicWidth(PropertyValue::setInteger(0, quorsdk::kUnitNone))
{
}

FixedFrameContent::~FixedFrameContent() {}

// Folds everything that cannot serve as a size (not a number, infinite, zero, negative) into 0, so
// callers need just one test, greater than 0.
float FixedFrameContent::knownSize(const PropertyValue &value)
{
    if (!value.isNumeric()) return 0.0f;
    const float size = value.getFloat();
    return std::isfinite(size) && size > 0 ? size : 0.0f;
}

// Leaves out untouched when it returns false.
bool FixedFrameContent::getResourceName(SymbolID &out) const
{
    if (!m_renderProperties) return false;
    const PropertyValue name = m_renderProperties->getProperty(quorsdk::kSym_resource_name);
    if (!name.isSymbol()) return false;
    out = static_cast<SymbolID>(name.getPayload());
    return true;
}

// On attaching without a current parent, the properties of the named resource are merged in before
// the base class runs, so that it already works with the merged list. Moving straight from one
// parent to another skips the lookup.
void FixedFrameContent::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    SymbolID name = 0;
    if (!getParent() && getResourceName(name)) {
        // A name was found, so m_renderProperties is not null here. The rest of the chain may
        // break at each link (no list, no book, no content, no resource); the properties then stay
        // as they were and the parent is still set.
        const quorsdk::SharedPtr<quorsdk::__PropertyList> &own = m_renderProperties->getPropertyList();
        quorsdk::IDigitalBook *book = own ? own->owner : nullptr;
        quorsdk::SharedPtr<quorsdk::IBookContent> content;
        quorsdk::SharedPtr<quorsdk::IResource> resource;
        if (book && book->getBookContent(content) == 0 && content && content->getResource(resource, name) == 0 &&
            resource) {
            const quorsdk::SharedPtr<quorsdk::__PropertyList> properties = resource->getPropertyList();
            if (properties) copyRenderProperties()->mergeProperties(properties.get());
        }
    }
    Container::setParent(parent, inheritFrom);
}

// Both outputs are written even when the answer is false, so a caller must not take them for
// usable sizes without checking the result.
bool FixedFrameContent::getIntrinsicSize(PropertyValue &width, PropertyValue &height)
{
    auto axis = [this](PropertyValue &stored, SymbolID fixed, SymbolID resource) {
        // A usable stored size is kept and not looked up again; this also preserves the fallback
        // that ensureIntrinsicSize stores.
        if (knownSize(stored) > 0) return;
        stored = getProperty(fixed, PropertyValue());
        // The resource's size is asked for only when the fixed one is unset. A fixed width of 0
        // beside a resource width of 600 stays 0 and makes the size unknown.
        if (stored.isUnset()) stored = getProperty(resource, PropertyValue());
    };
    axis(m_intrinsicWidth, quorsdk::kSym_fixed_width, quorsdk::kSym_resource_width);
    axis(m_intrinsicHeight, quorsdk::kSym_fixed_height, quorsdk::kSym_resource_height);
    width = m_intrinsicWidth;
    height = m_intrinsicHeight;
    // A size of 0 or one that is not a number cannot be scaled: unknown as well.
    return knownSize(width) > 0 && knownSize(height) > 0;
}

float FixedFrameContent::getMaxAutoGrow()
{
    const PropertyValue grow = getProperty(quorsdk::kSym_max_auto_grow, PropertyValue::setInteger(1, quorsdk::kUnitNone));
    return grow.isNumeric() ? grow.getFloat() : 1.0f;
}

// Tries the properties, then the properties again after loading the resource, and last the current
// content box. That fallback needs Container::layout to have run. It replaces both axes even if
// one was known, so that the two come from the same box. If the box is empty the size stays
// unknown and the next call tries again.
void FixedFrameContent::ensureIntrinsicSize()
{
    if (knownSize(m_intrinsicWidth) > 0 && knownSize(m_intrinsicHeight) > 0) return;
    PropertyValue width, height;
    if (getIntrinsicSize(width, height)) return;
    if (loadResource() && getIntrinsicSize(width, height)) return;
    m_intrinsicWidth = plainFrameNumber(m_contentWidth);
    m_intrinsicHeight = plainFrameNumber(m_contentHeight);
}

// A quarter turn with the matrix 0, 1, -1, 0 makes 600 x 800 into 800 x 600; the absolute values
// keep mirrored or turned sizes positive.
void FixedFrameContent::swapForTransform(double &width, double &height) const
{
    if (isIdentityOwnMatrix(m_ownTransform)) return;
    const float *m = m_ownTransform->matrix;
    // Both inputs are copied because width is overwritten before height is computed from it.
    const double w = width, h = height;
    width = std::fabs(m[0] * w + m[1] * h);
    height = std::fabs(m[2] * w + m[3] * h);
}

// Natural limits apply only while neither width nor height is declared and both natural sizes are
// known. Before ensureIntrinsicSize has filled them in, the container's own limits hold.
bool FixedFrameContent::limitsFollowNaturalSize()
{
    return m_width.isUnset() && m_height.isUnset() && knownSize(m_intrinsicWidth) > 0 &&
           knownSize(m_intrinsicHeight) > 0;
}

// Can only raise the container's own minimum: with an own minimum of 50, a natural size of 600 and
// a factor of 0.2 the result is 120.
float FixedFrameContent::naturalMinimum(float own, const PropertyValue &natural)
{
    if (!limitsFollowNaturalSize()) return own;
    const PropertyValue shrink = getProperty(quorsdk::kSym_min_auto_shrink, PropertyValue());
    const float factor = shrink.isNumeric() ? shrink.getFloat() : kDefaultFrameShrink;
    return std::max(own, knownSize(natural) * factor);
}

// Can only lower the container's own maximum: 500 with a natural size of 300 and a growth of 1
// gives 300. A growth of 0 means no natural limit rather than a maximum of 0.
float FixedFrameContent::naturalMaximum(float own, const PropertyValue &natural)
{
    if (!limitsFollowNaturalSize()) return own;
    const float grow = getMaxAutoGrow();
    return grow == 0 ? own : std::min(own, knownSize(natural) * grow);
}

float FixedFrameContent::getMinWidth(const LengthReference *reference)
{
    return naturalMinimum(Container::getMinWidth(reference), m_intrinsicWidth);
}

float FixedFrameContent::getMinHeight(const LengthReference *reference)
{
    return naturalMinimum(Container::getMinHeight(reference), m_intrinsicHeight);
}

float FixedFrameContent::getMaxWidth(const LengthReference *reference)
{
    return naturalMaximum(Container::getMaxWidth(reference), m_intrinsicWidth);
}

float FixedFrameContent::getMaxHeight(const LengthReference *reference)
{
    return naturalMaximum(Container::getMaxHeight(reference), m_intrinsicHeight);
}

// The base layout comes first because the natural size may fall back on its content box and the
// scale is computed from the sizes it leaves. Its fit answers are only a starting point:
// computeFitScale may change them in either direction. Either output pointer may be null.
bool FixedFrameContent::layout(float width, float height, bool *widthFits, bool *heightFits)
{
    bool fitsWidth = true, fitsHeight = true;
    Container::layout(width, height, &fitsWidth, &fitsHeight);
    ensureIntrinsicSize();
    const bool fixed = hasFixedLayoutAncestor();
    const bool clip = getProperty(quorsdk::kSym_clip, PropertyValue::makeFalse()).isTrue();
    computeFitScale(width, height, fixed, clip, fitsWidth, fitsHeight);
    if (widthFits) *widthFits = fitsWidth;
    if (heightFits) *heightFits = fitsHeight;
    return fitsWidth && fitsHeight;
}

void FixedFrameContent::computeFitScale(float offeredWidth, float offeredHeight, bool fixed, bool clip,
                                        bool &fitsWidth, bool &fitsHeight)
{
    // The natural size as the transform turns it. Computed at each pass and never stored, so
    // that a second layout of a turned content does not turn it back.
    double iw = knownSize(m_intrinsicWidth), ih = knownSize(m_intrinsicHeight);
    swapForTransform(iw, ih);
    // Without a natural size there is nothing to divide by: the scale is 1 and the fit answers
    // stay as the base layout gave them.
    if (!(iw > 0) || !(ih > 0)) {
        m_scaleX = m_scaleY = 1.0f;
        return;
    }
    const bool declaredWidth = !m_width.isUnset(), declaredHeight = !m_height.isUnset();

    double fitWidth = m_contentWidth, fitHeight = m_contentHeight;
    // Outside a fixed layout, undeclared content without min_auto_shrink aims at its natural size
    // instead of the content box, so its scale starts at 1 at most. In the other cases the content
    // box is the target and may enlarge the content up to the maximum.
    if (!fixed && !declaredWidth && !declaredHeight && lacksProperty(quorsdk::kSym_min_auto_shrink))
        fitWidth = iw, fitHeight = ih;
    fitWidth = std::min(fitWidth, static_cast<double>(getMaxWidth()));
    fitHeight = std::min(fitHeight, static_cast<double>(getMaxHeight()));

    const double sx = fitWidth / iw, sy = fitHeight / ih;
    // With both sizes declared the axes scale independently: 400 x 400 declared as 200 x 100 gives
    // 0.5 and 0.25.
    if (declaredWidth && declaredHeight) {
        m_scaleX = static_cast<float>(sx);
        m_scaleY = static_cast<float>(sy);
        const LengthReference vertical(m_renderProperties.get(),
                                       m_parent ? m_parent->getContentHeight() : m_offeredInnerHeight);
        const LengthReference horizontal(m_renderProperties.get(),
                                         m_parent ? m_parent->getContentWidth() : m_offeredInnerWidth);
        // A declared length within the offer overrides a negative answer from the base layout; a
        // longer one leaves the answer alone.
        if (resolveLengthValue(m_height, vertical) <= m_offeredInnerHeight) fitsHeight = true;
        if (resolveLengthValue(m_width, horizontal) <= m_offeredInnerWidth) fitsWidth = true;
    } else if (declaredWidth) {
        // The undeclared axis follows the natural proportions: 600 x 400 with a declared width of
        // 300 scales by 0.5 and becomes 200 high.
        m_scaleX = m_scaleY = static_cast<float>(sx);
    } else if (declaredHeight) {
        m_scaleX = m_scaleY = static_cast<float>(sy);
    } else {
        m_scaleX = m_scaleY = static_cast<float>(std::min(sx, sy));
    }
    double scaledWidth = iw * m_scaleX, scaledHeight = ih * m_scaleY;

    // Shrink to the page, never grow.
    const RenderDocPage *page = getPage();
    // Content is squeezed only when more than half a page's height is on offer. On a page 800
    // high, an offer of 300 leaves the scale alone, and content too tall for it is reported as not
    // fitting by the tests below.
    if (!fixed && !clip &&
        (!fitsWidth || !fitsHeight || scaledHeight > m_offeredInnerHeight || scaledWidth > m_offeredInnerWidth) &&
        page && offeredHeight > page->getContentHeight() * 0.5f) {
        // The difference between margin box and content box is what surrounds the content; an
        // offer of 500 with boxes of 440 and 400 leaves 460.
        const double innerWidth = static_cast<double>(offeredWidth) - (getMarginBoxWidth() - m_contentWidth);
        const double innerHeight = static_cast<double>(offeredHeight) - (getMarginBoxHeight() - m_contentHeight);
        double newX, newY;
        if (!declaredWidth || !declaredHeight) {
            newX = newY = std::min(innerWidth / iw, innerHeight / ih);
        } else {
            // One common factor keeps the ratio between the two declared sizes: a 200 x 100 target
            // in a 100 x 80 space gives min(0.5, 0.8), so both scales are halved.
            const double m = std::min(innerWidth / fitWidth, innerHeight / fitHeight);
            newX = m_scaleX * m;
            newY = m_scaleY * m;
        }
        // Never grown, and never turned over or emptied by margins wider than the offer.
        if (newX <= m_scaleX && newY <= m_scaleY && newX > 0 && newY > 0) {
            m_scaleX = static_cast<float>(newX);
            m_scaleY = static_cast<float>(newY);
            // The shrunken content now lies within the offer, which settles any earlier misfit;
            // the minimum tests below can still withdraw this.
            fitsWidth = fitsHeight = true;
        }
        scaledWidth = iw * m_scaleX;
        scaledHeight = ih * m_scaleY;
    }

    const float minWidth = getMinWidth();
    if (minWidth > scaledWidth + kFrameFitTolerance) {
        // Content below its minimum does not fit, even right after being shrunk to the offer. A
        // policy that accepts the overflow gets the content at its minimum size, with one scale
        // for both axes, but the answer stays false. With a natural width of 600 and a minimum of
        // 120 that scale is 0.2.
        fitsWidth = false;
        std::shared_ptr<LayoutPolicy> policy = getLayoutPolicy();
        if (policy && policy->acceptsCrossOverflow()) {
            m_scaleX = m_scaleY = static_cast<float>(minWidth / iw);
            scaledWidth = iw * m_scaleX;
            scaledHeight = ih * m_scaleY;
        }
    }
    // Clipped content may exceed the offer without counting as a misfit, whereas the minimum tests
    // apply to it too.
    if (scaledWidth > m_offeredInnerWidth + kFrameFitTolerance && !clip) fitsWidth = false;
    const float minHeight = getMinHeight();
    if (minHeight > scaledHeight + kFrameFitTolerance) {
        fitsHeight = false;
        std::shared_ptr<LayoutPolicy> policy = getLayoutPolicy();
        if (policy && policy->acceptsMainOverflow()) {
            m_scaleX = m_scaleY = static_cast<float>(minHeight / ih);
            scaledWidth = iw * m_scaleX;
            scaledHeight = ih * m_scaleY;
        }
    }
    if (scaledHeight > m_offeredInnerHeight + kFrameFitTolerance && !clip) fitsHeight = false;
}

// Relies on the scales from the preceding layout pass. A natural box of 600 x 400 with scales of
// 0.5 ends as a content size of 300 x 200.
void FixedFrameContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                                 const std::shared_ptr<__ContentFlowIterator> &flow)
{
    out = LayoutResult();
    ensureIntrinsicSize();
    // Children are placed in the unscaled natural box, in the content's own coordinates
    // (inside its transform).
    const float naturalWidth = knownSize(m_intrinsicWidth), naturalHeight = knownSize(m_intrinsicHeight);
    // The content size is the unscaled box only while the children are placed; setContentSize
    // below replaces it with the scaled one.
    m_contentWidth = naturalWidth;
    m_contentHeight = naturalHeight;
    LayoutResult children;
    layoutFixed(children, state, this, flow, naturalWidth, naturalHeight, false);
    out.merge(children);
    double width = naturalWidth, height = naturalHeight;
    // The scales were computed against the turned size, so they must be applied to the turned size
    // here as well.
    swapForTransform(width, height);
    setContentSize(static_cast<float>(width * m_scaleX), static_cast<float>(height * m_scaleY));
    out.setProperty(static_cast<SymbolID>(getId()), 1);
}

int32_t FixedFrameContent::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (!canvas) return Container::drawChildren(context, pass, clip);
    CanvasFrameGuard frame(*canvas);
    const float scale = getScale();
    // The children were placed in unscaled coordinates, so this scale is what brings them to their
    // final size. At a scale of exactly 1 the canvas settings are left alone.
    if (scale != 1.0f) {
        canvas->setAntiAlias(true);
        canvas->scale(scale, scale);
    }
    return Container::drawChildren(context, pass, clip);
}

// Drawing uses the smaller scale for both axes: 0.5 and 0.25 give 0.25, so the content keeps its
// proportions. The base class's scale is multiplied in.
float FixedFrameContent::getScale() const { return std::min(m_scaleX, m_scaleY) * Container::getScale(); }

const std::vector<AnchorRegion> &FixedFrameContent::getAnchorRegions()
{
    // Regions are kept with the scale of the call that builds them, so the first call should
    // follow layout; collecting ordinals or matching a hit request also triggers it. While there
    // are no anchors the flag stays unset, so anchors that arrive later are still picked up.
    if (m_regionsBuilt || !m_anchors || m_anchors->empty()) return m_anchorRegions;
    m_regionsBuilt = true;
    const double scale = getScale();
    for (const FrameAnchor &anchor : *m_anchors) {
        // Anchors of another form are left out, so a region's index need not equal its anchor's
        // index.
        if (!isCoordinateValue(anchor.start) || !isCoordinateValue(anchor.end)) continue;
        AnchorRegion region;
        // The word 0x00648000 is 100.5, which a scale of 0.5 puts at 50.25. The anchor's end is
        // read as an extent from this corner, not as a second corner.
        region.x = static_cast<float>(fixedPoint(anchor.start.tagged.first) * scale);
        region.y = static_cast<float>(fixedPoint(anchor.start.tagged.second) * scale);
        region.width = static_cast<float>(signedFixedPoint(anchor.end.tagged.first) * scale);
        region.height = static_cast<float>(signedFixedPoint(anchor.end.tagged.second) * scale);
        region.properties = anchor.properties;
        m_anchorRegions.push_back(region);
    }
    return m_anchorRegions;
}

void FixedFrameContent::addOwnOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out)
{
    Container::addOwnOrdinals(out);
    for (const AnchorRegion &region : getAnchorRegions())
        if (region.properties) storeOrdinal(out, region.properties->getProperty(quorsdk::kSym_ordinal), region.properties);
}

bool FixedFrameContent::matchesHitRequest(const HitRequest &request)
{
    // Content with regions accepts every request; whether a region really answers is decided in
    // hitTestContent.
    return Container::matchesHitRequest(request) || !getAnchorRegions().empty();
}

bool FixedFrameContent::hitTestContent(HitRequest &request)
{
    // The base class's content takes precedence, and requests without a position never reach the
    // regions.
    if (Container::hitTestContent(request) || !request.positional) return request.result.found();
    const std::vector<AnchorRegion> &regions = getAnchorRegions();
    if (regions.empty()) return false;
    const SymbolID action = getEventActionProperty(request, *this).property;
    // The regions are already scaled, so the point only needs the content origin removed and must
    // not be divided by the scale.
    const float px = request.point.x - getContentLeft(), py = request.point.y - getContentTop();
    // Walked backwards so that the later of two overlapping anchors wins.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        const AnchorRegion &region = *it;
        if (!region.properties) continue;
        const PropertyValue actionValue =
            action == 0 ? PropertyValue() : region.properties->getProperty(action);
        const bool linked = region.properties->hasProperty(quorsdk::kSym_link_to, true);
        // A region with neither an action for this event nor a link is passed over, so one beneath
        // it can still answer. Requests of kind 2 consider it regardless.
        if (actionValue.isUnset() && !linked && request.kind != 2) continue;
        // A negative extent reaches back from the corner: x = 100 with width -30 covers 70 up to,
        // but not including, 100. A region with a zero extent contains no point.
        const bool inside = region.x + std::min(region.width, 0.0f) <= px && px < region.x + std::max(region.width, 0.0f) &&
                            region.y + std::min(region.height, 0.0f) <= py && py < region.y + std::max(region.height, 0.0f);
        if (!inside) continue;
        // Kind 2 only marks the result; no action is performed and no link followed.
        if (request.kind == 2) {
            request.result.flags[0] = 1;
            return true;
        }
        // During a walk the request carries its page, which is used in place of this container's
        // own. Without a page the action is skipped but a link can still be followed.
        RenderDocPage *page = request.inWalk ? request.page : getPage();
        if (page) {
            const PropertyValue ordinal = region.properties->getProperty(quorsdk::kSym_ordinal);
            HitResult performed;
            page->performAction(performed, actionValue, ordinal.isNumeric() ? ordinal.getInt() : 0);
            request.result.merge(performed);
        }
        // Only a single tap follows the link: one tap does not navigate twice.
        if (linked && followsLinks(request))
            request.result.merge(followLink(*this, region.properties->getProperty(quorsdk::kSym_link_to)).asHitResult());
        // The first suitable region under the point ends the search, even if its action and link
        // produced no result.
        return request.result.found();
    }
    return false;
}

}  // namespace quor
