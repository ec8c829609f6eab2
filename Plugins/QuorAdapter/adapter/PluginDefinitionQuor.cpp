/*
 * Ties the adapter library into the framework: createPlugin makes the adapters, while
 * initializeModule and destroyModule make and partly undo the module-wide registrations. These
 * live in two file-level pointers, so copies of the definition act on the same parser and
 * listener. A bundle announced to the listener goes straight to the book parser's static
 * addResourceBundle, which needs no parser object.
 */
#include "PluginDefinitionQuor.h"

#include <boost/make_shared.hpp>

#include <Vesk/Core/BookFactory.h>

#include "BookParserQuor.h"
#include "QuorAdapter.h"
#include "interface/Settings.h"

namespace Vesk {
namespace Plugin {
namespace {

const char kSdkVersion[] = "5.48.1.5";

// Made by initializeModule on the plug-in manager's loading thread; not locked.
BookParserQuor *g_parser = nullptr;
ResourceChangeListenerQuor *g_listener = nullptr;

}  // namespace

void ResourceChangeListenerQuor::onResourceBundleAdded(boost::shared_ptr<std::string> path)
{
    BookParserQuor::addResourceBundle(path);
}

BookParserQuor *registeredBookParser() { return g_parser; }
ResourceChangeListenerQuor *registeredResourceChangeListener() { return g_listener; }

}  // namespace Plugin
}  // namespace Vesk

using Vesk::Plugin::g_listener;
using Vesk::Plugin::g_parser;

VeskPluginDefinitionVeskQuorAdapter::VeskPluginDefinitionVeskQuorAdapter() {}

VeskPluginDefinitionVeskQuorAdapter::VeskPluginDefinitionVeskQuorAdapter(
    VeskPluginDefinitionVeskQuorAdapter const &other)
    : VeskPluginDefinition(other)
{
}

VeskPluginDefinitionVeskQuorAdapter &VeskPluginDefinitionVeskQuorAdapter::operator=(
    VeskPluginDefinitionVeskQuorAdapter const &other)
{
    VeskPluginDefinition::operator=(other);
    return *this;
}

VeskPluginDefinitionVeskQuorAdapter::~VeskPluginDefinitionVeskQuorAdapter() {}

boost::shared_ptr<Vesk::Core::VeskPlugin> VeskPluginDefinitionVeskQuorAdapter::createPlugin()
{
    // The adapter calls shared_from_this when it is attached and detached, so it has to be owned
    // by a shared pointer from the start.
    return boost::make_shared<Vesk::Plugin::QuorAdapter>();
}

std::string VeskPluginDefinitionVeskQuorAdapter::getID() { return "VeskQuorAdapter"; }

boost::shared_ptr<std::list<Vesk::Types::Property>> VeskPluginDefinitionVeskQuorAdapter::getMetadata()
{
    boost::shared_ptr<std::list<Vesk::Types::Property>> const metadata =
        boost::make_shared<std::list<Vesk::Types::Property>>();
    metadata->push_back(Vesk::Types::Property(
        "Copyright", boost::any(std::string("Copyright (c) Folimor developers. All rights reserved."))));
    return metadata;
}

void VeskPluginDefinitionVeskQuorAdapter::initializeModule()
{
    // The pointer stays set after destroyModule, so a second initializeModule does not add another
    // parser to the factory.
    if (!g_parser) {
        g_parser = new Vesk::Plugin::BookParserQuor();
        Vesk::Core::BookFactory::getInstance().addParser(g_parser);
    }
    if (!g_listener) {
        g_listener = new Vesk::Plugin::ResourceChangeListenerQuor();
        Vesk::Core::ResourceManager::getResourceManager().addResourceChangeListener(g_listener);
    }
}

void VeskPluginDefinitionVeskQuorAdapter::destroyModule()
{
    // Withdrawn before it is deleted, or the resource manager would be left with a pointer to
    // freed memory.
    Vesk::Core::ResourceManager::getResourceManager().removeResourceChangeListener(g_listener);
    delete g_listener;
    // Lets the next initializeModule make and register a new listener.
    g_listener = nullptr;
}

// The object must have come from new, and nothing may touch it after this call.
void VeskPluginDefinitionVeskQuorAdapter::safeDelete() { delete this; }

boost::shared_ptr<boost::unordered_map<std::string, std::string>>
VeskPluginDefinitionVeskQuorAdapter::getVersions() const
{
    boost::shared_ptr<boost::unordered_map<std::string, std::string>> const versions =
        boost::make_shared<boost::unordered_map<std::string, std::string>>();
    (*versions)["-quorr"] = quor::getRendererVersion();
    (*versions)["-quorr-commit"] = quor::getRendererCommit();
    (*versions)["-ulxsdk"] = Vesk::Plugin::kSdkVersion;
    return versions;
}
