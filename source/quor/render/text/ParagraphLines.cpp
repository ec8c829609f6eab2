/*
 * Places a paragraph's lines in a content until the text ends, the content is full or the pass is
 * aborted. layoutContentParagraph resumes at the paragraph's progress and calls
 * layoutParagraphLines, which prepares the formatting, lets fillLines move lines from the layout
 * into the content, and then settles the end: space after, a shortened last line, or text given
 * back. For each kept line, start, the content's character count and the iteration, if there is
 * one, advance by the same number. layoutFootnote runs its own loop over the items of a flow,
 * without the keep rules.
 */
#include "render/text/ParagraphLines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "PropertyList.h"
#include "PropertyValue.h"
#include "UlxSymbols.h"
#include "interface/Document.h"
#include "render/container/LayoutResult.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderComponent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/text/AdaptiveComponentLayout.h"
#include "render/text/LineBuild.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// A real value is cut toward zero, so 0.9 counts as 0, like a missing style or a value that is not
// a number. Only a paragraph with 0 passes on its last line's record and its space after.
int32_t floatValueOf(const __RenderParagraph &paragraph)
{
    const RenderPropertyListPtr &style = paragraph.getProperties();
    if (!style) return 0;
    const PropertyValue value = style->getProperty(quorsdk::kSym_float);
    return value.isNumeric() ? static_cast<int32_t>(std::trunc(value.getFloat())) : 0;
}

// A set mark as a whole number: a real one truncated, -1 for one that is not a number.
int32_t markOf(const PropertyValue &mark)
{
    return mark.isNumeric() ? static_cast<int32_t>(std::trunc(mark.getFloat())) : -1;
}

// Both ends are inclusive: characters 10 to 14 make 5, and a last index one below the first makes
// 0.
int32_t characterCountOf(const TextLine &line) { return line.lastCharIndex - line.firstCharIndex + 1; }

// Takes the line back into the layout: the next line starts at its first character again.
void takeBack(TextLayout &layout, const TextLine &line)
{
    // The line itself is left to the caller, who may delete it only after this call, since its
    // runs are read below. Clearing done matters for a paragraph's last line, whose text has to be
    // placed again.
    layout.setLineCount(std::max(0, layout.getLineCount() - 1));
    layout.setNextChar(line.firstCharIndex);
    layout.setDone(false);
    // The glyphs its runs took are measured again (ellipsis or justification changed them).
    int32_t first = INT32_MAX, last = -1;
    for (const TextRun &run : line.lineState.runs) {
        if (run.firstGlyph < 0) continue;
        first = std::min(first, run.firstGlyph);
        last = std::max(last, run.lastGlyph);
    }
    // With no glyphs in the runs the range is still INT32_MAX to -1, and nothing is measured.
    if (first <= last) layout.remeasureGlyphs(first, last);
}

// The components being laid out through embedding, on this thread, and how deep.
struct EmbeddingScope {
    static std::set<const void *> &active()
    {
        thread_local std::set<const void *> components;
        return components;
    }
    static int32_t &depth()
    {
        thread_local int32_t value = 0;
        return value;
    }
    explicit EmbeddingScope(const void *component) : m_component(component)
    {
        // The depth is tested first, so at the limit nothing is inserted. An insert that finds the
        // component already in the set reports false, which is how nesting in itself is
        // recognised.
        m_entered = depth() < kMaxEmbeddingDepth && active().insert(component).second;
        if (m_entered) ++depth();
    }
    ~EmbeddingScope()
    {
        // A scope that did not enter owns no entry. Erasing here would remove the outer scope's,
        // and the component could be entered again while it is still being laid out.
        if (!m_entered) return;
        active().erase(m_component);
        --depth();
    }
    EmbeddingScope(const EmbeddingScope &) = delete;
    EmbeddingScope &operator=(const EmbeddingScope &) = delete;
    bool entered() const { return m_entered; }

private:
    const void *m_component;
    bool m_entered;
};

// Drops the hyphenated fragment the line ends with; its characters go back to the paragraph.
int32_t dropFragment(TextContent &content, TextLine &line, int32_t &start, TextIteration *iteration)
{
    const int32_t dropped = line.removeTrailingFragment();
    if (dropped <= 0) return 0;
    // The dropped characters leave start, the content's count and the iteration alike; otherwise
    // the text would go on behind the fragment and lose it.
    start -= dropped;
    content.addCharactersLaidOut(-dropped);
    if (iteration) iteration->stepBack(dropped);
    return dropped;
}

