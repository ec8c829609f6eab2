// Embedded plug-ins: the handles the renderer gets for plug-in elements, their placement,
// stacking, lifecycle and the empty handles of elements without a plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Exception.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/VeskPlugin.h>

#include "PluginHostFakes.h"
#include "PluginSpawnerQuor.h"
#include "QuorAdapter.h"
#include "QuorDocumentRenderAdapter.h"
#include "ResourceProviderQuor.h"
#include "services/testing/FakeDocument.h"

using quor::Callbacks::Plugin::Handle;
using quor::Callbacks::Plugin::InitialState;
using Vesk::Plugin::PluginContainer;
using Vesk::Plugin::PluginSpawnerQuor;
using Vesk::Plugin::ResourceProviderQuor;

namespace {

// A NaN x or y in the initial state marks an element without a place of its own, and a NaN scale
// counts as 1 there.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class FramePlugin : public Vesk::Core::OnScreenPlugin {
public:
    // inRoot looks for this very string in the container's order, so the two must change together.
    std::string const getName() const override { return "FramePlugin"; }
    boost::any const execute(boost::any const &) override { return boost::any(); }
};

// A plug-in from outside the system that sizes its own view by the scale it is told.
class PlatformPlugin : public FramePlugin, public Vesk::Core::PlatformSpecificPlugin {
public:
    bool isPlatformSpecific() const override { return true; }
    void setPlatformView(boost::any const &) override {}
    // Keeps every call, so that comparing the vector with one expected value checks both the scale
    // and that it was told exactly once.
    void setScale(double scale) override { scales.push_back(scale); }
    std::vector<double> scales;
};

// Hands out one plug-in per name asked for (platform-specific ones when asked to), and
// remembers the names.
class FakeProvider : public ResourceProviderQuor {
public:
    FakeProvider() : ResourceProviderQuor(nullptr) {}
    boost::shared_ptr<Vesk::Core::OnScreenPlugin> getPlugin(std::string const &name) override
    {
        // The name is recorded before the offer is looked at, so a lookup that ends in a null
        // plug-in still counts as asked.
        asked.push_back(name);
        if (!offer) return boost::shared_ptr<FramePlugin>();
        // Both pointers then share one object. The other branch leaves platformMade alone, so it
        // goes on holding an earlier plug-in until a test resets it.
        if (platform) made = platformMade = boost::make_shared<PlatformPlugin>();
        else made = boost::make_shared<FramePlugin>();
        return made;
    }

    bool offer = true;
    bool platform = false;
    std::vector<std::string> asked;
    // A strong reference to the latest plug-in. A test that wants to see the plug-in destroyed has
    // to reset it first.
    boost::shared_ptr<FramePlugin> made;
    boost::shared_ptr<PlatformPlugin> platformMade;
};

class HostOfRect : public Vesk::Core::PluginHost {
public:
    // Stops the host while the getRect override is still in force. Once this destructor has
    // finished, a virtual call from work still running would resolve to the base class.
    ~HostOfRect() override { stop(); }
    Vesk::Types::Rect25D getRect() const override { return Vesk::Types::Rect25D(3, 4, 600, 800, 0); }
};

// Whether the root container of stage 0 holds a plug-in, once its queued changes are applied.
bool inRoot(Vesk::Core::PluginHost &host)
{
    boost::shared_ptr<Vesk::Core::PluginContainer> root = host.getRootContainer(0);
    root->processMessages();
    std::vector<std::string> order = root->getPluginOrder();
    // Exactly one is asked for, so a root holding two plug-ins of this name gives false as well.
    // Tests that place several plug-ins need a host for each.
    return std::count(order.begin(), order.end(), "FramePlugin") == 1;
}

class PluginSpawnerTest : public ::testing::Test {
protected:
    // The handle has no plug-in to show for itself until initialize is called with a state; only
    // then does provider->made hold the plug-in to examine.
    std::shared_ptr<Handle> spawn()
    {
        std::shared_ptr<Handle> handle;
        spawner.createPlugin(handle);
        return handle;
    }

