// The library loaded by the plug-in manager into a real host on an 800 x 600 pbuffer: the host's
// render thread draws it above a book stage and its input routing hands it the gestures.
#include "SwipeTurnTestSupport.h"

#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginManager.h>

#include <GLWorks/GLContextInterface.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace swipetest;
using Vesk::Core::GLESPlugin;
using Vesk::Core::PluginManager;

namespace {

class HostedTurn : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        PluginManager::getPluginManager().loadLibrary(SWIPETURN_PLUGIN_PATH);
        host = boost::make_shared<Vesk::Core::PluginHost>();
        navigation = boost::make_shared<FakeNavigation>(host);
        host->setNavigationHandler(navigation);
        log = boost::make_shared<EventLog>();
        log->listenTo(host->getEventHandler().lock(), log);
        context = boost::make_shared<PresentingContext>(kWidth, kHeight, true);
        host->setGLContext(context);
        // The plug-in goes in before the book: the screen then shows the start page only through
        // the plug-in, once it is attached and set up (a gesture sent before is not its own).
        ASSERT_TRUE(host->setPageTransitionPlugin("SwipeTurnPlugin"));
        book = boost::make_shared<Book>(navigation);
        book->setRect(Rect25D(0, 0, kWidth, kHeight, 0));
        host->getRootContainer(1)->addPlugin(book);
        ASSERT_TRUE(waitFor([this] { return uniform(context->lastRow(), 0, kWidth - 1, kGreen); }))
            << "the start page never showed";
        navigation->takeCalls();
        log->take();
    }
    void TearDown() override
    {
        book.reset();
        host.reset();
    }

    // Polls until the condition holds; the deadline only ends a hang.
    static bool waitFor(std::function<bool()> const& condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool logged(std::vector<std::string>& seen, std::string const& entry)
    {
        for (std::string const& e : log->take())
            seen.push_back(e);
        return std::find(seen.begin(), seen.end(), entry) != seen.end();
    }
    bool called(std::vector<std::string>& seen, std::string const& call)
    {
        for (std::string const& c : navigation->takeCalls())
            seen.push_back(c);
        return std::find(seen.begin(), seen.end(), call) != seen.end();
    }
    // Drags from x = 500 by dx through the host's input routing and lets go once the document
    // has moved toward the right page.
    void dragAndRelease(float dx, std::vector<std::string>& events, std::vector<std::string>& calls)
    {
        boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(500, 300, UIData::Touch);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(host->UISendEvent(handle, datum(UIData::Drag, 500 + dx)));
        ASSERT_TRUE(waitFor([&] { return called(calls, "right queued 1"); }));
        ASSERT_TRUE(waitFor([&] { return logged(events, "6"); }));
        host->UIEndTransaction(handle);
    }

    boost::shared_ptr<Vesk::Core::PluginHost> host;
    boost::shared_ptr<FakeNavigation> navigation;
    boost::shared_ptr<EventLog> log;
    boost::shared_ptr<PresentingContext> context;
    boost::shared_ptr<Book> book;
};

TEST_F(HostedTurn, AShortDragToTheLeftSpringsBack)
{
    std::vector<std::string> events, calls;
    dragAndRelease(-240, events, calls);
    ASSERT_TRUE(waitFor([&] { return logged(events, "4 false"); }));
    EXPECT_FALSE(logged(events, "4 true"));
    ASSERT_TRUE(waitFor([&] { return called(calls, "left queued 1"); }));
    EXPECT_EQ((std::vector<std::string>{"right queued 1", "left queued 1"}), calls);
    EXPECT_EQ(0, navigation->offset);
    EXPECT_TRUE(waitFor([this] { return uniform(context->lastRow(), 0, kWidth - 1, kGreen); }));
}

TEST_F(HostedTurn, ALongDragToTheLeftTurnsToTheNextPage)
{
    std::vector<std::string> events, calls;
    dragAndRelease(-480, events, calls);
    ASSERT_TRUE(waitFor([&] { return logged(events, "4 true"); }));
    EXPECT_EQ(std::vector<std::string>{"right queued 1"}, calls);
    EXPECT_EQ(1, navigation->offset);
    EXPECT_TRUE(waitFor([this] { return uniform(context->lastRow(), 0, kWidth - 1, kBlue); }));
}

TEST_F(HostedTurn, ATapNearTheLeftEdgeTurnsToThePreviousPage)
{
    std::vector<std::string> events, calls;
    boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(30, 300, UIData::Touch);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(host->UISendEvent(handle, datum(UIData::UnconfirmedClick, 30)));
    host->UIEndTransaction(handle);
    ASSERT_TRUE(waitFor([&] { return logged(events, "4 true"); }));
    EXPECT_EQ((std::vector<std::string>{"5", "4 true"}), events);
    EXPECT_TRUE(waitFor([this] { return uniform(context->lastRow(), 0, kWidth - 1, kRed); }));
}

} // namespace