int64_t startOffsetOf(const quorsdk::PositionValue &value)
{
    const quorsdk::TaggedValue &tagged = value.tagged;
    if (tagged.tag == quorsdk::TaggedValue::kOneWord) return tagged.first;
    if (tagged.tag == quorsdk::TaggedValue::kBytes && tagged.size() == 4 && tagged.data()) {
        uint32_t word = 0;
        // The four bytes are read in the machine's own order into an unsigned word, so the offset
        // is not negative: four 0xFF bytes give 4294967295, beyond the last character of any line.
        std::copy_n(static_cast<const unsigned char *>(tagged.data()), 4, reinterpret_cast<unsigned char *>(&word));
        return word;
    }
    return 0;
}

}  // namespace

// True tells the caller to stop here: a forced break, an aborted pass, a component that does not
// fit, or a full content. start comes back as the first character still to be placed.
bool layoutParagraphLines(TextContent &content, TextIteration *iteration, TextLine *&lastLine, LineRecord &record,
                          int32_t &start, const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__RenderParagraph> &paragraph)
{
    if (!paragraph) return false;
    __RenderParagraph &p = *paragraph;
    const int32_t floatValue = floatValueOf(p);
    p.prepare(&content, start);
    const int32_t keep = p.formatting().keepFlags;
    LayoutResult &result = content.result();
    // The break is taken only when the result already holds something; without that test a
    // paragraph asking for it would break in an empty content too. No line has been taken yet, so
    // start is unchanged.
    if (!result.isEmpty() && (keep & kBreakBeforeAlways)) {
        result.setFlag(LayoutResult::kForcedBreak, true);
        return true;
    }
    RenderDocPage *page = content.getPage();
    if (start == 0) {
        // Only the paragraph's beginning gets space before. At the top of a page the style's own
        // space_before is taken off again: a formatted space of 20 with a property of 12 leaves 8.
        float before = p.formatting().spaceBefore;
        if (page && page->isAtPageTop() && p.getProperties())
            before -=
                resolveLengthValue(p.getProperties()->getProperty(quorsdk::kSym_space_before,
                                                                  PropertyValue::setInteger(0, quorsdk::kUnitNone)),
                                   LengthReference(p.getProperties().get(), content.getContentHeight()));
        record.spaceBefore = static_cast<int32_t>(before);
    }
    // This has to follow the page top test above. It also runs for a continued paragraph, so the
    // next one on the page keeps its space.
    if (page) page->clearPageTop();
    // Hyphenated lines of an earlier paragraph do not count towards this one's hyphenation
    // thresholds.
    record.hyphenHistory = 0;
    TextLayout &layout = p.getLayout();
    layout.setLineContext(record, p.getContainer());

    int32_t previousCount = content.getCharactersLaidOut();
    bool full = false;
    // An aborted pass or a component that does not fit leaves at once, before space after,
    // overflow and keep rules are applied.
    if (fillLines(content, iteration, lastLine, start, previousCount, full, paragraph, state)) return true;

    if (layout.isDone()) {
        p.setContainer(nullptr);
        if (floatValue == 0 && lastLine) {
            record = TextLayout::lineRecordFromLine(*lastLine);
            record.bottomMargin = static_cast<int32_t>(p.formatting().spaceAfter);
            // The margin in the record is truncated while the column shift is rounded: a space
            // after of 7.6 gives a margin of 7 and a shift of 8.
            const float after = std::round(p.formatting().spaceAfter);
            if (after != 0) content.getFlowState().shiftColumnUsed(after, *lastLine);
        }
    } else {
        const SymbolID overflow = layout.getOverflowMode();
        if (overflow == quorsdk::kSym_ellipsis || overflow == quorsdk::kSym_text_clip) {
            // Only a line of this paragraph can be laid out again.
            if (lastLine && lastLine->paragraph.get() == &p) {
                // The removed line belongs to this function now. Its characters are uncounted and
                // the layout set back before it is deleted, so the calls of nextLine below begin
                // at its first character.
                if (TextLine *taken = content.removeLine(*lastLine)) {
                    const int32_t characters = characterCountOf(*taken);
                    content.addCharactersLaidOut(-characters);
                    takeBack(layout, *taken);
                    start = taken->firstCharIndex;
                    delete taken;
                }
                lastLine = nullptr;
            }
            const RenderPropertyListPtr &style = p.getProperties();
            const PropertyValue wordBreak = style ? style->getProperty(quorsdk::kSym_word_break) : PropertyValue();
            // This tells a word_break set on the style itself from one it merely resolves to. The
            // latter is removed afterwards rather than written back, so break_all does not leave a
            // local value behind.
            const bool hadWordBreak = style && quorsdk::__PropertyList::hasLocalProperty(
                                                   quorsdk::kSym_word_break, style->getPropertyList().get());
            if (style) style->setProperty(quorsdk::kSym_word_break, PropertyValue::initSymbol(quorsdk::kSym_break_all));
            bool lineFull = false;
            TextLine *line = p.nextLine(lineFull);
            if (style) {
                if (hadWordBreak)
                    style->setProperty(quorsdk::kSym_word_break, wordBreak);
                else
                    style->removeProperty(quorsdk::kSym_word_break);
            }
            // If breaking anywhere gave no line, or one that reports the content full, the text is
            // filled once more. The style has its own word_break back by now, so this try breaks
            // as the paragraph normally does.
            if (!line || lineFull) {
                if (line) takeBack(layout, *line);
                delete line;
                line = p.nextLine(lineFull);
            }
            if (line) {
                content.addLine(line, false);
                if (overflow == quorsdk::kSym_ellipsis) line->truncateWithEllipsis(line->getContentWidth());
                // The line holds what it shows; the rest of the text comes after it.
                const int32_t n = std::max(0, characterCountOf(*line));
                if (iteration) {
                    if (p.getPositionId() != 0) result.setProperty(static_cast<SymbolID>(p.getPositionId()), 1);
                    iteration->advance(n);
                }
                start += n;
                content.addCharactersLaidOut(n);
                lastLine = line;
            }
        } else if (lastLine && !iteration) {
            if (lastLine->hyphenHistory & 1) dropFragment(content, *lastLine, start, nullptr);
        } else if (lastLine) {
            // The keep rules may take lines back: of this paragraph, or of the one before it
            // when this one placed none.
            const bool own = lastLine->paragraph.get() == &p;
            int32_t value = own ? content.applyKeepLines(*lastLine) : content.applyKeepWithNext(*lastLine, p);
            if (value > 0) {
                // The lines taken back are gone.
                lastLine = nullptr;
                // The value counts characters of this paragraph only when the last line is its
                // own. Taken from the paragraph before, they must not move this one's start.
                if (own) {
                    start -= value;
                    iteration->stepBack(value);
                }
            } else if (own && (lastLine->hyphenHistory & 1)) {
                value = dropFragment(content, *lastLine, start, iteration);
            }
            if (value != 0 && p.getPositionId() != 0)
                result.setProperty(static_cast<SymbolID>(p.getPositionId()), value);
            // Lines of paragraphs without a position id leave no entry but do hold text.
            if (result.isEmpty() && content.getCharactersLaidOut() <= 0)
                result.setFlag(LayoutResult::kNothingPlaced, true);
        }
    }
    // The break after outranks the fill state: the caller is told to stop even if the last line
    // left room.
    if (keep & kBreakAfterAlways) {
        result.setFlag(LayoutResult::kForcedBreak, true);
        return true;
    }
    return full;
}

