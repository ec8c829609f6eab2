// The host's input face: device points, the handlers it appends after the plug-ins, the
// book-boundary handler and orientation-lock requests.
#include "StubNavigationHandler.h"
#include "TestPlugins.h"

#include <Vesk/Core/HostInput.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginManager.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Vesk::Core;
using namespace testplugins;
using Vesk::Types::Position;

namespace {

// A view at one end of the book, or at neither.
class Ends : public folimor_test::StubNavigationHandler {
public:
    Ends(bool back, bool forward, BookInfo::eReadingDirection direction)
        : back(back), forward(forward), direction(direction)
    {
    }
    bool canGotoNextPage() const override { return forward; }
    bool canGotoPreviousPage() const override
    {
        if (journal)
            journal->push_back("boundary");
        return back;
    }
    BookInfo::eReadingDirection getReadingDirection() override { return direction; }

    bool gotoLeftPage(bool, unsigned int) override
    {
        if (journal)
            journal->push_back("turn left");
        return true;
    }

    bool back, forward;
    BookInfo::eReadingDirection direction;
    // The book-boundary handler asks for the previous page as it takes a transaction; the
    // page-transition handler turns left on a click near the left edge.
    std::vector<std::string>* journal = nullptr;
};

// A fallback that notes when the chain reaches it.
class LastPlug : public Plug {
public:
    explicit LastPlug(std::vector<std::string>& journal) : Plug("fallback"), m_journal(journal) {}
    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override
    {
        m_journal.push_back("fallback");
        return Plug::UIStartTransaction(x, y, type);
    }

private:
    std::vector<std::string>& m_journal;
};

class Boundary : public BookBoundaryListener {
public:
    void onStartOfBookReached() override { ++starts; }
    void onEndOfBookReached() override { ++ends; }
    int starts = 0, ends = 0;
};

class Requests : public OrientationLockRequestListener {
public:
    void onOrientationLockRequest(boost::shared_ptr<OrientationLockRequest> request) override
    {
        received.push_back(request);
    }
    std::vector<boost::shared_ptr<OrientationLockRequest>> received;
};

// Waits until the render thread has applied every queued change. The deadline only ends
// a hang; a loaded machine may take long, and running on unsettled would test nothing.
void settle(boost::shared_ptr<PluginHost> const& host)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host->hasUnprocessedMessages()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "queued changes were not applied";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

UIData drag(float dx, float dy) { return UIData(UIData::Touch, UIData::Drag, 10, 10, 0, dx, dy); }

} // namespace

TEST(VeskHostInput, APlugInGetsTheDevicePoint)
{
    auto host = boost::make_shared<RecordingHost>();
    host->window = Rect25D(0, 0, 400, 400, 0);
    host->setBackingScaleFactor(2.0f);
    auto plug = boost::make_shared<Plug>("p");
    plug->setRect(Rect25D(0, 0, 400, 400, 0));
    host->getRootContainer(1)->addPlugin(plug);
    settle(host);
    boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(10, 20, UIData::Touch);
    ASSERT_TRUE(handle);
    ASSERT_EQ(1u, plug->starts.size());
    EXPECT_EQ(std::make_pair(20.0f, 40.0f), plug->starts[0]);
    EXPECT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Click, 10, 20)));
    host->UIEndTransaction(handle);
    EXPECT_EQ(1, plug->ended);
    EXPECT_FALSE(host->UISendEvent(boost::shared_ptr<UIHandle>(), UIData()));
}

TEST(VeskHostInput, WithoutStagesTheHostsOwnHandlersTakeTheTransaction)
{
    auto host = boost::make_shared<PluginHost>();
    host->setNavigationHandler(boost::make_shared<Ends>(false, true, BookInfo::eHorizontalLeftToRight));
    auto boundary = boost::make_shared<Boundary>();
    host->addBookBoundaryListener(boundary);
    auto fallback = boost::make_shared<Plug>("fallback");
    host->setFallbackUIEventHandler(fallback);

    boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(5, 5, UIData::Touch);
    ASSERT_TRUE(handle);
    // The default page-transition handler comes first and takes the drag.
    EXPECT_TRUE(host->UISendEvent(handle, drag(600, 10)));
    EXPECT_EQ(0, boundary->starts);
    EXPECT_EQ(0, fallback->sent);
    // A hold is no page gesture: it passes the book-boundary handler and reaches the fallback.
    EXPECT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Hold, 5, 5)));
    EXPECT_EQ(1, fallback->sent);
    EXPECT_EQ(0, boundary->starts);
    host->UIEndTransaction(handle);
    EXPECT_EQ(1, fallback->ended);
}

TEST(VeskHostInput, WithoutStagesThePageTransitionThenTheBookBoundaryThenTheFallbackRun)
{
    std::vector<std::string> journal;
    auto host = boost::make_shared<RecordingHost>();
    host->window = Rect25D(0, 0, 400, 400, 0);
    auto view = boost::make_shared<Ends>(false, true, BookInfo::eHorizontalLeftToRight);
    view->journal = &journal;
    host->setNavigationHandler(view);
    host->addBookBoundaryListener(boost::make_shared<Boundary>());
    host->setFallbackUIEventHandler(boost::make_shared<LastPlug>(journal));

    boost::shared_ptr<UIHandle> handle = host->UIStartTransaction(10, 200, UIData::Touch);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(journal.empty()); // the page-transition handler took it alone
    // A click at the left edge turns the page: nothing after the page-transition handler hears it.
    EXPECT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Click, 10, 200)));
    // A hold it declines goes on through the book-boundary handler to the fallback.
    EXPECT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Hold, 10, 200)));
    host->UIEndTransaction(handle);
    EXPECT_EQ((std::vector<std::string>{"turn left", "boundary", "fallback"}), journal);
}

