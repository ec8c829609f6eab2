// The marginal plug-in in a host: touches in the bands, clicks, reloads on page, settings and
// rectangle changes, and the external full-screen view.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContext.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>

#include "GLTestDisplay.h"
#include "MarginalFakes.h"
#include "MarginalLayoutManager.h"
#include "MarginalPluginQuor.h"
#include "PluginHostFakes.h"
#include "StubNavigationHandler.h"

using Vesk::Core::Marginal;
using Vesk::Plugin::MarginalQuorDecorator;
using Vesk::Core::UIData;
using Vesk::Core::ViewSettings;
using Vesk::Plugin::MarginalPluginQuor;
using Vesk::Types::Position;
using Vesk::Types::PositionRange;
using Vesk::Types::Rect25D;
using namespace quor_adapter_test;

namespace {

// Makes a position the plug-in accepts as valid, unlike a default Position(), which it refuses as
// part of a range. The tests tell positions apart by the short position only.
Position at(int64_t shortPosition) { return Position(shortPosition, boost::make_shared<std::string>(), 0, 0); }

// Answers the visible range it is given.
class VisibleRange : public folimor_test::StubNavigationHandler {
public:
    // Sets both ends under one lock, but they are read by two separate calls, so a set() in
    // between could mix two ranges. The tests call it only between plug-in calls.
    void set(Position first, Position last)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_first = first;
        m_last = last;
    }
    // Returns a copy made under the lock, so the caller holds nothing that a later set() could
    // change.
    Position getFirstVisiblePosition() const override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_first;
    }
    Position getLastVisiblePosition() const override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_last;
    }

private:
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    // Until set() is called both ends are default positions, which do not form a valid range.
    Position m_first;
    Position m_last;
};

// The second argument carries the range the provider is later asked for. The first range is left
// null, so the plug-in has to manage without it.
Vesk::Core::NavigationTransitionEndEventArgs reached(Position first, Position last)
{
    return Vesk::Core::NavigationTransitionEndEventArgs(boost::shared_ptr<PositionRange>(),
                                                        boost::make_shared<PositionRange>(first, last), false);
}

// The plug-in on a bare host, without a container, render loop or GL context. The tests call its
// entry points directly, and since no texture can be made, they look at cells, provider calls and
// return values.
class MarginalPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The band heights come from the host's settings handler; the plug-in itself is
        // constructed with default settings below.
        settings->current.setTopMargin(10, ViewSettings::eUnitPixels);
        settings->current.setBottomMargin(20, ViewSettings::eUnitPixels);
        host->setSettingsHandler(settings);
        host->setNavigationHandler(navigation);
        plugin = boost::make_shared<MarginalPluginQuor>(ViewSettings());
        plugin->setPluginHost(host);
        plugin->setMarginalDataProvider(provider);
        plugin->setMarginalListener(listener);
        // One marginal in each band, in cells 0 and 5. Each is alone there and so gets the full
        // width.
        provider->answer(listOf({centre, makeMarginal(1, 2)}));
    }
    void TearDown() override
    {
        // Detaches the plug-in while the host still exists.
        if (plugin) plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    }
    // A null handle means the touch was not taken.
    bool touch(float x, float y) { return static_cast<bool>(plugin->UIStartTransaction(x, y, UIData::Touch)); }
    bool send(float x, float y, int kind)
    {
        // The null handle is enough: the plug-in goes by the event's point and kind, not by an
        // earlier touch.
        return plugin->UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>(), UIData(UIData::Touch, kind, x, y));
    }
    // On page 1 to 2 at 200 x 100.
    void show()
    {
        // The rectangle alone loads nothing, as there is no valid range yet. The page change then
        // causes the first load, so the provider has been asked exactly once after show().
        plugin->setRect(Rect25D(0, 0, 200, 100, 0));
        plugin->onPageChange(reached(at(1), at(2)));
    }
    // The table as it is now. A reload that brings marginals puts a new one in its place, so
    // comparing two of these pointers tells whether that happened.
    boost::shared_ptr<Vesk::Plugin::MarginalLayoutManager::MarginalDecoratorMap const> cells()
    {
        return plugin->getLayoutManager()->getCells();
    }

    // Declared before the plug-in, so it is destroyed after it.
    boost::shared_ptr<Vesk::Core::PluginHost> host = boost::make_shared<Vesk::Core::PluginHost>();
    boost::shared_ptr<FakeSettingsHandler> settings = boost::make_shared<FakeSettingsHandler>();
    boost::shared_ptr<VisibleRange> navigation = boost::make_shared<VisibleRange>();
    boost::shared_ptr<RecordingProvider> provider = boost::make_shared<RecordingProvider>();
    boost::shared_ptr<RecordingListener> listener = boost::make_shared<RecordingListener>();
    // Kept by the fixture so that tests can check for this very object.
    boost::shared_ptr<Marginal> centre = makeMarginal(0, 0);
    boost::shared_ptr<MarginalPluginQuor> plugin;
};

// The command string makes no difference to the result: an empty boost::any comes back.
TEST_F(MarginalPluginTest, NamedAndEmptyForEveryCommand)
{
    EXPECT_EQ(plugin->getName(), "MarginalPluginQuor");
    EXPECT_TRUE(plugin->execute(boost::any(std::string("reload"))).empty());
    EXPECT_TRUE(plugin->isGLES());
}

// Changing the provider only takes effect with a reload, which reuses the range of the last page
// change. The new answer replaces the whole table, so the old centre cell is empty afterwards.
TEST_F(MarginalPluginTest, ClientsReachItAsTheHostsMarginalHandler)
{
    host->setMarginalHandler(plugin);
    show();
    boost::shared_ptr<Vesk::Core::MarginalHandler> handler = host->getMarginalHandler();
    ASSERT_EQ(handler, plugin);
    boost::shared_ptr<RecordingProvider> other = boost::make_shared<RecordingProvider>();
    boost::shared_ptr<Marginal> bottom = makeMarginal(1, 1);
    other->answer(listOf({bottom}));
    handler->setMarginalDataProvider(other);
    handler->setMarginalListener(listener);
    EXPECT_EQ(other->calls, 0);  // setting a provider reloads nothing
    handler->reloadMarginals();
    EXPECT_EQ(other->calls, 1);
    EXPECT_EQ((*cells())[4]->getMarginal(), bottom);
    EXPECT_FALSE((*cells())[0]);
    host->setMarginalHandler(boost::shared_ptr<Vesk::Core::MarginalHandler>());
}

// Bands are half open, 0 to 10 and 80 to 100, over x from 0 to 200. So 9.5 and 80 are taken, while
// 10, 79.5 and 100 are not, and neither is a point left of 0 or at x 200.
TEST_F(MarginalPluginTest, TouchesAreTakenInTheBandsOnly)
{
    show();
    struct Case {
        float x, y;
        bool taken;
    };
    const std::vector<Case> cases = {
        {5, 9.5f, true},  {5, 10, false},     {5, 79.5f, false}, {5, 80, true},     {5, 99.9f, true},
        {5, 100, false},  {5, -0.5f, false},  {-0.5f, 5, false}, {199.5f, 5, true}, {200, 5, false},
    };
    for (const Case &c : cases) EXPECT_EQ(touch(c.x, c.y), c.taken) << c.x << "," << c.y;
}

// The bottom margin of 0.4 rounds to 0, so both bands are gone. Then even an explicit reload does
// not ask the provider.
TEST_F(MarginalPluginTest, WithBothMarginsZeroNothingIsTakenOrLoaded)
{
    settings->current.setTopMargin(0, ViewSettings::eUnitPixels);
    settings->current.setBottomMargin(0.4f, ViewSettings::eUnitPixels);
    show();
    plugin->reloadMarginals();
    EXPECT_EQ(provider->calls, 0);
    for (float y : {0.0f, 0.2f, 99.5f}) EXPECT_FALSE(touch(5, y));
}

