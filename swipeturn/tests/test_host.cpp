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

// The host's pbuffer; each presentation keeps the middle row of the picture.
class RowContext : public GLWorks::GLContextInterface {
public:
    bool initialize() override
    {
        m_inner.reset(new GLWorks::GLOffscreenContext(kWidth, kHeight, nullptr));
        return m_inner->initialize();
    }
    void finalize() override
    {
        if (m_inner)
            m_inner->finalize();
        m_inner.reset();
    }
    bool display() const override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<RGB> line = readRow(kHeight / 2);
        {
            boost::lock_guard<boost::mutex> lock(m_mutex);
            m_row.swap(line);
        }
        ++frames;
        return m_inner && m_inner->display();
    }
    unsigned int getError() const override { return 0; }
    int getWidth() const override { return kWidth; }
    int getHeight() const override { return kHeight; }
    bool isInitialized() const override { return m_inner && m_inner->isInitialized(); }
    bool refreshContext(::HWND) override { return true; }
    std::string getContextInfo() const override { return std::string(); }
    int getVisualId() const override { return 0; }

    std::vector<RGB> lastRow() const
    {
        boost::lock_guard<boost::mutex> lock(m_mutex);
        return m_row;
    }

    mutable std::atomic<int> frames{0};

private:
    std::unique_ptr<GLWorks::GLOffscreenContext> m_inner;
    mutable boost::mutex m_mutex;
    mutable std::vector<RGB> m_row;
};

// The book adapter's part: renders the document's page into its stage's buffer every frame and
// says so on the bus; it takes no gesture of its own.
class Book : public GLESPlugin {
public:
    explicit Book(boost::shared_ptr<FakeNavigation> const& navigation) : m_navigation(navigation) {}
    std::string const getName() const override { return "Book"; }
    boost::any const execute(boost::any const&) override { return boost::any(); }
    bool needsRedraw(TimePoint const&) override { return true; }
    void drawFrame(TimePoint const&) override
    {
        RGB const colour = pageColour(m_navigation->offset);
        glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (boost::shared_ptr<Vesk::Core::PluginHost> host = getPluginHost().lock())
            if (boost::shared_ptr<Vesk::Core::EventHandler> bus = host->getEventHandler().lock())
                bus->postEvent(Event(Event::eFrameDrawn));
    }
    boost::shared_ptr<UIHandle> UIStartTransaction(float, float, UIData::TransactionType) override
    {
        return boost::shared_ptr<UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<UIHandle>, UIData const&) override { return false; }
    void UIEndTransaction(boost::shared_ptr<UIHandle>) override {}

protected:
    void doInitGC() override {}
    void doFinalizeGC() override {}

private:
    boost::shared_ptr<FakeNavigation> m_navigation;
};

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
        context = boost::make_shared<RowContext>();
        host->setGLContext(context);
        book = boost::make_shared<Book>(navigation);
        book->setRect(Rect25D(0, 0, kWidth, kHeight, 0));
        host->getRootContainer(1)->addPlugin(book);
        ASSERT_TRUE(host->setPageTransitionPlugin("SwipeTurnPlugin"));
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
    boost::shared_ptr<RowContext> context;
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
