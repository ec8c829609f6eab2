// The layout pass of a text content: items of the section's flow laid out one after another
// (paragraphs by the paragraph engine, other structures as blocks), then the content sized
// to what it holds.
#include <algorithm>
#include <cmath>

#include "PropertyList.h"
#include "graphics/AbstractGraphics.h"
#include "render/container/FixedLayout.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "services/Services.h"

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace quor {

namespace {

SymbolID symbolOf(const quorsdk::__PropertyList *list, SymbolID id, SymbolID defaultValue)
{
    if (!list) return defaultValue;
    const PropertyValue value = list->getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : defaultValue;
}

// The item's break_before and break_after (auto when unset). A list without a parent to
// inherit from is asked only for the entries it holds.
void readBreaks(const quorsdk::__PropertyList *own, SymbolID &before, SymbolID &after)
{
    before = after = quorsdk::kSym_auto;
    if (!own) return;
    if (own->parent || own->properties.contains(quorsdk::kSym_break_before))
        before = symbolOf(own, quorsdk::kSym_break_before, quorsdk::kSym_auto);
    if (own->parent || own->properties.contains(quorsdk::kSym_break_after))
        after = symbolOf(own, quorsdk::kSym_break_after, quorsdk::kSym_auto);
}

bool isPositionedOutOfFlow(Container *child)
{
    // A child without properties of its own (the engine's lines) has the default position.
    return child->getRenderProperties() &&
           child->getSymbolProperty(quorsdk::kSym_position, quorsdk::kSym_default) == quorsdk::kSym_fixed;
}

}  // namespace

float TextContent::getContentWidth() const
{
    const __ColumnGrid &active = m_flowState.getActiveGrid();
    const __ColumnGrid &grid = active.columns ? active : m_flowState.getCurrentGrid();
    if (!grid.columns) return m_contentWidth;
    return static_cast<float>(static_cast<double>(grid.columns) * (static_cast<double>(grid.columnWidth()) + grid.gap) -
                              grid.gap);
}

bool TextContent::layoutParagraph(__RenderParagraph &paragraph)
{
    FontServices *fonts = services().fonts;
    return fonts && fonts->layoutParagraph(paragraph, *this);
}

void TextContent::drawBorder(__AbstractCanvas *canvas, const Rectangle &box)
{
    Container::drawBorder(canvas, box);
    if (!canvas || m_flowState.getRules().empty()) return;
    const float left = resolvePaddingLeft(), top = resolvePaddingTop();
    canvas->translate(left, top);
    m_flowState.drawRules(*canvas);
    canvas->translate(-left, -top);
}

bool TextContent::isPlainBox() const { return Container::isPlainBox() && m_flowState.rulesAreSolid(); }

RenderPropertyListPtr TextContent::beginFlowItem(const StructurePtr &structure, __LineSlot &slot, bool wanted)
{
    // The structure holds its list for the whole call.
    quorsdk::__PropertyList *own = structure->getPropertyList().get();
    // The item's properties under the content's, so that inherited values resolve (only
    // made when asked for, or when the item has none of its own).
    RenderPropertyListPtr properties;
    if (wanted || !own) {
        properties = __RenderPropertyList::create(nullptr);
        if (own) properties->mergeProperties(own);
        properties->setParent(m_renderProperties);
    }
    if (own) {
        // The structure's own list, under the content's for as long as the flow state reads
        // it; an item that brings no grid leaves the flow state as it is.
        if (m_flowState.readsItemParent(*own)) {
            quorsdk::SharedPtr<quorsdk::__PropertyList> parent = std::move(own->parent);
            own->parent = m_renderProperties ? m_renderProperties->getPropertyList()
                                             : quorsdk::SharedPtr<quorsdk::__PropertyList>();
            m_flowState.beginItem(*own, &slot);
            own->parent = std::move(parent);
        }
    } else {
        m_flowState.beginItem(*properties->getPropertyList(), &slot);
    }
    return properties;
}

void TextContent::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                           const std::shared_ptr<__ContentFlowIterator> &flow)
{
    if (beginLayout(state, flow)) {
        layoutFlow(flow);
        if (!m_result.hasFlag(LayoutResult::kAborted)) {
            finishLayout(flow);
            // A caption, list item or marker that the paragraph under way does not wait for
            // is walked from now on.
            if (!isPlainTextContent() && !holdsImageOrTable() && !(state && takePendingContent(*state, *this)))
                m_hasContent = true;
        }
    }
    m_passFlow.reset();
    m_passState.reset();
    m_blockFlow.reset();
    out = m_result;
}

