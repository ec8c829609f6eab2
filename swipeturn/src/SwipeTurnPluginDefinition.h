#pragma once

#include <Vesk/Core/PluginManager.h>

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include <list>
#include <string>

// The definition the page-transition library hands to the plug-in manager: the plug-in ID
// "SwipeTurnPlugin", its version and the factory of its plug-in. Made and freed by this library.
class VeskPluginDefinitionSwipeTurnPlugin : public VeskPluginDefinition {
public:
    VeskPluginDefinitionSwipeTurnPlugin();
    VeskPluginDefinitionSwipeTurnPlugin(VeskPluginDefinitionSwipeTurnPlugin const& other);
    VeskPluginDefinitionSwipeTurnPlugin& operator=(VeskPluginDefinitionSwipeTurnPlugin const& other);
    ~VeskPluginDefinitionSwipeTurnPlugin() override;

    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override;
    std::string getID() override;
    // A new empty list at every call.
    boost::shared_ptr<std::list<Vesk::Types::Property>> getMetadata() override;
    void initializeModule() override;
    void destroyModule() override;
    // Deletes the object with this library's code.
    void safeDelete() override;
    // One entry: the empty key with "1.0".
    boost::shared_ptr<boost::unordered_map<std::string, std::string>> getVersions() const override;
};