    // The resource id becomes the name the provider is asked for, "417", and the content id
    // becomes the plug-in's ID, "29". The lifecycle is left at its default, which is hidden.
    static InitialState state(double x, double y, double width, double height, double scale)
    {
        InitialState s;
        s.resourceId = 417;
        s.contentId = 29;
        s.x = x;
        s.y = y;
        s.width = width;
        s.height = height;
        s.scale = scale;
        return s;
    }

    boost::shared_ptr<HostOfRect> host = boost::make_shared<HostOfRect>();
    boost::shared_ptr<FakeProvider> provider = boost::make_shared<FakeProvider>();
    // Declared after host and provider because its initialiser reads both, and members are built
    // in the order of declaration.
    PluginSpawnerQuor spawner{host, provider};
};

TEST_F(PluginSpawnerTest, PlacesTheElementsPluginHiddenInTheRootContainer)
{
    std::shared_ptr<Handle> handle = spawn();
    ASSERT_TRUE(handle);
    // The position is rounded but not scaled: 10.5 gives 11 and 20.49 gives 20. The size is
    // multiplied by the scale: 100 * 1.5 = 150 and 50 * 1.5 = 75.
    handle->initialize(state(10.5, 20.49, 100, 50, 1.5));
    EXPECT_EQ(provider->asked, std::vector<std::string>{"417"});
    ASSERT_TRUE(provider->made);
    EXPECT_EQ(provider->made->getID(), "29");
    EXPECT_FALSE(provider->made->isVisible());
    EXPECT_TRUE(inRoot(*host));
    const Vesk::Types::Rect25D rect = provider->made->getRect();
    EXPECT_EQ(rect.getX(), 11);
    EXPECT_EQ(rect.getY(), 20);
    EXPECT_EQ(rect.getWidth(), 150u);
    EXPECT_EQ(rect.getHeight(), 75u);
    // Flow index 0 stacks just above the page.
    EXPECT_EQ(rect.getZ(), 1u);
    EXPECT_EQ(static_cast<PluginContainer &>(*handle).getPlugin(), provider->made);
}

TEST_F(PluginSpawnerTest, AnElementWithoutAPlaceFillsTheHost)
{
    struct Case {
        // One missing coordinate is enough to lose the place. The element's own size of 7 x 9 is
        // then ignored too, and the host's rectangle (3, 4, 600, 800) is used, its size still
        // multiplied by the scale.
        double x, y, scale;
    } cases[] = {{kNaN, 5, 1}, {5, kNaN, 2}, {kNaN, kNaN, kNaN}};
    for (const Case &c : cases) {
        std::shared_ptr<Handle> handle = spawn();
        handle->initialize(state(c.x, c.y, 7, 9, c.scale));
        const Vesk::Types::Rect25D rect = provider->made->getRect();
        EXPECT_EQ(rect.getX(), 3);
        EXPECT_EQ(rect.getY(), 4);
        // A NaN scale compares unequal to 2 and so expects the factor 1; the row with scale 2
        // expects 1200 x 1600 at the unscaled position 3, 4.
        EXPECT_EQ(rect.getWidth(), 600u * (c.scale == 2 ? 2 : 1));
        EXPECT_EQ(rect.getHeight(), 800u * (c.scale == 2 ? 2 : 1));
    }
}