bool TextContent::beginLayout(const std::shared_ptr<__LayoutState> &state,
                              const std::shared_ptr<__ContentFlowIterator> &flow)
{
    m_result.clear();
    if (!flow) return false;
    if (isLayoutAborted(flow)) {
        m_result.setFlag(LayoutResult::kAborted, true);
        return false;
    }
    m_passFlow = flow;
    m_passState = state;
    m_flowKey = flow->getFlowKey();
    float width = m_contentWidth;
    collectExclusions(width);
    if (!(width > 0)) return false;
    m_flowState.resetForPass(m_renderProperties, width);
    m_fitText = getSymbolProperty(quorsdk::kSym_fit_text, quorsdk::kSym_auto) != quorsdk::kSym_auto;
    while (std::unique_ptr<PendingFloat> pending = takePendingFloat()) {
        m_flowState.beginItem(*pending->getProperties().getPropertyList(), nullptr);
        if (!placePendingFloat(pending)) break;
    }
    return true;
}

bool TextContent::layoutText(const std::shared_ptr<__ContentFlowIterator> &flow, __RenderParagraph &paragraph)
{
    float width = m_contentWidth;
    collectExclusions(width);
    if (!(width > 0)) return false;
    m_flowState.resetForPassFixed(m_renderProperties, width);
    m_fitText = getSymbolProperty(quorsdk::kSym_fit_text, quorsdk::kSym_auto) != quorsdk::kSym_auto;
    m_result.clear();
    m_charactersLaidOut = 0;
    m_passFlow = flow;
    m_pendingSlot = emptyLineSlot();
    // The paragraph is the pass's one item: its structure's, else the content's own properties.
    if (paragraph.getStructure())
        beginFlowItem(paragraph.getStructure(), m_pendingSlot, false);
    else if (m_renderProperties && m_renderProperties->getPropertyList())
        m_flowState.beginItem(*m_renderProperties->getPropertyList(), &m_pendingSlot);
    const bool stop = layoutParagraph(paragraph);
    finishLayout(flow);
    m_passFlow.reset();
    return stop;
}

