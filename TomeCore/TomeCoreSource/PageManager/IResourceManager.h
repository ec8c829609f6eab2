// Images by integer key, made on demand and kept in a memory tier and a disk tier.
// The templates are used with int keys (section ids) and IImageData resources.
#ifndef TOMECORE_IRESOURCEMANAGER_H
#define TOMECORE_IRESOURCEMANAGER_H

#include <boost/shared_ptr.hpp>

namespace tomecore {

// An image handed out by the resource manager; an empty pointer stands for no image.
class IImageData {
public:
    virtual ~IImageData() {}
};

template <typename Key, typename Resource>
class IResourceFactory {
public:
    virtual ~IResourceFactory() {}
    // Always returns an object, possibly holding an empty picture.
    virtual boost::shared_ptr<Resource> create(const Key &aKey) = 0;
    // What the factory renders from has changed.
    virtual void refresh() = 0;
};

template <typename Key, typename Resource>
class ICacheManager {
public:
    virtual ~ICacheManager() {}
    // Empty when the tier does not have the key.
    virtual boost::shared_ptr<Resource> get(const Key &aKey) = 0;
    virtual void put(const Key &aKey, const boost::shared_ptr<Resource> &aResource) = 0;
};

template <typename Key, typename Resource>
class ISerializer {
public:
    virtual ~ISerializer() {}
    virtual void serialize(const Key &aKey, const boost::shared_ptr<Resource> &aResource) = 0;
    // Empty when nothing is stored for the key.
    virtual boost::shared_ptr<Resource> deserialize(const Key &aKey) = 0;
};

template <typename Key, typename Resource>
class IResourceManager {
public:
    virtual ~IResourceManager() {}
    virtual boost::shared_ptr<Resource> getResource(const Key &aKey) = 0;
    virtual void setResourceFactory(const boost::shared_ptr<IResourceFactory<Key, Resource>> &aFactory) = 0;
    virtual boost::shared_ptr<IResourceFactory<Key, Resource>> getResourceFactory() = 0;
    virtual void setCacheManager(const boost::shared_ptr<ICacheManager<Key, Resource>> &aCache) = 0;
    virtual void refresh() = 0;
};

} // namespace tomecore

#endif