// Each margin is rounded and limited to 0 up to the height of 100, independently of the other, so
// the bands may overlap as with 10 and 100. NaN and negative values, infinity included, become 0,
// and 1e30 becomes 100. The limit matters because converting such floats directly to an integer is
// undefined.
TEST_F(MarginalPluginTest, MarginsAreRoundedAndKeptWithinTheHeight)
{
    struct Case {
        float top, bottom;
        unsigned int topBand, bottomBand;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {9.5f, 19.49f, 10, 19},
        {-5, 20, 0, 20},
        {10, 1000, 10, 100},
        {nan, -std::numeric_limits<float>::infinity(), 0, 0},
        {1e30f, 0, 100, 0},
    };
    // Supplies a valid range first, so each setRect below reloads with the margins of its row.
    plugin->onPageChange(reached(at(1), at(2)));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom);
        settings->current.setTopMargin(c.top, ViewSettings::eUnitPixels);
        settings->current.setBottomMargin(c.bottom, ViewSettings::eUnitPixels);
        plugin->setRect(Rect25D(0, 0, 200, 100, 0));
        // With both bands at 0 nothing is reloaded and the table is still that of the row before,
        // so only the touch can be checked.
        if (c.topBand == 0 && c.bottomBand == 0) {
            EXPECT_FALSE(touch(5, 0));
            continue;
        }
        auto table = cells();
        // A band of height 0 still has its cell as long as the other band has a height.
        ASSERT_TRUE((*table)[0] && (*table)[5]);
        EXPECT_EQ((*table)[0]->getCellRect().getHeight(), c.topBand);
        EXPECT_EQ((*table)[5]->getCellRect().getHeight(), c.bottomBand);
        // For a margin of 19.49 this is 100 - 19 = 81; for 1000 it is 0.
        EXPECT_EQ((*table)[5]->getCellRect().getY(), static_cast<int32_t>(100 - c.bottomBand));
        EXPECT_EQ(touch(5, 0), c.topBand > 0 || c.bottomBand == 100);
    }
}

// An unconfirmed click in a cell is consumed without asking the listener, a real click returns the
// listener's answer, and a double click is refused. Without a listener nothing is consumed.
TEST_F(MarginalPluginTest, ClicksReachTheListenerWithTheProvidersOwnMarginal)
{
    show();
    EXPECT_TRUE(send(100, 5, UIData::UnconfirmedClick));
    EXPECT_TRUE(listener->clicked().empty());
    EXPECT_TRUE(send(100, 5, UIData::Click));
    ASSERT_EQ(listener->clicked().size(), 1u);
    EXPECT_EQ(listener->clicked()[0], centre);
    // From here on the listener declines, and the event counts as not consumed although it was
    // delivered.
    listener->consume = false;
    EXPECT_FALSE(send(100, 5, UIData::Click));
    EXPECT_FALSE(send(100, 5, UIData::DoubleClick));
    EXPECT_FALSE(send(100, 50, UIData::UnconfirmedClick));
    plugin->setMarginalListener(boost::shared_ptr<Vesk::Core::MarginalListener>());
    EXPECT_FALSE(send(100, 5, UIData::UnconfirmedClick));
    // The two real clicks; neither the unconfirmed nor the double click got through.
    EXPECT_EQ(listener->clicked().size(), 2u);
}

// The whole way from the plug-in to the listener and back into the plug-in runs on one thread. A
// non-recursive lock on the plug-in's fields that is held during the callback would deadlock in
// reloadMarginals.
TEST_F(MarginalPluginTest, AListenerReloadingInsideTheClickGetsTheNewMarginals)
{
    show();
    boost::shared_ptr<Marginal> next = makeMarginal(0, 0);
    listener->inside = [&] {
        provider->answer(listOf({next}));
        plugin->reloadMarginals();
    };
    EXPECT_TRUE(send(100, 5, UIData::Click));
    EXPECT_EQ((*cells())[0]->getMarginal(), next);
}

// While the external view is open the plug-in refuses input and asks for no redraw, but keeps its
// table. Closing the view shows the same decorators again, so no texture has to be made anew.
TEST_F(MarginalPluginTest, AnExternalFullScreenViewHidesTheSameMarginalsWithoutAReload)
{
    show();
    auto before = cells();
    const int calls = provider->calls;
    const Vesk::Core::GLESPlugin::TimePoint now{};
    plugin->onExternalFullscreenViewOpened();
    EXPECT_FALSE(touch(5, 5));
    EXPECT_FALSE(send(100, 5, UIData::UnconfirmedClick));
    EXPECT_FALSE(plugin->needsRedraw(now));
    plugin->onExternalFullscreenViewClosed();
    EXPECT_TRUE(touch(5, 5));
    EXPECT_TRUE(send(100, 5, UIData::UnconfirmedClick));
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(provider->calls, calls);
}

