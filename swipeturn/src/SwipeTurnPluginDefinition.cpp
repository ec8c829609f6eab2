/*
 * Describes the page-transition plug-in to the plug-in manager and builds its instances; the
 * methods read no stored state, so their results do not depend on call order, and safeDelete must
 * come last.
 */
#include "SwipeTurnPluginDefinition.h"

#include "SwipeTurnPlugin.h"

#include <boost/make_shared.hpp>

VeskPluginDefinitionSwipeTurnPlugin::VeskPluginDefinitionSwipeTurnPlugin() {}

VeskPluginDefinitionSwipeTurnPlugin::VeskPluginDefinitionSwipeTurnPlugin(
    VeskPluginDefinitionSwipeTurnPlugin const& other)
    : VeskPluginDefinition(other)
{
}

VeskPluginDefinitionSwipeTurnPlugin& VeskPluginDefinitionSwipeTurnPlugin::operator=(
    VeskPluginDefinitionSwipeTurnPlugin const& other)
{
    // The class adds no fields of its own, so assigning the base part carries over everything.
    VeskPluginDefinition::operator=(other);
    return *this;
}

VeskPluginDefinitionSwipeTurnPlugin::~VeskPluginDefinitionSwipeTurnPlugin() {}

boost::shared_ptr<Vesk::Core::VeskPlugin> VeskPluginDefinitionSwipeTurnPlugin::createPlugin()
{
    // Each call builds a separate plug-in with the default Options.
    return boost::make_shared<Vesk::Plugin::SwipeTurnPlugin>();
}

std::string VeskPluginDefinitionSwipeTurnPlugin::getID() { return "SwipeTurnPlugin"; }

boost::shared_ptr<std::list<Vesk::Types::Property>> VeskPluginDefinitionSwipeTurnPlugin::getMetadata()
{
    return boost::make_shared<std::list<Vesk::Types::Property>>();
}

void VeskPluginDefinitionSwipeTurnPlugin::initializeModule() {}
void VeskPluginDefinitionSwipeTurnPlugin::destroyModule() {}

// Requires an object created with plain new; the pointer is dangling once this returns.
void VeskPluginDefinitionSwipeTurnPlugin::safeDelete() { delete this; }

boost::shared_ptr<boost::unordered_map<std::string, std::string>>
VeskPluginDefinitionSwipeTurnPlugin::getVersions() const
{
    // Built afresh on each call, so a caller's changes to the map never reach another caller.
    boost::shared_ptr<boost::unordered_map<std::string, std::string>> const versions =
        boost::make_shared<boost::unordered_map<std::string, std::string>>();
    (*versions)[""] = "1.0";
    return versions;
}
