/*
 * Decides whether an unfinished page may be laid out again and how lenient the next pass is. An
 * adaptive policy first spends passes granted by its shared retry state, then falls back on two
 * plain retries that loosen the overflow rules. The policy's reset must run between pages, or its
 * counters carry over and leave later pages fewer passes.
 */
#include "render/container/LayoutPolicy.h"

#include "UlxSymbols.h"
#include "interface/Settings.h"

namespace quor {

namespace {

bool adaptiveSwitch(const Settings *settings)
{
    return settings && settings->adaptiveLayout().isSet && settings->adaptiveLayout().value;
}

}  // namespace

bool PaginationLayoutPolicy::retry()
{
    if (m_retryCount == 2) return false;
    ++m_retryCount;
    return true;
}

__AdaptiveRetryState::__AdaptiveRetryState(const std::shared_ptr<const Settings> &settings) : m_settings(settings)
{
    reset();
}

void __AdaptiveRetryState::reset()
{
    m_anchors.clear();
    m_pending.clear();
    m_used = true;
    m_passCount = 0;
    m_modeWord = adaptiveSwitch(m_settings.get()) ? 1u : static_cast<uint32_t>(quorsdk::kSym_representation);
}

bool __AdaptiveRetryState::nextPass()
{
    // Must be read before the lists are cleared below, which would lose whether anything was
    // pending.
    bool nothingLeft = m_used && m_pending.empty();
    m_anchors.clear();
    m_pending.clear();
    ++m_passCount;
    m_used = true;
    m_modeWord = quorsdk::kSym_representation;
    return !nothingLeft;
}

AdaptiveLayoutPolicy::AdaptiveLayoutPolicy(std::shared_ptr<const Settings> settings,
                                           std::shared_ptr<__AdaptiveRetryState> state)
    : m_adaptive(adaptiveSwitch(settings.get())), m_state(std::move(state))
{
}

AdaptiveLayoutPolicy::~AdaptiveLayoutPolicy() { m_state.reset(); }

bool AdaptiveLayoutPolicy::retry()
{
    if (m_adaptive && m_state && m_adaptivePasses < kMaxAdaptivePasses && m_state->nextPass()) {
        ++m_adaptivePasses;
        return true;
    }
    return PaginationLayoutPolicy::retry();
}

void AdaptiveLayoutPolicy::reset()
{
    PaginationLayoutPolicy::reset();
    m_adaptivePasses = 0;
}

}  // namespace quor