// Both ends of the range must be valid. With a default position as the end the provider is not
// asked, and the range it saw last stays 7 to 9.
TEST_F(MarginalPluginTest, APageChangeAsksForTheRangeReached)
{
    plugin->setRect(Rect25D(0, 0, 200, 100, 0));
    EXPECT_EQ(provider->calls, 0);  // no valid range yet
    plugin->onPageChange(reached(at(7), at(9)));
    EXPECT_EQ(provider->calls, 1);
    EXPECT_EQ(provider->lastRange().first.getShortPosition(), 7);
    EXPECT_EQ(provider->lastRange().second.getShortPosition(), 9);
    plugin->onPageChange(reached(at(3), Position()));
    EXPECT_EQ(provider->calls, 1);
    plugin->setMarginalDataProvider(boost::shared_ptr<Vesk::Core::MarginalDataProvider>());
    // A valid range without a provider: the call has to return quietly, and the former provider
    // must not be asked.
    plugin->onPageChange(reached(at(3), at(4)));
    EXPECT_EQ(provider->calls, 1);
}

// The reload does not depend on the rectangle being different: the second setRect passes the same
// one and still counts. Zero width or zero height is enough to make a rectangle empty.
TEST_F(MarginalPluginTest, EveryNonEmptyRectangleReloadsAndAnEmptyOneDoesNot)
{
    show();
    EXPECT_EQ(provider->calls, 1);
    plugin->setRect(Rect25D(0, 0, 200, 100, 0));
    plugin->hostSizeChanged(Rect25D(0, 0, 300, 100, 0));
    EXPECT_EQ(provider->calls, 3);
    // The cell follows the new rectangle: the marginal is alone in its band and gets all 300.
    EXPECT_EQ((*cells())[0]->getCellRect().getWidth(), 300u);
    plugin->setRect(Rect25D(0, 0, 0, 100, 0));
    plugin->setRect(Rect25D(0, 0, 200, 0, 0));
    EXPECT_EQ(provider->calls, 3);
}

// The provider is asked, which makes the second call, but its null answer leaves the same table in
// place.
TEST_F(MarginalPluginTest, AnEmptyAnswerLeavesThePreviousMarginals)
{
    show();
    auto before = cells();
    provider->answer(boost::shared_ptr<Vesk::Core::MarginalList>());
    plugin->reloadMarginals();
    EXPECT_EQ(provider->calls, 2);
    EXPECT_EQ(cells(), before);
}

