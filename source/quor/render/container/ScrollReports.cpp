/*
 * Guards the listener and the last key with one mutex that is held only to copy or store them,
 * never during a callback.
 */
#include "render/container/ScrollReports.h"

#include <utility>

namespace quor {

typedef std::lock_guard<std::mutex> Lock;

void ScrollReports::setListener(Listener listener)
{
    Lock lock(m_lock);
    m_listener = std::move(listener);
}

void ScrollReports::report(uint32_t sectionKey, int32_t marker, bool reached) const
{
    // This copy stays callable even if setListener replaces the member meanwhile.
    Listener listener;
    {
        Lock lock(m_lock);
        listener = m_listener;
    }
    // Outside the lock: the listener may ask the view again.
    if (listener) listener(sectionKey, marker, reached);
}

bool ScrollReports::getLastKey(uint32_t &out) const
{
    Lock lock(m_lock);
    out = m_lastKey;
    return m_hasLastKey;
}

void ScrollReports::setLastKey(uint32_t key)
{
    Lock lock(m_lock);
    m_lastKey = key;
    m_hasLastKey = true;
}

}  // namespace quor
