// Test double of the render face: a row of pages answered from a table, navigation that
// moves through them and fires the registered callbacks, and hooks that run inside the
// calls (to block on a latch or re-enter the adapter while it holds its lock).
#ifndef QUORADAPTER_TESTING_SCRIPTEDRENDERVIEW_H
#define QUORADAPTER_TESTING_SCRIPTEDRENDERVIEW_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderView.h"
#include "render/structure/PageStateSet.h"

namespace quor_adapter_test {

// One row of the page table.
struct ScriptedPage {
    // goToPosition looks for this value, so give each row a different one if every page is to be
    // reachable by position.
    quorsdk::Position first;
    quorsdk::Position last;
    int32_t boundaryState = quor::kInsideBook;
};

// m_pages and m_table run in parallel: row i describes page i, and indexOf turns a page back into
// its row. Navigation goes through step for relative moves or goTo for absolute ones; both run the
// hook, then the before callbacks, then the move, then the after callbacks. m_pageMutex is not
// held while hooks or callbacks run, so these may call back into the view.
class ScriptedRenderView : public Vesk::Plugin::RenderView {
public:
    typedef quor::Callbacks::Navigation::Handler NavHandler;

    explicit ScriptedRenderView(std::vector<ScriptedPage> table = std::vector<ScriptedPage>()) : m_table(table)
    {
        // Every page gets a state set of its own, as indexOf finds a page by comparison and
        // returns the first that is equal.
        for (size_t i = 0; i < table.size(); ++i)
            m_pages.push_back(quor::DocumentPage(std::make_shared<quor::PageStateSet>()));
        // With an empty table the current page stays default-constructed and every navigation
        // fails.
        if (!m_pages.empty()) m_current = m_pages[0];
    }

    // Script.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    std::atomic<quor::ResultCode> renderResult{quor::kResultSuccess};
    std::atomic<quor::ResultCode> topElementsResult{quor::kResultSuccess};
    std::atomic<bool> eventResult{true};
    std::atomic<quor::ResultCode> componentViewerResult{quor::kResultSuccess};
    // A failing page step still fires its before callback.
    std::atomic<bool> beforeOnFailure{false};
    // Runs inside every navigation call, before it moves.
    std::function<void()> insideNavigation;
    // Runs inside handleEvent and renderRect.
    std::function<void()> insideRender;
    // Runs when the adapter removes the view.
    std::function<void()> onDestroy;
    // The shown page's fitted content box; none while empty.
    quor::Rectangle contentBounds;
    // The view's settings; none by default.
    std::shared_ptr<quor::Settings> settings;
    // Answers the container walks of the pages; none when unset.
    std::function<std::shared_ptr<quor::ContainerIterator>()> containerIterator;

    // Record.
    std::atomic<int> renderCalls{0};
    // Like the other counters here, raised on entry, so calls that fail are counted too.
    std::atomic<int> topElementsCalls{0};
    std::atomic<int> eventCalls{0};
    std::atomic<int> nextPageCalls{0};
    std::atomic<int> previousPageCalls{0};
    std::atomic<int> firstPageCalls{0};
    std::atomic<int> positionCalls{0};
    std::atomic<int> locationCalls{0};
    std::atomic<int> refreshCalls{0};
    std::atomic<int> destroyCalls{0};
    std::atomic<int32_t> lastLocation{0};
    std::atomic<int32_t> lastMode{0};
    quorsdk::Position lastPosition;

    const quor::DocumentPage &page(size_t index) const { return m_pages.at(index); }
    // Gives the number of pages, one past the last index, when the current page is not in the
    // table.
    size_t currentIndex()
    {
        std::lock_guard<std::mutex> hold(m_pageMutex);
        return indexOf(m_current);
    }
    // Moves without the hook or any callback. An index outside the table throws std::out_of_range
    // and leaves the current page as it was.
    void setCurrent(size_t index)
    {
        std::lock_guard<std::mutex> hold(m_pageMutex);
        m_current = m_pages.at(index);
    }
    // Returns a copy so that callers loop over it with the mutex released; a callback can then ask
    // for the current page or add a handler without deadlocking. The handlers are not owned and
    // must outlive the navigation that calls them.
    std::vector<NavHandler *> handlers()
    {
        std::lock_guard<std::mutex> hold(m_pageMutex);
        return m_handlers;
    }
    // Fires goToPage from the current page to the given one without moving.
    void fireGoToPage(size_t from, size_t to)
    {
        for (NavHandler *h : handlers()) h->goToPage(m_pages.at(from), m_pages.at(to));
    }

