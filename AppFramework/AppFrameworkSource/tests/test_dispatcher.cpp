// Event dispatch: direct delivery on the registering thread, queued delivery from
// workers, handlers that change subscriptions while handling, handlers that go away
// while their event is queued, and exceptions thrown during delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include <QTimer>

#include "EventHandler.h"
#include "QtApplication.h"
#include "QtEventDispatcher.h"
#include "QtTestApp.h"

using namespace appframework_test;
using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;

namespace {

// Checks how events travel from publishEvent to subscribed handlers. Recorder subscribes itself on
// construction and notes the id and thread of each delivery, and its onEvent hook lets a test
// unsubscribe, publish, destroy or throw in the middle of one. Events published on the test's own
// thread arrive inside the call, while those from publishFromWorker wait until processEvents runs.
// CountingApplication shows what reaches the application object when a handler throws or the loop
// ends.
class Recorder : public tomecore::EventHandler {
public:
    Recorder(const SharedPtr<EventDispatcher> &d, std::vector<int> ids = {7}) : EventHandler(d)
    {
        for (int id : ids) d->subscribe(id, this);
    }
    void handleEvent(SharedPtr<Event> aEvent) override
    {
        received.push_back(aEvent->getId());
        threads.push_back(std::this_thread::get_id());
        // Runs after the delivery is recorded, so an event whose hook throws is still counted.
        if (onEvent) onEvent(aEvent);
    }
    std::vector<int> received;
    std::vector<std::thread::id> threads;
    std::function<void(SharedPtr<Event>)> onEvent;
};

class CountingApplication : public tomeqt::QtApplication {
public:
    using QtApplication::QtApplication;
    // Replaces the base class's handling, so the count is all that happens here.
    void handleException(std::exception) override { ++exceptions; }
    // Counts the call and then still does the base class's work.
    void shutdown() override
    {
        ++shutdowns;
        QtApplication::shutdown();
    }
    int exceptions = 0;
    int shutdowns = 0;
};

// A Qt message handler is a plain function and can capture nothing, so the collected texts live in
// a static that both it and the test can reach.
std::vector<std::string> &criticalMessages()
{
    static std::vector<std::string> m;
    return m;
}

// While installed, this swallows every message below or above critical.
void captureMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg) criticalMessages().push_back(text.toStdString());
}

SharedPtr<Event> event(int id) { return SharedPtr<Event>(new Event(id)); }

// The join means publishEvent has returned on the worker before this function does, so only the
// queued delivery can still be outstanding.
void publishFromWorker(const SharedPtr<EventDispatcher> &d, int id)
{
    std::thread([d, id] { d->publishEvent(event(id)); }).join();
}

class AppDispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareQtEnvironment();
        app.reset(new CountingApplication(testArgs().argc, testArgs().argv));
        dispatcher.reset(new tomeqt::QtEventDispatcher);
    }
    void TearDown() override
    {
        dispatcher.reset();
        // Objects passed to deleteLater are normally deleted by a running event loop, and none
        // runs here. They are deleted now, while the application object still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    std::unique_ptr<CountingApplication> app;
    SharedPtr<EventDispatcher> dispatcher;
};

}  // namespace

TEST_F(AppDispatcher, SameThreadHandlerRunsBeforePublishReturns)
{
    Recorder a(dispatcher), other(dispatcher, {8});
    dispatcher->publishEvent(event(7));
    EXPECT_EQ(std::vector<int>{7}, a.received);
    EXPECT_TRUE(other.received.empty());
    dispatcher->publishEvent(event(99));  // nobody subscribed: nothing happens
    EXPECT_EQ(1u, a.received.size());
}

