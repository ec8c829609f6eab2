// The plug-in module loads with every symbol resolved, exports its definition and the
// adapter's public classes, and keeps the renderer hidden; Core's plug-in manager loads it
// from the build's plug-in folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookParser.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

namespace {

TEST(QuorAdapterModule, LoadsAndKeepsTheRendererHidden)
{
    void *handle = dlopen(QUORADAPTER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "getDefinition"), nullptr);
    // quor::initialize(quor::LibraryConfig const*) and quor::shutdown()
    EXPECT_EQ(dlsym(handle, "_ZN4quor10initializeEPKNS_13LibraryConfigE"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN4quor8shutdownEv"), nullptr);
    // The adapter's public classes are exported:
    // Vesk::Plugin::PositionQuor::createQuorPositionFromVeskPosition(Position const&, IDigitalBook const&)
    EXPECT_NE(dlsym(handle, "_ZN4Vesk6Plugin12PositionQuor34createQuorPositionFromVeskPositionERKNS_5Types8PositionERKN7quorsdk12IDigitalBookE"),
              nullptr);
    // Vesk::Plugin::BookParserQuor::initializeQuor(int)
    EXPECT_NE(dlsym(handle, "_ZN4Vesk6Plugin14BookParserQuor14initializeQuorEi"), nullptr);
    // but not the module's own registrations: Vesk::Plugin::registeredBookParser()
    EXPECT_EQ(dlsym(handle, "_ZN4Vesk6Plugin20registeredBookParserEv"), nullptr);
    dlclose(handle);
}

TEST(QuorAdapterModule, ThePluginManagerMakesTheAdapterFromThePluginFolder)
{
    Vesk::Core::PluginManager &manager = Vesk::Core::PluginManager::getPluginManager();
    std::vector<boost::filesystem::path> folders{QUORADAPTER_FOLDER};
    manager.loadAllLibrariesFromFolder(folders);
    {
        boost::shared_ptr<Vesk::Core::VeskPlugin> plugin = manager.newInstance("VeskQuorAdapter");
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->getName(), "QuorAdapter");
    }
    boost::unordered_map<std::string, std::string> versions = manager.getVersions();
    EXPECT_EQ(versions["VeskQuorAdapter-quorr"], "unknown");
    EXPECT_EQ(versions["VeskQuorAdapter-quorr-commit"], "unknown");
    EXPECT_EQ(versions["VeskQuorAdapter-ulxsdk"], "5.48.1.5");
    {
        // Made by the library's code: gone before the library is.
        boost::shared_ptr<std::list<Vesk::Types::Property>> metadata = manager.getMetadata("VeskQuorAdapter");
        ASSERT_TRUE(metadata);
        ASSERT_EQ(metadata->size(), 1u);
        EXPECT_EQ(metadata->front().getName(), "Copyright");
    }
    // One parser registered for the life of the process; freed here, before its code goes.
    Vesk::Core::BookFactory &books = Vesk::Core::BookFactory::getInstance();
    ASSERT_EQ(books.getParsers().size(), 1u);
    Vesk::Core::BookParser *parser = books.getParsers().front();
    books.removeParser(parser);
    delete parser;
    manager.unloadAllLibraries();
}

}  // namespace
