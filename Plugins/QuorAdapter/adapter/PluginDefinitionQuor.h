// What the adapter library hands to Core's plug-in manager: the plug-in ID "VeskQuorAdapter",
// its versions and metadata, the factory of the adapter plug-in, and the module-wide
// registrations of the book parser and the resource change listener.
#ifndef QUORADAPTER_PLUGINDEFINITIONQUOR_H
#define QUORADAPTER_PLUGINDEFINITIONQUOR_H

#include <list>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/ResourceManager.h>

namespace Vesk {
namespace Plugin {

class BookParserQuor;

// Passes every announced bundle on to the renderer's start-up.
class ResourceChangeListenerQuor : public Core::ResourceChangeListener {
public:
    void onResourceBundleAdded(boost::shared_ptr<std::string> path) override;
};

// The module-wide registrations, for the tests: null until made.
BookParserQuor *registeredBookParser();
ResourceChangeListenerQuor *registeredResourceChangeListener();

}  // namespace Plugin
}  // namespace Vesk

class VeskPluginDefinitionVeskQuorAdapter : public VeskPluginDefinition {
public:
    VeskPluginDefinitionVeskQuorAdapter();
    VeskPluginDefinitionVeskQuorAdapter(VeskPluginDefinitionVeskQuorAdapter const &other);
    VeskPluginDefinitionVeskQuorAdapter &operator=(VeskPluginDefinitionVeskQuorAdapter const &other);
    ~VeskPluginDefinitionVeskQuorAdapter() override;

    // A new adapter plug-in, its shared-from-this link bound.
    boost::shared_ptr<Vesk::Core::VeskPlugin> createPlugin() override;
    std::string getID() override;
    // One property: "Copyright".
    boost::shared_ptr<std::list<Vesk::Types::Property>> getMetadata() override;
    // The book parser once per process, the listener when there is none.
    void initializeModule() override;
    // Withdraws and deletes the listener; the parser stays registered.
    void destroyModule() override;
    void safeDelete() override;
    // "-quorr", "-quorr-commit" and "-ulxsdk".
    boost::shared_ptr<boost::unordered_map<std::string, std::string>> getVersions() const override;
};

#endif
