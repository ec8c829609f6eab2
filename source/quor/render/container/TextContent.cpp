/*
 * Works out keep rules, walks container trees, and gives a text content's measures, structure copy
 * and iterators. A line is read here as a paragraph plus a character range, so measuring, copying
 * and iterator building go from the child lines to the paragraph they share. A paragraph's
 * property list may repeat box properties that the content applies itself; both
 * removeDuplicateEdges overloads first settle whether that list may be written in place, then
 * leave the edits to dropDuplicateEdges.
 */
#include "render/container/TextContent.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "PropertyList.h"
#include "StoryLine.h"
#include "PropertyValue.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/list/ListStyles.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

int32_t countKeepLines(int32_t keep, int32_t lineNumber, int32_t lastChar, int32_t lineChars, int32_t length)
{
    // Tested first, since both nibbles are 15 here and would otherwise be read as line counts.
    if ((keep & kKeepTogether) == kKeepTogether) return kAllLines;
    const int32_t start = keep & kKeepStartMask;
    const int32_t end = (keep >> kKeepEndShift) & kKeepStartMask;
    const int64_t lines = static_cast<int64_t>(lineNumber) + 1;
    if (start > 0 && lines < start) return kAllLines;
    if (end > 0) {
        // A line without characters counts one, so the estimate stays finite.
        const double perLine = std::max(lineChars, 1);
        const double estimate = (static_cast<double>(length) - lastChar) / perLine + 0.9;
        // The cap at 1e9 keeps the cast in range, and the floor at 0 covers a lastChar beyond the
        // length.
        const int64_t remaining = static_cast<int64_t>(std::max(0.0, std::min(estimate, 1e9)));
        if (remaining < end) return lines + remaining < end + start ? kAllLines : static_cast<int32_t>(end - remaining);
    }
    return 0;
}

int32_t countKeepWithNext(int32_t keep, int32_t nextKeep, int32_t lineNumber)
{
    if (!((nextKeep & kKeepWithPrevious) || (keep & kKeepWithNext))) return 0;
    // A cancel on either side beats a request from either side.
    if ((nextKeep & kKeepCancelPrevious) || (keep & kKeepCancelNext)) return 0;
    const int32_t start = keep & kKeepStartMask;
    const int32_t end = (keep >> kKeepEndShift) & kKeepStartMask;
    // With start 2 and end 2, a paragraph of 5 lines gives up 2 and keeps 3; one of 4 lines goes
    // whole. An end of 0 still gives up 1 line, so that something moves along with the next
    // paragraph.
    if (start + end < static_cast<int64_t>(lineNumber) + 1) return end == 0 ? 1 : end;
    return kAllLines;
}

bool containsImageOrTable(const std::vector<Container *> &containers)
{
    // Lines hold neither: only the other containers are walked.
    std::vector<const Container *> pending;
    // Pushed in reverse, so that the stack yields the containers in list order. The order affects
    // only how soon a match is found, not the answer.
    for (auto it = containers.rbegin(); it != containers.rend(); ++it)
        if (*it && !(*it)->isTextLine()) pending.push_back(*it);
    while (!pending.empty()) {
        const Container *c = pending.back();
        pending.pop_back();
        if (!c || c->isTextLine()) continue;
        const uint32_t kind = c->getKind();
        if (kind == 2) return true;
        quorsdk::SharedPtr<quorsdk::IStructure> structure;
        c->getStructure(structure);
        if (kind == 0 && structure && structure->getType() == quorsdk::kSym_table) return true;
        for (auto it = c->getChildren().rbegin(); it != c->getChildren().rend(); ++it) pending.push_back(*it);
    }
    return false;
}

void recordContainerIds(const Container &container, LayoutResult &result, bool includeSelf)
{
    // One walk without recursion; the entries form a map, so only the set of ids counts.
    std::vector<const Container *> pending;
    // Seeded with the children only, so the container's own id is stored just through includeSelf.
    for (auto it = container.childRangeBegin(false); it != container.childRangeEnd(false); ++it)
        pending.push_back(*it);
    while (!pending.empty()) {
        const Container *c = pending.back();
        pending.pop_back();
        if (!c) continue;
        result.setProperty(static_cast<quorsdk::SymbolID>(c->getId()), 1);
        for (auto it = c->childRangeBegin(false); it != c->childRangeEnd(false); ++it) pending.push_back(*it);
    }
    if (includeSelf) result.setProperty(static_cast<quorsdk::SymbolID>(container.getId()), 1);
}

