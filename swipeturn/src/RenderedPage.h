#pragma once

#include <Vesk/Types/Color.h>

#include <boost/atomic.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace Vesk {
namespace Core {
class OffscreenBuffer;
class PluginHost;
}
namespace Plugin {

// The colour of an empty page image: the background of the host's view settings, white when
// there is no host or no settings handler.
Types::Color pageBackground(boost::shared_ptr<Core::PluginHost> const& host);

// One of the page-transition plug-in's three page images: an offscreen buffer the document is
// rendered into, and whether it holds a completely rendered page. The buffer is used on the
// render thread only; the ready flag is also set from the event bus thread. The plug-in changes
// the buffer and the flag (swap, clear) under its own lock.
class RenderedPage {
public:
    // The host gives the background colour of a cleared image; the buffer may be empty.
    RenderedPage(boost::weak_ptr<Core::PluginHost> const& host, boost::shared_ptr<Core::OffscreenBuffer> const& buffer);
    ~RenderedPage();
    RenderedPage(RenderedPage const&) = delete;
    RenderedPage& operator=(RenderedPage const&) = delete;

    boost::shared_ptr<Core::OffscreenBuffer> const& getBuffer() const { return m_buffer; }
    bool isReady() const { return m_ready.load(); }
    void setReady(bool ready) { m_ready.store(ready); }
    // Fills the image with the view's background colour (white without settings) and marks it
    // not ready. Needs the GL context; the buffer stays the draw target afterwards.
    void clear();
    // Exchanges buffers and ready flags.
    void swap(RenderedPage& other);

private:
    boost::weak_ptr<Core::PluginHost> m_host;
    boost::shared_ptr<Core::OffscreenBuffer> m_buffer;
    boost::atomic<bool> m_ready;
};

} // namespace Plugin
} // namespace Vesk
