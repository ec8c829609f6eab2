// The container that lays the text of the book's structures out into lines, with blocks and
// floats among them, in the columns of its text flow. One text content stands for one block
// of the page (a paragraph block, a list item, a caption, a list marker).
#ifndef QUOR_RENDER_CONTAINER_TEXTCONTENT_H
#define QUOR_RENDER_CONTAINER_TEXTCONTENT_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "IStructure.h"
#include "render/container/Container.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"
#include "render/container/LineSlot.h"
#include "render/container/TextFlowState.h"
#include "render/container/TextPlacement.h"
#include "graphics/Geometry.h"

namespace quor {

class __LayoutState;
class __ReflowableComponent;
class __RenderParagraph;
class TextLine;
struct TextOwnerFlags;

// Bits of a paragraph's keep word.
enum KeepBits : int32_t {
    kKeepStartMask = 0x0F,  // minimum lines at the paragraph's start
    kKeepEndShift = 4,      // the next nibble: minimum lines at its end
    kKeepTogether = 0xFF,   // the whole paragraph on one page
    kKeepWithPrevious = 0x100,
    kKeepWithNext = 0x200,
    kKeepCancelNext = 0x1000,      // on this paragraph: no keep with the next
    kKeepCancelPrevious = 0x2000,  // on the next paragraph: no keep with this one
};

// A count of lines to take back that stands for every line of the paragraph on the page.
const int32_t kAllLines = 100;

// The lines to take back from a paragraph of the length cut after its line lineNumber
// (0-based), which ends at character lastChar and holds lineChars characters (a line
// without characters counts one); 0 keeps them all.
int32_t countKeepLines(int32_t keep, int32_t lineNumber, int32_t lastChar, int32_t lineChars, int32_t length);
// The lines to take back so that the paragraph stays with the next one; 0 when neither
// asks for it or one cancels it.
int32_t countKeepWithNext(int32_t keep, int32_t nextKeep, int32_t lineNumber);

// True when a container of the list or below one (lines not searched) is an image content
// (kind 2) or the content of a table structure.
bool containsImageOrTable(const std::vector<Container *> &containers);

// Stores an entry of value 1 in the result for the id of every container below the
// container (in its call order) and, with includeSelf, for the container's own.
void recordContainerIds(const Container &container, LayoutResult &result, bool includeSelf);

class TextContent;
// The extent of the runs of the content's last line, from its first run's start to its last
// run's end; 0 without a line or runs.
float getLastLineWidth(const TextContent &content);
// No lines are pending in the state: none are listed, or they are settled.
bool hasNoPendingLines(const __LayoutState &state);
// True when the state's current paragraph record lists the content, which then no longer
// waits; false when the record is empty or lists other contents.
bool takePendingContent(__LayoutState &state, const Container &content);

class TextContent : public Container, public TextFlowOwner {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;
    // The two line heights of a paragraph that the line search uses: the first line's and
    // the others'.
    struct LineHeights {
        float first = 0;
        float other = 0;
    };

    TextContent(const StructurePtr &structure, const RenderPropertyListPtr &properties);
    ~TextContent() override;
    static TextContent *create(const StructurePtr &structure, const RenderPropertyListPtr &properties);

