/*
 * Keeps one registration per observer, with the event types it wants, and calls the matching
 * observers on notify. m_mutex guards the map and stays held during the callbacks, so another
 * thread that adds or removes an observer waits until a running notify ends.
 */
#include "BookNotifier.h"

#include <new>

#include "SDKResult.h"

namespace quorsdk {

BookNotifier::BookNotifier() {}

BookNotifier::~BookNotifier() {}

int BookNotifier::addObserver(SharedPtr<IBookObserver> observer, Vector<int32_t> &eventTypes)
{
    if (!observer) return 1;
    ScopedMutexLock lock(&m_mutex);
    if (m_registrations.count(observer)) return 3;
    try {
        m_registrations.emplace(observer, eventTypes);
    } catch (const std::bad_alloc &) {
        return 17;
    }
    return 0;
}

int BookNotifier::removeObserver(SharedPtr<IBookObserver> observer)
{
    ScopedMutexLock lock(&m_mutex);
    return m_registrations.erase(observer) ? 0 : kResultNotFound;
}

int BookNotifier::notify(int32_t value, int32_t eventType)
{
    ScopedMutexLock lock(&m_mutex);
    for (auto &registration : m_registrations) {
        for (int32_t wanted : registration.second) {
            // The break below gives an observer one call per event, even when its list holds both
            // the type and kBookEventAll.
            if (wanted == eventType || wanted == kBookEventAll) {
                registration.first->onBookEvent(value, eventType);
                break;
            }
        }
    }
    return 0;
}

std::size_t BookNotifier::observerCount()
{
    ScopedMutexLock lock(&m_mutex);
    return m_registrations.size();
}

}  // namespace quorsdk