    // RenderView.
    void destroy() override
    {
        // The object itself is not deleted, so a test can still read the record afterwards.
        ++destroyCalls;
        if (onDestroy) onDestroy();
    }
    quor::IDocument *getDocument() override { return nullptr; }
    quorsdk::SharedPtr<quorsdk::IDigitalBook> getBook() override { return book; }
    std::shared_ptr<quor::Settings> getSettings() override { return settings; }
    quor::ResultCode setSettings(const quor::Settings &) override { return quor::kResultSuccess; }
    bool setPluginHandler(bool, quor::Callbacks::Plugin::Handler *) override { return true; }
    void addNavigationHandler(NavHandler *handler) override
    {
        std::lock_guard<std::mutex> hold(m_pageMutex);
        m_handlers.push_back(handler);
    }
    void setUserData(int32_t) override {}
    void setViewOption(int32_t) override {}
    void setRenderTimeRecording(int32_t) override {}
    bool getLocation(const quorsdk::Position &, uint32_t *) override { return false; }
    void releaseGraphics() override {}
    quor::SelectionHandler *getSelectionHandler() override { return nullptr; }
    quor::ResultCode createTransientHighlighter(quor::ISelectionHandler **out) override
    {
        *out = nullptr;
        return quor::kResultNotSupported;
    }
    void setDecorationEventListener(quor::Callbacks::Decoration::Handler *) override {}
    // Refers to the live member, so what it shows changes with the next move; copyCurrentPage
    // takes a snapshot under the mutex.
    const quor::DocumentPage &getCurrentPage() override { return m_current; }
    quor::DocumentPage copyCurrentPage() override
    {
        std::lock_guard<std::mutex> hold(m_pageMutex);
        return m_current;
    }
    quor::ResultCode openComponentViewer(const quorsdk::Position &, const quorsdk::Position &) override
    {
        return componentViewerResult;
    }
    bool isReady() override { return true; }
    bool setGraphicsContext(const std::shared_ptr<quor::AbstractGC> &, int32_t, int32_t) override { return true; }
    bool setRenderTarget(const std::shared_ptr<quor::__AbstractCanvas> &) override { return true; }
    std::shared_ptr<quor::__AbstractCanvas> getRenderTarget() override { return nullptr; }
    quor::ResultCode update(int64_t) override { return quor::kResultSuccess; }
    quor::ResultCode setPageZoom(float) override { return quor::kResultSuccess; }
    quor::ResultCode renderRect(int32_t mode, const quor::Rectangle &, const quor::Rectangle &) override
    {
        ++renderCalls;
        // Count and mode are stored before the hook, so a test that blocks the call inside
        // insideRender can already see them.
        lastMode = mode;
        if (insideRender) insideRender();
        return renderResult;
    }
    bool getContentBounds(quor::Rectangle &out) override
    {
        // Written as negated comparisons so that a NaN size counts as empty too. out is left
        // untouched on false.
        if (!(contentBounds.width > 0) || !(contentBounds.height > 0)) return false;
        out = contentBounds;
        return true;
    }
    quor::ResultCode renderTopElements() override
    {
        ++topElementsCalls;
        return topElementsResult;
    }
    bool handleEvent(const quor::ReaderEvent &) override
    {
        ++eventCalls;
        if (insideRender) insideRender();
        return eventResult;
    }
    bool goToFirstPage() override
    {
        ++firstPageCalls;
        return goTo(0);
    }
    // A section index is simply a row of the table. The sign is tested before the cast, since -1
    // would become a huge size_t; a negative index therefore returns without running
    // insideNavigation, while one that is too large runs it and then fails in goTo.
    bool goToSectionIndex(int32_t index) override { return index >= 0 && goTo(size_t(index)); }
    bool goToSection(int32_t index) override { return index >= 0 && goTo(size_t(index)); }
    bool nextPage(uint32_t count, bool) override
    {
        ++nextPageCalls;
        // Each step fires its own callbacks, and steps already made are not undone. From index 1
        // of 3 pages, a count of 3 moves to index 2, fails on the second step and returns false
        // with index 2 current. A count of 0 succeeds without moving.
        for (uint32_t i = 0; i < count; ++i)
            if (!step(true)) return false;
        return true;
    }
    bool previousPage(uint32_t count, bool) override
    {
        ++previousPageCalls;
        for (uint32_t i = 0; i < count; ++i)
            if (!step(false)) return false;
        return true;
    }
    // Moves one page like nextPage but leaves nextPageCalls alone, so the two requests can be told
    // apart.
    bool nextSection() override { return step(true); }
    bool previousSection() override { return step(false); }
    bool goToPosition(const quorsdk::Position &position) override
    {
        ++positionCalls;
        lastPosition = position;
        // The first row whose first position is equal wins; positions inside a page do not match.
        // Without a match goTo is not entered, so neither hook nor callbacks run, though the call
        // and lastPosition are recorded.
        for (size_t i = 0; i < m_table.size(); ++i)
            if (m_table[i].first == position) return goTo(i);
        return false;
    }
    bool goToLocation(int32_t location) override
    {
        ++locationCalls;
        lastLocation = location;
        return location >= 0 && goTo(size_t(location));
    }
    void refresh() override { ++refreshCalls; }
    void pause() override {}
    quor::ResultCode getPositionRangeFromOval(const quor::Rectangle &, quorsdk::Position *, quorsdk::Position *) override
    {
        return quor::kResultNegative;
    }
    quor::ResultCode getPositionRangeFromLine(const quor::Rectangle &, quorsdk::Position *, quorsdk::Position *) override
    {
        return quor::kResultNegative;
    }
    quor::ResultCode getPositionRangeFromBoundingBox(const quor::Rectangle &, quorsdk::Position *,
                                                     quorsdk::Position *) override
    {
        return quor::kResultNegative;
    }
    quor::ResultCode getClosestElementPositionRange(float, float, const float *radius, quorsdk::Position *,
                                                    quorsdk::Position *) override
    {
        // A hit depends on the radius alone; the output positions are not written even on success.
        return radius && *radius > 0 ? quor::kResultSuccess : quor::kResultNegative;
    }
    quorsdk::Position getFirstPosition(const quor::DocumentPage &page) override
    {
        // For a page that is not in the table indexOf gives the table size, so the test below
        // fails and a default position is returned.
        size_t i = indexOf(page);
        return i < m_table.size() ? m_table[i].first : quorsdk::Position();
    }
    quorsdk::Position getLastPosition(const quor::DocumentPage &page) override
    {
        size_t i = indexOf(page);
        return i < m_table.size() ? m_table[i].last : quorsdk::Position();
    }
    int32_t getBoundaryState(const quor::DocumentPage &page, bool) override
    {
        size_t i = indexOf(page);
        return i < m_table.size() ? m_table[i].boundaryState : int32_t(quor::kEmptyHandle);
    }
    bool containsPosition(const quor::DocumentPage &page, const quorsdk::Position &position) override
    {
        size_t i = indexOf(page);
        // Only the two ends count as contained. For a page from 10 to 20, position 15 gives false.
        return i < m_table.size() && (m_table[i].first == position || m_table[i].last == position);
    }
    std::shared_ptr<quor::ContainerIterator> getContainerIterator(const quor::DocumentPage &) override
    {
        // The page is ignored: every walk calls the function anew, so a fresh iterator per walk is
        // up to the test's function.
        return containerIterator ? containerIterator() : nullptr;
    }

private:
    size_t indexOf(const quor::DocumentPage &page) const
    {
        for (size_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i] == page) return i;
        return m_pages.size();
    }
    bool step(bool forward)
    {
        // Runs before the current page is read, so a hook that calls setCurrent changes where this
        // step starts.
        if (insideNavigation) insideNavigation();
        quor::DocumentPage from = copyCurrentPage();
        size_t at = indexOf(from);
        // The first test matters going back: a page not in the table has index 3 of 3, and at > 0
        // alone would let it step to index 2. Going forward from index 2 of 3, 3 < 3 is false and
        // the step is refused.
        bool possible = at < m_pages.size() && (forward ? at + 1 < m_pages.size() : at > 0);
        if (!possible && !beforeOnFailure) return false;
        // The target index is already fixed here, so a move made by a before callback does not
        // alter where this step ends.
        for (NavHandler *h : handlers()) forward ? h->beforeNextPage(from) : h->beforePreviousPage(from);
        if (!possible) return false;
        quor::DocumentPage to = m_pages[forward ? at + 1 : at - 1];
        // Moved before the after callbacks, so a handler that asks for the current page sees the
        // new one. The handler list is then fetched again, which includes handlers added by the
        // before callbacks.
        setCurrent(forward ? at + 1 : at - 1);
        for (NavHandler *h : handlers()) forward ? h->nextPage(from, to) : h->previousPage(from, to);
        return true;
    }
    bool goTo(size_t index)
    {
        if (insideNavigation) insideNavigation();
        // Unlike step, a refused jump fires no before callback whatever beforeOnFailure says. A
        // jump to the page already shown is not refused and fires both callbacks.
        if (index >= m_pages.size()) return false;
        quor::DocumentPage from = copyCurrentPage();
        for (NavHandler *h : handlers()) h->beforeGoToPage(from);
        setCurrent(index);
        for (NavHandler *h : handlers()) h->goToPage(from, m_pages[index]);
        return true;
    }

    std::vector<ScriptedPage> m_table;
    std::vector<quor::DocumentPage> m_pages;
    // Guards m_current and m_handlers. m_table and m_pages are filled in the constructor and not
    // changed afterwards, so they are read without it.
    std::mutex m_pageMutex;
    quor::DocumentPage m_current;
    std::vector<NavHandler *> m_handlers;
};

}  // namespace quor_adapter_test

#endif