// True means stop at once, with the line in hand freed and not counted; false means the text ran
// out or the content is full. In the latter case the line that reported it is still placed.
bool fillLines(TextContent &content, TextIteration *iteration, TextLine *&lastLine, int32_t &start,
               int32_t &previousCount, bool &full, const std::shared_ptr<__RenderParagraph> &paragraph,
               const std::shared_ptr<__LayoutState> &state)
{
    __RenderParagraph &p = *paragraph;
    bool markPending = !p.formatting().paragraphMark.isUnset();
    AdaptiveComponentLayout components(&content, paragraph, state);
    TextLayout &layout = p.getLayout();
    // nextLine moves the layout's record and container on, so both are saved before each line is
    // made. They are needed to make the same line again.
    LineRecord saved = layout.getLineRecord();
    Container *savedContainer = layout.getLineContainer();
    LayoutResult &result = content.result();
    std::unique_ptr<TextLine> line(p.nextLine(full));
    while (line) {
        if (iteration && iteration->reachedLimit()) {
            result.setFlag(LayoutResult::kAborted, true);
            return true;
        }
        const int32_t code = components.processLine(*line, result);
        // A component has just been placed, so the line is given up and its characters are filled
        // again from the saved context. Without restoring it, the new line would follow the record
        // of the discarded one.
        if (code == AdaptiveComponentLayout::kPlaced) {
            takeBack(layout, *line);
            layout.setLineContext(saved, savedContainer);
            line.reset(p.nextLine(full));
            continue;
        }
        // The result is emptied, including entries made before this paragraph, and neither flag
        // remains to describe a partial layout.
        if (code == AdaptiveComponentLayout::kDoesNotFit) {
            result.setFlag(LayoutResult::kIncomplete, false);
            result.setFlag(LayoutResult::kNothingPlaced, false);
            result.properties.clear();
            return true;
        }
        // The mark is recorded once, with the first line that passes the checks above. A paragraph
        // stopped before that leaves the state's last mark as it was.
        if (markPending) {
            if (__LayoutState *own = p.getLayoutState().get())
                own->setLastParagraphMark(markOf(p.formatting().paragraphMark));
            markPending = false;
        }
        if (line->drawText) content.setHasContent(true);
        TextLine *kept = line.release();
        content.addLine(kept, false);
        content.processLineObjects(*kept);
        placeEmbeddedComponents(content, p, *kept, p.getLayoutState(), result);
        const int32_t n = characterCountOf(*kept);
        if (iteration && p.getPositionId() != 0) result.setProperty(static_cast<SymbolID>(p.getPositionId()), 1);
        content.addChildPositions(*kept, result);
        // This keeps the count from before the newest line: after lines of 40 and 35 characters in
        // a content that began at 0, it is 40 while the content's count is 75.
        previousCount = content.getCharactersLaidOut();
        start += n;
        content.addCharactersLaidOut(n);
        if (iteration) iteration->advance(n);
        lastLine = kept;
        if (full) return false;
        saved = layout.getLineRecord();
        savedContainer = layout.getLineContainer();
        line.reset(p.nextLine(full));
    }
    return false;
}