void TextContent::layoutFlow(const std::shared_ptr<__ContentFlowIterator> &flow)
{
    m_charactersLaidOut = 0;
    m_pendingSlot = emptyLineSlot();
    const uint32_t id = getId();
    const bool empty = !flow || flow->isAtEnd();
    if (empty && id) m_result.setProperty(static_cast<SymbolID>(id), 1);

    typedef EdgeLengths E;
    auto foldTop = [&](EdgeLengths &group, float amount) {
        m_offsets.setPlain(E::kTop, m_offsets.valueOr0(E::kTop) - amount);
        m_contentHeight += amount;
        m_containingHeight += amount;
        group.setPlain(E::kTop, 0);
    };
    if (!empty && !flow->isAtStart()) {
        // A block continued from an earlier page starts flush at the top.
        addEdgeBits(kEdgeTop);
        foldTop(m_margin, resolveMarginTop());
        if (!getProperty(quorsdk::kSym_draw_spanning_borders, PropertyValue::makeFalse()).isTrue())
            foldTop(m_padding, resolvePaddingTop());
    }
    const float bottomMargin = resolveMarginBottom();
    m_contentHeight += bottomMargin;
    m_containingHeight += bottomMargin;
    m_margin.setPlain(E::kBottom, 0);

    bool stopped = false, textSeen = false, blockSeen = false;
    // The owner is held for the pass; its abort flag is read before every item.
    const std::shared_ptr<LayoutFlowOwner> owner = empty ? nullptr : flow->getOwner();
    while (!empty) {
        if (flow->isAtEnd()) break;
        if (owner && owner->isLayoutAborted()) {
            m_result.setFlag(LayoutResult::kAborted, true);
            return;
        }
        quorsdk::IStructure *current = flow->peekCurrentStructure().get();
        if (current && current->getType() == quorsdk::kSym_text) {
            // The paragraph marks the item's structure and holds it for the pass.
            std::shared_ptr<__RenderParagraph> paragraph = flow->currentParagraph(owner.get());
            if (paragraph) {
                const StructurePtr &structure = paragraph->getStructure();
                SymbolID breakBefore, breakAfter;
                readBreaks(structure->getPropertyList().get(), breakBefore, breakAfter);
                // A paragraph that must start a page ends the pass unless it is the pass's first.
                if (breakBefore == quorsdk::kSym_always &&
                    (m_charactersLaidOut > 0 || !m_result.isEmpty())) {
                    m_result.setFlag(LayoutResult::kForcedBreak, true);
                    stopped = true;
                    break;
                }
                beginFlowItem(structure, m_pendingSlot, false);
                removeDuplicateEdges(*paragraph);
                const int32_t passed = flow->getItemsPassed();
                const bool stop = layoutParagraph(*paragraph);
                m_hasContent = true;
                if (stop) {
                    stopped = true;
                    break;
                }
                // An engine that neither stopped nor moved on leaves the paragraph behind.
                if (!flow->isAtEnd() && flow->getItemsPassed() == passed) flow->next();
                textSeen = true;
                if (breakAfter == quorsdk::kSym_always && !flow->isAtEnd()) {
                    m_result.setFlag(LayoutResult::kForcedBreak, true);
                    stopped = true;
                    break;
                }
                continue;
            }
        }
        bool stop = false;
        LayoutResult item = layoutItem(flow, m_pendingSlot, stop);
        if (item.hasFlag(LayoutResult::kNothingPlaced)) {
            stopped = true;
            break;
        }
        const bool oneColumn = m_flowState.getColumns().size() == 1;
        if (oneColumn && (item.hasFlag(LayoutResult::kForcedBreak) ||
                          (item.hasFlag(LayoutResult::kIncomplete) && !item.isEmpty())))
            stop = true;
        m_result.merge(item);
        if (!item.isEmpty() && id) m_result.setProperty(static_cast<SymbolID>(id), 1);
        if (item.hasFlag(LayoutResult::kTextMarker)) {
            textSeen = true;
            if (!flow->isAtEnd() && !flow->getCurrentStructure()) flow->next();
        } else {
            blockSeen = true;
            m_hasContent = true;
        }
        if (stop) {
            stopped = true;
            break;
        }
    }

    if ((empty || flow->isAtEnd()) && !stopped) {
        double room = m_contentHeight;
        if (m_pendingSlot.width != 0)
            room -= m_pendingSlot.height < 0 ? m_pendingSlot.y
                                             : static_cast<double>(m_pendingSlot.y) + m_pendingSlot.height;
        m_margin.setPlain(E::kBottom, static_cast<float>(std::min<double>(bottomMargin, room)));
    }
    if (!m_hasContent && holdsImageOrTable()) m_hasContent = true;
    applyTextAnchors();
    if (m_charactersLaidOut > 0 && id) m_result.setProperty(static_cast<SymbolID>(id), 1);
    if (textSeen && !blockSeen) m_result.setFlag(LayoutResult::kTextMarker, true);
}

