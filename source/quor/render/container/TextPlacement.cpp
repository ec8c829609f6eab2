// Finding room in a text content: the page's knockout bands, the box of the next line, boxes
// pushed below the floats already placed, blocks and floats laid out among the lines, and
// the containers that sit inside a line.
#include <algorithm>
#include <cmath>

#include "graphics/Geometry.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/TextContent.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

// Places lines, blocks, floats and inline containers around knockout bands, which all meet in the
// shared list m_knockoutRegions. collectExclusions rebuilds that list from the page's bands in the
// content's own coordinates, and line and block searches read it to narrow or reject slots. A
// float goes through placeFloatIn, which asks placeBox for a rectangle, lays the float out and
// adopts its container. registerFloat then records its bands for later lines and its box for later
// floats, so it has to run once the float's offsets are final. layoutBlock instead tries a
// structure in successively more generous boxes, with a new container for each try.
const double kTolerance = 1e-4;

struct Span {
    double low;
    double high;
};

// The sum is taken in double so that a small width is not lost beside a large x. A negative width
// extends left: x 10 with width -4 gives low 6 and high 10.
Span horizontalSpan(const Rectangle &r)
{
    const double a = r.x, b = static_cast<double>(r.x) + r.width;
    return {std::min(a, b), std::max(a, b)};
}

Span verticalSpan(const Rectangle &r)
{
    const double a = r.y, b = static_cast<double>(r.y) + r.height;
    return {std::min(a, b), std::max(a, b)};
}

// The band starts below the slot's bottom: neither it nor a later one (bands are sorted by
// top) reaches the slot.
bool bandStartsBelowSlot(const KnockoutBand &band, const __LineSlot &slot)
{
    // The larger end is the bottom even when the slot's height is negative. The test is strict:
    // for a slot from 100 to 120, a band starting at 120 still goes on to narrowSlot, and one at
    // 120.5 ends the scan.
    const double a = slot.y, b = static_cast<double>(slot.y) + slot.height;
    return band.top > std::max(a, b);
}

// The band ends above the slot's top (the first test of KnockoutBand::narrowSlot, which
// then leaves the slot alone).
bool bandEndsAboveSlot(const KnockoutBand &band, const __LineSlot &slot)
{
    // Only a negative height moves the top: y 50 with height -10 gives 40, while height 10 leaves
    // it at 50.
    const float top = static_cast<float>(static_cast<double>(slot.y) + std::min(slot.height, 0.0f));
    // The tolerance lets a band whose end reaches less than kTolerance past the slot's top count
    // as above it, so rounding does not make a touching band narrow the line.
    return top + kTolerance > static_cast<double>(band.top) + band.height;
}

// Narrows the slot by one band; true when the band took room.
bool narrowByBand(__LineSlot &slot, const KnockoutBand &band)
{
    Rectangle r(slot.x, slot.y, slot.width, slot.height);
    // Both edges are read before narrowSlot changes r, because the intrusions are measured from
    // them. They add up over several bands: a slot from 0 to 100 cut to 20 to 90 gains 20 on the
    // left and 10 on the right.
    const double left = r.x, right = static_cast<double>(r.x) + r.width;
    if (!band.narrowSlot(r)) return false;
    slot.leftIntrusion = static_cast<float>(slot.leftIntrusion + (r.x - left));
    slot.rightIntrusion = static_cast<float>(slot.rightIntrusion + (right - (static_cast<double>(r.x) + r.width)));
    slot.x = r.x;
    slot.width = r.width;
    slot.intruded = 1;
    return true;
}

// narrowByBands from the first band beside the slot.
__attribute__((noinline)) bool narrowByBandsFrom(const KnockoutBand *band, const KnockoutBand *end, __LineSlot &slot,
                                                 float minWidth)
{
    bool narrowed = false;
    for (; band != end; ++band) {
        // Sorted by top: no later band reaches the slot.
        if (bandStartsBelowSlot(*band, slot)) break;
        if (bandEndsAboveSlot(*band, slot)) continue;
        if (narrowByBand(slot, *band)) {
            narrowed = true;
            if (slot.width < minWidth + kTolerance) break;
        }
    }
    // An untouched slot passes even when it is narrower than minWidth, since no band is to blame
    // for it. With minWidth 50, a slot that was 30 wide from the start gives true, but one cut
    // from 100 to 30 gives false and makes the caller look further down.
    return minWidth < slot.width + kTolerance || !narrowed;
}

