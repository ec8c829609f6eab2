/*
 * Computes positions for timed motion. The easing functions turn an elapsed time t and a duration
 * d, both in microseconds, into a start s plus a share of the change c, and give s + c when d is
 * not positive. TargetPositionSlide fixes its entry time and correction once, in the constructor,
 * and getValue combines them with the elapsed time. ExponentialDecaySlide updates its stored
 * position in keepRunning.
 */
#include "interaction/Animation.h"

#include <cmath>

namespace quor {

namespace {

const double kMicrosPerSecond = 1000000.0;

// The quadratic ease-in-out at x = t / (D / 2).
double quadAt(double x, double s, double c)
{
    // The two halves meet at x = 1, and x = 2 is the end. With s = 0 and c = 10, x = 0.5 gives
    // 1.25, 1 gives 5 and 2 gives 10.
    if (x < 1) return s + (c / 2) * x * x;
    return s - (c / 2) * ((x - 1) * (x - 3) - 1);
}

float quadAtF(float x, float s, float c)
{
    const float half = static_cast<float>(c / 2.0);
    if (x < 1) return static_cast<float>(s + static_cast<float>(half * static_cast<float>(x * x)));
    const float bend = static_cast<float>((double(x) - 1) * (double(x) - 3) - 1);
    return static_cast<float>(s - static_cast<float>(half * bend));
}

}  // namespace

float pointLength(const PointF &p) { return static_cast<float>(std::sqrt(double(p.x) * p.x + double(p.y) * p.y)); }

int64_t toMicros(double micros)
{
    if (std::isnan(micros)) return 0;
    // Casting a double outside the int64_t range is undefined, so values saturate just short of
    // the limit, near 9.22e18.
    if (micros >= 9.2e18) return INT64_MAX;
    if (micros <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(micros);
}

double easeInOutQuad(const int64_t *t, const int64_t *d, const double *s, const double *c)
{
    if (*d <= 0) return *s + *c;
    return quadAt(static_cast<double>(*t) / (static_cast<double>(*d) / 2), *s, *c);
}

PointF easeInOutQuad(const int64_t *t, const int64_t *d, const PointF *s, const PointF *c)
{
    if (*d <= 0) return *s + *c;
    const float x = static_cast<float>(static_cast<double>(*t) / (static_cast<double>(*d) / 2));
    return PointF{quadAtF(x, s->x, c->x), quadAtF(x, s->y, c->y)};
}

float interpolateLinear(const int64_t *t, const int64_t *d, const float *s, const float *c)
{
    if (*d <= 0) return static_cast<float>(double(*s) + *c);
    const long double r = (static_cast<long double>(*t) / kMicrosPerSecond) * kMicrosPerSecond / *d;
    return static_cast<float>(static_cast<long double>(*s) + static_cast<long double>(*c) * r);
}

PointF easeInOutExpo(const int64_t *t, const int64_t *d, const PointF *s, const PointF *c)
{
    if (*d <= 0) return *s + *c;
    const double x = static_cast<double>(*t) / (static_cast<double>(*d) / 2);
    // The factor runs from 2^-10 at x = 0 to 2 - 2^-10 at x = 2, so the curve is c / 2048 away
    // from s and from s + c at its ends.
    const float f = static_cast<float>(x < 1 ? std::pow(2.0, 10 * (x - 1)) : 2 - std::pow(2.0, -10 * (x - 1)));
    return PointF{static_cast<float>(s->x + static_cast<float>(static_cast<float>(c->x * 0.5) * f)),
                  static_cast<float>(s->y + static_cast<float>(static_cast<float>(c->y * 0.5) * f))};
}

double expoPeakSpeed(double time, double duration, double distance)
{
    return std::pow(2.0, 10 * (2 * time / duration - 1) + 1) * 5 * distance * std::log(2.0) / duration;
}

double expoTimeForSpeed(double speed, double duration, double distance)
{
    // Solves expoPeakSpeed for time, in seconds: with distance 100 and duration 1 the midpoint
    // speed is about 693, and half of that is reached at 0.45.
    return ((std::log2(speed * duration / (5 * std::log(2.0) * distance)) - 1) / 10 + 1) * duration / 2;
}

template <class T>
TargetPositionSlide<T>::TargetPositionSlide(const PointF &start, const PointF &target, const PointF &velocity,
                                            int64_t duration)
    : m_start(start), m_delta(target - start), m_correction(), m_duration(duration)
{
    const double seconds = static_cast<double>(duration) / kMicrosPerSecond;
    const float dist = pointLength(m_delta);
    const float speed = pointLength(velocity);
    // Without a duration the value is the target; without speed or distance the curve is
    // entered at its start (the entry time of a zero speed is not finite).
    if (duration <= 0 || !(speed > 0) || !(dist > 0) || !std::isfinite(speed)) return;
    const double peak = expoPeakSpeed(seconds / 2, seconds, dist);
    if (speed > peak) {
        m_duration = toMicros(seconds * peak / speed * kMicrosPerSecond);
        this->m_elapsed = m_duration / 2;
        m_entryTime = this->m_elapsed;
        // Moving the start back by one distance and doubling the distance puts the curve's
        // midpoint, where it is entered, on the original start. At twice the peak speed, a
        // duration of 1000000 becomes 500000, entered at 250000.
        m_start = m_start - m_delta;
        m_delta = m_delta * 2.0;
    } else {
        this->m_elapsed = toMicros(expoTimeForSpeed(speed, seconds, dist) * kMicrosPerSecond);
        m_entryTime = this->m_elapsed;
        // Needs m_elapsed set first: this is how far the curve has already moved at entry, and
        // getValue subtracts it so that motion begins at start.
        m_correction = easeInOutExpo(&this->m_elapsed, &m_duration, &m_start, &m_delta) - m_start;
    }
}

template <class T> T TargetPositionSlide<T>::getValue() const
{
    if (m_duration == 0) return getEndValue();
    const double span = static_cast<double>(m_duration - m_entryTime) / kMicrosPerSecond;
    const double u = span > 0 ? (static_cast<double>(this->m_elapsed - m_entryTime) / kMicrosPerSecond) / span : 1.0;
    const PointF curve = easeInOutExpo(&this->m_elapsed, &m_duration, &m_start, &m_delta);
    // Equals (1 - u) squared: 1 at entry, 0.25 halfway and 0 at the end, where the correction is
    // gone.
    const float fade = static_cast<float>(1 + u * (u - 2));
    return PointF{static_cast<float>(curve.x - static_cast<float>(m_correction.x * fade)),
                  static_cast<float>(curve.y - static_cast<float>(m_correction.y * fade))};
}

template <class T> bool ExponentialDecaySlide<T>::keepRunning()
{
    const double seconds = static_cast<double>(this->m_elapsed) / kMicrosPerSecond;
    const float e = m_timeConstant > 0 ? static_cast<float>(std::exp(-seconds / m_timeConstant)) : 0.0f;
    const PointF remaining{static_cast<float>(m_travel.x * e), static_cast<float>(m_travel.y * e)};
    m_current = m_rest - remaining;
    if (pointLength(remaining) < m_stopDistance) {
        // The rest point moves to where the motion stopped, so the last short remainder is not
        // jumped over.
        m_rest = m_current;
        return false;
    }
    return true;
}

template class TargetPositionSlide<PointF>;
template class ExponentialDecaySlide<PointF>;

}  // namespace quor
