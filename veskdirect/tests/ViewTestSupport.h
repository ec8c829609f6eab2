#pragma once

// Test helpers of the widget library: a clean platform for each test (no plug-in library
// loaded, not started), the program's folder, and a listener that records announced bundles.

#include "E2EBook.h"

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ResourceManager.h>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

// A started platform with the harness module, a 12-page document and 640 x 480 settings; the
// test makes the view. The module's objects go before the module.
template <typename View>
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetPlatform();
        quordoc::QuorDocView::initialize(e2ePlugins(), "res-win.dat");
        document = boost::make_shared<veskdirect_e2e::Document>();
        settings.setWidth(640);
        settings.setHeight(480);
    }
    void TearDown() override
    {
        view.reset();
        document.reset();
        resetPlatform();
    }
    quordoc::Result open(boost::shared_ptr<veskdirect_e2e::Document> const& which, int start = -1)
    {
        boost::any handle = which;
        return view->openBook(handle, start);
    }

    boost::shared_ptr<veskdirect_e2e::Document> document;
    Vesk::Core::ViewSettings settings;
    std::unique_ptr<View> view;
};

} // namespace veskdirect_test
