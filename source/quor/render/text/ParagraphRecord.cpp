// Line production of a paragraph record: its formatting resolved from its style, its style
// spans and inline objects collected from its structure's style events, its lines produced
// one at a time with the inline objects they hold, and its positions.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Paragraph.h"
#include "PropertyList.h"
#include "UlxSymbols.h"
#include "interface/Document.h"
#include "render/annotations/DecorationCollection.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/font/Font.h"
#include "render/structure/AdaptiveLayoutState.h"

namespace quor {

namespace {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

int32_t intOf(const PropertyValue &value) { return value.isNumeric() ? value.getInt() : 0; }

float lengthOf(__RenderPropertyList &style, SymbolID id, float reference)
{
    const PropertyValue value = style.getProperty(id, PropertyValue::setInteger(0, quorsdk::kUnitNone));
    return resolveLengthValue(value, LengthReference(&style, reference));
}

SymbolID symbolOf(const __RenderPropertyList &style, SymbolID id, SymbolID fallback)
{
    const PropertyValue value = style.getProperty(id);
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : fallback;
}

// A view size as a whole number: from the state's list, else the container's.
int32_t viewSizeOf(const __LayoutState *state, Container *container, SymbolID id)
{
    const __RenderPropertyList *list = state ? state->getPropertyList().get() : nullptr;
    if (!list && container) list = container->getRenderProperties().get();
    if (!list) return 0;
    const PropertyValue value = list->getProperty(id);
    if (!value.isNumeric()) return 0;
    const float size = value.getFloat();
    return std::isfinite(size) ? static_cast<int32_t>(size) : 0;
}

const std::string *familyOf(__RenderPropertyList &style)
{
    const FontInstance *instance = style.getFontInstance();
    const Font *face = instance ? instance->getFont() : nullptr;
    return face ? &face->familyName : nullptr;
}

// The paragraph is set in the view's font: always, unless the view's own list names both a
// family and a size; then only in that family at no less than four fifths of that size.
bool usesViewFont(__RenderPropertyList &style, const __LayoutState *state)
{
    __RenderPropertyList *view = state ? state->getPropertyList().get() : nullptr;
    const quorsdk::__PropertyList *own = view ? view->getPropertyList().get() : nullptr;
    if (!own || !quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_font_family, own) ||
        !quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_font_size, own))
        return true;
    const std::string *family = familyOf(style);
    const std::string *viewFamily = familyOf(*view);
    if (!family || !viewFamily || *family != *viewFamily) return false;
    const float viewSize = view->getFontSize();
    return viewSize > 0 && (viewSize - style.getFontSize()) / viewSize < 0.2f;
}

// The character index of an event's offset (a plain word), 0 otherwise.
int64_t offsetOf(const quorsdk::PositionValue &value)
{
    return value.tagged.tag == quorsdk::TaggedValue::kOneWord ? static_cast<int64_t>(value.tagged.first) : 0;
}

// Appends the characters of the range; a bad sequence gives U+FFFD.
void appendDecoded(const quorsdk::SharedUnicodeBuf &range, std::u32string &out)
{
    const unsigned char *bytes = range.data();
    if (!bytes || range.getLength() <= 0) return;
    const quorsdk::SharedUnicodeBuf::Decoder decode = quorsdk::SharedUnicodeBuf::decoderFor(range.getEncoding());
    if (!decode) return;
    const uint32_t end = static_cast<uint32_t>(range.getLength());
    for (uint32_t at = 0; at < end;) {
        uint32_t code = 0;
        const uint32_t next = decode(bytes, at, end, code);
        out.push_back(code > 0x10FFFF ? U'\uFFFD' : static_cast<char32_t>(code));
        // A decoder that does not move on ends the range.
        if (next <= at) break;
        at = next;
    }
}

// The text of the structure's paragraph elements, an embedded element as U+FFFC.
std::u32string textOfStructure(quorsdk::IStructure &structure)
{
    std::u32string out;
    for (const quorsdk::SharedPtr<quorsdk::ParagraphElement> &element : structure.getParagraphElements()) {
        if (!element) continue;
        switch (element->getKind()) {
        case quorsdk::ParagraphElement::kText:
            appendDecoded(static_cast<const quorsdk::TextElement &>(*element).getText(), out);
            break;
        case quorsdk::ParagraphElement::kTextBlock: {
            quorsdk::SharedUnicodeBuf text;
            static_cast<const quorsdk::TextBlockElement &>(*element).getText(text);
            appendDecoded(text, out);
            break;
        }
        case quorsdk::ParagraphElement::kEmbedded: out.push_back(kObjectReplacement); break;
        default: break;
        }
    }
    return out;
}

}  // namespace