    uint32_t getKind() const override { return 9; }
    // Its size limits come from its lists (line height, font size).
    bool laysOutFromAttach() const override { return true; }
    // Drawing and hit tests wait for content only once a pass placed some.
    bool isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait) override;
    bool anyMatchesA(const void *argument) override;
    // The width of the flow's columns; the content box's before the first pass.
    float getContentWidth() const override;
    // The widest child: lines through their paragraphs (each paragraph once); minWidth gets
    // the largest of the children's second measures.
    float getIntrinsicWidth(float width, float &minWidth) override;
    float getMinHeight(const LengthReference *reference = nullptr) override;
    float getMinWidth(const LengthReference *reference = nullptr) override;
    // One pass: the items of the flow laid out into lines and blocks until the page is full.
    void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                  const std::shared_ptr<__ContentFlowIterator> &flow) override;

    // The container's iterator tree, and for each line (in logical order) an iterator bound
    // to its paragraph's structure holding one over the structure's text pieces, standing
    // at the line's first character.
    void createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out) override;
    // The node as the container's, its children copied in call order, except that each run
    // of consecutive lines of one paragraph becomes one text element with the characters
    // from the run's first line's first to its last line's last; another child between two
    // lines of a paragraph does not end the run, so its copy comes before the run's text.
    quorsdk::SharedPtr<quorsdk::IStructure> copyStructure() override;

    // The border, then the column rules and footnote separators inside the padding.
    void drawBorder(__AbstractCanvas *canvas, const Rectangle &box) override;
    // Also no dashed or dotted column rule.
    bool isPlainBox() const override;

    // The text flow.
    Container &getFlowContainer() override { return *this; }
    float getFlowContentWidth() const override { return m_contentWidth; }
    float getFlowContentHeight() const override { return m_contentHeight; }
    int32_t &smallestChildIndex() override { return m_smallestChildIndex; }
    int32_t &largestChildIndex() override { return m_largestChildIndex; }
    // A content continued from an earlier page balances its columns unless it says otherwise.
    bool getBalanceFlag() const override { return (m_suppressedBorderEdges & kEdgeTop) != 0; }
    __TextFlowState &getFlowState() { return m_flowState; }

    // The pass, step by step. beginLayout: false when there is nothing to lay out.
    bool beginLayout(const std::shared_ptr<__LayoutState> &state, const std::shared_ptr<__ContentFlowIterator> &flow);
    void layoutFlow(const std::shared_ptr<__ContentFlowIterator> &flow);
    // One structure of the flow as a block (or a positioned child); stop ends the pass.
    LayoutResult layoutItem(const std::shared_ptr<__ContentFlowIterator> &flow, __LineSlot &slot, bool &stop);
    void finishLayout(const std::shared_ptr<__ContentFlowIterator> &flow);
    // Lays out one paragraph that is not taken from the section's flow (a marker, a label)
    // in fixed mode, then sizes the content; the engine's stop answer.
    bool layoutText(const std::shared_ptr<__ContentFlowIterator> &flow, __RenderParagraph &paragraph);
    // Moves the content by its first line for text_vert_anchor and text_hori_anchor.
    void applyTextAnchors();
    // Keep rules, asked by the paragraph engine when a paragraph is cut after the line: the
    // characters of the lines taken back, also taken from the characters laid out. The line
    // is the paragraph's own last one, or for the next paragraph, which placed none, the
    // last one of the paragraph before it.
    virtual int32_t applyKeepLines(const TextLine &line);
    virtual int32_t applyKeepWithNext(const TextLine &line, const __RenderParagraph &next);
    // Takes back up to count trailing lines of the paragraph (held by value: the lines that
    // hold it are deleted) and sets the pass's flow back to it.
    int32_t takeBackLines(int32_t count, std::shared_ptr<__RenderParagraph> paragraph);
    // The slot the paragraph engine and the items update as they are placed.
    __LineSlot &pendingLineSlot() { return m_pendingSlot; }
    // The flow and state of the pass under way (empty outside a pass).
    const std::shared_ptr<__ContentFlowIterator> &getPassFlow() const { return m_passFlow; }
    const std::shared_ptr<__LayoutState> &getPassState() const { return m_passState; }

    // The column flow the placement asks for room (not owned); the content's own flow state
    // unless replaced.
    void setFlowSlots(TextFlowSlots *slots) { m_flowSlots = slots; }
    TextFlowSlots *getFlowSlots() const { return m_flowSlots; }

    // Placement among floats and knockout bands.
    // Takes the page's knockout bands into the content's coordinates; may change the width.
    void collectExclusions(float &usableWidth);
    // The box of the next line: at least the minimum width wide, moved down one line height
    // at a time past the bands that make it narrower; the empty slot when there is no room.
    // Inline for the common case (the own flow, no band leaving the slot too narrow, no
    // footnote start); anything else is searched by findLineBoxSlow.
    __LineSlot findLineBox(const LineHeights &heights, const __LineSlot &incoming, float minWidth, bool firstLine);
    __LineSlot findLineBoxSlow(const LineHeights &heights, const __LineSlot &incoming, float minWidth,
                               bool firstLine);
    // Narrows the slot by the knockout bands beside it, as each step of the line search does;
    // false when a band took room and left it narrower than the minimum width.
    bool narrowByBands(__LineSlot &slot, float minWidth) const;
    // The own flow's slot at its column start: the flow sets every field but those taken
    // from the incoming slot, read field by field (its caller may have stored one of them
    // just before).
    void ownFlowSlot(__LineSlot &slot, const __LineSlot &incoming, float height, bool force)
    {
        slot.spareWord = incoming.spareWord;
        slot.extraTop = incoming.extraTop;
        slot.column = incoming.column;
        slot.intruded = incoming.intruded;
        slot.footnoteStart = incoming.footnoteStart;
        slot.lineFlag = incoming.lineFlag;
        m_flowState.__TextFlowState::slotAtColumnStart(slot, 0.0f, height, force);
    }
    // The flow's rectangle for a box, pushed down below the occupied boxes it overlaps.
    Rectangle placeBox(__RenderPropertyList &box, bool nextColumn, bool &outsideColumns, float margins[4]);
    // Takes the child's knockout bands and its margin box.
    void registerFloat(Container *child);
    // Places a float in this column or the next; true when it became a child. A float that
    // asks for the next page is carried over. With a reference container the float is moved
    // down to that container's top, within the content.
    bool placeFloat(PendingFloat &pending, Container *reference = nullptr);
    // Places a float taken from the layout state's pending items; its result goes into the
    // content's. One that asks for the next page goes back to the front of the items.
    bool placePendingFloat(std::unique_ptr<PendingFloat> &pending);
    // Lays a non-text structure out as a block of the flow (block true) or as an object of
    // a line (the line's slot as incoming); none when a block finds no room. An object that
    // fits nowhere comes back scaled to fit.
    std::unique_ptr<Container> layoutBlock(LayoutResult &result, const RenderPropertyListPtr &properties, bool block,
                                           bool &stop, float availableWidth, const __LineSlot *incoming,
                                           std::shared_ptr<__LayoutState> state, const StructurePtr &structure,
                                           const std::shared_ptr<__ContentFlowIterator> &flow);
    // Places the containers held by a line whose baseline lies at the given offset.
    void placeInlineContainers(Container &line, const std::vector<Container *> &held, float lineBaseline);
    float getFootnoteSpacing() override;
    // Drops from the list of a paragraph of the content's own structure the box properties
    // the content applies itself (width, font_size, position, and the margins and paddings
    // the content sets); a shared list is first replaced by a private copy. False when there
    // was nothing to drop.
    bool removeDuplicateEdges(const StructurePtr &structure, RenderPropertyListPtr &paragraph);
    // The same for the paragraph's own list (made over its structure's list when it has none);
    // the paragraph then holds the private copy.
    bool removeDuplicateEdges(__RenderParagraph &paragraph);

    // What the paragraphs laid out in the content may do, which they see weakly: ligatures
    // unless the content's `ligatures` is false or 0 (read again at each call), run heights
    // always recorded.
    const std::shared_ptr<TextOwnerFlags> &getTextOwner();

    // The cached wrap_rule (read on first use).
    quorsdk::SymbolID getWrapRule();
    void setWrapRule(quorsdk::SymbolID rule) { m_wrapRule = rule; }
    std::vector<KnockoutBand> &knockoutRegions() { return m_knockoutRegions; }
    std::vector<Rectangle> &occupiedBoxes() { return m_occupiedBoxes; }
    LayoutResult &result() { return m_result; }
    int32_t getChildCounter() const { return m_childCounter; }
    int32_t getInheritedRegionCount() const { return m_inheritedRegionCount; }
    int32_t getCharactersLaidOut() const { return m_charactersLaidOut; }
    void addCharactersLaidOut(int32_t count) { m_charactersLaidOut += count; }
    bool hasContent() const { return m_hasContent; }
    void setHasContent(bool on) { m_hasContent = on; }
    bool isFitText() const { return m_fitText; }
    void setFitText(bool on) { m_fitText = on; }
    int32_t getSmallestChildIndex() const { return m_smallestChildIndex; }
    int32_t getLargestChildIndex() const { return m_largestChildIndex; }

    // Components placed beside the lines.
    // Adopts the container placed in the content: its ids join the content's result and its
    // margin box the boxes the lines keep clear of.
    void registerChild(Container *child);
    // The space a component laid out at the content may take: the content box from its origin.
    Rectangle getLayoutContext() const;
    // Lays the component out beside the line and adopts its container; its code.
    virtual int32_t layoutComponent(__ReflowableComponent &component, TextLine &line, LayoutResult &result);

    // Lines of the paragraph engine.
    int32_t getLineCount() const { return m_lineCount; }
    // Counts the line and hands it (owned by the flow from now on) to its column; atBottom
    // stacks it at the bottom of the column.
    virtual void addLine(TextLine *line, bool atBottom);
    // The line taken out of its column again, owned by the caller; null when it is not the
    // last line of its column.
    virtual TextLine *removeLine(TextLine &line);
    // Places the containers the line holds.
    virtual void processLineObjects(TextLine &line) { (void)line; }
    // The paragraphs of the flow (a footnote's) laid out into the content as lines stacked at
    // the bottom of their columns, other items as blocks; the result gets what was placed.
    // True when a line did not fit; false, and nothing done, when the flow has no owner.
    bool layoutFootnote(LayoutResult &result, const std::shared_ptr<__ContentFlowIterator> &flow);
    // The ids of the containers below the line join the result.
    void addChildPositions(const Container &line, LayoutResult &result) { recordContainerIds(line, result, false); }

