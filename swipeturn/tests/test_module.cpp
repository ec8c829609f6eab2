// The library as the framework loads it: its one export, the definition behind it, and the
// plug-in made by the plug-in manager joining a host and its event bus.
#include "SwipeTurnTestSupport.h"

#include <Vesk/Core/PluginManager.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>

using namespace swipetest;
using Vesk::Core::EventObserver;
using Vesk::Core::PageTransitionPlugin;
using Vesk::Core::PluginManager;
using Vesk::Core::VeskPlugin;

namespace {

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        PluginManager::getPluginManager().loadLibrary(SWIPETURN_PLUGIN_PATH);
        host = boost::make_shared<TestHost>();
        host->setWindow(Rect25D(0, 0, kWidth, kHeight, 0));
        navigation = boost::make_shared<FakeNavigation>(host);
        host->setNavigationHandler(navigation);
    }

    boost::shared_ptr<PageTransitionPlugin> make()
    {
        return boost::dynamic_pointer_cast<PageTransitionPlugin>(
            PluginManager::getPluginManager().newInstance("SwipeTurnPlugin"));
    }

    boost::shared_ptr<TestHost> host;
    boost::shared_ptr<FakeNavigation> navigation;
};

TEST(SwipeTurnLibrary, ExportsOnlyItsDefinition)
{
    void* library = dlopen(SWIPETURN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto getDefinition = reinterpret_cast<VeskGetDefinitionFunction>(dlsym(library, "getDefinition"));
    ASSERT_NE(nullptr, getDefinition);
    // The plug-in's constructor and the definition's type stay inside.
    EXPECT_EQ(nullptr, dlsym(library, "_ZN4Vesk6Plugin15SwipeTurnPluginC1ERKNS1_7OptionsE"));
    EXPECT_EQ(nullptr, dlsym(library, "_ZTI35VeskPluginDefinitionSwipeTurnPlugin"));

    VeskPluginDefinition* definition = getDefinition();
    ASSERT_NE(nullptr, definition);
    EXPECT_TRUE(definition->validate());
    EXPECT_EQ("SwipeTurnPlugin", definition->getID());
    {
        // Made by the library: let go of before it is closed.
        boost::shared_ptr<boost::unordered_map<std::string, std::string>> versions = definition->getVersions();
        ASSERT_TRUE(versions);
        ASSERT_EQ(1u, versions->size());
        EXPECT_EQ("1.0", versions->at(""));
    }
    // The definition goes back to the library that made it; the sanitizer sees any leak or
    // mismatched free.
    definition->safeDelete();
    dlclose(library);
}

TEST_F(LoadedPlugin, VersionsAndMetadataThroughThePluginManager)
{
    PluginManager& manager = PluginManager::getPluginManager();
    boost::unordered_map<std::string, std::string> const versions = manager.getVersions();
    ASSERT_EQ(1u, versions.count("SwipeTurnPlugin"));
    EXPECT_EQ("1.0", versions.at("SwipeTurnPlugin"));

    {
        // Lists made by the library: let go of before it is unloaded.
        boost::shared_ptr<std::list<Vesk::Types::Property>> first = manager.getMetadata("SwipeTurnPlugin");
        boost::shared_ptr<std::list<Vesk::Types::Property>> second = manager.getMetadata("SwipeTurnPlugin");
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_TRUE(first->empty());
        EXPECT_NE(first.get(), second.get());
        first->push_back(Vesk::Types::Property());
        EXPECT_TRUE(manager.getMetadata("SwipeTurnPlugin")->empty());
    }

    // Unloading hands the definition back to the library; a later load makes a new one.
    manager.unloadLibrary("SwipeTurnPlugin");
    EXPECT_THROW(manager.newInstance("SwipeTurnPlugin"), std::invalid_argument);
    manager.loadLibrary(SWIPETURN_PLUGIN_PATH);
    EXPECT_TRUE(manager.newInstance("SwipeTurnPlugin"));
}

TEST_F(LoadedPlugin, ThePageTransitionFaceAnswersWithoutEffect)
{
    boost::shared_ptr<PageTransitionPlugin> plugin = make();
    ASSERT_TRUE(plugin);
    EXPECT_EQ("SwipeTurnPlugin", plugin->getName());
    EXPECT_TRUE(plugin->execute(boost::any(std::string("go"))).empty());
    EXPECT_TRUE(plugin->execute(boost::any()).empty());
    EXPECT_TRUE(plugin->isGLES());
    EXPECT_TRUE(plugin->isInteractive());
    EXPECT_TRUE(plugin->isSpinnerEnabled());
    EXPECT_FALSE(plugin->gotoNextPage());
    EXPECT_FALSE(plugin->gotoPreviousPage());

    // Mid-turn: a tap near the right edge starts a turn, and the answers stay the same.
    plugin->setPluginHost(host);
    plugin->setRect(Rect25D(0, 0, kWidth, kHeight, 0));
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(780, 300, UIData::Touch);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(plugin->UISendEvent(handle, datum(UIData::UnconfirmedClick, 780)));
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, 100))); // swallowed: animating
    EXPECT_FALSE(plugin->gotoNextPage());
    EXPECT_FALSE(plugin->gotoPreviousPage());
    EXPECT_TRUE(plugin->execute(boost::any(1)).empty());
    plugin->UIEndTransaction(handle);
    EXPECT_TRUE(navigation->takeCalls().empty());
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
}

