/*
 * Keeps shared gradients in one flat list behind a mutex, each entry found by owner address and
 * key. A caller looks an object up first and adds it on a miss; two threads that both miss end up
 * sharing whichever object was added first. Objects leaving the list are destroyed after the mutex
 * is released, because it is not recursive and a destructor that calls back in would deadlock.
 */
#include "graphics/OwnerObjects.h"

#include <mutex>
#include <utility>
#include <vector>

#include "graphics/AbstractGraphics.h"

namespace quor {

namespace {

struct Entry {
    // Only compared, never dereferenced. Entries have to be released before the address is reused,
    // or a new owner there would find the old objects.
    const void *owner;
    std::shared_ptr<AbstractGradient> object;
    int32_t key;
};

typedef std::vector<Entry> Registry;

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by registryMutex().
std::unique_ptr<Registry> &registry()
{
    static std::unique_ptr<Registry> instance;
    return instance;
}

// Linear search; the pointer holds only while the mutex is held and the list is unchanged.
const Entry *find(const Registry &entries, const void *owner, int32_t key)
{
    for (const Entry &entry : entries)
        if (entry.owner == owner && entry.key == key) return &entry;
    return nullptr;
}

}  // namespace

void createOwnerObjectRegistry()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!registry()) registry().reset(new Registry);
}

void releaseOwnerObjects(const void *owner)
{
    // The objects go after the lock is released: a destructor may call back in here.
    std::vector<std::shared_ptr<AbstractGradient>> released;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        Registry *entries = registry().get();
        if (!entries) return;
        size_t live = entries->size();
        for (size_t i = 0; i < live;) {
            if ((*entries)[i].owner == owner) {
                released.push_back(std::move((*entries)[i].object));
                --live;
                // The last live entry takes this slot and has not been examined yet, so i stays.
                // With owners A, B, A and A released, slot 0 is handled twice, then B moves into
                // it and live ends at 1.
                std::swap((*entries)[i], (*entries)[live]);
            } else {
                ++i;
            }
        }
        entries->erase(entries->begin() + static_cast<std::ptrdiff_t>(live), entries->end());
    }
}

void releaseAllOwnerObjects()
{
    std::unique_ptr<Registry> gone;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        gone = std::move(registry());
    }
}

std::shared_ptr<AbstractGradient> findOwnerObject(const void *owner, int32_t key)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    const Registry *entries = registry().get();
    const Entry *entry = entries ? find(*entries, owner, key) : nullptr;
    return entry ? entry->object : nullptr;
}

std::shared_ptr<AbstractGradient> addOwnerObject(const void *owner, int32_t key,
                                                 std::shared_ptr<AbstractGradient> object)
{
    // Declared before the lock, so it is destroyed after the unlock.
    std::shared_ptr<AbstractGradient> dropped;
    std::lock_guard<std::mutex> lock(registryMutex());
    Registry *entries = registry().get();
    if (!entries || !object) return nullptr;
    if (const Entry *entry = find(*entries, owner, key)) {
        dropped = std::move(object);
        return entry->object;
    }
    entries->push_back(Entry{owner, object, key});
    return object;
}

}  // namespace quor