__RenderParagraph::__RenderParagraph(const TextNodePtr &node, const RenderPropertyListPtr &style)
    : m_properties(style), m_privateProperties(false)
{
    m_layout.setRecord(this);
    setTextNode(node);
    m_decorations = createDecorations();
}

void __RenderParagraph::setTextNode(const TextNodePtr &node)
{
    m_textNode = node;
    m_formatting.baseOffset = node ? std::max(0, node->start) : 0;
    m_source.text.clear();
    m_layout.runs().clear();
    m_layoutSetUp = false;
    // A new text starts from its first character.
    m_progress = Progress();
    m_progressStarted = false;
    // They covered the old node's positions.
    m_decorations.reset();
}

void __RenderParagraph::resolveFormatting(Container *container, int32_t start)
{
    __ParagraphFormatting &f = m_formatting;
    if (!m_properties) return;
    __RenderPropertyList &style = *m_properties;
    const float W = container ? container->getContentWidth() : 0.0f;
    const float H = container ? container->getContentHeight() : 0.0f;
    const float m = container && container->getPage() && m_state ? m_state->getViewportScale() : 1.0f;

    // Drop capital: none when continued, two lines at most on narrow viewports and none on
    // very narrow ones; a paragraph without a layout state counts as full size.
    f.dropcapLines = start == 0 ? intOf(style.getProperty(quorsdk::kSym_dropcap_lines)) : 0;
    f.dropcapChars = intOf(style.getProperty(quorsdk::kSym_dropcap_chars));
    const float d = m_state ? m_state->getViewportScale() : 1.0f;
    if (f.dropcapLines != 0 && d < 1) {
        if (d < 0.5f)
            f.dropcapLines = f.dropcapChars = 0;
        else if (f.dropcapLines >= 3)
            f.dropcapLines = d < 0.89f ? 2 : 3;
    }

    f.alignment = symbolOf(style, quorsdk::kSym_text_alignment, quorsdk::kSym_justify);
    f.alignmentLast = f.alignment == quorsdk::kSym_justify
                          ? symbolOf(style, quorsdk::kSym_text_alignment_last, quorsdk::kSym_left)
                          : f.alignment;

    f.leftInset = lengthOf(style, quorsdk::kSym_left_indent, W) * m;
    f.rightInset = lengthOf(style, quorsdk::kSym_right_indent, W) * m;
    f.textIndent = lengthOf(style, quorsdk::kSym_text_indent, W);
    if (!(container && container->getKind() == 7)) f.textIndent *= m;
    f.spaceBefore = lengthOf(style, quorsdk::kSym_space_before, H) * m;
    f.spaceAfter = lengthOf(style, quorsdk::kSym_space_after, H) * m;

    const float vertical =
        symbolOf(style, quorsdk::kSym_spacing_percent_base, quorsdk::kSym_null) == quorsdk::kSym_width ? W : H;
    float left = (lengthOf(style, quorsdk::kSym_margin_left, W) + lengthOf(style, quorsdk::kSym_padding_left, W)) * m;
    float right =
        (lengthOf(style, quorsdk::kSym_margin_right, W) + lengthOf(style, quorsdk::kSym_padding_right, W)) * m;
    const float top = (lengthOf(style, quorsdk::kSym_margin_top, vertical) +
                       lengthOf(style, quorsdk::kSym_padding_top, vertical)) *
                      m;
    const float bottom = (lengthOf(style, quorsdk::kSym_margin_bottom, vertical) +
                          lengthOf(style, quorsdk::kSym_padding_bottom, vertical)) *
                         m;
    // An own width narrower than the room left: the rest goes to the right.
    const quorsdk::__PropertyList *own = style.getPropertyList().get();
    if (quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_width, own)) {
        const float w = lengthOf(style, quorsdk::kSym_width, W);
        if (W - left - right > w) right += W - left - right - w;
    }
    f.leftInset += left;
    f.rightInset += right;
    f.spaceAfter += bottom;
    f.spaceBefore += top;

    // Limits for small views.
    if (f.leftInset != 0 || f.rightInset != 0 || f.spaceBefore != 0 || f.spaceAfter != 0) {
        const __LayoutState *state = m_state.get();
        const int32_t viewWidth = viewSizeOf(state, container, quorsdk::kSym_PRIVATE_view_width);
        const int32_t viewHeight = viewSizeOf(state, container, quorsdk::kSym_PRIVATE_view_height);
        const float cap = static_cast<float>(viewHeight) * 0.4f;
        if (cap > 0) {
            if (f.spaceBefore > cap) f.spaceBefore = cap;
            if (f.spaceAfter > cap) f.spaceAfter = cap;
        }
        const float insets = f.leftInset + f.rightInset;
        const float most = static_cast<float>(viewWidth) * 0.6f;
        if (viewWidth != 0 && insets > most) {
            const float scale = most / insets;
            f.leftInset *= scale;
            f.rightInset *= scale;
        }
    }

    // Columns narrower than about fifteen view em are not justified.
    if (f.alignment == quorsdk::kSym_justify) {
        const float e = style.getReferenceWidth();
        if (e > 0 && (W - left - right) / e < 1.25f) f.alignment = f.alignmentLast = quorsdk::kSym_left;
    }

    f.usesViewFont = usesViewFont(style, m_state.get());

    int32_t flags = 0;
    readBreakFlags(flags, style);
    // A drop cap keeps its lines together.
    if ((flags & 0xF) < f.dropcapLines) flags = (flags | f.dropcapLines) & ~0xF;
    f.keepFlags = flags;
    // The content's keep rules read the paragraph's keep word.
    m_keepWord = flags;
}

