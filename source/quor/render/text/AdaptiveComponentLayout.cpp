/*
 * Places a component beside a paragraph's text for each anchor decoration met while its lines are
 * laid out. The constructor decides whether this applies, and processLine then handles one line at
 * a time, first retrying the oldest waiting component and then looking for new anchors.
 * placeComponent tests a position against the content's height and the component placed before.
 * The outcome goes into the queue obtained from the paginator: placed, pending, or marked
 * incomplete when there is no room. Placed containers become children of the content.
 */
#include "render/text/AdaptiveComponentLayout.h"

#include "IDigitalBook.h"
#include "PropertyValue.h"
#include "interface/Document.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/ReflowableComponent.h"

namespace quor {

using quorsdk::PropertyValue;

namespace {

// Content without a page counts as kModeOff, which keeps the layout disabled.
int32_t pageModeOf(const TextContent *content)
{
    const RenderDocPage *page = content ? content->getPage() : nullptr;
    return page ? static_cast<int32_t>(page->getLayoutMode()) : AdaptiveComponentQueue::kModeOff;
}

}  // namespace

AdaptiveComponentLayout::AdaptiveComponentLayout(TextContent *content,
                                                 const std::shared_ptr<__RenderParagraph> &paragraph,
                                                 const std::shared_ptr<__LayoutState> &state)
    : m_paragraph(paragraph), m_content(content)
{
    std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
    // Kept even if the checks below disable the layout, because placePending works with the queue
    // alone. The paginator comes from the state passed in, while settings and book come from the
    // paragraph's own state.
    if (paginator) m_queue = paginator->getComponentQueue();
    const __LayoutState *own = m_paragraph ? m_paragraph->getLayoutState().get() : nullptr;
    const Settings *settings = own ? own->getSettings().get() : nullptr;
    const DecorationCollection *decorations = m_paragraph ? m_paragraph->getDecorations().get() : nullptr;
    m_enabled = m_queue && m_content && settings && settings->getAdaptiveLayout() && decorations &&
                !decorations->empty() && pageModeOf(m_content) != AdaptiveComponentQueue::kModeOff;
    if (!m_enabled) return;
    quorsdk::IDigitalBook *book = own->getBook().get();
    // A missing book, or success without a converter, is turned into error 1. After this an
    // enabled layout can rely on m_converter, which indexOf uses unchecked.
    int code = book ? book->getBookPositionInfo(m_converter) : 1;
    if (code == 0 && !m_converter) code = 1;
    throwOnError("render\\text\\AdaptiveComponentLayout:53", code);
}

// Turns a position into a number that can be compared by order. Call it only while enabled, since
// the converter is not obtained otherwise.
int32_t AdaptiveComponentLayout::indexOf(const quorsdk::Position &position, const char *location) const
{
    uint32_t index = 0;
    throwOnError(location, m_converter->getPositionIdFromPosition(position, index));
    return static_cast<int32_t>(index);
}

// The content takes ownership of the container first, then the item joins the placed list, where
// placeComponent reads it as the previous component.
void AdaptiveComponentLayout::adopt(AdaptiveComponentItem &item)
{
    m_content->registerChild(item.releaseContainer().release());
    m_queue->placed().push_back(item);
}

int32_t AdaptiveComponentLayout::processLine(TextLine &line, LayoutResult &positions)
{
    // Runs before the enabled check and before new anchors, so components already waiting get the
    // line first.
    int32_t code = placePending(line, positions);
    if (!m_enabled) return code;
    quorsdk::Position first, last;
    line.getFirstPosition(first);
    line.getLastPosition(last);
    const __LayoutState *state = m_paragraph->getLayoutState().get();
    IDocument *document = state ? state->getDocument() : nullptr;
    if (!document) return code;
    DecorationCollection decorations(*document, first, last);
    for (const ContentDecorationEntry &decoration : decorations) {
        if (decoration.type != kAnchorDecorationType) continue;
        const int32_t from = indexOf(first, "render\\text\\AdaptiveComponentLayout:81");
        const int32_t to = indexOf(last, "render\\text\\AdaptiveComponentLayout:82");
        const int32_t anchor = indexOf(decoration.start, "render\\text\\AdaptiveComponentLayout:83");
        // The test of the line's range, both ends included, comes before the insert, so an anchor
        // outside the line is not marked as seen. With a line from 100 to 140, anchor 120 passes
        // once; a second time the insert fails and no second component is made.
        if (anchor < from || anchor > to || !m_seenAnchors.insert(anchor).second) continue;
        AdaptiveComponentItem item(decoration.start);
        const int32_t placed = placeComponent(item, line, positions);
        if (placed == kPlaced)
            adopt(item);
        else if (placed == kPending)
            m_queue->pending().push_back(item);
        else if (placed == kDoesNotFit)
            m_queue->markIncomplete();
        // The codes are combined as bits, so the result can report several outcomes for one line.
        code |= placed;
    }
    return code;
}

// Tries only the front item, so waiting components keep their order and at most one is placed per
// line. An item that still does not fit stays in the queue.
int32_t AdaptiveComponentLayout::placePending(TextLine &line, LayoutResult &positions)
{
    if (!m_queue || m_queue->pending().empty()) return kNothing;
    AdaptiveComponentItem &item = m_queue->pending().front();
    const int32_t code = placeComponent(item, line, positions);
    if (code == kPlaced) {
        // item refers to the front of the queue, so it must be adopted before popFront removes it.
        adopt(item);
        m_queue->popFront();
    }
    return code;
}

int32_t AdaptiveComponentLayout::placeComponent(AdaptiveComponentItem &item, TextLine &line, LayoutResult &positions)
{
    if (!m_content || !m_queue) return kDoesNotFit;
    const float h = line.getContentHeight();
    // An item that already has a container keeps it, along with the spacing of the line it was
    // first tried on.
    if (!item.getContainer()) {
        std::unique_ptr<Container> made = createComponentContainer(positions, h);
        if (!made) return kDoesNotFit;
        item.setContainer(std::move(made));
        item.setSpacing(2.0f * h);
    }
    Container &container = *item.getContainer();
    const std::vector<AdaptiveComponentItem> &placed = m_queue->placed();
    // Components alternate between the left and right edges. In content 600 wide a container of
    // 240 goes to x 0, the next to 360.
    const float x = placed.size() % 2 == 0 ? 0.0f : m_content->getBorderBoxWidth() - container.getMarginBoxWidth();
    const float y = line.offsets().isSet(EdgeLengths::kTop) ? line.resolveOffsetY() : 0.0f;
    container.setOffsets(x, y);
    const double bottom = static_cast<double>(container.resolveOffsetY()) + container.resolveMarginBottom() +
                          container.getBorderBoxHeight();
    // The bottom margin counts, so a container may end exactly at the content's lower edge but not
    // beyond it.
    if (bottom > m_content->getBorderBoxHeight()) return kDoesNotFit;
    if (placed.empty()) return kPlaced;
    const AdaptiveComponentItem &previous = placed.back();
    const Container *before = previous.getContainer();
    if (!before) return kPlaced;
    const double reserved = static_cast<double>(before->getMarginBoxHeight()) + previous.getSpacing();
    const double top = before->getMarginBoxTop();
    // The previous component blocks its height plus its spacing; a negative sum counts as none.
    // With top 100, height 78 and spacing 40 the reach is 218: a line at 218 still waits, one at
    // 219 is free.
    const double reach = reserved >= 0 ? top + reserved : top;
    return reach >= y ? kPending : kPlaced;
}

std::unique_ptr<Container> AdaptiveComponentLayout::createComponentContainer(LayoutResult &positions, float lineHeight)
{
    if (!m_content || !m_paragraph) return nullptr;
    // 40 % of the width the columns span (the content's width is theirs once it has columns).
    const float width =
        pageModeOf(m_content) == AdaptiveComponentQueue::kModeAdaptive ? m_content->getContentWidth() * 0.4f : 0.0f;
    const std::shared_ptr<__LayoutState> &state = m_paragraph->getLayoutState();
    RenderPropertyListPtr properties = __RenderPropertyList::create(state ? state->getBook().get() : nullptr);
    if (!properties) return nullptr;
    // Minimum and maximum are both set to this, which fixes the height: a line of 20 gives 78.
    const float height = static_cast<float>(static_cast<double>(lineHeight) * static_cast<double>(3.9f));
    properties->setProperty(quorsdk::kSym_margin_left, PropertyValue::setNumber(10.0f, quorsdk::kUnitNone));
    properties->setProperty(quorsdk::kSym_margin_right, PropertyValue::setNumber(10.0f, quorsdk::kUnitNone));
    properties->setProperty(quorsdk::kSym_min_height, PropertyValue::setNumber(height, quorsdk::kUnitNone));
    properties->setProperty(quorsdk::kSym_max_height, PropertyValue::setNumber(height, quorsdk::kUnitNone));
    std::shared_ptr<__AdaptiveLayoutState> paginator = state ? state->getPaginator() : nullptr;
    std::shared_ptr<__ReflowableComponent> component =
        makeComponent(paginator ? paginator->getSection() : nullptr, properties);
    if (!component) return nullptr;
    Rectangle space = m_content->getLayoutContext();
    space.width = width;
    // The base layout builds the container when there is none and clears the positions first.
    const int code = component->layout(space, positions);
    // Any other code drops the component together with what it built, and placeComponent reports
    // that it does not fit.
    if (code != 3 && code != 4) return nullptr;
    return component->takeContainer();
}

// section is null when the paragraph's state has no paginator.
std::shared_ptr<__ReflowableComponent> AdaptiveComponentLayout::makeComponent(
    const std::shared_ptr<__RenderDocSection> &section, const RenderPropertyListPtr &properties)
{
    return std::make_shared<__ReflowablePluginComponent>(section, m_content, properties);
}

}  // namespace quor