void placeEmbeddedComponents(TextContent &content, __RenderParagraph &paragraph, TextLine &line,
                             const std::shared_ptr<__LayoutState> &state, LayoutResult &result)
{
    // A span belongs to the line holding its first character, so one running over several lines is
    // laid out once. The early break relies on spans sorted by offset: for a line of 20 to 34,
    // offset 12 is passed over, 20 and 34 are taken, and 35 ends the loop.
    for (const __StyleSpanEntry &span : paragraph.styleSpans()) {
        const int64_t offset = startOffsetOf(span.item.offset);
        if (offset < line.firstCharIndex) continue;
        if (offset > line.lastCharIndex) break;
        const quorsdk::SharedPtr<quorsdk::__PropertyList> &list = span.item.style;
        if (!list || !quorsdk::__PropertyList::hasLocalProperty(quorsdk::kSym_embed, list.get())) continue;
        layoutEmbeddedComponent(content, line, state, result, span.style);
    }
}

int32_t layoutEmbeddedComponent(TextContent &content, TextLine &line, const std::shared_ptr<__LayoutState> &state,
                                LayoutResult &result, const RenderPropertyListPtr &element)
{
    if (!element || !state) return 0;
    const PropertyValue embed = element->getProperty(quorsdk::kSym_embed);
    IDocument *document = state->getDocument();
    if (!embed.isSymbol() || !document) return 0;
    quorsdk::SharedPtr<quorsdk::IComponent> component =
        document->getComponent(static_cast<SymbolID>(embed.getPayload()));
    if (!component) return 0;
    // A component that embeds itself, directly or further down, is not laid out again.
    EmbeddingScope scope(component.get());
    if (!scope.entered()) return 0;
    auto rendered = std::make_shared<__RenderComponent>(state, &content, component);
    // The scope stays alive during this call, so embeddings met inside it find the component
    // marked as active.
    return content.layoutComponent(*rendered, line, result);
}

}  // namespace quor

namespace quor {

// The limit is an abort of the content's pass, not a number of characters.
bool ContentPassIteration::reachedLimit() const { return isLayoutAborted(m_content.getPassFlow()); }

TextLine *getLastLine(TextContent &content)
{
    const std::vector<__FlowColumn> &columns = content.getFlowState().getColumns();
    // Columns without lines are passed over from the end. The first one with content decides: if
    // it ends with something other than a text line the answer is null, and no earlier line is
    // looked for.
    for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
        if (!column->lines || column->lines->empty()) continue;
        Container *last = column->lines->back().container;
        return last && last->isTextLine() ? static_cast<TextLine *>(last) : nullptr;
    }
    return nullptr;
}

