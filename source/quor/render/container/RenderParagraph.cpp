/*
 * Keeps the text and style a paragraph is laid out from, and builds its runs only when they are
 * asked for. Setting a new source or property list just empties the runs and drops the set-up
 * mark; the next getRuns call then sets the layout up and has it build them. Width measuring is
 * handed to the font services, and a small progress record counts the lines and characters laid
 * out so far.
 */
#include "RenderParagraph.h"

#include <algorithm>
#include <utility>

#include "PropertyList.h"
#include "UlxSymbols.h"
#include "services/Services.h"

namespace quor {

__RenderParagraph::__RenderParagraph(const StructurePtr &structure, std::shared_ptr<__LayoutState> state)
    : m_structure(structure), m_state(std::move(state))
{
    m_layout.setRecord(this);
}

void __RenderParagraph::setSource(const ParagraphSource &source)
{
    m_source = source;
    // A source that brings no layout state of its own takes the paragraph's.
    if (!m_source.state) m_source.state = m_state;
    m_layout.runs().clear();
    m_layoutSetUp = false;
}

void __RenderParagraph::setProperties(const RenderPropertyListPtr &properties, bool isPrivate)
{
    m_properties = properties;
    m_privateProperties = properties && isPrivate;
    // Only the base list changes here; the second list is read back and passed in again so that it
    // is kept.
    m_layout.setBaseProperties(properties, m_layout.getSecondProperties());
    m_layout.runs().clear();
    m_layoutSetUp = false;
}

std::vector<TextRun> &__RenderParagraph::getRuns()
{
    if (m_layout.runs().empty() && !m_source.text.empty()) {
        // Set up once per source and style: characters, language and line properties.
        if (!m_layoutSetUp) {
            quorsdk::SymbolID alignment = quorsdk::kSym_null;
            if (m_properties) {
                quorsdk::PropertyValue value = m_properties->getProperty(quorsdk::kSym_text_alignment);
                if (value.isSymbol()) alignment = static_cast<quorsdk::SymbolID>(value.getPayload());
            }
            m_layout.setParagraph(m_source, m_properties, 0, 0, alignment);
            m_layoutSetUp = true;
        }
        return m_layout.getRuns();
    }
    // A pending restyle is done before the runs are used again.
    return m_layout.runs().empty() ? m_layout.runs() : m_layout.getRuns();
}

float __RenderParagraph::getIntrinsicWidth(float limit, float *second)
{
    if (second) *second = 0.0f;
    FontServices *fonts = services().fonts;
    return fonts ? fonts->measureParagraph(*this, limit, second) : 0.0f;
}

__RenderParagraph::Progress &__RenderParagraph::startProgress()
{
    m_progressStarted = true;
    return m_progress;
}

void __RenderParagraph::removeTrailingLines(int32_t lines, int32_t characters)
{
    if (!m_progressStarted) return;
    // Counts stop at 0 and a negative argument takes nothing away: 5 lines less 7 leave 0, and 5
    // less -2 leave 5.
    m_progress.lines = std::max(0, m_progress.lines - std::max(0, lines));
    m_progress.characters = std::max(0, m_progress.characters - std::max(0, characters));
    m_progress.complete = false;
}

}  // namespace quor