TEST_F(LoadedPlugin, BusEventsReachThePlugInOnlyWhileItIsAttached)
{
    boost::shared_ptr<PageTransitionPlugin> plugin = make();
    ASSERT_TRUE(plugin);
    boost::shared_ptr<EventObserver> observer = boost::dynamic_pointer_cast<EventObserver>(plugin);
    ASSERT_TRUE(observer);
    navigation->firstVisible = 42;
    boost::shared_ptr<Vesk::Core::EventHandler> bus = host->bus();

    // A failed navigation sends the document to its first visible position: that call shows
    // that event 8 arrived.
    bus->postEvent(Event(Event::eQueuedNavigationFailed));
    host->flush();
    EXPECT_TRUE(navigation->takeCalls().empty());
    EXPECT_FALSE(bus->isRegisteredListener(Event::eFrameDrawn, observer));
    EXPECT_FALSE(bus->isRegisteredListener(Event::eQueuedNavigationFailed, observer));

    plugin->setPluginHost(host);
    EXPECT_TRUE(bus->isRegisteredListener(Event::eFrameDrawn, observer));
    EXPECT_TRUE(bus->isRegisteredListener(Event::eQueuedNavigationFailed, observer));
    EXPECT_FALSE(bus->isRegisteredListener(Event::eApplySettings, observer));
    bus->postEvent(Event(Event::eQueuedNavigationFailed));
    host->flush();
    EXPECT_EQ(std::vector<std::string>{"position 42"}, navigation->takeCalls());

    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    EXPECT_FALSE(bus->isRegisteredListener(Event::eFrameDrawn, observer));
    EXPECT_FALSE(bus->isRegisteredListener(Event::eQueuedNavigationFailed, observer));
    bus->postEvent(Event(Event::eQueuedNavigationFailed));
    host->flush();
    EXPECT_TRUE(navigation->takeCalls().empty());
}

TEST_F(LoadedPlugin, WithoutAHostNothingRegistersAndTouchesGetAPlainHandle)
{
    boost::shared_ptr<PageTransitionPlugin> plugin = make();
    ASSERT_TRUE(plugin);
    plugin->setPluginHost(host);
    host.reset(); // the host is gone; the plug-in's weak pointer expires
    plugin->setPluginHost(boost::weak_ptr<Vesk::Core::PluginHost>());
    EXPECT_FALSE(plugin->UIStartTransaction(10, 10, static_cast<UIData::TransactionType>(2)));
    boost::shared_ptr<UIHandle> handle = plugin->UIStartTransaction(10, 10, UIData::Touch);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->isDispatch());
    // No gesture is kept: its data are taken without effect and a second touch is a gesture too.
    EXPECT_TRUE(plugin->UISendEvent(handle, datum(UIData::Drag, 300)));
    EXPECT_TRUE(plugin->UIStartTransaction(10, 10, UIData::Touch));
    EXPECT_FALSE(plugin->isWithinTapTransitionRegion(0, 300));
}

} // namespace
