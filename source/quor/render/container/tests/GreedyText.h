// A text content with a greedy paragraph engine for pagination tests and benchmarks: each
// paragraph's text (from the current GreedyBook) is filled into the slots findLineBox gives,
// as many characters as a slot holds at FixedFont's advance, broken after the last space that
// fits. A cut paragraph resumes where its progress ended.
#ifndef QUOR_RENDER_CONTAINER_TESTS_GREEDYTEXT_H
#define QUOR_RENDER_CONTAINER_TESTS_GREEDYTEXT_H

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "services/testing/FixedFont.h"

namespace quor_test {

const float kGreedyFontSize = 10;
const float kGreedyLineHeight = 12;

// The texts the engine lays out, by paragraph structure.
struct GreedyBook {
    std::unordered_map<const quorsdk::IStructure *, std::string> texts;
    // Paragraphs laid out as footnotes of their column.
    std::unordered_set<const quorsdk::IStructure *> footnotes;

    // Adds the paragraph's text. Texts added in reading order are also kept, in that order,
    // in one block beside the map, so that the engine, walking them in order, finds each by
    // its index.
    void add(const quorsdk::IStructure *paragraph, const std::string &text)
    {
        texts[paragraph] = text;
        positions[paragraph] = order.size();
        order.emplace_back(paragraph, text);
    }

    // The paragraph's text: the next in reading order or the last one found (a paragraph
    // continued on the next page) by index, any other by look-up (the walk then goes on
    // from there).
    const std::string &text(const quorsdk::IStructure *paragraph)
    {
        if (cursor < order.size() && order[cursor].first == paragraph) return order[cursor++].second;
        if (cursor > 0 && order[cursor - 1].first == paragraph) return order[cursor - 1].second;
        const auto found = positions.find(paragraph);
        if (found == positions.end()) return texts[paragraph];
        cursor = found->second + 1;
        return order[found->second].second;
    }

    // The book the engine reads; set by the test or benchmark.
    static GreedyBook *&current()
    {
        static GreedyBook *book = nullptr;
        return book;
    }

private:
    std::vector<std::pair<const quorsdk::IStructure *, std::string>> order;
    std::unordered_map<const quorsdk::IStructure *, size_t> positions;
    size_t cursor = 0;
};

inline float greedyAdvance() { return quor::testing::FixedFont(kGreedyFontSize).getGlyphAdvanceX(0); }

// The end (exclusive) of the line starting at first in a slot of the width.
inline int32_t greedyLineEnd(const std::string &text, int32_t first, float width)
{
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t fits = std::max(1, static_cast<int32_t>(width / greedyAdvance()));
    int32_t end = std::min(length, first + fits);
    if (end < length) {
        const size_t space = text.rfind(' ', static_cast<size_t>(end - 1));
        if (space != std::string::npos && static_cast<int32_t>(space) >= first) end = static_cast<int32_t>(space) + 1;
    }
    return end;
}

// The engine's line for characters [first, end) of the paragraph in the slot.
inline quor::TextLine *makeGreedyLine(const quor::__LineSlot &slot,
                                      const std::shared_ptr<quor::__RenderParagraph> &paragraph, int32_t index,
                                      int32_t first, int32_t end)
{
    quor::TextLine *line = new quor::TextLine();
    line->setUpFromSlot(slot);
    line->height = kGreedyLineHeight;
    line->descent = quor::testing::FixedFont(kGreedyFontSize).getDescent();
    line->paragraph = paragraph;
    line->lineIndex = static_cast<int16_t>(index);
    line->firstCharIndex = first;
    line->lastCharIndex = end - 1;
    return line;
}

class GreedyText : public quor::TextContent {
public:
    explicit GreedyText(const quor::RenderPropertyListPtr &list)
        : TextContent(quorsdk::SharedPtr<quorsdk::IStructure>(), list)
    {
    }

protected:
    bool layoutParagraph(quor::__RenderParagraph &) override
    {
        GreedyBook &book = *GreedyBook::current();
        std::shared_ptr<quor::__RenderParagraph> paragraph = getPassFlow()->getCurrentParagraph();
        const std::string &text = book.text(paragraph->getStructure().get());
        const int32_t length = static_cast<int32_t>(text.size());
        quor::__RenderParagraph::Progress &progress = paragraph->startProgress();
        LineHeights heights;
        heights.first = heights.other = kGreedyLineHeight;
        const bool footnote = !book.footnotes.empty() && book.footnotes.count(paragraph->getStructure().get()) != 0;
        quor::TextLine *last = nullptr;
        while (progress.characters < length) {
            quor::__LineSlot incoming = pendingLineSlot();
            incoming.footnoteStart = footnote && progress.characters == 0;
            quor::__LineSlot slot = findLineBox(heights, incoming, greedyAdvance(), progress.characters == 0);
            if (slot.width == 0) {
                if (last) applyKeepLines(*last);
                return true;
            }
            const int32_t first = progress.characters;
            const int32_t end = greedyLineEnd(text, first, slot.width);
            last = makeGreedyLine(slot, paragraph, progress.lines, first, end);
            getFlowState().placeLine(last, footnote, ++m_childCounter);
            addCharactersLaidOut(end - first);
            progress.characters = end;
            ++progress.lines;
            if (!footnote) pendingLineSlot() = slot;
        }
        progress.complete = true;
        getPassFlow()->next();
        return false;
    }
};

inline quor::Container *createGreedyText(const quor::RenderPropertyListPtr &node) { return new GreedyText(node); }

}  // namespace quor_test

#endif
