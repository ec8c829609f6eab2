/*
 * Measures distances between points, overlaps rectangles, traces rounded rectangles onto a canvas
 * and fits line slots around knockout bands. Rectangles are turned into extents, so a negative
 * width or height reads as the same area given from its other side. narrowSlot compares those
 * edges in double and returns to float when it writes the slot. The list functions work on bands
 * sorted by top: insertKnockoutBand depends on that order, and mergeKnockoutBands restores it
 * after appending. Nothing is kept between calls.
 */
#include "graphics/Geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "services/Canvas.h"

namespace quor {

namespace {

struct Extents {
    float left, right, top, bottom;
};

// Each sum in double, rounded to float. Inline: a slot beside a knockout band is narrowed
// through it on every line.
inline __attribute__((always_inline)) Extents extents(const Rectangle &r)
{
    Extents e;
    // A negative width puts x on the right side: x 10 with width -4 gives left 6 and right 10.
    e.left = static_cast<float>(static_cast<double>(r.x) + std::min(r.width, 0.0f));
    e.right = static_cast<float>(static_cast<double>(r.x) + std::max(r.width, 0.0f));
    e.top = static_cast<float>(static_cast<double>(r.y) + std::min(r.height, 0.0f));
    e.bottom = static_cast<float>(static_cast<double>(r.y) + std::max(r.height, 0.0f));
    return e;
}

// A double as a float, held within the float range.
float toFloat(double v) { return static_cast<float>(std::max(-static_cast<double>(FLT_MAX), std::min(v, double(FLT_MAX)))); }

}  // namespace

float pointDistance(const PointF &a, const PointF &b)
{
    // Points level on one axis skip the squares, which could overflow: 1e20 apart along x gives
    // 1e20, while 1e20 squared is past the float range.
    if (a.x == b.x && a.y == b.y) return 0;
    if (a.x == b.x) return std::fabs(a.y - b.y);
    if (a.y == b.y) return std::fabs(a.x - b.x);
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float sum = dx * dx + dy * dy;
    return std::sqrt(sum);
}

Rectangle intersection(const Rectangle &a, const Rectangle &b)
{
    Rectangle result;
    if (a.width == 0 || b.width == 0) return result;
    Extents ea = extents(a), eb = extents(b);
    // Strict comparisons leave touching rectangles out, and negating the whole also turns away
    // NaN, which fails every ordering comparison.
    if (!(eb.top < ea.bottom && ea.top < eb.bottom && ea.left < eb.right && eb.left < ea.right)) return result;
    result.x = std::max(ea.left, eb.left);
    result.y = std::max(ea.top, eb.top);
    result.width = std::min(ea.right, eb.right) - result.x;
    result.height = std::min(ea.bottom, eb.bottom) - result.y;
    return result;
}

void addRoundedRectanglePath(const Rectangle &rect, __AbstractCanvas &canvas, const float rx[4], const float ry[4])
{
    Extents e = extents(rect);
    float height = e.bottom - e.top;
    float width = e.right - e.left;
    canvas.setLineCap(0);
    canvas.beginPath();
    canvas.moveTo(e.left + rx[0], e.top);
    canvas.addEllipticalArc(e.left + rx[0], e.top + ry[0], rx[0], ry[0], 270, 180, 1);
    // Relative lines start where the arc before them ended, so arcs and lines must keep this
    // order. With height 50 and radii of 10, the line runs 30 down from top + 10 to bottom - 10.
    canvas.relativeLineTo(0, height - ry[0] - ry[1]);
    canvas.addEllipticalArc(e.left + rx[1], e.bottom - ry[1], rx[1], ry[1], 180, 90, 1);
    canvas.relativeLineTo(width - rx[1] - rx[2], 0);
    canvas.addEllipticalArc(e.right - rx[2], e.bottom - ry[2], rx[2], ry[2], 90, 0, 1);
    canvas.relativeLineTo(0, -(height - ry[2] - ry[3]));
    canvas.addEllipticalArc(e.right - rx[3], e.top + ry[3], rx[3], ry[3], 0, -90, 1);
    // Returns along the top to the starting point: with width 100 and radii of 10, from left + 90
    // by -80 to left + 10.
    canvas.relativeLineTo(-(width - rx[0] - rx[3]), 0);
}

bool KnockoutBand::narrowSlot(Rectangle &slot) const
{
    const double kTolerance = 1e-4;
    // The sum in double of the ten floats is finite exactly when each of them is (finite
    // floats cannot add up past the double range).
    const double sum = static_cast<double>(top) + height + leftTop + leftBottom + rightTop + rightBottom + slot.x +
                       slot.y + slot.width + slot.height;
    if (!std::isfinite(sum)) return false;
    Extents r = extents(slot);
    const double bandTop = top;
    const double bandBottom = bandTop + height;
    // An overlap thinner than the tolerance counts as touching, so rounding does not narrow a line
    // that merely ends at the band.
    if (r.top + kTolerance > bandBottom || bandTop + kTolerance > r.bottom) return false;

    // An edge at a height of the slot, taken within the band's span (the band has no edge
    // beyond it); a band of height 0 has its top edges.
    const double spanLow = std::min(bandTop, bandBottom), spanHigh = std::max(bandTop, bandBottom);
    // Interpolates along the edge: for a band at top 0, height 100, with an edge from 10 to 30, a
    // y of 50 gives 10 + 0.5 * 20 = 20.
    auto edgeAt = [&](double atTop, double atBottom, double y) {
        if (height == 0) return atTop;
        y = std::min(std::max(y, spanLow), spanHigh);
        return atTop + ((y - bandTop) / height) * (atBottom - atTop);
    };
    // A straight edge reaches furthest at one end of the slot's height, so the outer of the two
    // values clears the whole line box.
    const double bandLeft = std::min(edgeAt(leftTop, leftBottom, r.top), edgeAt(leftTop, leftBottom, r.bottom));
    const double bandRight = std::max(edgeAt(rightTop, rightBottom, r.top), edgeAt(rightTop, rightBottom, r.bottom));
    if (bandLeft + kTolerance > r.right || r.left + kTolerance > bandRight) return false;

    const double x = slot.x, width = slot.width;
    // Keeps the wider free side; equal gaps keep the left, and a band over the slot's left edge
    // forces the right. Slot 0 to 100 with a band 20 to 50 has gaps 20 and 50, so it becomes x 50,
    // width 50.
    bool keepRight = bandLeft < r.left;
    if (!keepRight && bandRight < r.right) keepRight = (bandLeft - r.left) < (r.right - bandRight);
    if (keepRight) {
        // A band reaching past the right end too leaves width 0, not a negative one.
        slot.width = toFloat(std::max(width - (bandRight - x), 0.0));
        slot.x = toFloat(bandRight);
    } else {
        slot.width = toFloat(std::max(bandLeft - x, 0.0));
    }
    return true;
}

void translateKnockoutBands(std::vector<KnockoutBand> &bands, float newLeft, float newTop)
{
    if (bands.empty()) return;
    // Both shifts are taken before the loop, which moves the first band itself. One shift for the
    // whole list keeps it sorted.
    const double dx = static_cast<double>(newLeft) - bands.front().leftTop;
    const double dy = static_cast<double>(newTop) - bands.front().top;
    for (KnockoutBand &band : bands) {
        band.top = static_cast<float>(band.top + dy);
        band.leftTop = static_cast<float>(band.leftTop + dx);
        band.leftBottom = static_cast<float>(band.leftBottom + dx);
        band.rightTop = static_cast<float>(band.rightTop + dx);
        band.rightBottom = static_cast<float>(band.rightBottom + dx);
    }
}

void insertKnockoutBand(std::vector<KnockoutBand> &bands, const KnockoutBand &band)
{
    const double bottom = static_cast<double>(band.top) + band.height;
    if (bands.empty() || static_cast<double>(bands.back().top) + bands.back().height <= band.top) {
        bands.push_back(band);
    } else if (bands.front().top < bottom) {
        // Equal tops place the new band after those already there; when no band lies lower, the
        // search ends at end() and this appends.
        auto at = std::find_if(bands.begin(), bands.end(), [&](const KnockoutBand &b) { return b.top > band.top; });
        bands.insert(at, band);
    } else {
        bands.insert(bands.begin(), band);
    }
}

void mergeKnockoutBands(std::vector<KnockoutBand> &source, std::vector<KnockoutBand> &target)
{
    if (target.empty()) {
        target = std::move(source);
        return;
    }
    // Copies the bands, so the source still holds them afterwards. Source and target must be
    // different lists.
    target.insert(target.end(), source.begin(), source.end());
    std::stable_sort(target.begin(), target.end(),
                     [](const KnockoutBand &a, const KnockoutBand &b) { return a.top < b.top; });
}

}  // namespace quor