protected:
    // Lays the paragraph out into lines (the font system's paragraph engine); true when the
    // page is full.
    virtual bool layoutParagraph(__RenderParagraph &paragraph);
    // A float carried over from the previous page, null when none is pending.
    virtual std::unique_ptr<PendingFloat> takePendingFloat();
    // False for list items, captions and list markers.
    virtual bool isPlainTextContent() const { return true; }
    // The flow item check: an image or a table among the children and the boxes placed in
    // this pass (lines not searched).
    bool holdsImageOrTable() const;

    // Starts the structure as an item of the flow state; its properties under the content's
    // (null when not wanted and the structure has a list of its own).
    RenderPropertyListPtr beginFlowItem(const StructurePtr &structure, __LineSlot &slot, bool wanted = true);
    // Lays the container out in the box with a flow of its own; its offsets are its margins.
    LayoutResult layoutInBox(Container &container, const Rectangle &box, const std::shared_ptr<__LayoutState> &state,
                             const StructurePtr &structure, const std::shared_ptr<__ContentFlowIterator> &flow);
    // The float placed in the box of this column or the next; code gets its last answer.
    bool placeFloatIn(PendingFloat &pending, Container *reference, int32_t &code);
    bool dropDuplicateEdges(const StructurePtr &structure, RenderPropertyListPtr &paragraph, bool shared);
    std::unique_ptr<Container> createBlock(const StructurePtr &structure,
                                           const std::shared_ptr<__ContentFlowIterator> &flow);

    int32_t m_childCounter = 0;
    int32_t m_lineCount = 0;
    __TextFlowState m_flowState;
    TextFlowSlots *m_flowSlots;
    LayoutResult m_result;
    std::vector<KnockoutBand> m_knockoutRegions;
    std::vector<Rectangle> m_occupiedBoxes;
    float m_footnoteSpacing = -1.0f;
    quorsdk::SymbolID m_wrapRule = quorsdk::kSym_null;
    FlowKey m_flowKey = kUnresolvedFlowKey;
    int32_t m_charactersLaidOut = 0;
    int32_t m_inheritedRegionCount = 0;
    int32_t m_smallestChildIndex = INT_MAX;
    int32_t m_largestChildIndex = -1;
    bool m_hasContent = false;
    bool m_fitText = false;
    // The pass under way.
    std::shared_ptr<__LayoutState> m_passState;
    std::shared_ptr<__ContentFlowIterator> m_passFlow;
    __LineSlot m_pendingSlot;
    // The flow of the block laid out last.
    std::shared_ptr<__ContentFlowIterator> m_blockFlow;
    std::shared_ptr<TextOwnerFlags> m_textOwner;
};

