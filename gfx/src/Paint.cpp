/*
 * Cuts paths into dashes and builds colour gradients from checked stops. For dashing, curves are
 * first flattened into polylines, one per contour, and the interval pattern is then walked along
 * each polyline, restarting at the same phase for every contour. The factories return null for
 * input they reject, so the dash walk can rely on an even number of finite, non-negative intervals
 * with a positive sum.
 */
#include "gfx/Paint.h"

#include <algorithm>
#include <cmath>

#include "gfx/Path.h"

namespace gfx {

namespace {

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Pieces a curve is cut into so that no chord strays more than the tolerance.
int pieces(float secondDifference, float tolerance)
{
    // The negated tests also catch NaN, which ends up as a single chord.
    if (!(secondDifference > 0) || !(tolerance > 0)) return 1;
    // For a quadratic, n pieces leave a gap of at most secondDifference / (4 * n * n). A
    // difference of 32 with tolerance 0.5 gives sqrt(16), so 4 pieces.
    float n = std::ceil(std::sqrt(secondDifference / (4 * tolerance)));
    // Capped before the conversion, since an infinite or huge float does not fit an int.
    if (!(n < 1000)) return 1000;
    return std::max(1, int(n));
}

Point lerp(Point a, Point b, float t) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Polylines of every contour; a closed contour ends where it started.
void flatten(const Path &path, float tolerance, std::vector<std::vector<Point>> &contours)
{
    Path::Iter it(path);
    Path::Verb verb;
    Point p[4];
    std::vector<Point> *current = nullptr;
    while (it.next(verb, p)) {
        if (verb == Path::Verb::Move) {
            contours.emplace_back();
            // Taken afresh after each emplace_back, because growing the outer vector may move the
            // contours and leave the old pointer dangling.
            current = &contours.back();
            current->push_back(p[0]);
            continue;
        }
        if (!current) continue;
        switch (verb) {
        case Path::Verb::Line:
            current->push_back(p[1]);
            break;
        case Path::Verb::Quad: {
            float dd = distance(Point{p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y}, Point());
            int n = pieces(dd, tolerance);
            // Starts at 1 because the segment's start point is already the last one in the
            // contour.
            for (int i = 1; i <= n; ++i) {
                float t = float(i) / n;
                current->push_back(lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t));
            }
            break;
        }
        case Path::Verb::Cubic: {
            float d1 = distance(Point{p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y}, Point());
            float d2 = distance(Point{p[1].x - 2 * p[2].x + p[3].x, p[1].y - 2 * p[2].y + p[3].y}, Point());
            int n = pieces(1.5f * std::max(d1, d2), tolerance);
            for (int i = 1; i <= n; ++i) {
                float t = float(i) / n, u = 1 - t;
                float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                current->push_back(Point{a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                                         a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y});
            }
            break;
        }
        case Path::Verb::Close:
            current->push_back(current->front());
            // Path puts a Move before any segment that follows a Close, so the next contour sets
            // this again.
            current = nullptr;
            break;
        case Path::Verb::Move:
            break;
        }
    }
}

}  // namespace

std::shared_ptr<DashEffect> DashEffect::make(const float *intervals, int count, float phase)
{
    if (!intervals || count < 2) return nullptr;
    // An odd last entry is dropped, so 3 becomes 2. With an even count, the parity of the index
    // still tells dash from gap after it wraps round.
    count &= ~1;
    std::vector<float> lengths(intervals, intervals + count);
    double total = 0;
    for (float length : lengths) {
        if (!(length >= 0) || !std::isfinite(length)) return nullptr;
        total += length;
    }
    // A zero sum would leave the walk in apply with no way to advance.
    if (!(total > 0) || !std::isfinite(total)) return nullptr;
    if (!std::isfinite(phase)) phase = 0;
    return std::shared_ptr<DashEffect>(new DashEffect(std::move(lengths), phase, float(total)));
}

