#include "interaction/FadeState.h"

#include <atomic>
#include <cmath>

namespace quor {

namespace {
std::atomic<int64_t> s_speedFactor{kFadeDurationMs};
}

int64_t fadeSpeedFactor() { return s_speedFactor.load(); }

void setFadeSpeedFactor(int64_t msPerUnit) { s_speedFactor.store(msPerUnit); }

float FadeState::getValue() const { return m_animation ? m_animation->getValue() : m_value; }

void FadeState::animateTo(float target)
{
    const float from = getValue();
    if (from == target) return;
    // Milliseconds truncated to 32 bits; a change too long for them saturates.
    const double ms = std::fabs(double(from) - target) * static_cast<double>(fadeSpeedFactor());
    int32_t whole = 0;
    if (ms >= 2147483647.0)
        whole = INT32_MAX;
    else if (ms > 0)
        whole = static_cast<int32_t>(ms);
    m_animation = std::make_shared<FixedDurationAnimation<float>>(int64_t(whole) * 1000, from, target);
}

bool FadeState::endsAt(float x) const { return (m_animation ? m_animation->getEndValue() : m_value) == x; }

void FadeState::restartHold()
{
    if (!m_held) m_holdTime = holdSeconds();
}

}  // namespace quor
