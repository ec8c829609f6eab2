// Reads a manifest of interactive content: each top-level struct names by its first
// annotation the kind of plug-in, which is made through the plug-in manager and configured
// by the parser of that kind. The handler keeps the last plug-in it made.
#ifndef QUORADAPTER_PLUGINPARSERHANDLER_H
#define QUORADAPTER_PLUGINPARSERHANDLER_H

#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <Vesk/Core/VeskPlugin.h>

#include "IonParser.h"

namespace Vesk {
namespace Plugin {

class ResourceProviderQuor;

namespace Manifests {

class PluginParserHandler : public ionutil::ParserHandler {
public:
    typedef boost::function<boost::shared_ptr<Core::VeskPlugin>(std::string const&)> PluginFactory;

    // Plug-ins come from the process's plug-in manager; the provider is not owned and must
    // outlive the plug-ins made.
    explicit PluginParserHandler(ResourceProviderQuor& provider);
    PluginParserHandler(PluginParserHandler const& other);
    PluginParserHandler& operator=(PluginParserHandler const& other);
    ~PluginParserHandler() override;

    // Dispatches a top-level struct: 1 for a field, an unreadable or unknown annotation, or a
    // plug-in that is not on screen; otherwise the result of its parser's run.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

    // The plug-in made for the last dispatched struct; empty when none.
    boost::shared_ptr<Core::OnScreenPlugin> getPluginCreated();

private:
    PluginFactory m_factory;
    ResourceProviderQuor* m_provider;
    boost::shared_ptr<Core::OnScreenPlugin> m_plugin;
};

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk

#endif
