// A laid-out page of plain text lines for decoration maps, and a provider of decorations:
// line i holds element first + i, characters 0-9, each 10 wide and 12 high, the line placed
// 20 below the one before; the page's book turns a range into one span per element from the
// start's to the end's.
#ifndef QUOR_RENDER_ANNOTATIONS_TESTS_DECORATIONPAGE_H
#define QUOR_RENDER_ANNOTATIONS_TESTS_DECORATIONPAGE_H

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "Position.h"
#include "interface/Decorations.h"
#include "render/container/RenderDocPage.h"
#include "render/property/RenderPropertyList.h"
#include "services/testing/FakePositionInfo.h"

namespace quor_test {

inline quorsdk::Position plain(uint32_t element, uint32_t index)
{
    quorsdk::Position p;
    p.elementId = element;
    p.value.tagged.setWord(index);
    return p;
}

// One line of text in its own coordinates, its top at 0; only the transform carries the line's
// place on the page. A caller that skips the transform sees all lines on top of each other.
class LineBox : public quor::Container {
public:
    LineBox(const quor::RenderPropertyListPtr &list, uint32_t kind, float y) : Container(list), m_kind(kind), m_y(y) {}
    uint32_t getKind() const override { return m_kind; }
    bool hasContentRects() const override { return true; }
    void getContentRects(int32_t first, int32_t last, std::vector<quor::Rectangle> &out) override
    {
        // Both indices are inclusive, hence the + 1: characters 2 to 4 give x = 20 and width 30.
        out.push_back(quor::Rectangle(10.0f * first, 0, 10.0f * (last - first + 1), 12));
    }
    void getTransform(quor::QuorTransform &out, int32_t) const override
    {
        out = quor::QuorTransform::makeTranslate(0, m_y);
    }
    void getFirstPosition(quorsdk::Position &out) const override { out = plain(getId(), 0); }
    void getLastPosition(quorsdk::Position &out) const override { out = plain(getId(), 9); }

private:
    uint32_t m_kind;
    float m_y;
};

class LineRanges : public quor::testing::ElementPositionInfo {
public:
    // Code 10 for ends out of order or without an index.
    int getPositionSetForRange(const quorsdk::Position &from, const quorsdk::Position &to,
                               quorsdk::__PositionSet &out) override
    {
        uint32_t a = 0, b = 0;
        if (!quorsdk::valueWord(from.value, a) || !quorsdk::valueWord(to.value, b)) return 10;
        if (to.elementId < from.elementId || (to.elementId == from.elementId && b < a)) return 10;
        // The first element starts at a, the last ends at b, and elements between are taken whole.
        // From (5, 7) to (7, 2) the spans are element 5 from 7 with length 3, element 6 from 0
        // with length 10, and element 7 from 0 with length 3. When both ends share an element, the
        // one span uses a and b together.
        for (uint32_t element = from.elementId; element <= to.elementId; ++element) {
            const uint32_t start = element == from.elementId ? a : 0;
            const uint32_t end = element == to.elementId ? b : 9;
            quorsdk::PositionSpan span;
            span.start = plain(element, start);
            span.extent.tagged.setWord(end - start + 1);
            out.add(span);
        }
        return 0;
    }
};

class LineBook : public quorsdk::IDigitalBook {
public:
    int getBookStorage(quorsdk::SharedPtr<quorsdk::IBookStorage> &) override { return 1; }
    int getBookContent(quorsdk::SharedPtr<quorsdk::IBookContent> &) override { return 18; }
    quorsdk::ISymbolTable *getSymbolTable() override { return nullptr; }
    quorsdk::IStringTable *getStringTable() override { return nullptr; }
    int getBookPositionInfo(quorsdk::SharedPtr<quorsdk::IBookPositionInfo> &out) override
    {
        // The deleter does nothing because ranges is a member of the book; deleting it through the
        // pointer would free memory that was never allocated on its own. What is handed out is
        // therefore good only while the book lives.
        out = quorsdk::SharedPtr<quorsdk::IBookPositionInfo>(&ranges, [](quorsdk::IBookPositionInfo *) {});
        return 0;
    }

    LineRanges ranges;
};

// The page owns its lines; the book outlives the page.
struct LinePage {
    // Lays out lineCount lines for consecutive elements. With firstElement 5 and lineCount 3 the
    // lines hold elements 5, 6 and 7 at y = 0, 20 and 40, and the page's position set gets one
    // span of ten characters for each, matching the first and last positions the lines report.
    LinePage(uint32_t firstElement, int32_t lineCount, uint32_t lineKind = 0)
    {
        page = std::make_shared<quor::RenderDocPage>(quor::__RenderPropertyList::create(nullptr));
        page->setBook(&book);
        std::shared_ptr<quorsdk::__PositionSet> onPage = std::make_shared<quorsdk::__PositionSet>();
        for (int32_t i = 0; i < lineCount; ++i) {
            quor::RenderPropertyListPtr list = quor::__RenderPropertyList::create(nullptr);
            list->setParent(page->getRenderProperties());
            LineBox *line = new LineBox(list, lineKind, 20.0f * i);
            line->setId(firstElement + static_cast<uint32_t>(i));
            line->setParent(page.get());
            page->addChild(line);
            lines.push_back(line);
            quorsdk::PositionSpan span;
            span.start = plain(line->getId(), 0);
            span.extent.tagged.setWord(10);
            onPage->add(span);
        }
        page->setPositionSet(onPage);
    }

    // Stands before page because members are destroyed in reverse order, which lets the page go
    // first. A shared copy of page kept beyond this struct would break that order.
    LineBook book;
    std::shared_ptr<quor::RenderDocPage> page;
    std::vector<LineBox *> lines;
};

// Answers a copy of its records for every range and records what comes back.
class ListProvider : public quor::IContentDecorationDataProvider {
public:
    int32_t getDecorations(const quorsdk::Position &start, const quorsdk::Position &end,
                           quor::ContentDecorationEntry **out) override
    {
        // The asked range is only remembered, not applied: records outside it are answered too, so
        // clipping and skipping are left to the code under test.
        askedStart = start;
        askedEnd = end;
        *out = nullptr;
        // With no records the caller gets null and a count of 0, and made stays as it was, so
        // there is nothing to hand back.
        if (records.empty()) return 0;
        *out = new quor::ContentDecorationEntry[records.size()];
        for (size_t i = 0; i < records.size(); ++i) (*out)[i] = records[i];
        made.push_back(*out);
        return static_cast<int32_t>(records.size());
    }
    void setListener(quor::IContentDecorationListener *) override {}
    void freeDecorations(quor::ContentDecorationEntry *entries, int32_t count) override
    {
        // Noted before the delete so that a test can match pointer and count against made. The
        // pointers in both lists are for comparing only; after this call the array behind them is
        // gone.
        freed.emplace_back(entries, count);
        delete[] entries;
    }

    quor::ContentDecorationEntry &add(uint32_t type, const quorsdk::Position &start, const quorsdk::Position &end)
    {
        quor::ContentDecorationEntry entry;
        entry.type = type;
        entry.start = start;
        entry.end = end;
        records.push_back(entry);
        // The reference is for filling in further fields at once; the next add may move the
        // vector's storage and leave it dangling.
        return records.back();
    }

    std::vector<quor::ContentDecorationEntry> records;
    std::vector<quor::ContentDecorationEntry *> made;
    std::vector<std::pair<quor::ContentDecorationEntry *, int32_t>> freed;
    quorsdk::Position askedStart, askedEnd;
};

}  // namespace quor_test

#endif
