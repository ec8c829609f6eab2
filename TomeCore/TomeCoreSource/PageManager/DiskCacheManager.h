// The disk tier: puts only queue the resource; a writer thread writes the queue oldest
// first through the serializer and sleeps for the idle interval when it is empty. Gets
// read through the serializer on the caller's thread and do not see the queue.
// Destroying the tier stops the writer (a write in progress completes) and drops the
// entries still queued.
#ifndef TOMECORE_DISKCACHEMANAGER_H
#define TOMECORE_DISKCACHEMANAGER_H

#include <list>
#include <mutex>
#include <utility>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include "IResourceManager.h"

namespace tomecore {

template <typename Key, typename Resource>
class DiskCacheManager : public ICacheManager<Key, Resource> {
public:
    typedef boost::shared_ptr<Resource> ResourcePtr;
    typedef boost::shared_ptr<ISerializer<Key, Resource>> SerializerPtr;

    DiskCacheManager(int aIdleIntervalMs, const SerializerPtr &aSerializer)
        : fIdleInterval(aIdleIntervalMs), fSerializer(aSerializer)
    {
        fWriter = boost::thread(&DiskCacheManager::run, this);
    }

    ~DiskCacheManager() override
    {
        if (fWriter.joinable()) {
            fWriter.interrupt();
            fWriter.join();
        }
    }

    ResourcePtr get(const Key &aKey) override
    {
        return fSerializer ? fSerializer->deserialize(aKey) : ResourcePtr();
    }

    void put(const Key &aKey, const ResourcePtr &aResource) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        fQueue.push_front(Entry(aKey, aResource));
    }

    void run()
    {
        for (;;) {
            Entry entry;
            bool taken = false;
            {
                std::lock_guard<std::mutex> guard(fLock);
                if (!fQueue.empty()) {
                    entry = fQueue.back();
                    fQueue.pop_back();
                    taken = true;
                }
            }
            boost::this_thread::interruption_point();
            if (!taken)
                boost::this_thread::sleep_for(boost::chrono::milliseconds(fIdleInterval));
            else if (fSerializer)
                fSerializer->serialize(entry.first, entry.second);
        }
    }

private:
    typedef std::pair<Key, ResourcePtr> Entry;

    std::list<Entry> fQueue;
    std::mutex fLock;
    int fIdleInterval;
    boost::thread fWriter;
    SerializerPtr fSerializer;
};

} // namespace tomecore

#endif
