#pragma once

// Test helpers of the widget library: a clean platform for each test (no plug-in library
// loaded, not started), the program's folder, and a listener that records announced bundles.

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ResourceManager.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace veskdirect_test {

inline std::string programFolder()
{
    return boost::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The harness module's folder, relative to the program as the program passes it.
inline std::string e2ePlugins() { return ".\\plugins"; }

inline std::vector<std::string> loadedPlugins()
{
    std::vector<std::string> ids = Vesk::Core::PluginManager::getPluginManager().getListOfIDsFromLoadedVeskPlugins();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Unloads every plug-in library and lets the platform start again. Books of a module must
// be gone before it is unloaded.
inline void resetPlatform()
{
    Vesk::Core::PluginManager::getPluginManager().unloadAllLibraries();
    quordoc::InitializePlatform::isInitialized = false;
}

class BundleRecorder : public Vesk::Core::ResourceChangeListener {
public:
    BundleRecorder() { Vesk::Core::ResourceManager::getResourceManager().addResourceChangeListener(this); }
    ~BundleRecorder() override { Vesk::Core::ResourceManager::getResourceManager().removeResourceChangeListener(this); }
    void onResourceBundleAdded(boost::shared_ptr<std::string> path) override
    {
        bundles.push_back(path ? *path : std::string("(null)"));
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("bundle refused");
        }
    }
    std::vector<std::string> bundles;
    bool throwNext = false;
};

} // namespace veskdirect_test
