// The renderer's plug-in handler: one handle per plug-in element of a laid-out page. Each
// handle gets a framework plug-in for the element's resource from the resource provider,
// adds it hidden to the content viewer's root container of stage 0 over the element's place,
// and then shows, hides, moves and removes it as the renderer reports.
//
// Threads: the renderer calls on the thread that lays out or updates the page; no lock.
#ifndef QUORADAPTER_PLUGINSPAWNERQUOR_H
#define QUORADAPTER_PLUGINSPAWNERQUOR_H

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "render/container/PluginCallbacks.h"

namespace Vesk {
namespace Core {
class OnScreenPlugin;
class PluginHost;
}  // namespace Core
namespace Plugin {

class ResourceProviderQuor;

class PluginSpawnerQuor : public quor::Callbacks::Plugin::Handler {
public:
    PluginSpawnerQuor(boost::weak_ptr<Core::PluginHost> host, boost::shared_ptr<ResourceProviderQuor> provider);
    ~PluginSpawnerQuor() override;

    // A new container; Core::InvalidArgument when the host is gone or there is no provider.
    void createPlugin(std::shared_ptr<quor::Callbacks::Plugin::Handle> &out) override;

private:
    boost::weak_ptr<Core::PluginHost> m_host;
    boost::shared_ptr<ResourceProviderQuor> m_provider;
};

// One element's handle. Without a resource, or when the provider has no plug-in for it, the
// handle stays empty and every call does nothing.
class PluginContainer : public quor::Callbacks::Plugin::Handle {
public:
    // Core::InvalidArgument ("Exception") when the host is gone or there is no provider.
    PluginContainer(boost::weak_ptr<Core::PluginHost> host, boost::shared_ptr<ResourceProviderQuor> provider);
    ~PluginContainer() override;

    void initialize(const quor::Callbacks::Plugin::InitialState &state) override;
    // 0 removes the plug-in from the root container and lets go of it, 1 hides, 4 shows.
    void updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en state) override;
    void updateQuorPosition(const quorsdk::Position &position) override;
    // As setRect, unless the plug-in is zoom-locked.
    void updateCoords(double x, double y, double width, double height, double scale) override;
    void updateScreenZ(unsigned z) override;
    void getState(std::vector<unsigned char> &out) override;
    // Places the plug-in: x and y rounded, the size scaled and rounded, Z kept.
    virtual void setRect(double x, double y, double width, double height, double scale);

    boost::shared_ptr<Core::OnScreenPlugin> &getPlugin() { return m_plugin; }

private:
    struct Placement {
        double x, y, width, height, scale;
        uint32_t z;
    };
    Placement adjustPluginRect(const quor::Callbacks::Plugin::InitialState &state) const;

    boost::shared_ptr<Core::OnScreenPlugin> m_plugin;
    boost::weak_ptr<Core::PluginHost> m_host;
    boost::shared_ptr<ResourceProviderQuor> m_provider;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
