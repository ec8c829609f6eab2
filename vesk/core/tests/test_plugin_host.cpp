/*
 * Tests the host as the hub that ties plug-ins, handlers, stages, listeners and the event bus
 * together. It serves as its own UI and rendering handler until replaced, and it makes stages when
 * they are first asked for. Additions to a stage are queued as messages and take effect when they
 * are processed. Visibility events pass through a dispatcher that belongs to the current listener,
 * so replacing or resetting the listener must finish the old deliveries first. The last test
 * follows a chain of events on the host's bus.
 */
#include "TestPlugins.h"

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/Exception.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginManager.h>

#include <boost/thread/mutex.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Vesk::Core;
using namespace testplugins;

namespace {

TEST(PluginHost, OwnFacesAndReplacements)
{
    auto host = boost::make_shared<PluginHost>();
    // The cast selects the matching base part of the host, so the two pointers can be compared
    // directly.
    EXPECT_EQ(static_cast<UIEventHandler*>(host.get()), host->getUIEventHandler().get());
    EXPECT_EQ(static_cast<RenderingHandler*>(host.get()), host->getRenderingHandler().get());
    // The host refuses itself as a replacement; the way back to its own face is a null pointer, as
    // shown below.
    EXPECT_THROW(host->setUIEventHandler(host->getUIEventHandler()), InvalidArgument);
    EXPECT_THROW(host->setRenderingHandler(host->getRenderingHandler()), InvalidArgument);
    auto other = boost::make_shared<Plug>();
    host->setUIEventHandler(other);
    EXPECT_EQ(static_cast<UIEventHandler*>(other.get()), host->getUIEventHandler().get());
    host->setUIEventHandler(boost::shared_ptr<UIEventHandler>());
    EXPECT_EQ(static_cast<UIEventHandler*>(host.get()), host->getUIEventHandler().get());

    // Whole microseconds, rounded down: 1000000 / 60 is 16666.67 and gives 16666, and 1000000 / 30
    // gives 33333.
    EXPECT_EQ(16666u, host->getMicroSecondsPerFrame());
    host->setFrameRate(30);
    EXPECT_EQ(33333u, host->getMicroSecondsPerFrame());
    EXPECT_EQ(2, host->getPageTransitionStyle());
    EXPECT_FALSE(host->isSafeToCallGL());
    EXPECT_EQ(eOrientationPortrait, host->getOrientation());
    EXPECT_TRUE(host->getEventHandler().lock());
}

TEST(PluginHost, StagesAreMadeOnFirstUse)
{
    auto host = boost::make_shared<RecordingHost>();
    // The window has to be set before the stage is first asked for, because the new root container
    // takes its rectangle from it.
    host->window = Rect25D(0, 0, 300, 200, 0);
    boost::shared_ptr<PluginContainer> root = host->getRootContainer(1);
    EXPECT_EQ(host, root->getPluginHost().lock());
    EXPECT_EQ(Rect25D(0, 0, 300, 200, 0), root->getRect());
    EXPECT_EQ(root, host->getRootContainer(1));

    // Asking for the order of a missing stage makes a bare one.
    EXPECT_TRUE(host->getPluginOrder(5).empty());
    // Once made bare, the stage stays bare: asking for its root container returns the existing one
    // and does not attach the host afterwards.
    EXPECT_FALSE(host->getRootContainer(5)->getPluginHost().lock());

    // Without the render loop, the addition waits for the root to process it.
    host->stop();
    root->addPlugin(boost::make_shared<Plug>("p"));
    // The host sees the message waiting in its root container, so its answer covers the stages as
    // well.
    EXPECT_TRUE(host->hasUnprocessedMessages());
    root->processMessages();
    EXPECT_FALSE(host->hasUnprocessedMessages());
    EXPECT_EQ((std::vector<std::string>{"p"}), host->getPluginOrder(1));
}

TEST(PluginHost, UnknownPageTransitionPluginIsRefused)
{
    auto host = boost::make_shared<PluginHost>();
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(host->setPageTransitionPlugin("SwipeTurnPlugin"), std::invalid_argument);
    EXPECT_EQ("ERROR:  There is no SwipeTurnPlugin registered.\n", ::testing::internal::GetCapturedStdout());
    // The refusal leaves the host without a transition plug-in, so a failed call stores nothing.
    EXPECT_FALSE(host->getPageTransitionPlugin());
}

TEST(PluginHost, NamedInstances)
{
    auto host = boost::make_shared<PluginHost>();
    auto p = boost::make_shared<Plug>();
    host->registerPluginInstance("a", p);
    host->registerPluginInstance("b", boost::shared_ptr<VeskPlugin>());
    EXPECT_EQ(p, host->getPluginInstance("a"));
    // A null instance can be registered without an exception and then reads just like an unknown
    // name.
    EXPECT_FALSE(host->getPluginInstance("b"));
    host->unregisterPluginInstance("a");
    EXPECT_FALSE(host->getPluginInstance("a"));
}

class Listener : public PluginVisibilityLifeCycleListener {
public:
    // The journal is held by reference and must outlive the listener.
    explicit Listener(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    void onDispatchThreadStarted() override {}
    void onPluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent const& event) override
    {
        // The mutex belongs to one listener, while two listeners share the journal. They do not
        // collide because the old dispatcher has to finish before the new one starts.
        boost::lock_guard<boost::mutex> lock(m_mutex);
        m_journal.push_back(m_name + ":" + event.getPluginName() + ":" + std::to_string(event.getKind()));
    }
    void onDispatchThreadStopped() override {}

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
    boost::mutex m_mutex;
};

TEST(PluginHost, NewListenerReplacesTheOldDispatcherAfterItDelivered)
{
    // Declared before the host so that it is destroyed after it, and with it after the listeners
    // the host may still hold.
    std::vector<std::string> journal;
    auto host = boost::make_shared<PluginHost>();
    auto event = [](char const* name, int kind) {
        return PluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent::now(), kind, name);
    };
    // Events are not stored for a later listener: this one appears in neither journal entry.
    host->onPluginVisibilityLifeCycleChanged(event("dropped", 0)); // no listener yet
    host->setPluginVisibilityLifeCycleListener(boost::make_shared<Listener>(journal, "old"));
    host->onPluginVisibilityLifeCycleChanged(event("p", 0));
    host->setPluginVisibilityLifeCycleListener(boost::make_shared<Listener>(journal, "new"));
    host->onPluginVisibilityLifeCycleChanged(event("p", 3));
    // The reset must wait for the last delivery, because the journal is read right after it
    // without a lock.
    host->resetPluginVisibilityLifeCycleListener();
    EXPECT_EQ((std::vector<std::string>{"old:p:0", "new:p:3"}), journal);
}

} // namespace

namespace {
class ContentReady : public EventObserver {
public:
    void notifyEvent(Event const& event) override
    {
        if (event.getType() == Event::eContentReady)
            ++count;
    }
    // Atomic because the bus may call notifyEvent on a different thread from the test's.
    boost::atomic<int> count{0};
};
} // namespace

TEST(PluginHost, ItsBusReportsContentReadyAfterANavigationAndAFrame)
{
    auto host = boost::make_shared<PluginHost>();
    boost::shared_ptr<EventHandler> bus = host->getEventHandler().lock();
    auto ready = boost::make_shared<ContentReady>();
    bus->registerListener(Event::eContentReady, ready);
    // The order matters: the navigation starts, ends, and then a frame is drawn. The bus answers
    // this sequence with the ready event, which nobody posts here.
    bus->postEvent(Event(Event::eNavigationStart));
    bus->postEvent(Event(Event::eNavigationEnd, true));
    bus->postEvent(Event(Event::eFrameDrawn));
    // The flush has to cover the ready event too, although it arises only while the posted events
    // are being handled.
    ASSERT_TRUE(bus->flushMessages(boost::chrono::milliseconds(30000)));
    EXPECT_EQ(1, ready->count.load());
}
