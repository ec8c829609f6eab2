// An image decoded on demand from a resource of the book (or from its thumbnail). The
// resource layer makes the real proxies (ResourceServices::createImageProxy); the cache
// manager keeps them weakly under their cache keys.
#ifndef QUOR_RENDER_RESOURCE_ABSTRACTIMAGEPROXY_H
#define QUOR_RENDER_RESOURCE_ABSTRACTIMAGEPROXY_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "UlxSymbols.h"
#include "render/resource/Proxy.h"

namespace quor {

class __AbstractImage;

class AbstractImageProxy : public Proxy {
public:
    explicit AbstractImageProxy(quorsdk::SymbolID resource) : m_resource(resource) {}

    // The current image; empty until it is decoded.
    virtual std::shared_ptr<__AbstractImage> getImage() = 0;
    // 1001 decoded, 1002 not yet, 1004 waiting for the resource.
    virtual int32_t getStatus() = 0;

    // The resource the proxy decodes (the thumbnail's id for a thumbnail proxy).
    quorsdk::SymbolID getResourceId() const { return m_resource; }
    // Set when the resource changed in the book; the next use decodes again.
    void markChanged() { m_changed.store(true); }
    bool isChanged() const { return m_changed.load(); }
    bool takeChanged() { return m_changed.exchange(false); }

private:
    quorsdk::SymbolID m_resource;
    std::atomic<bool> m_changed{false};
};

}  // namespace quor

#endif