TEST_F(PluginSpawnerTest, CoordinatesBeyondTheIntegerRangeAreClamped)
{
    std::shared_ptr<Handle> handle = spawn();
    // Positions are clamped to the signed 32-bit range and sizes to the unsigned one, so a width
    // of 1e12 becomes the largest uint32_t and a height of -5 becomes 0.
    handle->initialize(state(1e300, -1e300, 1e12, -5, 1));
    Vesk::Types::Rect25D rect = provider->made->getRect();
    EXPECT_EQ(rect.getX(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rect.getY(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(rect.getWidth(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(rect.getHeight(), 0u);
    // Halves round upwards, so -2.5 gives -2. A NaN scale does not count as 1 here as it does in
    // initialize: the height 4 * NaN has no value and becomes 0, while x is unaffected because
    // positions are not scaled.
    handle->updateCoords(-2.5, 1.0 / 0.0, kNaN, 4, kNaN);
    rect = provider->made->getRect();
    EXPECT_EQ(rect.getX(), -2);
    EXPECT_EQ(rect.getY(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(rect.getWidth(), 0u);
    EXPECT_EQ(rect.getHeight(), 0u);
}

TEST_F(PluginSpawnerTest, AZoomLockedPluginIgnoresCoordinateUpdates)
{
    std::shared_ptr<Handle> handle = spawn();
    handle->initialize(state(1, 2, 30, 40, 1));
    // The new width is 10 * 2 = 20, and the stacking position set by initialize stays at 1.
    handle->updateCoords(5, 6, 10, 10, 2);
    EXPECT_EQ(provider->made->getRect().getWidth(), 20u);
    EXPECT_EQ(provider->made->getRect().getZ(), 1u);
    provider->made->setZoomLock(true);
    // With the zoom lock on, position and size both keep the values of the previous update, x 5
    // and width 20.
    handle->updateCoords(50, 60, 1, 1, 1);
    EXPECT_EQ(provider->made->getRect().getX(), 5);
    EXPECT_EQ(provider->made->getRect().getWidth(), 20u);
    // The placement of a zoom-locked plug-in still follows setRect.
    static_cast<PluginContainer &>(*handle).setRect(8, 9, 4, 4, 1);
    EXPECT_EQ(provider->made->getRect().getX(), 8);
}

TEST_F(PluginSpawnerTest, LifecycleShowsHidesAndRemovesOnce)
{
    std::shared_ptr<Handle> handle = spawn();
    handle->initialize(state(1, 2, 30, 40, 1));
    boost::shared_ptr<FramePlugin> plugin = provider->made;
    handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kShown);
    EXPECT_TRUE(plugin->isVisible());
    // Neither value may change the visibility. The plug-in is shown beforehand, so a value wrongly
    // treated as hiding would be noticed.
    for (int other : {2, 3}) {
        handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en(other));
        EXPECT_TRUE(plugin->isVisible());
    }
    handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kHidden);
    EXPECT_FALSE(plugin->isVisible());
    // Removal takes the plug-in out of the root container and also drops the handle's own pointer.
    // The local pointer keeps the object alive so that it can be added again below.
    handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kRemoved);
    EXPECT_FALSE(inRoot(*host));
    EXPECT_FALSE(static_cast<PluginContainer &>(*handle).getPlugin());
    // A second removal finds no plug-in.
    host->getRootContainer(0)->addPlugin(plugin);
    // If the handle still remembered its plug-in, this call would take the newly added one out
    // again and inRoot would turn false.
    handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kRemoved);
    EXPECT_TRUE(inRoot(*host));
}

TEST_F(PluginSpawnerTest, APlatformSpecificPluginIsToldItsScaleAndOthersAreNot)
{
    struct Case {
        double scale, told;
    } cases[] = {{1.5, 1.5}, {kNaN, 1.0}, {0.25, 0.25}};
    for (const Case &c : cases) {
        provider->platform = true;
        std::shared_ptr<Handle> handle = spawn();
        handle->initialize(state(1, 2, 30, 40, c.scale));
        ASSERT_TRUE(provider->platformMade);
        EXPECT_EQ(provider->platformMade->scales, std::vector<double>{c.told});
    }
    // A plug-in of the system is placed by its rectangle alone.
    provider->platform = false;
    // The provider does not clear this pointer when it makes an ordinary plug-in, so without the
    // reset the check below would find the plug-in of the last case.
    provider->platformMade.reset();
    spawn()->initialize(state(1, 2, 30, 40, 2));
    EXPECT_FALSE(provider->platformMade);
    EXPECT_EQ(provider->made->getRect().getWidth(), 60u);
}

TEST_F(PluginSpawnerTest, TheInitialStatesLifecycleIsAppliedOnceThePluginIsPlaced)
{
    using quor::Callbacks::Plugin::Lifecycle::en;
    // In the kRemoved row the plug-in is made but ends up neither in the root nor in the handle.
    // The value 2 leaves it placed and hidden, just as kHidden does.
    struct Case {
        en lifecycle;
        bool visible, placed;
    } cases[] = {{quor::Callbacks::Plugin::Lifecycle::kHidden, false, true},
                 {quor::Callbacks::Plugin::Lifecycle::kShown, true, true},
                 {en(2), false, true},
                 {quor::Callbacks::Plugin::Lifecycle::kRemoved, false, false}};
    for (const Case &c : cases) {
        // A new host for each case: in a shared root the plug-ins of earlier cases would stay, and
        // inRoot accepts only a single one of that name.
        boost::shared_ptr<HostOfRect> own = boost::make_shared<HostOfRect>();
        PluginSpawnerQuor spawns(own, provider);
        std::shared_ptr<Handle> handle;
        spawns.createPlugin(handle);
        InitialState s = state(1, 2, 30, 40, 1);
        s.lifecycle = c.lifecycle;
        handle->initialize(s);
        boost::shared_ptr<FramePlugin> plugin = provider->made;
        EXPECT_EQ(plugin->isVisible(), c.visible) << c.lifecycle;
        EXPECT_EQ(inRoot(*own), c.placed) << c.lifecycle;
        EXPECT_EQ(static_cast<bool>(static_cast<PluginContainer &>(*handle).getPlugin()), c.placed) << c.lifecycle;
    }
    // The renderer's record starts hidden.
    EXPECT_EQ(InitialState().lifecycle, quor::Callbacks::Plugin::Lifecycle::kHidden);
}

TEST_F(PluginSpawnerTest, AnElementWithoutAPluginGivesAnInertHandle)
{
    struct Case {
        // Resource 0 means no plug-in, and the provider is not even asked. Resource 12 is asked
        // for once and answered with null. Both handles must then behave alike.
        uint32_t resource;
        bool offer;
        size_t asked;
    } cases[] = {{0, true, 0}, {12, false, 1}};
    for (const Case &c : cases) {
        provider->asked.clear();
        provider->made.reset();
        provider->offer = c.offer;
        std::shared_ptr<Handle> handle = spawn();
        InitialState s = state(1, 2, 3, 4, 1);
        s.resourceId = c.resource;
        handle->initialize(s);
        EXPECT_EQ(provider->asked.size(), c.asked);
        handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kShown);
        handle->updateCoords(1, 1, 1, 1, 1);
        handle->updateScreenZ(4);
        handle->updateQuorPosition(quorsdk::Position());
        // Filled beforehand so that a getState which cleared or overwrote the caller's buffer
        // would show.
        std::vector<unsigned char> kept{1, 2};
        handle->getState(kept);
        EXPECT_EQ(kept, (std::vector<unsigned char>{1, 2}));
        handle->updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kRemoved);
        EXPECT_FALSE(static_cast<PluginContainer &>(*handle).getPlugin());
        EXPECT_FALSE(inRoot(*host));
    }
}