void __RenderParagraph::collectSpans(int32_t start)
{
    m_formatting.paragraphMark = m_properties ? m_properties->getProperty(quorsdk::kSym_paragraph_mark)
                                              : quorsdk::PropertyValue();
    m_inlineObjects.clear();
    m_styleSpans.clear();
    m_source.ranges.clear();
    m_source.objects.clear();
    // A text node's events are placed from its first character already.
    const quorsdk::EventsVector *events = m_structure ? m_structure->getStyleEvents().get()
                                          : m_textNode ? &m_textNode->styleEvents
                                                       : nullptr;
    if (!events) return;
    const int64_t length = getCharacterCount();
    for (const quorsdk::EventsData &event : *events) {
        if (!event.structure && !event.style) continue;
        const int64_t offset = offsetOf(event.offset);
        const int64_t first = std::max<int64_t>(offset, start);
        const int64_t last = std::min<int64_t>(offset + std::max<int64_t>(offsetOf(event.length), 1) - 1, length - 1);
        if (event.structure) {
            if (first > last) continue;
            __InlineObjectEntry entry;
            entry.item = event;
            entry.charIndex = static_cast<int32_t>(first);
            m_inlineObjects.push_back(std::move(entry));
            continue;
        }
        __StyleSpanEntry span;
        span.style = __RenderPropertyList::makeShared(m_properties ? m_properties->getContext() : nullptr, event.style);
        span.item = event;
        span.first = static_cast<int32_t>(std::max<int64_t>(first, 0));
        span.last = static_cast<int32_t>(std::max<int64_t>(last, -1));
        if (span.style && span.first <= span.last)
            m_source.ranges.push_back(StyleRange{span.first, span.last, span.style});
        m_styleSpans.push_back(std::move(span));
    }
}

void __RenderParagraph::prepare(Container *container, int32_t start)
{
    // A start outside the text counts as its nearest end.
    start = std::max(0, std::min(start, getCharacterCount()));
    m_container = container;
    m_source.container = container;
    // The content the lines go into owns the text: its flags decide on ligatures.
    if (TextContent *content = dynamic_cast<TextContent *>(container)) m_layout.setOwner(content->getTextOwner());
    if (container) {
        const float scale = container->getScale();
        if (scale != 1.0f && container->getRenderProperties())
            container->getRenderProperties()->setProperty(quorsdk::kSym_PRIVATE_parent_image_scale,
                                                          quorsdk::PropertyValue::setNumber(scale, quorsdk::kUnitNone));
        const RenderPropertyListPtr &parent = container->getRenderProperties();
        if (!m_properties) {
            // The structure's (or the text node's) own list belongs to the book: shared,
            // copied before writing.
            const quorsdk::SharedPtr<quorsdk::__PropertyList> own =
                m_structure  ? m_structure->getPropertyList()
                : m_textNode ? m_textNode->style
                             : quorsdk::SharedPtr<quorsdk::__PropertyList>();
            if (own) {
                m_properties = __RenderPropertyList::makeShared(m_state.get(), own);
                m_privateProperties = false;
            }
        }
        if (!m_properties) {
            m_properties = __RenderPropertyList::create(m_state ? m_state->getBook().get() : nullptr);
            m_privateProperties = true;
        }
        if (m_properties && parent && m_properties->getParent() != parent) {
            // A list under another parent, or one that is not the record's own, is copied first.
            if (m_properties->getParent() || !m_privateProperties) {
                m_properties = m_properties->clone();
                m_privateProperties = true;
            }
            if (m_properties) m_properties->setParent(parent);
        }
    }
    if (!m_layoutSetUp) {
        // A record without a source takes its structure's text.
        if (m_source.text.empty() && (m_structure || m_textNode)) {
            if (m_structure)
                m_source.text = textOfStructure(*m_structure);
            else
                appendDecoded(*m_textNode, m_source.text);
            start = std::max(0, std::min(start, getCharacterCount()));
        }
        resolveFormatting(container, start);
        collectSpans(start);
        // The positions are known once the text and its base offset are.
        if (!m_decorations) m_decorations = createDecorations();
        m_layout.setBaseProperties(m_properties, m_layout.getSecondProperties());
        m_layout.runs().clear();
        m_layout.setParagraph(m_source, m_properties, m_formatting.leftInset, m_formatting.rightInset,
                              m_formatting.alignment);
        m_layoutSetUp = true;
    } else if (start != 0 && m_layout.getParagraphStyle() != m_properties) {
        // Continued in another container: the rest of the text takes the style made for it.
        m_layout.updateParagraphStyle(m_properties, start);
    }
    m_layout.setNextChar(start);
    m_layout.setLineCount(start != 0 ? 10 : 0);
    m_layout.setDone(false);
}