LayoutResult TextContent::layoutItem(const std::shared_ptr<__ContentFlowIterator> &flow, __LineSlot &slot,
                                     bool &stop)
{
    LayoutResult result;
    StructurePtr structure = flow ? flow->getCurrentStructure() : StructurePtr();
    if (!structure) {
        result.setFlag(LayoutResult::kTextMarker, true);
        return result;
    }
    if (structure->getType() == quorsdk::kSym_text) result.setFlag(LayoutResult::kTextMarker, true);

    slot.extraTop = 0;
    quorsdk::SharedPtr<quorsdk::__PropertyList> own = structure->getPropertyList();
    // A block reads its box from its own container's list (the structure's entries under the
    // content's list): a merged list is only made for a structure without entries of its own.
    RenderPropertyListPtr properties = beginFlowItem(structure, slot, false);

    const SymbolID position = symbolOf(own.get(), quorsdk::kSym_position, quorsdk::kSym_default);
    const SymbolID breakBefore = symbolOf(own.get(), quorsdk::kSym_break_before, quorsdk::kSym_auto);
    const SymbolID breakAfter = symbolOf(own.get(), quorsdk::kSym_break_after, quorsdk::kSym_auto);

    if (breakBefore == quorsdk::kSym_always && (m_charactersLaidOut > 0 || !m_result.isEmpty())) {
        stop = true;
        return LayoutResult();
    }

    if (position == quorsdk::kSym_fixed || position == quorsdk::kSym_viewport) {
        std::unique_ptr<Container> placed;
        LayoutResult child;
        layoutPositionedChild(child, this, flow, m_contentWidth, m_contentHeight, m_passState, placed);
        result.merge(child);
        if (placed) {
            ++m_childCounter;
            addChild(placed.release());
        }
    } else {
        const PropertyValue floatValue = own ? own->getProperty(quorsdk::kSym_float) : PropertyValue();
        const int32_t floats = floatValue.isNumeric() ? floatValue.getInt() : 0;
        std::unique_ptr<Container> block =
            layoutBlock(result, properties, true, stop, getContentWidth(), nullptr, m_passState, structure, flow);
        if (!block) {
            result.setFlag(LayoutResult::kNothingPlaced, true);
        } else if (stop || result.isEmpty()) {
            block.reset();
            result.setFlag(LayoutResult::kNothingPlaced, true);
        } else {
            if (!m_blockFlow || m_blockFlow->isAtEnd()) flow->next();
            ++m_childCounter;
            Container *box = block.release();
            m_flowState.addBox(box, floats, &m_knockoutRegions, m_childCounter);
            std::shared_ptr<LayoutPolicy> policy = box->getLayoutPolicy();
            if (policy && policy->acceptsMainOverflow()) stop = true;
        }
    }
    if (breakAfter == quorsdk::kSym_always) stop = true;
    slot.foundWord = 0;
    return result;
}

void TextContent::finishLayout(const std::shared_ptr<__ContentFlowIterator> &flow)
{
    const size_t childrenBefore = m_children.size();
    float used;
    if (!flow || (flow->isAtEnd() && m_occupiedBoxes.empty())) {
        used = m_flowState.finishPassBalanced();
    } else {
        used = m_flowState.finishPass();
        addEdgeBits(kEdgeBottom);
        m_result.setFlag(LayoutResult::kIncomplete, true);
        const quorsdk::__PropertyList *own = m_renderProperties ? m_renderProperties->getPropertyList().get() : nullptr;
        if (!quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_story_name, own)) flow->saveToOwner(false);
    }
    if (!m_height.isUnset()) used = m_contentHeight;

    const bool fitWidth =
        getProperty(quorsdk::kSym_fit_width, PropertyValue::makeFalse()).isTrue() && m_width.isUnset();
    // As the pass read it when it began.
    const bool fitText = m_fitText;
    // The widest child matters only to fitting.
    double widest = 0;
    if (fitWidth || fitText) {
        for (Container *child : m_children) {
            if (isPositionedOutOfFlow(child)) continue;
            const double right = static_cast<double>(child->resolveOffsetX()) + child->getOuterWidth() +
                                 child->resolveMarginLeft() + child->resolveMarginRight();
            widest = std::max(widest, right);
        }
    }
    const double contentWidth = m_contentWidth, contentHeight = m_contentHeight;
    double width = contentWidth;
    if (fitWidth) width = std::min(widest, contentWidth);
    setContentSize(static_cast<float>(width), static_cast<float>(std::min<double>(contentHeight, used)));

    // A child without a property list is neither out of flow nor aligned: the last ones the
    // pass appended that have none are not visited.
    size_t aligned = m_children.size();
    if (!(m_flags & kReverseChildren) && aligned >= childrenBefore)
        aligned -= std::min(m_flowState.getPlainHandedOver(), aligned - childrenBefore);
    for (size_t i = 0; i < aligned; ++i) {
        Container *child = m_children[i];
        if (!isPositionedOutOfFlow(child)) child->applyTextAlignment(m_knockoutRegions, quorsdk::kSym_null);
    }

    if (fitText) {
        double scale = 1.0;
        if (widest > 0) scale = std::min(scale, contentWidth / widest);
        if (used > 0) scale = std::min(scale, contentHeight / used);
        if (scale < 1.0 && std::isfinite(scale)) {
            const float s = static_cast<float>(scale);
            const float *m = getMatrixPointer();
            const bool same = m_ownTransform != OwnTransform::sharedIdentity() && m[0] == s && m[1] == 0 &&
                              m[2] == 0 && m[3] == s && m_ownTransform->originX == 0 && m_ownTransform->originY == 0;
            if (!same) {
                setOwnMatrix(s, 0, 0, s);
                OwnTransform *transform = getOwnTransform();
                transform->originX = 0;
                transform->originY = 0;
            }
        }
    }
}

