/*
 * Turns a layout kind into a container and chooses the layout that arranges its children.
 * createLayoutContainer builds the object, the StandardContainer constructor settles the kind, and
 * doLayout later dispatches on it to a layout policy or to layoutFixed. The offer is read from the
 * content box, so layout has to run before doLayout. For areas that may be open-ended,
 * readContentExtent and layoutByExtents share the convention that kUnboundedExtent stands for no
 * limit.
 */
#include "render/container/FlexContainer.h"

#include "render/container/ContainerPolicy.h"
#include "render/container/FixedLayout.h"
#include "render/container/LayoutResult.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Present in the container's own list (width, height and clip do not inherit).
bool hasOwn(const Container &c, SymbolID id)
{
    const RenderPropertyListPtr &list = c.getRenderProperties();
    // A list that answers the default (unset) needs no look-up.
    return list && !list->answersDefaultFor(id) && !list->getProperty(id).isUnset();
}

// False as well when there is no list to write to, so a true answer lets the caller set a default
// through the pointer without a further check.
bool ownListLacks(const RenderPropertyListPtr &list, SymbolID id)
{
    return list && list->getPropertyList() && !list->getPropertyList()->hasProperty(id, false);
}

// The limit itself counts as unbounded, which is what readContentExtent returns when it finds no
// number.
bool isUnbounded(float extent) { return extent >= kUnboundedExtent; }

}  // namespace

FlexContainer::FlexContainer(const RenderPropertyListPtr &properties) : Container(properties) {}

bool FlexContainer::isBlank() const
{
    // The order matters: an explicit blank wins even over a background image, and a background
    // image wins over blank children. With neither, a container without children is blank.
    if (getProperty(quorsdk::kSym_blank, PropertyValue::makeFalse()).isTrue()) return true;
    if (!getProperty(quorsdk::kSym_background_image, PropertyValue()).isUnset()) return false;
    for (Container *c : m_children)
        if (!c->isBlank()) return false;
    return true;
}

StandardContainer::StandardContainer(SymbolID layoutKind, const RenderPropertyListPtr &properties)
    : FlexContainer(properties), m_layoutKind(layoutKind)
{
    // The kind is settled here once, so doLayout does not meet null.
    if (layoutKind == quorsdk::kSym_null) {
        // Blocks stack across the line direction.
        SymbolID mode = getSymbolProperty(quorsdk::kSym_writing_mode, quorsdk::kSym_horizontal_tb);
        m_layoutKind = mode == quorsdk::kSym_horizontal_tb ? quorsdk::kSym_vertical : quorsdk::kSym_horizontal;
    } else if (layoutKind == quorsdk::kSym_page_spread || layoutKind == quorsdk::kSym_facing_page) {
        // The two centring flags are stored together as one symbol value. A value already in the
        // container's own list is left alone.
        if (ownListLacks(properties, quorsdk::kSym_float))
            properties->setProperty(quorsdk::kSym_float,
                                    PropertyValue::initSymbol(static_cast<SymbolID>(kFloatHCenter | kFloatVCenter)));
        if (ownListLacks(properties, quorsdk::kSym_fit_width))
            properties->setProperty(quorsdk::kSym_fit_width, PropertyValue::makeTrue());
    }
}

void StandardContainer::setContentSize(float width, float height)
{
    // The outer size is kept equal to the content size, so getOuterWidth and getOuterHeight answer
    // with what the last layout set.
    m_outerWidth = width;
    m_outerHeight = height;
    Container::setContentSize(width, height);
}