// These three tables share the side order top, left, bottom, right. The margin record filled by
// placeBox has another order, with left at index 0 and right at index 2, so indexes must not be
// carried from one to the other.
const SymbolID kBorderIds[4] = {quorsdk::kSym_border_weight_top, quorsdk::kSym_border_weight_left,
                                quorsdk::kSym_border_weight_bottom, quorsdk::kSym_border_weight_right};
const SymbolID kMarginIds[4] = {quorsdk::kSym_margin_top, quorsdk::kSym_margin_left, quorsdk::kSym_margin_bottom,
                                quorsdk::kSym_margin_right};
const SymbolID kPaddingIds[4] = {quorsdk::kSym_padding_top, quorsdk::kSym_padding_left, quorsdk::kSym_padding_bottom,
                                 quorsdk::kSym_padding_right};

// The symbol auto counts as not set, so a box with an automatic width takes the same path in
// layoutBlock as one with no width at all.
bool isSet(const PropertyValue &value)
{
    return !value.isUnset() && !(value.isSymbol() && value.getPayload() == quorsdk::kSym_auto);
}

}  // namespace

// Boxes that merely touch do not overlap: 0 to 10 and 10 to 20 fail on 10 < 10. A box of zero
// width strictly inside another does pass the horizontal test, which is why placeBox rules out
// zero widths first.
bool boxesOverlap(const Rectangle &a, const Rectangle &b)
{
    const Span ah = horizontalSpan(a), bh = horizontalSpan(b);
    const Span av = verticalSpan(a), bv = verticalSpan(b);
    return ah.low < bh.high && bh.low < ah.high && av.low < bv.high && bv.low < av.high;
}

// kSym_null in m_wrapRule means not looked up yet. Once another symbol is stored, a later change
// of the property is not seen here.
SymbolID TextContent::getWrapRule()
{
    if (m_wrapRule == quorsdk::kSym_null) m_wrapRule = getSymbolProperty(quorsdk::kSym_wrap_rule, quorsdk::kSym_always);
    return m_wrapRule;
}

// A negative m_footnoteSpacing means not computed yet. NaN, infinite and negative results are
// stored as 0, so the stored value cannot be mistaken for that mark. The length is resolved
// against the content width at the first call and kept, so that width has to be known by then.
float TextContent::getFootnoteSpacing()
{
    if (m_footnoteSpacing >= 0) return m_footnoteSpacing;
    const PropertyValue value = getProperty(quorsdk::kSym_footnote_spacing, PropertyValue());
    const float spacing = resolveLengthValue(value, LengthReference(m_renderProperties.get(), getContentWidth()));
    m_footnoteSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 0.0f;
    return m_footnoteSpacing;
}

// Starts from an empty list, so bands merged in by registerFloat or placeInlineContainers are
// dropped as well. usableWidth is written only when a band spans the whole content height and
// takes room; otherwise the caller's value stays.
void TextContent::collectExclusions(float &usableWidth)
{
    m_knockoutRegions.clear();
    m_inheritedRegionCount = 0;
    if (getWrapRule() != quorsdk::kSym_always) return;
    RenderDocPage *page = getPage();
    if (!page || page->exclusionRegions().empty()) return;
    const std::vector<KnockoutBand> &inherited = page->exclusionRegions();
    // Remembers how many bands the page had, so that layoutBlock can tell from a different count
    // that its layout changed them.
    m_inheritedRegionCount = static_cast<int32_t>(inherited.size());

    Rectangle bounds;
    getBounds(bounds, quorsdk::kSym_border_bounds);
    const double originX = static_cast<double>(bounds.x) + resolveMarginLeft();
    const double originY = static_cast<double>(bounds.y) + resolveMarginTop();
    // The content's own box, in its coordinates like the translated bands.
    const Rectangle own(0, 0, getBorderBoxWidth(), getContentHeight());
    const Span ownSpan = verticalSpan(own);

    // Each band is copied, so the page's own bands keep their page coordinates. Moving the origin
    // changes the top and the four x values but not the height: with originY 100, a band at top
    // 130 and height 40 becomes top 30 and height 40.
    for (KnockoutBand band : inherited) {
        band.top = static_cast<float>(band.top - originY);
        band.leftTop = static_cast<float>(band.leftTop - originX);
        band.leftBottom = static_cast<float>(band.leftBottom - originX);
        band.rightTop = static_cast<float>(band.rightTop - originX);
        band.rightBottom = static_cast<float>(band.rightBottom - originX);
        const double bottom = static_cast<double>(band.top) + band.height;
        // The scans in narrowByBands stop at the first band starting below the slot, so the list
        // has to stay in order of top.
        insertKnockoutBand(m_knockoutRegions, band);

        // narrowSlot changes the rectangle it is given, so each band is tested on a new copy of
        // the whole box; only its answer is used here.
        Rectangle probe = own;
        if (band.top <= ownSpan.low && bottom >= ownSpan.high && band.narrowSlot(probe))
            usableWidth = getBorderBoxWidth();
    }
}