float getLastLineWidth(const TextContent &content)
{
    for (auto it = content.childRangeBegin(true); it != content.childRangeEnd(true); ++it) {
        const TextLine *line = *it && (*it)->getKind() == 10 ? dynamic_cast<const TextLine *>(*it) : nullptr;
        if (!line) continue;
        const std::vector<TextRun> &runs = line->lineState.runs;
        // The first line met decides even when it has no runs; the search does not go on to
        // another line.
        return runs.empty() ? 0.0f : runs.back().endX - runs.front().startX;
    }
    return 0;
}

bool hasNoPendingLines(const __LayoutState &state)
{
    // The settled flag wins even while the list still has entries.
    return (state.getFlags() & __LayoutState::kPendingLinesSettled) != 0 || state.getPendingLines().empty();
}

bool takePendingContent(__LayoutState &state, const Container &content)
{
    __ParagraphRecord &record = state.currentParagraph();
    if (record.entries.empty() || !record.holds(content)) return false;
    // The mark belongs to the whole record, so the other contents listed in it stop waiting as
    // well.
    record.pending = false;
    return true;
}

namespace {

// The paragraph's characters first..last (limited to its text) as one text element of the
// node.
void addParagraphRange(quorsdk::IStructure &node, const __RenderParagraph &paragraph, int32_t first, int32_t last)
{
    const std::u32string &text = paragraph.getSource().text;
    const int64_t begin = std::max<int64_t>(first, 0);
    // last is inclusive, hence the + 1, widened beforehand so that the largest int32_t cannot
    // overflow. In a text of 6 characters, first 2 and last 9 give the half-open range 2 to 6.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(last) + 1, static_cast<int64_t>(text.size()));
    if (begin >= end) return;
    std::string bytes;
    char encoded[6];
    for (int64_t i = begin; i < end; ++i)
        bytes.append(encoded, static_cast<size_t>(encodeUtf8(static_cast<uint32_t>(text[static_cast<size_t>(i)]), encoded)));
    if (!bytes.empty()) node.addText(static_cast<int32_t>(bytes.size()), bytes.data());
}

}  // namespace

quorsdk::SharedPtr<quorsdk::IStructure> TextContent::copyStructure()
{
    StructurePtr node = makeStructureNode();
    if (!node) return node;
    // The run of lines of one paragraph under way.
    bool inRun = false;
    const __RenderParagraph *paragraph = nullptr;
    int32_t first = 0, last = 0;
    auto endRun = [&]() {
        if (inRun && paragraph) addParagraphRange(*node, *paragraph, first, last);
    };
    for (auto it = childRangeBegin(false); it != childRangeEnd(false); ++it) {
        Container *child = *it;
        const TextLine *line = child->getKind() == 10 ? dynamic_cast<const TextLine *>(child) : nullptr;
        if (!line) {
            if (StructurePtr copy = child->copyStructure()) node->addInlineChild(copy);
            continue;
        }
        if (inRun && line->paragraph.get() == paragraph) {
            last = line->lastCharIndex;
            continue;
        }
        // Must come before the assignments below, which overwrite the range it writes out. A line
        // without a paragraph also ends the run, but its own run adds no text.
        endRun();
        inRun = true;
        paragraph = line->paragraph.get();
        first = line->firstCharIndex;
        last = line->lastCharIndex;
    }
    // No further line follows to close the last run, so its text would be lost without this call.
    endRun();
    return node;
}

// m_flowSlots points into this very object, and findLineBox compares it with the address of
// m_flowState to choose its short path. A memberwise copy would still point at the source object's
// flow state.
TextContent::TextContent(const StructurePtr &structure, const RenderPropertyListPtr &properties)
    : Container(properties), m_flowState(this), m_flowSlots(&m_flowState)
{
    if (structure) setStructure(structure);
}

TextContent::~TextContent() {}

TextContent *TextContent::create(const StructurePtr &structure, const RenderPropertyListPtr &properties)
{
    return new TextContent(structure, properties);
}

