// The components an adaptive layout places beside the lines of its text: those placed on the
// page so far, in placing order, and those waiting for room, first in first out. It belongs
// to the section's paginator, so components left waiting at the end of a paragraph or a
// page are placed with the lines that follow.
#ifndef QUOR_RENDER_STRUCTURE_ADAPTIVECOMPONENTQUEUE_H
#define QUOR_RENDER_STRUCTURE_ADAPTIVECOMPONENTQUEUE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Position.h"

namespace quor {

class Container;
class Settings;

// A component anchored at a position: its container (null until made) and the room kept
// below it before the next may be placed (0 until placed). Copies share the container: it
// is deleted with the last copy unless it was handed on to a parent.
class AdaptiveComponentItem {
public:
    AdaptiveComponentItem() = default;
    explicit AdaptiveComponentItem(const quorsdk::Position &anchor) : m_anchor(anchor) {}

    const quorsdk::Position &getAnchor() const { return m_anchor; }
    Container *getContainer() const { return m_container; }
    void setContainer(std::unique_ptr<Container> container);
    // The container for a parent to own; getContainer still answers it.
    std::unique_ptr<Container> releaseContainer();
    float getSpacing() const { return m_spacing; }
    void setSpacing(float spacing) { m_spacing = spacing; }

private:
    quorsdk::Position m_anchor;
    std::shared_ptr<std::unique_ptr<Container>> m_owned;
    Container *m_container = nullptr;
    float m_spacing = 0;
};

class AdaptiveComponentQueue {
public:
    // Mode of a queue whose settings ask for adaptive layout; any other is kModeOff.
    static const int32_t kModeAdaptive = 1;
    static const int32_t kModeOff = 241;

    explicit AdaptiveComponentQueue(const std::shared_ptr<const Settings> &settings);

    // A new pass: nothing placed or pending, the counter 0, done, the mode read again.
    void reset();
    int32_t getMode() const { return m_mode; }
    // Some component could not be placed.
    void markIncomplete() { m_done = false; }
    bool isDone() const { return m_done && m_pending.empty(); }
    // A copy of the first pending item; false when none waits.
    bool front(AdaptiveComponentItem &out) const;
    void popFront();
    // Nothing placed or pending, done.
    void clear();

    std::vector<AdaptiveComponentItem> &placed() { return m_placed; }
    const std::vector<AdaptiveComponentItem> &placed() const { return m_placed; }
    std::deque<AdaptiveComponentItem> &pending() { return m_pending; }
    const std::deque<AdaptiveComponentItem> &pending() const { return m_pending; }
    int32_t getCounter() const { return m_counter; }

private:
    std::vector<AdaptiveComponentItem> m_placed;
    std::deque<AdaptiveComponentItem> m_pending;
    std::shared_ptr<const Settings> m_settings;
    int32_t m_counter = 0;
    int32_t m_mode = kModeOff;
    bool m_done = true;
};

}  // namespace quor

#endif
