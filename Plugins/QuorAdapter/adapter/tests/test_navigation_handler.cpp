/*
 * Checks the navigation handler from three sides: the steps it asks of a scripted view, the calls
 * its listeners hear and the events it posts on a bus. The fixture joins handler and render
 * adapter both ways, so a turn goes from handler through adapter to view and is reported back to
 * the handler. With the recording bus nothing posted comes back, so tests hand events to the
 * handler with deliver(). Tests about frames or threads put a real EventHandler in its place.
 * Recorded calls, posted events and step counters pile up, so tests clear them or count on from
 * earlier steps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/ActionDispatcher.h>
#include <Vesk/Core/EventHandler.h>

#include "IDigitalBook.h"
#include "NavigationHandlerQuor.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "TextBook.h"

using Vesk::Core::Event;
using Vesk::Core::NavigationTransitionEndEventArgs;
using Vesk::Core::NavigationTransitionEventArgs;
using Vesk::Plugin::NavigationHandlerQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using quor_adapter_test::ScriptedPage;
using quor_adapter_test::ScriptedRenderView;

namespace {

// In this direction a left turn steps to the previous page and a right turn to the next.
// Right-to-left directions swap the two, so tests that count steps depend on it.
const Vesk::Core::BookInfo::eReadingDirection kLeftIsPrevious = Vesk::Core::BookInfo::eHorizontalLeftToRight;


quorsdk::Position at(uint32_t element)
{
    quorsdk::Position p;
    p.elementId = element;
    return p;
}

// Keeps what was posted; delivers nothing.
class RecordingBus : public Vesk::Core::EventHandler {
public:
    // Type and payload are appended under one lock, so the last payload belongs to the last type
    // in posted().
    void postEvent(Event const &event) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.push_back(event.getType());
        m_data.push_back(event.getData());
    }
    // The observer is dropped, so the handler is never called from this bus and queued turns stay
    // queued until a test delivers the event.
    void registerListener(Event::EventType type, boost::shared_ptr<Vesk::Core::EventObserver>) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_registered.push_back(type);
    }
    std::vector<int> posted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_posted;
    }
    std::vector<int> registered()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_registered;
    }
    // With nothing posted this gives an empty any. A cast to bool then throws, so a missing event
    // cannot pass for a false payload.
    boost::any lastData()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_data.empty() ? boost::any() : m_data.back();
    }
    // Registrations are kept; only posted types and their payloads go, always together.
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.clear();
        m_data.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_posted;
    std::vector<boost::any> m_data;
    std::vector<int> m_registered;
};

// Writes one line per call; ranges by their short start positions.
class RecordingListener : public Vesk::Core::NavigationListener {
public:
    void onPageTransitionStart(NavigationTransitionEventArgs const &) override { add("start turn"); }
    void onPageTransitionAnimationEnd(bool completed) override { add(completed ? "animation true" : "animation false"); }
    void onPageTransitionEnd(NavigationTransitionEndEventArgs const &a) override { add("end turn " + ranges(a)); }
    void onGotoTransitionStart(NavigationTransitionEventArgs const &) override { add("start goto"); }
    void onGotoTransitionEnd(NavigationTransitionEndEventArgs const &a) override { add("end goto " + ranges(a)); }
    void onNavigationLayoutEnd(NavigationTransitionEndEventArgs const &a) override { add("layout " + ranges(a)); }
    void onPageChange(NavigationTransitionEndEventArgs const &a) override { add("change " + ranges(a)); }
    void onExternalFullscreenViewOpened() override { add("opened"); }
    void onExternalFullscreenViewClosed() override { add("closed"); }
    void onViewportChanged() override { add("viewport"); }
    void onExternalLinkClicked(char const *url) override { add(std::string("link ") + url); }

    // Swaps the list out, so each call returns just what was heard since the previous one and the
    // next expectation starts from empty.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<std::string> out;
        out.swap(m_calls);
        return out;
    }

private:
    // Only the start of each range is written, previous one first: a turn from the first page to
    // the second gives 0->7.
    static std::string ranges(NavigationTransitionEndEventArgs const &a)
    {
        return std::to_string(a.getPreviousPositionRange().getStart().getShortPosition()) + "->" +
               std::to_string(a.getPositionRange().getStart().getShortPosition());
    }
    // Locked because with a real bus the calls can come from another thread than the one that
    // calls take().
    void add(const std::string &call)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

typedef std::vector<std::string> Calls;
typedef std::vector<int> Types;

class NavigationHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The book must be open before make() runs, since make() copies the book pointer into the
        // view.
        ASSERT_TRUE(m_text.open());
        make(kLeftIsPrevious);
    }
    void TearDown() override
    {
        m_handler.reset();
        m_adapter.reset();
    }

    // Three pages on elements 10, 11 and 12; the view starts on the first.
    void make(Vesk::Core::BookInfo::eReadingDirection direction)
    {
        // May run again within a test: view, adapter and handler are new and the step counters
        // start at zero, but the bus and the listener stay, along with what they have recorded.
        std::vector<ScriptedPage> pages(3);
        // First and last are the same element, so a page covers one element and contains() can
        // tell neighbouring pages apart.
        for (uint32_t i = 0; i < 3; ++i) pages[i].first = pages[i].last = at(10 + i);
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(pages));
        view->book = m_book;
        // Taken before the move, because the adapter owns the view from then on. The pointer
        // dangles once the adapter is destroyed, so a test must not use m_view after resetting
        // m_adapter.
        m_view = view.get();
        m_adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
        m_handler = NavigationHandlerQuor::create(m_adapter, direction, quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
        // A failure here returns from make() only; the calling test would go on.
        ASSERT_TRUE(m_handler);
        // This is the way back: the adapter reports page steps to the handler set here. A handler
        // that is merely created on the adapter hears nothing of them.
        m_adapter->setNavigationHandler(m_handler);
        m_handler->setEventHandler(m_bus);
        m_handler->addNavigationListener(m_listener);
    }
    // Calls the handler directly on the test thread, so the effects are complete when this
    // returns.
    void deliver(Event::EventType type, const boost::any &data = boost::any())
    {
        m_handler->notifyEvent(Event(type, data));
    }

    // Elements 10, 11 and 12 start at position ids 0, 7 and 10.
    quor_adapter_test::TextBook m_text{"folimor-adapter-navigation"};
    // A reference into m_text, which therefore has to be declared first.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> &m_book = m_text.book;
    boost::shared_ptr<RecordingBus> m_bus = boost::make_shared<RecordingBus>();
    boost::shared_ptr<RecordingListener> m_listener = boost::make_shared<RecordingListener>();
    ScriptedRenderView *m_view = nullptr;
    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    boost::shared_ptr<NavigationHandlerQuor> m_handler;
};

TEST_F(NavigationHandlerTest, RegistersForItsEventTypesAndTurnsReportStartAndEnd)
{
    EXPECT_EQ(m_bus->registered(), (Types{7, 1, 15, 4}));
    EXPECT_TRUE(m_handler->gotoNextPage());
    // The turn is started, laid out and changed within gotoNextPage(), but no end is reported
    // until content is ready.
    EXPECT_EQ(m_listener->take(), (Calls{"start turn", "layout 0->7", "change 0->7"}));
    EXPECT_EQ(m_bus->posted(), (Types{12, 11}));
    // The last event carries whether the page really changed; a failed step posts the same two
    // types with false.
    EXPECT_TRUE(boost::any_cast<bool>(m_bus->lastData()));
    EXPECT_EQ(m_handler->getFirstVisiblePosition().getShortPosition(), 7);
    EXPECT_TRUE(m_handler->contains(Vesk::Plugin::PositionQuor(at(11), *m_book)));
    EXPECT_FALSE(m_handler->contains(Vesk::Plugin::PositionQuor(at(12), *m_book)));
}

TEST_F(NavigationHandlerTest, CanGotoNextPageUnlessTheBoundaryStateIsTheLastPage)
{
    std::vector<ScriptedPage> pages(2);
    // The answer depends on kLastPage alone: the page marked kOnlyPage still allows a next turn.
    pages[0].boundaryState = quor::kLastPage;
    pages[1].boundaryState = quor::kOnlyPage;
    std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView(pages));
    ScriptedRenderView *scripted = view.get();
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
    boost::shared_ptr<NavigationHandlerQuor> handler =
        NavigationHandlerQuor::create(adapter, kLeftIsPrevious, quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
    EXPECT_FALSE(handler->canGotoNextPage());
    scripted->setCurrent(1);
    EXPECT_TRUE(handler->canGotoNextPage());

    // A busy lock reads as not at the end.
    scripted->setCurrent(0);
    // One promise says that the other thread is inside the navigation, the other holds it there
    // while the question is asked.
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    scripted->insideNavigation = [&]() {
        inside.set_value();
        released.wait();
    };
    std::thread navigating([&]() { adapter->gotoFirstPage(); });
    // Without this wait the question could come before the lock is taken and be answered from the
    // page's state.
    inside.get_future().wait();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handler->canGotoNextPage());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  isBoundaryState: QUORR Locked when checking for boundary state 2\n");
    // Must come before the join, or the navigating thread would wait forever for its release. The
    // checks above are EXPECTs for the same reason: an early return would destroy a thread that is
    // still joinable.
    release.set_value();
    navigating.join();
}

TEST_F(NavigationHandlerTest, QueuedTurnsCoalesceBeforeTheRun)
{
    // Starts on the last page so that there is room for two turns to the left.
    m_view->setCurrent(2);
    std::vector<bool> pendingInStep;
    // Runs inside the step, to show that the layout still counts as pending while the queued turn
    // is being carried out.
    m_view->insideNavigation = [&]() { pendingInStep.push_back(m_handler->isPendingLayout()); };

    EXPECT_FALSE(m_handler->isPendingLayout());
    EXPECT_TRUE(m_handler->gotoLeftPage(true, 1));
    EXPECT_TRUE(m_handler->isPendingLayout());
    EXPECT_TRUE(m_handler->gotoLeftPage(true, 1));
    EXPECT_TRUE(m_handler->gotoRightPage(true, 1));
    EXPECT_EQ(m_bus->posted(), (Types{7, 7, 7}));
    m_bus->clear();
    // Two lefts and one right come to one left, so the view is asked for a single previous page,
    // from index 2 to 1, and never for a next one.
    deliver(Event::eNavigationRequestsQueued);
    EXPECT_EQ(m_view->previousPageCalls, 1);
    EXPECT_EQ(m_view->nextPageCalls, 0);
    EXPECT_EQ(m_view->currentIndex(), 1u);
    EXPECT_EQ(pendingInStep, std::vector<bool>{true});
    EXPECT_FALSE(m_handler->isPendingLayout());
    EXPECT_EQ(m_bus->posted(), (Types{12, 11}));

    m_bus->clear();
    // One left and one right cancel out. No step is made, the total stays at 1 from the run
    // before, and only the two queueing events are posted.
    m_handler->gotoLeftPage(true, 1);
    m_handler->gotoRightPage(true, 1);
    deliver(Event::eNavigationRequestsQueued);
    EXPECT_EQ(m_view->previousPageCalls + m_view->nextPageCalls, 1);
    EXPECT_EQ(m_bus->posted(), (Types{7, 7}));
    EXPECT_FALSE(m_handler->isPendingLayout());

    m_bus->clear();
    // A turn of zero pages is accepted and still posts its event, but leaves nothing pending and
    // causes no step.
    EXPECT_TRUE(m_handler->gotoLeftPage(true, 0));
    EXPECT_EQ(m_bus->posted(), (Types{7}));
    EXPECT_FALSE(m_handler->isPendingLayout());
    deliver(Event::eNavigationRequestsQueued);
    EXPECT_EQ(m_view->previousPageCalls + m_view->nextPageCalls, 1);
    EXPECT_EQ(m_bus->posted(), (Types{7}));
}

TEST_F(NavigationHandlerTest, AFailedQueuedTurnDropsTheRequestsItMakesMoot)
{
    // Two lefts on the first page: the first fails, the second goes with it.
    m_handler->gotoLeftPage(true, 2);
    m_bus->clear();
    deliver(Event::eNavigationRequestsQueued);
    EXPECT_EQ(m_view->previousPageCalls, 1);
    // One failure event answers for both requests, not one for each.
    EXPECT_EQ(m_bus->posted(), (Types{8}));
    EXPECT_FALSE(m_handler->isPendingLayout());

    // A right queued while the failing left runs balances it.
    m_bus->clear();
    // Lets only the first step queue a right turn; a later step would otherwise add another.
    bool once = true;
    m_view->insideNavigation = [&]() {
        if (once) m_handler->gotoRightPage(true, 1);
        once = false;
    };
    m_handler->gotoLeftPage(true, 1);
    deliver(Event::eNavigationRequestsQueued);
    // The counter runs on from the first half: one failed step there and one here.
    EXPECT_EQ(m_view->previousPageCalls, 2);
    EXPECT_EQ(m_view->nextPageCalls, 0);
    // Both events come from queueing, the left and then the right. The failed left and the new
    // right cancel, so no failure is posted and no next page is asked for.
    EXPECT_EQ(m_bus->posted(), (Types{7, 7}));
    EXPECT_FALSE(m_handler->isPendingLayout());
}

TEST_F(NavigationHandlerTest, DirectTurnsStepUntilTheFirstFailure)
{
    // Each case asks for two pages from the index in start. A refused step is counted too: going
    // next from index 1 reaches 2, the second step fails, so nextSteps is 2 and the result false.
    struct Case {
        Vesk::Core::BookInfo::eReadingDirection direction;
        bool left;
        size_t start;
        bool result;
        int previousSteps;
        int nextSteps;
    };
    const Case cases[] = {
        {kLeftIsPrevious, true, 2, true, 2, 0},   // two steps back, the third not asked
        {kLeftIsPrevious, true, 1, false, 2, 0},  // the second step fails: stop
        {Vesk::Core::BookInfo::eVerticalRightToLeft, true, 0, true, 0, 2},
        {Vesk::Core::BookInfo::eHorizontalRightToLeft, true, 1, false, 0, 2},
        {Vesk::Core::BookInfo::eHorizontalRightToLeft, false, 2, true, 2, 0},
        {Vesk::Core::BookInfo::eVerticalLeftToRight, false, 0, true, 0, 2},
    };
    for (const Case &c : cases) {
        // A new view for each case, so that the step counters start at zero.
        make(c.direction);
        m_view->setCurrent(c.start);
        bool result = c.left ? m_handler->gotoLeftPage(false, 2) : m_handler->gotoRightPage(false, 2);
        EXPECT_EQ(result, c.result) << c.direction << c.left << c.start;
        EXPECT_EQ(m_view->previousPageCalls, c.previousSteps) << c.direction << c.left << c.start;
        EXPECT_EQ(m_view->nextPageCalls, c.nextSteps) << c.direction << c.left << c.start;
    }
    make(kLeftIsPrevious);
    m_view->setCurrent(2);
    // From index 2 the steps reach 1 and 0, and the third is refused: three calls and a false
    // result.
    EXPECT_FALSE(m_handler->gotoLeftPage(false, 3));
    EXPECT_EQ(m_view->previousPageCalls, 3);
    // Zero pages succeed without asking the view, so the counter stays at 3.
    EXPECT_TRUE(m_handler->gotoLeftPage(false, 0));
    EXPECT_EQ(m_view->previousPageCalls, 3);
}

TEST_F(NavigationHandlerTest, AFailedStepEndsTheStartedNavigationOnTheSamePage)
{
    m_view->setCurrent(2);
    // The view announces the step before refusing it, so the handler has a started navigation that
    // it must close.
    m_view->beforeOnFailure = true;
    m_bus->clear();
    EXPECT_FALSE(m_handler->gotoNextPage());
    // Both sides show the page that stayed, and there is no change call because no other page came
    // up.
    EXPECT_EQ(m_listener->take(), (Calls{"start turn", "layout 10->10"}));
    EXPECT_EQ(m_bus->posted(), (Types{12, 11}));
    EXPECT_FALSE(boost::any_cast<bool>(m_bus->lastData()));
    // The navigation is over: content ready tells nobody.
    deliver(Event::eContentReady, true);
    EXPECT_TRUE(m_listener->take().empty());

    // The renderer reports a go-to onto the page shown.
    m_bus->clear();
    m_view->fireGoToPage(2, 2);
    // A layout is reported although no go-to was started, and again without a change call.
    EXPECT_EQ(m_listener->take(), (Calls{"layout 10->10"}));
    EXPECT_FALSE(boost::any_cast<bool>(m_bus->lastData()));

    // No navigation in progress: a failing step only answers false.
    m_bus->clear();
    m_view->beforeOnFailure = false;
    EXPECT_FALSE(m_handler->gotoNextPage());
    EXPECT_TRUE(m_listener->take().empty());
    EXPECT_TRUE(m_bus->posted().empty());
}

TEST_F(NavigationHandlerTest, ContentReadyEndsATurnOnce)
{
    EXPECT_TRUE(m_handler->gotoNextPage());
    // Discards the start, layout and change calls, so the next check sees the end alone.
    m_listener->take();
    deliver(Event::eContentReady, true);
    EXPECT_EQ(m_listener->take(), (Calls{"end turn 0->7"}));
    // The first content-ready event used up the navigation, so a second one has nothing to end.
    deliver(Event::eContentReady, true);
    EXPECT_TRUE(m_listener->take().empty());

    EXPECT_TRUE(m_handler->gotoFirstPage());
    EXPECT_EQ(m_listener->take(), (Calls{"start goto", "layout 7->0", "change 7->0"}));
    deliver(Event::eContentReady, true);
    // The same event ends a go-to, but the handler remembers which kind was started and reports it
    // as such.
    EXPECT_EQ(m_listener->take(), (Calls{"end goto 7->0"}));

    deliver(Event::ePageTransitionComplete, false);
    // A payload that is not a bool is ignored, so only the event before it reaches the listener.
    deliver(Event::ePageTransitionComplete, std::string("not a bool"));
    EXPECT_EQ(m_listener->take(), (Calls{"animation false"}));
}

// On a bus whose amalgamator pairs each navigation end with the next frame drawn. A go-to's
// frame is late, and the next go-to starts; a frame drawn for a resize or new settings while
// that go-to lays its page out pairs with the earlier end. The go-to then ends once, with the
// frame after its own page, on the section it went to.
TEST_F(NavigationHandlerTest, AGoToEndsWithAFrameAfterItsPageNotWithAFrameDrawnWhileItLaysOut)
{
    boost::shared_ptr<Vesk::Core::EventHandler> bus = boost::make_shared<Vesk::Core::EventHandler>();
    boost::shared_ptr<Vesk::Core::EventAmalgamator> amalgamator = boost::make_shared<Vesk::Core::EventAmalgamator>();
    amalgamator->setEventHandler(bus);
    // From here the handler gets its events from the real bus, not from deliver().
    m_handler->setEventHandler(bus);
    auto frameDrawn = [&bus] {
        bus->postEvent(Event(Event::eFrameDrawn));
        // The bus has to work off the frame before the listener is read; the limit keeps a stuck
        // bus from hanging the test.
        EXPECT_TRUE(bus->flushMessages(boost::chrono::milliseconds(10000)));
    };
    // The first frame: nothing under way.
    frameDrawn();
    EXPECT_TRUE(m_listener->take().empty());

    ASSERT_TRUE(m_handler->gotoSection(1));
    EXPECT_EQ(m_listener->take(), (Calls{"start goto", "layout 0->7", "change 0->7"}));
    // The first go-to's end is now waiting for a frame, which is deliberately not drawn yet.
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(10000)));

    // Draws a frame in the middle of the second go-to, when the only end it can pair with is the
    // first one's.
    m_view->whileLayingOut = frameDrawn;
    ASSERT_TRUE(m_handler->gotoSection(2));
    m_view->whileLayingOut = nullptr;
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(10000)));
    // No end appears here: the early frame must not close the second go-to.
    EXPECT_EQ(m_listener->take(), (Calls{"start goto", "layout 7->10", "change 7->10"}));

    frameDrawn();
    EXPECT_EQ(m_listener->take(), (Calls{"end goto 7->10"}));
    // The go-to has ended already, so a further frame reports nothing.
    frameDrawn();
    EXPECT_TRUE(m_listener->take().empty());
}

TEST_F(NavigationHandlerTest, WithoutALiveBusNavigationIsNotReported)
{
    // This handler is not set on the adapter, so the test itself makes the calls of a whole turn
    // from index 1 to 2.
    boost::shared_ptr<NavigationHandlerQuor> quiet =
        NavigationHandlerQuor::create(m_adapter, kLeftIsPrevious, quorsdk::SharedPtr<quorsdk::IBookLandmarks>());
    boost::shared_ptr<RecordingListener> listener = boost::make_shared<RecordingListener>();
    quiet->addNavigationListener(listener);
    // An empty weak pointer stands for a bus that is gone; the listener then hears neither start
    // nor end.
    quiet->setEventHandler(boost::weak_ptr<Vesk::Core::EventHandler>());
    m_view->setCurrent(1);
    quiet->beforeNextPage(m_view->page(1));
    quiet->nextPage(m_view->page(1), m_view->page(2));
    quiet->notifyEvent(Event(Event::eContentReady, true));
    EXPECT_TRUE(listener->take().empty());
}

TEST_F(NavigationHandlerTest, ABookWithoutLandmarks)
{
    EXPECT_FALSE(m_handler->canGotoTOCPage());
    EXPECT_FALSE(m_handler->canGotoCoverPage());
    EXPECT_FALSE(m_handler->gotoCoverPage());
    EXPECT_FALSE(m_handler->gotoLastPage());
    m_view->setCurrent(2);
    // With no landmark to go to, the start of reading falls back to the first page and succeeds,
    // whereas cover and last page are refused.
    EXPECT_TRUE(m_handler->gotoStartReadingLocation());
    EXPECT_EQ(m_view->firstPageCalls, 1);
    EXPECT_EQ(m_view->currentIndex(), 0u);
    // The table of contents is asked for at the invalid position, and the renderer refuses.
    EXPECT_FALSE(m_handler->gotoTableOfContentsPage());
    EXPECT_EQ(m_view->lastPosition.elementId, uint32_t(-1));
}

TEST_F(NavigationHandlerTest, AListenerAddedTwiceHearsTwiceAndOneRemovalRemovesBoth)
{
    // The list keeps duplicates: make() has already added this listener once.
    m_handler->addNavigationListener(m_listener);
    m_handler->openViewer();
    EXPECT_EQ(m_listener->take(), (Calls{"opened", "opened"}));
    m_handler->removeNavigationListener(m_listener);
    m_handler->closeViewer();
    EXPECT_TRUE(m_listener->take().empty());
}

// A listener that navigates back and leaves the list from inside a broadcast.
class Bouncer : public RecordingListener {
public:
    NavigationHandlerQuor *handler = nullptr;
    // A strong reference to itself, which keeps the object alive until it is reset. It also marks
    // that the bounce has not happened yet.
    boost::shared_ptr<Vesk::Core::NavigationListener> self;
    void onPageChange(NavigationTransitionEndEventArgs const &args) override
    {
        RecordingListener::onPageChange(args);
        if (!self) return;
        // Leaves the list before navigating, so the calls of the nested go-to no longer reach this
        // listener.
        handler->removeNavigationListener(self);
        self.reset();
        // Starts a second navigation while the first one's change call is still being handed
        // round.
        handler->gotoFirstPage();
    }
};

TEST_F(NavigationHandlerTest, AListenerMayNavigateAndLeaveFromInsideABroadcast)
{
    boost::shared_ptr<Bouncer> bouncer = boost::make_shared<Bouncer>();
    bouncer->handler = m_handler.get();
    bouncer->self = bouncer;
    m_handler->addNavigationListener(bouncer);
    EXPECT_TRUE(m_handler->gotoNextPage());
    // The go-to made inside the broadcast has finished by the time gotoNextPage() returns, so the
    // first page is shown again although the turn succeeded.
    EXPECT_EQ(m_view->currentIndex(), 0u);
    EXPECT_EQ(bouncer->take(), (Calls{"start turn", "layout 0->7", "change 0->7"}));
    EXPECT_EQ(m_listener->take(),
              (Calls{"start turn", "layout 0->7", "change 0->7", "start goto", "layout 7->0", "change 7->0"}));
}

TEST_F(NavigationHandlerTest, ANavigationActionOpensExternalLinks)
{
    typedef boost::unordered_map<std::string, boost::any> Members;
    boost::shared_ptr<RecordingListener> second = boost::make_shared<RecordingListener>();
    m_handler->addNavigationListener(second);
    // A link is heard only if it is not meant for the application and its URL is not empty.
    // withUrl set to false leaves the key out altogether, which differs from an empty string.
    struct Case {
        bool inApp;
        bool withUrl;
        std::string url;
        bool heard;
    };
    const Case cases[] = {{false, true, "u", true}, {false, true, "", false}, {true, true, "u", false},
                          {false, false, "", false}};
    for (const Case &c : cases) {
        Members members;
        members[Vesk::Core::kNAOpenInApplication] = c.inApp;
        if (c.withUrl) members[Vesk::Core::kNATargetURL] = c.url;
        deliver(Event::eNavigationAction, members);
        Calls expected = c.heard ? Calls{"link " + c.url} : Calls{};
        EXPECT_EQ(m_listener->take(), expected) << c.inApp << c.url;
        EXPECT_EQ(second->take(), expected) << c.inApp << c.url;
    }
    // An empty map and an event without payload are both passed over without a call to the
    // listener.
    deliver(Event::eNavigationAction, Members());
    deliver(Event::eNavigationAction);
    EXPECT_TRUE(m_listener->take().empty());

    // One payload is not a map at all; the other holds an int where a bool is expected, and
    // any_cast does not convert between types. Both end in one logged line, with no exception
    // leaving notifyEvent.
    for (const boost::any &bad : {boost::any(std::string("u")), boost::any(Members{{"openInApplication", 0}})}) {
        testing::internal::CaptureStdout();
        deliver(Event::eNavigationAction, bad);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR:  NavigationHandlerQuor::onNavigationAction bad_any_cast on payload members\n");
    }
    EXPECT_TRUE(m_listener->take().empty());
}

TEST_F(NavigationHandlerTest, LocationsBeyondThirtyTwoBitsFail)
{
    // Cut to 32 bits, the first two values would become 0 and 1, which look like real locations.
    // They have to be refused before the view is asked.
    for (int64_t location : {int64_t(1) << 32, (int64_t(1) << 32) + 1, int64_t(-1)}) {
        EXPECT_FALSE(m_handler->gotoLocation(location)) << location;
        EXPECT_EQ(m_view->locationCalls, 0) << location;
    }
    EXPECT_TRUE(m_handler->gotoLocation(1));
    EXPECT_EQ(m_view->lastLocation, 1);
}

TEST_F(NavigationHandlerTest, WithoutABookOrAdapterQueriesAnswerEmpty)
{
    // First the book alone is missing while the adapter still lives; the adapter goes further
    // down.
    m_view->book.reset();
    EXPECT_FALSE(m_handler->contains(Vesk::Types::Position()));
    EXPECT_FALSE(m_handler->openComponentViewer(Vesk::Types::Position(), Vesk::Types::Position()));
    EXPECT_FALSE(m_handler->gotoPosition(Vesk::Types::Position()));
    // A short position of -1 means that there is no position to give.
    EXPECT_EQ(m_handler->getFirstVisiblePosition().getShortPosition(), -1);

    EXPECT_FALSE(NavigationHandlerQuor::create(boost::shared_ptr<QuorDocumentRenderAdapter>(), kLeftIsPrevious,
                                               quorsdk::SharedPtr<quorsdk::IBookLandmarks>()));
    // The handler does not keep the adapter alive, so from here on it has to answer without one.
    m_adapter.reset();
    EXPECT_FALSE(m_handler->gotoNextPage());
    EXPECT_FALSE(m_handler->canGotoNextPage());
    EXPECT_FALSE(m_handler->contains(Vesk::Types::Position()));
    EXPECT_FALSE(m_handler->openComponentViewer(Vesk::Types::Position(), Vesk::Types::Position()));
    EXPECT_EQ(m_handler->getFirstVisiblePosition().getShortPosition(), -1);
    // These two return nothing to check; the test passes if they come back without the adapter.
    m_handler->refresh();
    m_handler->setEditMode(true);
}

TEST_F(NavigationHandlerTest, TheAdapterGoneWhileTurnsAreQueued)
{
    m_handler->gotoLeftPage(true, 1);
    m_adapter.reset();
    m_bus->clear();
    EXPECT_FALSE(m_handler->gotoNextPage());
    deliver(Event::eNavigationRequestsQueued);
    // The direct turn above only answered false. The one event comes from the queued turn, which
    // is dropped as failed so that nothing stays pending.
    EXPECT_EQ(m_bus->posted(), (Types{8}));
    EXPECT_FALSE(m_handler->isPendingLayout());
}

// Observes one event type on a real bus.
class Counter : public Vesk::Core::EventObserver {
public:
    void notifyEvent(Event const &) override { ++count; }
    // Atomic because the bus thread counts while the test thread reads.
    std::atomic<int> count{0};
};

TEST_F(NavigationHandlerTest, TheAdapterDestroyedWhileTheBusThreadRunsTurns)
{
    boost::shared_ptr<Vesk::Core::EventHandler> bus = boost::make_shared<Vesk::Core::EventHandler>();
    boost::shared_ptr<Counter> failures = boost::make_shared<Counter>();
    bus->registerListener(Event::eQueuedNavigationFailed, failures);
    m_handler->setEventHandler(bus);
    // The middle page leaves room for a step either way.
    m_view->setCurrent(1);
    for (int i = 0; i < 50; ++i) {
        m_handler->gotoRightPage(true, 1);
        m_handler->gotoLeftPage(true, 1);
        m_handler->canGotoNextPage();
    }
    // One right turn without its left, so there can still be work to do when the adapter goes.
    m_handler->gotoRightPage(true, 1);
    std::thread asking([this]() {
        for (int i = 0; i < 200; ++i) {
            m_handler->canGotoPreviousPage();
            m_handler->getFirstVisiblePosition();
        }
    });
    // Destroys the adapter while the bus thread may be running turns and the other thread is
    // asking questions.
    m_adapter.reset();
    asking.join();
    m_handler->gotoRightPage(true, 1);
    // The result is checked only after the bus has worked off its queue, or turns could still be
    // pending.
    EXPECT_TRUE(bus->flushMessages(boost::chrono::milliseconds(5000)));
    EXPECT_FALSE(m_handler->isPendingLayout());
    // At least the turn queued after the adapter went has failed.
    EXPECT_GE(failures->count, 1);
    // Stops the bus from calling the handler or the counter while the test and its fixture are
    // taken down.
    bus->removeAllListeners();
}

}  // namespace
