// The paragraph engine of a text content: one render paragraph turned into lines of the
// content, with its space before and after, its forced breaks, the components placed beside
// its lines and those its elements embed, and text that does not fit clipped or ended with
// an ellipsis.
#ifndef QUOR_RENDER_TEXT_PARAGRAPHLINES_H
#define QUOR_RENDER_TEXT_PARAGRAPHLINES_H

#include <climits>
#include <cstdint>
#include <memory>

#include "render/container/TextLayout.h"

namespace quor {

class TextContent;
class TextLine;
class __LayoutState;
class __RenderParagraph;
struct LayoutResult;

// An iteration over the book's text that the lines advance; it may stop the layout.
class TextIteration {
public:
    virtual ~TextIteration() {}
    virtual bool reachedLimit() const = 0;
    virtual void advance(int32_t characters) = 0;
    // Back by the characters, not before the start.
    virtual void stepBack(int32_t characters) = 0;
};

// The text content's pass as the iteration: it reaches its limit when the pass's owner aborts
// the layout, and stands at the paragraph character it was advanced to from the start.
class ContentPassIteration : public TextIteration {
public:
    ContentPassIteration(const TextContent &content, int32_t start) : m_content(content), m_position(start) {}
    bool reachedLimit() const override;
    // A count of 0 or less leaves it where it stands.
    void advance(int32_t characters) override
    {
        if (characters > 0) m_position = characters > INT32_MAX - m_position ? INT32_MAX : m_position + characters;
    }
    void stepBack(int32_t characters) override
    {
        if (characters > 0) m_position = characters > m_position ? 0 : m_position - characters;
    }
    int32_t getPosition() const { return m_position; }

private:
    const TextContent &m_content;
    int32_t m_position;
};

// The last line the content's columns hold; null when they hold none.
TextLine *getLastLine(TextContent &content);

// Keep flags of a paragraph's formatting that force a page break.
enum ParagraphBreakFlags : int32_t { kBreakAfterAlways = 0x1000, kBreakBeforeAlways = 0x2000 };

// Components nest at most this deep through the paragraphs that embed them.
const int32_t kMaxEmbeddingDepth = 16;

// True when the content's layout stops after the paragraph (a forced break, a full content,
// a stopped iteration); false when the next paragraph may follow. iteration may be null.
bool layoutParagraphLines(TextContent &content, TextIteration *iteration, TextLine *&lastLine, LineRecord &record,
                          int32_t &start, const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__RenderParagraph> &paragraph);
// The line loop: true when it stopped the content; false when the paragraph has no more
// lines or a line did not fit (full).
bool fillLines(TextContent &content, TextIteration *iteration, TextLine *&lastLine, int32_t &start,
               int32_t &previousCount, bool &full, const std::shared_ptr<__RenderParagraph> &paragraph,
               const std::shared_ptr<__LayoutState> &state);
// The components embedded by the style spans of the line's characters.
void placeEmbeddedComponents(TextContent &content, __RenderParagraph &paragraph, TextLine &line,
                             const std::shared_ptr<__LayoutState> &state, LayoutResult &result);
// The component named by the element's embed, laid out at the line; the code of its layout,
// 0 when there is none, or when it is already being laid out or nested too deep.
int32_t layoutEmbeddedComponent(TextContent &content, TextLine &line, const std::shared_ptr<__LayoutState> &state,
                                LayoutResult &result, const RenderPropertyListPtr &element);
// The paragraph laid out by the content as its one item, the content's own engine; true
// when the content is full.
bool layoutContentParagraph(__RenderParagraph &paragraph, TextContent &content);

}  // namespace quor

#endif