// Returns a slot of width 0 when there is no room. With bands to respect, it asks the flow for a
// slot, narrows it, and tries again further down until the slot is at least about minWidth wide or
// the search runs out.
__LineSlot TextContent::findLineBoxSlow(const LineHeights &heights, const __LineSlot &incoming, float minWidth,
                                        bool firstLine)
{
    // Every path answers this one slot, built in the caller's result.
    __LineSlot slot;
    if (!m_flowSlots) return slot;
    // The content's own flow is asked without a virtual call.
    __TextFlowState *own = m_flowSlots == &m_flowState ? &m_flowState : nullptr;
    const float h = std::max(heights.first, heights.other);
    const float startHeight = std::max(incoming.height, heights.first);
    // firstLine is passed on as the force flag, which accepts a slot of any height. Once column 0
    // has lines a tall line is no longer forced and can move to a later column. The m_fitText test
    // has to come after this one because it turns forcing back on.
    if (firstLine && (own ? own->__TextFlowState::columnHasLines(0) : m_flowSlots->columnHasLines(0)))
        firstLine = false;
    if (m_fitText) firstLine = true;
    // The first line of a footnote gets the spacing on top when its column has no footnote yet.
    const float extra = incoming.footnoteStart && !m_flowSlots->columnHasFootnotes(std::max(incoming.column, 0))
                            ? getFootnoteSpacing()
                            : 0.0f;

    // Only kSym_none ignores the bands here. Under other rules than kSym_always the page's bands
    // are not collected, yet those of the content's own floats are in the list and still narrow
    // the line.
    const bool wraps = getWrapRule() != quorsdk::kSym_none;
    if (!wraps || m_knockoutRegions.empty()) {
        // Nothing narrows the slot: the first one the flow gives is the answer.
        if (own) {
            ownFlowSlot(slot, incoming, h + extra, firstLine);
        } else {
            slot = incoming;
            slot.height = startHeight;
            m_flowSlots->slotAtColumnStart(slot, 0.0f, h + extra, firstLine);
        }
        if (slot.width == 0) {
            slot = emptyLineSlot();
            return slot;
        }
        // The slot was requested with the footnote spacing included; the spacing is now cut from
        // its top. With extra 6, a slot at y 100 of height 18 becomes one at y 106 of height 12.
        if (extra > 0) {
            slot.height -= extra;
            slot.y += extra;
        }
        return slot;
    }
    // A line height below one pixel still moves the search on by one pixel, so that it ends
    // within the content's height.
    const double step = std::max(static_cast<double>(h), 1.0);
    // Tried again from the incoming slot while the bands leave it too narrow.
    slot = incoming;
    // The shift counts from the incoming slot, not from the previous try, so slot is reset before
    // each round. A height of 12 tries shifts 0, 12, 24 and so on; a height of 0.2 moves by 1.
    for (double shift = 0;; shift += step) {
        slot.height = startHeight;
        if (own)
            own->__TextFlowState::slotAtColumnStart(slot, static_cast<float>(shift), h + extra, firstLine);
        else
            m_flowSlots->slotAtColumnStart(slot, static_cast<float>(shift), h + extra, firstLine);
        if (slot.width == 0) break;

        // Narrowing comes before the footnote spacing is removed, so a band beside the spacing
        // alone also narrows the line.
        const bool wideEnough = narrowByBands(slot, minWidth);
        if (extra > 0) {
            slot.height -= extra;
            slot.y += extra;
        }
        if (wideEnough) return slot;
        // The search gives up after a failed try whose shift lies beyond the content height: for
        // height 30 and step 12 the last try is at shift 36. A line height of zero, below zero or
        // NaN gets a single try.
        if (!(h > 0) || shift + step > std::max(static_cast<double>(getContentHeight()), 0.0) + step) break;
        slot = incoming;
    }
    slot = emptyLineSlot();
    return slot;
}

