// What a document view keeps of the scroll markers it reported: its scroll listener and the
// key of the section whose markers it reported last. Each view holds its own, so views that
// draw on different threads do not reset each other's markers.
#ifndef QUOR_RENDER_CONTAINER_SCROLLREPORTS_H
#define QUOR_RENDER_CONTAINER_SCROLLREPORTS_H

#include <cstdint>
#include <functional>
#include <mutex>

namespace quor {

class ScrollReports {
public:
    // Told (section key, marker index, reached); (key, -1, false) resets the section's
    // markers. Called on the drawing thread.
    typedef std::function<void(uint32_t, int32_t, bool)> Listener;

    void setListener(Listener listener);
    // Nothing without a listener.
    void report(uint32_t sectionKey, int32_t marker, bool reached) const;
    // The key reported last; false before any.
    bool getLastKey(uint32_t &out) const;
    void setLastKey(uint32_t key);

private:
    mutable std::mutex m_lock;
    Listener m_listener;
    bool m_hasLastKey = false;
    uint32_t m_lastKey = 0;
};

}  // namespace quor

#endif