int32_t TextContent::applyKeepLines(const TextLine &line)
{
    // A copy: taking the lines back deletes the line.
    const std::shared_ptr<__RenderParagraph> paragraph = line.paragraph;
    if (!paragraph) return 0;
    const int32_t characters = line.lastCharIndex - line.firstCharIndex + 1;
    const int32_t count = countKeepLines(paragraph->getKeepWord(), line.lineIndex, line.lastCharIndex, characters,
                                         paragraph->getCharacterCount());
    return count > 0 ? takeBackLines(count, paragraph) : 0;
}

int32_t TextContent::applyKeepWithNext(const TextLine &line, const __RenderParagraph &next)
{
    // A copy: taking the lines back deletes the line.
    const std::shared_ptr<__RenderParagraph> paragraph = line.paragraph;
    if (!paragraph) return 0;
    const int32_t count = countKeepWithNext(paragraph->getKeepWord(), next.getKeepWord(), line.lineIndex);
    return count > 0 ? takeBackLines(count, paragraph) : 0;
}

int32_t TextContent::takeBackLines(int32_t count, std::shared_ptr<__RenderParagraph> paragraph)
{
    if (!paragraph) return 0;
    // A content that holds nothing but the paragraph's lines keeps them: taken back whole,
    // they would be taken back again on every page.
    size_t lines = 0;
    bool others = !m_children.empty();
    const TextLine *first = nullptr;
    for (const __FlowColumn &column : m_flowState.getColumns()) {
        if (column.lines && !column.lines->empty()) {
            if (!first) first = static_cast<const TextLine *>(column.lines->front().container);
            lines += column.lines->size();
        }
        others = others || (column.boxes && !column.boxes->empty()) ||
                 (column.footnotes && !column.footnotes->empty());
    }
    if (!others && first && first->paragraph == paragraph && static_cast<size_t>(std::max(count, 0)) >= lines)
        return 0;
    const int32_t removed = m_flowState.removeTrailingLines(count, paragraph.get());
    if (removed <= 0) return 0;
    m_charactersLaidOut -= removed;
    // The paragraph's progress already stands where its lines were taken back; the flow
    // goes back to the paragraph's item when it has moved past it.
    if (m_passFlow && m_passFlow->stepBackTo(paragraph->getStructure())) m_passFlow->setPosition(0, paragraph);
    return removed;
}

void TextContent::applyTextAnchors()
{
    // Without either anchor (most contents) nothing moves.
    if (answersDefaultFor(quorsdk::kSym_text_vert_anchor) && answersDefaultFor(quorsdk::kSym_text_hori_anchor)) return;
    const PropertyValue vertical = getProperty(quorsdk::kSym_text_vert_anchor, PropertyValue());
    const PropertyValue horizontal = getProperty(quorsdk::kSym_text_hori_anchor, PropertyValue());
    if (!vertical.isSymbol() && !horizontal.isSymbol()) return;
    const std::vector<__FlowColumn> &columns = m_flowState.getColumns();
    if (columns.empty() || !columns.front().lines || columns.front().lines->empty()) return;
    const TextLine *line = static_cast<const TextLine *>(columns.front().lines->front().container);
    if (!line) return;

    float up = 0, left = 0;
    if (vertical.isSymbol()) {
        if (vertical.getPayload() == quorsdk::kSym_text_baseline) up = line->height - line->descent;
        if (vertical.getPayload() == quorsdk::kSym_text_bottom) up = line->height;
    }
    if (horizontal.isSymbol()) {
        if (horizontal.getPayload() == quorsdk::kSym_text_middle) left = line->getContentWidth() / 2;
        if (horizontal.getPayload() == quorsdk::kSym_text_end) left = line->getContentWidth();
    }
    if (up != 0) {
        m_offsets.setPlain(EdgeLengths::kTop, m_offsets.valueOr0(EdgeLengths::kTop) - up);
        getOwnTransform()->originY += up;
    }
    if (left != 0) {
        m_offsets.setPlain(EdgeLengths::kLeft, m_offsets.valueOr0(EdgeLengths::kLeft) - left);
        getOwnTransform()->originX += left;
    }
}

}  // namespace quor
