// The recording plug-ins of the adapter's tests: loading one of their folders into the
// process's plug-in manager, and reading back what a plug-in was told.
#ifndef QUORADAPTER_TESTS_RECORDINGPLUGINS_H
#define QUORADAPTER_TESTS_RECORDINGPLUGINS_H

#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>

namespace adapter_test {

// The plug-ins of one folder, loaded for the life of the object and unloaded after it.
// Plug-ins made from them must be gone first.
class PluginFolder {
public:
    explicit PluginFolder(char const* folder)
    {
        Vesk::Core::PluginManager& manager = Vesk::Core::PluginManager::getPluginManager();
        manager.unloadAllLibraries();
        std::vector<boost::filesystem::path> folders{folder};
        testing::internal::CaptureStdout();
        manager.loadAllLibrariesFromFolder(folders);
        std::string const printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "") << folder;
    }
    ~PluginFolder() { Vesk::Core::PluginManager::getPluginManager().unloadAllLibraries(); }
    PluginFolder(PluginFolder const&) = delete;
    PluginFolder& operator=(PluginFolder const&) = delete;
};

// Everything the recording plug-in was told, in order.
inline std::vector<std::string> journal(boost::shared_ptr<Vesk::Core::VeskPlugin> const& plugin)
{
    if (!plugin) return std::vector<std::string>();
    boost::any const record = plugin->execute(boost::any(std::string("journal")));
    std::vector<std::string> const* entries = boost::any_cast<std::vector<std::string>>(&record);
    return entries ? *entries : std::vector<std::string>{"no journal"};
}

}  // namespace adapter_test

#endif
