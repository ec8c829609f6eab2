/*
 * Turns lists of rectangle bands into outline paths, then cuts a path into straight segments and
 * places rounded corners between them. Bands are handled run by run through BandRunRange: a run is
 * either straightened, with the outline built from a copy, or reduced to its bounds, which become
 * a closed path. outlineSegments must run before squircleCorners, which appends the corners and
 * moves the segment ends in place. Both need the same radius, because the length test made by the
 * first tells the second where there is room to shorten.
 */
#include "render/structure/SquircleGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quor {

// A run's first band is taken without looking at its joined flag, so a run holds at least one band
// even if the list opens with a flagged one. The list is held by reference and must keep its size
// while the range steps over it.
bool BandRunRange::next(size_t &begin, size_t &end)
{
    if (m_at >= m_bands.size()) return false;
    begin = m_at;
    end = m_at + 1;
    while (end < m_bands.size() && m_bands[end].joinedToPrevious) ++end;
    m_at = end;
    return true;
}

void collapseBand(RectBand &band)
{
    if (band.rects.empty()) return;
    const Rectangle &first = band.rects.front();
    const Rectangle &last = band.rects.back();
    // Left, right and bottom come from the last rectangle, only the top from the first. The values
    // are copied out before assign replaces the elements that first and last refer to.
    float left = rectLeft(last), top = rectTop(first), right = rectRight(last), bottom = rectBottom(last);
    Rectangle r(left, top, right - left, bottom - top > 0 ? bottom - top : 0);
    band.rects.assign(1, r);
}

void straightenBandRuns(std::vector<RectBand> &bands)
{
    BandRunRange runs(bands);
    size_t begin, end;
    while (runs.next(begin, end)) {
        if (end - begin < 2) continue;
        std::set<float> tops, bottoms;
        for (size_t i = begin; i < end; ++i) {
            if (bands[i].rects.empty()) continue;
            tops.insert(rectTop(bands[i].rects.front()));
            bottoms.insert(rectBottom(bands[i].rects.back()));
        }
        if (tops.empty()) continue;
        // The sets are sorted and free of duplicates, so these are the two smallest distinct tops
        // and, below, the two largest distinct bottoms. With one distinct value both levels are
        // the same.
        auto t = tops.begin();
        float top1 = *t, top2 = ++t != tops.end() ? *t : top1;
        auto b = bottoms.rbegin();
        float bottom1 = *b, bottom2 = ++b != bottoms.rend() ? *b : bottom1;
        for (size_t i = begin; i < end; ++i) collapseBand(bands[i]);
        // q becomes the first band that starts at top1, h the last one that ends at bottom1.
        size_t q = end, h = begin;
        for (size_t i = begin; i < end; ++i) {
            if (bands[i].rects.empty()) continue;
            if (q == end && bands[i].rects[0].y == top1) q = i;
            if (rectBottom(bands[i].rects[0]) == bottom1) h = i;
        }
        // Tops 10, 0, 0 with bottoms 50, 50, 30 give q = 1 and h = 1, so the bands become 10 to
        // 50, 0 to 50 and 0 to 30.
        for (size_t i = begin; i < end; ++i) {
            if (bands[i].rects.empty()) continue;
            Rectangle &r = bands[i].rects[0];
            float newTop = i >= q ? top1 : top2;
            float newBottom = i <= h ? bottom1 : bottom2;
            setTop(r, newTop);
            float height = newBottom - newTop;
            // The top and bottom levels are chosen independently, so a top can land below its
            // bottom; the height is then 0 rather than negative.
            r.height = height > 0 ? height : 0;
        }
    }
}

// Appends one rectangle per run and none for a run whose bands are all empty. Left is taken from
// the first non-empty band and right from the last, so the bands must run from left to right; only
// top and bottom are gathered as extremes.
void bandRunBounds(const std::vector<RectBand> &bands, std::vector<Rectangle> &out)
{
    BandRunRange runs(bands);
    size_t begin, end;
    while (runs.next(begin, end)) {
        bool any = false;
        float left = 0, right = 0, top = 0, bottom = 0;
        for (size_t i = begin; i < end; ++i) {
            const RectBand &band = bands[i];
            if (band.rects.empty()) continue;
            float bandTop = rectTop(band.rects.front()), bandBottom = rectBottom(band.rects.back());
            if (!any) {
                left = rectLeft(band.rects.back());
                top = bandTop;
                bottom = bandBottom;
                any = true;
            }
            top = std::min(top, bandTop);
            bottom = std::max(bottom, bandBottom);
            right = rectRight(band.rects.back());
        }
        if (any) out.push_back(Rectangle(left, top, right - left, bottom - top));
    }
}

