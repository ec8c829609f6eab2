#include <quordoc/QuorDocView.h>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ResourceManager.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>
#include <vector>

namespace quordoc {

bool InitializePlatform::isInitialized = false;
boost::mutex InitializePlatform::mutex;

namespace {

// A stored path as the file system sees it: slashes for backslashes, and a relative path
// taken from the program's folder (what it names is loaded as code or read as resources, so
// the current folder never decides). Empty stays empty.
std::string programPath(std::string const& stored)
{
    namespace fs = boost::filesystem;
    if (stored.empty())
        return stored;
    std::string text = stored;
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path const path(text);
    if (path.is_absolute())
        return text;
    boost::system::error_code error;
    fs::path const program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return text;
    return (program.parent_path() / path).lexically_normal().string();
}

} // namespace

void InitializePlatform::initialize(std::string const& pluginFolder, std::string const& bundlePath)
{
    boost::lock_guard<boost::mutex> lock(mutex);
    if (isInitialized)
        return;
    // Plug-ins first: they register their resource listeners while they load, and the
    // resource manager only tells the listeners it has at the moment of the announcement.
    std::string const folder = programPath(pluginFolder);
    if (!folder.empty()) {
        std::vector<boost::filesystem::path> folders(1, boost::filesystem::path(folder));
        Vesk::Core::PluginManager::getPluginManager().loadAllLibrariesFromFolder(folders);
    }
    Vesk::Core::ResourceManager::getResourceManager().addResourceBundlePath(
        boost::make_shared<std::string>(programPath(bundlePath)));
    isInitialized = true;
}

} // namespace quordoc
