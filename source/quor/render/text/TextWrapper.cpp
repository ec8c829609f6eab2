// The text wrapper's tree: the style is the root of its own chain (no parent, no book), the
// text a node of its own, the lines a text content's children.
#include "render/text/TextWrapperImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PropertyList.h"
#include "UlxSymbols.h"
#include "interface/Settings.h"
#include "render/container/ColorThemes.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/structure/DrawContext.h"
#include "services/Canvas.h"
#include "services/Services.h"

using quorsdk::PropertyValue;

namespace quor {

namespace {

// Code points of the UTF-8 bytes (a byte that does not continue a sequence starts one).
int32_t countCharacters(const char *text, int32_t length)
{
    int32_t count = 0;
    // Bytes of the form 10xxxxxx are skipped: the six bytes of "aé€" count as 3.
    for (int32_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// NaN, infinities, zero and negative values all fail.
bool usableLength(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::shared_ptr<__TextWrapper> TextWrapper::create() { return std::make_shared<TextWrapperImpl>(); }

// The defaults go straight into the list instead of through setProperty, which would rebuild the
// tree for each of them.
TextWrapperImpl::TextWrapperImpl()
    : m_properties(__RenderPropertyList::create(nullptr)), m_paragraph(newParagraph())
{
    if (m_properties) {
        m_properties->setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(18.0f, quorsdk::kUnitNone));
        // The string table comes from the list itself, so the list has to exist first.
        m_properties->setProperty(quorsdk::kSym_language, PropertyValue::makeString(getStringTable(), "en", 2));
    }
    rebuild();
}

TextWrapperImpl::~TextWrapperImpl()
{
    m_content.reset();
    // The fonts are cached for the owner of the style's list: its book, else the owner that
    // every list without a book shares. The wrapper's lines and paragraph go first.
    RenderPropertyListPtr style = std::move(m_properties);
    m_renderParagraph.reset();
    // The local pointer keeps the list alive for this call, after the member has been emptied.
    if (style && services().fonts) services().fonts->removeNodeFonts(*style);
    style.reset();
    m_settings.reset();
    m_paragraph.reset();
}

TextWrapperImpl::TextNodePtr TextWrapperImpl::newParagraph()
{
    return TextNodePtr(new quorsdk::__Paragraph(0, quorsdk::__PropertyList::create(nullptr), 0));
}

void TextWrapperImpl::rebuild()
{
    // Dropped first, so that the old content is gone before the new one is created.
    m_content.reset();
    m_content.reset(TextContent::create(quorsdk::SharedPtr<quorsdk::IStructure>(), m_properties));
    // A new content has to be given the box again. It holds no lines until layout is called.
    m_content->layout(static_cast<float>(m_width), static_cast<float>(m_height), nullptr, nullptr);
    // The paragraph's style is a list of its own under the wrapper's.
    RenderPropertyListPtr style = __RenderPropertyList::create(nullptr);
    // As a child, the paragraph's list can take what it lacks from the wrapper's properties.
    if (style && m_properties) style->setParent(m_properties);
    m_renderParagraph = std::make_shared<__RenderParagraph>(m_paragraph, style);
}

void TextWrapperImpl::setSize(const PropertyValue &width, const PropertyValue &height, int32_t dpi)
{
    if (!m_properties) return;
    // Set before the lengths are resolved, so that they are converted at the new dpi. The overload
    // called below then finds it unchanged and does not set it again.
    m_properties->setDpi(dpi);
    const LengthReference reference(m_properties.get(), m_content ? m_content->getContentWidth() : 0.0f);
    setSize(static_cast<double>(resolveLengthValue(width, reference)),
            static_cast<double>(resolveLengthValue(height, reference)), dpi);
}

// Width 0 and height 500 on the default box give 10000 x 500.
void TextWrapperImpl::setSize(double width, double height, int32_t dpi)
{
    if (!m_properties) return;
    if (width == m_width && height == m_height && dpi == m_properties->getDpi()) return;
    // 0 keeps a side; so does a length that is no size at all.
    if (usableLength(width)) m_width = width;
    if (usableLength(height)) m_height = height;
    // A new dpi moves the style generation, once.
    if (m_properties->getDpi() != dpi) m_properties->setDpi(dpi);
    m_content->layout(static_cast<float>(m_width), static_cast<float>(m_height), nullptr, nullptr);
    // Its lines are made again for the new box.
    m_renderParagraph->setTextNode(m_paragraph);
}

// Goes through setProperty and so rebuilds the content and paragraph.
void TextWrapperImpl::setFontSize(double size)
{
    setProperty(quorsdk::kSym_font_size, PropertyValue::setNumber(static_cast<float>(size), quorsdk::kUnitNone));
}

void TextWrapperImpl::setText(const char *text, int32_t length)
{
    if (!text) return;
    // A length of 0 or less means a terminated string, so the text is emptied by passing "" and
    // not by a length of 0.
    if (length <= 0) length = static_cast<int32_t>(std::min<size_t>(std::strlen(text), INT32_MAX));
    // One terminator counted in the length is dropped: "abc" passed with length 4 keeps 3 bytes.
    if (length > 0 && text[length - 1] == '\0') --length;
    // Range styles are stored in the text node, so those set earlier go with the old one. Set the
    // text first, then its ranges.
    m_paragraph = newParagraph();
    if (length > 0) m_paragraph->assign(text, length, quorsdk::SharedUnicodeBuf::kUtf8);
    // Has to follow each text change, because setRangeStyle clips against it and layout stops when
    // it is 0.
    m_characters = countCharacters(text, length);
    m_renderParagraph->setTextNode(m_paragraph);
}

void TextWrapperImpl::setProperty(quorsdk::SymbolID property, const PropertyValue &value)
{
    if (!m_properties) return;
    m_properties->setProperty(property, value);
    rebuild();
}

// Wraps the single property in a list of its own and leaves clipping to setRangeStyle.
void TextWrapperImpl::setRangeProperty(quorsdk::SymbolID property, const PropertyValue &value, int32_t start,
                                       int32_t length)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> style = quorsdk::__PropertyList::create(nullptr);
    if (!style) return;
    style->setProperty(property, value, false);
    setRangeStyle(style, start, length);
}

void TextWrapperImpl::setRangeStyle(const quorsdk::SharedPtr<quorsdk::__PropertyList> &style, int32_t start,
                                    int32_t length)
{
    // The event is clipped to the text's characters; one that covers none is not kept.
    int64_t first = std::max<int64_t>(start, 0);
    // The sum is made in 64 bits so that it cannot overflow. On 10 characters, start 8 with length
    // 5 covers 8 and 9, and start -2 with length 5 covers 0 to 2.
    int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + length, m_characters);
    if (style && first < end) {
        quorsdk::EventsData event;
        event.style = style;
        event.offset.tagged.setWord(static_cast<uint32_t>(first));
        event.length.tagged.setWord(static_cast<uint32_t>(end - first));
        // Appended after the earlier events, which stay in place.
        m_paragraph->styleEvents.push_back(event);
    }
    rebuild();
}

void TextWrapperImpl::setProperties(const quorsdk::SharedPtr<quorsdk::__PropertyList> &list)
{
    if (!m_properties) return;
    // A null list merges nothing, but the tree is still rebuilt below.
    if (list) m_properties->mergeProperties(list.get());
    rebuild();
}

quorsdk::IStringTable *TextWrapperImpl::getStringTable()
{
    const quorsdk::__PropertyList *own = m_properties ? m_properties->getPropertyList().get() : nullptr;
    return own ? own->getStringTable() : nullptr;
}

std::shared_ptr<IColorTheme> TextWrapperImpl::theme() const
{
    std::shared_ptr<IColorTheme> out;
    if (m_settings) m_settings->getColorTheme(out);
    if (!out) out = createColorTheme(0);
    return out;
}

// Needed after changes to text, style or size before drawing or measuring, since the setters make
// no lines themselves.
void TextWrapperImpl::layout()
{
    if (!m_properties || !m_content) return;
    m_properties->setColorTheme(theme());
    // Removed before the test for empty text, so that an emptied wrapper keeps no old lines and a
    // repeated call does not add a second set.
    m_content->deleteChildren();
    if (m_characters <= 0) return;
    m_content->layoutText(std::shared_ptr<__ContentFlowIterator>(), *m_renderParagraph);
}

// The iterator is made from the current content, which a style change destroys, so get a new one
// after such a change.
std::shared_ptr<TextIterator> TextWrapperImpl::createTextIterator() { return TextIterator::create(m_content.get()); }

void TextWrapperImpl::draw(std::shared_ptr<__AbstractCanvas> &canvas, float x, float y, bool clearBackground)
{
    if (!canvas) return;
    DrawContext context(canvas.get(), false);
    if (clearBackground) {
        uint32_t background = 0;
        if (std::shared_ptr<IColorTheme> colors = theme()) colors->getBackgroundColor(background);
        // Clears the whole canvas, not just the wrapper's box; without a theme the color stays 0.
        canvas->resetCanvasToColor(background);
    }
    if (!m_content) return;
    // Given in the box's own coordinates, so it stays the same when the canvas is translated.
    const Rectangle clip(0, 0, static_cast<float>(m_width), static_cast<float>(m_height));
    if (x == 0 && y == 0) {
        m_content->draw(&context, 1, clip);
        return;
    }
    canvas->translate(x, y);
    m_content->draw(&context, 1, clip);
    // Undoes the shift, so that the caller's later drawing keeps its origin.
    canvas->translate(-x, -y);
}

void TextWrapperImpl::draw(std::shared_ptr<__AbstractCanvas> &canvas) { draw(canvas, 0, 0, true); }

void TextWrapperImpl::getTextSize(float &width, float &height)
{
    width = height = 0;
    std::shared_ptr<TextIterator> clusters = createTextIterator();
    const IRun *run = clusters->getCurrentRun();
    if (!run) return;
    // Starts from the first run's values, not from 0, so that the extremes come from real runs.
    double ascent = run->getAscent(), descent = run->getDescent();
    double right = 0;
    bool changed = false;
    while (const TextCluster *cluster = clusters->nextCluster(true, &changed)) {
        if (changed && cluster->run) {
            ascent = std::max<double>(ascent, cluster->run->getAscent());
            // Descent is negative below the baseline, so the lowest value reaches deepest.
            descent = std::min<double>(descent, cluster->run->getDescent());
        }
        for (uint16_t i = 0; i < cluster->glyphCount; ++i) {
            const GlyphBox &box = cluster->glyphs[i];
            // Ink can be wider than the advance, so the larger counts: x 30, advance 8 and bounds
            // width 9.5 reach 39.5, which is rounded up to 40.
            right = std::max(right, static_cast<double>(box.x) + std::max(box.advance, box.boundsWidth));
        }
    }
    width = static_cast<float>(std::ceil(right));
    // Ascent 14.2 and descent -4.1 give 18.3, rounded up to 19. Line positions play no part in the
    // height.
    height = static_cast<float>(std::ceil(ascent - descent));
}

// Nothing is rebuilt here; the settings' theme is read at the next layout, or at a draw that
// clears the background.
void TextWrapperImpl::setSettings(const std::shared_ptr<Settings> &settings) { m_settings = settings; }

}  // namespace quor
