/*
 * Numbers the items of a list, finds the indent their markers need, and places each marker against
 * its item's first line. The list's layout reads its properties, sets the counter, measures one
 * sample marker and then runs the vertical policy. For each child the policy first calls back
 * acceptsChild, which passes style, template, number and indent to an item, and then lays the
 * child out. An item laid out from its start builds its marker from those values, adds it as a
 * child before its text, and moves it to the text's baseline afterwards.
 */
#include "render/container/ListContent.h"

#include <algorithm>
#include <climits>

#include "PropertyList.h"
#include "render/container/ContainerPolicy.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/ListDecorator.h"
#include "render/container/TextLine.h"
#include "render/list/ListStyles.h"
#include "services/Services.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

// These values guard the static_casts below: a container is treated as a ListItem or a TextLine
// only after its kind has matched.
const uint32_t kListItemKind = 7;
const uint32_t kLineKind = 10;
// Below this viewport scale every marker goes inside its item.
const float kInsideMarkerScale = 0.2f;

// True only for a property in the container's own list, so a value that getSymbolProperty or
// getProperty supplies from elsewhere does not count as set here. False when there is no list.
bool ownHas(const Container &container, SymbolID id)
{
    const RenderPropertyListPtr &list = container.getRenderProperties();
    return list && quorsdk::__PropertyList::hasLocalProperty(id, list->getPropertyList().get());
}

float viewportScaleOf(const std::shared_ptr<__LayoutState> &state) { return state ? state->getViewportScale() : 1.0f; }

// Empty when the container has no list or the value is not a string, so callers need no check of
// their own.
quorsdk::ImmutableString stringProperty(const Container &container, SymbolID id)
{
    const RenderPropertyListPtr &list = container.getRenderProperties();
    if (!list) return quorsdk::ImmutableString();
    const PropertyValue value = list->getProperty(id);
    return value.isString() ? value.getString(list->getStringTable()) : quorsdk::ImmutableString();
}

}  // namespace

// Adds in 64 bits and clamps, because signed 32-bit overflow is undefined: 2147483647 plus 1 stays
// 2147483647, and later items then repeat that number.
int32_t saturatingAdd(int32_t count, int32_t step)
{
    const int64_t sum = static_cast<int64_t>(count) + step;
    return static_cast<int32_t>(std::min<int64_t>(INT_MAX, std::max<int64_t>(INT_MIN, sum)));
}

ListContent::ListContent(const RenderPropertyListPtr &properties) : Container(properties) {}

ListContent::~ListContent() {}

// Must run first in a layout. The indent read here is only the requested one; doLayout widens it
// to hold the marker and scales it.
void ListContent::readListProperties()
{
    m_listStyle = getSymbolProperty(quorsdk::kSym_list_style, quorsdk::kSym_disc);
    const PropertyValue indent = getProperty(quorsdk::kSym_list_indent, PropertyValue::setNumber(2, quorsdk::kUnitEm));
    m_listIndent = resolveLengthValue(indent, widthReference());
    m_template = stringProperty(*this, quorsdk::kSym_list_replacer);
    // The fallback depends on the style, so m_listStyle has to be read before it.
    if (m_template.empty() || !m_template.c_str())
        m_template = quorsdk::ImmutableString(std::string(isOrderedListStyle(m_listStyle) ? "&#. " : "&# "));
    m_listIndentStyle = getSymbolProperty(quorsdk::kSym_list_indent_style, quorsdk::kSym_manual);
    const PropertyValue offset = getProperty(quorsdk::kSym_list_start_offset, PropertyValue());
    m_startOffset = offset.isNumeric() ? offset.getInt() : 1;
}