// Old and new settings are compared for the margins and the background colour, and the visible
// range is compared with the one loaded last. A change of font size alone touches none of these.
TEST_F(MarginalPluginTest, SettingsChangesReloadOnlyForMarginsBackgroundOrRange)
{
    // The same range that show() loads. With a different one the first case would reload because
    // of the range and hide what the settings do.
    navigation->set(at(1), at(2));
    show();
    const ViewSettings old = settings->current;
    struct Case {
        const char *what;
        std::function<void(ViewSettings &)> change;
        bool reload;
    };
    const std::vector<Case> cases = {
        {"font size", [](ViewSettings &s) { s.setFontSize(30, ViewSettings::eUnitPoints); }, false},
        {"top", [](ViewSettings &s) { s.setTopMargin(12, ViewSettings::eUnitPixels); }, true},
        {"bottom", [](ViewSettings &s) { s.setBottomMargin(22, ViewSettings::eUnitPixels); }, true},
        {"background", [](ViewSettings &s) { s.setBackgroundColor(Vesk::Types::Color::s_black); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the old settings each time, so a case differs in one value only.
        ViewSettings changed = old;
        c.change(changed);
        const int calls = provider->calls;
        plugin->onSettingsChanged(old, changed);
        EXPECT_EQ(provider->calls, calls + (c.reload ? 1 : 0));
    }
    const int calls = provider->calls;
    navigation->set(at(5), at(6));
    // The settings are identical here, so the moved range is the only reason to reload. The repeat
    // below finds that range already loaded and does nothing.
    plugin->onSettingsChanged(old, old);
    EXPECT_EQ(provider->calls, calls + 1);
    EXPECT_EQ(provider->lastRange().first.getShortPosition(), 5);
    plugin->onSettingsChanged(old, old);
    EXPECT_EQ(provider->calls, calls + 1);
}

// Without the handler there is no visible range to ask for, so the call logs an error and returns
// without a load. The band heights have been passed on by then.
TEST_F(MarginalPluginTest, WithoutANavigationHandlerASettingsChangeOnlyResizesTheBands)
{
    show();
    host->setNavigationHandler(boost::shared_ptr<Vesk::Core::NavigationHandler>());
    // Changed in the handler as well, because the later reload reads the margins from there.
    settings->current.setTopMargin(30, ViewSettings::eUnitPixels);
    ViewSettings changed = settings->current;
    testing::internal::CaptureStdout();
    plugin->onSettingsChanged(ViewSettings(), changed);
    // The whole line is compared, including the two spaces after the colon.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  Navigation Handler is unexpectedly null; MarginalPlugin returning\n");
    EXPECT_EQ(provider->calls, 1);
    // The next reload lays out with the new heights.
    plugin->reloadMarginals();
    EXPECT_EQ((*cells())[0]->getCellRect().getHeight(), 30u);
}

// The handler and then the host are taken away from a plug-in that already has marginals. Each
// entry point has to check for them itself, and the provider's count must not move.
TEST_F(MarginalPluginTest, WithoutAHostOrSettingsHandlerNothingIsTakenOrLoaded)
{
    show();
    const int calls = provider->calls;
    host->setSettingsHandler(boost::shared_ptr<Vesk::Core::SettingsHandler>());
    EXPECT_FALSE(touch(5, 5));
    plugin->reloadMarginals();
    plugin->onSettingsChanged(ViewSettings(), ViewSettings());
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    EXPECT_FALSE(touch(5, 5));
    plugin->setRect(Rect25D(0, 0, 200, 100, 0));
    // No GL context was made in this fixture, so this call has to return before it draws.
    plugin->drawFrame(Vesk::Core::GLESPlugin::TimePoint());
    EXPECT_EQ(provider->calls, calls);
}

// Input, navigation, settings and client calls on four threads at once: the plug-in's own
// fields are shared between them.
TEST_F(MarginalPluginTest, FourThreadsMeetOnTheFieldsWithoutHarm)
{
    show();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        // The first position runs from 1 to 5 and the last is one higher, so each range is valid
        // and can cause a reload.
        for (int i = 0; !stop; ++i) plugin->onPageChange(reached(at(i % 5 + 1), at(i % 5 + 2)));
    });
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2) plugin->onExternalFullscreenViewOpened();
            else plugin->onExternalFullscreenViewClosed();
            send(100, 5, UIData::Click);
            touch(5, 5);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            // Null on even rounds, so clicks on the other thread meet a listener that comes and
            // goes.
            plugin->setMarginalListener(i % 2 ? listener : boost::shared_ptr<RecordingListener>());
            plugin->setMarginalDataProvider(i % 3 ? provider : boost::shared_ptr<RecordingProvider>());
        }
    });
    threads.emplace_back([&] {
        // The only loop with a fixed length; after 200 rectangles it sets the flag that ends the
        // other three.
        for (int i = 0; i < 200; ++i) plugin->setRect(Rect25D(0, 0, 200 + i % 3, 100, 0));
        stop = true;
    });
    for (std::thread &t : threads) t.join();
    // How the threads ended is not known: the external view may be open and the provider null.
    // Both are put back before the checks that the plug-in still works.
    plugin->onExternalFullscreenViewClosed();
    plugin->setMarginalDataProvider(provider);
    plugin->onPageChange(reached(at(1), at(2)));
    EXPECT_EQ(provider->lastRange().first.getShortPosition(), 1);
    EXPECT_TRUE(touch(5, 5));
}