bool TextContent::narrowByBands(__LineSlot &slot, float minWidth) const
{
    // Most slots have no band beside them: the bands are passed over without the frame the
    // narrowing needs.
    const KnockoutBand *band = m_knockoutRegions.data();
    const KnockoutBand *const end = band + m_knockoutRegions.size();
    // Bands passed over here need no second look: narrowing changes only the slot's x, width and
    // intrusions, so a band that ended above the slot still does.
    for (; band != end; ++band) {
        if (bandStartsBelowSlot(*band, slot)) return true;
        if (!bandEndsAboveSlot(*band, slot)) return narrowByBandsFrom(band, end, slot, minWidth);
    }
    return true;
}

// Checks the occupied boxes in the order they were registered, each against the rectangle as
// already moved by the ones before. A result of width 0 means no room.
Rectangle TextContent::placeBox(__RenderPropertyList &box, bool nextColumn, bool &outsideColumns, float margins[4])
{
    if (!m_flowSlots) return Rectangle();
    Rectangle rect = m_flowSlots->computeBoxRect(box, nextColumn, outsideColumns, margins);
    for (const Rectangle &occupied : m_occupiedBoxes) {
        if (rect.width == 0 || occupied.width == 0 || !boxesOverlap(rect, occupied)) continue;
        // Moving down the box clears the occupied one once its top reaches that one's bottom;
        // it moves in steps of the occupied box's height (a negative height counts by its size).
        const double step = std::fabs(static_cast<double>(occupied.height));
        const double top = verticalSpan(rect).low, clearAt = verticalSpan(occupied).high;
        // A zero or non-finite step would make the division below meaningless, so such a box does
        // not move the rectangle.
        if (!(step > 0) || !std::isfinite(step) || !std::isfinite(clearAt)) continue;
        // For an occupied box from 100 to 140 and a rectangle starting at 110, 30 / 40 rounds up
        // to one step and the top becomes 150. At least one step is taken, since the two are known
        // to overlap.
        const double steps = std::max(1.0, std::ceil((clearAt - top) / step));
        rect.y = static_cast<float>(rect.y + steps * step);
        // Storing y as a float can leave the top just short of the edge; the remaining distance is
        // then added.
        if (boxesOverlap(rect, occupied)) rect.y = static_cast<float>(rect.y + (clearAt - verticalSpan(rect).low));
    }
    return rect;
}

// Reads the child's offsets and margin box as they are now, so moving the child afterwards would
// leave its record out of date. The box is recorded even when the child yields no bands.
void TextContent::registerFloat(Container *child)
{
    std::vector<KnockoutBand> regions;
    child->addKnockoutRegion(regions);
    mergeKnockoutBands(regions, m_knockoutRegions);
    m_occupiedBoxes.emplace_back(child->resolveOffsetX(), child->resolveOffsetY(), child->getMarginBoxWidth(),
                                 child->getMarginBoxHeight());
}

// The caller keeps the pending float. When it has to wait for a later page, the float itself is
// told to carry over, unlike in placePendingFloat, which hands it back to the pass state.
bool TextContent::placeFloat(PendingFloat &pending, Container *reference)
{
    int32_t code = PendingFloat::kFailed;
    const bool placed = placeFloatIn(pending, reference, code);
    if (code == PendingFloat::kCarryOver) pending.carryOver();
    return placed;
}

// On success the pending object stays with the caller, because its result is read after its
// container has been taken. Only a carry-over passes ownership to m_passState; after any other
// failure the caller still holds the float.
bool TextContent::placePendingFloat(std::unique_ptr<PendingFloat> &pending)
{
    if (!pending) return false;
    int32_t code = PendingFloat::kFailed;
    if (placeFloatIn(*pending, nullptr, code)) {
        if (const LayoutResult *placed = pending->getResult()) m_result.merge(*placed);
        return true;
    }
    if (code == PendingFloat::kCarryOver && m_passState) m_passState->returnPendingItem(std::move(pending));
    return false;
}