// Called by the layout policy just before the child's own layout; false keeps the child from being
// laid out. It is not a plain test: each call for an item uses up a number, so it must run once
// per item.
bool ListContent::acceptsChild(Container *child)
{
    if (!child) return false;
    double shift = m_listIndent;
    if (child->getKind() == kListItemKind) {
        ListItem *item = static_cast<ListItem *>(child);
        const RenderPropertyListPtr &list = item->getRenderProperties();
        if (list) {
            // m_passState is set only while the policy runs. Outside that time the scale reads as
            // 1 and the item's marker position is left alone.
            if (viewportScaleOf(m_passState) < kInsideMarkerScale)
                list->setProperty(quorsdk::kSym_list_style_position, PropertyValue::initSymbol(quorsdk::kSym_inside));
            // The item's own style and template win over the list's. Both have to be in place
            // before applyListProperties, which reads them back from the item.
            if (!ownHas(*item, quorsdk::kSym_list_style))
                list->setProperty(quorsdk::kSym_list_style, PropertyValue::initSymbol(m_listStyle));
            if (!ownHas(*item, quorsdk::kSym_list_replacer) && !m_template.empty() && m_template.c_str())
                list->setProperty(quorsdk::kSym_list_replacer,
                                  PropertyValue::makeString(list->getStringTable(), m_template));
        }
        // The counter goes by reference, so an item with its own start offset renumbers those
        // after it: with the counter at 3 and an offset of 10, this item gets 10 and the next one
        // 11.
        item->applyListProperties(m_counter, m_listIndent);
        m_counter = saturatingAdd(m_counter, 1);
        // An item may have replaced the list's indent with its own; other kinds of children keep
        // the list's.
        shift = item->getIndent();
    }
    return child->shrinkBy(static_cast<float>(shift), 0);
}

void ListContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                           const std::shared_ptr<__ContentFlowIterator> &flow)
{
    readListProperties();
    // A list continued from an earlier page counts the items it passed.
    m_counter = flow && !flow->isAtEnd() && !flow->isAtStart() ? flow->countListItems() : 0;
    // With four items passed on earlier pages and a start offset of 1, the first item here gets 5.
    m_counter = saturatingAdd(m_counter, m_startOffset);

    // Only the marker of the first number laid out in this pass is measured, not the widest one to
    // come.
    std::shared_ptr<__ListStyleAbstract> style = createListStyle(m_template, m_listStyle, m_counter);
    std::unique_ptr<Container> image(style ? style->createMarkerContainer(this, state) : nullptr);

    // The marker is measured in the first item's font.
    RenderPropertyListPtr measuring = m_renderProperties;
    if (flow && flow->getCurrentStructure()) {
        Container *first = flow->getCurrentContainer(this);
        if (first && first->getRenderProperties()) measuring = first->getRenderProperties();
    }
    double markerWidth = 0;
    if (style) {
        // A separate list with the measured font's list as parent inherits the font, while
        // settings made for the sample do not reach the first item.
        RenderPropertyListPtr own = __RenderPropertyList::create(nullptr);
        if (own) own->setParent(measuring);
        ListDecorator marker(own ? own : measuring, m_structure, getId());
        marker.setMarkerState(state);
        marker.setParent(this, measuring);
        // The marker is laid out only after the decorator's own layout has succeeded; if either
        // fails the width stays 0 and the requested indent decides.
        if (marker.layout(m_contentWidth, m_contentHeight, nullptr, nullptr) &&
            marker.layoutMarker(std::shared_ptr<__ContentFlowIterator>(), style->getMarkerText(),
                                style->getMarkerLength(), image.get()))
            markerWidth = marker.getMarkerWidth();
    }
    // The image served the measurement only, as each item makes its own. The decorator that was
    // given its pointer has already been destroyed at this point.
    image.reset();

    double room = markerWidth;
    const double fontSize = measuring ? measuring->getFontSize() : 0;
    // Extra room for numbers wider than the sample: a 14 unit marker in a 12 unit font needs 26
    // for numeric and 50 for either roman style.
    if (m_listStyle == quorsdk::kSym_numeric) room += fontSize;
    if (m_listStyle == quorsdk::kSym_roman_lower || m_listStyle == quorsdk::kSym_roman_upper) room += 3 * fontSize;
    // The larger of the requested indent and the room wins, then the scale applies: 24 against 26
    // at scale 0.5 gives 13.
    m_listIndent = std::max(m_listIndent, room) * viewportScaleOf(state);

    // acceptsChild has no state parameter, so the state is lent to it through this field for the
    // length of the policy run and dropped afterwards.
    m_passState = state;
    VerticalLayoutPolicy policy;
    // Without a height of its own the list ends where its last placed child ends; otherwise it
    // keeps the height it was given.
    policy.layout(out, state, this, flow, m_contentWidth, m_contentHeight, !ownHas(*this, quorsdk::kSym_height));
    m_passState.reset();
}

