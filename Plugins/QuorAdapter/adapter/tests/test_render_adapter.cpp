/*
 * GoogleTest cases that run the render adapter against a scripted view and check drawing, input
 * events, boundary queries, recorded positions and destruction. The fixture gives the view to the
 * adapter but keeps a raw pointer, through which tests move the current page and read call counts.
 * For contention, a helper parks a second thread inside a navigation, so calls from the test
 * thread meet a lock that is already held. Refused calls are recognised by their return value, the
 * exact text on stdout and view counters that stay put, while drained metrics show which calls
 * were timed.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/thread/lock_guard.hpp>

#include <Vesk/Core/PerformanceLogger.h>

#include "PerformanceMetrics.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"

using Vesk::Core::PerformanceLogger;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

namespace {

quorsdk::Position at(uint32_t element)
{
    quorsdk::Position p;
    p.elementId = element;
    return p;
}

// Page i runs from element 10 + 2i to 11 + 2i, so the pages cover 10-11, 12-13 and 14-15; later
// tests expect these numbers. The middle page keeps its default boundary state, which the boundary
// test expects to be neither first nor last.
std::vector<ScriptedPage> threePages()
{
    std::vector<ScriptedPage> pages(3);
    for (uint32_t i = 0; i < 3; ++i) {
        pages[i].first = at(10 + 2 * i);
        pages[i].last = at(11 + 2 * i);
    }
    pages[0].boundaryState = quor::kFirstPage;
    pages[2].boundaryState = quor::kLastPage;
    return pages;
}

using quor_adapter_test::drainMetrics;

// A thread that holds the adapter's lock inside a blocking navigation until released.
class LockHolder {
public:
    LockHolder(QuorDocumentRenderAdapter &adapter, ScriptedRenderView &view) : m_view(view)
    {
        // A shared_future can be copied along with the lambda that captures it, which a plain
        // future cannot.
        std::shared_future<void> release = m_release.get_future().share();
        m_view.insideNavigation = [this, release]() {
            // A promise accepts one value and throws on a second, so only one navigation may enter
            // this hook while the holder is active.
            m_inside.set_value();
            release.wait();
        };
        m_thread = std::thread([&adapter]() { adapter.gotoNextPage(1); });
        // Returns only once the other thread is inside the navigation, so the lock is already
        // taken when construction ends and tests need no sleeps.
        m_inside.get_future().wait();
    }
    ~LockHolder() { release(); }
    void release()
    {
        // After an explicit release the thread is no longer joinable, so the destructor's second
        // call stops here instead of setting the promise twice.
        if (!m_thread.joinable()) return;
        m_release.set_value();
        m_thread.join();
        // Cleared only after the join, when the navigating thread can no longer be using the hook;
        // later navigations then run without blocking.
        m_view.insideNavigation = nullptr;
    }

private:
    ScriptedRenderView &m_view;
    std::promise<void> m_inside;
    std::promise<void> m_release;
    std::thread m_thread;
};

class RenderAdapterTest : public testing::Test {
protected:
    RenderAdapterTest()
    {
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(threePages()));
        // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
        m_view = view.get();
        m_adapter.reset(new QuorDocumentRenderAdapter(std::move(view)));
        // Discards metrics recorded during construction, so each test compares only its own
        // entries.
        drainMetrics();
    }

    // Not owned: the adapter destroys the view, so this dangles once m_adapter is reset.
    ScriptedRenderView *m_view;
    std::unique_ptr<QuorDocumentRenderAdapter> m_adapter;
};

TEST_F(RenderAdapterTest, DrawingOutsideEditModeTakesNoLockAndInEditModeGivesUpOnABusyLock)
{
    m_view->renderResult = quor::kResultSuccess;
    LockHolder holder(*m_adapter, *m_view);

    EXPECT_EQ(m_adapter->render(7), quor::kResultSuccess);
    EXPECT_EQ(m_view->lastMode, 7);
    EXPECT_EQ(m_adapter->renderTopElements(), quor::kResultSuccess);

    // Called while the other thread still holds the lock, so switching the flag must not wait for
    // it or the test would hang.
    m_adapter->setEditMode(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_adapter->render(7), quor::kResultFailure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:  render QUORR Locked\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_adapter->renderTopElements(), quor::kResultFailure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:  renderTopElements QUORR Locked\n");
    // Still 1 from the draw before edit mode: the refused calls never reached the view.
    EXPECT_EQ(m_view->renderCalls, 1);
    EXPECT_EQ(m_view->topElementsCalls, 1);

    holder.release();
    EXPECT_EQ(m_adapter->render(7), quor::kResultSuccess);
    EXPECT_EQ(m_view->renderCalls, 2);
}

// Edit mode makes render take the lock, so success inside the callback shows that the owning
// thread can enter again. The empty stdout confirms that neither nested call gave up.
TEST_F(RenderAdapterTest, TheThreadHoldingTheLockGetsInAtOnce)
{
    // A navigation callback draws and feeds an event while the navigation holds the lock.
    struct Drawer : quor::Callbacks::Navigation::Handler {
        QuorDocumentRenderAdapter *adapter = nullptr;
        quor::ResultCode drawn = 0;
        // Starts false so that the test fails if the callback is never run.
        bool handled = false;
        void beforeNextPage(const quor::DocumentPage &) override
        {
            drawn = adapter->render(1);
            quor::ClickEvent click(1, 2);
            handled = adapter->handleEvent(&click);
        }
    };
    boost::shared_ptr<Drawer> drawer(new Drawer);
    drawer->adapter = m_adapter.get();
    m_adapter->setNavigationHandler(drawer);
    m_adapter->setEditMode(true);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_adapter->gotoNextPage(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(drawer->drawn, quor::kResultSuccess);
    EXPECT_TRUE(drawer->handled);
}

TEST_F(RenderAdapterTest, InputEventsGiveUpOnABusyLockWhateverTheEditFlagAndAreTimed)
{
    quor::ClickEvent click(1, 2);
    EXPECT_TRUE(m_adapter->handleEvent(&click));
    EXPECT_EQ(drainMetrics(), std::vector<int>{8});

    LockHolder holder(*m_adapter, *m_view);
    for (bool edit : {false, true}) {
        m_adapter->setEditMode(edit);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m_adapter->handleEvent(&click)) << edit;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR:  handleEvent QUORR Locked\n");
        // A refused event still leaves one entry, the same as the handled one above.
        EXPECT_EQ(drainMetrics(), std::vector<int>{8});
    }
    EXPECT_EQ(m_view->eventCalls, 1);
    holder.release();
    // Without an event nothing reaches the view.
    EXPECT_FALSE(m_adapter->handleEvent(nullptr));
    EXPECT_EQ(m_view->eventCalls, 1);
}

TEST_F(RenderAdapterTest, BoundaryQueriesAnswerFromThePageAndFalseOnABusyLock)
{
    struct Case {
        size_t page;
        int32_t state;
        bool first;
        bool last;
    };
    // The renderer's 3 (only page) may only mean that no neighbour is laid out yet.
    const Case cases[] = {{0, quor::kFirstPage, true, false},
                          {1, quor::kInsideBook, false, false},
                          {2, quor::kLastPage, false, true}};
    for (const Case &c : cases) {
        m_view->setCurrent(c.page);
        EXPECT_EQ(m_adapter->isAtFirstPage(), c.first) << c.page;
        EXPECT_EQ(m_adapter->isAtLastPage(), c.last) << c.page;
    }

    std::vector<ScriptedPage> only(1);
    only[0].boundaryState = quor::kOnlyPage;
    QuorDocumentRenderAdapter single(std::unique_ptr<ScriptedRenderView>(new ScriptedRenderView(only)));
    EXPECT_FALSE(single.isAtLastPage());
    EXPECT_FALSE(single.isAtFirstPage());

    // The loop left the view on page 2; stepping back gives the holder's gotoNextPage a page to
    // move to.
    m_view->setCurrent(1);
    LockHolder holder(*m_adapter, *m_view);
    // On page 2 the free-lock answer is true, as the table shows, so the false below can only come
    // from the busy lock.
    m_view->setCurrent(2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_adapter->isAtLastPage());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  isBoundaryState: QUORR Locked when checking for boundary state 2\n");
}

TEST_F(RenderAdapterTest, RecordedPositionsAreEmptyUntilRecordedAndSettingsRecordThemAfterTheLock)
{
    EXPECT_TRUE(m_adapter->getCurrentPosition() == quorsdk::Position());
    EXPECT_EQ(m_adapter->getCurrentPosition().value.kind, quorsdk::PositionValue::kOffset);
    EXPECT_TRUE(m_adapter->getLastVisiblePosition() == quorsdk::Position());

    m_view->setCurrent(1);
    quor::Settings settings;
    EXPECT_EQ(m_adapter->setSettings(settings), quor::kResultSuccess);
    // Page 1 starts at 10 + 2 * 1 = 12 and ends at 13. Both getters returned empty positions until
    // setSettings recorded these.
    EXPECT_EQ(m_adapter->getCurrentPosition().elementId, 12u);
    EXPECT_EQ(m_adapter->getLastVisiblePosition().elementId, 13u);
}

TEST_F(RenderAdapterTest, RecordingVisiblePositionsNeverWaitsForTheLock)
{
    LockHolder holder(*m_adapter, *m_view);
    m_view->setCurrent(2);
    // Another thread (the renderer's preloading thread) records while navigation holds the lock.
    std::thread preload([this]() { m_adapter->updateVisiblePositions(); });
    // The holder lets go only at the end of the scope, so this join would never return if
    // recording waited for the lock.
    preload.join();
    EXPECT_EQ(m_adapter->getCurrentPosition().elementId, 14u);
}

TEST_F(RenderAdapterTest, QueriesForwardAndDecorationStylesChangeNothing)
{
    quorsdk::Position start, end;
    const float radius = 4;
    EXPECT_EQ(m_adapter->getClosestElementPositionRange(1, 1, radius, &start, &end), quor::kResultSuccess);
    quor::Rectangle shape;
    EXPECT_EQ(m_adapter->getPositionRangeFromOval(shape, start, end), quor::kResultNegative);
    EXPECT_EQ(m_adapter->getTransientHighlighter(), nullptr);
    m_adapter->applyDecorationStyle(3);
    m_adapter->applyAlternateDecorationStyle(3);
    EXPECT_EQ(m_view->renderCalls, 0);
    EXPECT_FALSE(m_adapter->getPageContainerIterator());
    EXPECT_TRUE(m_adapter->gotoLocation(2));
    EXPECT_EQ(m_view->currentIndex(), 2u);
    // One entry for the whole test: the navigation is timed, the queries and style calls before it
    // are not.
    EXPECT_EQ(drainMetrics(), std::vector<int>{6});
}

TEST_F(RenderAdapterTest, DestructionRemovesTheViewThenLetsGoOfTheNavigationHandler)
{
    boost::shared_ptr<quor::Callbacks::Navigation::Handler> handler(new quor::Callbacks::Navigation::Handler);
    m_adapter->setNavigationHandler(handler);
    EXPECT_EQ(m_view->handlers().size(), 1u);
    long heldAtDestroy = 0;
    // Runs during the reset below and samples the count at that moment: 2 means the test's own
    // reference plus one still held, so the handler outlives the view. Afterwards only the test's
    // reference remains.
    m_view->onDestroy = [&]() { heldAtDestroy = handler.use_count(); };
    m_adapter.reset();
    EXPECT_EQ(heldAtDestroy, 2);
    EXPECT_EQ(handler.use_count(), 1);
}

}  // namespace