std::unique_ptr<PendingFloat> TextContent::takePendingFloat()
{
    return m_passState ? m_passState->takePendingItem() : nullptr;
}

// Tries the current column first and then the next one. The code tells the callers whether a false
// return means carry over or give up. On success the container belongs to this content.
bool TextContent::placeFloatIn(PendingFloat &pending, Container *reference, int32_t &code)
{
    pending.prepare(*this);
    bool outsideColumns = true;
    float margins[4] = {0, 0, 0, 0};
    Rectangle box = placeBox(pending.getProperties(), false, outsideColumns, margins);
    // Set before any layout so that finding no box in either column reads as a carry-over, not as
    // a failure.
    code = PendingFloat::kCarryOver;
    if (box.width != 0) code = pending.layoutIn(box);
    // The second placeBox also refills margins, so the record used below matches the box the float
    // was last laid out in. kFailed from a layout is final and gets no second column.
    if (box.width == 0 || code == PendingFloat::kCarryOver || code == PendingFloat::kRetry) {
        box = placeBox(pending.getProperties(), true, outsideColumns, margins);
        if (box.width != 0) code = pending.layoutIn(box);
    }
    if (code == PendingFloat::kCarryOver || code == PendingFloat::kFailed || code == PendingFloat::kRetry)
        return false;

    std::unique_ptr<Container> child = pending.takeContainer();
    if (!child) return false;
    // The margin record's left and right read as a span from left with the length right.
    const float left = margins[0], right = margins[2];
    // Left 20 with right 30 gives low 20 and high 50; left 20 with right -30 gives low -10 and
    // high 20. A record of zeros leaves both margins as they were.
    const float low = right < 0 ? left + right : left;
    const float high = right < 0 ? left : left + right;
    child->margin().setPlain(EdgeLengths::kLeft, child->resolveMarginLeft() + low);
    child->margin().setPlain(EdgeLengths::kRight, child->resolveMarginRight() + high);
    if (reference && code == PendingFloat::kPlaced) {
        const float referenceTop = reference->offsets().isSet(EdgeLengths::kTop) ? reference->resolveOffsetY() : 0.0f;
        // Room is the lowest top at which the float still ends within the content. With content
        // top 0, height 500 and a float 80 high it is 420, so a reference at 450 puts the float at
        // 420 and one at 100 leaves it at 100.
        const double room = static_cast<double>(getContentTop()) + getContentHeight() - child->getMarginBoxHeight();
        child->addOffset(static_cast<float>(std::min<double>(referenceTop, room)), 0);
    }
    ++m_childCounter;
    // The raw pointer is kept because registerFloat needs the child after ownership has passed to
    // addChild.
    Container *placed = child.release();
    addChild(placed);
    registerFloat(placed);
    return true;
}

std::unique_ptr<Container> TextContent::createBlock(const StructurePtr &structure,
                                                    const std::shared_ptr<__ContentFlowIterator> &flow)
{
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    if (!owner || !structure) return nullptr;
    return owner->createContainerForContent(structure, this);
}

// Each call makes a new content iterator, so a retry does not go on from where a failed attempt
// stopped. The two fit flags are not examined; callers judge the attempt by the returned result.
// m_blockFlow is left at the iterator of the latest attempt.
LayoutResult TextContent::layoutInBox(Container &container, const Rectangle &box,
                                      const std::shared_ptr<__LayoutState> &state, const StructurePtr &structure,
                                      const std::shared_ptr<__ContentFlowIterator> &flow)
{
    LayoutResult result;
    bool widthFits = true, heightFits = true;
    container.layout(box.width, box.height, &widthFits, &heightFits);
    container.setOffsets(container.resolveMarginLeft(), container.resolveMarginTop());
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    m_blockFlow = owner ? owner->createContentFlowIterator(structure, container.getId()) : nullptr;
    container.doLayout(result, state, m_blockFlow);
    return result;
}