// Kept inline in the engine's line loop (its size would otherwise make it a call). Every
// path answers the one slot, so that it is built in the caller's result; the own flow sets
// every field of it but those it keeps from the incoming slot.
inline __attribute__((always_inline)) __LineSlot TextContent::findLineBox(const LineHeights &heights,
                                                                          const __LineSlot &incoming,
                                                                          float minWidth, bool firstLine)
{
    __LineSlot slot = incoming;
    if (m_flowSlots != &m_flowState || incoming.footnoteStart || m_wrapRule == quorsdk::kSym_null) {
        slot = findLineBoxSlow(heights, incoming, minWidth, firstLine);
        return slot;
    }
    // The first slot the own flow gives, narrowed by the bands beside it, is the answer unless
    // they leave it too narrow.
    if (m_fitText)
        firstLine = true;
    else if (firstLine && m_flowState.__TextFlowState::columnHasLines(0))
        firstLine = false;
    m_flowState.__TextFlowState::slotAtColumnStart(slot, 0.0f, std::max(heights.first, heights.other), firstLine);
    if (slot.width == 0)
        slot = emptyLineSlot();
    else if (m_wrapRule != quorsdk::kSym_none && !m_knockoutRegions.empty() && !narrowByBands(slot, minWidth))
        slot = findLineBoxSlow(heights, incoming, minWidth, firstLine);
    return slot;
}

}  // namespace quor

#endif