void bandRunBoundsPath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path)
{
    std::vector<Rectangle> bounds;
    bandRunBounds(bands, bounds);
    for (const Rectangle &r : bounds) {
        path.push_back(PathPoint(r.x, r.y, false));
        // The four relative moves sum to zero, which closes the loop at its absolute start, and
        // they have the directions 0, 1, 2, 3 in turn.
        path.push_back(PathPoint(r.width, 0, true));
        path.push_back(PathPoint(0, r.height, true));
        path.push_back(PathPoint(-r.width, 0, true));
        path.push_back(PathPoint(0, -r.height, true));
    }
}

void straightenedOutlinePath(const std::vector<RectBand> &bands, std::vector<PathPoint> &path)
{
    std::vector<RectBand> copy(bands);
    straightenBandRuns(copy);
    buildOutlinePath(copy, path);
}

int32_t moveDirection(const PathPoint &point)
{
    if (!point.relative) return -1;
    // A move counts as vertical when x is about 0, and a zero move therefore answers 3. Diagonal
    // moves fall through to -1 and get no corner.
    if (fuzzyEqual(point.x, 0)) return point.y > 0 ? 1 : 3;
    if (fuzzyEqual(point.y, 0)) return point.x > 0 ? 0 : 2;
    return -1;
}

void outlineSegments(const std::vector<PathPoint> &path, float radius, std::vector<OutlineSegment> &segments)
{
    if (path.empty()) return;
    float x = path[0].x, y = path[0].y;
    bool atLoopStart = !path[0].relative;
    for (size_t i = 1; i < path.size(); ++i) {
        const PathPoint &p = path[i];
        // An absolute point draws nothing; it moves the pen and makes the next segment the first
        // of a new loop.
        if (!p.relative) {
            x = p.x;
            y = p.y;
            atLoopStart = true;
            continue;
        }
        OutlineSegment s;
        s.x1 = x;
        s.y1 = y;
        s.x2 = x + p.x;
        s.y2 = y + p.y;
        s.direction = moveDirection(p);
        // One of the two parts is about 0 in a horizontal or vertical move, so the sum is its
        // signed length. Twice the radius is needed because a corner at each end takes one radius.
        s.isLong = std::fabs(p.x + p.y) >= 2 * radius;
        s.loopStart = atLoopStart;
        segments.push_back(s);
        x = s.x2;
        y = s.y2;
        atLoopStart = false;
    }
}

namespace {

// Unit steps of the four directions.
const int kStepX[4] = {1, 0, -1, 0};
const int kStepY[4] = {0, 1, 0, -1};

}  // namespace

// With radius 10, a going right to (100, 0) and b going down from there give sx = -1 and sy = 1:
// the corner lies at (90, 10) with kind 1, a now ends at x = 90 and b starts at y = 10.
void cornerBetween(OutlineSegment &a, OutlineSegment &b, float radius, std::vector<CornerPlacement> &corners)
{
    if (!a.isLong || !b.isLong) return;
    if (a.direction < 0 || a.direction > 3 || b.direction < 0 || b.direction > 3) return;
    // Only perpendicular segments make a corner.
    if ((a.direction & 1) == (b.direction & 1)) return;
    // Back along the incoming segment and on along the outgoing one.
    int sx = -kStepX[a.direction] + kStepX[b.direction];
    int sy = -kStepY[a.direction] + kStepY[b.direction];
    CornerPlacement c;
    c.x = b.x1 + sx * radius;
    c.y = b.y1 + sy * radius;
    c.kind = sx < 0 ? (sy < 0 ? 0 : 1) : (sy > 0 ? 2 : 3);
    corners.push_back(c);
    // The ends move only after the corner is placed, since b's start is the vertex it is measured
    // from. isLong keeps its value, so a shortened segment can still take a corner at its other
    // end.
    a.x2 -= kStepX[a.direction] * radius;
    a.y2 -= kStepY[a.direction] * radius;
    b.x1 += kStepX[b.direction] * radius;
    b.y1 += kStepY[b.direction] * radius;
}

void squircleCorners(std::vector<CornerPlacement> &corners, float radius, std::vector<OutlineSegment> &segments)
{
    if (segments.empty()) return;
    size_t loopFirst = 0, previous = 0;
    for (size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].loopStart) {
            // A new loop begins here, so the finished one is closed by joining its last segment to
            // its first.
            cornerBetween(segments[previous], segments[loopFirst], radius, corners);
            loopFirst = i;
        } else {
            cornerBetween(segments[previous], segments[i], radius, corners);
        }
        previous = i;
    }
    // The last loop has no successor to trigger its closing corner. If it has a single segment,
    // both arguments are the same one and the parallel test rejects it.
    cornerBetween(segments[previous], segments[loopFirst], radius, corners);
}

}  // namespace quor
