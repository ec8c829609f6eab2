// One paragraph prepared for line layout: made for a text structure under a section's
// layout state. The content flow caches one per text item so that a step back onto the
// item re-uses it.
#ifndef QUOR_RENDER_CONTAINER_RENDERPARAGRAPH_H
#define QUOR_RENDER_CONTAINER_RENDERPARAGRAPH_H

#include <cstdint>
#include <memory>

#include "IStructure.h"
#include "Paragraph.h"
#include "Position.h"
#include "PropertyValue.h"
#include "render/container/Container.h"
#include "render/container/LayoutResult.h"
#include "render/container/TextLayout.h"

namespace quor {

class DecorationCollection;
class LayoutFlowOwner;
class TextLine;
class __LayoutState;

// A paragraph's formatting in device units (its insets are its layout's), its drop capital,
// its alignments and the offset of its first character in its text node; zero (alignments
// null) until resolved.
struct __ParagraphFormatting {
    float textIndent = 0;
    float leftInset = 0;
    float rightInset = 0;
    float spaceBefore = 0;
    float spaceAfter = 0;
    int32_t dropcapChars = 0;
    int32_t dropcapLines = 0;
    quorsdk::SymbolID alignment = quorsdk::kSym_null;
    quorsdk::SymbolID alignmentLast = quorsdk::kSym_null;
    int32_t baseOffset = 0;
    // The paragraph's font is the view settings' font (its lines hyphenate by the
    // dictionaries), and its text node holds the whole paragraph.
    bool usesViewFont = false;
    bool textComplete = true;
    // The pagination flags (readBreakFlags); 0xF0000 until resolved.
    int32_t keepFlags = 0xF0000;
    // The style's paragraph_mark; unset until resolved.
    quorsdk::PropertyValue paragraphMark;
};

// An object that sits in the paragraph's text: the style event that places it, its
// container (made on demand, owned here until a line adopts it), its float word and the
// character it sits at.
struct __InlineObjectEntry {
    LayoutResult result;
    quorsdk::EventsData item;
    std::unique_ptr<Container> container;
    int32_t floatValue = 0;
    int32_t charIndex = 0;
};

// Characters first..last (clipped to the pass's start and to the text) in a style of their
// own, made from the style event's list with the paragraph style's settings.
struct __StyleSpanEntry {
    RenderPropertyListPtr style;
    quorsdk::EventsData item;
    int32_t first = 0;
    int32_t last = 0;
};

// The layout it owns knows it: lines hold it shared, so it is held by a shared pointer
// while lines are made of it.
class __RenderParagraph : public std::enable_shared_from_this<__RenderParagraph> {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

    typedef quorsdk::SharedPtr<quorsdk::__Paragraph> TextNodePtr;

    __RenderParagraph(const StructurePtr &structure, std::shared_ptr<__LayoutState> state);
    // The text wrapper's paragraph of a text node in the style: no layout state, so no
    // decorations, and full-size drop caps.
    __RenderParagraph(const TextNodePtr &node, const RenderPropertyListPtr &style);
    __RenderParagraph(const __RenderParagraph &) = delete;
    __RenderParagraph &operator=(const __RenderParagraph &) = delete;

    const StructurePtr &getStructure() const { return m_structure; }
    // The position id of the paragraph's text: its structure's id, else its text node's owner's,
    // 0 without either.
    uint32_t getPositionId() const
    {
        if (m_structure) return static_cast<uint32_t>(m_structure->getId());
        return m_textNode ? static_cast<uint32_t>(m_textNode->structureId) : 0u;
    }
    // The text node the paragraph shows (the text wrapper's); empty for a structure's.
    const TextNodePtr &getTextNode() const { return m_textNode; }
    // Shows the node from now on: its text, style events and base offset (the offset of its
    // first character); the layout is set up again at the next prepare.
    void setTextNode(const TextNodePtr &node);
    __ParagraphFormatting &formatting() { return m_formatting; }
    const __ParagraphFormatting &formatting() const { return m_formatting; }
    const std::shared_ptr<__LayoutState> &getLayoutState() const { return m_state; }
    // Marks the content as part of a storyline. The mark stays with the paragraph: the
    // structure belongs to the book, which other layouts read at the same time.
    void markStorylineContent() { m_storylineContent = true; }
    bool isStorylineContent() const { return m_storylineContent; }

