#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <string>

namespace Vesk {
namespace Core {
class OnScreenPlugin;
}

namespace Feature {

// Hands container plug-ins (slide shows, scrollable frames) the ready plug-in of a resource.
class VESK_CORE_API PluginProvider {
public:
    virtual ~PluginProvider();
    // A configured plug-in for the resource of that name, or null.
    virtual boost::shared_ptr<Core::OnScreenPlugin> getPlugin(std::string const& name) = 0;
};

} // namespace Feature
} // namespace Vesk