// Returns null when the structure cannot be placed, and then result is untouched. stop is set to
// true when the fallback boxes are used but is never cleared here, so the caller has to initialise
// it. With block false, the last resort is a container scaled to fit.
std::unique_ptr<Container> TextContent::layoutBlock(LayoutResult &result, const RenderPropertyListPtr &properties,
                                                    bool block, bool &stop, float availableWidth,
                                                    const __LineSlot *incoming, std::shared_ptr<__LayoutState> state,
                                                    const StructurePtr &structure,
                                                    const std::shared_ptr<__ContentFlowIterator> &flow)
{
    if (!state && flow) {
        std::shared_ptr<LayoutFlowOwner> owner = flow->getOwner();
        if (owner) state = owner->getLayoutState();
    }
    std::unique_ptr<Container> container = createBlock(structure, flow);
    if (!container || !m_flowSlots) return nullptr;
    // Held: the container may be replaced below.
    const RenderPropertyListPtr held = properties ? properties : container->getRenderProperties();
    __RenderPropertyList *list = held.get();
    __LineSlot slot = incoming ? *incoming : emptyLineSlot();

    // The box lengths of the structure in device units.
    const PropertyValue widthValue = list ? list->getProperty(quorsdk::kSym_width, PropertyValue()) : PropertyValue();
    const PropertyValue heightValue = list ? list->getProperty(quorsdk::kSym_height, PropertyValue()) : PropertyValue();
    const float scale = state ? state->getViewportScale() : 1.0f;
    EdgeLengths borders, margins, paddings;
    // Borders are read with scale 1 and default to 3 points, while margins and paddings follow the
    // viewport scale and default to 0.
    readEdgeGroup(borders, list, kBorderIds, 1.0f, PropertyValue::fromDouble(3, quorsdk::kUnitPoint));
    readEdgeGroup(margins, list, kMarginIds, scale, PropertyValue::setInteger(0, quorsdk::kUnitNone));
    readEdgeGroup(paddings, list, kPaddingIds, scale, PropertyValue::setInteger(0, quorsdk::kUnitNone));
    const LengthReference horizontal(list, availableWidth), vertical(list, getContentHeight());
    resolveEdgeGroup(borders, vertical, horizontal);
    resolveEdgeGroup(margins, vertical, horizontal);
    resolveEdgeGroup(paddings, vertical, horizontal);
    auto sum = [&](int a, int b) {
        return static_cast<double>(borders.valueOr0(a)) + borders.valueOr0(b) + margins.valueOr0(a) +
               margins.valueOr0(b) + paddings.valueOr0(a) + paddings.valueOr0(b);
    };

    const float v = incoming ? -incoming->y : 0.0f;
    const float fontSize = list ? static_cast<float>(list->computeFontSize()) : 12.0f;
    const bool widthSet = isSet(widthValue), heightSet = isSet(heightValue);
    float wantWidth = availableWidth;
    // The width property covers the content only, so both sides' borders, margins and paddings are
    // added before the cap: 200 plus edges of 30 asks for 230, or for 210 when only 210 is
    // available.
    if (widthSet)
        wantWidth = static_cast<float>(std::min<double>(
            resolveLengthValue(widthValue, horizontal) + sum(EdgeLengths::kLeft, EdgeLengths::kRight), availableWidth));
    float wantHeight = 0;
    if (heightSet)
        wantHeight = static_cast<float>(resolveLengthValue(heightValue, vertical) +
                                        sum(EdgeLengths::kTop, EdgeLengths::kBottom));
    // Asks for at least one font size of height, so a box without a height does not accept a slot
    // of no height.
    wantHeight = std::max(wantHeight, fontSize);

    Rectangle box;
    if (list && isSet(list->getProperty(quorsdk::kSym_salience, PropertyValue()))) {
        bool outsideColumns = true;
        float record[4] = {0, 0, 0, 0};
        box = m_flowSlots->computeBoxRect(*list, false, outsideColumns, record);
    } else {
        m_flowSlots->findLineSlot(slot, &m_knockoutRegions, wantWidth, wantHeight, widthSet, heightSet);
        slot.height -= v;
        box = Rectangle(slot.x, slot.y, slot.width, slot.height);
    }

    // Second search: the full width but only one font size of height. If that fails too, the box
    // takes the whole available width, and a block goes on only if its policy accepts cross
    // overflow.
    if (box.width == 0) {
        m_flowSlots->findLineSlot(slot, &m_knockoutRegions, availableWidth, std::max(fontSize, 0.0f), false, false);
        slot.height -= v;
        box = Rectangle(slot.x, slot.y, slot.width, slot.height);
        if (box.width == 0) {
            box = Rectangle(0, 0, availableWidth, getContentHeight() - v);
            std::shared_ptr<LayoutPolicy> policy = container->getLayoutPolicy();
            stop = true;
            if (block && !(policy && policy->acceptsCrossOverflow())) return nullptr;
        }
    }

    LayoutResult laidOut = layoutInBox(*container, box, state, structure, flow);
    if (isNothingFitted(laidOut)) {
        // Has to be computed before the container is reset and the result cleared, as all three
        // figures come from them. The extra 1 asks for more than the height just measured.
        const double needed = std::max({static_cast<double>(container->getMarginBoxHeight()) + 1.0,
                                        static_cast<double>(container->getMinHeight()),
                                        static_cast<double>(laidOut.value)});
        container.reset();
        laidOut.clear();
        bool placed = false;
        // A box already as high as needed would give the same failure again, so the search is
        // repeated only for a taller one.
        if (needed > box.height) {
            m_flowSlots->findLineSlot(slot, &m_knockoutRegions, wantWidth, static_cast<float>(needed), true, true);
            if (slot.width != 0) {
                box = Rectangle(slot.x, slot.y, slot.width, slot.height);
                container = createBlock(structure, flow);
                if (container) {
                    laidOut = layoutInBox(*container, box, state, structure, flow);
                    placed = !laidOut.hasFlag(LayoutResult::kNothingPlaced);
                    if (!placed) container.reset();
                }
            }
        }
        if (!placed) {
            if (block) return nullptr;
            // An object of a line: a taller slot, then the whole remaining height, then scaled.
            const double h = std::max(state ? static_cast<double>(state->getAvailableHeight()) / 2 : 0.0,
                                      static_cast<double>(getContentHeight()));
            m_flowSlots->findLineSlot(slot, &m_knockoutRegions, wantWidth, static_cast<float>(h), widthSet, true);
            // The slot search may return less than was asked for, so the height is checked against
            // needed before another layout is spent on it.
            if (slot.width != 0 && slot.height >= needed) {
                box = Rectangle(slot.x, slot.y, slot.width, slot.height);
                container = createBlock(structure, flow);
                if (container) {
                    laidOut = layoutInBox(*container, box, state, structure, flow);
                    placed = !isNothingFitted(laidOut);
                    if (!placed) container.reset();
                }
            }
            if (!placed) {
                box = Rectangle(0, 0, availableWidth, static_cast<float>(h - v));
                stop = true;
                container = createBlock(structure, flow);
                if (container) {
                    laidOut = layoutInBox(*container, box, state, structure, flow);
                    placed = !isNothingFitted(laidOut);
                    if (!placed) container.reset();
                }
            }
            if (!placed) {
                // Laid out at the height of the box tried last.
                std::unique_ptr<Scale2FitContainer> wrapper(new Scale2FitContainer(properties));
                wrapper->setParent(this);
                bool widthFits = true, heightFits = true;
                wrapper->layout(availableWidth, static_cast<float>(h - v), &widthFits, &heightFits);
                wrapper->setOffsets(wrapper->resolveMarginLeft(), wrapper->resolveMarginTop());
                wrapper->setStructure(structure);
                std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
                std::shared_ptr<__ContentFlowIterator> own =
                    owner ? owner->createContentFlowIterator(structure, wrapper->getId()) : nullptr;
                acceptsChild(wrapper.get());
                LayoutResult scaled;
                wrapper->doLayout(scaled, state, own);
                result.merge(scaled);
                // Returns past the alignment below, which applies to blocks only; the scaled
                // container keeps the offsets made from its own margins.
                return std::unique_ptr<Container>(wrapper.release());
            }
        }
    }
    // Merged only now, so that attempts thrown away above leave nothing in the caller's result.
    // container is not null from here on.
    result.merge(laidOut);

    if (block) {
        // For 400 available, a left intrusion of 50 and a box of 150, free is 200: a centred block
        // moves by 100 and a right-aligned one by 200. It is negative for a box that is too wide,
        // and centring then shifts it left.
        const double free = static_cast<double>(availableWidth) - slot.leftIntrusion - slot.rightIntrusion -
                            container->getMarginBoxWidth();
        double amount = 0;
        if (free != 0) {
            const int32_t floats = container->getFloatBits();
            const SymbolID align = container->getSymbolProperty(quorsdk::kSym_box_align, quorsdk::kSym_left);
            // Float bits outrank box_align: a left float stays at the left edge even when the
            // property says center.
            if (!(floats & 0x0F) && align == quorsdk::kSym_left)
                amount = 0;
            else if (floats & Container::kFloatLeft)
                amount = 0;
            else if (floats & Container::kFloatRight)
                amount = free;
            else if ((floats & Container::kFloatHCenter) || align == quorsdk::kSym_center)
                amount = free / 2;
            else
                amount = free;
        }
        // addOffset takes the vertical amount first. It adds to the margin offsets set in
        // layoutInBox, and the low ends give the top left corner even for a box of negative size.
        container->addOffset(static_cast<float>(verticalSpan(box).low),
                             static_cast<float>(horizontalSpan(box).low + amount));

        RenderDocPage *page = getPage();
        // The block's own layout may have added bands to the page, and following lines have to see
        // them.
        if (getWrapRule() == quorsdk::kSym_always && page &&
            static_cast<int32_t>(page->exclusionRegions().size()) != m_inheritedRegionCount) {
            float unused = getContentWidth();
            collectExclusions(unused);
        }
    }
    return container;
}

