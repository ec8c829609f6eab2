/*
 * Tests what plug-ins inherit from their base classes, using the Plug and RecordingHost helpers.
 * Geometry is checked through a parent chain: a child's rectangle is relative to its parent, and
 * the ancestors shift and clip it on the way to the screen. Visibility is checked by the events
 * and orientation requests that the recording host collects, where a locked plug-in appears only
 * after a request and its completion. The rest covers attaching to a host and the redraw and
 * graphics context state.
 */
#include "TestPlugins.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vesk::Core;
using namespace testplugins;
using Vesk::Types::Rect2D;

namespace {

// The rectangle is relative to the parent, and no host is set, so a test that wants events
// recorded must attach one itself.
boost::shared_ptr<Plug> childOf(boost::shared_ptr<Plug> const& parent, Rect25D const& rect, char const* name = "child")
{
    auto child = boost::make_shared<Plug>(name);
    child->setParent(parent);
    child->setRect(rect);
    return child;
}

TEST(PluginBases, PercentBoundsAreRelativeToTheParentsSizeAndRoundHalfUp)
{
    auto parent = boost::make_shared<Plug>("parent");
    parent->setRect(Rect25D(30, 40, 200, 100, 0));
    auto child = childOf(parent, Rect25D(0, 0, 0, 0, 7));
    child->setPercentBounds(boost::make_shared<Rect2D<float>>(25.0f, 10.0f, 50.0f, 80.0f));
    // Taken from the parent's 200 by 100: 25% and 50% of 200 give x 50 and width 100, 10% and 80%
    // of 100 give y 10 and height 80. The parent's own offset of 30, 40 is not added, and the last
    // value, 7, is kept.
    EXPECT_EQ(Rect25D(50, 10, 100, 80, 7), child->getRect());

    parent->setRect(Rect25D(0, 0, 100, 100, 0));
    child->setPercentBounds(boost::make_shared<Rect2D<float>>(12.5f, 0.0f, 10.0f, 10.0f));
    // 12.5% of 100 is 12.5, which becomes 13; rounding halves to even would give 12.
    EXPECT_EQ(13, child->getRect().getX());

    // Without bounds the rectangle stays, and a host resize leaves it alone.
    child->setPercentBounds(boost::shared_ptr<Rect2D<float>>());
    EXPECT_EQ(13, child->getRect().getX());
    parent->setRect(Rect25D(0, 0, 400, 400, 0));
    child->hostSizeChanged(Rect25D());
    EXPECT_EQ(13, child->getRect().getX());
}

TEST(PluginBases, HitTestsTakeLeftAndTopEdgesButNotRightAndBottom)
{
    auto root = boost::make_shared<Plug>("root");
    root->setRect(Rect25D(10, 20, 100, 50, 0));
    auto child = childOf(root, Rect25D(5, 5, 20, 10, 0));
    // The parent's origin is added to the child's: 10 + 5 and 20 + 5.
    EXPECT_EQ(Rect25D(15, 25, 20, 10, 0), child->getRectInScreenCoords());
    struct Case {
        float x, y;
        bool hit;
    } const cases[] = {{15, 25, true}, {34.9f, 34.9f, true}, {35, 30, false}, {20, 35, false}, {14.9f, 30, false}};
    // On screen the child covers x from 15 up to 35 and y from 25 up to 35, with both upper ends
    // excluded, so 34.9 hits and 35 misses.
    for (Case const& c : cases) {
        Rect25D visible;
        EXPECT_EQ(c.hit, child->screenHitTest(c.x, c.y, visible)) << c.x << "," << c.y;
        // The visible rectangle is filled in even when the point misses.
        EXPECT_EQ(Rect25D(15, 25, 20, 10, 0), visible);
    }
    // An ancestor that does not overlap clips everything away.
    auto outside = childOf(root, Rect25D(200, 0, 20, 10, 0));
    Rect25D visible;
    // The child starts at x 210, past the root's right edge at 110. The point 215, 25 used below
    // lies inside the child's own rectangle and still misses, because the clipped one is tested.
    EXPECT_EQ(Rect25D(), outside->getVisibleRectInScreenCoord());
    EXPECT_FALSE(outside->screenHitTest(215, 25, visible));
    // An invisible plug-in misses and leaves the output alone.
    child->setVisible(false);
    Rect25D untouched(1, 2, 3, 4, 5);
    EXPECT_FALSE(child->screenHitTest(20, 30, untouched));
    EXPECT_EQ(Rect25D(1, 2, 3, 4, 5), untouched);
    EXPECT_EQ(Rect25D(), child->getVisibleRectInScreenCoord());
}

TEST(PluginBases, LockedPluginIsShownOnlyOnceTheHostConfirms)
{
    auto host = boost::make_shared<RecordingHost>();
    auto plug = boost::make_shared<Plug>("locked");
    plug->setPluginHost(host);
    plug->setImmutableOrientationLock(OrientationLockingPlugin::ePortrait);
    plug->setImmutableOrientationLock(OrientationLockingPlugin::eLandscape);
    // The first lock wins; the second call is ignored without an exception.
    EXPECT_EQ(OrientationLockingPlugin::ePortrait, plug->getOrientationLock());

    // Hiding reports kind 2 at once and releases the lock.
    plug->setVisible(false);
    ASSERT_EQ(1u, host->events.size());
    EXPECT_EQ(2, host->events[0].second);
    ASSERT_EQ(1u, host->requests.size());
    EXPECT_EQ(0, host->requests[0].first);

    // Showing asks for the lock and stays silent (and invisible) until it completes.
    plug->setVisible(true);
    EXPECT_EQ(1u, host->events.size());
    ASSERT_EQ(2u, host->requests.size());
    EXPECT_EQ(1, host->requests[1].first);
    // The request carries the plug-in itself, so the host knows whom to call back on completion.
    EXPECT_EQ(plug.get(), dynamic_cast<Plug*>(host->requests[1].second.get()));
    EXPECT_FALSE(plug->isVisible());
    // Completion is what turns the pending request into a shown plug-in and sends the event of
    // kind 1.
    plug->orientationLockRequestCompleted();
    ASSERT_EQ(2u, host->events.size());
    EXPECT_EQ(std::make_pair(std::string("locked"), 1), host->events[1]);
    EXPECT_TRUE(plug->isShown());
    // A completion without a pending request does nothing.
    plug->orientationLockRequestCompleted();
    EXPECT_EQ(2u, host->events.size());
}

TEST(PluginBases, UnlockedPluginTogglesAtOnceAndFollowsItsParent)
{
    auto host = boost::make_shared<RecordingHost>();
    auto parent = boost::make_shared<Plug>("parent");
    auto child = childOf(parent, Rect25D(0, 0, 10, 10, 0));
    child->setPluginHost(host);
    parent->setVisible(false); // the parent has no host: nothing reported for it
    child->onParentVisibilityChanged(parent->isShown());
    // Without an orientation lock there is nothing to wait for, so the hide is reported in the
    // same call and no request is made.
    ASSERT_EQ(1u, host->events.size());
    EXPECT_EQ(std::make_pair(std::string("child"), 2), host->events[0]);
    child->onParentVisibilityChanged(false); // equal to shown: nothing
    EXPECT_EQ(1u, host->events.size());
    EXPECT_TRUE(host->requests.empty());
}

TEST(PluginBases, AttachFailureLeavesNoHost)
{
    auto host = boost::make_shared<RecordingHost>();
    auto plug = boost::make_shared<Plug>();
    plug->throwOnAttach = true;
    try {
        plug->setPluginHost(host);
        ADD_FAILURE() << "no exception";
    } catch (std::exception const& e) {
        EXPECT_STREQ("attach refused", e.what());
    }
    // The exception passes through to the caller, but the host must not stay set, or the plug-in
    // would look attached without having been set up. The same plug-in can then be attached again.
    EXPECT_FALSE(plug->getPluginHost().lock());
    plug->throwOnAttach = false;
    plug->setPluginHost(host);
    EXPECT_EQ(host, plug->getPluginHost().lock());
    // An empty weak pointer detaches the plug-in.
    plug->setPluginHost(boost::weak_ptr<PluginHost>());
    EXPECT_FALSE(plug->getPluginHost().lock());
}

TEST(PluginBases, GLESRedrawFlagRisesOnVisibleChanges)
{
    auto plug = boost::make_shared<Plug>();
    EXPECT_TRUE(plug->isGLES() && plug->isInteractive() && plug->isOnScreen());
    EXPECT_FALSE(plug->redrawFlag());
    plug->setRect(Rect25D(0, 0, 10, 10, 0));
    EXPECT_TRUE(plug->redrawFlag());
    auto hidden = boost::make_shared<Plug>();
    hidden->setVisible(false);
    hidden->setRect(Rect25D(0, 0, 10, 10, 0));
    // A change to a hidden plug-in alters nothing on screen, so it asks for no redraw.
    EXPECT_FALSE(hidden->redrawFlag());
    EXPECT_FALSE(plug->isGCInitialized());
    plug->initGC();
    EXPECT_TRUE(plug->isGCInitialized());
    plug->finalizeGC();
    EXPECT_FALSE(plug->isGCInitialized());
    // Each hook ran once, so asking isGCInitialized in between has no side effect on the context.
    EXPECT_EQ(1, plug->inits);
    EXPECT_EQ(1, plug->finals);
}

} // namespace
