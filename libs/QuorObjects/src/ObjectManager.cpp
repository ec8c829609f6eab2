/*
 * Maps symbol ids to shared objects under a reader/writer lock: lookups and checks share it, while
 * changes take it exclusively. Methods that drop objects first move them into a local declared
 * before the lock, so their destructors run after the lock is released. Lookup and removal answer
 * 13 for an unknown id.
 */
#include "ObjectManager.h"

#include <mutex>

#include "UlxObject.h"

namespace quorsdk {

namespace {
enum { kResultNotFound = 13 };
}

// The caller gets its own shared reference, so the object stays alive even if it is removed from
// the map afterwards. On 13, out is unchanged.
int ObjectManager::findObject(SymbolID id, SharedPtr<IUlxObject> &out) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    ObjectMap::const_iterator found = m_objects.find(id);
    if (found == m_objects.end()) return kResultNotFound;
    out = found->second;
    return 0;
}

int ObjectManager::addObject(SymbolID id, const SharedPtr<IUlxObject> &object)
{
    SharedPtr<IUlxObject> previous;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // The index operator creates an empty entry for a new id, so adding and replacing take the
    // same path.
    SharedPtr<IUlxObject> &slot = m_objects[id];
    previous.swap(slot);
    slot = object;
    lock.unlock();
    // The replaced object goes outside the lock.
    return 0;
}

int ObjectManager::removeObject(SymbolID id)
{
    SharedPtr<IUlxObject> removed;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    ObjectMap::iterator found = m_objects.find(id);
    if (found == m_objects.end()) return kResultNotFound;
    removed.swap(found->second);
    m_objects.erase(found);
    lock.unlock();
    return 0;
}

// Mode 0 empties the map, mode 1 drops clean objects and empty entries, and any other mode drops
// empty entries only.
int ObjectManager::purge(int mode)
{
    ObjectMap removed;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (mode == 0) {
        removed.swap(m_objects);
        return 0;
    }
    for (ObjectMap::iterator it = m_objects.begin(); it != m_objects.end();) {
        bool drop = !it->second || (mode == 1 && it->second->isClean());
        if (drop) {
            // This second reference keeps the object alive through the erase, so it is not
            // destroyed while the lock is held.
            removed.emplace(it->first, it->second);
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

void ObjectManager::dumpObjects() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const ObjectMap::value_type &entry : m_objects) {
        if (!entry.second) continue;
        SharedPtr<IUlxId> id;
        SymbolID value = 0;
        if (entry.second->getId(id) == 0 && id) id->getValue(value);
    }
}

// True for an empty map; entries without an object are ignored.
bool ObjectManager::checkAllObjects() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const ObjectMap::value_type &entry : m_objects)
        if (entry.second && !entry.second->isClean()) return false;
    return true;
}

SharedPtr<ObjectManager::ReadView> ObjectManager::getReadView() const
{
    return SharedPtr<ReadView>(new ReadView(*this));
}

// Entries with an empty pointer count too.
std::size_t ObjectManager::size() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_objects.size();
}

}  // namespace quorsdk