const std::shared_ptr<TextOwnerFlags> &TextContent::getTextOwner()
{
    if (!m_textOwner) m_textOwner = std::make_shared<TextOwnerFlags>();
    const quorsdk::PropertyValue ligatures = getProperty(quorsdk::kSym_ligatures, quorsdk::PropertyValue::makeTrue());
    // The flags are rewritten in place, so whoever already holds the object sees the new value. A
    // value that is neither a bool nor a number allows ligatures, as a missing property does.
    m_textOwner->ligaturesAllowed =
        ligatures.isBool() ? ligatures.isTrue() : !ligatures.isNumeric() || ligatures.getFloat() != 0.0f;
    return m_textOwner;
}

float TextContent::getIntrinsicWidth(float width, float &minWidth)
{
    float widest = 0, second = 0;
    std::unordered_set<const __RenderParagraph *> measured;
    for (Container *child : m_children) {
        float childSecond = 0, childWidth = 0;
        TextLine *line = child->isTextLine() ? dynamic_cast<TextLine *>(child) : nullptr;
        if (line) {
            __RenderParagraph *paragraph = line->paragraph.get();
            // insert reports false for a paragraph already seen, so three lines of one paragraph
            // cost a single measurement. Lines without a paragraph add nothing.
            if (!paragraph || !measured.insert(paragraph).second) continue;
            childWidth = paragraph->getIntrinsicWidth(width, &childSecond);
        } else {
            childWidth = child->getIntrinsicWidth(width, childSecond);
        }
        widest = std::max(widest, childWidth);
        second = std::max(second, childSecond);
    }
    minWidth = second;
    return widest;
}

void TextContent::createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out)
{
    typedef quorsdk::SharedPtr<quorsdk::__StructureIterator> IteratorPtr;
    Container::createStructureIterator(out);
    if (!out) return;
    StructurePtr structure;
    quorsdk::ParagraphVector pieces;
    for (auto it = childRangeBegin(false); it != childRangeEnd(false); ++it) {
        Container *child = *it;
        const TextLine *line = child->isTextLine() ? dynamic_cast<const TextLine *>(child) : nullptr;
        if (!line || !line->paragraph || !line->paragraph->getStructure()) continue;
        // A paragraph's lines follow one another: its pieces are built once for them.
        if (line->paragraph->getStructure() != structure) {
            structure = line->paragraph->getStructure();
            pieces = structure->getParagraphs();
        }
        IteratorPtr bound(new quorsdk::__StructureIterator(structure));
        IteratorPtr reading(
            new quorsdk::__StructureIterator(quorsdk::SharedPtr<quorsdk::IStoryLine>(), &structure->getChildren(), pieces));
        // Walks to the line's first character, at most to the end of the current piece at each
        // step. With pieces of 10, 10 and 20 characters and a line starting at 25, the steps are
        // 10, 10 and 5.
        for (int32_t left = line->firstCharIndex; left > 0 && !reading->isAtEnd();) {
            quorsdk::SharedPtr<quorsdk::__Paragraph> piece;
            int32_t offset = 0;
            reading->getCurrentParagraph(piece, &offset);
            const int32_t room = piece ? piece->getCharacterCount() - offset : 0;
            // Without a piece or room in it the step would be 0 or less and the loop might not
            // end; the iterator then stays where it got to.
            if (room <= 0) break;
            const int32_t step = std::min(left, room);
            reading->advance(step);
            left -= step;
        }
        bound->addChildIterator(reading);
        out->addChildIterator(bound);
    }
}

float TextContent::getMinHeight(const LengthReference *reference)
{
    const float own = Container::getMinHeight(reference);
    __RenderPropertyList *list = m_renderProperties.get();
    // The list's cached line height: dropped whenever the list, its parent or its base change.
    return list ? std::max(own, list->getLineHeight()) : own;
}

float TextContent::getMinWidth(const LengthReference *reference)
{
    const float own = Container::getMinWidth(reference);
    __RenderPropertyList *list = m_renderProperties.get();
    return list ? std::max(own, list->getFontSize()) : own;
}

bool TextContent::isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait)
{
    // Without placed content this answers true at once and the children are not asked, whatever
    // wait says.
    return !m_hasContent || Container::isReadyToDraw(context, clip, quality, wait);
}

