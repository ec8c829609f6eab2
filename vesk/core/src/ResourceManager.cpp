/*
 * Tells the registered listeners about each added resource bundle path, through one manager for
 * the whole process. The path itself is not stored here, so a listener registered later does not
 * hear of earlier ones.
 */
#include <Vesk/Core/ResourceManager.h>

#include <Vesk/Core/ResourceProvider.h>

namespace Vesk {
namespace Core {

void ResourceChangeListener::onResourceBundleAdded(boost::shared_ptr<std::string>) {}
ResourceChangeListener::~ResourceChangeListener() {}

ResourceProvider::~ResourceProvider() {}

ResourceManager::ResourceManager() {}

ResourceManager& ResourceManager::getResourceManager()
{
    // Never destroyed: plug-in libraries may still deregister while the process ends.
    static ResourceManager* const manager = new ResourceManager();
    return *manager;
}

void ResourceManager::addResourceBundlePath(boost::shared_ptr<std::string> path)
{
    for (ResourceChangeListener* listener : m_listeners)
        listener->onResourceBundleAdded(path);
}

void ResourceManager::addResourceChangeListener(ResourceChangeListener* listener)
{
    m_listeners.push_back(listener);
}

void ResourceManager::removeResourceChangeListener(ResourceChangeListener* listener)
{
    // Takes out every entry equal to this pointer. The list holds plain pointers, so a listener
    // must deregister before it is destroyed.
    m_listeners.remove(listener);
}

} // namespace Core
} // namespace Vesk