TEST_F(PluginSpawnerTest, AGoneHostOrNoProviderIsAnInvalidArgument)
{
    boost::weak_ptr<Vesk::Core::PluginHost> gone;
    {
        boost::shared_ptr<HostOfRect> brief = boost::make_shared<HostOfRect>();
        gone = brief;
    }
    // Construction accepts a host that is already gone; the check comes with createPlugin, which
    // throws and leaves the handle null.
    PluginSpawnerQuor orphan(gone, provider);
    std::shared_ptr<Handle> handle;
    EXPECT_THROW(orphan.createPlugin(handle), Vesk::Core::InvalidArgument);
    EXPECT_FALSE(handle);
    PluginSpawnerQuor unprovided(host, boost::shared_ptr<ResourceProviderQuor>());
    EXPECT_THROW(unprovided.createPlugin(handle), Vesk::Core::InvalidArgument);
    try {
        // The container makes the same check in its own constructor, without a spawner in between.
        PluginContainer container(gone, provider);
        FAIL();
    } catch (const Vesk::Core::InvalidArgument &e) {
        EXPECT_STREQ(e.what(), "Exception");
    }
}

TEST_F(PluginSpawnerTest, RemovingAfterTheHostWentOnlyDropsThePlugin)
{
    boost::shared_ptr<HostOfRect> brief = boost::make_shared<HostOfRect>();
    PluginContainer container(brief, provider);
    container.initialize(state(1, 2, 3, 4, 1));
    // Held weakly, and the provider's reference is dropped next, so that expired() can tell
    // whether the removal gave up the last reference even though no root container is left to take
    // the plug-in from.
    boost::weak_ptr<FramePlugin> plugin = provider->made;
    provider->made.reset();
    brief.reset();
    container.updateLifecycle(quor::Callbacks::Plugin::Lifecycle::kRemoved);
    EXPECT_FALSE(container.getPlugin());
    EXPECT_TRUE(plugin.expired());
}

