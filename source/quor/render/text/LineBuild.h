// Line building: the next line of a paragraph as a TextLine (TextLayout::layoutLine), from a
// box of the text content's line-box provider narrowed by the paragraph's insets, filled by
// line filling and asked again when the filled line turns out taller; the first line of a
// paragraph with a drop capital, and the drop capital's container.
#ifndef QUOR_RENDER_TEXT_LINEBUILD_H
#define QUOR_RENDER_TEXT_LINEBUILD_H

#include <cstdint>

#include "render/container/Container.h"
#include "render/container/LayoutResult.h"
#include "render/container/TextLayout.h"

namespace quor {

class TextContent;
class __RenderParagraph;

// Where the lines of a text content may go.
class LineBoxProvider {
public:
    virtual ~LineBoxProvider() {}
    // The box after the previous one for a line of the heights, at least minWidth wide, in
    // an overflow box when allowed: width 0 when no box has room. The box's hyphen history
    // is the previous one's shifted left by one; it tells the room floats and exclusions
    // take at its sides, its column and its flags.
    virtual LineRecord nextLineBox(const LineRecord &previous, Container *container, const RunHeightInfo &height,
                                   float minWidth, bool allowOverflow) = 0;
    // Grows the content for a line of the height and lays it out again; false when it may
    // not grow (the default).
    virtual bool growForLine(Container *container, float lineHeight)
    {
        (void)container, (void)lineHeight;
        return false;
    }
};

// The boxes of a text content: its line search (findLineBox) from the slot its lines last
// took, any height in the first column slot tried when overflow is allowed. The content must
// outlive the provider.
class TextContentLineBoxes : public LineBoxProvider {
public:
    explicit TextContentLineBoxes(TextContent &content) : m_content(content) {}
    LineRecord nextLineBox(const LineRecord &previous, Container *container, const RunHeightInfo &height,
                           float minWidth, bool allowOverflow) override;
    // A content lower than the line, whose first child is not fixed and whose max_height
    // allows the line, becomes as high as the line (its containing height grows by the
    // difference and 0.0001) and its columns take the new height.
    bool growForLine(Container *container, float lineHeight) override;

private:
    TextContent &m_content;
};

// The distance from the bottom of a line box of the heights up to the baseline.
float baselineOffsetOf(const RunHeightInfo &height);

// The drop capital of a paragraph's first line, a container of kind 12: it names the
// paragraph's first charCount characters.
class DropcapContainer : public Container {
public:
    DropcapContainer(const RenderPropertyListPtr &style, const __RenderParagraph &paragraph);

    uint32_t getKind() const override { return 12; }
    // Attaches as a container does, then floats (its float word 4096).
    void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr()) override;
    // (position id, base offset) and (position id, base offset + charCount), one past the
    // drop capital's last character.
    void getFirstPosition(quorsdk::Position &out) const override;
    void getLastPosition(quorsdk::Position &out) const override;

    int32_t charCount = 0;
    int32_t baseOffset = 0;
};

}  // namespace quor

#endif
