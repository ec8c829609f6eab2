#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

namespace Vesk {
namespace Core {

// Told of every resource bundle announced after it was registered.
class VESK_CORE_API ResourceChangeListener {
public:
    virtual void onResourceBundleAdded(boost::shared_ptr<std::string> path);
    virtual ~ResourceChangeListener();
};

// Passes each announced bundle path to the registered listeners, in registration order.
// Bundles are not kept: a listener registered later hears nothing of earlier ones. The
// manager does not own its listeners; whoever registers one removes it before deleting it.
class VESK_CORE_API ResourceManager {
public:
    static ResourceManager& getResourceManager();

    void addResourceBundlePath(boost::shared_ptr<std::string> path);
    // No check for duplicates: a listener added twice hears every bundle twice.
    void addResourceChangeListener(ResourceChangeListener* listener);
    // Removes every entry of the listener.
    void removeResourceChangeListener(ResourceChangeListener* listener);

private:
    ResourceManager();
    ResourceManager(ResourceManager const&) = delete;
    ResourceManager& operator=(ResourceManager const&) = delete;

    std::list<ResourceChangeListener*> m_listeners;
};

} // namespace Core
} // namespace Vesk
