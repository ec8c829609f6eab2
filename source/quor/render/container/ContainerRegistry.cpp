/*
 * Tracks which containers still wait for an identifier and hands them over once it becomes
 * available. m_entries knows each registered container, while m_waiting lists just those whose
 * entry is marked waiting, so the two must change together under the lock. addWaiting puts a
 * container in both, attachAvailable takes it out of m_waiting but keeps its entry, and refresh
 * puts it back for another round.
 */
#include "render/container/ContainerRegistry.h"

#include <algorithm>

#include "IDigitalBook.h"
#include "interface/Document.h"
#include "render/container/Container.h"

namespace quor {
namespace {

// Hash maps that start small and grow as soon as they are full.
template <class Map>
void shapeRegistryMap(Map &map)
{
    map.max_load_factor(1.0f);
    map.rehash(8);
}

}  // namespace

ContainerRegistry::ContainerRegistry(Document *document)
    : ContainerRegistry(document, [document](const std::string &identifier) {
          // The book is fetched at each query, so one the document gets later is noticed. A result
          // of 0 counts as attached.
          quorsdk::IDigitalBook *book = document ? document->getBook() : nullptr;
          return book && book->isContainerAttached(identifier.c_str()) == 0;
      })
{
}

ContainerRegistry::ContainerRegistry(Document *document, Availability availability)
    : m_document(document), m_availability(std::move(availability))
{
    shapeRegistryMap(m_waiting);
    shapeRegistryMap(m_entries);
}

void ContainerRegistry::addWaiting(Container *container, const std::string &identifier)
{
    if (!container) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Dropping an earlier registration first keeps a container from being listed under two
    // identifiers. remove locks again, which the recursive mutex allows.
    remove(container);
    m_entries[container] = Entry{identifier, true};
    m_waiting[identifier].push_back(container);
}

void ContainerRegistry::remove(Container *container)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = m_entries.find(container);
    if (found == m_entries.end()) return;
    if (found->second.waiting) {
        auto list = m_waiting.find(found->second.identifier);
        if (list != m_waiting.end()) {
            list->second.erase(std::remove(list->second.begin(), list->second.end(), container), list->second.end());
            // An identifier without containers is dropped, so attachAvailable no longer asks about
            // it.
            if (list->second.empty()) m_waiting.erase(list);
        }
    }
    m_entries.erase(found);
}

void ContainerRegistry::attachAvailable(std::vector<Container *> &out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!m_availability || !m_availability(it->first)) {
            ++it;
            continue;
        }
        for (Container *container : it->second) {
            m_entries[container].waiting = false;
            out.push_back(container);
        }
        it = m_waiting.erase(it);
    }
}

void ContainerRegistry::refresh()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto &entry : m_entries) {
        // A waiting container is already listed; pushing it again would hand it over twice.
        if (entry.second.waiting) continue;
        entry.second.waiting = true;
        m_waiting[entry.second.identifier].push_back(entry.first);
    }
}

void ContainerRegistry::dropGraphics()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // releaseResources runs inside the loop over m_entries, so it must not add or remove
    // registrations.
    for (auto &entry : m_entries) entry.first->releaseResources();
}

bool ContainerRegistry::isWaiting(Container *container)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto found = m_entries.find(container);
    return found != m_entries.end() && found->second.waiting;
}

size_t ContainerRegistry::size()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_entries.size();
}

}  // namespace quor
