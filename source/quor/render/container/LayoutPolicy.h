// The policies a section layout asks whether a child that does not fit may stay on the
// page, and whether an unfinished page may be laid out again. Held by shared pointer.
#ifndef QUOR_RENDER_CONTAINER_LAYOUTPOLICY_H
#define QUOR_RENDER_CONTAINER_LAYOUTPOLICY_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Position.h"

namespace quor {

class Container;
class Settings;

// A note's position and the container laid out at it.
struct NoteAnchor {
    quorsdk::Position position;
    Container *container = nullptr;
};

class LayoutPolicy {
public:
    virtual ~LayoutPolicy() {}
    // A child that does not fit along the flow may stay on the page.
    virtual bool isExhausted() = 0;
    // A child that does not fit across the flow may stay on the page.
    virtual bool isRetrying() = 0;
    virtual bool breaksPages() = 0;
    // May the current page be laid out once more.
    virtual bool retry() { return false; }
    // Forgets the passes made for the current page.
    virtual void reset() {}

    // The names the text layout and the section paginator use.
    bool acceptsMainOverflow() { return isExhausted(); }
    bool acceptsCrossOverflow() { return isRetrying(); }
    bool isPaginating() { return breaksPages(); }
    bool escalate() { return retry(); }
};

// Lets everything overflow; never breaks pages.
class OverflowLayoutPolicy : public LayoutPolicy {
public:
    bool isExhausted() override { return true; }
    bool isRetrying() override { return true; }
    bool breaksPages() override { return false; }
};

// Strict on the first pass, lenient across the flow on the second, along it on the third.
class PaginationLayoutPolicy : public LayoutPolicy {
public:
    bool isExhausted() override { return m_retryCount == 2; }
    bool isRetrying() override { return m_retryCount != 0; }
    bool breaksPages() override { return true; }
    bool retry() override;
    void reset() override { m_retryCount = 0; }
    int32_t getRetryCount() const { return m_retryCount; }

protected:
    int32_t m_retryCount = 0;
};

// The per-section record of an adaptive layout: what the last pass left to place again.
class __AdaptiveRetryState {
public:
    explicit __AdaptiveRetryState(const std::shared_ptr<const Settings> &settings);

    // Empties the anchors and pending, marks the state used, pass count 0, mode word 1 when the
    // settings ask for adaptive layout, else 241.
    void reset();
    // Starts another pass; false when the previous one left nothing pending after a reset.
    bool nextPass();

    // The note anchors collected while the current page is laid out.
    std::vector<NoteAnchor> &anchors() { return m_anchors; }
    std::deque<quorsdk::TaggedValue> &pending() { return m_pending; }
    int32_t getPassCount() const { return m_passCount; }
    uint32_t getModeWord() const { return m_modeWord; }
    bool isUsed() const { return m_used; }

private:
    std::vector<NoteAnchor> m_anchors;
    std::deque<quorsdk::TaggedValue> m_pending;
    std::shared_ptr<const Settings> m_settings;
    int32_t m_passCount = 0;
    uint32_t m_modeWord = 1;
    bool m_used = false;
};

// Pagination that first lets the adaptive state grant further passes, at most
// kMaxAdaptivePasses between two resets.
class AdaptiveLayoutPolicy : public PaginationLayoutPolicy {
public:
    static const int32_t kMaxAdaptivePasses = 16;

    AdaptiveLayoutPolicy(std::shared_ptr<const Settings> settings, std::shared_ptr<__AdaptiveRetryState> state);
    ~AdaptiveLayoutPolicy() override;

    bool retry() override;
    void reset() override;
    bool isAdaptive() const { return m_adaptive; }

private:
    bool m_adaptive = false;
    int32_t m_adaptivePasses = 0;
    std::shared_ptr<__AdaptiveRetryState> m_state;
};

}  // namespace quor

#endif