    // What the paragraph is prepared from; the runs are built again on the next ask.
    void setSource(const ParagraphSource &source);
    const ParagraphSource &getSource() const { return m_source; }
    TextLayout &getLayout() { return m_layout; }
    // The paragraph's own render property list, the base list of its layout; null until
    // given. A list that is not private may be the structure's own: copy it before writing.
    const RenderPropertyListPtr &getProperties() const { return m_properties; }
    bool hasPrivateProperties() const { return m_privateProperties; }
    void setProperties(const RenderPropertyListPtr &properties, bool isPrivate);
    // The runs, prepared on the first ask while there are none: the layout set up, then
    // style runs, break marks, glyphs and measures.
    std::vector<TextRun> &getRuns();
    int32_t getCharacterCount() const { return static_cast<int32_t>(m_source.text.size()); }

    // The intrinsic width within the limit (the font system's measure); second, when given,
    // gets the second measure.
    float getIntrinsicWidth(float limit, float *second);

    // Keep word: low nibble the minimum lines at the start, the next the minimum lines at
    // the end (KeepBits).
    int32_t getKeepWord() const { return m_keepWord; }
    void setKeepWord(int32_t keep) { m_keepWord = keep; }

    // How far its layout got: absent until it started.
    struct Progress {
        int32_t lines = 0;
        int32_t characters = 0;
        bool complete = false;
    };
    // Null until the paragraph's layout has started.
    const Progress *getProgress() const { return m_progressStarted ? &m_progress : nullptr; }
    Progress &startProgress();
    // Trailing lines taken back: subtracted from the counts (not below 0), no longer complete.
    void removeTrailingLines(int32_t lines, int32_t characters);

    // Line production. Prepares the paragraph for lines in the container from the start
    // offset: the first time (or after a new source) the formatting is resolved, the
    // spans and inline objects collected and the layout set up; every time the layout's
    // next character becomes start, its line count 10 past the start (0 at 0) and it is no
    // longer done.
    void prepare(Container *container, int32_t start);
    // Fills the formatting from the style, the container and the layout state.
    void resolveFormatting(Container *container, int32_t start);
    // The next line (owned by the caller), the drop-cap line first when the paragraph has
    // one; null when there is none. full: a line did not fit (no box had room).
    TextLine *nextLine(bool &full);
    // The container of the inline object at the character, made on first use (null without
    // a container of the paragraph or an object there); floatValue gets its float word.
    Container *getInlineContainer(int32_t index, int32_t *floatValue = nullptr);
    // (position id, base offset) and (position id, base offset + length - 1), plain words.
    void getFirstPosition(quorsdk::Position &out) const;
    void getLastPosition(quorsdk::Position &out) const;

    // The content element that shows the paragraph; null once its lines are laid out.
    Container *getContainer() const { return m_container; }
    void setContainer(Container *container) { m_container = container; }
    std::vector<__InlineObjectEntry> &inlineObjects() { return m_inlineObjects; }
    const std::vector<__StyleSpanEntry> &styleSpans() const { return m_styleSpans; }
    // The decorations over the paragraph's positions; may be empty.
    const std::shared_ptr<DecorationCollection> &getDecorations() const { return m_decorations; }
    void setDecorations(const std::shared_ptr<DecorationCollection> &decorations) { m_decorations = decorations; }
    // A new collection of the layout state's document's decorations over the paragraph's
    // first to last position; null without a state, a document, a provider or text.
    std::shared_ptr<DecorationCollection> createDecorations() const;
    // What makes the containers of inline objects (not owned); null: the layout state's
    // paginator.
    void setObjectOwner(LayoutFlowOwner *owner) { m_objectOwner = owner; }
    // The layout was set up for lines by prepare.
    bool isPrepared() const { return m_layoutSetUp; }

private:
    void collectSpans(int32_t start);
    StructurePtr m_structure;
    TextNodePtr m_textNode;
    std::shared_ptr<__LayoutState> m_state;
    ParagraphSource m_source;
    TextLayout m_layout;
    RenderPropertyListPtr m_properties;
    int32_t m_keepWord = 0;
    bool m_privateProperties = false;
    // The layout was set up from the current source and properties.
    bool m_layoutSetUp = false;
    bool m_storylineContent = false;
    Progress m_progress;
    bool m_progressStarted = false;
    __ParagraphFormatting m_formatting;
    std::vector<__InlineObjectEntry> m_inlineObjects;
    std::vector<__StyleSpanEntry> m_styleSpans;
    Container *m_container = nullptr;
    LayoutFlowOwner *m_objectOwner = nullptr;
    std::shared_ptr<DecorationCollection> m_decorations;
};

}  // namespace quor

#endif
