/*
 * Turns an annotated struct into a configured plug-in by table lookup. handleStruct matches the
 * annotation against kKinds, has the factory make the plug-in whose ID stands in that row, and
 * runs the row's parser on the same driver. m_plugin carries the result to getPluginCreated; it is
 * filled before the parser runs, so the return code alone tells whether configuring succeeded.
 */
#include "PluginParserHandler.h"

#include <exception>
#include <utility>

#include <boost/bind/bind.hpp>

#include <Vesk/Core/PluginManager.h>

#include "ItemManifestParsers.h"
#include "ManifestText.h"
#include "MediaManifestParsers.h"
#include "ResourceProviderQuor.h"
#include "SDKLog.h"

namespace Vesk {
namespace Plugin {
namespace Manifests {
namespace {

const char kSource[] = "PluginParserHandler";

// Runs the parser of one kind over the struct at the driver.
typedef int (*RunParser)(ionutil::IonParser* driver, Core::VeskPlugin& plugin, ResourceProviderQuor& provider);

struct Kind {
    char const* annotation;
    char const* pluginId;
    // Exceptions while the plug-in is made and configured are caught for the kinds named.
    char const* guardedName;
    RunParser run;
};

// Builds the parser on the stack with just the provider interfaces its constructor takes, then
// lets the driver feed it the struct's contents; the parser is gone when this returns. For a
// slideshow the call becomes SlideshowParser(plugin, images, plugins).
template <typename Parser, typename... Providers>
int run(ionutil::IonParser* driver, Core::VeskPlugin& plugin, Providers&... providers)
{
    Parser parser(plugin, providers...);
    return driver->parseContainer(&parser);
}

// This and the two helpers below upcast the provider, so that run deduces the interface type for
// Providers and hands the parser that interface instead of the whole class.
Feature::ImageProvider& images(ResourceProviderQuor& provider)
{
    return provider;
}

Core::ResourceProvider& resources(ResourceProviderQuor& provider)
{
    return provider;
}

Feature::PluginProvider& plugins(ResourceProviderQuor& provider)
{
    return provider;
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer
// RunParser. Two annotations, hyperlink and button, lead to the same plug-in and parser.
Kind const kKinds[] = {
    {"image_sequence", "ImageSequenceVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<ImageSequenceParser>(d, p, images(r)); }},
    {"zoomable", "PanZoomVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<PanZoomParser>(d, p, images(r)); }},
    {"video", "VideoPlugin", "video",
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<VideoParser>(d, p, resources(r)); }},
    {"webview", "WebViewPlugin", "web content",
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<WebContentParser>(d, p, r); }},
    {"audio", "AudioPlugin", "audio",
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) {
         return run<AudioParser>(d, p, resources(r), images(r));
     }},
    {"scrollable", "ScrollableFrameVesk", "scrollable frame",
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<ScrollableFrameParser>(d, p, plugins(r)); }},
    {"panorama", "PanoramaVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<PanoramaParser>(d, p, images(r)); }},
    {"slideshow", "SlideshowVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) {
         return run<SlideshowParser>(d, p, images(r), plugins(r));
     }},
    {"hyperlink", "ButtonVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<ButtonParser>(d, p, images(r)); }},
    {"button", "ButtonVesk", nullptr,
     [](ionutil::IonParser* d, Core::VeskPlugin& p, ResourceProviderQuor& r) { return run<ButtonParser>(d, p, images(r)); }},
};

// Exact, case-sensitive match. The pointer leads into the static table, so it stays valid; null
// means an unknown kind.
Kind const* kindOf(std::string const& annotation)
{
    for (Kind const& kind : kKinds)
        if (annotation == kind.annotation) return &kind;
    return nullptr;
}

}  // namespace

// The manager is looked up here, once; newInstance runs later, at each call of the factory.
PluginParserHandler::PluginParserHandler(ResourceProviderQuor& provider)
    : m_factory(boost::bind(&Core::PluginManager::newInstance, &Core::PluginManager::getPluginManager(),
                            boost::placeholders::_1)),
      m_provider(&provider)
{
}

PluginParserHandler::PluginParserHandler(PluginParserHandler const& other)
    : ionutil::ParserHandler(other), m_factory(other.m_factory), m_provider(other.m_provider), m_plugin(other.m_plugin)
{
}

PluginParserHandler& PluginParserHandler::operator=(PluginParserHandler const& other)
{
    m_factory = other.m_factory;
    m_provider = other.m_provider;
    m_plugin = other.m_plugin;
    return *this;
}

PluginParserHandler::~PluginParserHandler() {}

int PluginParserHandler::handleStruct(ionutil::IonParser* parser, int, std::string fieldName)
{
    // A struct refused here or below, before the factory call, leaves the plug-in of an earlier
    // struct in m_plugin.
    if (!fieldName.empty()) return 1;
    int symbol = 0;
    std::string type;
    if (parser->getAnnotation(symbol, type) != 0) {
        quorsdk::sdkLog(0, kSource, __LINE__, "%s:failed to get annotation type (plugin type), field %s\r", "WARN:",
                        printable(fieldName).c_str());
        return 1;
    }
    Kind const* kind = kindOf(type);
    if (!kind) {
        quorsdk::sdkLog(0, kSource, __LINE__, "%s:unsupported plugin type %s\r", "WARN:", printable(type).c_str());
        return 1;
    }
    auto configure = [&]() {
        // The cast gives an empty pointer both for an empty answer from the factory and for a
        // plug-in that is not on screen; either way the earlier struct's plug-in is let go.
        m_plugin = boost::dynamic_pointer_cast<Core::OnScreenPlugin>(m_factory(kind->pluginId));
        if (!m_plugin) return 1;
        // The parser holds the plug-in by reference; keep it alive while it runs.
        boost::shared_ptr<Core::OnScreenPlugin> plugin = m_plugin;
        return kind->run(parser, *plugin, *m_provider);
    };
    // Kinds without a guarded name let exceptions through to the caller. For the others a
    // std::exception is logged and becomes 1, the same code as an unknown kind; other thrown types
    // still pass.
    if (!kind->guardedName) return configure();
    try {
        return configure();
    } catch (std::exception const& e) {
        quorsdk::sdkLog(0, kSource, __LINE__, "%s:PluginParserHandler: Failed to parse %s manifest: %s!\r", "ERROR:",
                        kind->guardedName, printable(e.what()).c_str());
        return 1;
    }
}

boost::shared_ptr<Core::OnScreenPlugin> PluginParserHandler::getPluginCreated()
{
    return m_plugin;
}

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk
