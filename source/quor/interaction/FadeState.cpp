/*
 * Runs a fade that its owner drives by calling step once per frame. An animation, while there is
 * one, supplies the value; after it finishes, the next step copies its value into the resting
 * value, and without an animation the hold time runs down to a fade to 0. The speed factor is
 * shared by all fades and read when one starts, so changing it leaves running fades as they are.
 */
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
    // From 0.5 to 1 at 250 ms per unit this gives 125 ms, passed on as 125000 microseconds.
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

float FadeState::getTarget() const { return m_animation ? m_animation->getEndValue() : m_value; }

bool FadeState::step(int64_t elapsedMicros)
{
    // A clock that went back counts no time.
    if (elapsedMicros < 0) elapsedMicros = 0;
    if (m_animation && !m_animation->isFinished()) {
        m_animation->advance(elapsedMicros);
        return true;
    }
    // The frame that reached the end returned true, so the fade settles one step later and that
    // step takes nothing off the hold time.
    if (m_animation) {
        m_value = m_animation->getValue();
        m_animation.reset();
        if (m_value == 1.0f && !m_held) m_holdTime = holdSeconds();
        return false;
    }
    if (m_holdTime > 0) {
        m_holdTime -= static_cast<double>(elapsedMicros) / 1000000.0;
        if (m_holdTime <= 0) animateTo(0.0f);
    }
    return false;
}

void FadeState::wake()
{
    m_held = false;
    // The target decides, not the current value: one at 0.75 on its way out turns back and reaches
    // 1 in 62 ms (62.5 truncated).
    if (getTarget() != 0.0f)
        m_holdTime = holdSeconds();
    else
        animateTo(1.0f);
}

void FadeState::showAndHold()
{
    m_holdTime = 0;
    m_held = true;
    if (getTarget() == 0.0f) animateTo(1.0f);
}

void FadeState::releaseAndHide()
{
    m_held = false;
    if (getTarget() == 1.0f) animateTo(0.0f);
}

}  // namespace quor