ListItem::ListItem(const StructurePtr &structure, const RenderPropertyListPtr &properties)
    : TextContent(structure, properties)
{
}

ListItem::~ListItem()
{
    // The text marker is the item's own unless it is the marker child.
    if (!(m_markerAdded && !m_imageMarker)) delete m_textMarker;
    m_textMarker = nullptr;
    // An image marker that never became a child.
    if (!m_markerAdded) delete m_imageMarker;
    m_imageMarker = nullptr;
}

ListItem *ListItem::create(const StructurePtr &structure, const RenderPropertyListPtr &properties)
{
    return new ListItem(structure, properties);
}

// The marker that is, or will be, in m_children. An image takes precedence, and the text marker
// then stays outside the children as the item's own property.
Container *ListItem::markerChild() const
{
    return m_imageMarker ? m_imageMarker : static_cast<Container *>(m_textMarker);
}

// Leaves the item as if it had never had a marker, so that a repeated layout from the start can
// build a new one.
void ListItem::dropMarkers()
{
    Container *child = markerChild();
    if (m_markerAdded) {
        // The pointer has to leave m_children before the delete, or the children would keep a
        // dangling entry.
        auto at = std::find(m_children.begin(), m_children.end(), child);
        if (at != m_children.end()) m_children.erase(at);
    }
    delete child;
    // With an image, the child deleted above was the image and the text marker is still alive.
    // Without one, the child was the text marker itself, and a second delete would free it twice.
    if (m_imageMarker) delete m_textMarker;
    m_textMarker = nullptr;
    m_imageMarker = nullptr;
    m_markerAdded = false;
}

void ListItem::deleteChildren()
{
    // The base class frees the children, the marker among them, so the pointer to it is forgotten
    // first. Otherwise the destructor or dropMarkers would delete it again.
    if (m_markerAdded) {
        // The text marker outlives an image marker child: it is the item's own.
        if (m_imageMarker)
            m_imageMarker = nullptr;
        else
            m_textMarker = nullptr;
        m_markerAdded = false;
    }
    TextContent::deleteChildren();
}

// Stores what makeStyle needs later; the marker itself is not made until the item's layout.
void ListItem::applyListProperties(int32_t &counter, double listIndent)
{
    m_styleSymbol = getSymbolProperty(quorsdk::kSym_list_style, quorsdk::kSym_null);
    m_template = stringProperty(*this, quorsdk::kSym_list_replacer);
    if (ownHas(*this, quorsdk::kSym_list_start_offset)) {
        const PropertyValue offset = getProperty(quorsdk::kSym_list_start_offset, PropertyValue());
        if (offset.isNumeric()) counter = offset.getInt();
    }
    m_number = counter;
    if (!ownHas(*this, quorsdk::kSym_list_indent)) {
        // The list's indent arrives already widened and scaled. An indent of the item's own is
        // resolved against the parent's content width and used without either step.
        m_indent = listIndent;
    } else {
        const float parentWidth = m_parent ? m_parent->getContentWidth() : m_containingWidth;
        m_indent = resolveLengthValue(getProperty(quorsdk::kSym_list_indent, PropertyValue()),
                                      LengthReference(m_renderProperties.get(), parentWidth));
    }
}

// Overwrites m_imageMarker without freeing it, so dropMarkers has to come first. The item owns the
// new image until it is added as a child.
void ListItem::makeStyle(const std::shared_ptr<__LayoutState> &state)
{
    m_style = createListStyle(m_template, m_styleSymbol, m_number);
    m_imageMarker = m_style ? m_style->createMarkerContainer(this, state) : nullptr;
}