void StandardContainer::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                                 const std::shared_ptr<__ContentFlowIterator> &flow)
{
    // The offer is saved first because the layout changes the content size through setContentSize.
    m_offeredWidth = getContentWidth();
    m_offeredHeight = getContentHeight();
    // An offer below the minimum gives an empty result and leaves the flow where it was, so its
    // items are not consumed.
    if (getMinHeight() > m_offeredHeight || getMinWidth() > m_offeredWidth) {
        out = LayoutResult();
        return;
    }
    switch (m_layoutKind) {
    case quorsdk::kSym_horizontal: {
        HorizontalLayoutPolicy policy;
        // The last argument asks the layout to fit its content: here when the list has no width of
        // its own, in the vertical case when it has no height.
        policy.layout(out, state, this, flow, m_offeredWidth, m_offeredHeight, !hasOwn(*this, quorsdk::kSym_width));
        return;
    }
    case quorsdk::kSym_fixed: {
        // Clipping is only a default here; a clip in the container's own list, even a false one,
        // stays.
        if (m_renderProperties && !hasOwn(*this, quorsdk::kSym_clip))
            getUniqueRenderProperties()->setProperty(quorsdk::kSym_clip, PropertyValue::makeTrue());
        // One undeclared dimension is enough to fit the content: with width 300 and no height, fit
        // is true and layoutFixed sizes both axes from the children.
        const bool fit = !(hasOwn(*this, quorsdk::kSym_width) && hasOwn(*this, quorsdk::kSym_height));
        layoutFixed(out, state, this, flow, m_offeredWidth, m_offeredHeight, fit);
        return;
    }
    case quorsdk::kSym_page_spread: {
        PageSpreadLayoutPolicy policy;
        policy.layout(out, state, this, flow, m_offeredWidth, m_offeredHeight, !hasOwn(*this, quorsdk::kSym_width));
        return;
    }
    case quorsdk::kSym_facing_page: {
        FacingPageLayoutPolicy policy;
        policy.layout(out, state, this, flow, m_offeredWidth, m_offeredHeight, !hasOwn(*this, quorsdk::kSym_width));
        return;
    }
    case quorsdk::kSym_vertical: {
        VerticalLayoutPolicy policy;
        policy.layout(out, state, this, flow, m_offeredWidth, m_offeredHeight, !hasOwn(*this, quorsdk::kSym_height));
        return;
    }
    // Kinds outside the cases above stack vertically and fit their content even when a height is
    // declared. createLayoutContainer does not pass such a kind.
    default: {
        VerticalLayoutPolicy policy;
        policy.layout(out, state, this, flow, m_offeredWidth, m_offeredHeight, true);
        return;
    }
    }
}

float readContentExtent(const Container &container, SymbolID first, SymbolID second, float reference, bool &given)
{
    given = true;
    const LengthReference against(container.getRenderProperties().get(), reference);
    // The first numeric value wins; one that is set but not a number is passed over like a missing
    // one.
    for (SymbolID id : {first, second}) {
        const PropertyValue value = container.getProperty(id, PropertyValue());
        if (value.isNumeric()) return resolveLengthValue(value, against);
    }
    // given separates a missing extent from a declared one that is just as large.
    given = false;
    return kUnboundedExtent;
}

Container *createLayoutContainer(SymbolID kind, const RenderPropertyListPtr &properties)
{
    switch (kind) {
    case quorsdk::kSym_horizontal:
    case quorsdk::kSym_vertical:
    case quorsdk::kSym_fixed:
    case quorsdk::kSym_null:
    case quorsdk::kSym_page_spread:
    case quorsdk::kSym_facing_page: return new StandardContainer(kind, properties);
    case quorsdk::kSym_overflow: return new ScrollContainer(properties);
    case quorsdk::kSym_scale_fit: return new Scale2FitContainer(properties);
    default: return new StandardContainer(quorsdk::kSym_null, properties);
    }
}

void layoutByExtents(LayoutResult &out, const std::shared_ptr<__LayoutState> &state, Container *container,
                     const std::shared_ptr<__ContentFlowIterator> &flow, float width, float height, bool fitContent)
{
    // Exactly one open side gives the direction in which content can run on: width 600 with height
    // 1000000 is laid out vertically. Two bounded or two open sides go to the fixed layout.
    const bool openWidth = isUnbounded(width), openHeight = isUnbounded(height);
    if (!openWidth && openHeight) {
        VerticalLayoutPolicy policy;
        policy.layout(out, state, container, flow, width, height, fitContent);
    } else if (openWidth && !openHeight) {
        HorizontalLayoutPolicy policy;
        policy.layout(out, state, container, flow, width, height, fitContent);
    } else {
        layoutFixed(out, state, container, flow, width, height, fitContent);
    }
}

}  // namespace quor