bool TextContent::holdsImageOrTable() const
{
    if (containsImageOrTable(m_children)) return true;
    std::vector<Container *> held;
    // Boxes the flow state still holds as pending are searched along with the children, so the
    // answer covers both.
    for (const __FlowEntry &entry : m_flowState.getPendingEntries()) held.push_back(entry.container);
    return containsImageOrTable(held);
}

bool TextContent::anyMatchesA(const void *argument) { return m_hasContent && Container::anyMatchesA(argument); }

bool TextContent::removeDuplicateEdges(const StructurePtr &structure, RenderPropertyListPtr &paragraph)
{
    // More than one holder means that others would see the edits, so a copy is made and the
    // caller's pointer is moved to it.
    return dropDuplicateEdges(structure, paragraph, paragraph.use_count() > 1);
}

bool TextContent::removeDuplicateEdges(__RenderParagraph &paragraph)
{
    const StructurePtr &structure = paragraph.getStructure();
    if (!structure || structure != m_structure) return false;
    RenderPropertyListPtr list = paragraph.getProperties();
    // The paragraph is asked, as the use count would not do here: the local pointer is itself a
    // holder.
    bool shared = !paragraph.hasPrivateProperties();
    if (!list) {
        // Over the structure's own list, which belongs to the book: written only in a copy.
        const __LayoutState *state = paragraph.getLayoutState().get();
        list = __RenderPropertyList::makeShared(state, structure->getPropertyList());
        if (!list) list = __RenderPropertyList::create(nullptr);
        if (!list) return false;
        // Linked under the content's list only when it has no parent yet, so an existing chain of
        // inheritance is kept.
        if (m_renderProperties && !list->getParent()) list->setParent(m_renderProperties);
        shared = true;
    }
    const RenderPropertyListPtr before = list;
    if (!dropDuplicateEdges(structure, list, shared)) return false;
    // A list edited in place is already the paragraph's own and needs no storing. A replaced one
    // is stored and marked private, so the next call can write to it directly.
    if (list != before || !paragraph.getProperties()) paragraph.setProperties(list, list != before);
    return true;
}

bool TextContent::dropDuplicateEdges(const StructurePtr &structure, RenderPropertyListPtr &paragraph, bool shared)
{
    using namespace quorsdk;
    if (!paragraph || !structure || structure != m_structure) return false;
    // Looks at the list's own entries only; an inherited width or font size is no reason to
    // rewrite it.
    auto holds = [&](SymbolID id) { return __PropertyList::hasLocalProperty(id, paragraph->getPropertyList().get()); };
    const PropertyValue position = paragraph->getProperty(kSym_position, PropertyValue::initSymbol(kSym_default));
    const bool positioned = !(position.isSymbol() && position.getPayload() == kSym_default);
    if (!m_margin.anySet() && !m_padding.anySet() && !holds(kSym_width) && !holds(kSym_font_size) && !positioned)
        return false;
    // Done after the early return and before the first write: an untouched list costs no copy, and
    // a shared one is not changed for its other holders. If the copy fails, nothing has been
    // altered.
    if (shared) {
        RenderPropertyListPtr copy = paragraph->createChild();
        if (!copy) return false;
        paragraph = copy;
    }
    paragraph->removeProperty(kSym_width);
    paragraph->removeProperty(kSym_font_size);
    // Written out as the default instead of removed, so the lookup above reads the default next
    // time.
    paragraph->setProperty(kSym_position, PropertyValue::initSymbol(kSym_default));
    static const SymbolID kMargins[4] = {kSym_margin_top, kSym_margin_left, kSym_margin_bottom, kSym_margin_right};
    static const SymbolID kPaddings[4] = {kSym_padding_top, kSym_padding_left, kSym_padding_bottom,
                                          kSym_padding_right};
    // The same edge number indexes both tables and isSet, so their order of top, left, bottom,
    // right must match the numbering of m_margin and m_padding. If the content sets only edge 1 of
    // its margin, the paragraph loses margin_left and keeps its other margins.
    for (int edge = 0; edge < 4; ++edge) {
        if (m_margin.isSet(edge)) paragraph->removeProperty(kMargins[edge]);
        if (m_padding.isSet(edge)) paragraph->removeProperty(kPaddings[edge]);
    }
    return true;
}

}  // namespace quor