// Returns a marker the caller owns, or null when any step fails; the half-built one is freed on
// the way out. The image stays the item's in both cases.
ListDecorator *ListItem::createDecorator(const StructurePtr &structure, const std::shared_ptr<__LayoutState> &state)
{
    if (!m_style) return nullptr;
    // The marker's own settings stay out of the item's list.
    RenderPropertyListPtr own = __RenderPropertyList::create(nullptr);
    if (!own) return nullptr;
    own->setParent(m_renderProperties);
    std::unique_ptr<ListDecorator> marker(new ListDecorator(own, structure, getId()));
    marker->setMarkerState(state);
    marker->setParent(this);
    if (!marker->layout(m_contentWidth, m_contentHeight, nullptr, nullptr)) return nullptr;
    if (!marker->layoutMarker(std::shared_ptr<__ContentFlowIterator>(), m_style->getMarkerText(),
                              m_style->getMarkerLength(), m_imageMarker))
        return nullptr;
    return marker.release();
}

void ListItem::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                        const std::shared_ptr<__ContentFlowIterator> &flow)
{
    // A continued item skips this block, so its marker appears only where the item begins.
    if (!flow || flow->isAtStart()) {
        dropMarkers();
        makeStyle(state);
        m_textMarker = createDecorator(m_structure, state);
        if (m_textMarker) {
            const double padding = ownHas(*this, quorsdk::kSym_padding_left) ? resolvePaddingLeft() : 0.0;
            const double scale = viewportScaleOf(state);
            Container *marker = markerChild();
            const double width = m_textMarker->getMarkerWidth();
            if (getSymbolProperty(quorsdk::kSym_list_style_position, quorsdk::kSym_outside) == quorsdk::kSym_outside) {
                const float top = m_imageMarker ? marker->resolveOffsetY() : marker->getContentTop();
                // An outside marker moves left by its width plus the item's own left padding: 14
                // and 6 give -20.
                marker->offsets().setPlain(EdgeLengths::kLeft, static_cast<float>(-width - padding));
                marker->offsets().setPlain(EdgeLengths::kTop, top);
            } else {
                // An inside marker takes its room from the text indent, which must be set before
                // the text is laid out: an indent of 10 at scale 0.5 with a 14 wide marker gives
                // 19.
                const PropertyValue indent = getProperty(quorsdk::kSym_text_indent, PropertyValue());
                const double own = indent.isNumeric() ? indent.getFloat() : 0.0;
                if (m_renderProperties)
                    m_renderProperties->setProperty(
                        quorsdk::kSym_text_indent,
                        PropertyValue::fromDouble(own * scale + width, quorsdk::kUnitNone));
            }
            addChild(marker);
            m_markerAdded = true;
        } else if (m_imageMarker) {
            // No marker shown: the image is not kept.
            delete m_imageMarker;
            // Cleared so that markerChild and the destructor do not meet a freed image.
            m_imageMarker = nullptr;
        }
    }

    m_offeredWidth = m_contentWidth;
    TextContent::doLayout(out, state, flow);
    // The marker is recorded only when the text pass placed something, since an entry of its own
    // would make an empty result look filled.
    if (m_textMarker && !out.isEmpty()) out.setProperty(static_cast<SymbolID>(m_textMarker->getId()), 1);

    // Nothing of the item's own was placed: no characters and no child but the marker.
    Container *marker = markerChild();
    size_t own = 0;
    for (Container *child : m_children) own += child != marker ? 1 : 0;
    // Without a marker an empty item keeps the result the text pass gave it.
    if (m_charactersLaidOut <= 0 && own == 0) {
        if (m_textMarker) layoutEmpty(out);
        return;
    }
    alignMarker();
    // An image taller than the text stretches the item: text of 12 beside an image of 30 gives 30.
    if (m_imageMarker)
        setContentSize(m_contentWidth, std::max(m_contentHeight, m_imageMarker->getMarginBoxHeight()));
    if (m_textMarker) {
        const float baseline = getFirstBaseline();
        if (!m_imageMarker) {
            // Stays 0 when the marker holds no line; the marker then moves down by the item's
            // whole baseline.
            float markerBaseline = 0;
            for (Container *child : m_textMarker->getChildren()) {
                if (child->getKind() != kLineKind) continue;
                const TextLine *line = static_cast<const TextLine *>(child);
                // The same formula as in getFirstBaseline. The two must change together, because
                // only their difference moves the marker: baselines of 20 and 15 lower it by 5.
                markerBaseline = line->getContentHeight() - line->descent;
                break;
            }
            EdgeLengths &offsets = m_textMarker->offsets();
            offsets.setPlain(EdgeLengths::kTop, offsets.valueOr0(EdgeLengths::kTop) + baseline - markerBaseline);
            // Keeps a left offset that is set and turns an unset one into a plain 0.
            offsets.setPlain(EdgeLengths::kLeft, offsets.valueOr0(EdgeLengths::kLeft));
        } else {
            EdgeLengths &offsets = m_imageMarker->offsets();
            // Puts the bottom of the image's margin box on the baseline: with a baseline at 20, an
            // image 16 high moves down 4 and one 30 high moves up 10.
            offsets.setPlain(EdgeLengths::kTop, offsets.valueOr0(EdgeLengths::kTop) + baseline -
                                                    m_imageMarker->getMarginBoxHeight());
            offsets.setPlain(EdgeLengths::kLeft, offsets.valueOr0(EdgeLengths::kLeft));
        }
    }
}

