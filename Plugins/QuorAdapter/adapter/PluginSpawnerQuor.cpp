/*
 * Keeps one framework plug-in in step with one plug-in element of the page. The spawner passes its
 * host and provider to every container it makes; initialize then fetches, adds and places the
 * plug-in, and later reports arrive through updateCoords and updateLifecycle. An empty m_plugin is
 * the off state those calls test for: it holds before initialize, without a resource, and again
 * after removal. The host is held weakly, so each use locks it anew and goes on without it when it
 * is gone.
 */
#include "PluginSpawnerQuor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include <Vesk/Core/Exception.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/VeskPlugin.h>

#include "ResourceProviderQuor.h"

namespace Vesk {
namespace Plugin {
namespace {

// Rounds halves up after clamping to the range of T; NaN gives 0.
template <typename T>
T roundClamped(double value)
{
    // NaN has to go first: it fails both range tests below, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    // 2.5 becomes 3 and -2.5 becomes -2; for an unsigned T that -2 is then raised to 0.
    const double rounded = std::floor(value + 0.5);
    if (rounded <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (rounded >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return T(rounded);
}

template <typename T>
std::string decimal(T value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

PluginSpawnerQuor::PluginSpawnerQuor(boost::weak_ptr<Core::PluginHost> host,
                                     boost::shared_ptr<ResourceProviderQuor> provider)
    : m_host(host), m_provider(provider)
{
}

PluginSpawnerQuor::~PluginSpawnerQuor() {}

void PluginSpawnerQuor::createPlugin(std::shared_ptr<quor::Callbacks::Plugin::Handle> &out)
{
    out = std::make_shared<PluginContainer>(m_host, m_provider);
}

PluginContainer::PluginContainer(boost::weak_ptr<Core::PluginHost> host,
                                 boost::shared_ptr<ResourceProviderQuor> provider)
    : m_host(host), m_provider(provider)
{
    if (!m_host.lock() || !m_provider) throw Core::InvalidArgument("Exception");
}

PluginContainer::~PluginContainer() {}

void PluginContainer::initialize(const quor::Callbacks::Plugin::InitialState &state)
{
    if (state.resourceId == 0) return;
    m_plugin = static_cast<Feature::PluginProvider &>(*m_provider).getPlugin(decimal(state.resourceId));
    if (!m_plugin) return;
    // Hidden until it is placed, so it does not appear at its old rectangle once the root
    // container has it.
    m_plugin->setVisible(false);
    if (boost::shared_ptr<Core::PluginHost> host = m_host.lock()) {
        if (boost::shared_ptr<Core::PluginContainer> root = host->getRootContainer(0)) root->addPlugin(m_plugin);
    }
    m_plugin->setID(decimal(state.contentId));

    const Placement placement = adjustPluginRect(state);
    setRect(placement.x, placement.y, placement.width, placement.height, placement.scale);
    // setRect leaves Z alone, so the stacking order is written in a second step over the rectangle
    // it has just rounded.
    const Types::Rect25D rect = m_plugin->getRect();
    m_plugin->setRect(Types::Rect25D(rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight(), placement.z));
    if (m_plugin->isPlatformSpecific())
        if (auto *specific = dynamic_cast<Core::PlatformSpecificPlugin *>(m_plugin.get()))
            specific->setScale(placement.scale);
    updateQuorPosition(state.startPosition);
    // Comes last because kRemoved empties m_plugin, and because a plug-in that starts shown should
    // already be in place.
    updateLifecycle(state.lifecycle);
}

PluginContainer::Placement PluginContainer::adjustPluginRect(const quor::Callbacks::Plugin::InitialState &state) const
{
    // The renderer stacks frames by flow index; 0 is just above the page.
    const int64_t z = int64_t(state.flowIndex) + 1;
    // Worked in 64 bits so that adding 1 cannot wrap: flow index 3 gives Z 4, and 4294967295 would
    // give 4294967296, which is cut back to the 32-bit maximum.
    Placement placement{state.x, state.y, state.width, state.height, state.scale,
                        uint32_t(z < 0 ? 0 : z > int64_t(UINT32_MAX) ? UINT32_MAX : z)};
    // One missing coordinate is enough to take the host's whole rectangle. If the host is gone NaN
    // stays, and roundClamped later turns it into 0.
    if (std::isnan(state.x) || std::isnan(state.y)) {
        if (boost::shared_ptr<Core::PluginHost> host = m_host.lock()) {
            const Types::Rect25D hostRect = host->getRect();
            placement.x = hostRect.getX();
            placement.y = hostRect.getY();
            placement.width = hostRect.getWidth();
            placement.height = hostRect.getHeight();
        }
    }
    if (std::isnan(placement.scale)) placement.scale = 1.0;
    return placement;
}

void PluginContainer::setRect(double x, double y, double width, double height, double scale)
{
    if (!m_plugin) return;
    Types::Rect25D rect = m_plugin->getRect();
    rect.setX(roundClamped<int32_t>(x));
    rect.setY(roundClamped<int32_t>(y));
    // Scaled before rounding: 100.4 at scale 1.5 is 150.6 and gives 151, where rounding first
    // would give 150. x and y are not scaled.
    rect.setWidth(roundClamped<uint32_t>(width * scale));
    rect.setHeight(roundClamped<uint32_t>(height * scale));
    m_plugin->setRect(rect);
}

void PluginContainer::updateLifecycle(quor::Callbacks::Plugin::Lifecycle::en state)
{
    if (!m_plugin) return;
    switch (state) {
    case quor::Callbacks::Plugin::Lifecycle::kRemoved:
        if (boost::shared_ptr<Core::PluginHost> host = m_host.lock()) {
            if (boost::shared_ptr<Core::PluginContainer> root = host->getRootContainer(0)) root->removePlugin(m_plugin);
        }
        m_plugin.reset();
        break;
    case quor::Callbacks::Plugin::Lifecycle::kHidden:
        m_plugin->setVisible(false);
        break;
    case quor::Callbacks::Plugin::Lifecycle::kShown:
        m_plugin->setVisible(true);
        break;
    default:
        break;
    }
}

void PluginContainer::updateQuorPosition(const quorsdk::Position &) {}

void PluginContainer::updateCoords(double x, double y, double width, double height, double scale)
{
    if (m_plugin && !m_plugin->isZoomLocked()) setRect(x, y, width, height, scale);
}

void PluginContainer::updateScreenZ(unsigned) {}

void PluginContainer::getState(std::vector<unsigned char> &) {}

}  // namespace Plugin
}  // namespace Vesk