void TextContent::placeInlineContainers(Container &line, const std::vector<Container *> &held, float lineBaseline)
{
    // Right floats stack inward from the line's right edge: in a width of 300, boxes of 40 and 60
    // start at 260 and 200. Left floats advance leftCursor in the same way.
    float leftCursor = 0, rightCursor = line.getContentWidth();
    for (Container *child : held) {
        if (!child) continue;
        __RenderPropertyList *list = child->getRenderProperties().get();
        if (list) list->computeLineHeight();
        const PropertyValue shift = child->getProperty(quorsdk::kSym_baseline_shift, PropertyValue());
        // y grows downward, so the shift is negated: a baseline shift of 5 moves the child up by
        // 5.
        double vertical = -static_cast<double>(resolveLengthValue(shift, LengthReference(list, getContentHeight())));
        double horizontal = child->getContentLeft();
        const int32_t floats = child->getFloatBits();
        if (floats & 0xFF) {
            // The cursors place margin boxes, so the left margin is taken out of the content
            // position first.
            horizontal -= child->resolveMarginLeft();
            const float width = child->getMarginBoxWidth();
            if (floats & Container::kFloatRight) {
                horizontal += static_cast<double>(rightCursor) - width;
                rightCursor -= width;
            } else if (floats & Container::kFloatLeft) {
                horizontal += leftCursor;
                leftCursor += width;
            } else if (floats & Container::kFloatHCenter) {
                horizontal += (static_cast<double>(getContentWidth()) - width) / 2;
            }
        }
        // A bottom float is measured from the content's bottom edge and then made relative to the
        // line: height 500, a box of 80 and a baseline at 300 give 120.
        if (floats & Container::kFloatBottom)
            vertical += static_cast<double>(getContentHeight()) - child->getMarginBoxHeight() - lineBaseline;
        else
            vertical += static_cast<double>(child->getContentTop()) - child->resolveMarginTop();
        child->addOffset(static_cast<float>(vertical), static_cast<float>(horizontal - line.resolvePaddingLeft()));

        std::vector<KnockoutBand> regions;
        const bool reports = child->addKnockoutRegion(regions);
        if ((reports || floats != 0) && !regions.empty()) {
            const float lineLeft = line.offsets().isSet(EdgeLengths::kLeft) ? line.offsets().values[EdgeLengths::kLeft] : 0;
            const float lineTop = line.offsets().isSet(EdgeLengths::kTop) ? line.offsets().values[EdgeLengths::kTop] : 0;
            const float lineBottom =
                line.offsets().isSet(EdgeLengths::kBottom) ? line.offsets().values[EdgeLengths::kBottom] : 0;
            double y;
            if (floats & 0x1000)
                y = static_cast<double>(regions.front().top) + lineBottom;
            else if (floats & Container::kFloatBottom)
                y = vertical + getContentHeight() - child->getMarginBoxHeight();
            else
                y = vertical + lineTop;
            // The bands have to be in the content's coordinates before the merge, because
            // m_knockoutRegions holds them that way; a line at left 10 and a child at 260 move
            // them by 270.
            translateKnockoutBands(regions, static_cast<float>(lineLeft + horizontal), static_cast<float>(y));
            mergeKnockoutBands(regions, m_knockoutRegions);
        }
    }
}

}  // namespace quor
