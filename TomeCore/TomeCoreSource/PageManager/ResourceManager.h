// Hands out resources from the cache, creating and caching the missing ones. Takes no
// lock: two threads missing the same key both create it and both put it.
#ifndef TOMECORE_RESOURCEMANAGER_H
#define TOMECORE_RESOURCEMANAGER_H

#include "IResourceManager.h"

namespace tomecore {

template <typename Key, typename Resource>
class ResourceManager : public IResourceManager<Key, Resource> {
public:
    typedef boost::shared_ptr<Resource> ResourcePtr;

    ResourcePtr getResource(const Key &aKey) override
    {
        if (fCacheManager) {
            ResourcePtr cached = fCacheManager->get(aKey);
            if (cached)
                return cached;
        }
        if (!fResourceFactory)
            return ResourcePtr();
        ResourcePtr created = fResourceFactory->create(aKey);
        if (fCacheManager && created)
            fCacheManager->put(aKey, created);
        return created;
    }

    // The setters are called while the pipeline is assembled, before other threads use it.
    void setResourceFactory(const boost::shared_ptr<IResourceFactory<Key, Resource>> &aFactory) override
    {
        fResourceFactory = aFactory;
    }
    boost::shared_ptr<IResourceFactory<Key, Resource>> getResourceFactory() override { return fResourceFactory; }
    void setCacheManager(const boost::shared_ptr<ICacheManager<Key, Resource>> &aCache) override
    {
        fCacheManager = aCache;
    }

    // Tells the factory its source changed; the caches are left as they are.
    void refresh() override
    {
        if (fResourceFactory)
            fResourceFactory->refresh();
    }

private:
    boost::shared_ptr<ICacheManager<Key, Resource>> fCacheManager;
    boost::shared_ptr<IResourceFactory<Key, Resource>> fResourceFactory;
};

} // namespace tomecore

#endif