// The host's context, which reads two pixels of each frame before presenting it: one in the
// top band, one in the bottom band.
class WatchingContext : public GLWorks::GLOffscreenContext {
public:
    // The size fixes the pixel positions read in display(): rows count from the bottom, so the top
    // band of 10 is rows 790 to 799 and the bottom band of 20 is rows 0 to 19.
    WatchingContext() : GLOffscreenContext(600, 800, nullptr) {}
    // Mutable because display() is const, and atomic because the render loop writes the value
    // while the test thread reads it.
    mutable std::atomic<uint32_t> top{0};
    mutable std::atomic<uint32_t> bottom{0};
    bool display() const override
    {
        // Read before the base class presents the frame, since the back buffer need not keep its
        // contents after a swap.
        top = read(10, 795);
        bottom = read(590, 5);
        return GLOffscreenContext::display();
    }

private:
    static uint32_t read(int x, int y)
    {
        unsigned char rgba[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) | rgba[3];
    }
};

// The plug-in in a real host on a 600 x 800 pbuffer: the host's layout gives it its rectangle,
// the render loop's context reaches the loader, and the frames show the marginals' textures.
TEST(MarginalPluginHosted, TheRenderLoopShowsTheLoadersTexturesInTheBands)
{
    FOLIMOR_REQUIRE_GL_DISPLAY();
    boost::shared_ptr<FakeSettingsHandler> settings = boost::make_shared<FakeSettingsHandler>();
    settings->current.setTopMargin(10, ViewSettings::eUnitPixels);
    settings->current.setBottomMargin(20, ViewSettings::eUnitPixels);
    // Blue is neither marginal's text colour, so a band that was only cleared cannot pass for one
    // with a texture.
    settings->current.setBackgroundColor(Vesk::Types::Color::s_blue);
    boost::shared_ptr<Vesk::Core::PluginHost> host = boost::make_shared<Vesk::Core::PluginHost>();
    host->setSettingsHandler(settings);
    host->setNavigationHandler(boost::make_shared<VisibleRange>());
    boost::shared_ptr<MarginalPluginQuor> plugin = boost::make_shared<MarginalPluginQuor>(settings->current);
    plugin->getLayoutManager()->setContentRenderer(std::make_shared<FakeContentRenderer>());
    boost::shared_ptr<RecordingProvider> provider = boost::make_shared<RecordingProvider>();
    boost::shared_ptr<Marginal> left = makeMarginal(0, 1);
    left->style->setTextColor(Vesk::Types::Color::s_red);
    boost::shared_ptr<Marginal> right = makeMarginal(1, 2);
    right->style->setTextColor(Vesk::Types::Color::s_green);
    provider->answer(listOf({left, makeMarginal(0, 0), right}));
    plugin->setMarginalDataProvider(provider);
    // There is no rectangle yet, so the marginals show up once the host's layout has given the
    // plug-in one.
    plugin->onPageChange(reached(at(1), at(2)));

    boost::shared_ptr<WatchingContext> context = boost::make_shared<WatchingContext>();
    host->setGLContext(context);
    host->getRootContainer(0)->addPlugin(plugin);
    EXPECT_TRUE(eventually([&] {
        auto cells = plugin->getLayoutManager()->getCells();
        for (size_t i : {0, 1, 5})
            if (!(*cells)[i] || (*cells)[i]->getTextureState() != MarginalQuorDecorator::eTextureDrawn) return false;
        return true;
    })) << "the textures were not drawn";
    // A second wait, because the decorators may already be drawn before display() has read that
    // frame. Red is the left marginal of the top band, green the only one in the bottom band.
    EXPECT_TRUE(eventually([&] { return context->top == 0xFF0000FFu && context->bottom == 0x00FF00FFu; }))
        << std::hex << context->top << " " << context->bottom;
    // The band starts at 800 - 20 = 780, and its one marginal takes the full width of 600.
    EXPECT_EQ((*plugin->getLayoutManager()->getCells())[5]->getCellRect(), Rect25D(0, 780, 600, 20, 0));
    // The plug-in leaves the container before the host goes away, while the context is still held
    // by the test.
    host->getRootContainer(0)->removePlugin(plugin);
    host.reset();
}

}  // namespace