// The worker has already been joined when the list is found empty, so the event is waiting in the
// queue. The recorded thread id shows that delivery moved to the thread running the loop.
TEST_F(AppDispatcher, WorkerEventsArriveOnTheGuiThreadAfterTheLoopRuns)
{
    Recorder a(dispatcher);
    publishFromWorker(dispatcher, 7);
    EXPECT_TRUE(a.received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(std::vector<int>{7}, a.received);
    EXPECT_EQ(std::this_thread::get_id(), a.threads[0]);
}

// The subscription changes while the dispatcher is going through its handlers. Over two
// publications a gets one event and b gets two, so removing a must not make the dispatcher skip b.
TEST_F(AppDispatcher, HandlerThatUnsubscribesItselfIsCalledOnce)
{
    Recorder a(dispatcher), b(dispatcher);
    a.onEvent = [&](SharedPtr<Event>) { dispatcher->unsubscribe(7, &a); };
    dispatcher->publishEvent(event(7));
    dispatcher->publishEvent(event(7));
    EXPECT_EQ(1u, a.received.size());
    EXPECT_EQ(2u, b.received.size());
}

TEST_F(AppDispatcher, NestedPublishIsDeliveredBeforeTheOuterCallReturns)
{
    Recorder a(dispatcher, {7, 8});
    std::vector<int> order;
    a.onEvent = [&](SharedPtr<Event> e) {
        order.push_back(e->getId());
        if (e->getId() == 7) dispatcher->publishEvent(event(8));
        order.push_back(-e->getId());
    };
    dispatcher->publishEvent(event(7));
    // A nested publish that was queued would give 7, -7, 8, -8 instead.
    EXPECT_EQ((std::vector<int>{7, 8, -8, -7}), order);
}

TEST_F(AppDispatcher, HandlerUnregisteredDuringPublicationIsSkipped)
{
    std::unique_ptr<Recorder> a(new Recorder(dispatcher)), b(new Recorder(dispatcher));
    // The lower address is taken as the one called first, so that the other is still waiting for
    // its turn.
    Recorder *first = a.get() < b.get() ? a.get() : b.get();
    std::unique_ptr<Recorder> &second = a.get() < b.get() ? b : a;
    // Destroys the other handler in mid-publication. Calling it afterwards would touch freed
    // memory.
    first->onEvent = [&](SharedPtr<Event>) { second.reset(); };
    dispatcher->publishEvent(event(7));
    EXPECT_EQ(1u, first->received.size());
    EXPECT_FALSE(second);
}

// An event queued for the old handler must not reach the new one, though both have the same
// address and the same id. Matching on the pointer alone would deliver it; the second publication
// shows that the new registration itself works.
TEST_F(AppDispatcher, QueuedEventForADestroyedHandlerIsDroppedEvenAtAReusedAddress)
{
    // Placement new in a local buffer makes the address reuse certain. The buffer destroys nothing
    // by itself, hence the explicit destructor calls.
    alignas(Recorder) unsigned char storage[sizeof(Recorder)];
    Recorder *old = new (storage) Recorder(dispatcher);
    publishFromWorker(dispatcher, 7);
    old->~Recorder();
    Recorder *fresh = new (storage) Recorder(dispatcher);  // same address, new registration
    ASSERT_EQ(static_cast<void *>(old), static_cast<void *>(fresh));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh->received.empty());
    publishFromWorker(dispatcher, 7);
    QCoreApplication::processEvents();
    EXPECT_EQ(1u, fresh->received.size());
    fresh->~Recorder();
}

TEST_F(AppDispatcher, UnregisterRemovesOnlyThatHandler)
{
    std::unique_ptr<Recorder> a(new Recorder(dispatcher, {7, 9}));
    Recorder b(dispatcher, {7});
    // Destroying a ends its subscriptions to 7 and 9, so event 9 finds nobody and b receives 7
    // alone.
    a.reset();
    dispatcher->publishEvent(event(7));
    dispatcher->publishEvent(event(9));
    EXPECT_EQ(std::vector<int>{7}, b.received);
}

TEST_F(AppDispatcher, ExceptionInAQueuedHandlerIsLoggedOnce)
{
    criticalMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    Recorder a(dispatcher);
    a.onEvent = [](SharedPtr<Event>) { throw std::runtime_error("handler broke"); };
    publishFromWorker(dispatcher, 7);
    QCoreApplication::processEvents();
    // Put back before the first ASSERT, which could leave the test with the capturing handler
    // still installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(1u, criticalMessages().size());
    EXPECT_EQ("Exception thrown:handler broke", criticalMessages()[0]);
    // The exception is stopped inside processEvents and passed to the application once.
    EXPECT_EQ(1, app->exceptions);
    EXPECT_EQ(1u, a.received.size());
}

TEST_F(AppDispatcher, ExitCodeAndShutdownWhenTheLoopEnds)
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(7, QApplication::exec());
    EXPECT_EQ(1, app->shutdowns);
}
