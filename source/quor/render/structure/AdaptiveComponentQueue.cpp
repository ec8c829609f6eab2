/*
 * Keeps components waiting for room beside the text and hands them out in arrival order. A caller
 * copies the item with front() and then drops it with popFront(). reset() starts a pass and reads
 * the mode again, while clear() leaves mode and counter as they are.
 */
#include "render/structure/AdaptiveComponentQueue.h"

#include "interface/Settings.h"
#include "render/container/Container.h"

namespace quor {

void AdaptiveComponentItem::setContainer(std::unique_ptr<Container> container)
{
    m_container = container.get();
    m_owned = std::make_shared<std::unique_ptr<Container>>(std::move(container));
}

std::unique_ptr<Container> AdaptiveComponentItem::releaseContainer()
{
    // Copies share the owning pointer, so releasing through one empties them all.
    return m_owned ? std::move(*m_owned) : std::unique_ptr<Container>();
}

AdaptiveComponentQueue::AdaptiveComponentQueue(const std::shared_ptr<const Settings> &settings) : m_settings(settings)
{
    reset();
}

void AdaptiveComponentQueue::reset()
{
    m_placed.clear();
    m_pending.clear();
    m_counter = 0;
    m_done = true;
    const Settings *settings = m_settings.get();
    m_mode = settings && settings->getAdaptiveLayout() ? kModeAdaptive : kModeOff;
}

bool AdaptiveComponentQueue::front(AdaptiveComponentItem &out) const
{
    if (m_pending.empty()) return false;
    out = m_pending.front();
    return true;
}

void AdaptiveComponentQueue::popFront()
{
    if (!m_pending.empty()) m_pending.pop_front();
}

void AdaptiveComponentQueue::clear()
{
    m_placed.clear();
    m_pending.clear();
    m_done = true;
}

}  // namespace quor