// A view that keeps the plug-in handlers it is given.
class HandlerRecordingView : public quor_adapter_test::RecordingRenderView {
public:
    HandlerRecordingView() : RecordingRenderView(std::vector<quor_adapter_test::ScriptedPage>(1)) {}
    bool setPluginHandler(bool enabled, quor::Callbacks::Plugin::Handler *handler) override
    {
        // A disabling call is recorded as null, so the tests can tell it from a call that hands
        // over a spawner.
        handlers.push_back(enabled ? handler : nullptr);
        return true;
    }
    std::vector<quor::Callbacks::Plugin::Handler *> handlers;
};

TEST(QuorAdapterSpawnerTest, EachAttachmentGivesTheRendererANewSpawnerOfThisHost)
{
    std::unique_ptr<HandlerRecordingView> made(new HandlerRecordingView);
    // Ownership moves on to the render adapter and from there to the plug-in, so this pointer is
    // good only as long as the plug-in lives.
    HandlerRecordingView *view = made.get();
    boost::shared_ptr<Vesk::Plugin::QuorAdapter> plugin = boost::make_shared<Vesk::Plugin::QuorAdapter>();
    ASSERT_TRUE(plugin->initializeAdapter(std::make_shared<::testing::NiceMock<quor::testing::FakeDocument>>(),
                                          new Vesk::Plugin::QuorDocumentRenderAdapter(std::move(made))));
    boost::shared_ptr<quor_adapter_test::FakePluginHost> host = boost::make_shared<quor_adapter_test::FakePluginHost>();
    plugin->setPluginHost(host);
    ASSERT_EQ(view->handlers.size(), 1u);
    ASSERT_NE(view->handlers[0], nullptr);
    std::shared_ptr<Handle> handle;
    view->handlers[0]->createPlugin(handle);
    EXPECT_TRUE(dynamic_cast<PluginContainer *>(handle.get()));

    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    // Detaching makes no call to the view. Attaching the same host again makes a second one, so a
    // handler is handed over per attachment and not per host.
    EXPECT_EQ(view->handlers.size(), 1u);
    plugin->setPluginHost(host);
    ASSERT_EQ(view->handlers.size(), 2u);
    ASSERT_NE(view->handlers[1], nullptr);
    view->handlers[1]->createPlugin(handle);
    EXPECT_TRUE(handle);
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
}

TEST(QuorAdapterSpawnerTest, NoSpawnerWithoutARenderAdapter)
{
    // Without initializeAdapter there is no render adapter and so no view to give a spawner to;
    // attaching and detaching must still work.
    boost::shared_ptr<Vesk::Plugin::QuorAdapter> plugin = boost::make_shared<Vesk::Plugin::QuorAdapter>();
    boost::shared_ptr<quor_adapter_test::FakePluginHost> host = boost::make_shared<quor_adapter_test::FakePluginHost>();
    plugin->setPluginHost(host);
    EXPECT_FALSE(plugin->getRenderAdapter());
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
}

}  // namespace