bool layoutContentParagraph(__RenderParagraph &paragraph, TextContent &content)
{
    std::shared_ptr<__RenderParagraph> held = paragraph.weak_from_this().lock();
    if (!held) return false;
    std::shared_ptr<__LayoutState> state = content.getPassState() ? content.getPassState() : paragraph.getLayoutState();
    __RenderParagraph::Progress &progress = paragraph.startProgress();
    // A paragraph completed earlier is laid out from its beginning again; an unfinished one goes
    // on where its last pass ended.
    int32_t start = progress.complete ? 0 : progress.characters;
    TextContentLineBoxes boxes(content);
    TextLayout &layout = paragraph.getLayout();
    // The provider is a local object, so the layout must let go of it on both ways out, normal and
    // by exception, or it would keep a dangling pointer.
    layout.setLineBoxProvider(&boxes);
    TextLine *lastLine = getLastLine(content);
    LineRecord record;
    const int32_t before = start;
    ContentPassIteration iteration(content, start);
    bool stop = false;
    try {
        stop = layoutParagraphLines(content, &iteration, lastLine, record, start, state, held);
    } catch (...) {
        layout.setLineBoxProvider(nullptr);
        throw;
    }
    layout.setLineBoxProvider(nullptr);
    progress.characters = start;
    progress.complete = layout.isDone();
    // This goes up by one for a pass that moved start forward, however many lines it placed.
    if (start > before) ++progress.lines;
    return stop || !progress.complete;
}

}  // namespace quor

namespace quor {

// Returns true when the content filled up before the flow's end. Without a flow, an owner or a
// state it returns false before the wrap rule is touched.
bool TextContent::layoutFootnote(LayoutResult &result, const std::shared_ptr<__ContentFlowIterator> &flow)
{
    std::shared_ptr<LayoutFlowOwner> owner = flow ? flow->getOwner() : nullptr;
    std::shared_ptr<__LayoutState> state = owner ? owner->getLayoutState() : nullptr;
    if (!state) return false;
    LineRecord record;
    record.providerFlag = 1;
    const SymbolID wrapRule = getWrapRule();
    setWrapRule(quorsdk::kSym_none);
    TextContentLineBoxes boxes(*this);
    bool full = false;
    while (!full && !flow->isAtEnd()) {
        quorsdk::IStructure *current = flow->peekCurrentStructure().get();
        std::shared_ptr<__RenderParagraph> paragraph;
        int32_t start = 0;
        if (current && current->getType() == quorsdk::kSym_text) paragraph = flow->getCurrentParagraph(&start);
        if (!paragraph) {
            bool stop = false;
            const int32_t passed = flow->getItemsPassed();
            result.merge(layoutItem(flow, m_pendingSlot, stop));
            // An item that did not move the flow is stepped over here, or the loop would meet it
            // forever.
            if (!flow->isAtEnd() && flow->getItemsPassed() == passed) flow->next();
            continue;
        }
        __RenderParagraph &p = *paragraph;
        p.prepare(this, start);
        // A paragraph with a mark sets no space of its own; the record keeps what it held, at
        // first a fresh one and later that of the previous paragraph's last line.
        if (p.formatting().paragraphMark.isUnset())
            record.spaceBefore = static_cast<int32_t>(p.formatting().spaceBefore);
        // The columns take the note paragraph's grid, as they take every other item's.
        if (p.getStructure()) beginFlowItem(p.getStructure(), m_pendingSlot, false);
        TextLayout &layout = p.getLayout();
        layout.setLineBoxProvider(&boxes);
        layout.setLineContext(record, p.getContainer());
        bool markPending = !p.formatting().paragraphMark.isUnset();
        TextLine *last = nullptr;
        while (TextLine *line = p.nextLine(full)) {
            if (markPending) {
                state->setLastParagraphMark(markOf(p.formatting().paragraphMark));
                markPending = false;
            }
            addLine(line, true);
            processLineObjects(*line);
            placeEmbeddedComponents(*this, p, *line, p.getLayoutState(), result);
            const int32_t n = characterCountOf(*line);
            // The flow stands where the note goes on in the next content.
            if (flow->peekCurrentStructure().get() == p.getStructure().get()) flow->advance(n);
            result.setProperty(static_cast<SymbolID>(p.getPositionId()), 1);
            start += n;
            last = line;
            if (full) break;
        }
        layout.setLineBoxProvider(nullptr);
        // When full, the paragraph keeps its container and the flow is not moved to the next item.
        // Only a finished paragraph passes its last line's record on.
        if (full) break;
        p.setContainer(nullptr);
        if (last) record = TextLayout::lineRecordFromLine(*last);
        // Text the flow counts differently from the paragraph leaves it on the item.
        if (flow->peekCurrentStructure().get() == p.getStructure().get()) flow->next();
    }
    // Both ways out of the loop come through here, so the content gets its own wrap rule back.
    setWrapRule(wrapRule);
    return full;
}

}  // namespace quor
