/*
 * Clears a page image to the view's background and lets two images trade contents. Both operations
 * keep the ready flag in step with the pixels: clear drops it, and swap carries it along with the
 * buffer.
 */
#include "RenderedPage.h"

#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/RenderingStage.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Types/Color.h>

#include <GLES2/gl2.h>

namespace Vesk {
namespace Plugin {

Types::Color pageBackground(boost::shared_ptr<Core::PluginHost> const& host)
{
    if (host)
        if (boost::shared_ptr<Core::SettingsHandler> settings = host->getSettingsHandler())
            return settings->getSettings(Core::eOrientationCurrent).getBackgroundColor();
    return Types::Color::s_white;
}

RenderedPage::RenderedPage(boost::weak_ptr<Core::PluginHost> const& host,
                           boost::shared_ptr<Core::OffscreenBuffer> const& buffer)
    : m_host(host), m_buffer(buffer), m_ready(false)
{
}

RenderedPage::~RenderedPage() {}

void RenderedPage::clear()
{
    Types::Color const colour = pageBackground(m_host.lock());
    if (m_buffer) {
        // Activation comes first because glClear fills whichever framebuffer is bound.
        m_buffer->activate();
        glClearColor(colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    m_ready.store(false);
}

void RenderedPage::swap(RenderedPage& other)
{
    m_buffer.swap(other.m_buffer);
    // The flags are not exchanged in one atomic step; a setReady arriving in between would be
    // lost, so the caller's lock must keep it out.
    bool const ready = m_ready.load();
    m_ready.store(other.m_ready.load());
    other.m_ready.store(ready);
}

} // namespace Plugin
} // namespace Vesk
