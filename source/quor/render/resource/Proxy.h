// The base of everything the cache manager can ask to give memory back. A proxy is always
// owned by shared pointers.
#ifndef QUOR_RENDER_RESOURCE_PROXY_H
#define QUOR_RENDER_RESOURCE_PROXY_H

#include <atomic>
#include <cstdint>
#include <memory>

namespace quor {

class Proxy : public std::enable_shared_from_this<Proxy> {
public:
    virtual ~Proxy() {}
    // Lower keys are released first.
    virtual float getCacheKey() = 0;
    // The bytes of decoded memory and of texture memory held now (a null out is skipped);
    // true when releaseMemory could drop something.
    virtual bool getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes) = 0;
    virtual void releaseMemory() = 0;

    // The stamp of a use now: every proxy kind stamps its uses from this one counter, so a
    // higher stamp is a more recent use whatever the proxy. Any thread.
    static uint32_t nextAccessStamp() { return s_accessCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

    static inline std::atomic<uint32_t> s_accessCounter{0};
};

}  // namespace quor

#endif
