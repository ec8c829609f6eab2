// Values animated over time: zoom levels, opacities and scroll offsets. An animation keeps its
// own clock: the owner calls advance once per frame with the time that passed (microseconds)
// and reads getValue afterwards. Animations are not synchronised; their owner advances and
// reads them under its own lock or on its own thread.
#ifndef QUOR_INTERACTION_ANIMATION_H
#define QUOR_INTERACTION_ANIMATION_H

#include <cstdint>

#include "render/container/QuorTransform.h"

namespace quor {

// Point arithmetic per component, computed in double and rounded to float.
inline PointF operator+(const PointF &a, const PointF &b)
{
    return PointF{static_cast<float>(double(a.x) + b.x), static_cast<float>(double(a.y) + b.y)};
}
inline PointF operator-(const PointF &a, const PointF &b)
{
    return PointF{static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y)};
}
inline PointF operator*(const PointF &a, double f)
{
    return PointF{static_cast<float>(a.x * f), static_cast<float>(a.y * f)};
}
// The length (square root of the sum of squares), in float.
float pointLength(const PointF &p);

// Seconds (or any double count of microseconds) as 64-bit microseconds, truncated toward
// zero; not a number gives 0 and values beyond the range saturate.
int64_t toMicros(double micros);

// Curves with the signature of FixedDurationAnimation's interpolate: the value at time t of
// duration d from start s over delta c. A duration of 0 or less gives the end value.
double easeInOutQuad(const int64_t *t, const int64_t *d, const double *s, const double *c);
PointF easeInOutQuad(const int64_t *t, const int64_t *d, const PointF *s, const PointF *c);
float interpolateLinear(const int64_t *t, const int64_t *d, const float *s, const float *c);
PointF easeInOutExpo(const int64_t *t, const int64_t *d, const PointF *s, const PointF *c);
// The exponential curve's speed on its first half at a time (seconds) for a distance and a
// duration (seconds), and its inverse there.
double expoPeakSpeed(double time, double duration, double distance);
double expoTimeForSpeed(double speed, double duration, double distance);

template <class T> class Animation {
public:
    Animation() {}
    virtual ~Animation() {}
    Animation(const Animation &) = delete;
    Animation &operator=(const Animation &) = delete;

    virtual void finish()
    {
        m_finished = true;
        jumpToEnd();
    }
    virtual T getValue() const = 0;
    virtual T getEndValue() const = 0;
    virtual bool isInterruptible() const { return m_interruptible; }
    virtual void setInterruptible(bool on) { m_interruptible = on; }
    virtual bool isAtEnd() const { return false; }
    // A kind may update its value here and answer false to stop.
    virtual bool keepRunning() { return true; }
    virtual void jumpToEnd() = 0;

    // One frame: false once finished; true on the frame that reaches the end.
    bool advance(int64_t step)
    {
        if (m_finished) return false;
        // The clock saturates instead of wrapping.
        if (step > 0 && m_elapsed > INT64_MAX - step)
            m_elapsed = INT64_MAX;
        else if (step < 0 && m_elapsed < INT64_MIN - step)
            m_elapsed = INT64_MIN;
        else
            m_elapsed += step;
        if (isAtEnd()) finish();
        if (!keepRunning()) finish();
        return true;
    }
    bool isFinished() const { return m_finished; }
    int64_t getElapsed() const { return m_elapsed; }

protected:
    int64_t m_elapsed = 0;
    bool m_finished = false;
    bool m_interruptible = true;
};

template <class T> class KnownDurationAnimation : public Animation<T> {
public:
    explicit KnownDurationAnimation(const int64_t &duration) : m_duration(duration) {}
    bool isAtEnd() const override { return this->m_elapsed >= m_duration; }
    void jumpToEnd() override { this->m_elapsed = m_duration; }
    int64_t getDuration() const { return m_duration; }

protected:
    int64_t m_duration;
};

namespace detail {
template <class T> struct DefaultCurve;
template <> struct DefaultCurve<double> {
    static double (*get())(const int64_t *, const int64_t *, const double *, const double *)
    {
        return &easeInOutQuad;
    }
};
template <> struct DefaultCurve<PointF> {
    static PointF (*get())(const int64_t *, const int64_t *, const PointF *, const PointF *)
    {
        return &easeInOutQuad;
    }
};
template <> struct DefaultCurve<float> {
    static float (*get())(const int64_t *, const int64_t *, const float *, const float *)
    {
        return &interpolateLinear;
    }
};
}  // namespace detail