TEST(VeskHostInput, TheBookBoundaryHandlerTellsOncePerTransaction)
{
    auto host = boost::make_shared<PluginHost>();
    auto view = boost::make_shared<Ends>(false, true, BookInfo::eHorizontalLeftToRight);
    host->setNavigationHandler(view);
    BookBoundaryUIEventHandler handler(host);
    EXPECT_FALSE(handler.UIStartTransaction(0, 0, UIData::Touch)); // no listener yet
    auto boundary = boost::make_shared<Boundary>();
    handler.addListener(boundary);

    boost::shared_ptr<UIHandle> handle = handler.UIStartTransaction(0, 0, UIData::Touch);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handler.UIStartTransaction(0, 0, UIData::Touch)); // one at a time
    EXPECT_FALSE(handler.UISendEvent(handle, drag(600, 10)));
    EXPECT_FALSE(handler.UISendEvent(handle, drag(600, 10)));
    EXPECT_EQ(1, boundary->starts);
    handler.UIEndTransaction(handle);

    handle = handler.UIStartTransaction(0, 0, UIData::Touch);
    ASSERT_TRUE(handle);
    handler.UISendEvent(handle, drag(-600, 10));
    handler.UISendEvent(handle, drag(10, 600));
    handler.UIEndTransaction(handle);
    EXPECT_EQ(1, boundary->starts);
    EXPECT_EQ(0, boundary->ends);

    // At the last page of a right-to-left book a left-page drag points past the end.
    view->back = true;
    view->forward = false;
    view->direction = BookInfo::eHorizontalRightToLeft;
    handle = handler.UIStartTransaction(0, 0, UIData::Touch);
    ASSERT_TRUE(handle);
    handler.UISendEvent(handle, drag(600, 10));
    handler.UIEndTransaction(handle);
    EXPECT_EQ(1, boundary->ends);

    view->forward = true;
    EXPECT_FALSE(handler.UIStartTransaction(0, 0, UIData::Touch));
}

TEST(VeskHostInput, OrientationLockRequestsReachTheListener)
{
    auto host = boost::make_shared<PluginHost>();
    auto plug = boost::make_shared<Plug>("p");
    host->requestOrientationLock(OrientationLockingPlugin::eLandscape, plug); // no listener: nothing
    auto listener = boost::make_shared<Requests>();
    host->setOrientationLockRequestListener(listener);
    host->requestOrientationLock(OrientationLockingPlugin::eLandscape, plug);
    ASSERT_EQ(1u, listener->received.size());
    EXPECT_EQ(OrientationLockingPlugin::eLandscape, listener->received[0]->getOrientation());
    plug.reset();
    testing::internal::CaptureStdout();
    listener->received[0]->requestFailed("refused");
    listener->received[0]->requestCompleted();
    EXPECT_EQ("ERROR:  The following error occured while requesting orientation lock for plugin ((nil)): \n\trefused\n",
              testing::internal::GetCapturedStdout());
}

TEST(VeskHostInput, ThePageTransitionPlugInGetsItsOwnStage)
{
    auto host = boost::make_shared<PluginHost>();
    EXPECT_THROW(host->setPageTransitionPlugin("NoSuchTurn"), std::invalid_argument);
    EXPECT_FALSE(host->getPageTransitionPlugin());

    PluginManager::getPluginManager().loadLibrary(TEST_TURN_PLUGIN);
    boost::shared_ptr<PageTransitionPlugin> turn = host->setPageTransitionPlugin("TestTurn");
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn, host->getPageTransitionPlugin());
    settle(host);
    EXPECT_EQ(std::vector<std::string>{"TestTurn"}, host->getPluginOrder(2147483597));
}

TEST(VeskHostInput, ACompleteChainGetsNoneOfTheHostsHandlers)
{
    auto host = boost::make_shared<RecordingHost>();
    host->window = Rect25D(0, 0, 400, 400, 0);
    auto plug = boost::make_shared<Plug>("p");
    plug->setRect(Rect25D(0, 0, 400, 400, 0));
    plug->accept = false;
    plug->setEventFlags(UIEventHandler::ePassThroughStop);
    host->getRootContainer(1)->addPlugin(plug);
    settle(host);
    ASSERT_EQ(std::vector<std::string>{"p"}, host->getPluginOrder(1));
    auto fallback = boost::make_shared<Plug>("fallback");
    host->setFallbackUIEventHandler(fallback);
    // The plug-in declines and nothing after it is asked.
    EXPECT_FALSE(host->UIStartTransaction(5, 5, UIData::Touch));
    EXPECT_EQ(1u, plug->starts.size());
    EXPECT_TRUE(fallback->starts.empty());

    // Without the stop the host's own handlers follow it.
    plug->setEventFlags(0);
    EXPECT_TRUE(host->UIStartTransaction(5, 5, UIData::Touch));
}
