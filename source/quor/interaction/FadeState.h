// A fading value, 0 hidden and 1 shown, with the hold time a shown value stays before it
// fades out. Its owner (a component viewer and its overlays) steps and reads it on its own
// thread; it is not synchronised.
#ifndef QUOR_INTERACTION_FADESTATE_H
#define QUOR_INTERACTION_FADESTATE_H

#include <cstdint>
#include <memory>

#include "interaction/Animation.h"

namespace quor {

// How long a shown value stays before it fades out, and how long a full fade takes (ms).
const int64_t kFadeHoldMs = 2000;
const int64_t kFadeDurationMs = 250;

// Milliseconds per unit of value change of animateTo; kFadeDurationMs at start-up.
int64_t fadeSpeedFactor();
void setFadeSpeedFactor(int64_t msPerUnit);

class FadeState {
public:
    FadeState() {}

    // The running animation's value, else the resting value.
    float getValue() const;
    // A linear animation from the current value to the target, replacing the running one;
    // nothing when the value is there already.
    void animateTo(float target);
    // Where the value is heading (the running animation's end, else the resting value)
    // equals x exactly.
    bool endsAt(float x) const;
    // The hold time starts again, unless the value is held.
    void restartHold();

    // One frame of the step (microseconds): a running fade advances (true); a finished one
    // becomes the resting value (a shown value then holds again unless held); without a fade
    // the hold time runs down and, once it is out, the value fades to 0.
    bool step(int64_t elapsedMicros);
    // Input woke the elements: not held; a value that is shown or being shown holds again,
    // a hidden one fades in.
    void wake();
    // Shown until released: the hold time ends and a hidden value fades in.
    void showAndHold();
    // Released: a shown value fades out.
    void releaseAndHide();
    // Where the value is heading.
    float getTarget() const;

    double getHoldTime() const { return m_holdTime; }
    void setHoldTime(double seconds) { m_holdTime = seconds; }
    float getRestingValue() const { return m_value; }
    void setRestingValue(float value) { m_value = value; }
    const std::shared_ptr<Animation<float>> &getAnimation() const { return m_animation; }
    void clearAnimation() { m_animation.reset(); }
    bool isHeld() const { return m_held; }
    void setHeld(bool on) { m_held = on; }

    // The hold duration in seconds.
    static double holdSeconds() { return static_cast<double>(kFadeHoldMs) / 1000.0; }

private:
    double m_holdTime = holdSeconds();
    float m_value = 1.0f;
    std::shared_ptr<Animation<float>> m_animation;
    bool m_held = false;
};

}  // namespace quor

#endif