void DashEffect::apply(const Path &path, Path &out, float tolerance) const
{
    out.reset();
    std::vector<std::vector<Point>> contours;
    flatten(path, tolerance, contours);
    // Where the phase puts the start of every contour.
    double phase = std::fmod(double(m_phase), double(m_total));
    // With intervals {10, 5}, a phase of -3 becomes 12. The loop below takes off the 10, so each
    // contour starts 2 into the gap with 3 of it left.
    if (phase < 0) phase += m_total;
    size_t startIndex = 0;
    while (phase >= m_intervals[startIndex]) {
        phase -= m_intervals[startIndex];
        startIndex = (startIndex + 1) % m_intervals.size();
    }
    // A dash count that cannot end bounds the work: one contour yields at most this many.
    const double maxDashes = 1e6;
    for (const std::vector<Point> &contour : contours) {
        size_t index = startIndex;
        double left = m_intervals[index] - phase;
        double dashes = 0;
        // A dash is open in `out` while the pattern is on.
        if (index % 2 == 0) out.moveTo(contour[0].x, contour[0].y);
        for (size_t i = 1; i < contour.size(); ++i) {
            Point a = contour[i - 1], b = contour[i];
            double length = distance(a, b);
            double done = 0;
            // With intervals {10, 5}, phase 0 and a segment 25 long, dashes cover 0 to 10 and 15
            // to 25. The test is strict, so a boundary exactly on the segment's end is left for
            // the next segment, and a zero-length segment skips the loop and its division.
            while (length - done > left) {
                done += left;
                Point at = lerp(a, b, float(done / length));
                if (index % 2 == 0)
                    out.lineTo(at.x, at.y);
                else
                    out.moveTo(at.x, at.y);
                index = (index + 1) % m_intervals.size();
                left = m_intervals[index];
                // Counts the ends of dashes and gaps alike; past the limit the whole call stops
                // and out keeps what was written so far.
                if (++dashes > maxDashes) return;
            }
            // The rest of the interval carries over, so the pattern runs on round corners.
            left -= length - done;
            if (index % 2 == 0) out.lineTo(b.x, b.y);
        }
    }
}

bool Gradient::setStops(const uint32_t *colors, const float *positions, int count)
{
    if (!colors || count < 2) return false;
    m_colors.assign(colors, colors + count);
    m_positions.resize(count);
    float previous = 0;
    for (int i = 0; i < count; ++i) {
        // Without positions the stops are spread evenly: three colours land at 0, 0.5 and 1. A
        // count of at least 2 keeps the divisor above zero.
        float p = positions ? positions[i] : float(i) / (count - 1);
        // Must come before the clamp, which would turn NaN into 1 and push the later stops there
        // too.
        if (!std::isfinite(p)) p = previous;
        // Keeps positions within 0 to 1 and non-decreasing: 0.5, 0.2, 2 become 0.5, 0.5, 1.
        p = std::max(previous, std::min(1.0f, p));
        m_positions[i] = previous = p;
    }
    return true;
}

std::shared_ptr<Gradient> Gradient::makeLinear(Point from, Point to, const uint32_t *colors, const float *positions,
                                               int count)
{
    std::shared_ptr<Gradient> g(new Gradient());
    if (!g->setStops(colors, positions, count)) return nullptr;
    g->m_kind = Kind::Linear;
    g->m_start = from;
    g->m_end = to;
    return g;
}

std::shared_ptr<Gradient> Gradient::makeRadial(Point centre, float radius, const uint32_t *colors,
                                               const float *positions, int count)
{
    std::shared_ptr<Gradient> g(new Gradient());
    if (!g->setStops(colors, positions, count)) return nullptr;
    g->m_kind = Kind::Radial;
    g->m_start = g->m_end = centre;
    // A negative radius counts by its size.
    g->m_radius = std::fabs(radius);
    return g;
}

}  // namespace gfx