// From a start to an end over a fixed duration: ease-in-out quadratic for double and
// points, linear for float.
template <class T> class FixedDurationAnimation : public KnownDurationAnimation<T> {
public:
    typedef T (*Interpolator)(const int64_t *, const int64_t *, const T *, const T *);

    FixedDurationAnimation(int64_t duration, const T &start, const T &end)
        : KnownDurationAnimation<T>(duration),
          m_interpolate(detail::DefaultCurve<T>::get()),
          m_start(start),
          m_delta(end - start),
          m_curveDuration(duration)
    {
    }
    virtual T valueAt(const int64_t *time) const { return m_interpolate(time, &m_curveDuration, &m_start, &m_delta); }
    T getValue() const override { return valueAt(&this->m_elapsed); }
    T getEndValue() const override { return valueAt(&this->m_duration); }

private:
    Interpolator m_interpolate;
    T m_start;
    T m_delta;
    int64_t m_curveDuration;
};

// A value leaving its start at a velocity (units per second) under a constant deceleration
// (units per second squared) until the velocity reaches zero.
template <class T> class KinematicSlide : public KnownDurationAnimation<T> {
public:
    KinematicSlide(double start, double velocity, double deceleration)
        : KnownDurationAnimation<T>(stopTime(velocity, deceleration)), m_start(start), m_velocity(velocity)
    {
        const double speed = velocity < 0 ? -velocity : velocity;
        if (speed > 0.001) {
            m_acceleration = -(velocity / speed) * deceleration;
        } else {
            m_acceleration = 0;
            this->m_finished = true;
            this->jumpToEnd();
        }
    }
    virtual T valueAt(const int64_t *time) const
    {
        const double s = static_cast<double>(*time) / 1000000.0;
        return m_start + m_velocity * s + 0.5 * m_acceleration * s * s;
    }
    T getValue() const override { return valueAt(&this->m_elapsed); }
    T getEndValue() const override { return valueAt(&this->m_duration); }

private:
    static int64_t stopTime(double velocity, double deceleration)
    {
        const double speed = velocity < 0 ? -velocity : velocity;
        return toMicros(speed / deceleration * 1000000.0);
    }

    double m_start;
    double m_velocity;
    double m_acceleration = 0;
};

// A point moving to a target on the ease-in-out exponential curve, entered where the curve
// is as fast as the caller moves already, so the motion carries on without a jump.
template <class T> class TargetPositionSlide : public Animation<T> {
public:
    TargetPositionSlide(const PointF &start, const PointF &target, const PointF &velocity, int64_t duration);
    T getValue() const override;
    T getEndValue() const override { return m_start + m_delta; }
    bool isAtEnd() const override { return this->m_elapsed >= m_duration; }
    void jumpToEnd() override { this->m_elapsed = m_duration; }
    int64_t getDuration() const { return m_duration; }
    int64_t getEntryTime() const { return m_entryTime; }

private:
    PointF m_start;
    PointF m_delta;
    PointF m_correction;
    int64_t m_entryTime = 0;
    int64_t m_duration;
};

// A fling: a point decaying exponentially toward its rest position, ending once the distance
// left falls below the stop distance.
template <class T> class ExponentialDecaySlide : public Animation<T> {
public:
    ExponentialDecaySlide(const PointF &start, const PointF &velocity, float stopDistance, double timeConstant)
        : m_current(start),
          m_travel(velocity * static_cast<float>(timeConstant)),
          m_rest(start + m_travel),
          m_timeConstant(timeConstant),
          m_stopDistance(stopDistance)
    {
    }
    T getValue() const override { return m_current; }
    T getEndValue() const override { return m_rest; }
    bool keepRunning() override;
    void jumpToEnd() override { m_current = m_rest; }

private:
    PointF m_current;
    PointF m_travel;
    PointF m_rest;
    double m_timeConstant;
    float m_stopDistance;
};

extern template class TargetPositionSlide<PointF>;
extern template class ExponentialDecaySlide<PointF>;

}  // namespace quor

#endif