// Gives an item that has only a marker a size of its own, one font height unless a height is set.
void ListItem::layoutEmpty(LayoutResult &result)
{
    // The width the item was given: the pass narrows a fitted content to what it placed.
    float width = m_offeredWidth;
    if (getProperty(quorsdk::kSym_fit_width, PropertyValue::makeFalse()).isTrue() && !ownHas(*this, quorsdk::kSym_width))
        width = std::min(static_cast<float>(m_textMarker ? m_textMarker->getMarkerWidth() : 0.0), width);
    float height = m_contentHeight;
    if (!ownHas(*this, quorsdk::kSym_height) && m_renderProperties) {
        m_renderProperties->refreshFont();
        FontInstance *font = m_renderProperties->getFontInstance();
        height = font ? font->getAscent() - font->getDescent() : 0.0f;
    }
    setContentSize(width, height);
    // Recording the item makes the result non-empty. The list's policy would otherwise take the
    // item as not placed and stop there.
    result.setProperty(static_cast<SymbolID>(getId()), 1);
}

// Centred or right-aligned text starts away from the item's left edge, and a text marker has to
// follow it; an image marker is left where it is.
void ListItem::alignMarker()
{
    const SymbolID alignment = getSymbolProperty(quorsdk::kSym_text_alignment, quorsdk::kSym_justify);
    if (alignment != quorsdk::kSym_center && alignment != quorsdk::kSym_right) return;
    const float left = resolveOffsetX();
    float start = getBorderBoxWidth() + left;
    // Index 0 is the marker, added before the text. The search starts from the item's right edge,
    // so that is the limit: an item at 100 whose leftmost line is at 160 shifts the marker by 60.
    for (size_t i = 1; i < m_children.size(); ++i) start = std::min(start, m_children[i]->resolveOffsetX());
    if (m_textMarker && !m_imageMarker) m_textMarker->shrinkBy(start - left, 0);
}

// The distance down to the baseline of the first flow child, or 0 when there is none. Content
// without a line uses its bottom edge instead.
float ListItem::getFirstBaseline()
{
    Container *first = getFirstFlowChild();
    if (!first) return 0;
    if (first->getKind() == kLineKind)
        return first->getMarginBoxTop() + first->getContentHeight() - static_cast<const TextLine *>(first)->descent;
    Container *leaf = first;
    while (!leaf->getChildren().empty()) leaf = leaf->getChildren().front();
    if (leaf == first) return first->getMarginBoxTop() + first->getContentHeight();
    // The margins and paddings above the leaf, up to the item; the line nearest the item on
    // that path is the reference.
    float above = 0;
    Container *reference = leaf;
    for (Container *at = leaf->getParent(); at && at != this; at = at->getParent()) {
        above += at->resolveMarginTop() + at->resolvePaddingTop();
        // Overwritten on the way up, so the outermost line wins.
        if (at->getKind() == kLineKind) reference = at;
    }
    // A leaf 12 high with its top at 0, in a box with a top margin of 4 and padding of 2, gives
    // 18.
    float baseline = reference->getMarginBoxTop() + reference->getContentHeight() + above;
    if (reference->getKind() == kLineKind) baseline -= static_cast<const TextLine *>(reference)->descent;
    return baseline;
}

}  // namespace quor