TextLine *__RenderParagraph::nextLine(bool &full)
{
    full = false;
    TextLine *line = nullptr;
    if (m_layout.getNextChar() == 0 && m_formatting.dropcapLines >= 2 && m_formatting.dropcapChars != 0) {
        line = m_layout.layoutDropCapLine(*this, full);
        if (!line || full) {
            delete line;
            return nullptr;
        }
    } else {
        line = m_layout.layoutLine(*this, full);
        if (!line) return nullptr;
    }
    for (__InlineObjectEntry &entry : m_inlineObjects) {
        if (entry.charIndex < line->firstCharIndex || entry.charIndex > line->lastCharIndex || !entry.container)
            continue;
        Container *child = entry.container.release();
        if (entry.floatValue == 0) line->placeInlineChild(entry.charIndex, child);
        line->addInlineChild(child, entry.charIndex);
    }
    return line;
}

Container *__RenderParagraph::getInlineContainer(int32_t index, int32_t *floatValue)
{
    if (!m_container) return nullptr;
    auto found = std::find_if(m_inlineObjects.begin(), m_inlineObjects.end(),
                              [index](const __InlineObjectEntry &entry) { return entry.charIndex == index; });
    if (found == m_inlineObjects.end()) return nullptr;
    if (!found->container) {
        if (!m_properties || !m_properties->getStringTable()) return nullptr;
        std::shared_ptr<__AdaptiveLayoutState> paginator = m_state ? m_state->getPaginator() : nullptr;
        LayoutFlowOwner *owner = m_objectOwner ? m_objectOwner : paginator.get();
        if (!owner) return nullptr;
        // The object may take the paragraph's width inside its insets.
        const float available = m_container->getContentWidth() - (m_formatting.leftInset + m_formatting.rightInset);
        found->container = owner->createContainerForContent(found->item.structure, m_container, available);
        if (!found->container) return nullptr;
        found->floatValue = found->container->getFloatBits();
        auto at = std::lower_bound(
            m_source.objects.begin(), m_source.objects.end(), index,
            [](const std::pair<int32_t, Container *> &object, int32_t i) { return object.first < i; });
        m_source.objects.insert(at, std::make_pair(index, found->container.get()));
    }
    if (floatValue) *floatValue = found->floatValue;
    return found->container.get();
}

void __RenderParagraph::getFirstPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = getPositionId();
    out.value.tagged.setWord(static_cast<uint32_t>(m_formatting.baseOffset));
}

void __RenderParagraph::getLastPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = getPositionId();
    out.value.tagged.setWord(
        static_cast<uint32_t>(static_cast<int64_t>(m_formatting.baseOffset) + getCharacterCount() - 1));
}

std::shared_ptr<DecorationCollection> __RenderParagraph::createDecorations() const
{
    IDocument *document = m_state ? m_state->getDocument() : nullptr;
    if (!document || !document->keepsDecorations() || document->excludesDecorations()) return nullptr;
    if (!document->getDecorationProvider() || getCharacterCount() <= 0) return nullptr;
    quorsdk::Position first;
    quorsdk::Position last;
    getFirstPosition(first);
    getLastPosition(last);
    return std::make_shared<DecorationCollection>(*document, first, last);
}

}  // namespace quor
